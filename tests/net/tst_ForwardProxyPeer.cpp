// The forward proxy going direct: libcurl as the browser and raw local origins that record every
// request as it arrived. Body modes byte for byte, keep-alive and the upstream kept per host and
// port, 100-continue, CONNECT (a TLS origin under openssl s_server, bytes sent early, a closed port),
// and clients that send garbage, stall, or come more than the connection bound allows.
#include "ForwardProxyTestSupport.h"
#include "HttpTestPeers.h"
#include "TestSupport.h"

#include <QTcpSocket>
#include <cerrno>
#include <random>

namespace {

class ForwardProxyDirectPeer : public ForwardProxyTestBase {};

TEST_F(ForwardProxyDirectPeer, RelaysOnlyPathAndQueryAndTheBytesUnchanged) {
    std::string body(1024 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : body) {
        c = static_cast<char>(random());
    }
    TRawHttpPeer origin([&](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok(body); });
    StartProxy();
    TBrowser browser(ProxyPort());
    browser.SetProxyCredentials("ann:browser-secret");

    const TBrowserReply reply = browser.Get(OriginUrl(origin, "/path/file?x=1&y=%20"));
    ASSERT_EQ(reply.Code, CURLE_OK) << reply;
    EXPECT_EQ(reply.Status, 200);
    EXPECT_TRUE(reply.Body == body);
    const auto requests = origin.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].RequestLine(), "GET /path/file?x=1&y=%20 HTTP/1.1");
    // What the browser meant for the proxy stays with it.
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "");
    EXPECT_EQ(requests[0].Header("Proxy-Connection"), "");
    EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1:" + std::to_string(origin.Port()));
}

// One answer of the origin per case; the client must get exactly those bytes, and the proxy must
// close the client's connection only when the answer's end is the connection's end.
struct TBodyCase {
    const char* Name;
    std::string Request; // "%ORIGIN%" stands for the origin's host and port
    std::string Answer;
    bool OriginCloses;
    bool ClientConnectionEnds;
};

class ForwardProxyBodyModesPeer : public ForwardProxyTestBase,
                                  public ::testing::WithParamInterface<TBodyCase> {};

TEST_P(ForwardProxyBodyModesPeer, AnswerRelayedByteForByte) {
    const TBodyCase& c = GetParam();
    TRawHttpPeer origin([&](const TRawHttpPeer::TRequest&) {
        return TRawHttpPeer::TReply{c.Answer, c.OriginCloses};
    });
    StartProxy();
    std::string request = c.Request;
    const std::string host = "127.0.0.1:" + std::to_string(origin.Port());
    for (std::size_t at; (at = request.find("%ORIGIN%")) != std::string::npos;) {
        request.replace(at, 8, host);
    }
    bool closed = false;
    const std::string received = RawExchange(ProxyPort(), request, 500, &closed);
    EXPECT_EQ(received, c.Answer);
    EXPECT_EQ(closed, c.ClientConnectionEnds);
    EXPECT_EQ(origin.Requests().size(), 1u);
}

