// What the forward proxy receives when Preferences is saved: a table of changes against a peer that
// records the control requests with their token, and the program's real forward-proxy process
// switched off and on again from the Network page.
#include "ForwardProxyPeers.h"
#include "PreferencesTestSupport.h"
#include "ProgramTestSupport.h"
#include "TestSupport.h"
#include "fNetworkSettings.h"
#include "fSettings.h"
#include "uForwardProxyChild.h"
#include "uSession.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;

// Every control request must carry this value in its X-Control-Token header, and the table test
// checks each one.
const QString kToken = QStringLiteral("prefs-token-42");

// Builds a complete HTTP/1.0 reply whose Content-length is the size of the body, for example 2 for
// "OK" or 3 for "ERR", and closes the connection afterwards.
TRawHttpPeer::TReply ProxyReply(const std::string& aBody) {
    return {"HTTP/1.0 200\r\nContent-type: text/html\r\nContent-length: " + std::to_string(aBody.size()) +
                "\r\nproxy-Connection: close\r\n\r\n" + aBody,
            true};
}

// Drives the Network page against a forward proxy given by fEnv.ForwardProxy. Each test points
// that at a peer or a process before saving.
class PreferencesPeer : public prefstest::PreferencesTestBase {
protected:
    // Opens the Network page over the given stored values, changes what the row says and saves.
    void SaveNetworkPage(int aStoredTtl, bool aStoredDontUse, int aTtl, bool aDontUse, int aTimeoutChange) {
        // The stored values are set before the window is built, and the page compares its edits
        // with them. Only a value that differs leads to a control request.
        fSettings->SetProxyTtlSeconds(aStoredTtl);
        fSettings->SetDontUseProxiesForWebPreview(aStoredDontUse);
        // The timeout is fixed at 5, so a change of 1 makes it 6. That change needs only the
        // restart notice and sends no request.
        fSettings->SetNetworkRequestTimeoutSeconds(5);
        // These two are fixed so that only the TTL, the "don't use" box and the timeout differ
        // from case to case.
        fSettings->SetUseChromeForCraigslistRequests(true);
        fSettings->SetIsCefSingleProcess(false);
        TformSettings window(nullptr, fEnv);
        window.Open(TformSettings::pgNetwork);
        window.show();
        TformNetworkSettings& page = *window.formNetworkSettings;
        page.seProxyTtlSeconds->setValue(aTtl);
        page.cbDontUseProxiesForWebPreview->setChecked(aDontUse);
        page.seNetworkRequestTimeoutSeconds->setValue(5 + aTimeoutChange);
        // The window is accepted in every case, including those where the proxy answers ERR.
        QTest::mouseClick(window.Button1, Qt::LeftButton);
        EXPECT_EQ(window.result(), QDialog::Accepted);
        EXPECT_EQ(fSettings->ProxyTtlSeconds(), aTtl);
        EXPECT_EQ(fSettings->DontUseProxiesForWebPreview(), aDontUse);
    }
};

} // namespace

