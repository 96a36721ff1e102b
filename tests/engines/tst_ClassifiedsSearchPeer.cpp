// One search over several sites against a local server that plays Craigslist, Backpage, Oodle,
// eBay Classifieds and ClassifiedAds: each ticked site's engine runs, every site's ads arrive in the
// one result list, the ticks survive saving and loading the search, and a second run adds nothing.
#include "ClassifiedsTestSupport.h"
#include "HttpTestPeers.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "uBaseSiteSearch.h"
#include "uEntry.h"
#include "uObjectsStorage.h"
#include "uSharedClients.h"
#include "uSiteHosts.h"
#include "uVSUser.h"

#include <QMutex>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

// The test also checks that, after loading, exactly these sites are ticked and no others.
const std::vector<TSiteSearchEnum> kTickedSites = {ssCraigslist, ssBackpage, ssOodle, ssEBay,
                                                   ssClassifiedAds};

// Every site on one server; a request is told apart by its host's first label and its path.
class TClassifiedsServer {
public:
    // One handler takes every GET. Hosts are overridden after Start() so the chosen port is known,
    // and only the ticked sites are redirected.
    TClassifiedsServer() {
        fServer.Server().Get(".*", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            Answer(aRequest, aResponse);
        });
        fServer.Start();
        const QString local = QStringLiteral("127.0.0.1:") + Port();
        const QString domain = QStringLiteral("localhost:") + Port();
        for (const TSiteSearchEnum site : kTickedSites) {
            // Backpage's camera icon stays on its own host: the pages carry it as they are.
            OverrideSiteHosts(site, {local, domain, site == ssBackpage ? SiteImageHost(ssBackpage) : local});
        }
    }
    // Restores the site hosts so later tests reach their normal addresses.
    ~TClassifiedsServer() { ResetSiteHosts(); }

    QString Port() const { return QString::number(fServer.Port()); }
    // Returns a copy under the lock because the handler records requests on the server's threads.
    QStringList Requests() const {
        const QMutexLocker lock(&fMutex);
        return fRequests;
    }
    void ClearRequests() {
        const QMutexLocker lock(&fMutex);
        fRequests.clear();
    }

private:
    // The request is recorded before a fixture is chosen, so unknown paths answered with 404 are
    // listed too. Backpage gives results only for the "newyork" label. ClassifiedAds gives the
    // full feed only when "&rid=10&" appears, and the empty feed for every other region.
    void Answer(const httplib::Request& aRequest, httplib::Response& aResponse) {
        const QString host = QString::fromStdString(aRequest.get_header_value("Host"));
        const QString target = QString::fromStdString(aRequest.target);
        const QString path = QString::fromStdString(aRequest.path);
        // The first label is the host text up to the first dot, for example "newyork" from
        // "newyork.localhost:" and the port.
        const QString label = host.section(QLatin1Char('.'), 0, 0);
        {
            const QMutexLocker lock(&fMutex);
            fRequests << host + target;
        }
        QString fixture;
        if (path.startsWith(QLatin1String("/search/"))) {
            fixture = QStringLiteral("craigslist/results.html");
        } else if (path.startsWith(QLatin1String("/BicyclesForSale/"))) {
            fixture = label == QLatin1String("newyork") ? QStringLiteral("backpage/results.html")
                                                        : QStringLiteral("backpage/no-results.html");
        } else if (label == QLatin1String("merchandise")) {
            fixture = QStringLiteral("oodle/feed.rss");
        } else if (path == QLatin1String("/classified-ads/")) {
            fixture = QStringLiteral("ebay/feed-177.rss");
        } else if (path == QLatin1String("/search.rss")) {
            fixture = target.contains(QLatin1String("&rid=10&")) ? QStringLiteral("classifiedads/feed.rss")
                                                                 : QStringLiteral("classifiedads/empty.rss");
        } else {
            aResponse.status = 404;
            return;
        }
        aResponse.set_content(ReadFixture(fixture).toStdString(), "text/html; charset=utf-8");
    }

    TLocalHttpServer fServer;
    mutable QMutex fMutex;
    QStringList fRequests;
};

// SetUp copies the template store into a temporary folder and wires storage, user and shared HTTP
// clients into the world's services. fServer is declared first, so it is built before and
// destroyed after everything the searches use.
class ClassifiedsSearchPeer : public ::testing::Test {
protected:
    void SetUp() override {
        fStorePath = fDir.filePath(QStringLiteral("object_storage.cur"));
        storetest::CopyTemplateStore(fStorePath);
        fStorage = std::make_unique<TObjectsStorage>(fStorePath);
        fWorld.Services()->Storage = fStorage.get();
        fWorld.Services()->CurrentUser = &fUser;
        fClients = std::make_shared<TSharedHttpClients>();
        SetCurrentSharedHttpClients(fClients);
        TSharedClientsSettings settings;
        settings.DataFolder = fDir.path();
        fClients->FillSessionClients(settings);
    }
    // The shared clients and the storage pointer are detached here, before the members they point
    // to are destroyed.
    void TearDown() override {
        SetCurrentSharedHttpClients(nullptr);
        fClients->Clear();
        fWorld.Services()->Storage = nullptr;
    }

    // Starts the search and waits for every site search, so the results are complete when Run
    // returns.
    static void Run(TSearch& aSearch) {
        aSearch.Search(nullptr, true, false);
        aSearch.WaitForSiteSearches();
        EXPECT_FALSE(aSearch.Searching());
    }

