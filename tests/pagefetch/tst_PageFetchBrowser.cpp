// The helper programs run for real against a local web server (and tinyproxy), started the way the
// main program starts them.
#include "PageFetchHarness.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {
const QString kVireflow = QStringLiteral("vireflow");
const QString kTarnwick = QStringLiteral("tarnwick");

// Counts the requests of each path and keeps the headers of the last one.
struct TRequestLog {
    std::mutex fMutex;
    QMap<QString, int> fCounts;
    QMap<QString, QString> fLastVia;
    QMap<QString, QString> fLastCookie;

    void Add(const httplib::Request& aRequest) {
        const std::lock_guard lock(fMutex);
        const QString path = QString::fromStdString(aRequest.path);
        ++fCounts[path];
        fLastVia[path] = QString::fromStdString(aRequest.get_header_value("Via"));
        fLastCookie[path] = QString::fromStdString(aRequest.get_header_value("Cookie"));
    }
    int Count(const QString& aPath) {
        const std::lock_guard lock(fMutex);
        return fCounts.value(aPath);
    }
    QString Via(const QString& aPath) {
        const std::lock_guard lock(fMutex);
        return fLastVia.value(aPath);
    }
};

THelperRequest Request(const QString& aProgram, const QString& aUrl) {
    THelperRequest request;
    request.Program = HelperPath(aProgram);
    request.Url = aUrl;
    return request;
}

bool NoProcessLeft(const QString& aMarker) {
    return WaitFor([&] { return ProcessesWithMarker(aMarker).isEmpty(); }, std::chrono::seconds(30));
}

class PageFetchBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(HelperPath(kVireflow))) << "build the helper programs first";
        ASSERT_TRUE(QFile::exists(HelperPath(kTarnwick))) << "build the helper programs first";
    }

    TLocalWebServer fServer;
    TRequestLog fLog;
    QString fMarker = NewMarker();
};
} // namespace

TEST_F(PageFetchBrowser, ReturnsTheDocumentAsScriptsLeftIt) {
    fServer.Server().Get(
        "/script.html", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fLog.Add(aRequest);
            aResponse.set_content("<html><head><title>Script page</title></head><body>\n"
                                  "<div id=\"target\">static text</div>\n"
                                  "<script>document.getElementById('target').textContent ="
                                  " 'written by script: ' + String.fromCharCode(0xE9, 0x4E2D);</script>\n"
                                  "</body></html>",
                                  "text/html; charset=utf-8");
        });
    fServer.Start();

    const THelperRun run =
        RunHelper(Request(kVireflow, fServer.Url(QStringLiteral("/script.html"))), fMarker);

    ASSERT_TRUE(run.Finished) << run.StdErr.toStdString();
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("written by script: \u00E9\u4E2D")))
        << run.Output.toStdString();
    EXPECT_FALSE(run.Output.contains(QStringLiteral("static text")));
    // UTF-8 with a byte-order mark, every line ended by CR LF.
    EXPECT_TRUE(run.OutputBytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(run.OutputBytes.count('\n'), run.OutputBytes.count("\r\n"));
    EXPECT_GE(run.OutputBytes.count("\r\n"), 3);
    EXPECT_TRUE(NoProcessLeft(fMarker));
}

TEST_F(PageFetchBrowser, AnHttpErrorWritesTheErrorTextAndExits13) {
    fServer.Server().Get("/missing", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
        fLog.Add(aRequest);
        aResponse.status = 404;
        aResponse.set_content("<html><body><h1>Nothing &amp; nobody here</h1></body></html>", "text/html");
    });
    fServer.Start();
    const QString url = fServer.Url(QStringLiteral("/missing"));

    const THelperRun run = RunHelper(Request(kVireflow, url), fMarker);

    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 13);
    EXPECT_EQ(run.Output, QStringLiteral("Could not GET URL: ") + url +
                              QStringLiteral("\r\n\r\nError returned: Nothing & nobody here\r\n"));
    EXPECT_EQ(fLog.Count(QStringLiteral("/missing")), 1);
}

