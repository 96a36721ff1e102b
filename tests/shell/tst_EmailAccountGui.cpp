// The account editor over real accounts: how an account opens, the checks of OK, the proxies it
// offers, and test sends to a real SMTP server (aiosmtpd) in the ways a server can want TLS and
// through a SOCKS5 proxy; the account import from files of good and bad lines.
#include "GuiTestSupport.h"
#include "HttpTestPeers.h"
#include "MailTestSupport.h"
#include "ProxyTestHelpers.h"
#include "SmtpTestPeer.h"
#include "TestSupport.h"
#include "fEmailAccount.h"
#include "fImportEmailAccounts.h"
#include "uEmailAccounts.h"
#include "uEmailAccountsImport.h"
#include "uEmailReplyHistory.h"
#include "uLogger.h"
#include "uProxy.h"
#include "uProxyContainer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
using mailtest::TRecordingUiHooks;

// Serves as the login in every case below and as the From of the first opening case, where a From
// equal to the login is expected to show as an empty address box.
const QString kUser = QStringLiteral("sender@example.com");
// The password the SMTP peer is started with; the failing-login test types a different word and
// then checks that word never reaches the log, the problem text or any shown message.
const QString kPassword = QStringLiteral("s3cret-Pa55");

// Answers the destination box of a test send with aAddress (or cancels it when empty).
std::function<void(QWidget&)> AnswerDestination(const QString& aAddress, QStringList* aPrompts = nullptr) {
    // The returned function is handed each modal widget while a TModalAnswerer lives; it acts only
    // on a QInputDialog, so any other box it is given stays open and unanswered by it. aPrompts is
    // a raw pointer, so the list it points to must outlive the answerer.
    return [aAddress, aPrompts](QWidget& aDialog) {
        if (auto* input = qobject_cast<QInputDialog*>(&aDialog)) {
            if (aPrompts != nullptr) {
                *aPrompts << input->windowTitle() + QStringLiteral(": ") + input->labelText() +
                                 QStringLiteral(" [") + input->textValue() + QLatin1Char(']');
            }
            // The text is set even on the cancel path; reject() closes the box with Rejected, so
            // the editor gets no destination and the cancelled-destination test expects nothing
            // sent and no message shown.
            input->setTextValue(aAddress);
            if (aAddress.isEmpty()) {
                input->reject();
            } else {
                input->accept();
            }
        }
    };
}

// A free loopback port that the editor accepts (up to 31999: free ports are usually higher).
quint16 FreeEditorPort() {
    // The start is spread by process id so parallel test processes tend to probe different ports:
    // pid 12345 gives 12345 % 7000 = 5345, so probing starts at 25345. The range 20000..26999
    // stays under the 31999 that OK accepts, and the loop stops before 31999 itself.
    for (quint16 port = 20000 + static_cast<quint16>(QCoreApplication::applicationPid() % 7000); port < 31999;
         ++port) {
        // The listener is local to one iteration and closes when it is destroyed at return, so the
        // port is unbound again by the time the SMTP peer is asked to take it.
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost, port)) {
            return port;
        }
    }
    // Returned when no port in the range could be bound; the caller passes it on to the peer
    // unchanged.
    return 0;
}

// Each test gets its own temporary directory, SMTP log, reply history, proxy container and
// services, so sends, logs and proxies of one test never show up in another.
class EmailAccountGui : public ::testing::Test {
protected:
    void SetUp() override {
        // Installs the recording hooks, so warnings, confirmations, busy windows and information
        // boxes come back as strings such as "warning: ..." instead of real dialogs. With no
        // answers queued, the confirmation that offers a test on OK is answered No, which the OK
        // tests rely on.
        SetUiHooks(fHooks);
        fLog.SetFilename(fDir.filePath(QStringLiteral("smtp.log")));
        // The log is switched on so LogText can show that a refused password is never written to
        // it.
        fLog.SetActive(true);
        // Plain pointers to fixture members; they stay valid only while the fixture lives, which
        // covers every account and window a test makes.
        fServices->SmtpLog = &fLog;
        fServices->ReplyHistory = &fHistory;
        // Ten-second connect and read limits let a peer that never answers fail the send well
        // inside the 60 s WaitFor of SendTest.
        fServices->SmtpConnectTimeoutMs = 10000;
        fServices->SmtpReadTimeoutMs = 10000;
        // A zero delay makes a test send start at once instead of waiting.
        fServices->SendDelay = [] { return std::chrono::milliseconds(0); };
    }
    // The hooks are cleared so code running after the fixture is destroyed does not report into
    // its recorder.
    void TearDown() override { SetUiHooks(nullptr); }

    // The default test address set here is what the destination box shows before it is answered,
    // as the TLS test checks.
    TEmailAccountEditorEnv Env() {
        TEmailAccountEditorEnv env;
        env.Proxies = &fProxies;
        env.Services = fServices;
        env.DefaultTestAddress = QStringLiteral("me@home.example");
        return env;
    }
    // Every account shares fServices, so the timeouts, log and CA file set on it apply to that
    // account's sends.
    std::shared_ptr<TEmailAccount> NewAccount() { return std::make_shared<TEmailAccount>(fServices); }

