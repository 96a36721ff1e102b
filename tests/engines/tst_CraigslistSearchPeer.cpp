// A whole Craigslist search against a local server that plays the Craigslist sites: the search's
// requests reach the server, its fixture pages become the search's entries, a second run adds
// nothing, redirects are mended on the way, and with the browser setting on the same search goes
// through the page-fetch helper.
#include "CraigslistTestSupport.h"
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "uCefConsoleHttpClient.h"
#include "uCraigslistSearch.h"
#include "uSharedClients.h"
#include "uSiteHosts.h"

#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The Craigslist sites on one local server: the site is the first label of the request's host.
class TCraigslistServer {
public:
    // The catch-all handler is registered before Start so the first request already reaches
    // Answer, and the site hosts can only be overridden after Start because the port is not known
    // until then.
    TCraigslistServer() {
        fServer.Server().Get(".*", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            Answer(aRequest, aResponse);
        });
        fServer.Start();
        const QString port = QString::number(fServer.Port());
        // Site hosts are "<site>.localhost:<port>", which resolves to the loopback address.
        OverrideSiteHosts(ssCraigslist,
                          {QStringLiteral("127.0.0.1:") + port, QStringLiteral("localhost:") + port,
                           QStringLiteral("127.0.0.1:") + port});
    }
    // Restores the site hosts so the override to this server's port ends with the server.
    ~TCraigslistServer() { ResetSiteHosts(); }

    // The port as text, used to build the hosts and URLs the tests expect.
    QString Port() const { return QString::number(fServer.Port()); }
    // Every request so far: the Host header and the request target as it came.
    QStringList Requests() const {
        // Answer runs on the server's threads while the test reads from its own, so both sides
        // take fMutex.
        const QMutexLocker lock(&fMutex);
        return fRequests;
    }
    // Lets a test count only the requests of a later run, as the two-run test does before its
    // second search.
    void ClearRequests() {
        const QMutexLocker lock(&fMutex);
        fRequests.clear();
    }

private:
    // Records the request, then picks a reply from the path and target. For example, Host
    // "sfbay.localhost:PORT" with target "/search/sfc/bia?s=100&sort=date" gives site "sfbay", a
    // path ending in "/bia", no "format=rss" and a "?s=100&" in the target, so it serves
    // past-last-page.html.
    void Answer(const httplib::Request& aRequest, httplib::Response& aResponse) {
        const QString host = QString::fromStdString(aRequest.get_header_value("Host"));
        const QString target = QString::fromStdString(aRequest.target);
        {
            const QMutexLocker lock(&fMutex);
            // The request is recorded before any routing, so redirected and 404 requests also
            // appear in Requests().
            fRequests << host + target;
        }
        // The first dot-separated label of the Host header, e.g. "newyork" from
        // "newyork.localhost:PORT".
        const QString site = host.section(QLatin1Char('.'), 0, 0);
        const QString path = QString::fromStdString(aRequest.path);
        QString fixture;
        if (path == QLatin1String("/search/brk/cta")) {
            // Moved elsewhere, with a blank in the query that the redirect hook writes as %20.
            aResponse.status = 302;
            aResponse.set_header("Location",
                                 ("//" + host + "/search/brk/moved?query=road bike&sort=date").toStdString());
            return;
        }
        // The page it moved to is New York's first results page, so the redirect test finds the
        // same three ads.
        if (path == QLatin1String("/search/brk/moved")) {
            fixture = QStringLiteral("results.html");
        } else if (path.endsWith(QLatin1String("/bia"))) {
            if (target.contains(QLatin1String("format=rss"))) {
                fixture = QStringLiteral("feed.rss");
            } else if (target.contains(QLatin1String("?s=100&"))) {
                // Both second pages add no entries. New York's holds no results, and San
                // Francisco's stands past the last page, which the search must not count again.
                fixture = site == QLatin1String("newyork") ? QStringLiteral("no-results.html")
                                                           : QStringLiteral("past-last-page.html");
            } else {
                fixture = site == QLatin1String("newyork") ? QStringLiteral("results.html")
                                                           : QStringLiteral("results-non-ascii.html");
            }
        } else {
            // Any other path gets 404, such as the "/favicon.ico" that the browser test filters
            // out.
            aResponse.status = 404;
            return;
        }
        // The content type follows the fixture's extension, so only .rss files are served as a
        // feed.
        aResponse.set_content(CraigslistFixture(fixture).toStdString(),
                              fixture.endsWith(QLatin1String(".rss")) ? "application/rss+xml; charset=utf-8"
                                                                      : "text/html; charset=utf-8");
    }

    // Declared before the fields it serves, so its handler's use of fMutex and fRequests is set up
    // by the time requests arrive.
    TLocalHttpServer fServer;
    // Mutable so the const Requests() can lock it.
    mutable QMutex fMutex;
    // Each entry is the Host header followed by the target as sent, e.g.
    // "newyork.localhost:PORT/search/brk/bia?sort=date".
    QStringList fRequests;
};

