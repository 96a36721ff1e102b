// Search runs end to end: the test engine's requests go through the shared client table to a local
// HTTP server, its pages become results, and progress, errors and the end of the run reach the UI
// thread (this test's thread).
#include "HttpTestPeers.h"
#include "ManualClock.h"
#include "SearchTestSupport.h"
#include "uConstants.h"
#include "uFilter.h"
#include "uSearchWindow.h"
#include "uSharedClients.h"
#include "uSynchronizator.h"
#include "uVHttpClient.h"

#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

using searchtest::TestSite;
using searchtest::TTestSiteSearch;
using searchtest::TWorld;

namespace {
using namespace std::chrono_literals;
constexpr auto kLongWait = 120s;

// The site: pages by query and page number ("q:page" -> lines), request counts, arrival times and
// how many requests it served at once.
class TSiteServer {
public:
    // Handlers are registered before Start, so the first request already finds every route. GET
    // /list serves stored pages, POST /list echoes a form field as one ad, and /fail answers 500
    // to GET and 503 to POST. Every handler brackets its work with Arrive and Leave, so Arrivals
    // and MaxActive count all of them.
    TSiteServer() {
        fServer.Server().Get("/list", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            Serve(aRequest, aResponse);
        });
        fServer.Server().Post(
            "/list", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                Arrive();
                const std::string item = aRequest.get_param_value("item");
                // The posted "item" becomes both the caption and the link, so item=lamp yields the
                // link /posted/lamp.html, which FormRequestsArePosted expects.
                aResponse.set_content("ad|Jun 14|Posted " + item + " by form|/posted/" + item + ".html|10",
                                      "text/plain");
                Leave();
            });
        fServer.Server().Get("/fail", [this](const httplib::Request&, httplib::Response& aResponse) {
            Arrive();
            // No body, only the status, so a GET failure carries nothing the engine could read as
            // ads.
            aResponse.status = 500;
            Leave();
        });
        fServer.Server().Post("/fail", [this](const httplib::Request&, httplib::Response& aResponse) {
            Arrive();
            // A different status from the GET failure, so the logged cause of a failed form
            // request can be told apart; AFailedFormRequestIsCountedAndItsCauseLogged looks for
            // "503".
            aResponse.status = 503;
            Leave();
        });
        fServer.Start();
    }

    // Lets a Serve still sleeping through its delay give up within one 10 ms step. fServer,
    // declared last, is destroyed right after this body while the members it uses still exist.
    ~TSiteServer() { fStopping = true; }

    // The key "query:page" is the one Serve builds from the q and page parameters. For example,
    // SetPage("cars", 2, ...) is served to "/list?q=cars&page=2".
    void SetPage(const std::string& aQuery, int aPage, const std::string& aBody) {
        const std::lock_guard lock(fMutex);
        fPages[aQuery + ":" + std::to_string(aPage)] = aBody;
    }
    // operator[] makes a key that was never requested read as 0 instead of failing.
    int Hits(const std::string& aQuery, int aPage) {
        const std::lock_guard lock(fMutex);
        return fHits[aQuery + ":" + std::to_string(aPage)];
    }
    // Monotonic milliseconds on the program's clock.
    std::vector<qint64> Arrivals() {
        const std::lock_guard lock(fMutex);
        return fArrivals;
    }
    // The highest number of handlers that were between Arrive and Leave at the same moment over
    // the server's whole life.
    int MaxActive() const { return fMaxActive; }
    // Only GET /list waits, and only requests arriving after the call see the new value; 60 s is
    // stored as 60000.
    void SetDelay(std::chrono::milliseconds aDelay) { fDelayMs = static_cast<int>(aDelay.count()); }
    QString HostAndPort() const { return fServer.HostAndPort(); }

