// The proxy windows against real peers: the editor's HTTP test through tinyproxy (the IP echo and
// the home page served by a local server), through a dead port and with an address that does not
// match; its SMTP test through dante to aiosmtpd over TLS; and the list closed after an edit,
// which the program's real forward-proxy process follows.
#include "ForwardProxyPeers.h"
#include "GuiTestSupport.h"
#include "HttpTestPeers.h"
#include "MailTestSupport.h"
#include "ProgramTestSupport.h"
#include "ProxyTestHelpers.h"
#include "SmtpTestPeer.h"
#include "TestSupport.h"
#include "fProxies.h"
#include "fProxySettings.h"
#include "uForwardProxyChild.h"
#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uProxyContainer.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
using mailtest::TRecordingUiHooks;

// Scans the logged events under the logger's lock, so no other thread can change the list during
// the scan, and reports whether any error-level message begins with aStart. Matching on the start
// lets a test ignore whatever detail the program appends after the problem text.
bool LoggedError(const QString& aStart) {
    const TVLock lock(Logger().CriticalSection());
    for (const auto& event : Logger().LogEvents()) {
        if (event->LogLevel() == llError && event->LogMessage().startsWith(aStart)) {
            return true;
        }
    }
    return false;
}

// Each test installs recording UI hooks as the program's hooks and starts a local HTTP server that
// stands in for both the IP echo and the home page. TearDown clears the hooks so the program does
// not keep using this fixture's recorder after the test.
class ProxyWindowsPeer : public ::testing::Test {
protected:
    void SetUp() override {
        SetUiHooks(fHooks);
        // The IP echo answers with the address the request came from, as the maker's page does.
        fSite.Server().Get("/ipTest.php", [](const httplib::Request& aRequest, httplib::Response& aResponse) {
            aResponse.set_content(aRequest.remote_addr, "text/plain");
        });
        // The handler reads fHomePage through the captured this on every request. A test can
        // therefore change what the proxy test sees by assigning fHomePage before a run, as the
        // blocked-page case does.
        fSite.Server().Get("/", [this](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content(fHomePage, "text/html");
        });
        fSite.Start();
    }
    void TearDown() override { SetUiHooks(nullptr); }

    // Points the editor's HTTP test at the local server instead of real sites. Each request is
    // bounded by 10000 ms, well inside the 60 s that RunTest waits for the test to finish.
    TProxyTestEndpoints Endpoints() const {
        TProxyTestEndpoints endpoints;
        endpoints.IpEchoUrl = fSite.Url(QStringLiteral("/ipTest.php"));
        endpoints.HomePageUrl = fSite.Url(QStringLiteral("/"));
        endpoints.TimeoutMs = 10000;
        return endpoints;
    }
    // Opens the editor on a new proxy with these values and runs one test.
    void RunTest(TformProxySettings& aWindow, TProxyTypeEnum aType, const QString& aHost, quint16 aPort,
                 bool aSmtp, const QString& aUser = {}, const QString& aPassword = {}) {
        aWindow.Open(nullptr);
        aWindow.show();
        (aType == ptHttp     ? aWindow.rbProxyTypeHttp
         : aType == ptSocks4 ? aWindow.rbProxyTypeSocks4
                             : aWindow.rbProxyTypeSocks5)
            ->setChecked(true);
        aWindow.edtHost->setText(aHost);
        aWindow.edtPort->setText(QString::number(aPort));
        // Authentication is switched on only when a user name is given, so the default empty user
        // tests an open proxy.
        aWindow.cbRequireAuthentication->setChecked(!aUser.isEmpty());
        aWindow.edtUsername->setText(aUser);
        aWindow.edtPassword->setText(aPassword);
        aWindow.cbUseForEmailing->setChecked(aSmtp);
        // The button clicked chooses the test: SMTP when aSmtp is set, HTTP otherwise.
        // cbUseForEmailing is set to match.
        QTest::mouseClick(aSmtp ? aWindow.btnTestSmtp : aWindow.btnTestHttp, Qt::LeftButton);
        // The test runs without blocking the event loop, so the helper polls TestRunning for up to
        // 60 s before the caller looks at the results.
        ASSERT_TRUE(WaitFor([&] { return !aWindow.TestRunning(); }, 60s));
    }

