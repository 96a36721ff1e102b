// The "Alerts" page of Preferences: the notification settings page of the alerts windows (the
// new-results message box, the e-mail-to-SMS gateway, test sends), so both places edit the same
// values through the same controls.
#pragma once

#include "uSettingsPage.h"

class TformNotificationSettings;

class TformAlertSettings : public TSettingsPage {
public:
    TformAlertSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv);
    void Init() override;
    void Save() override;

    TformNotificationSettings* formNotificationSettings = nullptr;
};