TEST_F(PageFetchBrowser, APageThatNeverFinishesTimesOutAndLeavesNoProcess) {
    fServer.Server().Get("/endless", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
        fLog.Add(aRequest);
        // Headers and a first part of the page go out; the rest never comes.
        aResponse.set_chunked_content_provider("text/html", [this](size_t aOffset, httplib::DataSink& aSink) {
            if (aOffset == 0) {
                aSink.write("<html><body>first part", 22);
            }
            for (int i = 0; i < 1000 && !fServer.Stopping(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return false;
        });
    });
    fServer.Start();
    const QString url = fServer.Url(QStringLiteral("/endless"));

    // Vireflow's own time-out is 30 s; the main program waits longer than that.
    const THelperRun run = RunHelper(Request(kVireflow, url), fMarker);

    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 13);
    EXPECT_EQ(run.Output, QStringLiteral("Loading URL took too long: ") + url + QStringLiteral("\r\n"));
    EXPECT_TRUE(NoProcessLeft(fMarker));
}

TEST_F(PageFetchBrowser, GoesThroughAnHttpProxyWithTheCredentialsFromStandardInput) {
    const QString user = QStringLiteral("quorvane");
    const QString password = QStringLiteral("Pr0xy-s3cret");
    TTinyProxy proxy(user, password);
    ASSERT_TRUE(proxy.Started()) << proxy.Error().toStdString();
    fServer.Server().Get(
        "/via-proxy", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            fLog.Add(aRequest);
            aResponse.set_content("<html><body><p>proxied page</p></body></html>", "text/html");
        });
    fServer.Start();
    const QString url = fServer.Url(QStringLiteral("/via-proxy"));

    struct TCase {
        const char* name;
        bool giveUser;
        QString password;
        int exitCode;
        QString text;
    };
    const TCase cases[] = {
        {"right password", true, password, 0, QStringLiteral("proxied page")},
        {"wrong password", true, QStringLiteral("not-it"), 13, QStringLiteral("Could not GET URL: ")},
        {"no user", false, QString(), 13, QStringLiteral("Proxy Authentication Required")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        THelperRequest request = Request(kVireflow, url);
        request.UseProxy = true;
        request.ProxyHost = QStringLiteral("127.0.0.1");
        request.ProxyPort = QString::number(proxy.Port());
        request.ProxyUser = c.giveUser ? user : QString();
        request.ProxyPassword = c.password;
        // The browser sends loopback addresses past any proxy unless told otherwise.
        request.ExtraChromiumFlags = QStringLiteral("--proxy-bypass-list=<-loopback>");
        const int before = fLog.Count(QStringLiteral("/via-proxy"));

        const THelperRun run = RunHelper(request, fMarker);

        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(c.text)) << run.Output.toStdString();
        if (c.exitCode == 0) {
            EXPECT_EQ(fLog.Count(QStringLiteral("/via-proxy")), before + 1);
            EXPECT_TRUE(fLog.Via(QStringLiteral("/via-proxy")).contains(QStringLiteral("tinyproxy")));
        } else {
            EXPECT_EQ(fLog.Count(QStringLiteral("/via-proxy")), before); // the proxy let nothing through
        }
        EXPECT_FALSE(run.Output.contains(password));
    }
    // The proxy itself logged the page requests it carried.
    const QString proxyLog = proxy.Log();
    EXPECT_TRUE(proxyLog.contains(QStringLiteral("GET ") + url)) << proxyLog.toStdString();
    EXPECT_FALSE(proxyLog.contains(password));
    // Nothing the helpers wrote under the private home holds the password.
    QDirIterator logs(QDir::homePath(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile file(logs.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << file.fileName().toStdString();
    }
    EXPECT_TRUE(NoProcessLeft(fMarker));
}

TEST_F(PageFetchBrowser, TarnwickVisitsTheAdvancedSearchOnceAndKeepsItsCookies) {
    // The site answers "Page Not Found" until a visit of its advanced search has set a cookie.
    fServer.Server().Get("/ajax/listingsapi/1.0/search", [this](const httplib::Request& aRequest,
                                                                httplib::Response& aResponse) {
        fLog.Add(aRequest);
        if (aRequest.get_header_value("Cookie").find("visited=yes") == std::string::npos) {
            aResponse.status = 404;
            aResponse.set_content("<html><body><h1>Page Not Found</h1></body></html>", "text/html");
            return;
        }
        aResponse.set_content(R"({"listingResults":[{"vehicle":{"make":"A&B"}}]})", "application/json");
    });
    fServer.Server().Get("/for-sale/advancedsearch.action",
                         [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                             fLog.Add(aRequest);
                             aResponse.set_header("Set-Cookie", "visited=yes; Max-Age=3600; Path=/");
                             aResponse.set_content("<html><body>advanced search</body></html>", "text/html");
                         });
    fServer.Server().Get("/always-missing",
                         [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                             fLog.Add(aRequest);
                             aResponse.status = 404;
                             aResponse.set_content("<html><body>Page Not Found</body></html>", "text/html");
                         });
    fServer.Start();
    // The CarsCom site is this server.
    QSettings(QStringLiteral("TolvexSolutions"), QStringLiteral("Quorvane"))
        .setValue(QStringLiteral("CarsComHost"), QStringLiteral("127.0.0.1:%1").arg(fServer.Port()));
    QTemporaryDir cache;
    const QString listings = QStringLiteral("/ajax/listingsapi/1.0/search");
    const QString advanced = QStringLiteral("/for-sale/advancedsearch.action");

    // First run: not found, one visit of the advanced search, then the listings.
    THelperRequest request = Request(kTarnwick, fServer.Url(listings + QStringLiteral("?zc=12345&rd=30")));
    request.CacheDir = cache.path();
    THelperRun run = RunHelper(request, fMarker);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    // The browser shows JSON inside a pre element, entities escaped.
    EXPECT_TRUE(
        run.Output.contains(QStringLiteral("{\"listingResults\":[{\"vehicle\":{\"make\":\"A&amp;B\"}}]}")))
        << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("<pre")));
    EXPECT_EQ(fLog.Count(listings), 2);
    EXPECT_EQ(fLog.Count(advanced), 1);

    // Second run with the same cache folder: the cookie is still there, so one request does.
    run = RunHelper(request, fMarker);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(fLog.Count(listings), 3);
    EXPECT_EQ(fLog.Count(advanced), 1);

    // A page that stays missing: one visit, one more try, then the error.
    const QString missingUrl = fServer.Url(QStringLiteral("/always-missing"));
    run = RunHelper(Request(kTarnwick, missingUrl), fMarker);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 13);
    EXPECT_TRUE(run.Output.startsWith(QStringLiteral("Could not GET URL: ") + missingUrl))
        << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("Page Not Found")));
    EXPECT_EQ(fLog.Count(QStringLiteral("/always-missing")), 2);
    EXPECT_EQ(fLog.Count(advanced), 2);
    EXPECT_TRUE(NoProcessLeft(fMarker));
}

