// The helper programs run for real against a local web server (and tinyproxy): once directly with
// the page-fetch client's arguments, otherwise through the page-fetch client as the main program
// runs them.
#include "HttpTestPeers.h"
#include "PageFetchHarness.h"
#include "TestSupport.h"
#include "uCefConsoleHttpClient.h"
#include "uLogger.h"
#include "uSiteSearchEnum.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {
const QString kVireflow = QStringLiteral("vireflow");
const QString kTarnwick = QStringLiteral("tarnwick");

// Counts the requests of each path.
class TRequestLog {
public:
    void Add(const httplib::Request& aRequest) {
        const std::lock_guard lock(fMutex);
        ++fCounts[QString::fromStdString(aRequest.path)];
    }
    int Count(const QString& aPath) {
        const std::lock_guard lock(fMutex);
        return fCounts.value(aPath);
    }

private:
    std::mutex fMutex;
    QMap<QString, int> fCounts;
};

struct TFetch {
    bool Ok = false;
    QString Text;
    QString Error;
    QString Log; // what the client logged: for a failed helper run, the helper's own error text
};

class PageFetchBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(HelperPath(kVireflow))) << "build the helper programs first";
        ASSERT_TRUE(QFile::exists(HelperPath(kTarnwick))) << "build the helper programs first";
        ASSERT_TRUE(fDataDir.isValid());
    }
    void TearDown() override { fStopping = true; }

    // Sets the environment the helpers inherit; after the peers have started, so they do not
    // carry the marker.
    void UseBrowserEnvironment(const QString& aExtraChromiumFlags = QString()) {
        SetBrowserEnvironment(fEnvironment, fMarker, aExtraChromiumFlags);
    }

    // One request through the page-fetch client, the data folder as output folder (the page comes
    // on the helper's standard output when aUseOutputFile is false).
    TFetch Fetch(const QString& aHelper, const QString& aUrl, const QString& aCacheDir = QString(),
                 std::shared_ptr<IProxyProvider> aProxies = nullptr, bool aUseOutputFile = true) {
        TCefConsoleHttpClient client(HelperPath(aHelper), std::move(aProxies), false,
                                     aUseOutputFile ? fDataDir.path() : QString(), aCacheDir,
                                     aHelper == kTarnwick ? hkTarnwick : hkVireflow);
        client.SetFailureLogLevel(llError);
        const TLogCapture log;
        TFetch fetch;
        try {
            client.Get(aUrl, fetch.Text, {}, {});
            fetch.Ok = true;
        } catch (const TUrlGetException& e) {
            fetch.Error = e.Message();
        }
        fetch.Log = log.Text();
        // The client leaves no output file behind.
        EXPECT_TRUE(QDir(fDataDir.path()).entryList({QStringLiteral("out*")}, QDir::Files).isEmpty());
        return fetch;
    }

    TLocalHttpServer fServer;
    TRequestLog fRequests;
    std::atomic<bool> fStopping{false};
    QTemporaryDir fDataDir;
    TEnvironmentGuard fEnvironment;
    QString fMarker = NewMarker();
};

void ServePage(TLocalHttpServer& aServer, TRequestLog& aRequests, const char* aPath, int aStatus,
               const std::string& aBody, const char* aType = "text/html; charset=utf-8") {
    aServer.Server().Get(aPath, [&aRequests, aStatus, aBody, aType](const httplib::Request& aRequest,
                                                                    httplib::Response& aResponse) {
        aRequests.Add(aRequest);
        aResponse.status = aStatus;
        aResponse.set_content(aBody, aType);
    });
}

const std::string kScriptPage = "<html><head><title>Script page</title></head><body>\n"
                                "<div id=\"target\">static text</div>\n"
                                "<div id=\"visibility\"></div>\n"
                                "<script>document.getElementById('target').textContent ="
                                " 'written by script: ' + String.fromCharCode(0xE9, 0x4E2D);\n"
                                "document.getElementById('visibility').textContent ="
                                " 'page is ' + document.visibilityState;</script>\n"
                                "</body></html>";
const QString kScriptedText = QStringLiteral("written by script: \u00E9\u4E2D");
} // namespace