private:
    // The arrival time is taken on the program's clock under the mutex, so TManualClockScope in
    // the pacing test governs these numbers too. The loop then raises fMaxActive to this handler's
    // count only if that count is larger. A failed compare_exchange_weak reloads seen, so the loop
    // ends once the store succeeds or another handler has already recorded at least as many.
    void Arrive() {
        {
            const std::lock_guard lock(fMutex);
            fArrivals.push_back(Clock()->MonotonicMs());
        }
        const int active = ++fActive;
        int seen = fMaxActive;
        while (active > seen && !fMaxActive.compare_exchange_weak(seen, active)) {
        }
    }
    void Leave() { --fActive; }

    // The delay is slept in 10 ms steps that check fStopping, so a 300 ms delay is 30 naps and a
    // 60 s one ends soon after teardown. A request without a page parameter counts as page 1, so
    // "/list?q=cars" and "/list?q=cars&page=1" share a key. Other parameters are ignored:
    // "/list?q=a&x=1" is another hit on "a:1".
    void Serve(const httplib::Request& aRequest, httplib::Response& aResponse) {
        Arrive();
        for (int waited = 0; waited < fDelayMs && !fStopping; waited += 10) {
            std::this_thread::sleep_for(10ms);
        }
        const std::string page = aRequest.has_param("page") ? aRequest.get_param_value("page") : "1";
        const std::string key = aRequest.get_param_value("q") + ":" + page;
        std::string body;
        bool found = false;
        {
            const std::lock_guard lock(fMutex);
            // Counted before the lookup, so a request for a page that was never set still shows up
            // in Hits.
            ++fHits[key];
            const auto it = fPages.find(key);
            found = it != fPages.end();
            if (found) {
                body = it->second;
            }
        }
        // The body is copied under the lock and the response is built outside it, so a slow client
        // never holds fMutex.
        if (found) {
            aResponse.set_content(body, "text/plain");
        } else {
            // A missing page is an HTTP error, not an empty result list.
            aResponse.status = 404;
        }
        Leave();
    }

    // fMutex guards the three containers below; the atomics are read and written without it.
    std::mutex fMutex;
    std::map<std::string, std::string> fPages;
    std::map<std::string, int> fHits;
    std::vector<qint64> fArrivals;
    std::atomic<int> fActive{0};
    std::atomic<int> fMaxActive{0};
    std::atomic<int> fDelayMs{0};
    std::atomic<bool> fStopping{false};
    // Last, so it goes first: its handlers, still ending a delayed answer, use the members above.
    TLocalHttpServer fServer;
};

// Accepts any search, so a run given this view treats it as showing that search.
class TTestView : public ISearchResultsView {
public:
    bool ShowsSearch(const TSearch&) const override { return true; }
};

// What reached the window, and on which thread.
struct TWindowLog {
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::atomic<int> stoppedOffUiThread{0};
    std::atomic<int> progressOffUiThread{0};
    std::atomic<int> resultsAtStop{-1};
    std::mutex mutex;
    std::vector<double> progress;
    QStringList errors;

    // Replaces all four of the search's callbacks with lambdas holding this, so the log must stay
    // alive while the search can still call back.
    void Attach(TSearch& aSearch) {
        aSearch.OnSearchStarted = [this](TSearch*) { ++started; };
        aSearch.OnSearchStopped = [this](TSearch* aSender) {
            // Written before stopped is raised, so a waiter that sees the new stop count also sees
            // the result count of that stop.
            resultsAtStop = aSender->ResultsCount();
            ++stopped;
            if (!IsUiThread()) {
                ++stoppedOffUiThread;
            }
        };
        aSearch.OnProgress = [this](TSearch*, double aProgress) {
            if (!IsUiThread()) {
                ++progressOffUiThread;
            }
            const std::lock_guard lock(mutex);
            progress.push_back(aProgress);
        };
        aSearch.OnError = [this](TSearch*, const QString& aError) {
            const std::lock_guard lock(mutex);
            errors << aError;
        };
    }
    // Returns a copy made under the lock, so callers can compare and join it while callbacks still
    // append.
    QStringList Errors() {
        const std::lock_guard lock(mutex);
        return errors;
    }
};

class SearchRunPeer : public ::testing::Test {
protected:
    // Both sites send all three of their hosts to the one local server. Each gets its own client
    // in the shared table, and fSiteClients keeps them so a test can tune one, as the pacing test
    // does with SetSleepTimeout.
    void SetUp() override {
        for (const TSiteSearchEnum site : {ssOodle, ssEBay}) {
            OverrideSiteHosts(site, {fSite.HostAndPort(), fSite.HostAndPort(), fSite.HostAndPort()});
            auto client = std::make_shared<TVHttpClient>(nullptr, false, false, 1, 30000);
            fClients->SetSiteClient(site, client);
            fSiteClients[site] = client;
        }
        SetCurrentSharedHttpClients(fClients);
        // Counts notices by source. map::operator[] value-initialises each new atomic counter to
        // 0, so unseen sources read as 0.
        fWorld.fNotifier = [this](TSearch&, TNotifySource aSource, bool, bool, bool, bool) {
            ++fNotices[aSource];
        };
        fWorld.RebuildServices();
    }

