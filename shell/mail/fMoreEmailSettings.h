// "More email accounts settings...": account rotation, the pause after each send, the reply-to
// address; stored in the settings at once on OK.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TSettings;

class TformMoreEmailSettings : public QDialog {
    Q_OBJECT
public:
    // aUserEmail: shown in the reply-to box while no reply-to address is set.
    TformMoreEmailSettings(QWidget* aParent, TSettings& aSettings, QString aUserEmail = QString());

    // Fills from the settings, shows modally, and on OK writes and stores them.
    bool Execute();
    void Fill();
    void WriteSettings();

    QComboBox* cbRotateAccounts = nullptr;
    QLineEdit* edtEmailSendDelay = nullptr;
    QCheckBox* cbReplyTo = nullptr;
    QLineEdit* edtReplyTo = nullptr;
    QCheckBox* cbStopSendingWhenNoAccounts = nullptr;
    QPushButton* btnHelpRotation = nullptr;
    QPushButton* btnHelpDelay = nullptr;
    QPushButton* btnOk = nullptr;

private:
    TSettings& fSettings;
    QString fUserEmail;
};
