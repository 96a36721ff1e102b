/*
 * Builds the editor for one proxy, fills its controls from a TProxy and writes them back. Open
 * keeps the proxy, or makes a fresh one when given none, and FillControls copies it into the
 * controls and into three window-side fields: the status and the HTTP and SMTP problem texts. The
 * tests change only those fields. FillProxy copies the controls and those fields into a proxy,
 * which accept does for the kept proxy. RunTest checks a temporary proxy on a TSimpleThread and
 * returns the result through Synch() to TestFinished. While fTestRunning is set, accept, reject
 * and another test all return at once.
 */
#include "fProxySettings.h"

#include "uExceptions.h"
#include "uLogger.h"
#include "uRedact.h"
#include "uSynchronizator.h"
#include "uThreads.h"
#include "uUiHooks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// The hint serves as both the placeholder text and the tooltip, so an empty field still shows what
// it is for.
QLineEdit* NewEdit(QWidget* aParent, const char* aName, const QString& aHint) {
    auto* edit = new QLineEdit(aParent);
    edit->setObjectName(QString::fromLatin1(aName));
    edit->setPlaceholderText(aHint);
    edit->setToolTip(aHint);
    return edit;
}

} // namespace

TformProxySettings::TformProxySettings(QWidget* aParent, TProxyTestEndpoints aEndpoints)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , fEndpoints(std::move(aEndpoints)) {
    setObjectName(QStringLiteral("formProxySettings"));
    setWindowTitle(QStringLiteral("Proxy settings"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    cbEnableProxy = new QCheckBox(QStringLiteral("Enable proxy"), this);
    cbEnableProxy->setObjectName(QStringLiteral("cbEnableProxy"));
    layout->addWidget(cbEnableProxy);

    gbProxyType = new QGroupBox(QStringLiteral("Proxy type"), this);
    gbProxyType->setObjectName(QStringLiteral("gbProxyType"));
    auto* types = new QVBoxLayout(gbProxyType);
    rbProxyTypeHttp =
        new QRadioButton(QStringLiteral("HTTP proxy (doesn't support SMTP email accounts)"), gbProxyType);
    rbProxyTypeHttp->setObjectName(QStringLiteral("rbProxyTypeHttp"));
    rbProxyTypeSocks4 = new QRadioButton(
        QStringLiteral("SOCKS proxy - v4  (doesn't support Quillpost accounts)"), gbProxyType);
    rbProxyTypeSocks4->setObjectName(QStringLiteral("rbProxyTypeSocks4"));
    rbProxyTypeSocks5 = new QRadioButton(
        QStringLiteral("SOCKS proxy - v5 (doesn't support Quillpost accounts)"), gbProxyType);
    rbProxyTypeSocks5->setObjectName(QStringLiteral("rbProxyTypeSocks5"));
    for (QRadioButton* button : {rbProxyTypeHttp, rbProxyTypeSocks4, rbProxyTypeSocks5}) {
        types->addWidget(button);
    }
    layout->addWidget(gbProxyType);

    auto* address = new QFormLayout;
    edtHost = NewEdit(this, "edtHost", QStringLiteral("your proxy host"));
    edtHost->setMinimumWidth(240);
    address->addRow(QStringLiteral("Host"), edtHost);
    edtPort = NewEdit(this, "edtPort", QStringLiteral("proxy port"));
    // The validator only limits typing to integers from 0 to 999999; accept still turns away an
    // empty port and 0 on its own.
    edtPort->setValidator(new QIntValidator(0, 999999, edtPort));
    edtPort->setMaximumWidth(90);
    address->addRow(QStringLiteral("Port"), edtPort);
    cbRequireAuthentication = new QCheckBox(QStringLiteral("This proxy requires authentication"), this);
    cbRequireAuthentication->setObjectName(QStringLiteral("cbRequireAuthentication"));
    address->addRow(cbRequireAuthentication);
    edtUsername = NewEdit(this, "edtUsername", QStringLiteral("the proxy username"));
    address->addRow(QStringLiteral("Username"), edtUsername);
    edtPassword = NewEdit(this, "edtPassword", QStringLiteral("the proxy password"));
    edtPassword->setEchoMode(QLineEdit::Password);
    address->addRow(QStringLiteral("Password"), edtPassword);
    layout->addLayout(address);

    gbUsage = new QGroupBox(QStringLiteral("This proxy can be used for: "), this);
    gbUsage->setObjectName(QStringLiteral("gbUsage"));
    auto* usage = new QGridLayout(gbUsage);
    cbUseForHttp = new QCheckBox(QStringLiteral("Searching"), gbUsage);
    cbUseForHttp->setObjectName(QStringLiteral("cbUseForHttp"));
    cbUseForEmailing = new QCheckBox(QStringLiteral("Emailing (Quillpost && SMTP)"), gbUsage);
    cbUseForEmailing->setObjectName(QStringLiteral("cbUseForEmailing"));
    btnTestHttp = new QPushButton(QStringLiteral("Test HTTP with this proxy"), gbUsage);
    btnTestHttp->setObjectName(QStringLiteral("btnTestHttp"));
    btnTestSmtp = new QPushButton(QStringLiteral("Test SMTP with this proxy"), gbUsage);
    btnTestSmtp->setObjectName(QStringLiteral("btnTestSmtp"));
    auto* note = new QLabel(QStringLiteral("* only SOCKS proxies can be used for sending emails"), gbUsage);
    note->setObjectName(QStringLiteral("lblSmtpNote"));
    usage->addWidget(cbUseForHttp, 0, 0);
    usage->addWidget(btnTestHttp, 0, 1);
    usage->addWidget(cbUseForEmailing, 1, 0);
    usage->addWidget(btnTestSmtp, 1, 1);
    usage->addWidget(note, 2, 0, 1, 2);
    layout->addWidget(gbUsage);

    // The text and visibility are set by FillControls from the proxy's consumer count, since the
    // count is only known once a proxy is open.
    btnShowConsumers = new QPushButton(this);
    btnShowConsumers->setObjectName(QStringLiteral("btnShowConsumers"));
    layout->addWidget(btnShowConsumers, 0, Qt::AlignLeft);

    gbExceptionText = new QGroupBox(QStringLiteral("There is a problem with this proxy: "), this);
    gbExceptionText->setObjectName(QStringLiteral("gbExceptionText"));
    auto* problem = new QVBoxLayout(gbExceptionText);
    memoMessage = new QPlainTextEdit(gbExceptionText);
    memoMessage->setObjectName(QStringLiteral("memoMessage"));
    memoMessage->setReadOnly(true);
    memoMessage->setFixedHeight(120);
    problem->addWidget(memoMessage);
    layout->addWidget(gbExceptionText);

    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // The window grows and shrinks with the problem group.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Any of these four toggles reruns UpdateEnabling, so the dependent controls follow the box at
    // once.
    for (QCheckBox* box : {cbEnableProxy, cbRequireAuthentication, cbUseForHttp, cbUseForEmailing}) {
        connect(box, &QCheckBox::toggled, this, &TformProxySettings::UpdateEnabling);
    }
    connect(btnTestHttp, &QPushButton::clicked, this, [this] { RunTest(false); });
    connect(btnTestSmtp, &QPushButton::clicked, this, [this] { RunTest(true); });
    // Before Open has set a proxy the button shows nothing.
    connect(btnShowConsumers, &QPushButton::clicked, this, [this] {
        if (fProxy) {
            UiHooks().ShowInformation(fProxy->GetConsumersString());
        }
    });
    // OK and Cancel go through the overridden accept and reject, so the checks and the change
    // confirmation always run. Escape and the close box also reach reject through QDialog.
    connect(btnOk, &QPushButton::clicked, this, &TformProxySettings::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TformProxySettings::reject);
}

TformProxySettings::~TformProxySettings() {
    *fAlive = false;
}

// After Cancel an existing proxy stays in fProxy untouched. Only a new one is dropped, so Proxy()
// is then empty.
bool TformProxySettings::Execute(std::shared_ptr<TProxy> aProxy) {
    Open(std::move(aProxy));
    const bool confirmed = exec() == QDialog::Accepted;
    if (!confirmed && fIsNew) {
        // A new proxy that was not confirmed is nobody's.
        fProxy.reset();
    }
    return confirmed;
}

// setResult(0) clears the result left by an earlier run of the same window before the controls are
// refilled.
void TformProxySettings::Open(std::shared_ptr<TProxy> aProxy) {
    fIsNew = !aProxy;
    fProxy = aProxy ? std::move(aProxy) : std::make_shared<TProxy>();
    setResult(0);
    FillControls();
}

void TformProxySettings::FillControls() {
    const TProxy& proxy = *fProxy;
    cbEnableProxy->setChecked(proxy.IsEnabled());
    switch (proxy.ProxyType()) {
    case ptHttp:
        rbProxyTypeHttp->setChecked(true);
        break;
    case ptSocks4:
        rbProxyTypeSocks4->setChecked(true);
        break;
    case ptSocks5:
        rbProxyTypeSocks5->setChecked(true);
        break;
    }
    edtHost->setText(proxy.Host());
    edtPort->setText(QString::number(proxy.Port()));
    cbRequireAuthentication->setChecked(proxy.IsAuthEnabled());
    edtUsername->setText(proxy.AuthUsername());
    edtPassword->setText(proxy.AuthPassword());
    edtPassword->setEchoMode(QLineEdit::Password);
    cbUseForHttp->setChecked(proxy.IsHttpEnabled());
    cbUseForEmailing->setChecked(proxy.IsSmtpEnabled());
    // Status and problem texts live outside the proxy while the window is open, so a test can
    // change them without touching the proxy before OK or an unchanged Cancel.
    fTmpStatus = proxy.Status();
    fTmpHttpException = proxy.HttpException();
    fTmpSmtpException = proxy.SmtpException();
    const int consumers = proxy.GetConsumersCount();
    btnShowConsumers->setText(QStringLiteral("Entities that consume this proxy (") +
                              QString::number(consumers) + QLatin1Char(')'));
    // For example, 3 consumers gives "Entities that consume this proxy (3)". With 0 the button is
    // hidden.
    btnShowConsumers->setVisible(consumers > 0);
    UpdateEnabling();
    RefreshProblem();
}

// The test buttons follow only their usage box, not "Enable proxy". With the proxy disabled and
// "Searching" checked, "Test HTTP" stays enabled while the checkbox itself is greyed.
void TformProxySettings::UpdateEnabling() {
    const bool enabled = cbEnableProxy->isChecked();
    for (QWidget* control :
         std::initializer_list<QWidget*>{rbProxyTypeHttp, rbProxyTypeSocks4, rbProxyTypeSocks5, edtHost,
                                         edtPort, cbRequireAuthentication, cbUseForHttp, cbUseForEmailing}) {
        control->setEnabled(enabled);
    }
    // Username and password need both the proxy enabled and authentication required.
    const bool credentials = enabled && cbRequireAuthentication->isChecked();
    edtUsername->setEnabled(credentials);
    edtPassword->setEnabled(credentials);
    btnTestHttp->setEnabled(cbUseForHttp->isChecked());
    btnTestSmtp->setEnabled(cbUseForEmailing->isChecked());
}

// Joins the two problem texts. When both exist they are numbered "1." and "2." with a separator
// line between them. An SMTP text alone gets no number, but an HTTP text always starts with "1.".
void TformProxySettings::RefreshProblem() {
    QString text;
    if (!fTmpHttpException.isEmpty()) {
        text = QStringLiteral("1. Problem with HTTP requests (browsing): \r\n") + fTmpHttpException;
    }
    if (!fTmpSmtpException.isEmpty()) {
        if (!text.isEmpty()) {
            text += QStringLiteral("\r\n\r\n") + QStringLiteral("=============") +
                    QStringLiteral("\r\n\r\n") + QStringLiteral("2. ");
        }
        text += QStringLiteral("Problem with SMTP requests (sending emails): ") + QStringLiteral("\r\n") +
                fTmpSmtpException;
    }
    memoMessage->setPlainText(text);
    // An empty text hides the problem group. adjustSize then shrinks the window, because the
    // layout's fixed size follows its contents.
    gbExceptionText->setVisible(!text.isEmpty());
    adjustSize();
}

// The type is checked right after the enabled flag, so a throw leaves aProxy with only that flag
// written.
void TformProxySettings::FillProxy(TProxy& aProxy) const {
    aProxy.SetIsEnabled(cbEnableProxy->isChecked());
    if (rbProxyTypeHttp->isChecked()) {
        aProxy.SetProxyType(ptHttp);
    } else if (rbProxyTypeSocks4->isChecked()) {
        aProxy.SetProxyType(ptSocks4);
    } else if (rbProxyTypeSocks5->isChecked()) {
        aProxy.SetProxyType(ptSocks5);
    } else {
        throw Exception(QStringLiteral("\"Proxy type\" is not set."));
    }
    aProxy.SetHost(edtHost->text().trimmed());
    bool isNumber = false;
    // Text is trimmed before parsing: "8080 " gives 8080, while "" or "abc" gives 0.
    const int port = edtPort->text().trimmed().toInt(&isNumber);
    aProxy.SetPort(isNumber ? port : 0);
    aProxy.SetAuthUsername(edtUsername->text().trimmed());
    // Username and password are stored trimmed, so their leading and trailing spaces are dropped.
    aProxy.SetAuthPassword(edtPassword->text().trimmed());
    aProxy.SetIsAuthEnabled(cbRequireAuthentication->isChecked());
    aProxy.SetIsHttpEnabled(cbUseForHttp->isChecked());
    aProxy.SetIsSmtpEnabled(cbUseForEmailing->isChecked());
    // This copies the window's test results, which is how a test made here reaches the proxy.
    aProxy.SetStatus(fTmpStatus);
    aProxy.SetHttpException(fTmpHttpException);
    aProxy.SetSmtpException(fTmpSmtpException);
}

// Builds a throwaway proxy from the controls and compares it with the kept one. If FillProxy
// throws because no type is chosen, that counts as changed.
bool TformProxySettings::Unchanged() const {
    TProxy shown;
    try {
        FillProxy(shown);
    } catch (const Exception&) {
        return false;
    }
    return fProxy->Equals(&shown);
}

// The checks run in order and the first failure shows its warning and keeps the window open. For
// example, "proxy:8080" fails the colon check, and a port of "0" fails the port check. Only when
// all pass is the kept proxy written.
void TformProxySettings::accept() {
    if (fTestRunning) {
        return;
    }
    IUiHooks& ui = UiHooks();
    const QString host = edtHost->text().trimmed();
    if (host.isEmpty()) {
        ui.ShowWarning(kHostEmpty);
        return;
    }
    if (host.contains(QLatin1Char(':'))) {
        ui.ShowWarning(kHostInvalid);
        return;
    }
    bool isNumber = false;
    const int port = edtPort->text().trimmed().toInt(&isNumber);
    if (!isNumber || port == 0) {
        ui.ShowWarning(kPortMissing);
        return;
    }
    if (!cbUseForHttp->isChecked() && !cbUseForEmailing->isChecked()) {
        ui.ShowWarning(kNoUsage);
        return;
    }
    try {
        FillProxy(*fProxy);
    } catch (const Exception& e) {
        ui.ShowWarning(e.Message());
        return;
    }
    QDialog::accept();
}

void TformProxySettings::reject() {
    // Ignoring Cancel, Escape and the close box during a test keeps the window open until
    // TestFinished has run.
    if (fTestRunning) {
        return;
    }
    // Without an open proxy there is nothing to compare, so the window just closes.
    if (!fProxy) {
        QDialog::reject();
        return;
    }
    if (Unchanged()) {
        // The tests made here describe the proxy as it is: they stay on it.
        FillProxy(*fProxy);
    } else if (!UiHooks().ConfirmDefaultNo(kChangesLost)) {
        return;
    }
    QDialog::reject();
}

void TformProxySettings::RunTest(bool aSmtp) {
    if (fTestRunning) {
        return;
    }
    // The test runs on a separate proxy built from the typed values, so the kept proxy is
    // unchanged until OK.
    auto temporary = std::make_shared<TProxy>();
    try {
        FillProxy(*temporary);
    } catch (const Exception& e) {
        UiHooks().ShowWarning(e.Message());
        return;
    }
    fTestRunning = true;
    // The endpoints are copied into the thread's capture, so the thread does not read the window's
    // members.
    const TProxyTestEndpoints endpoints = fEndpoints;
    const std::shared_ptr<TSimpleThread> thread = TSimpleThread::Create();
    thread->SetExecuteMethod([temporary, endpoints, aSmtp, alive = std::weak_ptr<bool>(fAlive),
                              self = QPointer<TformProxySettings>(this)](TNameValueList&) {
        const QString problem =
            aSmtp ? ProxySmtpProblem(temporary, endpoints) : ProxyHttpProblem(temporary, endpoints);
        // The proxy's text is taken on the thread and passed along for the result message.
        const QString proxyText = temporary->ToString();
        Synch().SynchronizeNonBlocking(
            QStringLiteral("TformProxySettings.btnTestClick"),
            [problem, proxyText, aSmtp, alive, self](const QString&) {
                // The result is dropped when the window is gone. After destruction the weak_ptr to
                // fAlive no longer locks and the QPointer is null, and either one stops the call.
                if (alive.lock() && self) {
                    self->TestFinished(aSmtp, problem, proxyText);
                }
            },
            QString(), 0, false, true, false, false);
    });
    thread->Start();
    IUiHooks& ui = UiHooks();
    // The busy display is only started when a busy dialog exists; TestFinished closes it only if
    // it is visible.
    if (ui.HasBusyDialog()) {
        ui.BusyExecute(true, false, {});
    }
}

void TformProxySettings::TestFinished(bool aSmtp, const QString& aProblem, const QString& aProxyText) {
    IUiHooks& ui = UiHooks();
    if (ui.BusyVisible()) {
        ui.BusyFinish();
    }
    fTestRunning = false;
    const QString kind = aSmtp ? QStringLiteral("SMTP") : QStringLiteral("HTTP");
    // A failure replaces only the problem text of the kind tested, and the full text goes to the
    // log through RedactSecrets.
    if (!aProblem.isEmpty()) {
        const QString text = QStringLiteral("The ") + aProxyText + QStringLiteral(" proxy ") + kind +
                             QStringLiteral(" test was NOT successful. The following error was returned: ") +
                             QStringLiteral("\r\n\r\n") + aProblem;
        (aSmtp ? fTmpSmtpException : fTmpHttpException) = text;
        fTmpStatus = psWarning;
        Logger().Error(RedactSecrets(text));
    } else {
        // Success sets psOk even when the other kind still has a problem text. For example, after
        // a failed HTTP test and a passing SMTP test, the status is psOk while the HTTP problem
        // stays shown.
        fTmpStatus = psOk;
        (aSmtp ? fTmpSmtpException : fTmpHttpException).clear();
        ui.ShowInformation(QStringLiteral("The proxy ") + kind +
                           QStringLiteral(" test was successful. The proxy is working OK."));
    }
    RefreshProblem();
}