const std::string kKeepAliveGet =
    "GET http://%ORIGIN%/x HTTP/1.1\r\nHost: %ORIGIN%\r\nProxy-Connection: keep-alive\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Modes, ForwardProxyBodyModesPeer,
    ::testing::Values(
        TBodyCase{"ChunkedWithTrailers", kKeepAliveGet,
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Sum\r\n\r\n"
                  "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nX-Sum: 42\r\nX-More: yes\r\n\r\n",
                  false, false},
        TBodyCase{"LengthKeepsTheConnection", kKeepAliveGet,
                  "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, false},
        TBodyCase{"ConnectionCloseEndsIt", kKeepAliveGet,
                  "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", true, true},
        TBodyCase{"PostAnswerWithoutLength",
                  "POST http://%ORIGIN%/form HTTP/1.1\r\nHost: %ORIGIN%\r\nProxy-Connection: keep-alive\r\n"
                  "Content-Length: 3\r\n\r\na=b",
                  "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nthe result page", true, true},
        TBodyCase{"ErrorPageWithoutLength", kKeepAliveGet,
                  "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>no such page</p>", true, true},
        TBodyCase{"HeadHasNoBody",
                  "HEAD http://%ORIGIN%/x HTTP/1.1\r\nHost: %ORIGIN%\r\nProxy-Connection: keep-alive\r\n\r\n",
                  "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", false, false},
        TBodyCase{"NoContentHasNoBody", kKeepAliveGet, "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n",
                  false, false},
        TBodyCase{"WithoutProxyKeepAliveTheConnectionEnds",
                  "GET http://%ORIGIN%/x HTTP/1.1\r\nHost: %ORIGIN%\r\n\r\n",
                  "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, true},
        TBodyCase{"Http10ClientConnectionEnds",
                  "GET http://%ORIGIN%/x HTTP/1.0\r\nProxy-Connection: keep-alive\r\n\r\n",
                  "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, true}),
    [](const ::testing::TestParamInfo<TBodyCase>& aInfo) { return std::string(aInfo.param.Name); });

TEST_F(ForwardProxyDirectPeer, KeptConnectionGoesToEachHostAndPortItsOwnWay) {
    TRawHttpPeer first([](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok("first"); });
    TRawHttpPeer second([](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok("second"); });
    StartProxy();
    TBrowser browser(ProxyPort());

    EXPECT_EQ(browser.Get(OriginUrl(first, "/a")).Body, "first");
    const TBrowserReply again = browser.Get(OriginUrl(first, "/b"));
    EXPECT_EQ(again.Body, "first");
    EXPECT_EQ(again.NewConnections, 0) << "the browser's connection was not kept";
    // Same host, another port: another service, over the same kept browser connection.
    const TBrowserReply other = browser.Get(OriginUrl(second, "/c"));
    EXPECT_EQ(other.Body, "second");
    EXPECT_EQ(other.NewConnections, 0);
    EXPECT_EQ(first.Requests().size(), 2u);
    EXPECT_EQ(first.Connections(), 1) << "the upstream connection was not kept for the same host";
    ASSERT_EQ(second.Requests().size(), 1u);
    EXPECT_EQ(second.Requests()[0].RequestLine(), "GET /c HTTP/1.1");
}

TEST_F(ForwardProxyDirectPeer, KeptUpstreamThatClosedIsReplacedForTheNextRequest) {
    // The origin answers with a length and then closes without saying so.
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest& aRequest) {
        return TRawHttpPeer::TReply{TRawHttpPeer::Ok("n" + std::to_string(aRequest.Connection)).Bytes, true};
    });
    StartProxy();
    TBrowser browser(ProxyPort());
    for (int i = 1; i <= 3; ++i) {
        const TBrowserReply reply = browser.Get(OriginUrl(origin, "/again"));
        EXPECT_EQ(reply.Code, CURLE_OK) << reply;
        EXPECT_EQ(reply.Body, "n" + std::to_string(i));
        // The browser's connection survives: it does not have to retry on a new one.
        EXPECT_EQ(reply.NewConnections, i == 1 ? 1 : 0);
    }
    EXPECT_EQ(origin.Connections(), 3);
}

TEST_F(ForwardProxyDirectPeer, ContinueReachesTheBrowserBeforeItSendsTheBody) {
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest& aRequest) {
        return TRawHttpPeer::Ok("got " + std::to_string(aRequest.Body.size()));
    });
    fSettings.ReadTimeout = std::chrono::seconds(10);
    StartProxy();
    TBrowser browser(ProxyPort());
    const std::string body(200000, 'b');
    const TBrowserReply reply = browser.Post(OriginUrl(origin, "/upload"), body,
                                             {"Expect: 100-continue", "Content-Type: text/plain"});
    ASSERT_EQ(reply.Code, CURLE_OK) << reply;
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, "got 200000");
    EXPECT_NE(reply.Headers.find("HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n"), std::string::npos)
        << reply.Headers;

    // A chunked request body goes through chunk by chunk.
    const std::string chunked =
        RawExchange(ProxyPort(),
                    "POST " + OriginUrl(origin, "/chunks") +
                        " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n2\r\nef\r\n0\r\n\r\n",
                    5000);
    EXPECT_NE(chunked.find("got 21"), std::string::npos) << chunked;
    ASSERT_EQ(origin.Requests().size(), 2u);
    EXPECT_EQ(origin.Requests()[1].Body, "4\r\nabcd\r\n2\r\nef\r\n0\r\n\r\n");
}

