// The forward proxy going through the user's proxies: tinyproxy with Basic authentication as the
// upstream, keep-alive upstream proxies that record every request, microsocks in the table (never
// used), the proxy TTL on an injected clock, a dead proxy, and the control paths with and without
// the control token.
#include "ForwardProxyTestSupport.h"
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "uProxy.h"

#include <set>

namespace {

// An upstream HTTP proxy that keeps connections, answers with its name and the target it was asked
// for, and (with credentials) refuses requests without them as an authenticating proxy does.
class TFakeUpstreamProxy {
public:
    explicit TFakeUpstreamProxy(std::string aName, std::string aAuthorization = {})
        : fPeer([this](const TRawHttpPeer::TRequest& aRequest) {
            if (!fAuthorization.empty() && aRequest.Header("Proxy-Authorization") != fAuthorization) {
                return TRawHttpPeer::TReply{
                    "HTTP/1.1 407 Proxy Authentication Required\r\n"
                    "Proxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n\r\n",
                    false};
            }
            return TRawHttpPeer::Ok(fName + " " + aRequest.RequestLine());
        })
        , fName(std::move(aName))
        , fAuthorization(std::move(aAuthorization)) {}

    TRawHttpPeer fPeer;
    std::string fName;
    std::string fAuthorization;
};

class ForwardProxyUpstreamPeer : public ForwardProxyTestBase {
protected:
    // The proxy TTL counts on this clock, moved by the test.
    void UseTestClock() {
        fSettings.Clock = [this] { return TProxyClock::time_point(std::chrono::seconds(fSeconds.load())); };
    }
    // One request on a new browser connection; the answer's body.
    std::string ViaNewConnection(const std::string& aUrl) { return TBrowser(ProxyPort()).Get(aUrl).Body; }
    static std::string NameOf(const std::string& aBody) { return aBody.substr(0, aBody.find(' ')); }

    std::atomic<qint64> fSeconds{1000};
};

TEST_F(ForwardProxyUpstreamPeer, TinyproxyWithBasicAuthenticationServesEveryKeptRequest) {
    TPeerProcess tinyproxy;
    QString error;
    ASSERT_TRUE(StartTinyproxy(tinyproxy, QStringLiteral("alice"), QStringLiteral("s3cr3t"), error))
        << error.toStdString();
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest& aRequest) {
        return TRawHttpPeer::Ok("origin saw " + aRequest.RequestLine());
    });
    StartProxy({{ptHttp, tinyproxy.Port(), QStringLiteral("alice"), QStringLiteral("s3cr3t")}});
    TBrowser browser(ProxyPort());
    for (const char* path : {"/one", "/two"}) {
        const TBrowserReply reply = browser.Get(OriginUrl(origin, path));
        EXPECT_EQ(reply.Status, 200) << reply;
        EXPECT_EQ(reply.Body, std::string("origin saw GET ") + path + " HTTP/1.1");
        // tinyproxy closes after each answer; the browser's connection to us stays all the same.
        EXPECT_EQ(reply.NewConnections, std::string(path) == "/one" ? 1 : 0);
    }
    EXPECT_EQ(origin.Requests().size(), 2u);
    EXPECT_TRUE(
        WaitFor([&] { return tinyproxy.Log().contains(QStringLiteral("/two")); }, std::chrono::seconds(10)))
        << tinyproxy.Log().toStdString();

    // A tunnel through it carries the credentials too, and the bytes sent early.
    const std::string host = "127.0.0.1:" + std::to_string(origin.Port());
    const std::string tunnelled = RawExchange(
        ProxyPort(), "CONNECT " + host + " HTTP/1.1\r\nHost: " + host + "\r\n\r\nGET /t HTTP/1.1\r\n\r\n",
        3000);
    EXPECT_TRUE(tunnelled.starts_with("HTTP/1.0 200 Connection established\r\n")) << tunnelled;
    EXPECT_NE(tunnelled.find("origin saw GET /t HTTP/1.1"), std::string::npos) << tunnelled;
}

