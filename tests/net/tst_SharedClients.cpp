// The shared client table (how the session and the main window fill it, the site look-up) and
// the download that page reads go through, with its system-download fallback and its stop scope.
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "uCefConsoleHttpClient.h"
#include "uDownload.h"
#include "uSharedClients.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

TSharedClientsSettings Settings(bool aUseChrome) {
    TSharedClientsSettings settings;
    settings.UseChromeForCraigslistRequests = aUseChrome;
    settings.NetworkRequestTimeoutSeconds = 4;
    settings.IsCefSingleProcess = true;
    settings.DataFolder = QStringLiteral("/data/folder");
    settings.HelperFolder = QStringLiteral("/helpers");
    settings.CraigslistRedirect = [](IVHTTPCLient*, QString& aDest, int&, bool&) {
        aDest = QStringLiteral("hooked");
    };
    return settings;
}

TEST(SharedHttpClientsTest, SessionFillsDirectClientsAndCraigslistSharesItsRssClient) {
    TSharedHttpClients table;
    table.FillSessionClients(Settings(false));

    const auto general = std::dynamic_pointer_cast<TVHttpClient>(table.GeneralClient());
    ASSERT_TRUE(general);
    EXPECT_EQ(general->Retries(), 5);
    EXPECT_TRUE(general->AllowCookies());
    // Every client bounds its answers by what it fetches: the general one an installer.
    EXPECT_EQ(general->MaxBodySize(), kMaxInstallerBytes);
    const auto geocoding = std::dynamic_pointer_cast<TVHttpClient>(table.GeocodingClient());
    ASSERT_TRUE(geocoding);
    EXPECT_EQ(geocoding->Retries(), 1);
    EXPECT_FALSE(geocoding->AllowCookies());
    EXPECT_EQ(geocoding->MaxBodySize(), kMaxGeocodingAnswerBytes);

    const auto craigslist = std::dynamic_pointer_cast<TVHttpClient>(table.GetSiteDownloader(ssCraigslist));
    ASSERT_TRUE(craigslist);
    EXPECT_EQ(table.CraigslistRssClient(), table.GetSiteDownloader(ssCraigslist));
    EXPECT_EQ(craigslist->Retries(), 3);
    EXPECT_EQ(craigslist->SleepTimeout(), 4);
    EXPECT_EQ(craigslist->MaxBodySize(), kMaxPageBytes);
    QString dest;
    int count = 1;
    bool handled = true;
    ASSERT_TRUE(craigslist->OnRedirect());
    craigslist->OnRedirect()(craigslist.get(), dest, count, handled);
    EXPECT_EQ(dest, QStringLiteral("hooked"));

    for (int site = ssBackpage; site < kSiteCount; ++site) {
        SCOPED_TRACE(site);
        const auto client = std::dynamic_pointer_cast<TVHttpClient>(table.GetSiteDownloader(site));
        if (site == ssCarsCom) {
            EXPECT_FALSE(table.GetSiteDownloader(site)); // the main window fills it
            continue;
        }
        ASSERT_TRUE(client);
        EXPECT_EQ(client->Retries(), 3);
        EXPECT_EQ(client->SleepTimeout(), 0);
        EXPECT_EQ(client->MaxBodySize(), kMaxPageBytes);
        EXPECT_NE(table.GetSiteDownloader(site),
                  table.GetSiteDownloader(site == ssBackpage ? ssOodle : ssBackpage));
    }
    for (const int outside : {-1, 15, 255}) {
        EXPECT_FALSE(table.GetSiteDownloader(outside));
    }
}