    // Records every message box and busy indicator the windows show. The tests compare that record
    // through BoxesAndBusyStarts and reset it with ClearShown.
    std::shared_ptr<TRecordingUiHooks> fHooks = mailtest::MakeRecordingUiHooks();
    TLocalHttpServer fSite;
    // This is what a good home page looks like to the test; only the blocked case replaces it.
    std::string fHomePage = "<html>craigslist</html>";
};

} // namespace

// The first run uses the right host, port and credentials and must pass. Each failure case then
// runs in a fresh editor against the same proxy, except the dead-port case.
TEST_F(ProxyWindowsPeer, HttpTestThroughTinyproxySucceedsAndNamesEveryProblem) {
    TPeerProcess tinyproxy;
    QString error;
    // The proxy is started with this user name and password, so a passing run also shows that the
    // editor sends the credentials.
    ASSERT_TRUE(StartTinyproxy(tinyproxy, QStringLiteral("alice"), QStringLiteral("Sec-ret9"), error))
        << error.toStdString();
    const QString information =
        QStringLiteral("information: The proxy HTTP test was successful. The proxy is working OK.");
    {
        // The scope destroys this editor before the failure cases build their own.
        TformProxySettings window(nullptr, Endpoints());
        RunTest(window, ptHttp, QStringLiteral("127.0.0.1"), tinyproxy.Port(), false, QStringLiteral("alice"),
                QStringLiteral("Sec-ret9"));
        // Exactly two entries are expected, in this order: the busy indicator, then the success
        // box.
        EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fHooks),
                  (QStringList{QStringLiteral("busy modal"), information}));
        EXPECT_FALSE(fHooks->BusyVisible());
        EXPECT_EQ(window.TmpStatus(), psOk);
        EXPECT_FALSE(window.gbExceptionText->isVisible());
        // The IP echo URL in the proxy's log shows the request really passed through the proxy and
        // did not go straight to the server. The test waits because the log line may be written
        // after the reply arrives.
        EXPECT_TRUE(
            WaitFor([&] { return tinyproxy.Log().contains(fSite.Url(QStringLiteral("/ipTest.php"))); }, 10s))
            << tinyproxy.Log().toStdString();
        // OK takes the result with the values.
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
        // Pressing OK is expected to store the tested status psOk and the typed password on the
        // editor's proxy.
        EXPECT_EQ(window.Proxy()->Status(), psOk);
        EXPECT_EQ(window.Proxy()->AuthPassword(), QStringLiteral("Sec-ret9"));
    }

    // Each case names one failure: the host to enter, whether to use the dead port, the home page
    // to serve, and the problem text expected after the common head.
    struct TCase {
        const char* Name;
        QString Host;
        bool DeadPort;
        std::string HomePage;
        QString ProblemStart; // after "The <proxy> proxy HTTP test was NOT successful. ...: \r\n\r\n"
    };
    // In the dead-port case the editor is pointed at this loopback port, where no proxy answers.
    const TClosedLoopbackPort deadPort;
    const quint16 dead = deadPort.Port();
    const TCase cases[] = {
        // Given by name, the proxy's address never matches what the echo sees.
        {"address-mismatch", QStringLiteral("localhost"), false, "<html>craigslist</html>",
         QStringLiteral(
             "The proxy worked fine but returned a different IP. Expected IP is: localhost but the test "
             "returned: 127.0.0.1")},
        {"blocked", QStringLiteral("127.0.0.1"), false, "<p>This IP has been automatically blocked.</p>",
         QStringLiteral(
             "The proxy worked fine but Craigslist said the IP has been automatically blocked. Here's "
             "the error message they returned: <p>This IP has been automatically blocked.</p>")},
        {"dead-port", QStringLiteral("127.0.0.1"), true, "<html>craigslist</html>",
         QStringLiteral("\r\n\r\nCould not GET URL: ") + fSite.Url(QStringLiteral("/ipTest.php"))},
    };
    for (const TCase& c : cases) {
        // Clears the recorded boxes so each case sees only its own.
        fHooks->ClearShown();
        // Set before the run, because the server handler reads it on every request.
        fHomePage = c.HomePage;
        const quint16 port = c.DeadPort ? dead : tinyproxy.Port();
        TformProxySettings window(nullptr, Endpoints());
        RunTest(window, ptHttp, c.Host, port, false, QStringLiteral("alice"), QStringLiteral("Sec-ret9"));
        // For the mismatch case on proxy port 8888 this gives "The localhost:8888 proxy HTTP test
        // was NOT successful. The following error was returned: " followed by two line breaks.
        const QString head =
            QStringLiteral("The %1:%2 proxy HTTP test was NOT successful. The following error was "
                           "returned: \r\n\r\n")
                .arg(c.Host)
                .arg(port);
        // A failed test shows no message box, only the busy indicator. The problem goes into the
        // editor's memo and into the log.
        EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fHooks), QStringList{QStringLiteral("busy modal")}) << c.Name;
        EXPECT_EQ(window.TmpStatus(), psWarning) << c.Name;
        EXPECT_TRUE(window.gbExceptionText->isVisible()) << c.Name;
        const QString memo = window.memoMessage->toPlainText();
        const QString expected =
            QStringLiteral("1. Problem with HTTP requests (browsing): \r\n") + head + c.ProblemStart;
        // The memo text holds "\n" where the message has "\r\n", so the expected text is converted
        // before the prefix check. The log check below uses the unconverted text.
        EXPECT_TRUE(memo.startsWith(QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))))
            << c.Name << ": " << memo.toStdString();
        // The password typed for the proxy is expected not to appear in the problem text shown to
        // the user.
        EXPECT_FALSE(memo.contains(QStringLiteral("Sec-ret9"))) << c.Name;
        EXPECT_TRUE(LoggedError(head + c.ProblemStart)) << c.Name;
        if (c.DeadPort) {
            SaveScreenshot(window, QStringLiteral("proxy-settings-http-failed"));
        }
    }
}