TEST_F(ForwardProxyUpstreamPeer, CredentialsGoWithEveryRequestOverAKeptUpstream) {
    const std::string authorization = "Basic " + QByteArray("bob:pa:ss").toBase64().toStdString();
    TFakeUpstreamProxy upstream("auth", authorization);
    StartProxy({{ptHttp, upstream.fPeer.Port(), QStringLiteral("bob"), QStringLiteral("pa:ss")}});
    TBrowser browser(ProxyPort());
    for (int i = 0; i < 3; ++i) {
        const TBrowserReply reply = browser.Get("http://example.test/page" + std::to_string(i));
        EXPECT_EQ(reply.Status, 200) << reply;
        EXPECT_EQ(reply.Body, "auth GET http://example.test/page" + std::to_string(i) + " HTTP/1.1");
    }
    EXPECT_EQ(upstream.fPeer.Connections(), 1);
    for (const auto& request : upstream.fPeer.Requests()) {
        EXPECT_EQ(request.Header("Proxy-Authorization"), authorization);
    }
}

TEST_F(ForwardProxyUpstreamPeer, SocksProxyInTheTableIsNeverUsed) {
    TPeerProcess microsocks;
    QString error;
    ASSERT_TRUE(StartMicrosocks(microsocks, QString(), QString(), error)) << error.toStdString();
    TRawHttpPeer origin(
        [](const TRawHttpPeer::TRequest& aRequest) { return TRawHttpPeer::Ok(aRequest.RequestLine()); });
    StartProxy({{ptSocks5, microsocks.Port()}, {ptSocks4, microsocks.Port()}});
    EXPECT_EQ(ViaNewConnection(OriginUrl(origin, "/direct")), "GET /direct HTTP/1.1");
    EXPECT_EQ(fProxy->LastProxy(), nullptr);
    EXPECT_EQ(origin.Connections(), 1);
}

TEST_F(ForwardProxyUpstreamPeer, OneProxyStaysInUseForItsTtl) {
    TFakeUpstreamProxy a("A");
    TFakeUpstreamProxy b("B");
    UseTestClock();
    fSettings.ProxyTtlSeconds = 60;
    StartProxy({{ptHttp, a.fPeer.Port()}, {ptHttp, b.fPeer.Port()}});
    const std::string first = NameOf(ViaNewConnection("http://example.test/0"));
    ASSERT_TRUE(first == "A" || first == "B") << first;
    // Up to 59 whole seconds after the pick it is still the same one.
    for (int i = 1; i <= 59; ++i) {
        fSeconds += 1;
        if (i % 4 == 0 || i == 59) {
            EXPECT_EQ(NameOf(ViaNewConnection("http://example.test/" + std::to_string(i))), first) << i;
        }
    }
    // Once the TTL has run out, every new pick is a draw: over 30 draws both turn up.
    std::set<std::string> seen;
    for (int i = 0; i < 30; ++i) {
        fSeconds += 60;
        seen.insert(NameOf(ViaNewConnection("http://example.test/later")));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"A", "B"}));
}

TEST_F(ForwardProxyUpstreamPeer, TtlZeroDrawsForEveryNewUpstreamConnection) {
    TFakeUpstreamProxy a("A");
    TFakeUpstreamProxy b("B");
    UseTestClock();
    fSettings.ProxyTtlSeconds = 0;
    StartProxy({{ptHttp, a.fPeer.Port()}, {ptHttp, b.fPeer.Port()}});
    std::set<std::string> seen;
    for (int i = 0; i < 30; ++i) {
        seen.insert(NameOf(ViaNewConnection("http://example.test/")));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"A", "B"}));

    // A kept browser connection that moves to another host gets a new upstream connection.
    TBrowser browser(ProxyPort());
    const int before = a.fPeer.Connections() + b.fPeer.Connections();
    browser.Get("http://one.test/");
    browser.Get("http://one.test/again");
    browser.Get("http://two.test/");
    EXPECT_EQ(a.fPeer.Connections() + b.fPeer.Connections(), before + 2);
}

TEST_F(ForwardProxyUpstreamPeer, ProxyInUseThatIsNoLongerUsableIsReplaced) {
    TFakeUpstreamProxy a("A");
    TFakeUpstreamProxy b("B");
    UseTestClock();
    fSettings.ProxyTtlSeconds = 3600;
    StartProxy({{ptHttp, a.fPeer.Port()}, {ptHttp, b.fPeer.Port()}});
    const std::string first = NameOf(ViaNewConnection("http://example.test/"));
    fProxy->LastProxy()->SetIsEnabled(false);
    const std::string other = first == "A" ? "B" : "A";
    EXPECT_EQ(NameOf(ViaNewConnection("http://example.test/")), other);
}

