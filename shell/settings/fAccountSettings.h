// The "Account" page of Preferences: the local user's name, e-mail address and phone, shown only,
// and the link to change the password on the maker's client area.
#pragma once

#include "uSettingsPage.h"

class QLineEdit;
class QPushButton;

class TformAccountSettings : public TSettingsPage {
public:
    TformAccountSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv);
    void Init() override;
    // The boxes cannot change: nothing is written.
    void Save() override {}
    // The client-area address that "Change password" opens (the user's name encoded, no password).
    QString ChangePasswordUrl() const;

    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtEmail = nullptr;
    QLineEdit* edtCellPhone = nullptr;
    QPushButton* btnChangePassword = nullptr;

private:
    const TSettingsWindowEnv& fEnv;
};