TEST_F(PageFetchBrowser, HelperWritesThePageOrTheErrorIntoItsOutputFile) {
    ServePage(fServer, fRequests, "/script.html", 200, kScriptPage);
    ServePage(fServer, fRequests, "/missing", 404,
              "<html><body><h1>Nothing &amp; nobody here</h1></body></html>");
    fServer.Start();
    UseBrowserEnvironment();

    THelperRun run = RunHelperDirectly(HelperPath(kVireflow), fServer.Url(QStringLiteral("/script.html")));
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(kScriptedText)) << run.Output.toStdString();
    EXPECT_FALSE(run.Output.contains(QStringLiteral("static text")));
    // The page counts as visible while its scripts run, so the browser does not slow its timers down
    // as it does for a hidden tab.
    EXPECT_TRUE(run.Output.contains(QStringLiteral("page is visible"))) << run.Output.toStdString();
    // UTF-8 with a byte-order mark, every line ended by CR LF.
    EXPECT_TRUE(run.OutputBytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(run.OutputBytes.count('\n'), run.OutputBytes.count("\r\n"));
    EXPECT_GE(run.OutputBytes.count("\r\n"), 3);

    const QString missing = fServer.Url(QStringLiteral("/missing"));
    run = RunHelperDirectly(HelperPath(kVireflow), missing);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 13);
    EXPECT_EQ(run.Output, QStringLiteral("Could not GET URL: ") + missing +
                              QStringLiteral("\r\n\r\nError returned: Nothing & nobody here\r\n"));
    EXPECT_EQ(fRequests.Count(QStringLiteral("/missing")), 1);
    EXPECT_TRUE(NoProcessLeft(fMarker));
}

TEST_F(PageFetchBrowser, ASiteThatAsksForALoginGetsOneRequestAndTheRunFails) {
    // Only a proxy's login is answered; a site's is cancelled, so the browser does not keep asking
    // again with empty credentials.
    fServer.Server().Get("/login", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
        fRequests.Add(aRequest);
        aResponse.status = 401;
        aResponse.set_header("WWW-Authenticate", "Basic realm=\"members\"");
        aResponse.set_content("<html><body><h1>Members only</h1></body></html>", "text/html");
    });
    fServer.Start();
    UseBrowserEnvironment();
    const QString url = fServer.Url(QStringLiteral("/login"));

    const THelperRun run = RunHelperDirectly(HelperPath(kVireflow), url);

    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 13) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.startsWith(QStringLiteral("Could not GET URL: ") + url))
        << run.Output.toStdString();
    EXPECT_EQ(fRequests.Count(QStringLiteral("/login")), 1);
    EXPECT_TRUE(NoProcessLeft(fMarker));
}

TEST_F(PageFetchBrowser, OnlyWebAddressesAreLoaded) {
    // A local file handed over as the address must not come back as the "page".
    const QString secretFile = fDataDir.filePath(QStringLiteral("secret.txt"));
    {
        QFile file(secretFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("local secret 4711");
    }
    UseBrowserEnvironment();
    for (const QString& url : {QStringLiteral("file://") + secretFile, QStringLiteral("FILE://") + secretFile,
                               QStringLiteral("javascript:document.title")}) {
        SCOPED_TRACE(url.toStdString());
        const THelperRun run = RunHelperDirectly(HelperPath(kVireflow), url);
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 13);
        EXPECT_FALSE(run.Output.contains(QStringLiteral("local secret"))) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.startsWith(QStringLiteral("Could not GET URL: ") + url))
            << run.Output.toStdString();
    }
    EXPECT_TRUE(NoProcessLeft(fMarker));
}

TEST_F(PageFetchBrowser, ClientGetsTheScriptedPageAndFailsOnAnHttpError) {
    ServePage(fServer, fRequests, "/script.html", 200, kScriptPage);
    ServePage(fServer, fRequests, "/missing", 404, "<html><body><h1>Nothing here</h1></body></html>");
    fServer.Start();
    UseBrowserEnvironment();

    TFetch fetch = Fetch(kVireflow, fServer.Url(QStringLiteral("/script.html")));
    EXPECT_TRUE(fetch.Ok) << fetch.Log.toStdString();
    EXPECT_TRUE(fetch.Text.contains(kScriptedText)) << fetch.Text.toStdString();
    EXPECT_TRUE(fetch.Text.startsWith(QStringLiteral("<html>"))); // no byte-order mark left in the text

    // Without an output file the page comes on standard output, followed by a line break.
    fetch = Fetch(kVireflow, fServer.Url(QStringLiteral("/script.html")), QString(), nullptr, false);
    EXPECT_TRUE(fetch.Ok) << fetch.Log.toStdString();
    EXPECT_TRUE(fetch.Text.startsWith(QStringLiteral("<html>")));
    EXPECT_TRUE(fetch.Text.contains(kScriptedText));
    EXPECT_TRUE(fetch.Text.endsWith(QStringLiteral("</html>\n"))) << fetch.Text.toStdString();

    fetch = Fetch(kVireflow, fServer.Url(QStringLiteral("/missing")));
    EXPECT_FALSE(fetch.Ok);
    EXPECT_TRUE(fetch.Text.isEmpty());
    EXPECT_TRUE(
        fetch.Log.contains(QStringLiteral("Could not GET URL: ") + fServer.Url(QStringLiteral("/missing"))))
        << fetch.Log.toStdString();
    EXPECT_TRUE(fetch.Log.contains(QStringLiteral("Error returned: Nothing here")));
    EXPECT_TRUE(NoProcessLeft(fMarker));
}

