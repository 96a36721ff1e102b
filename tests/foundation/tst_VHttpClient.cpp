// The direct HTTP client against a local server: retries and the "404" rule, pacing, redirects
// through the owner's hook with their cookies, compressed answers, form and multipart posts,
// the protocols it refuses, text decoding, headers and the failure messages.
#include "HttpTestPeers.h"
#include "ManualClock.h"
#include "TestSupport.h"
#include "uShutdown.h"
#include "uSiteHosts.h"
#include "uVHttpClient.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <zlib.h>

namespace {

// Compresses the text in gzip format: windowBits 15 + 16 makes zlib write a gzip header and
// trailer instead of a raw zlib stream. The buffer is compressBound plus 32 bytes, room for that
// header and trailer, so one Z_FINISH call ends the stream; the string is then cut to total_out.
std::string Gzip(const std::string& aText) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(static_cast<uLong>(aText.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aText.data()));
    stream.avail_in = static_cast<uInt>(aText.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// What the server saw: one entry per request on a path.
struct Hits {
    // Guards all four vectors, since request handlers run on the server's threads while the test
    // reads them.
    std::mutex mutex;
    std::vector<qint64> times;
    std::vector<std::string> targets;
    std::vector<httplib::Headers> headers;
    std::vector<std::string> bodies;

    void Add(const httplib::Request& aRequest) {
        const std::lock_guard lock(mutex);
        // Stamped on the program's clock, so under a manual clock these times move only with the
        // client's waits.
        times.push_back(Clock()->MonotonicMs());
        targets.push_back(aRequest.target);
        headers.push_back(aRequest.headers);
        bodies.push_back(aRequest.body);
    }
    std::size_t Count() {
        const std::lock_guard lock(mutex);
        return times.size();
    }
    // Gives an empty string when the header was absent; at throws if the index lies past the
    // recorded requests.
    std::string Header(std::size_t aIndex, const std::string& aName) {
        const std::lock_guard lock(mutex);
        const auto it = headers.at(aIndex).find(aName);
        return it == headers.at(aIndex).end() ? std::string() : it->second;
    }
};

// Sets up no proxy, but counts how often the client asked: once before every attempt. With aRoute it
// puts that proxy on the client.
class TCountingProxyProvider : public IProxyProvider {
public:
    explicit TCountingProxyProvider(std::optional<TProxyRoute> aRoute = std::nullopt)
        : fRoute(std::move(aRoute)) {}
    // Reports one enabled proxy only when a route was given.
    int GetEnabledProxiesCount() override { return fRoute ? 1 : 0; }
    // Every call is counted, so the count stands for the attempts the client made, even those that
    // never reached a server.
    std::shared_ptr<TProxy> SetupProxy(IHttpProxyTarget& aHttpClient) override {
        ++fCalls;
        if (fRoute) {
            aHttpClient.SetProxy(*fRoute);
        }
        return nullptr;
    }
    std::shared_ptr<TProxy> SetupProxy(ISmtpProxyTarget&) override { return nullptr; }
    std::shared_ptr<TProxy> SetupProxy(const TProxySetupProc&) override { return nullptr; }
    int Calls() const { return fCalls; }

private:
    std::optional<TProxyRoute> fRoute;
    std::atomic<int> fCalls{0};
};

// Argument order differs from the constructor's, which takes the compression switch before the
// cookie switch; 15000 is passed as the last argument for every test client.
std::shared_ptr<TVHttpClient> MakeClient(int aRetries, bool aCookies = false, bool aDeflate = false,
                                         std::shared_ptr<IProxyProvider> aProvider = nullptr) {
    return std::make_shared<TVHttpClient>(std::move(aProvider), aDeflate, aCookies, aRetries, 15000);
}

class VHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = fServer.Server();
        // Always answers 500 with a body: the retryable failure most tests use.
        server.Get("/fail", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fHits.Add(aRequest);
            aResponse.status = 500;
            aResponse.set_content("broken", "text/plain");
        });
        // Answers 404, the one status that stops the retries.
        server.Get("/missing", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fHits.Add(aRequest);
            aResponse.status = 404;
        });
        server.Get("/page", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fHits.Add(aRequest);
            // Sent as UTF-8 bytes though the header claims iso-8859-1; only decoding as UTF-8
            // gives the text back.
            aResponse.set_content("café über", "text/html; charset=iso-8859-1");
        });
        server.Get("/start", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            // A scheme-relative Location with a raw space in its query, plus a cookie set on the
            // redirect itself, tests the redirect hook and cookies carried along one chain.
            fHits.Add(aRequest);
            aResponse.status = 302;
            aResponse.set_header("Set-Cookie", "sid=from302; Path=/");
            aResponse.set_header("Location",
                                 "//" + fServer.HostAndPort().toStdString() + "/landing?query=a b&x=1");
        });
        server.Get("/landing", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fLanding.Add(aRequest);
            aResponse.set_content("landed", "text/plain");
        });
        // ../landing from /dir/rel resolves to /landing; this route records no hit, so only
        // fLanding sees the follow-up.
        server.Get("/dir/rel", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.status = 302;
            aResponse.set_header("Location", "../landing?query=rel");
        });
        // A 303 to a POST must be followed as a GET without the form body.
        server.Post("/see-other", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.status = 303;
            aResponse.set_header("Location", "/landing?from=post");
        });
        server.Get("/setcookie", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_header("Set-Cookie", "sid=kept; Path=/");
            aResponse.set_content("cookie set", "text/plain");
        });
        // Redirects to a file URL, which the client must refuse.
        server.Get("/to-file", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.status = 302;
            aResponse.set_header("Location", "file:///etc/passwd");
        });
        server.Get("/gzip", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fHits.Add(aRequest);
            const std::string text(4000, 'z');
            // Compresses only when the request asked for gzip, so the Accept-Encoding header tells
            // a compressing client from a plain one.
            if (aRequest.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
                aResponse.set_header("Content-Encoding", "gzip");
                aResponse.set_content(Gzip(text), "application/octet-stream");
            } else {
                aResponse.set_content(text, "application/octet-stream");
            }
        });
        // 300000 bytes: enough for several progress callbacks and above the small size limits the
        // tests set.
        server.Get("/big", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content(std::string(300000, 'b'), "application/octet-stream");
        });
        server.Get("/half", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fHits.Add(aRequest);
            AnswerHalfAndBreakOff(aResponse, "application/octet-stream");
        });
        server.Get("/echo-headers", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fHits.Add(aRequest);
            aResponse.set_content("ok", "text/plain");
        });
        // Answers with the client's source port, which stays the same while one connection is
        // reused.
        server.Get("/port", [](const httplib::Request& aRequest, httplib::Response& aResponse) {
            aResponse.set_content(std::to_string(aRequest.remote_port), "text/plain");
        });
        // Echoes the content type, the decoded fields in the order httplib's params multimap keeps
        // them, sorted by name, and the Cookie header.
        server.Post("/form", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fHits.Add(aRequest);
            std::string answer = aRequest.get_header_value("Content-Type") + "|";
            for (const auto& [name, value] : aRequest.params) {
                answer += name + "=" + value + ";";
            }
            answer += "|cookie=" + aRequest.get_header_value("Cookie");
            aResponse.set_content(answer, "text/plain");
        });
        server.Post("/form-fail", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fHits.Add(aRequest);
            aResponse.status = 503;
        });
        // One line per part: name, file name, content type and content; a plain field shows empty
        // file name and type.
        server.Post("/multipart", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fHits.Add(aRequest);
            std::string answer;
            for (const auto& [name, file] : aRequest.files) {
                answer += name + "|" + file.filename + "|" + file.content_type + "|" + file.content + "\n";
            }
            aResponse.set_content(answer, "text/plain");
        });
        // Echoes the Content-Type and the raw body, to show exactly what a post sent.
        server.Post("/raw", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fHits.Add(aRequest);
            aResponse.set_content(aRequest.get_header_value("Content-Type") + "\n" + aRequest.body,
                                  "text/plain");
        });
        // Counts /slow requests inside the handler at once and keeps the peak: the
        // compare-exchange loop raises fMostInside only while now is larger, retrying when another
        // thread changed it in between.
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& aResponse) {
            const int now = ++fInside;
            int most = fMostInside.load();
            while (now > most && !fMostInside.compare_exchange_weak(most, now)) {
            }
            // 30 ms inside gives concurrent requests time to overlap if the client let them.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            --fInside;
            aResponse.set_content("slow", "text/plain");
        });
        fServer.Start();
    }
    // Undoes site host overrides, so one test's hosts do not reach the next.
    void TearDown() override { ResetSiteHosts(); }

    static QString Text(IVHTTPCLient& aClient, const QString& aUrl) {
        QString text;
        aClient.Get(aUrl, text, nullptr, nullptr);
        return text;
    }
    // The message of the error a call raises; empty when it raised none.
    static QString ErrorOf(const std::function<void()>& aCall) {
        try {
            aCall();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }

    TLocalHttpServer fServer;
    // fHits records the routes under test and fLanding only the redirect target, so landings are
    // counted apart from the requests that led there.
    Hits fHits;
    Hits fLanding;
    // fInside counts /slow requests in progress; fMostInside is the highest of those counts.
    std::atomic<int> fInside{0};
    std::atomic<int> fMostInside{0};
};