// Runs the SMTP test through the SOCKS proxy to a local SMTP server that uses implicit TLS, once
// with SOCKS5 and once with SOCKS4. The editor checks the server against the server's own
// certificate file.
TEST_F(ProxyWindowsPeer, SmtpTestThroughDanteReachesTheServerOverTls) {
    TSmtpTestPeer smtp;
    QString error;
    TSmtpPeerOptions options;
    options.Tls = TSmtpPeerOptions::TTls::Implicit;
    ASSERT_TRUE(smtp.Start(options, error)) << error.toStdString();
    TPeerProcess dante;
    ASSERT_TRUE(StartDante(dante, error)) << error.toStdString();
    TProxyTestEndpoints endpoints = Endpoints();
    endpoints.SmtpHost = QStringLiteral("127.0.0.1");
    endpoints.SmtpPort = smtp.Port();
    endpoints.SmtpCAFile = smtp.CertificateFile();

    for (const TProxyTypeEnum type : {ptSocks5, ptSocks4}) {
        fHooks->ClearShown();
        // Reads the session count before each run, so each run must add exactly one session.
        const int sessions = smtp.Sessions();
        TformProxySettings window(nullptr, endpoints);
        RunTest(window, type, QStringLiteral("127.0.0.1"), dante.Port(), true);
        EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fHooks),
                  (QStringList{QStringLiteral("busy modal"),
                               QStringLiteral("information: The proxy SMTP test was successful. The proxy is "
                                              "working OK.")}))
            << int(type) << " " << window.memoMessage->toPlainText().toStdString();
        EXPECT_EQ(window.TmpStatus(), psOk);
        // One SMTP session is opened but no mail is delivered: the test only connects.
        EXPECT_EQ(smtp.Sessions(), sessions + 1);
        EXPECT_TRUE(smtp.Deliveries().empty());
        // The SMTP port in the proxy's log shows the connection went through the proxy.
        EXPECT_TRUE(WaitFor([&] { return dante.Log().contains(QString::number(smtp.Port())); }, 10s))
            << dante.Log().toStdString();
        if (type == ptSocks5) {
            SaveScreenshot(window, QStringLiteral("proxy-settings-smtp-ok"));
        }
    }

    // An HTTP proxy cannot carry mail: the proxy's own message is the problem, nothing is connected.
    fHooks->ClearShown();
    const int sessions = smtp.Sessions();
    TformProxySettings window(nullptr, endpoints);
    RunTest(window, ptHttp, QStringLiteral("127.0.0.1"), dante.Port(), true);
    EXPECT_EQ(window.TmpStatus(), psWarning);
    // The whole memo is compared. Unlike the HTTP failures it has no "1." before the heading, and
    // its line breaks are "\n".
    EXPECT_EQ(
        window.memoMessage->toPlainText(),
        QStringLiteral("Problem with SMTP requests (sending emails): \nThe 127.0.0.1:%1 proxy SMTP test was "
                       "NOT successful. The following error was returned: \n\nCan not use HTTP proxies for "
                       "sending emails with SMTP. The proxy should be SOCKS or you should use Quillpost "
                       "instead of SMTP.")
            .arg(dante.Port()));
    // The unchanged session count shows nothing reached the SMTP server.
    EXPECT_EQ(smtp.Sessions(), sessions);
}

