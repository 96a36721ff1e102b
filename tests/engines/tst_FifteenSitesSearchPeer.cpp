// One search ticking all fifteen sites, made with the program's own table of engines and the options
// the window offers for them, against one local server that plays every site: each site's engine
// runs and its entries arrive in the one result list, and the fifteen ticks are kept through the
// store. This is the proof that every engine is wired in.
#include "ClassifiedsTestSupport.h"
#include "HttpTestPeers.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "uBackpageCategory.h"
#include "uBaseSiteSearch.h"
#include "uEntry.h"
#include "uObjectsStorage.h"
#include "uPlaces.h"
#include "uSharedClients.h"
#include "uSiteCategories.h"
#include "uSiteEngines.h"
#include "uSiteHosts.h"
#include "uSiteOptionsTable.h"
#include "uVSUser.h"
#include "uZipCodes.h"

#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// Every site on one server, told apart by the first label of the host and the path.
class TFifteenSitesServer {
public:
    TFifteenSitesServer() {
        const auto answer = [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            Answer(aRequest, aResponse);
        };
        fServer.Server().Get(".*", answer);
        fServer.Server().Post(".*", answer);
        fServer.Start();
        const QString local = fServer.HostAndPort();
        const QString domain = QStringLiteral("localhost:") + QString::number(fServer.Port());
        for (int site = 0; site < kSiteCount; ++site) {
            // Backpage's camera icon stays on its own host: the pages carry it as they are.
            OverrideSiteHosts(site, {local, domain, site == ssBackpage ? SiteImageHost(ssBackpage) : local});
        }
    }
    ~TFifteenSitesServer() { ResetSiteHosts(); }