TEST_F(PageFetchBrowser, VireflowStartsWithAnEmptyCacheAndHasNoSecondAttempt) {
    fServer.Server().Get("/not-found",
                         [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                             fLog.Add(aRequest);
                             aResponse.status = 404;
                             aResponse.set_content("<html><body>Page Not Found</body></html>", "text/html");
                         });
    fServer.Server().Get(
        "/for-sale/advancedsearch.action",
        [this](const httplib::Request& aRequest, httplib::Response&) { fLog.Add(aRequest); });
    fServer.Start();
    QSettings(QStringLiteral("TolvexSolutions"), QStringLiteral("Quorvane"))
        .setValue(QStringLiteral("CarsComHost"), QStringLiteral("127.0.0.1:%1").arg(fServer.Port()));
    QTemporaryDir cache;
    QFile marker(cache.filePath(QStringLiteral("left-from-last-run")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    THelperRequest request = Request(kVireflow, fServer.Url(QStringLiteral("/not-found")));
    request.CacheDir = cache.path();
    const THelperRun run = RunHelper(request, fMarker);

    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 13);
    EXPECT_EQ(fLog.Count(QStringLiteral("/not-found")), 1);
    EXPECT_EQ(fLog.Count(QStringLiteral("/for-sale/advancedsearch.action")), 0);
    EXPECT_FALSE(marker.exists());
}