TEST(SharedHttpClientsTest, BrowserModeLeavesCraigslistToTheWindowAndTheRssEntryEmpty) {
    TSharedHttpClients table;
    const TSharedClientsSettings settings = Settings(true);
    table.FillSessionClients(settings);
    EXPECT_FALSE(table.GetSiteDownloader(ssCraigslist));
    EXPECT_FALSE(table.CraigslistRssClient());

    table.FillWindowClients(settings);
    const auto vireflow =
        std::dynamic_pointer_cast<TCefConsoleHttpClient>(table.GetSiteDownloader(ssCraigslist));
    ASSERT_TRUE(vireflow);
    EXPECT_EQ(vireflow->BinaryName(), QStringLiteral("/helpers/vireflow"));
    EXPECT_EQ(vireflow->CacheDir(), QStringLiteral("/data/folder/cefCacheCC"));
    EXPECT_EQ(vireflow->SleepTimeout(), 4);
    EXPECT_EQ(vireflow->ReadTimeout(), TCefConsoleHttpClient::HelperWorstCaseMs(hkVireflow, true));
    EXPECT_FALSE(table.CraigslistRssClient());

    const auto tarnwick =
        std::dynamic_pointer_cast<TCefConsoleHttpClient>(table.GetSiteDownloader(ssCarsCom));
    ASSERT_TRUE(tarnwick);
    EXPECT_EQ(tarnwick->BinaryName(), QStringLiteral("/helpers/tarnwick"));
    EXPECT_EQ(tarnwick->CacheDir(), QStringLiteral("/data/folder/cefCacheCCC"));
    // The wait covers Tarnwick's three loads of up to a minute each, plus its start.
    EXPECT_GE(tarnwick->ReadTimeout(), 3u * 60000u);

    table.Clear();
    for (int site = 0; site < kSiteCount; ++site) {
        EXPECT_FALSE(table.GetSiteDownloader(site));
    }
}

TEST(SharedHttpClientsTest, ProcessWideLookUpFollowsTheCurrentTable) {
    EXPECT_FALSE(GetSiteDownloader(ssOodle));
    {
        auto table = std::make_shared<TSharedHttpClients>();
        table->FillSessionClients(Settings(false));
        SetCurrentSharedHttpClients(table);
        EXPECT_EQ(GetSiteDownloader(ssOodle), table->GetSiteDownloader(ssOodle));
        EXPECT_FALSE(GetSiteDownloader(15));
    }
    // Its owner let it go: nothing is handed out any more.
    EXPECT_FALSE(GetSiteDownloader(ssOodle));
}

class DownloadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        SetDownloadDataFolder(fDir.path());
        auto& server = fServer.Server();
        for (const int size : {0, 50, 100}) {
            server.Get("/bytes" + std::to_string(size),
                       [size](const httplib::Request&, httplib::Response& aResponse) {
                           aResponse.set_content(std::string(static_cast<std::size_t>(size), 'x'),
                                                 "application/octet-stream");
                       });
        }
        server.Get("/page", [this](const httplib::Request&, httplib::Response& aResponse) {
            ++fHits;
            aResponse.set_content("<rss>caf\xC3\xA9</rss>", "application/rss+xml");
        });
        server.Get("/moved", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_redirect("/page");
        });
        server.Get("/missing",
                   [](const httplib::Request&, httplib::Response& aResponse) { aResponse.status = 404; });
        server.Get("/broken", [](const httplib::Request&, httplib::Response& aResponse) {
            AnswerHalfAndBreakOff(aResponse, "text/html");
        });
        // Sends the first part of a page, then holds the page open with a byte now and then (so
        // no read time-out ends it) until the client leaves, the test ends, or far longer than a
        // test may take. Not as text, which the server would compress and so hold back.
        server.Get("/held", [this](const httplib::Request&, httplib::Response& aResponse) {
            ++fHits;
            aResponse.set_chunked_content_provider(
                "application/octet-stream", [this](std::size_t, httplib::DataSink& aSink) {
                    aSink.write("<html>first part", 16);
                    fFirstPartSent = true;
                    for (int i = 0; i < 1200 && !fEnding; ++i) {
                        if (!aSink.is_writable() || !aSink.write(" ", 1)) {
                            fClientLeft = true;
                            return false;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                    fHeldToTheEnd = true;
                    return false;
                });
        });
        fServer.Start();
    }
    void TearDown() override {
        fEnding = true;
        SetDownloadDataFolder(QString());
    }

    QString PartFile() const { return fDir.filePath(kOsDownloadFileName); }

    QTemporaryDir fDir;
    std::atomic<int> fHits{0};
    std::atomic<bool> fFirstPartSent{false};
    std::atomic<bool> fClientLeft{false};
    std::atomic<bool> fHeldToTheEnd{false};
    std::atomic<bool> fEnding{false};
    // Last, so it stops (and waits for a held answer to end) before the flags above go.
    TLocalHttpServer fServer;
};

