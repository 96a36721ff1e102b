// The "General" page of Preferences: the tray, starting with the desktop, the wait before
// connecting, the unreachable-page errors, the wizard for new campaigns and the hourly save.
#pragma once

#include "uSettingsPage.h"

class QCheckBox;
class QSpinBox;

class TformGeneralSettings : public TSettingsPage {
public:
    TformGeneralSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv);
    void Init() override;
    // Also sets or removes the start-with-the-desktop entry (raises when it cannot be written).
    void Save() override;

    QCheckBox* cbMinimizeToTray = nullptr;
    QCheckBox* cbAutoStart = nullptr;
    QSpinBox* seSecondsToWaitUntilConnect = nullptr;
    QCheckBox* cbShowUnreachableURLErrors = nullptr;
    QCheckBox* cbShowSearchWizzard = nullptr;
    QCheckBox* cbAutoSave = nullptr;

private:
    const TSettingsWindowEnv& fEnv;
};
