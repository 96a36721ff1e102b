// The direct HTTP client through real proxies handed out by a provider: tinyproxy with Basic
// authentication, microsocks (SOCKS5 with credentials) and dante (SOCKS4 and SOCKS5); the proxies'
// logs prove the route. Also: a dead proxy named in the final message, and TLS certificates checked.
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "uProxyContainer.h"
#include "uVHttpClient.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class VHttpClientProxyPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // The pattern captures the "via-..." segment and the handler echoes it back, so a test can
        // tell which request arrived; fHits counts every request that got through to this server.
        fServer.Server().Get(R"(/(via-[a-z0-9]+))",
                             [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                                 ++fHits;
                                 aResponse.set_content("reached " + aRequest.matches[1].str(), "text/plain");
                             });
        fServer.Server().Post(
            "/form", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                ++fHits;
                // The handler reads field "a" from the posted form, so "a=b c" comes back as
                // "posted b c" only when the value survives encoding by the client and decoding by
                // the server.
                aResponse.set_content("posted " + aRequest.get_param_value("a"), "text/plain");
            });
        fServer.Start();
    }

    // GETs aPath through aRoute; returns the text, or the error message after "ERROR:".
    QString GetThrough(const TProxyRoute& aRoute, const QString& aPath, int aRetries = 1) {
        // Each call gets a fresh provider and client, so the routes handed to separate calls never
        // share state.
        const auto provider = std::make_shared<TFixedProxyProvider>(aRoute);
        // aRetries is the number of attempts; the dead-proxy test shows that the provider is asked
        // once per attempt.
        TVHttpClient client(provider, false, false, aRetries, 15000);
        QString text;
        try {
            client.Get(fServer.Url(aPath), text, nullptr, nullptr);
        } catch (const Exception& e) {
            // Folding the failure into the return value lets a test check the whole message with
            // startsWith instead of writing its own try block.
            return QStringLiteral("ERROR:") + e.Message();
        }
        return text;
    }

    TLocalHttpServer fServer;
    // Atomic because the handlers run on the server's threads while the test body reads the count.
    std::atomic<int> fHits{0};
};

TEST_F(VHttpClientProxyPeer, HttpProxyWithBasicAuthentication) {
    TPeerProcess proxy;
    QString error;
    ASSERT_TRUE(StartTinyproxy(proxy, QStringLiteral("alice"), QStringLiteral("s3cr3t"), error))
        << error.toStdString();

    EXPECT_EQ(GetThrough(MakeRoute(ptHttp, proxy.Port(), QStringLiteral("alice"), QStringLiteral("s3cr3t")),
                         QStringLiteral("/via-tinyproxy")),
              QStringLiteral("reached via-tinyproxy"));
    // The proxy may write its log after the response has arrived, hence the wait; an HTTP proxy is
    // sent the absolute URL, so the whole URL after "GET " shows the request went through
    // tinyproxy.
    EXPECT_TRUE(
        WaitFor([&] { return proxy.Log().contains(QStringLiteral("GET ") + fServer.Url("/via-tinyproxy")); },
                std::chrono::seconds(10)))
        << proxy.Log().toStdString();

    // Form posts take the proxy too.
    const auto provider = std::make_shared<TFixedProxyProvider>(
        MakeRoute(ptHttp, proxy.Port(), QStringLiteral("alice"), QStringLiteral("s3cr3t")));
    TVHttpClient client(provider, false, false, 1, 15000);
    QString posted;
    client.Post(fServer.Url("/form"), QStringList{QStringLiteral("a=b c")}, posted, nullptr, nullptr);
    EXPECT_EQ(posted, QStringLiteral("posted b c"));
    EXPECT_TRUE(WaitFor([&] { return proxy.Log().contains(QStringLiteral("POST ") + fServer.Url("/form")); },
                        std::chrono::seconds(10)));

    // The count is taken before the wrong password is tried, so the check at the end shows that
    // the proxy refused the request without forwarding it.
    const int hits = fHits;
    const QString refused =
        GetThrough(MakeRoute(ptHttp, proxy.Port(), QStringLiteral("alice"), QStringLiteral("wrong")),
                   QStringLiteral("/via-refused"));
    // The message names the URL, then the proxy's address and port, then the proxy's own status
    // line, which begins with "HTTP/1.".
    EXPECT_TRUE(
        refused.startsWith(QStringLiteral("ERROR:Could not GET URL: ") + fServer.Url("/via-refused") +
                           QStringLiteral("\r\n\r\nThe following proxy server was used - 127.0.0.1:") +
                           QString::number(proxy.Port()) + QStringLiteral("\r\n\r\nError returned: HTTP/1.")))
        << refused.toStdString();
    // The wrong password must not appear anywhere in the error text.
    EXPECT_FALSE(refused.contains(QStringLiteral("wrong")));
    EXPECT_EQ(fHits, hits);
}