TEST_F(PageFetchBrowser, APageThatNeverFinishesTimesOutAndLeavesNoProcess) {
    fServer.Server().Get("/endless", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
        fRequests.Add(aRequest);
        // Headers and a first part of the page go out; the rest never comes.
        aResponse.set_chunked_content_provider("text/html", [this](size_t aOffset, httplib::DataSink& aSink) {
            if (aOffset == 0) {
                aSink.write("<html><body>first part", 22);
            }
            for (int i = 0; i < 1200 && !fStopping && aSink.is_writable(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return false;
        });
    });
    fServer.Start();
    UseBrowserEnvironment();
    const QString url = fServer.Url(QStringLiteral("/endless"));

    // Vireflow gives up after its own 30 s; the client waits longer than that.
    const TFetch fetch = Fetch(kVireflow, url);

    EXPECT_FALSE(fetch.Ok);
    EXPECT_TRUE(fetch.Log.contains(QStringLiteral("Loading URL took too long: ") + url))
        << fetch.Log.toStdString();
    EXPECT_EQ(fRequests.Count(QStringLiteral("/endless")), 1);
    EXPECT_TRUE(NoProcessLeft(fMarker));
}

TEST_F(PageFetchBrowser, GoesThroughAnHttpProxyWithThePasswordOnStandardInput) {
    const QString user = QStringLiteral("quorvane");
    const QString password = QStringLiteral("Pr0xy-s3cret");
    TPeerProcess proxy;
    QString error;
    ASSERT_TRUE(StartTinyproxy(proxy, user, password, error)) << error.toStdString();
    ServePage(fServer, fRequests, "/via-proxy", 200, "<html><body><p>proxied page</p></body></html>");
    fServer.Start();
    // The browser sends loopback addresses past any proxy unless told otherwise.
    UseBrowserEnvironment(QStringLiteral("--proxy-bypass-list=<-loopback>"));
    const QString url = fServer.Url(QStringLiteral("/via-proxy"));
    const QString proxied = QStringLiteral("GET ") + url;

    struct TCase {
        const char* name;
        QString user;
        QString password;
        bool ok;
        QString logged; // in the helper's error text
    };
    const TCase cases[] = {
        {"right password", user, password, true, QString()},
        {"wrong password", user, QStringLiteral("not-it"), false,
         QStringLiteral("Could not GET URL: ") + url},
        {"no user", QString(), QString(), false, QStringLiteral("Proxy Authentication Required")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int requestsBefore = fRequests.Count(QStringLiteral("/via-proxy"));
        const qsizetype proxiedBefore = proxy.Log().count(proxied);

        const TFetch fetch =
            Fetch(kVireflow, url, QString(),
                  std::make_shared<TFixedProxyProvider>(MakeRoute(ptHttp, proxy.Port(), c.user, c.password)));

        EXPECT_EQ(fetch.Ok, c.ok) << fetch.Log.toStdString();
        // Every attempt went to the proxy, which let only the right credentials through.
        EXPECT_GT(proxy.Log().count(proxied), proxiedBefore) << proxy.Log().toStdString();
        EXPECT_EQ(fRequests.Count(QStringLiteral("/via-proxy")), requestsBefore + (c.ok ? 1 : 0));
        if (c.ok) {
            EXPECT_TRUE(fetch.Text.contains(QStringLiteral("proxied page")));
        } else {
            EXPECT_TRUE(fetch.Log.contains(c.logged)) << fetch.Log.toStdString();
        }
        EXPECT_FALSE(fetch.Log.contains(password));
    }
    // The password never reached a log: neither the proxy's nor any file under the private home.
    EXPECT_FALSE(proxy.Log().contains(password));
    QDirIterator logs(QDir::homePath(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile file(logs.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << file.fileName().toStdString();
    }
    proxy.Stop();
    EXPECT_TRUE(NoProcessLeft(fMarker));
}

TEST_F(PageFetchBrowser, TarnwickVisitsTheAdvancedSearchOnceAndKeepsItsCookies) {
    const QString listings = QStringLiteral("/ajax/listingsapi/1.0/search");
    const QString advanced = QStringLiteral("/for-sale/advancedsearch.action");
    // The site answers "Page Not Found" until a visit of its advanced search has set a cookie.
    fServer.Server().Get(
        listings.toStdString(), [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fRequests.Add(aRequest);
            if (aRequest.get_header_value("Cookie").find("visited=yes") == std::string::npos) {
                aResponse.status = 404;
                aResponse.set_content("<html><body><h1>Page Not Found</h1></body></html>", "text/html");
                return;
            }
            aResponse.set_content(R"({"listingResults":[{"vehicle":{"make":"A&B"}}]})", "application/json");
        });
    fServer.Server().Get(advanced.toStdString(),
                         [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                             fRequests.Add(aRequest);
                             aResponse.set_header("Set-Cookie", "visited=yes; Max-Age=3600; Path=/");
                             aResponse.set_content("<html><body>advanced search</body></html>", "text/html");
                         });
    ServePage(fServer, fRequests, "/always-missing", 404, "<html><body>Page Not Found</body></html>");
    fServer.Start();
    UseBrowserEnvironment();
    // The CarsCom site is this server.
    fEnvironment.Set("QV_SITE_HOSTS", QStringLiteral("%1=%2").arg(int(ssCarsCom)).arg(fServer.HostAndPort()));
    QTemporaryDir cache;
    const QString url = fServer.Url(listings + QStringLiteral("?zc=12345&rd=30"));

    // First run: not found, one visit of the advanced search, then the listings.
    TFetch fetch = Fetch(kTarnwick, url, cache.path());
    EXPECT_TRUE(fetch.Ok) << fetch.Log.toStdString();
    // The browser shows JSON inside a pre element, entities escaped.
    EXPECT_TRUE(fetch.Text.contains(QStringLiteral("<pre")));
    EXPECT_TRUE(fetch.Text.contains(QStringLiteral(R"({"listingResults":[{"vehicle":{"make":"A&amp;B"}}]})")))
        << fetch.Text.toStdString();
    EXPECT_EQ(fRequests.Count(listings), 2) << fetch.Log.toStdString();
    EXPECT_EQ(fRequests.Count(advanced), 1) << fetch.Log.toStdString();

    // Second run with the same cache folder: the cookie is still there, so one request does.
    fetch = Fetch(kTarnwick, url, cache.path());
    EXPECT_TRUE(fetch.Ok) << fetch.Log.toStdString();
    EXPECT_EQ(fRequests.Count(listings), 3) << fetch.Log.toStdString();
    EXPECT_EQ(fRequests.Count(advanced), 1) << fetch.Log.toStdString();

    // A page that stays missing: one visit, one more try, then the error.
    const QString missing = fServer.Url(QStringLiteral("/always-missing"));
    fetch = Fetch(kTarnwick, missing, cache.path());
    EXPECT_FALSE(fetch.Ok);
    EXPECT_TRUE(fetch.Log.contains(QStringLiteral("Could not GET URL: ") + missing))
        << fetch.Log.toStdString();
    EXPECT_TRUE(fetch.Log.contains(QStringLiteral("Page Not Found")));
    EXPECT_EQ(fRequests.Count(QStringLiteral("/always-missing")), 2) << fetch.Log.toStdString();
    EXPECT_EQ(fRequests.Count(advanced), 2) << fetch.Log.toStdString();
    EXPECT_TRUE(NoProcessLeft(fMarker));
}

TEST_F(PageFetchBrowser, VireflowStartsWithAnEmptyCacheAndTriesOnce) {
    ServePage(fServer, fRequests, "/not-found", 404, "<html><body>Page Not Found</body></html>");
    ServePage(fServer, fRequests, "/for-sale/advancedsearch.action", 200, "<html></html>");
    fServer.Start();
    UseBrowserEnvironment();
    fEnvironment.Set("QV_SITE_HOSTS", QStringLiteral("%1=%2").arg(int(ssCarsCom)).arg(fServer.HostAndPort()));
    QTemporaryDir cache;
    QFile marker(cache.filePath(QStringLiteral("left-from-last-run")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    const TFetch fetch = Fetch(kVireflow, fServer.Url(QStringLiteral("/not-found")), cache.path());

    EXPECT_FALSE(fetch.Ok);
    EXPECT_EQ(fRequests.Count(QStringLiteral("/not-found")), 1);
    EXPECT_EQ(fRequests.Count(QStringLiteral("/for-sale/advancedsearch.action")), 0);
    EXPECT_FALSE(marker.exists());
    // Nothing of the run is kept there for the next one, which would delete it anyway.
    EXPECT_TRUE(QDir(cache.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}