    // The links of the search's results, by site.
    static std::map<int, QStringList> LinksBySite(const TSearch& aSearch) {
        std::map<int, QStringList> links;
        for (const IEntryPtr& entry : aSearch.SearchResults()) {
            links[entry->GetFromSite()] << entry->GetLink();
        }
        // Sorting makes the comparison independent of the order in which the sites answer.
        for (auto& [site, list] : links) {
            list.sort();
        }
        return links;
    }

    TClassifiedsServer fServer;
    QTemporaryDir fDir;
    QString fStorePath;
    std::unique_ptr<TObjectsStorage> fStorage;
    TVSUser fUser;
    TClassifiedsWorld fWorld;
    std::shared_ptr<TSharedHttpClients> fClients;
};

} // namespace

// The search is saved, released and loaded again by its id, so the ticks and selections checked
// below come from the store.
TEST_F(ClassifiedsSearchPeer, FiveSitesInOneListKeptWithTheirTicks) {
    TSearchPtr search = fWorld.NewSearch();
    search->SetName(QStringLiteral("Bikes everywhere"));
    // New York City: its own site, city, region and city host; ClassifiedAds regions are those of its
    // boroughs.
    fWorld.Select(*search, {1000}, {32});
    for (const TSiteSearchEnum site : kTickedSites) {
        search->SiteSearch(site)->SetDoSearch(true);
    }
    search->SaveToDB();
    const qint32 id = search->ID();
    search.reset();

    // The ticks come back from the store, and only those.
    TSearchPtr loaded = TSearch::Create(fWorld.Services(), id);
    // Every site index is checked: a site counts as ticked only when its search exists and
    // DoSearch() is true, and that must match membership in kTickedSites.
    for (int site = 0; site < kSiteCount; ++site) {
        const TBaseSiteSearch* siteSearch = loaded->SiteSearch(static_cast<TSiteSearchEnum>(site));
        const bool ticked = std::find(kTickedSites.begin(), kTickedSites.end(), site) != kTickedSites.end();
        EXPECT_EQ(siteSearch != nullptr && siteSearch->DoSearch(), ticked) << "site " << site;
    }

    Run(*loaded);
    const QString port = fServer.Port();
    const std::map<int, QStringList> found = LinksBySite(*loaded);
    // On failure, the server's request list is printed to show which sites were asked at all.
    ASSERT_EQ(found.size(), kTickedSites.size()) << fServer.Requests().join('\n').toStdString();
    EXPECT_FALSE(found.at(ssCraigslist).isEmpty());
    for (const QString& link : found.at(ssCraigslist)) {
        EXPECT_TRUE(link.startsWith("http://newyork.localhost:" + port + "/")) << link.toStdString();
    }
    // Backpage links keep the host the fixture page gives them, so four stay on backpage.com and
    // one is on the local server.
    EXPECT_EQ(found.at(ssBackpage),
              QStringList({"http://newyork.backpage.com/BicyclesForSale/bmx/5005",
                           "http://newyork.backpage.com/BicyclesForSale/city-bike/5002",
                           "http://newyork.backpage.com/BicyclesForSale/road-bike/5001",
                           "http://newyork.backpage.com/BicyclesForSale/tandem/5004",
                           "http://newyork.localhost:" + port + "/BicyclesForSale/kids-bike/5003"}));
    EXPECT_EQ(found.at(ssOodle),
              QStringList({"http://merchandise.oodle.com/view/folding-bike/7002/",
                           "http://merchandise.oodle.com/view/vintage-steel-frame-bike/7001/"}));
    EXPECT_EQ(found.at(ssEBay),
              QStringList(
                  {"http://newyork.ebayclassifieds.com/bicycles/new-york/mountain-bike/?ad=8001&catId=177"}));
    EXPECT_EQ(found.at(ssClassifiedAds), QStringList({"http://www.classifiedads.com/bicycles/9001",
                                                      "http://www.classifiedads.com/bicycles/9002",
                                                      "https://www.classifiedads.com/bicycles/9003"}));

    // What each site was asked for: every request once.
    QStringList requests = fServer.Requests();
    requests.sort();
    const QString local = "127.0.0.1:" + port;
    QStringList expected = {
        "merchandise.localhost:" + port + "/bicycles/new-york-ny/?s=date&v=rss&o=0",
        "newyork.localhost:" + port + "/BicyclesForSale/?page=1",
        "newyork.localhost:" + port + "/classified-ads/?catId=177&output=rss",
        "newyork.localhost:" + port + "/search/bia?sort=date",
    };
    for (const QString region : {"10", "20", "21"}) {
        expected << local + "/search.rss?cid=7&rid=" + region + "&keywords=&rdm=";
    }
    expected.sort();
    ASSERT_EQ(requests.size(), expected.size()) << requests.join('\n').toStdString();
    for (qsizetype i = 0; i < requests.size(); ++i) {
        EXPECT_TRUE(requests[i].startsWith(expected[i])) << requests[i].toStdString();
    }

    // A second run finds the same ads and adds none.
    const qsizetype count = loaded->SearchResults().size();
    fServer.ClearRequests();
    Run(*loaded);
    EXPECT_EQ(loaded->SearchResults().size(), count);
    EXPECT_EQ(fServer.Requests().size(), expected.size());
    EXPECT_EQ(LinksBySite(*loaded), found);
}