TEST_F(VHttpClientProxyPeer, RotatingProviderOfTheProxyListRoutesEveryRequest) {
    TPeerProcess proxy;
    QString error;
    ASSERT_TRUE(StartTinyproxy(proxy, QStringLiteral("alice"), QStringLiteral("s3cr3t"), error))
        << error.toStdString();
    // The proxy is stored in a container, and the client takes its provider from that container
    // instead of from a fixed route.
    TProxyContainer container;
    auto stored = std::make_shared<TProxy>();
    stored->SetHost(QStringLiteral("127.0.0.1"));
    stored->SetPort(proxy.Port());
    stored->SetIsAuthEnabled(true);
    stored->SetAuthUsername(QStringLiteral("alice"));
    stored->SetAuthPassword(QStringLiteral("s3cr3t"));
    container.Add(stored);
    // The provider is asked on each request, so changes made later to the stored proxy reach this
    // same client.
    TVHttpClient client(container.GetProxyProviderHttp(), false, false, 1, 15000);

    QString text;
    client.Get(fServer.Url("/via-list"), text, nullptr, nullptr);
    EXPECT_EQ(text, QStringLiteral("reached via-list"));
    EXPECT_TRUE(
        WaitFor([&] { return proxy.Log().contains(QStringLiteral("GET ") + fServer.Url("/via-list")); },
                std::chrono::seconds(10)));

    // With no enabled proxy left, requests go out directly, the next post on the same component too.
    stored->SetIsEnabled(false);
    // After the proxy is disabled, the provider offers no proxy, and both the post and the next
    // get go straight to the server.
    client.Post(fServer.Url("/form"), QStringList{QStringLiteral("a=direct")}, text, nullptr, nullptr);
    EXPECT_EQ(text, QStringLiteral("posted direct"));
    client.Get(fServer.Url("/via-direct"), text, nullptr, nullptr);
    EXPECT_EQ(text, QStringLiteral("reached via-direct"));
    // Only the path is searched for, since any proxied request for it would carry that path in the
    // log.
    EXPECT_FALSE(proxy.Log().contains(QStringLiteral("/form")));
    EXPECT_FALSE(proxy.Log().contains(QStringLiteral("/via-direct")));
}

TEST_F(VHttpClientProxyPeer, Socks5WithUserAndPassword) {
    TPeerProcess proxy;
    QString error;
    ASSERT_TRUE(StartMicrosocks(proxy, QStringLiteral("bob"), QStringLiteral("pw9"), error))
        << error.toStdString();

    EXPECT_EQ(GetThrough(MakeRoute(ptSocks5, proxy.Port(), QStringLiteral("bob"), QStringLiteral("pw9")),
                         QStringLiteral("/via-microsocks")),
              QStringLiteral("reached via-microsocks"));
    // microsocks logs each connection it opens as "connected to" followed by the target's host and
    // port.
    EXPECT_TRUE(
        WaitFor([&] { return proxy.Log().contains(QStringLiteral("connected to ") + fServer.HostAndPort()); },
                std::chrono::seconds(10)))
        << proxy.Log().toStdString();

    const QString refused =
        GetThrough(MakeRoute(ptSocks5, proxy.Port(), QStringLiteral("bob"), QStringLiteral("bad")),
                   QStringLiteral("/via-refused"));
    // A SOCKS5 login failure still names the proxy in the message, just as an HTTP proxy refusal
    // does.
    EXPECT_TRUE(refused.contains(QStringLiteral("The following proxy server was used - 127.0.0.1:") +
                                 QString::number(proxy.Port())))
        << refused.toStdString();
    // A SOCKS4 request to this SOCKS5-only server fails: the client speaks the version it is given.
    EXPECT_TRUE(GetThrough(MakeRoute(ptSocks4, proxy.Port()), QStringLiteral("/via-socks4"))
                    .startsWith(QStringLiteral("ERROR:")));
    // Only the first request reached the server; the bad login and the SOCKS4 attempt both stopped
    // at the proxy.
    EXPECT_EQ(fHits, 1);
}