    // Undoes SetUp's process-wide changes, so the next test starts with the default hosts and no
    // current client table.
    void TearDown() override {
        SetCurrentSharedHttpClients(nullptr);
        ResetSiteHosts();
    }

    // A search of New York City, cars and trucks, on the given sites only.
    TSearchPtr NewSearch(std::initializer_list<TSiteSearchEnum> aSites) {
        TSearchPtr search = fWorld.NewSearch();
        search->SetCompressedLocations({fWorld.Place(100)});
        search->SetCategories({fWorld.Category(52)});
        for (TBaseSiteSearch* site : search->SiteSearches()) {
            site->SetDoSearch(std::find(aSites.begin(), aSites.end(), site->Site()) != aSites.end());
        }
        return search;
    }

    // Runs aSearch to its end and waits until the window has heard of it and every thread is gone.
    void RunToEnd(TSearch& aSearch, TWindowLog& aLog, bool aCalledFromUser = true) {
        // Counting from the current value lets one log serve several runs; in the stopping test
        // the second run takes stopped from 1 to 2.
        const int stoppedBefore = aLog.stopped;
        aSearch.Search(std::make_shared<TTestView>(), aCalledFromUser, false);
        // First wait for the window's stop callback, then join the site threads, then drain the
        // synchroniser's queue. Without the last step, queued calls could still reach the window
        // after the test's checks.
        ASSERT_TRUE(WaitFor([&] { return aLog.stopped > stoppedBefore; }, kLongWait));
        aSearch.WaitForSiteSearches();
        ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, kLongWait));
    }

    // Declared first, so it is destroyed last, after the world and the clients that talk to it.
    TSiteServer fSite;
    std::shared_ptr<TSharedHttpClients> fClients = std::make_shared<TSharedHttpClients>();
    std::map<TSiteSearchEnum, std::shared_ptr<TVHttpClient>> fSiteClients;
    TWorld fWorld;
    std::map<TNotifySource, std::atomic<int>> fNotices;
};

// Any list of entries: the search's results or the filter's visible list.
template <class TEntries> QStringList Links(const TEntries& aEntries) {
    QStringList links;
    for (const IEntryPtr& entry : aEntries) {
        links << entry->GetLink();
    }
    return links;
}

// Compares entries whole rather than only by link, so save, reload and clone round-trips must keep
// every field.
QStringList Json(const std::vector<IEntryPtr>& aEntries) {
    QStringList json;
    for (const IEntryPtr& entry : aEntries) {
        json << entry->ToJson();
    }
    return json;
}
} // namespace

