// The "Alerts" page of Preferences: the message box for new results and where text-message notices
// go (a carrier of the list, or an e-mail-to-SMS gateway typed by the user).
#pragma once

#include "uSettingsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class TformAlertSettings : public TSettingsPage {
public:
    TformAlertSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv);
    void Init() override;
    void Save() override;

    QCheckBox* cbMsgBoxNewResults = nullptr;
    QComboBox* cboxGSMNetworks = nullptr;
    QCheckBox* cbUseAlternativeGSMNetwork = nullptr;
    QLineEdit* edtAlternativeGSMNetwork = nullptr;

private:
    void UpdateEnabling();

    const TSettingsWindowEnv& fEnv;
};