// One entry as the tests compare it.
struct TFoundEntry {
    QString Link;
    QString Title;
    double Price = 0;
    QString Date;
    // qFuzzyCompare cannot compare against zero, so both prices are shifted by 1. A missing price
    // of 0 then becomes qFuzzyCompare(1, 1), which is true.
    bool operator==(const TFoundEntry& aOther) const {
        return Link == aOther.Link && Title == aOther.Title && qFuzzyCompare(Price + 1, aOther.Price + 1) &&
               Date == aOther.Date;
    }
};

// Lets gtest print both sides when a list of entries differs.
std::ostream& operator<<(std::ostream& aStream, const TFoundEntry& aEntry) {
    return aStream << "{" << aEntry.Link.toStdString() << " | " << aEntry.Title.toStdString() << " | "
                   << aEntry.Price << " | " << aEntry.Date.toStdString() << "}";
}

// Site searches finish in no fixed order, so entries are sorted by link before comparing. The apa,
// bik and fuo links of New York then come before San Francisco's.
std::vector<TFoundEntry> Found(const TSearch& aSearch) {
    std::vector<TFoundEntry> found;
    for (const IEntryPtr& entry : aSearch.SearchResults()) {
        found.push_back({entry->GetLink(), entry->GetName(), entry->GetPrice(), entry->GetDate()});
    }
    std::sort(found.begin(), found.end(),
              [](const TFoundEntry& a, const TFoundEntry& b) { return a.Link < b.Link; });
    return found;
}

// The search runs as the window starts it, and the test waits for its end as the window would.
void RunSearch(TSearch& aSearch) {
    // The search starts and the test then blocks until every site search has ended, after which
    // the search must no longer report Searching().
    aSearch.Search(nullptr, true, false);
    aSearch.WaitForSiteSearches();
    EXPECT_FALSE(aSearch.Searching());
}

class CraigslistSearchFixture : public ::testing::Test {
protected:
    // Each test gets a fresh search named "Bikes" and its own shared client set, made current so
    // the engine's requests use it.
    void SetUp() override {
        fSearch = fWorld.NewSearch();
        fSearch->SetName(QStringLiteral("Bikes"));
        fClients = std::make_shared<TSharedHttpClients>();
        SetCurrentSharedHttpClients(fClients);
    }
    // The search is dropped first, then the shared clients are detached and cleared, so nothing
    // current still points at them.
    void TearDown() override {
        fSearch.reset();
        SetCurrentSharedHttpClients(nullptr);
        fClients->Clear();
    }

    void Select(std::initializer_list<qint32> aPlaces, std::initializer_list<qint32> aCategories) {
        fWorld.Select(*fSearch, aPlaces, aCategories);
    }

    // The session's clients: the direct Craigslist client, which also reads the feeds, with the
    // engine's redirect hook behind a recorder.
    void UseDirectClients() {
        // The recorder calls the engine's own hook and keeps "before -> after" for each redirect,
        // so a test can check both what the server sent and what the hook turned it into.
        TSharedClientsSettings settings;
        settings.CraigslistRedirect = [this](IVHTTPCLient* aSender, QString& aDest, int& aNumRedirect,
                                             bool& aHandled) {
            const QString before = aDest;
            TCraigSiteSearch::OnRedirect(aSender, aDest, aNumRedirect, aHandled);
            fRedirects << before + QStringLiteral(" -> ") + aDest;
        };
        // The clients keep their data in a temporary folder that is removed with the fixture.
        settings.DataFolder = fData.path();
        fClients->FillSessionClients(settings);
    }