TEST_F(SearchRunPeer, ResultsAreCheckedCountedShownSavedAndCloned) {
    const std::string host = fSite.HostAndPort().toStdString();
    const std::string ad = "http://" + host + "/ad/";
    // The pages mix a near copy of the Civic's caption, an old date, no date, absolute and
    // protocol-relative links, the stored and deleted links, and an ad-less bikes page 2; the
    // expected list below shows which of them end up as results.
    fSite.SetPage("cars", 1,
                  "ad|Jun 14|Honda Civic LX 2004 sedan clean|/ad/1.html|1500\n"
                  "ad|Jun 14|Stored before|/ad/stored.html|10\n"
                  "ad|Jun 14|Deleted by the user|/ad/deleted.html|10\n");
    fSite.SetPage("cars", 2,
                  "ad|Jun 13|HONDA civic lx 2004 sedan, clean!|/ad/2.html|1400\n"
                  "ad|May 1|Toyota Corolla too old|/ad/3.html|900\n"
                  "ad||Honda Accord without a date|" +
                      ad + "4.html|2000\n");
    fSite.SetPage("cars", 3, "ad|Jun 15|Ford Focus hatchback|//" + host + "/ad/5.html|700\n");
    fSite.SetPage("bikes", 1, "ad|Jun 15|Honda CB500|/ad/6.html|3000\n");
    fSite.SetPage("bikes", 2, "no ads on this page\n");
    fSite.SetPage("bikes", 3, "ad|Jun 15|Never requested|/ad/7.html|1\n");

    // The search as the user left it: one result stored, one link deleted.
    TSearchPtr search = NewSearch({ssOodle});
    search->SetDoSearchLastDays(true);
    search->SetNumberOfLastDaysToSearch(7);
    // A result stored before the run, so the run meets a link the search already holds.
    ASSERT_EQ(search->ProcessResult(ssOodle, QString(), nullptr, QStringLiteral("Jun 10"),
                                    QStringLiteral("Stored before"),
                                    QString::fromStdString(ad + "stored.html"), 10, false, 0, 0, false,
                                    QDateTime(), QString(), QString(), QString(), QString(), nullptr),
              pprAdded);
    // A deleted link is kept in its own list; although page 1 serves that ad, it is absent from
    // the expected results.
    search->DeletedResults().Add(QString::fromStdString(ad + "deleted.html"));
    search->SaveToDB();
    const qint32 id = search->ID();
    // Dropping the search and reopening the store makes the run start from what was saved, not
    // from the search still in memory.
    search.reset();
    fWorld.ReopenStore();
    search = TSearch::Create(fWorld.fServices, id);
    ASSERT_EQ(search->ResultsCount(), 1);

    // Browsing categories: the filter drops what it would hide.
    search->SetOnlyCatListings(true);
    TFilterQuery& query = search->Filter().TempQuery();
    query.SetFilterBy(fbCaption);
    query.SetIsNOT(true);
    query.SetText(QStringLiteral("hatchback"));
    search->Filter().PostTempQuery(true);
    search->SetFillInLV(true);
    TTestSiteSearch& oodle = TestSite(*search, ssOodle);
    // Paths carry no page number; with Pages = 3 each gets "&page=N" appended, as the Civic's
    // search URL shows. The progress denominator is 2 paths × 3 pages = 6.
    oodle.Paths = {QStringLiteral("/list?q=cars"), QStringLiteral("/list?q=bikes")};
    oodle.Pages = 3;

    TWindowLog log;
    log.Attach(*search);
    // Run as not called by the user; the notice counts below are for that case.
    RunToEnd(*search, log, false);

    EXPECT_EQ(log.started, 1);
    EXPECT_EQ(log.stopped, 1);
    EXPECT_EQ(log.stoppedOffUiThread, 0);
    EXPECT_EQ(log.progressOffUiThread, 0);
    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(search->Searching());
    EXPECT_EQ(search->View(), nullptr);
    // One progress report per request, index / count, never 1.
    EXPECT_EQ(log.progress, (std::vector<double>{0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6}));

    // Page 2 of the bikes had no ads, so page 3 was never asked for.
    EXPECT_EQ(fSite.Hits("cars", 3), 1);
    EXPECT_EQ(fSite.Hits("bikes", 2), 1);
    EXPECT_EQ(fSite.Hits("bikes", 3), 0);

    const QStringList expected{QString::fromStdString(ad + "stored.html"),
                               QString::fromStdString(ad + "1.html"), QString::fromStdString(ad + "4.html"),
                               QString::fromStdString(ad + "6.html")};
    EXPECT_EQ(Links(search->SearchResults()), expected);
    EXPECT_EQ(search->ResultsDiscardedDueToDateRange(), 1);
    // New results went to the top of the visible list in arrival order.
    {
        // The filter's list is read under its critical section. It holds only what this run added,
        // so the stored result is missing, hence expected.mid(1).
        const TVLock lock(search->Filter().CriticalSection());
        EXPECT_EQ(Links(search->Filter().Results()), expected.mid(1));
    }
    const IEntryPtr civic = search->GetResultByLink(QString::fromStdString(ad + "1.html"));
    EXPECT_EQ(civic->GetSearchUrl(), QStringLiteral("http://%1/list?q=cars&page=1").arg(fSite.HostAndPort()));
    EXPECT_EQ(civic->GetLocationString(), "New York City - New York - united states");
    EXPECT_EQ(civic->GetCategoryString(), "cars+trucks - for sale/wanted");
    EXPECT_TRUE(civic->GetNew());
    EXPECT_TRUE(civic->GetIncludeInEmailDigest());
    EXPECT_TRUE(search->NewResultsAvailableFromLastSearch());
    EXPECT_EQ(fNotices[nsSearchFinished], 1);
    EXPECT_EQ(fNotices[nsSearching], 0);

    // Saved and reloaded again, so results, flags and deleted links must survive the store
    // unchanged.
    search->SaveToDB();
    fWorld.ReopenStore();
    const TSearchPtr reloaded = TSearch::Create(fWorld.fServices, id);
    EXPECT_EQ(Json(reloaded->SearchResults()), Json(search->SearchResults()));
    EXPECT_EQ(reloaded->DeletedResults().CreateStringsCopy(), search->DeletedResults().CreateStringsCopy());

    // A cloned search starts with a copy of the results. Clearing and saving the clone leaves the
    // original's four both in memory and in the store, while the clone gets its own ID with none.
    const TSearchPtr clone = reloaded->Clone();
    EXPECT_EQ(Json(clone->SearchResults()), Json(reloaded->SearchResults()));
    clone->ClearResults(true);
    clone->SetName(QStringLiteral("copy"));
    clone->SaveToDB();
    EXPECT_EQ(reloaded->ResultsCount(), 4);
    EXPECT_EQ(TSearch::Create(fWorld.fServices, id)->ResultsCount(), 4);
    EXPECT_EQ(TSearch::Create(fWorld.fServices, clone->ID())->ResultsCount(), 0);
}

