// The editor of one proxy: its type, address, credentials and uses, with a test of web requests
// and one of SMTP through the values typed. OK checks the values and writes them into the proxy.
// Cancel leaves the proxy as it was; when nothing was changed the test results still reach the
// proxy, since they describe it.
#pragma once

#include "uProxy.h"
#include "uProxyTests.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class TformProxySettings : public QDialog {
    Q_OBJECT
public:
    static inline const QString kHostEmpty = QStringLiteral("A proxy host must be provided.");
    static inline const QString kHostInvalid =
        QStringLiteral("Invalid proxy host. Invalid symbols detected in the host value.");
    static inline const QString kPortMissing = QStringLiteral("A port must be provided.");
    static inline const QString kNoUsage =
        QStringLiteral("You must set at least one proxy usage option (HTTP, SMTP or both).");
    static inline const QString kChangesLost =
        QStringLiteral("Your changes will be lost. Do you want to continue?");

    TformProxySettings(QWidget* aParent, TProxyTestEndpoints aEndpoints);
    ~TformProxySettings() override;

    // Edits aProxy, or a new proxy when it is nullptr; true when the user confirmed with OK (the new
    // proxy is then Proxy(), the caller's to keep).
    bool Execute(std::shared_ptr<TProxy> aProxy);
    // The first steps of Execute without showing the window: keeps the proxy (or makes a new one)
    // and fills the controls from it.
    void Open(std::shared_ptr<TProxy> aProxy);
    const std::shared_ptr<TProxy>& Proxy() const { return fProxy; }
    // Copies the controls and the window's test results into aProxy. Raises when no type is chosen.
    void FillProxy(TProxy& aProxy) const;
    // True from the start of a test until its end step has run.
    bool TestRunning() const { return fTestRunning; }
    TProxyStatus TmpStatus() const { return fTmpStatus; }

    QCheckBox* cbEnableProxy = nullptr;
    QGroupBox* gbProxyType = nullptr;
    QRadioButton* rbProxyTypeHttp = nullptr;
    QRadioButton* rbProxyTypeSocks4 = nullptr;
    QRadioButton* rbProxyTypeSocks5 = nullptr;
    QLineEdit* edtHost = nullptr;
    QLineEdit* edtPort = nullptr;
    QCheckBox* cbRequireAuthentication = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtPassword = nullptr;
    QGroupBox* gbUsage = nullptr;
    QCheckBox* cbUseForHttp = nullptr;
    QCheckBox* cbUseForEmailing = nullptr;
    QPushButton* btnTestHttp = nullptr;
    QPushButton* btnTestSmtp = nullptr;
    QPushButton* btnShowConsumers = nullptr;
    QGroupBox* gbExceptionText = nullptr;
    QPlainTextEdit* memoMessage = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    // OK: the checks in order, then the proxy takes the values.
    void accept() override;
    // Cancel, Escape, the close box: asks first when the values were changed.
    void reject() override;

private:
    void FillControls();
    void UpdateEnabling();
    void RefreshProblem();
    // Whether the controls still describe the proxy as it was.
    bool Unchanged() const;
    void RunTest(bool aSmtp);
    void TestFinished(bool aSmtp, const QString& aProblem, const QString& aProxyText);

    TProxyTestEndpoints fEndpoints;
    std::shared_ptr<TProxy> fProxy;
    bool fIsNew = false;
    TProxyStatus fTmpStatus = psUnknown;
    QString fTmpHttpException;
    QString fTmpSmtpException;
    bool fTestRunning = false;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