TEST_F(VHttpClientProxyPeer, Socks4AndSocks5ThroughDante) {
    TPeerProcess proxy;
    QString error;
    ASSERT_TRUE(StartDante(proxy, error)) << error.toStdString();
    // dante logs "<client> <proxy> -> <proxy's side> <target>", the target written as address.port.
    const QString target = QStringLiteral("127.0.0.1.") + QString::number(fServer.Port());

    EXPECT_EQ(GetThrough(MakeRoute(ptSocks4, proxy.Port()), QStringLiteral("/via-socks4")),
              QStringLiteral("reached via-socks4"));
    // Each proxied connection adds one log line naming the target, so the count grows from at
    // least 1 to at least 2 across the two requests.
    EXPECT_TRUE(WaitFor([&] { return proxy.Log().count(target) >= 1; }, std::chrono::seconds(10)))
        << proxy.Log().toStdString();

    EXPECT_EQ(GetThrough(MakeRoute(ptSocks5, proxy.Port()), QStringLiteral("/via-socks5")),
              QStringLiteral("reached via-socks5"));
    EXPECT_TRUE(WaitFor([&] { return proxy.Log().count(target) >= 2; }, std::chrono::seconds(10)))
        << proxy.Log().toStdString();
}

TEST_F(VHttpClientProxyPeer, DeadProxyIsNamedInTheFinalMessageAfterEveryAttempt) {
    const TClosedLoopbackPort closedPort;
    const quint16 closed = closedPort.Port();
    // The route points at closedPort's port, so every attempt to connect to the proxy fails.
    const auto provider = std::make_shared<TFixedProxyProvider>(MakeRoute(ptSocks5, closed));
    // With 3 attempts, the provider's call count should reach 3.
    TVHttpClient client(provider, false, false, 3, 15000);
    const QString url = fServer.Url("/via-dead");
    QString message;
    try {
        QString text;
        client.Get(url, text, nullptr, nullptr);
    } catch (const Exception& e) {
        message = e.Message();
    }
    const QString expected = QStringLiteral("Could not GET URL: ") + url +
                             QStringLiteral("\r\n\r\nThe following proxy server was used - 127.0.0.1:") +
                             QString::number(closed) + QStringLiteral("\r\n\r\nError returned: ");
    EXPECT_TRUE(message.startsWith(expected)) << message.toStdString();
    // Some error text must follow "Error returned: ".
    EXPECT_GT(message.size(), expected.size());
    EXPECT_EQ(provider->Calls(), 3); // a proxy is put on every attempt
    EXPECT_EQ(fHits, 0);
}

TEST_F(VHttpClientProxyPeer, TlsCertificatesAreVerified) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    QString error;
    ASSERT_TRUE(MakeSelfSignedCertificate(cert, key, error)) << error.toStdString();

    // The server uses the freshly made self-signed certificate and key, so the client has no way
    // to trust it.
    httplib::SSLServer server(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
    std::atomic<int> hits{0};
    server.Get("/secret", [&](const httplib::Request&, httplib::Response& aResponse) {
        ++hits;
        aResponse.set_content("secret", "text/plain");
    });
    // bind_to_any_port picks a free port; listening runs on a separate thread, and the client
    // starts only once is_running reports true.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    ASSERT_TRUE(WaitFor([&] { return server.is_running(); }, std::chrono::seconds(10)));

    // A null provider means the request goes out without any proxy.
    TVHttpClient client(nullptr, false, false, 1, 15000);
    QString message;
    try {
        QString text;
        client.Get(QStringLiteral("https://127.0.0.1:%1/secret").arg(port), text, nullptr, nullptr);
    } catch (const Exception& e) {
        message = e.Message();
    }
    // The server is stopped and its thread joined before the checks, so the thread never outlives
    // the locals it captured by reference.
    server.stop();
    thread.join();
    // A self-signed certificate is refused before any request is sent.
    EXPECT_TRUE(message.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << message.toStdString();
    // A count of zero shows that the TLS handshake failed before any request reached the handler.
    EXPECT_EQ(hits, 0);
}

} // namespace