TEST_F(SearchRunPeer, RequestBookkeepingAndErrors) {
    fSite.SetPage("a", 1, "ad|Jun 14|first|/a/1.html|1\n");
    fSite.SetPage("a", 2, "nothing here\n");
    fSite.SetPage("a", 3, "ad|Jun 14|third|/a/3.html|1\n");
    fSite.SetPage("proxy", 1,
                  "<html>The proxy server is refusing connections: check the proxy settings</html>");
    const QString oodle = SiteSearchName(ssOodle);
    struct TCase {
        const char* what;
        QStringList paths;
        int pages;
        bool multiplePages;
        int requestsOfA[3];
        QStringList errors;
    } cases[] = {
        {"the same page twice is fetched once", {"/list?q=a", "/list?q=a"}, 1, true, {1, 0, 0}, {}},
        {"an empty page stops its base link", {"/list?q=a"}, 3, true, {1, 1, 0}, {}},
        {"without multiple pages every page is asked for", {"/list?q=a"}, 3, false, {1, 1, 1}, {}},
        {"3 of 4 failing",
         {"/list?q=a", "/fail?n=1", "/fail?n=2", "/fail?n=3"},
         1,
         true,
         {1, 0, 0},
         {QStringLiteral("75% of the ") + oodle +
          QStringLiteral(" search requests failed. Please check your Internet connection or if ") + oodle +
          QStringLiteral(
              " hasn't temporarily blocked your IP. \r\n\r\nThey can temporarily block your IP if you are "
              "making too many requests in too short period of time. This can be solved by waiting for "
              "the IP to get unblocked, changing your IP or using proxies ")}},
        {"2 of 4 failing", {"/list?q=a", "/list?q=a&x=1", "/fail?n=1", "/fail?n=2"}, 1, true, {2, 0, 0}, {}},
        {"a proxy's error page",
         {"/list?q=proxy"},
         1,
         true,
         {0, 0, 0},
         {QStringLiteral(
              "Could not open URL: \"http://%1/list\". \r\nCheck if any proxy servers are properly "
              "configured.")
              .arg(fSite.HostAndPort())}},
    };
    for (const TCase& c : cases) {
        // Hits accumulate on the shared server across cases, so each case compares against the
        // counts taken before it.
        const int before[3] = {fSite.Hits("a", 1), fSite.Hits("a", 2), fSite.Hits("a", 3)};
        // A new search and log per case, so errors and stops never carry over from the previous
        // case.
        TSearchPtr search = NewSearch({ssOodle});
        TTestSiteSearch& site = TestSite(*search, ssOodle);
        site.Paths = c.paths;
        site.Pages = c.pages;
        site.MultiplePages = c.multiplePages;
        TWindowLog log;
        log.Attach(*search);
        RunToEnd(*search, log);
        for (int page = 0; page < 3; ++page) {
            EXPECT_EQ(fSite.Hits("a", page + 1) - before[page], c.requestsOfA[page])
                << c.what << ", page " << page + 1;
        }
        EXPECT_EQ(log.Errors(), c.errors) << c.what;
        EXPECT_EQ(log.stopped, 1) << c.what;
    }
}