// One row per change. Each row gives the request lines the peer must receive, in order, and the
// boxes that must be shown. A refused request shows its error with the reply body appended.
TEST_F(PreferencesPeer, SaveSendsEachForwardProxyChangeOnceWithTheToken) {
    struct TCase {
        const char* Name;
        int StoredTtl;
        bool StoredDontUse;
        int Ttl;
        bool DontUse;
        int TimeoutChange;
        std::string Reply;
        // Request lines in the order they arrive. The TTL request comes before /disable when both
        // change.
        std::vector<std::string> Requests; // request lines received
        QStringList Boxes;
    };
    // Expected whenever the "don't use" box flips or the timeout changes, even if the proxy
    // refused the request.
    const QString restart = QStringLiteral("information: ") + TformNetworkSettings::kRestartNotice;
    const TCase cases[] = {
        {"nothing-changed", 60, false, 60, false, 0, "OK", {}, {}},
        {"ttl-only", 60, false, 30, false, 0, "OK", {"GET /setProxyTtl?30 HTTP/1.1"}, {}},
        {"ttl-to-zero", 1, false, 0, false, 0, "OK", {"GET /setProxyTtl?0 HTTP/1.1"}, {}},
        {"ttl-to-limit", 0, false, 60, false, 0, "OK", {"GET /setProxyTtl?60 HTTP/1.1"}, {}},
        {"dont-use-ticked", 60, false, 60, true, 0, "OK", {"GET /disable HTTP/1.1"}, {restart}},
        {"dont-use-unticked", 60, true, 60, false, 0, "OK", {"GET /enable HTTP/1.1"}, {restart}},
        {"ticked-again-no-change", 60, true, 60, true, 0, "OK", {}, {}},
        {"request-pause-only", 60, false, 60, false, 1, "OK", {}, {restart}},
        {"ttl-and-disable",
         60,
         false,
         45,
         true,
         0,
         "OK",
         {"GET /setProxyTtl?45 HTTP/1.1", "GET /disable HTTP/1.1"},
         {restart}},
        {"refused-ttl",
         60,
         false,
         10,
         false,
         0,
         "ERR",
         {"GET /setProxyTtl?10 HTTP/1.1"},
         {QStringLiteral("error: ") + TformNetworkSettings::kTtlFailed + QStringLiteral("ERR")}},
        {"refused-disable",
         60,
         false,
         60,
         true,
         0,
         "ERR",
         {"GET /disable HTTP/1.1"},
         {QStringLiteral("error: ") + TformNetworkSettings::kDisableFailed + QStringLiteral("ERR"), restart}},
        {"refused-enable",
         60,
         true,
         60,
         false,
         0,
         "ERR",
         {"GET /enable HTTP/1.1"},
         {QStringLiteral("error: ") + TformNetworkSettings::kEnableFailed + QStringLiteral("ERR"), restart}},
    };
    for (const TCase& c : cases) {
        // Clears the recorded boxes so that each case is checked only against its own.
        fPrefsHooks->ClearShown();
        const std::string reply = c.Reply;
        // A new peer for each case, answering every request with the case's body. Its port goes
        // into fEnv so that the save talks to it.
        TRawHttpPeer proxy([reply](const TRawHttpPeer::TRequest&) { return ProxyReply(reply); });
        fEnv.ForwardProxy = {proxy.Port(), kToken};
        SaveNetworkPage(c.StoredTtl, c.StoredDontUse, c.Ttl, c.DontUse, c.TimeoutChange);
        std::vector<std::string> lines;
        for (const TRawHttpPeer::TRequest& request : proxy.Requests()) {
            lines.push_back(request.RequestLine());
            // Every request must carry the token, not only the first.
            EXPECT_EQ(request.Header("X-Control-Token"), kToken.toStdString()) << c.Name;
        }
        EXPECT_EQ(lines, c.Requests) << c.Name;
        EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fPrefsHooks), c.Boxes) << c.Name;
        // Stored whatever the proxy answered.
        EXPECT_EQ(OpenSettingsKey()->value(QStringLiteral("ProxyTtlSeconds")).toInt(), c.Ttl) << c.Name;
    }
}

// The program's own forward-proxy process: "Don't use proxies" sends the browser's requests
// direct at once, and unticking it puts the upstream proxy back, without a restart.
TEST_F(PreferencesPeer, TheRunningForwardProxyIsSwitchedOffAndOnFromTheNetworkPage) {
    // "via upstream" in a reply means the forward proxy sent the request to the upstream; "direct"
    // means it went to the origin itself.
    TRawHttpPeer upstream([](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok("via upstream"); });
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok("direct"); });
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("object_storage.cur"));
    QString error;
    // The child reads its single upstream proxy from this store file.
    ASSERT_TRUE(WriteProxiesStore(store, {{.Port = upstream.Port()}}, error)) << error.toStdString();
    TForwardProxyChildSettings settings;
    settings.Program = ProgramPath();
    settings.ProxiesFile = store;
    settings.Port = FreeLoopbackPort();
    // Waits up to 30 seconds for the child to start and report the proxy address the browser
    // should use.
    const TForwardProxyStart start = StartForwardProxyForBrowser(settings, 30s);
    ASSERT_NE(start.Child, nullptr);
    ASSERT_FALSE(start.BrowserProxy.isEmpty());
    // The child's own control port and token, so that the page's requests are accepted.
    fEnv.ForwardProxy = {settings.Port, start.Child->ControlToken()};
    // An absolute-form request line, as a browser sends to a proxy.
    const std::string request = "GET http://127.0.0.1:" + std::to_string(origin.Port()) +
                                "/page HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const auto browse = [&] { return RawExchange(settings.Port, request, 10000); };
    EXPECT_NE(browse().find("via upstream"), std::string::npos);

    // Ticking the box (stored unticked) sends /disable, after which the child goes direct.
    SaveNetworkPage(60, false, 60, true, 0);
    EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fPrefsHooks),
              QStringList{QStringLiteral("information: ") + TformNetworkSettings::kRestartNotice});
    EXPECT_NE(browse().find("direct"), std::string::npos);

    fPrefsHooks->ClearShown();
    // Unticking it (stored ticked) sends /enable, and the upstream is used again.
    SaveNetworkPage(60, true, 60, false, 0);
    EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fPrefsHooks),
              QStringList{QStringLiteral("information: ") + TformNetworkSettings::kRestartNotice});
    EXPECT_NE(browse().find("via upstream"), std::string::npos);
    // Three exchanges in all: the first and third went through the upstream, which answers them
    // itself, and only the second reached the origin.
    EXPECT_EQ(upstream.Requests().size(), 2u);
    EXPECT_EQ(origin.Requests().size(), 1u);
}