    QStringList Requests() const {
        const QMutexLocker lock(&fMutex);
        return fRequests;
    }

private:
    void Answer(const httplib::Request& aRequest, httplib::Response& aResponse) {
        const QString host = QString::fromStdString(aRequest.get_header_value("Host"));
        const QString target = QString::fromStdString(aRequest.target);
        const QString path = QString::fromStdString(aRequest.path);
        const QString label = host.section(QLatin1Char('.'), 0, 0);
        {
            const QMutexLocker lock(&fMutex);
            fRequests << QString::fromStdString(aRequest.method) + QLatin1Char(' ') + host + target;
        }
        static const std::map<QString, QString> byPath = {
            {QStringLiteral("/classified-ads/"), QStringLiteral("ebay/feed-177.rss")},
            {QStringLiteral("/search.rss"), QStringLiteral("classifiedads/feed.rss")},
            {QStringLiteral("/cars-for-sale/searchresults.xhtml"), QStringLiteral("autotrader/results.html")},
            {QStringLiteral("/ajax/listingsapi/1.0/search"), QStringLiteral("carscom/listings.html")},
            {QStringLiteral("/boats/search/boats_search.html"), QStringLiteral("boatscom/results.html")},
            {QStringLiteral("/Cars-Trucks-/6001/i.html"), QStringLiteral("ebaymotors/results.html")},
            {QStringLiteral("/missing-pets.cfm"), QStringLiteral("pets/lostmydoggie.html")},
            {QStringLiteral("/lost-dogs.php"), QStringLiteral("pets/fidofinder.html")},
            {QStringLiteral("/lost-cats.php"), QStringLiteral("pets/tabbytracker.html")},
            {QStringLiteral("/index.php"), QStringLiteral("pets/foundandlostpets.html")},
            {QStringLiteral("/"), QStringLiteral("pets/lostpetatlas.html")},
        };
        QString fixture;
        if (path.startsWith(QLatin1String("/search/"))) {
            fixture = QStringLiteral("craigslist/results.html");
        } else if (path.startsWith(QLatin1String("/BicyclesForSale/"))) {
            fixture = label == QLatin1String("newyork") ? QStringLiteral("backpage/results.html")
                                                        : QStringLiteral("backpage/no-results.html");
        } else if (label == QLatin1String("merchandise")) {
            fixture = QStringLiteral("oodle/feed.rss");
        } else if (path.startsWith(QLatin1String("/search-results/"))) {
            fixture = QStringLiteral("boattrader/results.html");
        } else if (const auto found = byPath.find(path); found != byPath.end()) {
            fixture = found->second;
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

class FifteenSitesSearchPeer : public ::testing::Test {
protected:
    FifteenSitesSearchPeer()
        : fPlaces(TPlaces::CreateFromFile(FixturePath(QStringLiteral("classifieds/Places.xml"))))
        , fCategories(
              std::make_unique<TCategories>(FixturePath(QStringLiteral("fifteen/Categories.xml")), nullptr))
        , fBackpageCategories(
              std::make_unique<TSiteCategories>(FixturePath(QStringLiteral("classifieds/cats-bckpg.xml")),
                                                CategoryClassOf<TBackpageCategory>()))
        , fZipCodes(std::make_unique<TZIPCodes>(FixturePath(QStringLiteral("search/ZipCodes.txt"))))
        , fServices(std::make_shared<TSearchServices>()) {
        fServices->Places = fPlaces.get();
        fServices->Categories = fCategories.get();
        fServices->BackpageCategories = fBackpageCategories.get();
        fServices->ZIPCodes = fZipCodes.get();
        fServices->SiteSearchFactory = CreateSiteSearch;
    }
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fStorePath = fDir.filePath(QStringLiteral("object_storage.cur"));
        storetest::CopyTemplateStore(fStorePath);
        fStorage = std::make_unique<TObjectsStorage>(fStorePath);
        fServices->Storage = fStorage.get();
        fServices->CurrentUser = &fUser;
        fClients = std::make_shared<TSharedHttpClients>();
        SetCurrentSharedHttpClients(fClients);
        TSharedClientsSettings settings;
        settings.DataFolder = fDir.path();
        fClients->FillSessionClients(settings);
        // CarsCom's page comes straight from the server here, as the browser would show it; the
        // browser itself is the CarsCom browser test's part.
        fClients->SetSiteClient(ssCarsCom, std::make_shared<TVHttpClient>(nullptr, false, false, 1,
                                                                          TSharedHttpClients::kReadTimeout));
    }
    void TearDown() override {
        SetCurrentSharedHttpClients(nullptr);
        fClients->Clear();
        fServices->Storage = nullptr;
        QLocale::setDefault(QLocale::system());
    }

    TFifteenSitesServer fServer;
    std::unique_ptr<TPlaces> fPlaces;
    std::unique_ptr<TCategories> fCategories;
    std::unique_ptr<TSiteCategories> fBackpageCategories;
    std::unique_ptr<TZIPCodes> fZipCodes;
    std::shared_ptr<TSearchServices> fServices;
    QTemporaryDir fDir;
    QString fStorePath;
    std::unique_ptr<TObjectsStorage> fStorage;
    TVSUser fUser;
    std::shared_ptr<TSharedHttpClients> fClients;
};

TEST_F(FifteenSitesSearchPeer, EveryEngineRunsAndItsTicksAreKept) {
    TSearchPtr search = TSearch::Create(fServices);
    search->SetName(QStringLiteral("Everything in New York"));
    search->SetPagesCount(1);
    search->SetCompressedLocations({fPlaces->GetPlaceByID(1000)});
    search->SetCategories({fCategories->GetCategoryByID(32), fCategories->GetCategoryByID(52),
                           fCategories->GetCategoryByID(251), fCategories->GetCategoryByID(1)});
    // The options the window offers with every site and these categories ticked.
    TOptionConditions conditions;
    conditions.Categories = ocForSale | ocCommunity;
    conditions.Sites.fill(true);
    {
        const TVLock lock(search->CriticalSection());
        FillSearchProperties(search->PropertyContainer(), conditions, nullptr, {});
    }
    ASSERT_EQ(search->SiteSearches().size(), static_cast<std::size_t>(kSiteCount));
    for (TBaseSiteSearch* siteSearch : search->SiteSearches()) {
        siteSearch->SetDoSearch(true);
    }
    search->SaveToDB();
    const qint32 id = search->ID();
    search.reset();

    TSearchPtr loaded = TSearch::Create(fServices, id);
    for (int site = 0; site < kSiteCount; ++site) {
        const TBaseSiteSearch* siteSearch = loaded->SiteSearch(static_cast<TSiteSearchEnum>(site));
        EXPECT_TRUE(siteSearch != nullptr && siteSearch->DoSearch()) << "site " << site;
    }
    loaded->Search(nullptr, true, false);
    loaded->WaitForSiteSearches();
    EXPECT_FALSE(loaded->Searching());

    std::map<int, int> entriesBySite;
    for (const IEntryPtr& entry : loaded->SearchResults()) {
        ++entriesBySite[entry->GetFromSite()];
    }
    for (int site = 0; site < kSiteCount; ++site) {
        EXPECT_GT(entriesBySite[site], 0) << "no entries from site " << site << "\n"
                                          << fServer.Requests().join('\n').toStdString();
    }
}

} // namespace