TEST_F(DownloadFileTest, ThroughAClientEveryFailureIsTheEmptyText) {
    const auto client = std::make_shared<TVHttpClient>(nullptr, false, false, 1, 15000);
    EXPECT_EQ(DownloadFile(fServer.Url("/page"), client, nullptr), QStringLiteral("<rss>café</rss>"));
    EXPECT_EQ(DownloadFile(fServer.Url("/missing"), client, nullptr), QString());
    EXPECT_EQ(DownloadFile(QString(), client, nullptr), QString());
    EXPECT_EQ(DownloadFile(fServer.Url("/page"), client, [] { return false; }), QString());
    EXPECT_EQ(fHits, 1);
}

TEST_F(DownloadFileTest, WithoutAClientTheSystemDownloadGoesThroughItsFile) {
    EXPECT_EQ(DownloadFile(fServer.Url("/moved"), nullptr, nullptr), QStringLiteral("<rss>café</rss>"));
    QFile file(fDir.filePath(kOsDownloadFileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)); // kept, overwritten by the next download
    EXPECT_EQ(file.readAll(), QByteArray("<rss>caf\xC3\xA9</rss>"));
    file.close();
    EXPECT_EQ(DownloadFile(fServer.Url("/bytes50"), nullptr, nullptr), QString(50, QLatin1Char('x')));
    EXPECT_EQ(DownloadFile(fServer.Url("/missing"), nullptr, nullptr), QString());
    EXPECT_EQ(DownloadFile(QStringLiteral("file:///etc/hostname"), nullptr, nullptr), QString());
    const TClosedLoopbackPort closed;
    EXPECT_EQ(DownloadFile(QStringLiteral("http://127.0.0.1:%1/").arg(closed.Port()), nullptr, nullptr),
              QString());
}

TEST_F(DownloadFileTest, WhenTheFileCannotBeWrittenTheAnswerIsReadInMemory) {
    SetDownloadDataFolder(fDir.filePath(QStringLiteral("no/such/folder")));
    struct Case {
        const char* path;
        int expectedSize;
    };
    // Answers of 1 to 99 bytes read this way count as failures.
    for (const Case c : {Case{"/bytes0", 0}, Case{"/bytes50", 0}, Case{"/bytes100", 100}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DownloadFile(fServer.Url(QString::fromLatin1(c.path)), nullptr, nullptr),
                  QString(c.expectedSize, QLatin1Char('x')));
    }
    EXPECT_EQ(DownloadFile(fServer.Url("/page"), nullptr, nullptr), QString()); // 18 bytes
}

// The downloads of a thread inside a stop scope, through a site client and through the system
// download: a scope that goes on lets the page through whole, one that stops asks nothing, and one
// that stops once a held page has begun to arrive ends that transfer in the middle of it.
TEST_F(DownloadFileTest, AStopScopeEndsTheDownloadsOfItsThread) {
    enum TScope { GoesOn, Stops, StopsMidPage };
    struct TCase {
        const char* Name;
        TScope Scope;
        const char* Path;
        QString Expected;
        int Hits;
    };
    const std::vector<TCase> cases = {
        {"goes on", GoesOn, "/page", QStringLiteral("<rss>café</rss>"), 1},
        {"stops", Stops, "/page", QString(), 0},
        {"stops in the middle of a held page", StopsMidPage, "/held", QString(), 1},
    };
    for (const bool withClient : {true, false}) {
        for (const TCase& testCase : cases) {
            SCOPED_TRACE(std::string(testCase.Name) +
                         (withClient ? ", with a client" : ", without a client"));
            fHits = 0;
            fFirstPartSent = false;
            fClientLeft = false;
            fHeldToTheEnd = false;
            const auto client =
                withClient ? std::make_shared<TVHttpClient>(nullptr, false, false, 1, 60000) : nullptr;
            int asked = 0;
            QString page;
            {
                const TDownloadStopScope scope([&] {
                    ++asked;
                    return testCase.Scope == GoesOn || (testCase.Scope == StopsMidPage && !fFirstPartSent);
                });
                page = DownloadFile(fServer.Url(QString::fromLatin1(testCase.Path)), client, nullptr);
            }
            EXPECT_EQ(page, testCase.Expected);
            EXPECT_EQ(fHits, testCase.Hits);
            EXPECT_GT(asked, 0);
            if (testCase.Scope == StopsMidPage) {
                EXPECT_FALSE(fHeldToTheEnd);
                EXPECT_TRUE(WaitFor([&] { return fClientLeft.load(); }, std::chrono::seconds(30)));
            }
        }
    }

    // A scope inside another stops when either says so, and the outer one alone holds again once
    // the inner one ends.
    fHits = 0;
    const TDownloadStopScope outer([] { return true; });
    {
        const TDownloadStopScope inner([] { return false; });
        EXPECT_EQ(DownloadFile(fServer.Url("/page"), nullptr, nullptr), QString());
    }
    EXPECT_EQ(DownloadFile(fServer.Url("/page"), nullptr, nullptr), QStringLiteral("<rss>café</rss>"));
    EXPECT_EQ(fHits, 1);
}

