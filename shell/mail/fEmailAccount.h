// The account editor: one sending account, a standard SMTP account or a companion-mailer account,
// with the proxy it sends through, and a test send with the values typed. Other windows (the
// composer, the alerts) construct it over the account they edit and call exec(): on OK the account
// holds the window's values; Cancel leaves it as it was, except for the status and problem text
// of a test send, which describe the account's server and are kept.
#pragma once

#include "uEmailAccount.h"
#include "uMessagingServices.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TProxy;
class TProxyContainer;

// What the editor needs of the program around it.
struct TEmailAccountEditorEnv {
    // The proxies offered; none: only "- no proxy is used -".
    const TProxyContainer* Proxies = nullptr;
    // Given to the temporary account of a test send (SMTP log, certificates, time-outs).
    TMessagingServicesPtr Services;
    // The address the test send proposes (the local user's).
    QString DefaultTestAddress;
    // The proxy editor; true when the proxy was changed. None: "Edit proxy settings" is hidden.
    std::function<bool(QWidget* aParent, const std::shared_ptr<TProxy>& aProxy)> EditProxy;
    // Where the companion mailer can be had: the page the link opens.
    QString QuillpostDownloadUrl;
};

class TformEmailAccount : public QDialog {
    Q_OBJECT
public:
    // Fills the window from aAccount; exec() shows it (Accepted: the account holds the values).
    TformEmailAccount(QWidget* aParent, IEmailAccountPtr aAccount, TEmailAccountEditorEnv aEnv);
    ~TformEmailAccount() override;

    // exec() == Accepted.
    bool Execute();
    const IEmailAccountPtr& Account() const { return fCurrentAccount; }
    // A test was made since the window opened.
    bool Tested() const { return fTested; }
    // True from the start of a test send until its end step has run.
    bool TestRunning() const { return fTestRunning; }

    // Writes the window's values into aAccount (the OK rules: trimmed texts, port 25 when not a
    // whole number, the companion-mailer host prefix).
    void WriteTo(IEmailAccount& aAccount) const;

    QRadioButton* rbSmtpAccount = nullptr;
    QRadioButton* rbQuillpostAccount = nullptr;
    QStackedWidget* pcAccountType = nullptr;
    QComboBox* cboxPredefinedSettings = nullptr;
    QLineEdit* edtSMTPHost = nullptr;
    QLineEdit* edtSMTPPort = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtEmailAddress = nullptr;
    QLineEdit* edtPersonName = nullptr;
    QCheckBox* cbUseSSL = nullptr;
    QComboBox* cboxTLS = nullptr;
    QLineEdit* edtQuillpostHost = nullptr;
    QLineEdit* edtQuillpostPort = nullptr;
    QLineEdit* edtQuillpostEmailAccount = nullptr;
    QLineEdit* edtQuillpostPassword = nullptr;
    QLabel* lblQuillpostLink = nullptr;
    QGroupBox* gbProxy = nullptr;
    QComboBox* cboxProxies = nullptr;
    QPushButton* btnEditProxySettings = nullptr;
    QGroupBox* gbExceptionText = nullptr;
    QPlainTextEdit* memoMessage = nullptr;
    QPushButton* btnSendTestEmail = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    // OK: the checks, the offer to test, then the account takes the values.
    void accept() override;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    bool IsQuillpost() const;
    void FillFromAccount();
    void FillProxies();
    void SwitchAccountType(bool aQuillpost);
    void UpdateProxyCaption();
    void RefreshProblemGroup();
    bool CheckValues();
    void AcceptWithValues();
    void btnSendTestEmailClick();
    void TestSendFinished(bool aOk, const IEmailAccountPtr& aTemporary);
    void btnEditProxySettingsClick();
    std::shared_ptr<TProxy> SelectedProxy() const;

    IEmailAccountPtr fCurrentAccount;
    TEmailAccountEditorEnv fEnv;
    bool fTested = false;
    bool fCloseOnSuccessfulTest = false;
    bool fTestRunning = false;
    bool fFilling = false;
    std::vector<std::shared_ptr<TProxy>> fListedProxies;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};

// The port box's value: the trimmed text as a whole number, or 25 when it is not one.
int PortOrDefault(const QString& aText);
// Whether aText (trimmed) is a whole number from 1 to 31999.
bool IsValidPortText(const QString& aText);