TEST_F(ForwardProxyDirectPeer, ConnectTunnelsToATlsOrigin) {
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QString error;
    ASSERT_TRUE(MakeSelfSignedCertificate(cert, key, error)) << error.toStdString();
    TPeerProcess server;
    const quint16 port = FreeLoopbackPort();
    ASSERT_TRUE(server.Start(QStringLiteral("openssl"), QStringLiteral("openssl"),
                             {QStringLiteral("s_server"), QStringLiteral("-accept"),
                              QStringLiteral("127.0.0.1:") + QString::number(port), QStringLiteral("-cert"),
                              cert, QStringLiteral("-key"), key, QStringLiteral("-www")},
                             port, error))
        << error.toStdString();
    StartProxy();
    TBrowser browser(ProxyPort());
    browser.SetCaFile(cert);
    const TBrowserReply reply = browser.Get("https://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_EQ(reply.Code, CURLE_OK) << reply;
    EXPECT_NE(reply.Headers.find("HTTP/1.1 200 Connection established\r\n\r\n"), std::string::npos)
        << reply.Headers;
    EXPECT_NE(reply.Body.find("Ciphers supported in s_server binary"), std::string::npos) << reply;
}

TEST_F(ForwardProxyDirectPeer, ConnectSendsTheBytesThatCameWithTheRequestFirst) {
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest& aRequest) {
        return TRawHttpPeer::TReply{TRawHttpPeer::Ok("tunnelled " + aRequest.RequestLine()).Bytes, true};
    });
    StartProxy();
    const std::string host = "127.0.0.1:" + std::to_string(origin.Port());
    const std::string received = RawExchange(
        ProxyPort(), "CONNECT " + host + " HTTP/1.1\r\nHost: " + host + "\r\n\r\nGET /early HTTP/1.1\r\n\r\n",
        5000);
    EXPECT_EQ(received, "HTTP/1.1 200 Connection established\r\n\r\n" +
                            TRawHttpPeer::Ok("tunnelled GET /early HTTP/1.1").Bytes);
}

TEST_F(ForwardProxyDirectPeer, UnreachableTargetsGetTheBadAddressPage) {
    const TClosedLoopbackPort closed;
    StartProxy();
    const std::string page =
        "<html>\r\n<head><title>Bad address!</title></head>\r\n<body>\r\n"
        "<H1>Bad address!</H1>\r\n<P>\r\nUnable to connect with: 127.0.0.1:" +
        std::to_string(closed.Port()) +
        "\r\n<P>\r\nRequested address is bad, or server is not accessible now.\r\n<P>\r\n"
        "<H2>Error 502</H2>\r\n<P>\r\n</body>\r\n</html>\r\n";
    const std::string expected =
        "HTTP/1.0 502\r\nContent-type: text/html\r\nContent-length: " + std::to_string(page.size()) +
        "\r\nproxy-Connection: close\r\n\r\n" + page;
    const std::string target = "127.0.0.1:" + std::to_string(closed.Port());
    bool ended = false;
    EXPECT_EQ(RawExchange(ProxyPort(), "CONNECT " + target + " HTTP/1.1\r\n\r\n", 5000, &ended), expected);
    EXPECT_TRUE(ended);
    EXPECT_EQ(RawExchange(ProxyPort(), "GET http://" + target + "/ HTTP/1.1\r\n\r\n", 5000), expected);
}

struct TGarbageCase {
    const char* Name;
    std::string Request;
};

class ForwardProxyGarbagePeer : public ForwardProxyTestBase,
                                public ::testing::WithParamInterface<TGarbageCase> {};

TEST_P(ForwardProxyGarbagePeer, ClosedWithoutAnswerAndNothingSentOn) {
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok("fine"); });
    StartProxy();
    std::string request = GetParam().Request;
    const std::string host = "127.0.0.1:" + std::to_string(origin.Port());
    for (std::size_t at; (at = request.find("%ORIGIN%")) != std::string::npos;) {
        request.replace(at, 8, host);
    }
    bool closed = false;
    EXPECT_EQ(RawExchange(ProxyPort(), request, 5000, &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(origin.Requests().empty());
    // The proxy goes on serving others.
    TBrowser browser(ProxyPort());
    EXPECT_EQ(browser.Get(OriginUrl(origin, "/after")).Body, "fine");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ForwardProxyGarbagePeer,
    ::testing::Values(
        TGarbageCase{"TlsHelloToThePlainPort",
                     std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 16)},
        TGarbageCase{"NotHttp", "GET http://%ORIGIN%/ SPDY/3\r\n\r\n"},
        TGarbageCase{"NegativeLength", "POST http://%ORIGIN%/ HTTP/1.1\r\nContent-Length: -5\r\n\r\nabc"},
        TGarbageCase{"LengthNotANumber",
                     "POST http://%ORIGIN%/ HTTP/1.1\r\nContent-Length: 12abc\r\n\r\nabc"},
        TGarbageCase{"TwoLengths",
                     "POST http://%ORIGIN%/ HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nabc"},
        TGarbageCase{
            "LengthAndChunks",
            "POST http://%ORIGIN%/ HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"},
        TGarbageCase{"BadPort", "GET http://127.0.0.1:99999/ HTTP/1.1\r\n\r\n"},
        TGarbageCase{"PathWithoutHost", "GET /index.html HTTP/1.1\r\nHost: %ORIGIN%\r\n\r\n"},
        TGarbageCase{"EndlessLine", "GET http://%ORIGIN%/" + std::string(70000, 'a')}),
    [](const ::testing::TestParamInfo<TGarbageCase>& aInfo) { return std::string(aInfo.param.Name); });