// A path with PostFields is sent as a POST; the server turns item=lamp into one ad with the link
// /posted/lamp.html.
TEST_F(SearchRunPeer, FormRequestsArePosted) {
    TSearchPtr search = NewSearch({ssOodle});
    TTestSiteSearch& site = TestSite(*search, ssOodle);
    site.Paths = {QStringLiteral("/list")};
    site.PostFields = {QStringLiteral("item=lamp")};
    TWindowLog log;
    log.Attach(*search);
    RunToEnd(*search, log);
    EXPECT_EQ(Links(search->SearchResults()),
              QStringList{QStringLiteral("http://%1/posted/lamp.html").arg(fSite.HostAndPort())});
}

TEST_F(SearchRunPeer, AFailedFormRequestIsCountedAndItsCauseLogged) {
    // Captures log messages down to debug level for the whole test, so the logged cause of the
    // failed POST can be searched for.
    const TLogCapture log(llDebug);
    TSearchPtr search = NewSearch({ssOodle});
    TTestSiteSearch& site = TestSite(*search, ssOodle);
    // POST /fail answers 503, so the single request fails and makes up 100% of the requests.
    site.Paths = {QStringLiteral("/fail")};
    site.PostFields = {QStringLiteral("item=lamp")};
    TWindowLog window;
    window.Attach(*search);
    RunToEnd(*search, window);
    EXPECT_EQ(search->ResultsCount(), 0);
    // One request, failed: the failure summary says so, and the log says why.
    ASSERT_EQ(window.Errors().size(), 1);
    EXPECT_TRUE(window.Errors()[0].startsWith(QStringLiteral("100% of the ")))
        << window.Errors()[0].toStdString();
    const QStringList causes = log.Messages().filter(QStringLiteral("form request"));
    ASSERT_EQ(causes.size(), 1) << log.Text().toStdString();
    EXPECT_TRUE(causes[0].contains(SiteSearchName(ssOodle)));
    EXPECT_TRUE(
        causes[0].contains(QStringLiteral("Could not POST URL: http://%1/fail").arg(fSite.HostAndPort())))
        << causes[0].toStdString();
    EXPECT_TRUE(causes[0].contains(QStringLiteral("503"))) << causes[0].toStdString();
}

TEST_F(SearchRunPeer, AnEngineThatCannotMakeItsRequestsSaysSo) {
    TSearchPtr search = NewSearch({ssOodle, ssEBay});
    // Oodle cannot build its requests, but eBay still runs: the run ends once, with one error and
    // eBay's one result.
    TestSite(*search, ssOodle).LinksError = QStringLiteral("the category has no code for this place");
    fSite.SetPage("e", 1, "ad|Jun 14|from ebay|/e/1.html|1\n");
    TestSite(*search, ssEBay).Paths = {QStringLiteral("/list?q=e")};
    TWindowLog log;
    log.Attach(*search);
    RunToEnd(*search, log);
    ASSERT_EQ(log.Errors().size(), 1);
    EXPECT_TRUE(log.Errors()[0].contains(QStringLiteral("the category has no code for this place")));
    EXPECT_EQ(log.stopped, 1);
    EXPECT_EQ(search->ResultsCount(), 1);
}

TEST_F(SearchRunPeer, RunsWithoutSitesOrCategories) {
    // No enabled site: the run ends at once and the window hears of it once.
    TSearchPtr search = NewSearch({});
    TWindowLog log;
    log.Attach(*search);
    RunToEnd(*search, log);
    EXPECT_EQ(log.started, 1);
    EXPECT_EQ(log.stopped, 1);
    EXPECT_FALSE(search->Searching());

    // No category: nothing happens at all.
    TSearchPtr none = NewSearch({ssOodle});
    // Without a category, Search returns without starting anything, so no stop is waited for and a
    // null view is never used.
    none->SetCategories({});
    TWindowLog noneLog;
    noneLog.Attach(*none);
    none->Search(nullptr, true, false);
    EXPECT_EQ(noneLog.started, 0);
    EXPECT_FALSE(none->Searching());
}

