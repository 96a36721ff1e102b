// A page read that says whether it was read: through a site client, the system download and a
// page-fetch client, a page that came (even an empty one) is read, and every failure is not:
// refused, timed out, an error status, broken off, stopped, or a failure the client itself ends
// without an error.
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "uCefConsoleHttpClient.h"
#include "uDownload.h"
#include "uSiteHosts.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port that takes connections (the system completes them) but never reads or answers.
class TSilentLoopbackPort {
public:
    TSilentLoopbackPort() {
        fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fSocket >= 0 && ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(fSocket, 8) == 0 &&
            ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            fPort = ntohs(address.sin_port);
        }
    }
    ~TSilentLoopbackPort() {
        if (fSocket >= 0) {
            ::close(fSocket);
        }
    }
    TSilentLoopbackPort(const TSilentLoopbackPort&) = delete;
    TSilentLoopbackPort& operator=(const TSilentLoopbackPort&) = delete;
    quint16 Port() const { return fPort; }

private:
    int fSocket = -1;
    quint16 fPort = 0;
};

class DownloadPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        ASSERT_NE(fSilent.Port(), 0);
        SetDownloadDataFolder(fDir.path());
        auto& server = fServer.Server();
        server.Get("/page", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content("<p>odometer: 1518</p>", "text/html");
        });
        server.Get("/empty", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content("", "text/html");
        });
        server.Get("/error", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.status = 500;
            aResponse.set_content("<p>Internal error</p>", "text/html");
        });
        server.Get("/broken", [](const httplib::Request&, httplib::Response& aResponse) {
            AnswerHalfAndBreakOff(aResponse, "text/html");
        });
        fServer.Start();
    }
    void TearDown() override {
        SetDownloadDataFolder(QString());
        ResetSiteHosts();
    }

    QTemporaryDir fDir;
    TClosedLoopbackPort fClosed;
    TSilentLoopbackPort fSilent;
    TLocalHttpServer fServer;
};

// Each way a read ends, through a site client and through the system download. The time-out is the
// client's own (one second without data); the system download's is half a minute, and a stop ends
// a read that waits just as well.
TEST_F(DownloadPageTest, ReadSaysWhetherAPageCame) {
    // Failures on this site end without an error inside the client; the read still did not happen.
    const QString silentDomain = QStringLiteral("localhost:%1").arg(fServer.Port());
    OverrideSiteHosts(ssBackpage, {QStringLiteral("www.") + silentDomain, silentDomain, QString()});
    struct TCase {
        const char* Name;
        QString Url;
        bool Stop;
        bool ClientOnly;
        QString Text;
        bool Read;
    };
    const TCase cases[] = {
        {"a page", fServer.Url("/page"), false, false, QStringLiteral("<p>odometer: 1518</p>"), true},
        {"an empty page", fServer.Url("/empty"), false, false, QString(), true},
        {"a refused connection", QStringLiteral("http://127.0.0.1:%1/page").arg(fClosed.Port()), false, false,
         QString(), false},
        {"a server that says nothing", QStringLiteral("http://127.0.0.1:%1/page").arg(fSilent.Port()), false,
         true, QString(), false},
        {"an error answer", fServer.Url("/error"), false, false, QString(), false},
        {"an answer that breaks off", fServer.Url("/broken"), false, false, QString(), false},
        {"a stopped read", fServer.Url("/page"), true, false, QString(), false},
        {"no address", QString(), false, false, QString(), false},
        {"a failure the client ends silently", QStringLiteral("http://newyork.%1/error").arg(silentDomain),
         false, true, QString(), false},
    };
    for (const bool withClient : {true, false}) {
        for (const TCase& c : cases) {
            if (c.ClientOnly && !withClient) {
                continue;
            }
            SCOPED_TRACE(std::string(c.Name) + (withClient ? ", a site client" : ", the system download"));
            const auto client =
                withClient ? std::make_shared<TVHttpClient>(nullptr, false, false, 1, 1000) : nullptr;
            const TActiveFunction active = c.Stop ? TActiveFunction([] { return false; }) : TActiveFunction();
            const TDownloadResult result = DownloadPage(c.Url, client, active);
            EXPECT_EQ(result.Text, c.Text);
            EXPECT_EQ(result.Read, c.Read);
            EXPECT_FALSE(result.TooLarge);
            // The text alone, as its callers always had it.
            EXPECT_EQ(DownloadFile(c.Url, client, active), c.Text);
        }
    }
}

// A stop scope of the thread stops a read as the caller's own function does.
TEST_F(DownloadPageTest, AReadStoppedByItsThreadsScopeIsNotRead) {
    const auto client = std::make_shared<TVHttpClient>(nullptr, false, false, 1, 15000);
    for (const bool withClient : {true, false}) {
        SCOPED_TRACE(withClient ? "a site client" : "the system download");
        const TDownloadStopScope scope([] { return false; });
        const TDownloadResult result = DownloadPage(fServer.Url("/page"), withClient ? client : nullptr, {});
        EXPECT_FALSE(result.Read);
        EXPECT_EQ(result.Text, QString());
    }
}

// A page-fetch client ends its stops and its time-out without an error: they are not reads either.
TEST(DownloadPagePeer, APageFetchClientSaysWhetherThePageCame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto restore = qScopeGuard([] { qunsetenv("FAKE_PAGEFETCH_MODE"); });
    struct TCase {
        const char* Name;
        const char* Mode;
        bool Stop;
        QString Text;
        bool Read;
    };
    const TCase cases[] = {
        {"a page", "page", false, QStringLiteral("<html>page</html>\r\n"), true},
        {"the helper fails", "fail", false, QString(), false},
        {"the helper takes too long", "overrun", false, QString(), false},
        {"a stopped read", "overrun", true, QString(), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        qputenv("FAKE_PAGEFETCH_MODE", c.Mode);
        const auto client = std::make_shared<TCefConsoleHttpClient>(QStringLiteral(QV_FAKE_PAGEFETCH),
                                                                    nullptr, false, dir.path(), QString());
        // The stopped read has all the time it could want: only the stop ends it, once the helper
        // runs, as a cancel would come.
        client->SetReadTimeout(c.Stop ? 600000 : 500);
        int asked = 0;
        const TActiveFunction active = [&asked, &c] { return !c.Stop || ++asked < 3; };
        const TDownloadResult result = DownloadPage(QStringLiteral("http://site.example/"), client, active);
        EXPECT_EQ(result.Text, c.Text);
        EXPECT_EQ(result.Read, c.Read);
    }
}

} // namespace