    // Listed in link order, the same order Found() sorts into, so the two lists compare directly.
    // The bike link keeps its "?lang=en" query.
    std::vector<TFoundEntry> ExpectedEntries() const {
        const QString ny = QStringLiteral("http://newyork.localhost:") + fServer.Port();
        const QString sf = QStringLiteral("http://sfbay.localhost:") + fServer.Port();
        return {
            {ny + "/brk/apa/5001.html", "Sunny studio & terrace - $1,850.50", 1850.5, "Jan 5"},
            {ny + "/brk/bik/5003.html?lang=en", "Road bike, carbon EUR 300 firm", 300, "Dec 31"},
            {ny + "/brk/fuo/5002.html", "$950 leather couch, like new", 950, "Jan 4"},
            {sf + "/mnh/bik/6002.html", "日本の自転車 🚲 $75", 75, "Feb 8"},
            {sf + "/mnh/fuo/6001.html", "Café table — solid oak, naïve design - € 120", 120, "Feb 9"},
        };
    }

    // Declared first, so the site hosts point at this server before the other members are built,
    // and the server is destroyed after them.
    TCraigslistServer fServer;
    TCraigslistWorld fWorld;
    TSearchPtr fSearch;
    std::shared_ptr<TSharedHttpClients> fClients;
    QTemporaryDir fData;
    // Filled only through the recorder in UseDirectClients, so it stays empty in the browser test.
    QStringList fRedirects;
};

// Two names for one fixture, so direct-client and browser runs can be selected separately.
class CraigslistSearchPeer : public CraigslistSearchFixture {};
class CraigslistSearchBrowser : public CraigslistSearchFixture {};

} // namespace

TEST_F(CraigslistSearchPeer, PagesOfTwoSitesBecomeEntriesOnceEach) {
    UseDirectClients();
    Select({1002, 2001}, {32});
    fSearch->SetPagesCount(2);
    // Two sites, one category and two pages each make four page requests, because every first page
    // held ads.
    RunSearch(*fSearch);

    EXPECT_EQ(Found(*fSearch), ExpectedEntries());
    const QString port = fServer.Port();
    // Page 1 of each site found ads, so page 2 was read too; Brooklyn's neighbourhoods are Brooklyn.
    QStringList requests = fServer.Requests();
    requests.sort();
    // The requests are sorted because the two sites are searched concurrently.
    EXPECT_EQ(requests, QStringList({"newyork.localhost:" + port + "/search/brk/bia?s=100&sort=date",
                                     "newyork.localhost:" + port + "/search/brk/bia?sort=date",
                                     "sfbay.localhost:" + port + "/search/sfc/bia?s=100&sort=date",
                                     "sfbay.localhost:" + port + "/search/sfc/bia?sort=date"}));

    // What the row gives besides: its place within the searched place, picture and search page.
    const IEntryPtr studio = fSearch->GetResultByLink(ExpectedEntries()[0].Link);
    // New York's studio ad must be found before its other fields are read.
    ASSERT_TRUE(studio);
    EXPECT_EQ(studio->GetLocationString(),
              "Brooklyn (Park Slope & Gowanus) - New York City - New York - united states");
    EXPECT_EQ(studio->GetImageUrl(), "http://127.0.0.1:" + port + "/00a0a_kitchen1_300x300.jpg");
    EXPECT_EQ(studio->GetSearchUrl(), "http://newyork.localhost:" + port + "/search/brk/bia?sort=date");
    EXPECT_EQ(studio->GetEntryProperties()->GetPropValue(QStringLiteral("latitude")), "40.678200");
    EXPECT_EQ(studio->GetFromSite(), ssCraigslist);

    // A second run reads the same pages and keeps what it has.
    fServer.ClearRequests();
    // The same search object runs again with the same pages.
    RunSearch(*fSearch);
    // Four requests again: the second run does not skip pages it has already read.
    EXPECT_EQ(fServer.Requests().size(), 4);
    EXPECT_EQ(Found(*fSearch), ExpectedEntries());
    // No path in this search redirects, so the hook never ran.
    EXPECT_TRUE(fRedirects.isEmpty());
}