    // Clicks "Send test email", answers the destination box and waits for the end step.
    void SendTest(TformEmailAccount& aWindow,
                  const QString& aDestination = QStringLiteral("dest@example.com")) {
        // The answerer must still exist when the click opens the destination box. It goes out of
        // scope only after the wait, once the send has finished.
        TModalAnswerer answerer(AnswerDestination(aDestination));
        QTest::mouseClick(aWindow.btnSendTestEmail, Qt::LeftButton);
        // TestRunning turns false once the send ends, whether it worked, failed or was cancelled
        // at the destination box.
        ASSERT_TRUE(WaitFor([&] { return !aWindow.TestRunning(); }, 60s));
    }

    QString LogText() {
        QFile file(fDir.filePath(QStringLiteral("smtp.log")));
        // An empty string when the log was never created, so the "contains" checks on it pass
        // trivially.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::shared_ptr<TRecordingUiHooks> fHooks = mailtest::MakeRecordingUiHooks();
    QTemporaryDir fDir;
    TIdLogFileThreadSafe fLog;
    TEmailReplyHistory fHistory;
    std::shared_ptr<TMessagingServices> fServices = std::make_shared<TMessagingServices>();
    TProxyContainer fProxies;
};

} // namespace

// Opening an account must choose the page from the stored host alone. Hosts starting with
// "quillpost@" open the Quillpost page with the prefix and any quotes stripped.
TEST_F(EmailAccountGui, OpensAnAccountOnThePageOfItsType) {
    struct TCase {
        const char* Name;
        QString Host;
        QString From;
        bool Quillpost;
        QString HostShown;
        QString FromShown;
    };
    // The quoted case shows quotes around the host are dropped on display, "quillpost@\"myhost\""
    // showing "myhost", and a From equal to kUser is shown as an empty box.
    const TCase cases[] = {
        {"smtp-from-equals-user", QStringLiteral("smtp.example.com"), kUser, false,
         QStringLiteral("smtp.example.com"), QString()},
        {"smtp-own-from", QStringLiteral("smtp.example.com"), QStringLiteral("other@example.com"), false,
         QStringLiteral("smtp.example.com"), QStringLiteral("other@example.com")},
        {"quillpost", QStringLiteral("quillpost@myhost"), QString(), true, QStringLiteral("myhost"),
         QString()},
        {"quillpost-quoted", QStringLiteral("quillpost@\"myhost\""), QString(), true,
         QStringLiteral("myhost"), QString()},
    };
    for (const TCase& c : cases) {
        const auto account = NewAccount();
        account->SetSMTPHost(c.Host);
        account->SetSMTPPort(5587);
        account->SetUsername(kUser);
        account->SetPassword(kPassword);
        account->SetFrom(c.From);
        TformEmailAccount window(nullptr, account, Env());
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Email Account")) << c.Name;
        EXPECT_EQ(window.rbQuillpostAccount->isChecked(), c.Quillpost) << c.Name;
        // Page 0 is the SMTP page and page 1 the Quillpost page.
        EXPECT_EQ(window.pcAccountType->currentIndex(), c.Quillpost ? 1 : 0) << c.Name;
        EXPECT_EQ((c.Quillpost ? window.edtQuillpostHost : window.edtSMTPHost)->text(), c.HostShown)
            << c.Name;
        EXPECT_EQ(window.edtEmailAddress->text(), c.FromShown) << c.Name;
        EXPECT_EQ(window.edtPassword->echoMode(), QLineEdit::Password) << c.Name;
        EXPECT_EQ(window.edtQuillpostPassword->echoMode(), QLineEdit::Password) << c.Name;
        // The titles differ because the Quillpost page offers proxies without SMTP support, as the
        // proxy test checks.
        EXPECT_EQ(window.gbProxy->title(),
                  c.Quillpost ? QStringLiteral("Use with the following proxy")
                              : QStringLiteral("Use with the following proxy (SMTP enabled proxies only)"))
            << c.Name;
        // isVisibleTo is used because the window is not shown yet; isVisible would be false here
        // whatever the group's own state.
        EXPECT_FALSE(window.gbExceptionText->isVisibleTo(&window)) << c.Name;
        window.show();
        // OK on a Quillpost account writes the host back with the prefix and without the quotes,
        // so both Quillpost cases end with "quillpost@myhost".
        if (c.Quillpost) {
            // OK writes the prefix back (the question about a test is answered No).
            QTest::mouseClick(window.btnOk, Qt::LeftButton);
            EXPECT_EQ(window.result(), QDialog::Accepted) << c.Name;
            EXPECT_EQ(account->GetSMTPHost(), QStringLiteral("quillpost@myhost")) << c.Name;
            SaveScreenshot(window, QStringLiteral("email-account-quillpost"));
        } else {
            SaveScreenshot(window, QStringLiteral("email-account-smtp"));
        }
    }
}