TEST_F(SearchRunPeer, ARunEndsOnceWhenOneSiteEndsAtOnceAndOthersTakeLonger) {
    fSite.SetPage("slow", 1, "ad|Jun 14|slow one|/s/1.html|1\n");
    // Slows eBay's page, so Oodle, which has no paths, finishes long before eBay.
    fSite.SetDelay(300ms);
    for (int round = 0; round < 2; ++round) {
        TSearchPtr search = NewSearch({ssOodle, ssEBay});
        // Oodle starts first and has nothing to ask: its thread is given the time to end while eBay
        // is still being started (it cannot end before, as the run is still starting).
        TBaseSiteSearch* oodle = search->SiteSearch(ssOodle);
        // BeforeStart runs as eBay is being started. It waits up to 1 s for Oodle to stop, then 50
        // ms more, so Oodle's end falls inside the start of the run.
        TestSite(*search, ssEBay).BeforeStart = [oodle] {
            WaitFor([oodle] { return !oodle->Searching(); }, 1s);
            QThread::msleep(50);
        };
        TestSite(*search, ssEBay).Paths = {QStringLiteral("/list?q=slow")};
        TWindowLog log;
        log.Attach(*search);
        RunToEnd(*search, log, false);
        EXPECT_EQ(log.stopped, 1) << round;
        // The end came after eBay's result, not when Oodle ended.
        EXPECT_EQ(log.resultsAtStop, 1) << round;
    }
    // Two rounds, each run as not called by the user, give two finished notices.
    EXPECT_EQ(fNotices[nsSearchFinished], 2);
}

TEST_F(SearchRunPeer, TwoSearchesOnOneSiteShareItsClientAndItsPacing) {
    // The pauses pass on a manual clock, which only the client's waits move.
    const TManualClockScope clock;
    // With a pause of 1, the checks below expect arrivals at least 1000 ms apart on the manual
    // clock.
    fSiteClients[ssOodle]->SetSleepTimeout(1);
    for (int page = 1; page <= 3; ++page) {
        fSite.SetPage("x", page,
                      "ad|Jun 14|x " + std::to_string(page) + "|/x/" + std::to_string(page) + ".html|1\n");
        fSite.SetPage("y", page,
                      "ad|Jun 14|y " + std::to_string(page) + "|/y/" + std::to_string(page) + ".html|1\n");
    }
    TSearchPtr first = NewSearch({ssOodle});
    TSearchPtr second = NewSearch({ssOodle});
    TestSite(*first, ssOodle).Paths = {QStringLiteral("/list?q=x")};
    TestSite(*first, ssOodle).Pages = 3;
    TestSite(*second, ssOodle).Paths = {QStringLiteral("/list?q=y")};
    TestSite(*second, ssOodle).Pages = 3;
    TWindowLog firstLog;
    TWindowLog secondLog;
    firstLog.Attach(*first);
    secondLog.Attach(*second);
    // Both searches are started without RunToEnd so that they run at the same time on the same
    // site's client.
    first->Search(nullptr, true, false);
    second->Search(nullptr, true, false);
    ASSERT_TRUE(WaitFor([&] { return firstLog.stopped == 1 && secondLog.stopped == 1; }, kLongWait));
    first->WaitForSiteSearches();
    second->WaitForSiteSearches();
    EXPECT_EQ(first->ResultsCount(), 3);
    EXPECT_EQ(second->ResultsCount(), 3);

    // One request at a time, each at least the client's pause after the one before.
    EXPECT_EQ(fSite.MaxActive(), 1);
    const auto arrivals = fSite.Arrivals();
    ASSERT_EQ(arrivals.size(), 6u);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        EXPECT_GE(arrivals[i] - arrivals[i - 1], 1000) << i;
    }
}