// Retries counts attempts in all: 3 on /fail makes three requests, while 0 and 1 both make one.
// The message is a fixed prefix, the URL, a blank line, then the status line.
TEST_F(VHttpClientTest, RetriesCountAttemptsAndEndWithTheGetMessage) {
    struct Case {
        int retries;
        const char* path;
        std::size_t expectedHits;
        const char* cause;
    };
    const Case cases[] = {
        {3, "/fail", 3, "HTTP/1.1 500 Internal Server Error"},
        {3, "/missing", 1, "HTTP/1.1 404 Not Found"}, // "404" ends the retries at once
        {0, "/fail", 1, "HTTP/1.1 500 Internal Server Error"},
        {1, "/fail", 1, "HTTP/1.1 500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " retries " + std::to_string(c.retries));
        // Counts are taken as differences, because fHits accumulates across the cases of one test.
        const std::size_t before = fHits.Count();
        const auto client = MakeClient(c.retries);
        const QString url = fServer.Url(QString::fromLatin1(c.path));
        const QString message = ErrorOf([&] { Text(*client, url); });
        EXPECT_EQ(fHits.Count() - before, c.expectedHits);
        EXPECT_EQ(message, QStringLiteral("Could not GET URL: ") + url +
                               QStringLiteral("\r\n\r\nError returned: ") + QString::fromLatin1(c.cause));
    }
}

// A Get writes nothing of a failed transfer; a Download keeps only the part from its last attempt,
// 5000 bytes rather than halves appended per try, and never an error page.
TEST_F(VHttpClientTest, OnlyADownloadKeepsThePartOfABrokenOffAnswerOfItsLastAttempt) {
    struct Case {
        bool download;
        int retries;
        const char* path;
        std::size_t expectedHits;
        QByteArray written;
        bool fails;
    };
    const Case cases[] = {
        {false, 3, "/half", 3, QByteArray(), true},
        {true, 3, "/half", 3, QByteArray(5000, 'h'), true}, // not three halves
        {true, 1, "/half", 1, QByteArray(5000, 'h'), true},
        {true, 3, "/fail", 3, QByteArray(), true}, // an error page is no part of the file
        {true, 3, "/page", 1, QByteArray("café über"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.download ? "download " : "get ") + c.path + " retries " +
                     std::to_string(c.retries));
        const std::size_t before = fHits.Count();
        const auto client = MakeClient(c.retries);
        // A fresh buffer per case, so written shows the output of one call only.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const QString url = fServer.Url(QString::fromLatin1(c.path));
        const QString message = ErrorOf([&] {
            if (c.download) {
                client->Download(url, buffer, nullptr, nullptr);
            } else {
                client->Get(url, buffer, nullptr, nullptr);
            }
        });
        EXPECT_EQ(!message.isEmpty(), c.fails) << message.toStdString();
        EXPECT_EQ(fHits.Count() - before, c.expectedHits);
        EXPECT_EQ(buffer.data(), c.written);
    }
}

// Three pauses of 1 s: between the two pages, before the /fail request and between its two
// attempts, so the clock sleeps 3 s and the four stamps lie at least 1000 ms apart.
TEST_F(VHttpClientTest, PacingKeepsTheSleepTimeoutBetweenRequestsAndAttempts) {
    // Two GETs called back to back, and the attempts of one retried GET, start at least the pause apart:
    // on a manual clock, which only the client's waits move.
    const TManualClockScope clock;
    const auto client = MakeClient(1);
    // The pause is given in seconds: 1 here, checked as 1000 ms between the stamps.
    client->SetSleepTimeout(1);
    Text(*client, fServer.Url("/page"));
    Text(*client, fServer.Url("/page"));
    client->SetRetries(2);
    ErrorOf([&] { Text(*client, fServer.Url("/fail")); });
    // Holds the lock while reading the vectors directly.
    const std::lock_guard lock(fHits.mutex);
    ASSERT_EQ(fHits.times.size(), 4u);
    for (std::size_t i = 1; i < fHits.times.size(); ++i) {
        EXPECT_GE(fHits.times[i] - fHits.times[i - 1], 1000) << "between requests " << i - 1 << " and " << i;
    }
    EXPECT_EQ(clock->Slept(), std::chrono::seconds(3));
}

// The active callable is asked before the request; false makes Get return quietly with nothing
// sent or written.
TEST_F(VHttpClientTest, ActiveFunctionFalseSendsNothingAndRaisesNothing) {
    const auto client = MakeClient(3);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int asked = 0;
    client->Get(fServer.Url("/page"), buffer, nullptr, [&] {
        ++asked;
        return false;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(buffer.data().isEmpty());
    EXPECT_EQ(fHits.Count(), 0u);
    // It is asked again after the first attempt has gone out: a search stopped during a retried GET
    // ends it silently, without another attempt.
    EXPECT_TRUE(ErrorOf([&] {
                    // True until the first attempt reached the server and false afterwards, so the
                    // retried second attempt never goes out.
                    client->Get(fServer.Url("/fail"), buffer, nullptr, [&] { return fHits.Count() == 0; });
                }).isEmpty());
    EXPECT_EQ(fHits.Count(), 1u);
}

TEST_F(VHttpClientTest, SilentSiteGivesUpWithoutErrorOrRetryOnEveryHostOfItsDomain) {
    // The site's pages live on city hosts ("newyork." + its domain); "*.localhost" reaches this server.
    const QString port = QString::number(fServer.Port());
    const QString domain = QStringLiteral("localhost:") + port;
    OverrideSiteHosts(ssBackpage, {QStringLiteral("www.") + domain, domain, QStringLiteral("www.") + domain});
    struct Case {
        QString url;
        bool silent;
    };
    const Case cases[] = {
        {QStringLiteral("http://newyork.%1/fail").arg(domain), true},
        {QStringLiteral("http://www.%1/fail").arg(domain), true},
        {QStringLiteral("http://NewYork.LocalHost:%1/fail").arg(port), true},
        {QStringLiteral("http://%1/fail").arg(domain), true},
        // Another host that merely names the site in its query is an ordinary request.
        {QStringLiteral("http://127.0.0.1:%1/fail?from=newyork.%2/").arg(port, domain), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const auto client = MakeClient(3);
        const std::size_t before = fHits.Count();
        // Seeded non-empty, so the check sees that a silent give-up clears the text.
        QString text = QStringLiteral("untouched");
        const QString error = ErrorOf([&] { client->Get(c.url, text, nullptr, nullptr); });
        EXPECT_EQ(error.isEmpty(), c.silent) << error.toStdString();
        // A silent give-up makes one request; an ordinary failure makes all three.
        EXPECT_EQ(fHits.Count() - before, c.silent ? 1u : 3u);
        if (c.silent) {
            EXPECT_TRUE(text.isEmpty());
        }
    }
}

TEST_F(VHttpClientTest, OnlyAnAnswerWithStatus404EndsTheRetries) {
    // Servers and proxies on ports with "404" in their number: the port appears in the failure text
    // of a refused connection, and must not count as a "not found" answer.
    TLocalHttpServer server;
    Hits hits;
    server.Server().Get("/fail", [&hits](const httplib::Request& aRequest, httplib::Response& aResponse) {
        hits.Add(aRequest);
        aResponse.status = 500;
    });
    server.Server().Get("/missing", [&hits](const httplib::Request& aRequest, httplib::Response& aResponse) {
        hits.Add(aRequest);
        aResponse.status = 404;
    });
    // A port with 404 in its number appears in any error text that quotes it; a rule that matched
    // 404 in the text would stop these retries early.
    ASSERT_TRUE(server.StartOnPortContaining(QStringLiteral("404")));
    ASSERT_TRUE(QString::number(server.Port()).contains(QStringLiteral("404")));
    // A loopback port with 404 in its number and nothing listening on it, for refused connections
    // to a server and to a proxy.
    const TClosedLoopbackPort closed(QStringLiteral("404"));
    ASSERT_NE(closed.Port(), 0);
    const QString closedUrl = QStringLiteral("http://127.0.0.1:%1/page").arg(closed.Port());

    struct Case {
        const char* name;
        QString url;
        std::optional<TProxyRoute> proxy;
        int attempts;
        QString cause;
    };
    const Case cases[] = {
        {"server answers 500", server.Url(QStringLiteral("/fail")), std::nullopt, 3, QStringLiteral("500")},
        {"server answers 404", server.Url(QStringLiteral("/missing")), std::nullopt, 1,
         QStringLiteral("404 Not Found")},
        {"server is down", closedUrl, std::nullopt, 3, QString::number(closed.Port())},
        {"proxy is down", fServer.Url(QStringLiteral("/page")), MakeRoute(ptHttp, closed.Port()), 3,
         QString::number(closed.Port())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto provider = std::make_shared<TCountingProxyProvider>(c.proxy);
        const auto client = MakeClient(3, false, false, provider);
        const QString error = ErrorOf([&] { Text(*client, c.url); });
        // Provider calls stand for attempts, since one comes before each try, so refused
        // connections are counted too.
        EXPECT_EQ(provider->Calls(), c.attempts);
        EXPECT_TRUE(error.contains(c.cause)) << error.toStdString();
    }
    EXPECT_EQ(hits.Count(), 4u); // three tries of the 500 and one of the 404
}

TEST_F(VHttpClientTest, AStoppedRequestEndsDuringASlowTransferAsNeitherResultNorFailure) {
    // The page trickles: a first part, then nothing for far longer than the test may take.
    std::atomic<bool> firstPartSent{false};
    std::atomic<bool> clientLeft{false};
    std::atomic<bool> stopping{false};
    const auto trickle = [&](const httplib::Request&, httplib::Response& aResponse) {
        // Writes 16 bytes, then waits up to 1200 × 50 ms = 60 s unless the client leaves or the
        // test ends; returning false ends the response.
        aResponse.set_chunked_content_provider("text/html", [&](size_t, httplib::DataSink& aSink) {
            aSink.write("<html>first part", 16);
            firstPartSent = true;
            for (int i = 0; i < 1200 && !stopping; ++i) {
                if (!aSink.is_writable()) {
                    clientLeft = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        });
    };
    TLocalHttpServer server;
    server.Server().Get("/trickle", trickle);
    server.Server().Post("/trickle", trickle);
    server.Start();
    // Stops the provider's loop on leaving the test, so the server need not wait out its 60 s.
    const auto endServer = qScopeGuard([&stopping] { stopping = true; });

    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "form post" : "get");
        firstPartSent = false;
        clientLeft = false;
        const TLogCapture log(llDebug);
        // The program's read time-out: without the stop the request would wait for it.
        const auto client = std::make_shared<TVHttpClient>(nullptr, false, false, 1, 30000);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        int asked = 0;
        const auto active = [&] {
            ++asked;
            return !firstPartSent; // the user stops the search once the page has begun to arrive
        };
        QElapsedTimer timer;
        timer.start();
        const QString error = ErrorOf([&] {
            if (post) {
                client->Post(server.Url(QStringLiteral("/trickle")), {QStringLiteral("a=1")}, buffer, nullptr,
                             active);
            } else {
                client->Get(server.Url(QStringLiteral("/trickle")), buffer, nullptr, active);
            }
        });
        // A stop during the transfer raises nothing and writes nothing of the partial page.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(buffer.data().isEmpty());
        EXPECT_GT(asked, 1); // asked during the transfer, not only before it
        // The server sees the connection gone within 10 s, so the client dropped it instead of
        // waiting on.
        EXPECT_TRUE(WaitFor([&] { return clientLeft.load(); }, std::chrono::seconds(10)));
        // Well under the 30 s read time-out the client was given.
        EXPECT_LT(timer.elapsed(), 20000);
        // No failure is logged, even when debug messages are captured.
        EXPECT_FALSE(log.Text().contains(QStringLiteral("Could not"))) << log.Text().toStdString();
    }
}

// The 4000-byte answer is allowed at a limit of 4000 and refused at 3999; the refusal makes a
// single request despite three retries, so there are two hits in all.
TEST_F(VHttpClientTest, AnswerAboveTheSizeLimitFailsAtOnceWithoutRetry) {
    const auto client = MakeClient(3);
    client->SetMaxBodySize(4000);
    EXPECT_EQ(Text(*client, fServer.Url("/gzip")).size(), 4000); // exactly at the limit
    client->SetMaxBodySize(3999);
    const QString message = ErrorOf([&] { Text(*client, fServer.Url("/gzip")); });
    EXPECT_TRUE(
        message.endsWith(QStringLiteral("\r\n\r\nError returned: The answer is larger than 3999 bytes")))
        << message.toStdString();
    EXPECT_EQ(fHits.Count(), 2u);
}

TEST_F(VHttpClientTest, RedirectHookRewritesTheTargetAndTheRedirectCookieIsSentOn) {
    const auto client = MakeClient(1, true);
    QStringList seen;
    // The hook sees each target before it is followed, with aHandled already true; here it
    // percent-encodes the space so the landing request is valid.
    client->SetOnRedirect([&](IVHTTPCLient* aSender, QString& aDest, int& aNumRedirect, bool& aHandled) {
        EXPECT_EQ(aSender, client.get());
        EXPECT_TRUE(aHandled);
        seen << aDest + QStringLiteral(" #") + QString::number(aNumRedirect);
        aDest.replace(QLatin1Char(' '), QStringLiteral("%20"));
    });
    EXPECT_EQ(Text(*client, fServer.Url("/start")), QStringLiteral("landed"));
    // A "//" target takes the scheme of the request it answered.
    ASSERT_EQ(seen, QStringList{fServer.Url("/landing?query=a b&x=1 #1")});
    ASSERT_EQ(fLanding.Count(), 1u);
    // The server got the rewritten target, so the hook's change to aDest is what is followed.
    EXPECT_EQ(fLanding.targets[0], "/landing?query=a%20b&x=1");
    // The cookie set on the 302 itself reaches the landing request.
    EXPECT_EQ(fLanding.Header(0, "Cookie"), "sid=from302");
    // Without cookies nothing is kept, not even along one redirect chain.
    const auto noCookies = MakeClient(1, false);
    EXPECT_EQ(Text(*noCookies, fServer.Url("/start")), QStringLiteral("landed"));
    ASSERT_EQ(fLanding.Count(), 2u);
    EXPECT_EQ(fLanding.Header(1, "Cookie"), "");
}

// A GET clears the jar first, so the cookie from /setcookie does not reach /echo-headers; a POST
// sends the jar the GET before it left.
TEST_F(VHttpClientTest, EveryGetStartsWithAnEmptyJarAndPostsKeepThePreviousOne) {
    const auto client = MakeClient(1, true);
    Text(*client, fServer.Url("/setcookie"));
    Text(*client, fServer.Url("/echo-headers"));
    EXPECT_EQ(fHits.Header(0, "Cookie"), "");
    Text(*client, fServer.Url("/setcookie"));
    QString answer;
    client->Post(fServer.Url("/form"), QStringList{QStringLiteral("a=1")}, answer, nullptr, nullptr);
    EXPECT_TRUE(answer.endsWith(QStringLiteral("|cookie=sid=kept"))) << answer.toStdString();
    // Cookies off on the component now: its jar is gone at once.
    client->SetAllowCookies(false);
    client->Post(fServer.Url("/form"), QStringList{QStringLiteral("a=1")}, answer, nullptr, nullptr);
    EXPECT_TRUE(answer.endsWith(QStringLiteral("|cookie="))) << answer.toStdString();
}

TEST_F(VHttpClientTest, FreshComponentsGoOnOverTheOpenConnection) {
    // Every GET gets a new handle, yet the connection of the previous one is taken over, so a
    // site is not asked for a new connection per page; the cookies still start empty each time.
    const auto client = MakeClient(1, true);
    // Remote port of the first request; the same port later means the same TCP connection.
    const QString first = Text(*client, fServer.Url("/port"));
    ASSERT_FALSE(first.isEmpty());
    Text(*client, fServer.Url("/setcookie"));
    EXPECT_EQ(Text(*client, fServer.Url("/port")), first);
    Text(*client, fServer.Url("/echo-headers"));
    // Only /echo-headers records hits among these routes, so index 0 is that request.
    ASSERT_EQ(fHits.Count(), 1u);
    EXPECT_EQ(fHits.Header(0, "Cookie"), "");
}

// Each GET takes over the handle of the one before, reset: nothing of a POST before it (body, content
// type, method), of an answer too large, nor any cookie may reach the next request.
TEST_F(VHttpClientTest, AReusedHandleCarriesNothingOfThePreviousRequest) {
    const auto client = MakeClient(1, true);
    TMultiPartFormDataStream form;
    form.AddFormField(QStringLiteral("title"), QStringLiteral("x"));
    QBuffer raw;
    raw.open(QIODevice::WriteOnly);
    // A raw post with its own content type leaves body, method and type on the handle the next
    // requests take over.
    client->Post(fServer.Url("/raw"), form, QStringLiteral("application/x-test"), raw, nullptr, nullptr);
    Text(*client, fServer.Url("/setcookie"));
    client->SetMaxBodySize(1000);
    // A 1000-byte limit fails the 300000-byte answer; 0 then lifts the limit, as the whole read at
    // the end shows.
    EXPECT_FALSE(ErrorOf([&] { Text(*client, fServer.Url("/big")); }).isEmpty());
    client->SetMaxBodySize(0);
    Text(*client, fServer.Url("/echo-headers"));
    // Only /raw and /echo-headers record hits here, so index 1 is the echo.
    ASSERT_EQ(fHits.Count(), 2u); // the raw post and the echo
    EXPECT_EQ(fHits.targets[1], "/echo-headers");
    EXPECT_EQ(fHits.bodies[1], "");
    EXPECT_EQ(fHits.Header(1, "Content-Type"), "");
    EXPECT_EQ(fHits.Header(1, "Content-Length"), "");
    EXPECT_EQ(fHits.Header(1, "Cookie"), "");
    // A large answer now comes whole.
    EXPECT_EQ(Text(*client, fServer.Url("/big")).size(), 300000);
}

TEST_F(VHttpClientTest, RelativeTargetsResolveAndAPostAnsweredBySeeOtherGoesOnAsAGet) {
    const auto client = MakeClient(1);
    // The relative Location resolves against /dir/ and reaches /landing?query=rel.
    EXPECT_EQ(Text(*client, fServer.Url("/dir/rel")), QStringLiteral("landed"));
    QString answer;
    client->Post(fServer.Url("/see-other"), QStringList{QStringLiteral("a=1")}, answer, nullptr, nullptr);
    EXPECT_EQ(answer, QStringLiteral("landed"));
    const std::lock_guard lock(fLanding.mutex);
    EXPECT_EQ(fLanding.targets, (std::vector<std::string>{"/landing?query=rel", "/landing?from=post"}));
    // The 303 follow-up carries no form body.
    EXPECT_EQ(fLanding.bodies.at(1), "");
}

TEST_F(VHttpClientTest, RedirectNotHandledOrToAnotherProtocolFails) {
    const auto client = MakeClient(1);
    // Clearing aHandled refuses the redirect: the call fails with the 302 status line as cause and
    // the landing page is never asked for.
    client->SetOnRedirect([](IVHTTPCLient*, QString&, int&, bool& aHandled) { aHandled = false; });
    EXPECT_TRUE(ErrorOf([&] {
                    Text(*client, fServer.Url("/start"));
                }).endsWith(QStringLiteral("HTTP/1.1 302 Found")));
    EXPECT_EQ(fLanding.Count(), 0u);

    const auto plain = MakeClient(1);
    const QString message = ErrorOf([&] { Text(*plain, fServer.Url("/to-file")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Could not GET URL: "))) << message.toStdString();
    // No text read from the file appears in the message.
    EXPECT_FALSE(message.contains(QStringLiteral("root:")));
}

TEST_F(VHttpClientTest, OnlyHttpAndHttpsAreFetched) {
    const auto client = MakeClient(1);
    // Scheme checks ignore case: FILE is refused like file, and ftp and dict are refused as well.
    for (const QString& url : {QStringLiteral("file:///etc/passwd"), QStringLiteral("FILE:///etc/hostname"),
                               QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("dict://127.0.0.1:1/x")}) {
        QString text;
        const QString message = ErrorOf([&] { client->Get(url, text, nullptr, nullptr); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Could not GET URL: ") + url)) << message.toStdString();
        EXPECT_TRUE(text.isEmpty());
    }
}

TEST_F(VHttpClientTest, CompressedAnswersAreAskedForAndDecoded) {
    const auto plain = MakeClient(1, false, false);
    EXPECT_EQ(Text(*plain, fServer.Url("/gzip")), QString(4000, QLatin1Char('z')));
    // Without the compression switch the client does not ask for gzip and receives the plain
    // bytes.
    EXPECT_EQ(fHits.Header(0, "Accept-Encoding"), "");
    const auto compressed = MakeClient(1, false, true);
    EXPECT_EQ(Text(*compressed, fServer.Url("/gzip")), QString(4000, QLatin1Char('z')));
    EXPECT_NE(fHits.Header(1, "Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(VHttpClientTest, TextIsDecodedAsUtf8WhateverTheCharset) {
    const auto client = MakeClient(1);
    EXPECT_EQ(Text(*client, fServer.Url("/page")), QStringLiteral("café über"));
}

TEST_F(VHttpClientTest, FormPostIsUrlEncodedAndFailsWithThePostMessage) {
    const auto client = MakeClient(1);
    QString answer;
    client->Post(fServer.Url("/form"),
                 QStringList{QStringLiteral("stext=red & blue=1"), QStringLiteral("city=Zürich"),
                             QStringLiteral("searchactive=1")},
                 answer, nullptr, nullptr);
    // Fields come back sorted by name; the value red & blue=1 survives whole because everything
    // after the first = is the value and is encoded.
    EXPECT_EQ(answer, QStringLiteral("application/x-www-form-urlencoded|city=Zürich;searchactive=1;"
                                     "stext=red & blue=1;|cookie="));
    // Spaces become +, & and = inside values are escaped, and values are encoded as UTF-8.
    EXPECT_EQ(fHits.bodies.at(0), "stext=red+%26+blue%3D1&city=Z%C3%BCrich&searchactive=1");

    client->SetRetries(2);
    const QString url = fServer.Url("/form-fail");
    const QString message = ErrorOf([&] { client->Post(url, QStringList{}, answer, nullptr, nullptr); });
    EXPECT_EQ(message, QStringLiteral("Could not POST URL: ") + url +
                           QStringLiteral("\r\n\r\nError returned: HTTP/1.1 503 Service Unavailable"));
    EXPECT_EQ(fHits.Count(), 3u); // one form post, then two attempts
}

TEST_F(VHttpClientTest, MultipartPostsAsFormDataOrAsARawBody) {
    const auto client = MakeClient(1);
    TMultiPartFormDataStream form;
    form.AddFormField(QStringLiteral("title"), QStringLiteral("Grüße"));
    form.AddFile(QStringLiteral("upload"), QStringLiteral("a.txt"), QByteArray("file body\r\nline 2"),
                 QStringLiteral("text/plain"));
    QBuffer answer;
    answer.open(QIODevice::WriteOnly);
    // An empty content type posts the form as multipart/form-data under the form's own boundary.
    client->Post(fServer.Url("/multipart"), form, QString(), answer, nullptr, nullptr);
    // The plain field shows an empty file name and type.
    EXPECT_EQ(answer.data(), QByteArray("title|||Grüße\nupload|a.txt|text/plain|file body\r\nline 2\n"));
    EXPECT_EQ(fHits.Header(0, "Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);

    QBuffer raw;
    raw.open(QIODevice::WriteOnly);
    // With a content type given, the form's bytes go out unchanged as the raw body under that
    // type.
    client->Post(fServer.Url("/raw"), form, QStringLiteral("multipart/related; boundary=") + form.Boundary(),
                 raw, nullptr, nullptr);
    EXPECT_EQ(raw.data(), "multipart/related; boundary=" + form.Boundary() + "\n" + form.ToBytes());
}

TEST_F(VHttpClientTest, HeadersAgentsAndProgress) {
    const auto client = MakeClient(1);
    // Headers are given as Name=value lines; a repeated name is joined as one; two, and the client
    // adds its own language, keep-alive and an agent taken from UserAgents.
    client->SetAdditionalHeaders({QStringLiteral("X-Extra=one"), QStringLiteral("Referer=http://a.example/"),
                                  QStringLiteral("X-Extra=two")});
    Text(*client, fServer.Url("/echo-headers"));
    EXPECT_EQ(fHits.Header(0, "X-Extra"), "one; two");
    EXPECT_EQ(fHits.Header(0, "Referer"), "http://a.example/");
    EXPECT_EQ(fHits.Header(0, "Accept-Language"), "en-US,en;q=0.8");
    EXPECT_EQ(fHits.Header(0, "Connection"), "keep-alive");
    EXPECT_TRUE(UserAgents().contains(QString::fromStdString(fHits.Header(0, "User-Agent"))));

    std::vector<double> progress;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    client->Get(
        fServer.Url("/big"), buffer,
        [&](IVHTTPCLient* aSender, double aProgress) {
            EXPECT_EQ(aSender, client.get());
            progress.push_back(aProgress);
        },
        nullptr);
    EXPECT_EQ(buffer.data().size(), 300000);
    ASSERT_FALSE(progress.empty());
    // Progress values never go down and end at exactly 1.0 once all 300000 bytes arrived.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(VHttpClientTest, FailureMessagesAndLogsHideSecrets) {
    const auto client = MakeClient(1);
    client->SetFailureLogLevel(llError);
    const QString url = fServer.Url("/fail?user=me&pass=hunter2&proxyPassword=hunter3");
    const QString message = ErrorOf([&] { Text(*client, url); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Could not GET URL: ")));
    // Credential-like query values are masked in the message and in the log, while an ordinary one
    // such as user stays readable.
    EXPECT_FALSE(message.contains(QStringLiteral("hunter")));
    // Reads the logger's events under its lock, since other threads may log at the same time.
    const TVLock lock(Logger().CriticalSection());
    ASSERT_FALSE(Logger().LogEvents().empty());
    EXPECT_TRUE(Logger().LogEvents().back()->LogMessage().contains(QStringLiteral("user=me")));
    EXPECT_FALSE(Logger().LogEvents().back()->LogMessage().contains(QStringLiteral("hunter")));
}

TEST_F(VHttpClientTest, OneRequestAtATimePerClient) {
    // Concurrent callers of one client queue on it: the server never sees two of its requests at once.
    const auto client = MakeClient(1);
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            if (Text(*client, fServer.Url("/slow")) == QStringLiteral("slow")) {
                ++done;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(done, 4);
    // A peak of one /slow request in progress across four callers shows the client runs one
    // request at a time.
    EXPECT_EQ(fMostInside, 1);
}

} // namespace