// OK stops at the first failing check, in the order host, port, account, then password (Quillpost
// only). Each refusal shows exactly one warning and leaves the account untouched.
TEST_F(EmailAccountGui, OkChecksTheValuesInOrderAndWritesThemTrimmed) {
    struct TCase {
        const char* Name;
        bool Quillpost;
        QString Host;
        QString Port;
        QString User;
        QString Password;
        QString Warning; // empty: accepted
    };
    // The accepted port range is 1..31999, and spaces are trimmed before checking: " 31999 "
    // passes while 32000 and 0 fail. An empty password passes on the SMTP page but not on the
    // Quillpost page.
    const TCase cases[] = {
        {"host-with-at", false, QStringLiteral("a@b"), QStringLiteral("25"), kUser, kPassword,
         QStringLiteral("warning: You have to supply a valid SMTP host")},
        {"empty-host", false, QStringLiteral("  "), QStringLiteral("25"), kUser, kPassword,
         QStringLiteral("warning: You have to supply a valid SMTP host")},
        {"port-32000", false, QStringLiteral("smtp.example.com"), QStringLiteral("32000"), kUser, kPassword,
         QStringLiteral("warning: 32000 is not a valid port value")},
        {"port-0", false, QStringLiteral("smtp.example.com"), QStringLiteral("0"), kUser, kPassword,
         QStringLiteral("warning: 0 is not a valid port value")},
        {"port-text", false, QStringLiteral("smtp.example.com"), QStringLiteral("abc"), kUser, kPassword,
         QStringLiteral("warning: abc is not a valid port value")},
        {"no-account", false, QStringLiteral("smtp.example.com"), QStringLiteral("25"), QStringLiteral(" "),
         kPassword, QStringLiteral("warning: You have to supply an account.")},
        {"port-31999", false, QStringLiteral(" smtp.example.com "), QStringLiteral(" 31999 "), kUser,
         kPassword, QString()},
        {"port-1", false, QStringLiteral("smtp.example.com"), QStringLiteral("1"), kUser, QString(),
         QString()},
        {"quillpost-host-with-at", true, QStringLiteral("quillpost@x"), QStringLiteral("5587"), kUser,
         kPassword, QStringLiteral("warning: You have to supply a valid Quillpost™ host")},
        {"quillpost-no-account", true, QStringLiteral("localhost"), QStringLiteral("5587"), QString(),
         kPassword, QStringLiteral("warning: You have to supply an email account.")},
        {"quillpost-no-password", true, QStringLiteral("localhost"), QStringLiteral("5587"), kUser, QString(),
         QStringLiteral("warning: You have to supply a password for your email account.")},
        {"quillpost", true, QStringLiteral("localhost"), QStringLiteral("5587"), kUser, kPassword, QString()},
    };
    for (const TCase& c : cases) {
        // Cleared per case so the comparison below sees only this case's messages.
        fHooks->ClearShown();
        const auto account = NewAccount();
        TformEmailAccount window(nullptr, account, Env());
        window.show();
        if (c.Quillpost) {
            // Clicking the radio button switches the page; the ASSERT stops the case if the
            // Quillpost boxes filled below are not the ones showing.
            QTest::mouseClick(window.rbQuillpostAccount, Qt::LeftButton);
            ASSERT_EQ(window.pcAccountType->currentIndex(), 1) << c.Name;
            window.edtQuillpostHost->setText(c.Host);
            window.edtQuillpostPort->setText(c.Port);
            window.edtQuillpostEmailAccount->setText(c.User);
            window.edtQuillpostPassword->setText(c.Password);
        } else {
            window.edtSMTPHost->setText(c.Host);
            window.edtSMTPPort->setText(c.Port);
            window.edtUsername->setText(c.User);
            window.edtPassword->setText(c.Password);
        }
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
        if (!c.Warning.isEmpty()) {
            // A refused OK keeps the window open and writes nothing, so the host is still empty.
            EXPECT_EQ(fHooks->Shown(), QStringList{c.Warning}) << c.Name;
            EXPECT_TRUE(window.isVisible()) << c.Name;
            EXPECT_TRUE(account->GetSMTPHost().isEmpty()) << c.Name;
            continue;
        }
        // A new account is offered a test first; No closes with the values.
        EXPECT_EQ(fHooks->Shown(), QStringList{QStringLiteral(
                                       "confirm: Do you want to test if this account is set up correctly?")})
            << c.Name;
        EXPECT_EQ(window.result(), QDialog::Accepted) << c.Name;
        // For example the Quillpost host "localhost" is stored as "quillpost@localhost", and "
        // smtp.example.com " as "smtp.example.com".
        EXPECT_EQ(account->GetSMTPHost(),
                  c.Quillpost ? QStringLiteral("quillpost@") + c.Host : c.Host.trimmed())
            << c.Name;
        // The stored port is the trimmed number, " 31999 " becoming 31999.
        EXPECT_EQ(account->GetSMTPPort(), c.Port.trimmed().toInt()) << c.Name;
        EXPECT_EQ(account->GetUsername(), c.User) << c.Name;
        EXPECT_EQ(account->GetIsQuillpostAccount(), c.Quillpost) << c.Name;
    }
}