TEST_F(SearchRunPeer, StoppingARunEndsEveryThreadAndLosesNothing) {
    for (int page = 1; page <= 20; ++page) {
        fSite.SetPage("slow", page,
                      "ad|Jun 14|slow " + std::to_string(page) + "|/s/" + std::to_string(page) + ".html|1\n");
        fSite.SetPage("other", page,
                      "ad|Jun 14|other " + std::to_string(page) + "|/o/" + std::to_string(page) +
                          ".html|1\n");
    }
    TSearchPtr search = NewSearch({ssOodle, ssEBay});
    // A result saved before the run, which must still be first after stopping and reloading.
    ASSERT_EQ(search->ProcessResult(ssOodle, QString(), nullptr, QString(), QStringLiteral("kept"),
                                    QStringLiteral("http://h.example/kept.html"), 1, false, 0, 0, false,
                                    QDateTime(), QString(), QString(), QString(), QString(), nullptr),
              pprAdded);
    search->SaveToDB();
    TestSite(*search, ssOodle).Paths = {QStringLiteral("/list?q=slow")};
    TestSite(*search, ssOodle).Pages = 20;
    TestSite(*search, ssEBay).Paths = {QStringLiteral("/list?q=other")};
    TestSite(*search, ssEBay).Pages = 20;
    // With 400 ms per page and up to 40 pages, the run is still busy when it is stopped after the
    // third result.
    fSite.SetDelay(400ms);
    TWindowLog log;
    log.Attach(*search);
    search->Search(std::make_shared<TTestView>(), true, false);
    ASSERT_TRUE(WaitFor([&] { return search->ResultsCount() >= 3; }, kLongWait));
    // The run is stopped by the test, not by its sites ending.
    search->StopSearch();
    EXPECT_EQ(search->View(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return log.stopped == 1; }, kLongWait));
    search->WaitForSiteSearches();
    EXPECT_FALSE(search->Searching());
    for (TBaseSiteSearch* site : search->SiteSearches()) {
        EXPECT_FALSE(site->Searching());
    }
    // Stopped, not failed: no failure summary.
    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join(QLatin1Char('\n')).toStdString();
    const int found = search->ResultsCount();
    // At most 1 kept result plus 20 pages from each site, i.e. 41; fewer shows the stop cut the
    // run short.
    EXPECT_LT(found, 41);

    search->SaveToDB();
    fWorld.ReopenStore();
    const TSearchPtr reloaded = TSearch::Create(fWorld.fServices, search->ID());
    EXPECT_EQ(Json(reloaded->SearchResults()), Json(search->SearchResults()));
    EXPECT_EQ(reloaded->SearchResults().front()->GetLink(), "http://h.example/kept.html");

    // A stopped search runs again.
    fSite.SetDelay(0ms);
    TestSite(*search, ssOodle).Pages = 2;
    TestSite(*search, ssEBay).Pages = 2;
    RunToEnd(*search, log);
    EXPECT_EQ(log.stopped, 2);
}

TEST_F(SearchRunPeer, StoppingDuringASlowPageEndsTheRunWithoutWaitingForThePage) {
    fSite.SetPage("slow", 1, "ad|Jun 14|too late|/s/1.html|1\n");
    // The server handler would sleep for the whole delay; only the destructor's fStopping cuts it
    // short.
    fSite.SetDelay(60s); // far beyond the client's read time-out of 30 s
    TSearchPtr search = NewSearch({ssOodle});
    TestSite(*search, ssOodle).Paths = {QStringLiteral("/list?q=slow")};
    TWindowLog log;
    log.Attach(*search);
    search->Search(std::make_shared<TTestView>(), true, false);
    // Stops only once the request has reached the server, so it is the transfer in flight that
    // must be abandoned.
    ASSERT_TRUE(WaitFor([&] { return fSite.Arrivals().size() == 1; }, kLongWait));
    const auto stoppedAt = std::chrono::steady_clock::now();
    search->StopSearch();
    ASSERT_TRUE(WaitFor([&] { return log.stopped == 1; }, kLongWait));
    search->WaitForSiteSearches();
    // The transfer is abandoned within about a second; half the read time-out leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, 15s);
    // The abandoned request is neither a result nor a failure.
    EXPECT_EQ(search->ResultsCount(), 0);
    EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join(QLatin1Char('\n')).toStdString();
}