TEST_F(ForwardProxyUpstreamPeer, DeadProxyIsForgottenAndRefreshPicksAnew) {
    TClosedLoopbackPort dead;
    TFakeUpstreamProxy alive("alive");
    fSettings.ProxyTtlSeconds = 3600;
    StartProxy({{ptHttp, dead.Port()}});
    const std::string page = ViaNewConnection("http://example.test/");
    EXPECT_NE(page.find("Unable to connect with: example.test:80"), std::string::npos) << page;
    EXPECT_EQ(fProxy->LastProxy(), nullptr) << "the dead proxy stays in use for its whole TTL";

    // The program changes the list and asks for a reload: the new list is used at once.
    QString error;
    ASSERT_TRUE(WriteProxiesStore(StorePath(), {{ptHttp, alive.fPeer.Port()}}, error)) << error.toStdString();
    EXPECT_TRUE(Control("/refreshProxies").ends_with("\r\n\r\nOK"));
    EXPECT_EQ(NameOf(ViaNewConnection("http://example.test/")), "alive");

    // A refresh drops the proxy in use even within its TTL.
    TFakeUpstreamProxy replacement("replacement");
    ASSERT_TRUE(WriteProxiesStore(StorePath(), {{ptHttp, replacement.fPeer.Port()}}, error))
        << error.toStdString();
    EXPECT_TRUE(Control("/refreshProxies").ends_with("\r\n\r\nOK"));
    EXPECT_EQ(NameOf(ViaNewConnection("http://example.test/")), "replacement");
}

TEST_F(ForwardProxyUpstreamPeer, ControlPathsActOnlyWithTheToken) {
    TFakeUpstreamProxy upstream("proxy");
    TRawHttpPeer origin(
        [](const TRawHttpPeer::TRequest& aRequest) { return TRawHttpPeer::Ok(aRequest.RequestLine()); });
    StartProxy({{ptHttp, upstream.fPeer.Port()}});
    const std::string ok =
        "HTTP/1.0 200\r\nContent-type: text/html\r\nContent-length: 2\r\nproxy-Connection: close\r\n\r\nOK";
    const std::string forbidden = "HTTP/1.0 403\r\nContent-type: text/html\r\nContent-length: "
                                  "9\r\nproxy-Connection: close\r\n\r\nForbidden";

    // What a web page in the browser can send: no token, nothing changes.
    const std::string fromPage =
        RawExchange(ProxyPort(),
                    "GET /disable HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(ProxyPort()) +
                        "\r\nReferer: http://ads.example/\r\nX-Control-Token: guess\r\n\r\n",
                    5000);
    EXPECT_EQ(fromPage, forbidden);
    EXPECT_EQ(Control("/disable", false), forbidden);
    EXPECT_TRUE(fProxy->IsEnabled());
    EXPECT_EQ(Control("/setProxyTtl?120", false), forbidden);
    EXPECT_EQ(Control("/refreshProxies", false), forbidden);
    EXPECT_EQ(fProxy->ProxyTtlSeconds(), 60u);
    EXPECT_EQ(NameOf(ViaNewConnection(OriginUrl(origin, "/a"))), "proxy");

    EXPECT_EQ(Control("/disable"), ok);
    EXPECT_FALSE(fProxy->IsEnabled());
    EXPECT_EQ(ViaNewConnection(OriginUrl(origin, "/b")), "GET /b HTTP/1.1");
    EXPECT_EQ(Control("/enable"), ok);
    EXPECT_EQ(NameOf(ViaNewConnection(OriginUrl(origin, "/c"))), "proxy");

    EXPECT_EQ(Control("/setProxyTtl?120"), ok);
    EXPECT_EQ(fProxy->ProxyTtlSeconds(), 120u);
    bool closed = false;
    EXPECT_EQ(RawExchange(ProxyPort(),
                          std::string("GET /setProxyTtl?abc HTTP/1.1\r\nX-Control-Token: ") +
                              kTestControlToken + "\r\n\r\n",
                          5000, &closed),
              "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(fProxy->ProxyTtlSeconds(), 120u);
    // The plain paths are whole targets.
    EXPECT_EQ(Control("/disable?x"), "");
    EXPECT_TRUE(fProxy->IsEnabled());
}

} // namespace