TEST_F(EmailAccountGui, PredefinedRowsAndTypeSwitchFillTheBoxes) {
    const auto account = NewAccount();
    TformEmailAccount window(nullptr, account, Env());
    window.show();
    // Three predefined rows, none chosen when the editor opens.
    ASSERT_EQ(window.cboxPredefinedSettings->count(), 3);
    EXPECT_EQ(window.cboxPredefinedSettings->currentIndex(), -1);
    window.cbUseSSL->setChecked(false);
    // The TLS choice follows the SSL box: unchecking SSL disables it.
    EXPECT_FALSE(window.cboxTLS->isEnabled());
    window.cboxPredefinedSettings->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand to run the fill-in.
    emit window.cboxPredefinedSettings->activated(1);
    // Choosing row 1 fills the host from the same table, sets port 587, turns SSL on and picks
    // Explicit TLS.
    EXPECT_EQ(window.edtSMTPHost->text(), PredefinedSmtpSettings()[1].Settings.Host);
    EXPECT_EQ(window.edtSMTPPort->text(), QStringLiteral("587"));
    EXPECT_TRUE(window.cbUseSSL->isChecked());
    EXPECT_TRUE(window.cboxTLS->isEnabled());
    EXPECT_EQ(window.cboxTLS->currentText(), QStringLiteral("Explicit TLS"));

    // The name and password go along to the other page; a double click unmasks the password.
    window.edtUsername->setText(kUser);
    window.edtPassword->setText(kPassword);
    // Switching to the Quillpost page carries the name and password across.
    QTest::mouseClick(window.rbQuillpostAccount, Qt::LeftButton);
    EXPECT_EQ(window.edtQuillpostEmailAccount->text(), kUser);
    EXPECT_EQ(window.edtQuillpostPassword->text(), kPassword);
    // Each double click flips the echo mode, so two clicks bring the mask back.
    QTest::mouseDClick(window.edtQuillpostPassword, Qt::LeftButton);
    EXPECT_EQ(window.edtQuillpostPassword->echoMode(), QLineEdit::Normal);
    QTest::mouseDClick(window.edtQuillpostPassword, Qt::LeftButton);
    EXPECT_EQ(window.edtQuillpostPassword->echoMode(), QLineEdit::Password);
}

TEST_F(EmailAccountGui, OffersTheProxiesThatCanCarryTheAccountsMail) {
    // Five proxies, of which only the enabled SOCKS proxies marked for SMTP, SOCKS5 and SOCKS4
    // alike, are expected on the SMTP page. The disabled one and the one without SMTP are never
    // offered, and the HTTP proxy is offered only on the Quillpost page.
    const auto socks5 =
        MakeProxy({.Type = ptSocks5, .Host = QStringLiteral("s5.example"), .Port = 1080, .Smtp = true});
    const auto socks4 =
        MakeProxy({.Type = ptSocks4, .Host = QStringLiteral("s4.example"), .Port = 1081, .Smtp = true});
    const auto socksOff = MakeProxy({.Type = ptSocks5,
                                     .Host = QStringLiteral("off.example"),
                                     .Port = 1082,
                                     .Enabled = false,
                                     .Smtp = true});
    const auto socksNoSmtp =
        MakeProxy({.Type = ptSocks5, .Host = QStringLiteral("web.example"), .Port = 1083, .Smtp = false});
    const auto http = MakeProxy({.Type = ptHttp, .Host = QStringLiteral("http.example"), .Port = 3128});
    for (const auto& proxy : {socks5, socks4, socksOff, socksNoSmtp, http}) {
        fProxies.Add(proxy);
    }
    const auto items = [](const QComboBox& aBox) {
        QStringList texts;
        for (int i = 0; i < aBox.count(); ++i) {
            texts << aBox.itemText(i);
        }
        return texts;
    };
    const auto account = NewAccount();
    // The account's stored proxy is preselected when the editor opens.
    account->SetProxy(socks4);
    TformEmailAccount window(nullptr, account, Env());
    EXPECT_EQ(items(*window.cboxProxies),
              (QStringList{QStringLiteral("- no proxy is used -"), QStringLiteral("s5.example:1080"),
                           QStringLiteral("s4.example:1081")}));
    EXPECT_EQ(window.cboxProxies->currentText(), QStringLiteral("s4.example:1081"));
    window.show();
    // Switching page rebuilds the list; the SOCKS4 choice is not among the Quillpost proxies, so
    // the selection falls back to "no proxy".
    QTest::mouseClick(window.rbQuillpostAccount, Qt::LeftButton);
    EXPECT_EQ(items(*window.cboxProxies),
              (QStringList{QStringLiteral("- no proxy is used -"), QStringLiteral("http.example:3128")}));
    EXPECT_EQ(window.cboxProxies->currentIndex(), 0);
    window.cboxProxies->setCurrentIndex(1);
    window.edtQuillpostHost->setText(QStringLiteral("localhost"));
    window.edtQuillpostPort->setText(QStringLiteral("5587"));
    window.edtQuillpostEmailAccount->setText(kUser);
    window.edtQuillpostPassword->setText(kPassword);
    QTest::mouseClick(window.btnOk, Qt::LeftButton);
    ASSERT_EQ(window.result(), QDialog::Accepted);
    // OK stores the proxy chosen on the Quillpost page.
    EXPECT_EQ(account->GetProxy(), http);
    // Clears the account's proxy so the account no longer refers to the HTTP proxy when the test
    // ends.
    account->SetProxy(nullptr);
}