TEST_F(ForwardProxyDirectPeer, ClientThatStallsMidRequestIsTimedOut) {
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok("fine"); });
    fSettings.RequestHeadTimeout = std::chrono::milliseconds(300);
    StartProxy();
    bool closed = false;
    // Half a head, then nothing: the proxy ends the connection long before the test's 20 s.
    EXPECT_EQ(RawExchange(ProxyPort(), "GET " + OriginUrl(origin, "/") + " HTTP/1.1\r\nHost: x\r\n", 20000,
                          &closed),
              "");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(origin.Requests().empty());
    EXPECT_TRUE(WaitFor([&] { return fProxy->ActiveConnections() == 0; }, std::chrono::seconds(10)));
}

TEST_F(ForwardProxyDirectPeer, ConnectionsOverTheBoundWaitForAPlace) {
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok("served"); });
    fSettings.MaxConnections = 2;
    StartProxy();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 2; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), ProxyPort());
        ASSERT_TRUE(idle.back()->waitForConnected(5000));
    }
    ASSERT_TRUE(WaitFor([&] { return fProxy->ActiveConnections() == 2; }, std::chrono::seconds(10)));
    QTcpSocket third;
    third.connectToHost(QStringLiteral("127.0.0.1"), ProxyPort());
    ASSERT_TRUE(third.waitForConnected(5000));
    third.write(QByteArray::fromStdString("GET " + OriginUrl(origin, "/third") + " HTTP/1.1\r\n\r\n"));
    third.flush();
    EXPECT_FALSE(third.waitForReadyRead(300)) << "a third connection was served over the bound of two";
    EXPECT_EQ(fProxy->ActiveConnections(), 2);
    idle.front()->abort();
    ASSERT_TRUE(third.waitForReadyRead(10000));
    while (third.waitForReadyRead(2000)) {
    }
    EXPECT_TRUE(third.readAll().endsWith("served"));
}

TEST_F(ForwardProxyDirectPeer, StoreIsOnlyRead) {
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok("fine"); });
    StartProxy({{ptHttp, origin.Port(), QStringLiteral("ann"), QStringLiteral("pw")}});
    QFile file(StorePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    EXPECT_EQ(Control("/refreshProxies").substr(0, 12), "HTTP/1.0 200");
    fProxy.reset();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == before);
}

} // namespace

namespace {

TEST_F(ForwardProxyDirectPeer, SecondListenerOnThePortFailsToBind) {
    StartProxy();
    TForwardProxySettings settings = fSettings;
    settings.Port = ProxyPort();
    try {
        TForwardProxySynapse second(settings);
        FAIL() << "a second proxy listens on the same port";
    } catch (const EForwardProxyBindError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("BIND to 127.0.0.1:%1 failed").arg(ProxyPort()));
        EXPECT_EQ(e.Errno(), EADDRINUSE);
    }
}

TEST_F(ForwardProxyDirectPeer, RunsUntilAskedToStopWithConnectionsOpen) {
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest&) { return TRawHttpPeer::Ok("fine"); });
    StartProxy();
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), ProxyPort());
    ASSERT_TRUE(idle.waitForConnected(5000));
    ASSERT_TRUE(WaitFor([&] { return fProxy->ActiveConnections() == 1; }, std::chrono::seconds(10)));
    std::thread stopper([this] { fProxy->RequestStop(); });
    fProxy->WaitUntilStopped();
    stopper.join();
    // The idle connection (120 s of read time-out left) ends with the stop, not after it.
    fProxy.reset();
    EXPECT_TRUE(idle.waitForDisconnected(5000) || idle.state() == QAbstractSocket::UnconnectedState);
}

} // namespace
