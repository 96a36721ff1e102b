// One search ticking all fifteen sites, made with the program's own table of engines and the options
// the window offers for them, against one local server that plays every site: each site's engine
// runs and its entries arrive in the one result list, and the fifteen ticks are kept through the
// store. This is the proof that every engine is wired in. The same search over small pages made per
// site shows how the links of every engine's ads are kept: made absolute by one rule, and only web
// pages.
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
    // Pages served instead of fixtures, by the fixture's path.
    void SetPages(std::map<QString, QString> aPages) {
        const QMutexLocker lock(&fMutex);
        fPages = std::move(aPages);
    }
    QString HostAndPort() const { return fServer.HostAndPort(); }
    int Port() const { return fServer.Port(); }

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
        QString page;
        {
            const QMutexLocker lock(&fMutex);
            if (const auto served = fPages.find(fixture); served != fPages.end()) {
                page = served->second;
            }
        }
        if (page.isEmpty()) {
            page = ReadFixture(fixture);
        }
        aResponse.set_content(page.toStdString(), "text/html; charset=utf-8");
    }

    TLocalHttpServer fServer;
    mutable QMutex fMutex;
    QStringList fRequests;
    std::map<QString, QString> fPages;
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

    // A search of New York City in bicycles, cars, boats and pets on every site, with the options
    // the window offers with every site and these categories ticked.
    TSearchPtr EverySiteSearch() const {
        TSearchPtr search = TSearch::Create(fServices);
        search->SetName(QStringLiteral("Everything in New York"));
        search->SetPagesCount(1);
        search->SetCompressedLocations({fPlaces->GetPlaceByID(1000)});
        search->SetCategories({fCategories->GetCategoryByID(32), fCategories->GetCategoryByID(52),
                               fCategories->GetCategoryByID(251), fCategories->GetCategoryByID(1)});
        TOptionConditions conditions;
        conditions.Categories = ocForSale | ocCommunity;
        conditions.Sites.fill(true);
        {
            const TVLock lock(search->CriticalSection());
            FillSearchProperties(search->PropertyContainer(), conditions, nullptr, {});
        }
        for (TBaseSiteSearch* siteSearch : search->SiteSearches()) {
            siteSearch->SetDoSearch(true);
        }
        return search;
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
    TSearchPtr search = EverySiteSearch();
    ASSERT_EQ(search->SiteSearches().size(), static_cast<std::size_t>(kSiteCount));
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

// One site's small result page: a head, the same ad five times with the link of each kind below, and
// a tail, written from the markup of the site's fixture.
struct TLinkPageRow {
    TSiteSearchEnum Site;
    const char* Fixture; // the fixture whose requests this page answers
    const char* Head;
    const char* Ad;        // {HREF}, {TITLE} and {N}, the ad's number
    const char* Separator; // between two ads
    const char* Tail;
    const char* Path; // the ad's path on the site, with {N}
    // The label of the request's host ("newyork" for "newyork.localhost:<port>") that a relative
    // link is put after, or nullptr for the site's host.
    const char* RequestLabel;
    // The link the engine makes from the ad's number whatever the page links to, on the site's
    // host, with {N}; nullptr for the engines that take the page's link.
    const char* Made;
};

// The five kinds of link: a path without a scheme, a scheme-relative one, an https one and two that
// name no web page. The last two are never kept.
const char* const kLinkKinds[] = {"{PATH}", "//ads.example{PATH}", "https://ads.example{PATH}",
                                  "javascript:open('{PATH}')", "file:///tmp{PATH}"};

const char* const kRss = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>\n";
const char* const kRssItem = "<item><title>{TITLE}</title><link>{HREF}</link>"
                             "<pubDate>Sat, 12 Dec 2026 08:00:00 GMT</pubDate></item>\n";
const char* const kRssEnd = "</channel></rss>\n";

const TLinkPageRow kLinkPages[] = {
    {ssCraigslist, "craigslist/results.html",
     "<html><body><span class=\"rangeFrom\">1</span> - <span class=\"rangeTo\">5</span>\n<div "
     "class=\"content\">\n",
     "<p class=\"row\"><span class=\"pl\"><a href=\"{HREF}\" class=\"hdrlnk\">{TITLE}</a></span></p>\n", "",
     "</div><footer></footer></body></html>", "/cl/{N}.html", "newyork", nullptr},
    {ssBackpage, "backpage/results.html", "<html><body><div class=\"date\">Mon. Jan. 5</div>\n",
     "<div class=\"cat\"><span class=\"summaryHeader\"><a href=\"{HREF}\">{TITLE}</a></span></div>\n", "",
     "<div class=\"largerResults\"></div></body></html>", "/BicyclesForSale/bike/{N}", "newyork", nullptr},
    {ssOodle, "oodle/feed.rss", kRss, kRssItem, "", kRssEnd, "/view/bike/{N}/", "merchandise", nullptr},
    // The feed's own link names the category asked for, as the engine checks.
    {ssEBay, "ebay/feed-177.rss",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>\n"
     "<link>http://newyork.ebayclassifieds.com/classified-ads/?catId=177&amp;output=rss</link>\n",
     kRssItem, "", kRssEnd, "/bicycles/new-york/bike/{N}/", "newyork", nullptr},
    {ssCarsCom, "carscom/listings.html", "<html><body><pre>{\"listingResults\":[",
     "{\"vehicle\":{\"id\":\"{N}\",\"make\":\"Toyota\",\"model\":\"Camry\",\"trim\":\"{TITLE}\","
     "\"url\":\"{HREF}\"}}",
     ",", "]}</pre></body></html>", "/vehicle/{N}/", nullptr, "/vehicledetail/detail/{N}/overview/"},
    {ssAutotrader, "autotrader/results.html", "<html><body>\n",
     "<div class=\"listing listing-findcar x\"><div class=\"listing-title\"><a href=\"{HREF}\">{TITLE}</a>"
     "</div></div>\n",
     "", "<div class=\"listing-controls bottom\"></div></body></html>",
     "/cars-for-sale/vehicledetails.xhtml?zip=62701&amp;listingId={N}", nullptr,
     "/cars-for-sale/vehicledetails.xhtml?listingId={N}"},
    {ssBoattrader, "boattrader/results.html", "<html><body>\n",
     "<div class=\"sBxS\"><div class=\"sBar\"><a href=\"{HREF}\">{TITLE}</a></div></div>\n", "",
     "<div class=\"gdBxSrch sPag\"></div></body></html>", "/boat/{N}/", nullptr, nullptr},
    {ssBoatsCom, "boatscom/results.html", "<html><body>\n",
     "<div id=\"searchResultsDetailsRow\"><div id=\"searchResultsDetailsRowTitle\"><a href=\"{HREF}\">{TITLE}"
     "</a></div></div>\n",
     "", "<div class=\"searchResultsNav\"></div></body></html>", "/power-boats/{N}/", nullptr, nullptr},
    {ssEbayMotors, "ebaymotors/results.html", "<html><body><div id=\"ResultSet\">\n",
     "<a name=\"item{N}\"></a>\n<table class=\"li\"><tr><td class=\"dtl\">"
     "<div class=\"ttl\"><a href=\"{HREF}\">{TITLE}</a></div></td></tr></table>\n<div class=\"hr\"></div>\n",
     "", "</div><table class=\"pager\"><tr><td></td></tr></table></body></html>", "/itm/car/{N}", nullptr,
     nullptr},
    {ssLostMyDoggie, "pets/lostmydoggie.html", "<html><body><table>\n",
     "<tr class=\"normal-black-14\"><td></td><td><a href=\"{HREF}\">{TITLE}</a></td>"
     "<td>Mutt</td><td>Male</td><td>Springfield</td></tr>\n",
     "", "</table></body></html>", "/missing-pet-detail.cfm?PetID={N}", nullptr, nullptr},
    {ssFidoFinder, "pets/fidofinder.html", "<html><body>\n",
     "<div class=\"resultsrow\"><div class=\"resultsname\"><a href=\"{HREF}\" title=\"{TITLE}\">Rex</a></div>"
     "</div>\n",
     "", "<div class=\"resultsnav\"></div></body></html>", "/lost-dog-detail.php?id={N}", nullptr, nullptr},
    {ssTabbyTracker, "pets/tabbytracker.html", "<html><body><table>\n",
     "<tr height=\"30\"><td class=\"resultscell\"></td><td class=\"resultscell\"><a href=\"{HREF}\" "
     "title=\"{TITLE}\">Tom</a></td></tr>\n",
     "", "</table></body></html>", "/lost-cat-detail.php?id={N}", nullptr, nullptr},
    {ssFoundAndLostPets, "pets/foundandlostpets.html", "<html><body><table>\n",
     "<tr class=\"add_even\"><td>1</td><td>03-15-2013<br/>ID : {N}</td><td>Lost</td><td>Dog</td><td>x</td>"
     "<td>no photo</td><td>-</td><td>-</td><td>-</td>"
     "<td><b>{TITLE}</b> <a href=\"{HREF}\">more</a></td></tr>\n",
     "", "</table></body></html>", "/pet/{N}", nullptr, "/index.php?item=view_class&id={N}"},
    {ssLostPetAtlas, "pets/lostpetatlas.html", "<html><body><table><tbody>\n",
     "<tr class=\"odd\"><td class=\"views-field views-field-title\">"
     "<a href=\"{HREF}\">{TITLE}</a></td></tr>\n",
     "", "</tbody></table></body></html>", "/pets/{N}", nullptr, nullptr},
    {ssClassifiedAds, "classifiedads/feed.rss", kRss, kRssItem, "", kRssEnd, "/bicycles/{N}", nullptr,
     nullptr},
};

// The ad number of a site's link kind (0 to 4): unique over the whole search.
int AdNumber(TSiteSearchEnum aSite, int aKind) {
    return 100 * (aSite + 1) + aKind + 1;
}

QString Filled(QString aTemplate, int aNumber) {
    return aTemplate.replace(QStringLiteral("{N}"), QString::number(aNumber));
}

QString LinkPage(const TLinkPageRow& aRow) {
    QStringList ads;
    for (int kind = 0; kind < 5; ++kind) {
        const int number = AdNumber(aRow.Site, kind);
        QString href = QString::fromLatin1(kLinkKinds[kind]);
        href.replace(QStringLiteral("{PATH}"), Filled(QString::fromLatin1(aRow.Path), number));
        QString ad = Filled(QString::fromLatin1(aRow.Ad), number);
        ad.replace(QStringLiteral("{HREF}"), href);
        ad.replace(QStringLiteral("{TITLE}"), QStringLiteral("Link kind %1 of %2").arg(kind).arg(number));
        ads << ad;
    }
    return QString::fromLatin1(aRow.Head) + ads.join(QString::fromLatin1(aRow.Separator)) +
           QString::fromLatin1(aRow.Tail);
}

TEST_F(FifteenSitesSearchPeer, EveryEnginesLinksAreMadeAbsoluteByOneRuleAndOnlyWebPagesAreKept) {
    ASSERT_EQ(std::size(kLinkPages), static_cast<std::size_t>(kSiteCount));
    std::map<QString, QString> pages;
    for (const TLinkPageRow& row : kLinkPages) {
        pages[QString::fromLatin1(row.Fixture)] = LinkPage(row);
    }
    fServer.SetPages(std::move(pages));

    TSearchPtr search = EverySiteSearch();
    search->Search(nullptr, true, false);
    search->WaitForSiteSearches();
    std::map<int, QStringList> linksBySite;
    for (const IEntryPtr& entry : search->SearchResults()) {
        linksBySite[entry->GetFromSite()] << entry->GetLink();
    }

    const QString siteHost = fServer.HostAndPort();
    const QString domain = QStringLiteral("localhost:") + QString::number(fServer.Port());
    for (const TLinkPageRow& row : kLinkPages) {
        SCOPED_TRACE(SiteSearchName(row.Site).toStdString());
        QStringList expected;
        for (int kind = 0; kind < 5; ++kind) {
            const QString path = Filled(QString::fromLatin1(row.Path), AdNumber(row.Site, kind));
            if (row.Made) {
                expected << QStringLiteral("http://") + siteHost +
                                Filled(QString::fromLatin1(row.Made), AdNumber(row.Site, kind));
            } else if (kind == 0) {
                const QString host = row.RequestLabel
                                         ? QString::fromLatin1(row.RequestLabel) + QLatin1Char('.') + domain
                                         : siteHost;
                expected << QStringLiteral("http://") + host + path;
            } else if (kind == 1) {
                // The page came over http.
                expected << QStringLiteral("http://ads.example") + path;
            } else if (kind == 2) {
                expected << QStringLiteral("https://ads.example") + path;
            }
        }
        QStringList links = linksBySite[row.Site];
        links.sort();
        expected.sort();
        EXPECT_EQ(links.join(QLatin1Char('\n')).toStdString(),
                  expected.join(QLatin1Char('\n')).toStdString());
    }
}

} // namespace