// A test send with the values typed, to a server that wants TLS in each of its ways, and through a
// SOCKS5 proxy: the mail arrives, the account is marked OK, and nothing else of the account changes
// before OK.
TEST_F(EmailAccountGui, TestSendReachesTheServerInEveryTlsModeAndThroughSocks) {
    struct TCase {
        const char* Name;
        TSmtpPeerOptions::TTls Tls;
        bool UseSsl;
        int TlsIndex;
        bool Socks;
    };
    // Each case pairs the peer's TLS demand with the editor's SSL box and TLS choice. The SOCKS5
    // case runs plain so only the route differs.
    const TCase cases[] = {
        {"plain", TSmtpPeerOptions::TTls::None, false, tlstNoTls, false},
        {"starttls", TSmtpPeerOptions::TTls::StartTlsRequired, true, tlstRequireTls, false},
        {"implicit", TSmtpPeerOptions::TTls::Implicit, true, tlstImplicitTLS, false},
        {"socks5", TSmtpPeerOptions::TTls::None, false, tlstNoTls, true},
    };
    for (const TCase& c : cases) {
        fHooks->ClearShown();
        // A fresh peer per case, so Deliveries below holds only this case's mail.
        TSmtpTestPeer peer;
        QString error;
        ASSERT_TRUE(peer.Start({.Tls = c.Tls, .User = kUser, .Password = kPassword}, error))
            << error.toStdString();
        // Points the client at the peer's certificate so the TLS cases can complete the handshake
        // with it.
        fServices->SmtpCAFile = peer.CertificateFile();
        TPeerProcess socks;
        std::shared_ptr<TProxy> proxy;
        if (c.Socks) {
            ASSERT_TRUE(StartMicrosocks(socks, QString(), QString(), error, QStringLiteral("127.0.0.2")))
                << error.toStdString();
            proxy = MakeProxy(
                {.Type = ptSocks5, .Host = QStringLiteral("127.0.0.1"), .Port = socks.Port(), .Smtp = true});
            // Marked for SMTP so it is listed. As the only proxy in the container, earlier cases
            // having removed theirs, it is row 1 after "no proxy".
            fProxies.Add(proxy);
        }
        const auto account = NewAccount();
        TformEmailAccount window(nullptr, account, Env());
        window.show();
        window.edtSMTPHost->setText(QStringLiteral("127.0.0.1"));
        window.edtSMTPPort->setText(QString::number(peer.Port()));
        window.edtUsername->setText(kUser);
        window.edtPassword->setText(kPassword);
        window.cbUseSSL->setChecked(c.UseSsl);
        window.cboxTLS->setCurrentIndex(c.TlsIndex);
        if (c.Socks) {
            window.cboxProxies->setCurrentIndex(1);
        }
        QStringList prompts;
        {
            // The inner scope ends the answerer before the checks, once the send has finished.
            TModalAnswerer answerer(AnswerDestination(QStringLiteral("dest@example.com"), &prompts));
            QTest::mouseClick(window.btnSendTestEmail, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return !window.TestRunning(); }, 60s)) << c.Name;
        }
        EXPECT_EQ(prompts,
                  QStringList{QStringLiteral("Destination address: Enter destination address for the test "
                                             "message. [me@home.example]")})
            << c.Name;
        // The busy window is modal with no cancel button and is finished before the success
        // message appears; the exception text is printed only to explain a failure.
        EXPECT_EQ(
            fHooks->Shown(),
            (QStringList{
                QStringLiteral("busy: modal=1 cancel=0"), QStringLiteral("busy: finish"),
                QStringLiteral("information: The message was sent successfully. Please check your Inbox.")}))
            << c.Name << " " << account->GetExceptionText().toStdString();
        EXPECT_FALSE(fHooks->BusyVisible()) << c.Name;
        const auto deliveries = peer.Deliveries();
        ASSERT_EQ(deliveries.size(), 1u) << c.Name;
        EXPECT_EQ(deliveries[0].RcptTos, QStringList{QStringLiteral("dest@example.com")}) << c.Name;
        EXPECT_EQ(deliveries[0].Login, kUser) << c.Name;
        // The peer reports a TLS session exactly when the SSL box was checked.
        EXPECT_EQ(deliveries[0].Tls.isEmpty(), !c.UseSsl) << c.Name;
        if (c.Socks) {
            EXPECT_EQ(deliveries[0].Peer, QStringLiteral("127.0.0.2")) << c.Name;
        }
        const QJsonObject mail = TSmtpTestPeer::ParseMail(deliveries[0].EmlPath, error);
        EXPECT_EQ(mail.value(QStringLiteral("subject")).toString(),
                  QStringLiteral("Test message from Quorvane"))
            << c.Name << " " << error.toStdString();
        // A successful send marks the window as tested and the account OK, yet the typed host is
        // not stored until OK.
        EXPECT_TRUE(window.Tested()) << c.Name;
        EXPECT_EQ(account->GetStatus(), asOk) << c.Name;
        // The values reach the account only on OK.
        EXPECT_TRUE(account->GetSMTPHost().isEmpty()) << c.Name;
        if (c.Socks) {
            // The count is 0 once the send is over, and the proxy is removed so the next case's
            // row 1 is its own.
            EXPECT_EQ(proxy->GetConsumersCount(), 0) << c.Name;
            fProxies.Remove(proxy);
        }
    }
}