TEST_F(CraigslistSearchPeer, RedirectHookMendsTheTargetTheServerThenGets) {
    UseDirectClients();
    // Category 52 requests the "cta" path, which the server answers with the redirect.
    Select({1002}, {52});
    RunSearch(*fSearch);

    const QString host = "newyork.localhost:" + fServer.Port();
    ASSERT_EQ(fRedirects.size(), 1);
    EXPECT_EQ(fRedirects[0], "http://" + host + "/search/brk/moved?query=road bike&sort=date -> http://" +
                                 host + "/search/brk/moved?query=road%20bike&sort=date");
    // The server saw the original target, then the mended one, with no request in its raw form.
    EXPECT_EQ(fServer.Requests(), QStringList({host + "/search/brk/cta?sort=date",
                                               host + "/search/brk/moved?query=road%20bike&sort=date"}));
    // The ads of the page it moved to are the search's, linked on the host that served them.
    EXPECT_EQ(fSearch->ResultsCount(), 3);
    // The ad link uses the local host that served the page it moved to.
    EXPECT_TRUE(fSearch->GetResultByLink("http://" + host + "/brk/apa/5001.html"));
}

TEST_F(CraigslistSearchPeer, FeedsThroughTheRssClient) {
    UseDirectClients();
    Select({1002}, {32});
    // Turning the option on makes the single request a feed, with format=rss after sort=date.
    SetOption(*fSearch, QStringLiteral("craigslist_rss"), ptPickList, QStringLiteral("yes"),
              {QStringLiteral("undefined"), QStringLiteral("yes"), QStringLiteral("no")});
    RunSearch(*fSearch);

    const QString host = "newyork.localhost:" + fServer.Port();
    EXPECT_EQ(fServer.Requests(), QStringList({host + "/search/brk/bia?sort=date&format=rss"}));
    const std::vector<TFoundEntry> found = Found(*fSearch);
    ASSERT_EQ(found.size(), 2u);
    // Feed links keep the host written in the feed and are not moved to the local server.
    EXPECT_EQ(found[0].Link, "http://newyork.craigslist.org/brk/bik/9001.html");
    EXPECT_DOUBLE_EQ(found[0].Price, 1250.75);
    // A link's own query survives feed parsing with both parameters.
    EXPECT_EQ(found[1].Link, "http://newyork.craigslist.org/que/bik/9002.html?a=1&b=2");
}

TEST_F(CraigslistSearchBrowser, TheSameSearchThroughThePageFetchHelper) {
    const QString helperFolder = QStringLiteral(QV_BUILD_DIR "/bin");
    // The test stops here when the helper cannot be prepared from the build folder.
    ASSERT_TRUE(PreparePageFetchHelper(QStringLiteral("vireflow"), helperFolder))
        << "the page-fetch helper vireflow is not built in " << helperFolder.toStdString();

    TSharedClientsSettings settings;
    settings.UseChromeForCraigslistRequests = true;
    settings.DataFolder = fData.path();
    settings.HelperFolder = helperFolder;
    // With UseChromeForCraigslistRequests, the window clients are filled too. The check below
    // confirms that the Craigslist downloader is the console page-fetch client.
    fClients->FillSessionClients(settings);
    fClients->FillWindowClients(settings);
    ASSERT_TRUE(std::dynamic_pointer_cast<TCefConsoleHttpClient>(fClients->GetSiteDownloader(ssCraigslist)));

    Select({1002, 2001}, {32});
    RunSearch(*fSearch);

    EXPECT_EQ(Found(*fSearch), ExpectedEntries());
    QStringList requests = fServer.Requests();
    // A browser page load may also ask for /favicon.ico, which is not one of the search's
    // requests.
    requests.removeIf(
        [](const QString& aRequest) { return aRequest.endsWith(QLatin1String("/favicon.ico")); });
    requests.sort();
    const QString port = fServer.Port();
    // Only first pages appear here, unlike the two-page run of the direct test, yet the same five
    // entries are found.
    EXPECT_EQ(requests, QStringList({"newyork.localhost:" + port + "/search/brk/bia?sort=date",
                                     "sfbay.localhost:" + port + "/search/sfc/bia?sort=date"}));
}