// The list is closed after an edit: the store holds the edited proxy and the program's forward
// proxy, told to reload, sends the browser's next request through the new upstream.
TEST_F(ProxyWindowsPeer, ClosingTheListAfterAnEditReloadsTheRunningForwardProxy) {
    // The store file lives in a temporary directory that is removed when the test ends.
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("object_storage.cur"));
    // The two upstreams answer with different bodies, so the reply the browser gets shows which
    // one carried the request.
    TRawHttpPeer first([](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok("via first"); });
    TRawHttpPeer second([](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok("via second"); });
    QString error;
    // The store starts with a single proxy on the first upstream's port; its other fields keep
    // their defaults.
    ASSERT_TRUE(WriteProxiesStore(store, {{.Port = first.Port()}}, error)) << error.toStdString();

    TForwardProxyChildSettings settings;
    settings.Program = ProgramPath();
    settings.ProxiesFile = store;
    settings.ProxyTtlSeconds = 0;
    settings.Port = FreeLoopbackPort();
    // Waits up to 30 s for the program's forward proxy to start. A null Child or an empty
    // BrowserProxy means it did not start.
    TForwardProxyStart start = StartForwardProxyForBrowser(settings, 30s);
    ASSERT_NE(start.Child, nullptr);
    ASSERT_FALSE(start.BrowserProxy.isEmpty());
    // An absolute-form request, the way a browser addresses a proxy. "Connection: close" asks for
    // one reply on the connection.
    const std::string browserRequest = "GET http://origin.example/page HTTP/1.1\r\nHost: origin.example\r\n"
                                       "Connection: close\r\n\r\n";
    // Before the edit, the forward proxy must use the first upstream.
    EXPECT_NE(RawExchange(settings.Port, browserRequest, 10000).find("via first"), std::string::npos);

    // The window edits a container loaded from the same store file the forward-proxy process
    // reads.
    TObjectsStorage storage(store);
    TProxyContainer container;
    container.Load(storage);
    ASSERT_EQ(container.GetAllProxies().size(), 1u);
    TProxiesWindowEnv env;
    env.Proxies = &container;
    env.Store = &storage;
    // Passes the running forward proxy's port and control token, which the window needs to tell
    // that process to reload.
    env.ForwardProxy = {settings.Port, start.Child->ControlToken()};
    env.TestEndpoints = Endpoints();
    TformProxies window(nullptr, env);
    window.FillList();
    window.show();
    // The edit action works on the current row, so the only row is selected first.
    window.lvProxies->setCurrentItem(window.lvProxies->topLevelItem(0));
    {
        // Edit: the editor opens modally on the row's proxy; its port changes to the second upstream.
        TModalAnswerer answerer([&](QWidget& aDialog) {
            if (auto* editor = qobject_cast<TformProxySettings*>(&aDialog)) {
                editor->edtPort->setText(QString::number(second.Port()));
                QTest::mouseClick(editor->btnOk, Qt::LeftButton);
            }
        });
        window.actEditProxy->trigger();
        // Exactly one modal dialog is expected: the editor.
        EXPECT_EQ(answerer.Answered(), 1);
    }
    // Column 1 of the list shows the proxy's port, so the edit is visible before the window
    // closes.
    EXPECT_EQ(window.lvProxies->topLevelItem(0)->text(1), QString::number(second.Port()));
    fHooks->ClearShown();
    window.close();
    // Closing is expected to show no box and no busy indicator.
    EXPECT_TRUE(mailtest::BoxesAndBusyStarts(*fHooks).isEmpty())
        << mailtest::BoxesAndBusyStarts(*fHooks).join(QLatin1Char('\n')).toStdString();
    // The same browser request now has to come back from the second upstream, and that upstream
    // must see exactly one request.
    EXPECT_NE(RawExchange(settings.Port, browserRequest, 10000).find("via second"), std::string::npos);
    EXPECT_EQ(second.Requests().size(), 1u);
}