// A refused login: the account gets the warning status and the server's words, shown in the problem
// group, never the password; OK then asks again and a successful test closes the window.
TEST_F(EmailAccountGui, FailedTestShowsTheProblemAndOkTestsAgainUntilItWorks) {
    TSmtpTestPeer peer;
    QString error;
    // The port must be one the editor accepts because OK is clicked later and checks it against
    // 31999; the TLS test only sends and takes any port.
    ASSERT_TRUE(peer.Start({.User = kUser, .Password = kPassword, .Port = FreeEditorPort()}, error))
        << error.toStdString();
    const auto account = NewAccount();
    TformEmailAccount window(nullptr, account, Env());
    window.show();
    // Measured before the problem group appears, to check that showing it makes the window taller.
    const int heightWithoutProblem = window.height();
    window.edtSMTPHost->setText(QStringLiteral("127.0.0.1"));
    window.edtSMTPPort->setText(QString::number(peer.Port()));
    window.edtUsername->setText(kUser);
    window.edtPassword->setText(QStringLiteral("wrong-Pa55word"));
    window.cbUseSSL->setChecked(false);
    SendTest(window);
    EXPECT_EQ(account->GetStatus(), asWarning);
    EXPECT_FALSE(account->GetExceptionText().isEmpty());
    EXPECT_TRUE(window.gbExceptionText->isVisible());
    EXPECT_GT(window.height(), heightWithoutProblem);
    // The problem box holds the account's exception text with CRLF turned into LF.
    EXPECT_EQ(window.memoMessage->toPlainText(),
              account->GetExceptionText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The refused password must appear neither in the problem box, nor the log, nor any shown
    // message, which also contain no success information.
    EXPECT_FALSE(window.memoMessage->toPlainText().contains(QStringLiteral("wrong-Pa55word")));
    EXPECT_FALSE(LogText().contains(QStringLiteral("wrong-Pa55word")));
    EXPECT_FALSE(fHooks->Shown().join(QLatin1Char('\n')).contains(QStringLiteral("information")));
    EXPECT_TRUE(peer.Deliveries().empty());
    SaveScreenshot(window, QStringLiteral("email-account-problem"));

    // OK with a problem shown asks for a test; Yes tests, and the success closes the window with OK.
    window.edtPassword->setText(kPassword);
    fHooks->ClearShown();
    // Queues Yes for the confirmation, so OK runs a test, and the successful test then closes the
    // window as accepted.
    fHooks->SetAnswers({true});
    {
        TModalAnswerer answerer(AnswerDestination(QStringLiteral("dest@example.com")));
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
        // Waits for both the send to end and the window to hide.
        ASSERT_TRUE(WaitFor([&] { return !window.TestRunning() && !window.isVisible(); }, 60s));
    }
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(peer.Deliveries().size(), 1u);
    EXPECT_EQ(account->GetStatus(), asOk);
    EXPECT_TRUE(account->GetExceptionText().isEmpty());
    // The values are stored only now, by the OK that followed the successful test; the problem
    // group is hidden again.
    EXPECT_EQ(account->GetPassword(), kPassword);
    EXPECT_EQ(account->GetSMTPPort(), peer.Port());
    EXPECT_FALSE(window.gbExceptionText->isVisibleTo(&window));
}

TEST_F(EmailAccountGui, CancelledDestinationSendsNothing) {
    const auto account = NewAccount();
    TformEmailAccount window(nullptr, account, Env());
    window.show();
    window.edtSMTPHost->setText(QStringLiteral("127.0.0.1"));
    // An empty destination makes the box reject, so nothing is sent, nothing is shown and the
    // status stays unknown.
    SendTest(window, QString());
    EXPECT_FALSE(window.Tested());
    EXPECT_TRUE(fHooks->Shown().isEmpty());
    EXPECT_EQ(account->GetStatus(), asUnknown);
}

// ---- Import

namespace {

class EmailAccountImportGui : public ::testing::Test {
protected:
    void SetUp() override {
        SetUiHooks(fHooks);
        // An existing account that the duplicate check must find; the import tests expect the
        // hosts compared without regard to case.
        auto existing = std::make_shared<TEmailAccount>();
        existing->SetSMTPHost(QStringLiteral("smtp.old.example"));
        existing->SetSMTPPort(587);
        existing->SetUsername(QStringLiteral("old@example.com"));
        fAccounts.Add(existing);
    }
    void TearDown() override { SetUiHooks(nullptr); }

    QString WriteFile(const QByteArray& aText) {
        // The counter gives each call a new file name, so cases never read a file written by an
        // earlier case.
        const QString name = fDir.filePath(QStringLiteral("accounts-%1.csv").arg(++fFiles));
        QFile file(name);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aText);
        return name;
    }

    // Runs OK over aFile with aSeparator; the window is shown but not run modally.
    void Import(TformImportEmailAccounts& aWindow, const QString& aFile,
                const QString& aSeparator = QStringLiteral(";")) {
        // OK is clicked on a shown, non-modal window, so the outcome is read from result(), the
        // shown messages and Accounts().
        aWindow.show();
        aWindow.edtSeparatorSymbol->setText(aSeparator);
        aWindow.edtFileName->setText(aFile);
        QTest::mouseClick(aWindow.btnOk, Qt::LeftButton);
    }

    std::shared_ptr<TRecordingUiHooks> fHooks = mailtest::MakeRecordingUiHooks();
    QTemporaryDir fDir;
    int fFiles = 0;
    TEmailAccounts fAccounts;
};

} // namespace