// The system download's file holds whole answers only: a transfer that breaks off, is stopped or
// fails leaves none of its part in the data folder, while a whole answer stays until the next one.
TEST_F(DownloadFileTest, ADownloadThatBreaksOffLeavesNoPartInTheDataFolder) {
    struct TCase {
        const char* Name;
        const char* Path;
        bool Stopped;
    };
    for (const TCase testCase :
         {TCase{"the server breaks off", "/broken", false}, TCase{"stopped in the middle", "/held", true},
          TCase{"an error answer", "/missing", false}}) {
        SCOPED_TRACE(testCase.Name);
        fFirstPartSent = false;
        ASSERT_EQ(DownloadFile(fServer.Url("/page"), nullptr, nullptr), QStringLiteral("<rss>café</rss>"));
        ASSERT_TRUE(QFile::exists(PartFile()));
        const TDownloadStopScope scope([&] { return !testCase.Stopped || !fFirstPartSent; });
        EXPECT_EQ(DownloadFile(fServer.Url(QString::fromLatin1(testCase.Path)), nullptr, nullptr), QString());
        EXPECT_FALSE(QFile::exists(PartFile()));
    }
}

// A caller queued for the system download's file behind another thread's held page: once stopped,
// by the stop scope of its thread or by its own active function, it leaves the queue at once without
// asking the server anything, and the other download goes on.
TEST_F(DownloadFileTest, AStoppedCallerLeavesTheQueueBehindAnotherThreadsHeldPage) {
    enum TStopBy { Scope, ActiveFunction };
    for (const TStopBy stopBy : {Scope, ActiveFunction}) {
        SCOPED_TRACE(stopBy == Scope ? "a stop scope" : "an active function");
        fHits = 0;
        fFirstPartSent = false;
        fClientLeft = false;
        fEnding = false;
        auto held = std::async(std::launch::async,
                               [this] { return DownloadFile(fServer.Url("/held"), nullptr, nullptr); });
        // However the case ends, the held page ends before its thread is waited for.
        const auto endHeld = qScopeGuard([this] { fEnding = true; });
        ASSERT_TRUE(WaitFor([this] { return fFirstPartSent.load(); }, std::chrono::seconds(20)));
        std::atomic<int> asked{0};
        std::atomic<bool> wanted{true};
        const TActiveFunction ask = [&asked, &wanted] {
            ++asked;
            return wanted.load();
        };
        auto queued = std::async(std::launch::async, [this, stopBy, &ask] {
            if (stopBy == Scope) {
                const TDownloadStopScope scope(ask);
                return DownloadFile(fServer.Url("/page"), nullptr, nullptr);
            }
            return DownloadFile(fServer.Url("/page"), nullptr, ask);
        });
        // Asked again and again while it waits for its turn.
        EXPECT_TRUE(WaitFor([&asked] { return asked.load() >= 3; }, std::chrono::seconds(20)));
        wanted = false;
        const bool left = queued.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(left) << "the stopped caller waited for the other one's page";
        EXPECT_EQ(held.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        EXPECT_FALSE(fClientLeft);
        fEnding = true;
        held.wait();
        EXPECT_EQ(queued.get(), QString());
        EXPECT_EQ(fHits, 1); // the held page only
    }
}

TEST(DownloadFilePeer, PageFetchTimeOutGivesTheEmptyText) {
    QTemporaryDir dir;
    qputenv("FAKE_PAGEFETCH_MODE", "overrun");
    const auto client = std::make_shared<TCefConsoleHttpClient>(QStringLiteral(QV_FAKE_PAGEFETCH), nullptr,
                                                                false, dir.path(), QString());
    client->SetReadTimeout(500);
    EXPECT_EQ(DownloadFile(QStringLiteral("http://site.example/"), client, nullptr), QString());
    qunsetenv("FAKE_PAGEFETCH_MODE");
}

} // namespace