TEST_F(EmailAccountImportGui, ReadsEveryLineOfAGoodFile) {
    // Covers trimming around fields, the type word in any case, a quoted field with a doubled
    // quote and the separator inside, a blank line, an unreadable port, a single-quoted field with
    // a doubled single quote, and rows with and without the SSL and TLS fields.
    const QString file =
        WriteFile("smtp; smtp.one.example ; 25; one@example.com; pw-one\r\n"
                  "SMTP;smtp.two.example;465;two@example.com;pw-two;yes;implicit\r\n"
                  "smtp;smtp.three.example;587;three@example.com;\"pw;with \"\"quote\"\"\";YES;Explicit\n"
                  "\n"
                  "Quillpost;localhost;notaport;four@example.com;pw-four\n"
                  "smtp;smtp.five.example;2525;five@example.com;'it''s';no;require\n");
    TformImportEmailAccounts window(nullptr, &fAccounts, nullptr);
    // The separator is given with spaces around it and still splits at ";".
    Import(window, file, QStringLiteral(" ; "));
    ASSERT_EQ(fHooks->Shown(),
              (QStringList{QStringLiteral("busy: modal=0 cancel=0"), QStringLiteral("busy: finish")}))
        << fHooks->Shown().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(fHooks->BusyVisible());
    // One progress step per account read; the blank line gives none.
    EXPECT_EQ(fHooks->Progress().size(), 5);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    const auto accounts = window.Accounts();
    ASSERT_EQ(accounts.size(), 5u);
    struct TExpected {
        QString Host;
        int Port;
        QString User;
        QString Password;
        bool Ssl;
        TTlsType Tls;
    };
    // A missing TLS field means Explicit TLS, and SSL defaults to off for the SMTP row but on for
    // the Quillpost row. "notaport" becomes 25, and the Quillpost host gains its prefix.
    const TExpected expected[] = {
        {QStringLiteral("smtp.one.example"), 25, QStringLiteral("one@example.com"), QStringLiteral("pw-one"),
         false, tlstExplicitTls},
        {QStringLiteral("smtp.two.example"), 465, QStringLiteral("two@example.com"), QStringLiteral("pw-two"),
         true, tlstImplicitTLS},
        {QStringLiteral("smtp.three.example"), 587, QStringLiteral("three@example.com"),
         QStringLiteral("pw;with \"quote\""), true, tlstExplicitTls},
        {QStringLiteral("quillpost@localhost"), 25, QStringLiteral("four@example.com"),
         QStringLiteral("pw-four"), true, tlstExplicitTls},
        {QStringLiteral("smtp.five.example"), 2525, QStringLiteral("five@example.com"),
         QStringLiteral("it's"), false, tlstRequireTls},
    };
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        EXPECT_EQ(accounts[i]->GetSMTPHost(), expected[i].Host) << i;
        EXPECT_EQ(accounts[i]->GetSMTPPort(), expected[i].Port) << i;
        EXPECT_EQ(accounts[i]->GetUsername(), expected[i].User) << i;
        EXPECT_EQ(accounts[i]->GetPassword(), expected[i].Password) << i;
        EXPECT_EQ(accounts[i]->GetUseSSL(), expected[i].Ssl) << i;
        EXPECT_EQ(accounts[i]->GetTlsType(), expected[i].Tls) << i;
        EXPECT_EQ(accounts[i]->GetID(), TEmailAccount::kNoId) << i;
    }
    EXPECT_TRUE(accounts[3]->GetIsQuillpostAccount());
    // The import does not add to the existing accounts; the caller takes them, and TakeAccounts
    // leaves the window's list empty.
    EXPECT_EQ(fAccounts.Count(), 1);
    EXPECT_EQ(window.TakeAccounts().size(), 5u);
    EXPECT_TRUE(window.Accounts().empty());
}

TEST_F(EmailAccountImportGui, OneBadLineTakesNothingOfTheFile) {
    const QByteArray good = "smtp;smtp.new.example;587;new@example.com;pw-new;yes;explicit\n";
    struct TCase {
        const char* Name;
        QByteArray Bad;
        QString Warning;
    };
    const TCase cases[] = {
        {"four-fields", "smtp;smtp.x.example;25;x@example.com",
         QStringLiteral("warning: Could not parse line: \r\nsmtp;smtp.x.example;25;x@example.com\r\n\r\nAre "
                        "you sure you "
                        "are using the correct CSV format for email accounts?")},
        {"unknown-tls", "smtp;smtp.x.example;25;x@example.com;pw;yes;sometimes",
         QStringLiteral(
             "warning: Line 2: unknown TLS type \"sometimes\" (use no, implicit, require or explicit)")},
        {"port-too-high", "smtp;smtp.x.example;70000;x@example.com;pw",
         QStringLiteral("warning: Line 2: 70000 is not a valid port value")},
        {"port-zero", "smtp;smtp.x.example;0;x@example.com;pw",
         QStringLiteral("warning: Line 2: 0 is not a valid port value")},
        {"existing-account", "smtp;SMTP.OLD.EXAMPLE;587;old@example.com;pw",
         QStringLiteral(
             "warning: Line 2: the account old@example.com on SMTP.OLD.EXAMPLE is already in your accounts")},
        {"twice-in-file", "smtp;smtp.new.example;587;NEW@example.com;other",
         QStringLiteral(
             "warning: Line 2: the account NEW@example.com on smtp.new.example is given twice in the file")},
    };
    for (const TCase& c : cases) {
        fHooks->ClearShown();
        const QString file =
            WriteFile(good + c.Bad + "\n" + good.left(4) + ";smtp.after.example;25;a@example.com;pw\n");
        TformImportEmailAccounts window(nullptr, &fAccounts, nullptr);
        Import(window, file);
        EXPECT_EQ(fHooks->Shown(), (QStringList{QStringLiteral("busy: modal=0 cancel=0"),
                                                QStringLiteral("busy: finish"), c.Warning}))
            << c.Name;
        EXPECT_TRUE(window.Accounts().empty()) << c.Name;
        EXPECT_TRUE(window.isVisible()) << c.Name;
        EXPECT_FALSE(fHooks->BusyVisible()) << c.Name;
        // Nothing reaches the existing accounts and the window stays open for another try.
        EXPECT_EQ(fAccounts.Count(), 1) << c.Name;
        // No error text repeats a password of the file.
        EXPECT_FALSE(c.Warning.contains(QStringLiteral("pw-new"))) << c.Name;
    }
}

TEST_F(EmailAccountImportGui, MissingFileIsRefusedAndTheWindowShowsTheFormat) {
    TformImportEmailAccounts window(nullptr, &fAccounts, nullptr);
    Import(window, fDir.filePath(QStringLiteral("missing.csv")));
    EXPECT_EQ(fHooks->Shown(),
              QStringList{QStringLiteral("warning: The file you want to import from does NOT exist!")});
    fHooks->ClearShown();
    // A directory is refused with the same message as a missing file.
    Import(window, fDir.path());
    EXPECT_EQ(fHooks->Shown(),
              QStringList{QStringLiteral("warning: The file you want to import from does NOT exist!")});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Import email accounts from CSV"));
    // The grid shows the file format, seven columns with sample rows, one of them a Quillpost row.
    EXPECT_EQ(window.sgCSV->columnCount(), 7);
    EXPECT_GE(window.sgCSV->columnWidth(3), 145);
    EXPECT_EQ(window.sgCSV->item(1, 1)->text(), QStringLiteral("smtp-host-1"));
    EXPECT_EQ(window.sgCSV->item(2, 0)->text(), QStringLiteral("quillpost"));
    EXPECT_TRUE(window.edtFileName->isReadOnly());
    SaveScreenshot(window, QStringLiteral("import-email-accounts"));
}

TEST(EmailAccountsImport, SplitsAtTheSeparatorOutsideQuotes) {
    struct TCase {
        QString Line;
        QString Separator;
        QStringList Fields;
    };
    // The expected splits: spaces trimmed, trailing empty fields kept, a quoted separator kept, a
    // doubled quote unescaped, a separator longer than one character, an unclosed quote left as
    // literal text, and an empty line giving one empty field.
    const TCase cases[] = {
        {QStringLiteral("a;b;c"),
         QStringLiteral(";"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral(" a ; b "), QStringLiteral(";"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a;;"), QStringLiteral(";"), {QStringLiteral("a"), QString(), QString()}},
        {QStringLiteral("\"a;b\";c"), QStringLiteral(";"), {QStringLiteral("a;b"), QStringLiteral("c")}},
        {QStringLiteral("\"a\"\"b\""), QStringLiteral(";"), {QStringLiteral("a\"b")}},
        {QStringLiteral("x||y"), QStringLiteral("||"), {QStringLiteral("x"), QStringLiteral("y")}},
        {QStringLiteral("\"open;x"), QStringLiteral(";"), {QStringLiteral("\"open;x")}},
        {QString(), QStringLiteral(";"), {QString()}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(SplitAccountLine(c.Line, c.Separator), c.Fields) << c.Line.toStdString();
    }
}
