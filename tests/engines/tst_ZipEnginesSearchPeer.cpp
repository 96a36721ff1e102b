// Whole searches of the ZIP-code engines against a local server that plays the five sites: one
// search ticking Autotrader, CarsCom, eBay Motors, BoatTrader and BoatsCom around a ZIP code gets
// each site's listings as its entries and keeps its ticks through the store; and a CarsCom search
// through the real browser helper, the site's own host name mapped to the local server, reads the
// JSON answer as the browser shows it.
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "ZipEngineTestSupport.h"
#include "uCefConsoleHttpClient.h"
#include "uObjectsStorage.h"
#include "uSharedClients.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// PointSitesHere redirects only these sites. The browser test never calls it, so ssCarsCom keeps
// its own host name there.
const TSiteSearchEnum kZipSites[] = {ssAutotrader, ssCarsCom, ssBoattrader, ssBoatsCom, ssEbayMotors};

// The five sites on one local server, told apart by the request path.
class TZipSitesServer {
public:
    // aJson: CarsCom answers with its JSON as "application/json" (for the browser), else with the
    // page a browser makes of it.
    explicit TZipSitesServer(bool aJson)
        : fJson(aJson) {
        // Every GET path goes to Answer. httplib may run the handler on its own threads, which is
        // why Answer and the readers share fMutex.
        fServer.Server().Get(".*", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            Answer(aRequest, aResponse);
        });
        // The server is started in the constructor, so it is listening before PointSitesHere or a
        // search uses its address.
        fServer.Start();
    }

    // All three host entries of each site get the same host:port, so any URL a site's engine
    // builds ends up at this server. ResetSiteHosts in TearDown undoes this.
    void PointSitesHere() const {
        const QString host = fServer.HostAndPort();
        for (const TSiteSearchEnum site : kZipSites) {
            OverrideSiteHosts(site, {host, host, host});
        }
    }
    int Port() const { return fServer.Port(); }
    QString HostAndPort() const { return fServer.HostAndPort(); }
    // The Host header and the path of every request so far, sorted.
    QStringList Requests() const {
        // Favicon requests a browser may make on its own are dropped. Sorting makes the result
        // independent of the order in which the site searches ran.
        const QMutexLocker lock(&fMutex);
        QStringList requests = fRequests;
        requests.removeIf(
            [](const QString& aRequest) { return aRequest.endsWith(QLatin1String("/favicon.ico")); });
        requests.sort();
        return requests;
    }
    // Unlike Requests, these are the raw targets with their query strings, kept in arrival order,
    // so the browser test can inspect the CarsCom query.
    QStringList Targets() const {
        const QMutexLocker lock(&fMutex);
        return fTargets;
    }

private:
    // The request is logged under the lock first, and only then is the site chosen by its path. A
    // 404 therefore still appears in Requests.
    void Answer(const httplib::Request& aRequest, httplib::Response& aResponse) {
        const QString path = QString::fromStdString(aRequest.path);
        {
            const QMutexLocker lock(&fMutex);
            fRequests << QString::fromStdString(aRequest.get_header_value("Host")) + path;
            fTargets << QString::fromStdString(aRequest.target);
        }
        QString site;
        if (path == QLatin1String("/cars-for-sale/searchresults.xhtml")) {
            site = QStringLiteral("autotrader");
        } else if (path == QLatin1String("/ajax/listingsapi/1.0/search")) {
            const QString page = SiteFixture(QStringLiteral("carscom"), QStringLiteral("listings.html"));
            // In JSON mode, the fixture is a browser's rendering of the JSON answer. The text of
            // its first pre block, with HTML entities undone, is the raw JSON, which the helper's
            // browser then shows again.
            if (fJson) {
                const QString json = UnEscapeHTML(FirstPre(page));
                aResponse.set_content(json.toStdString(), "application/json");
            } else {
                aResponse.set_content(page.toStdString(), "text/html; charset=utf-8");
            }
            // The return is needed because the shared results.html answer below would otherwise
            // overwrite this one.
            return;
        } else if (path.startsWith(QLatin1String("/search-results/"))) {
            site = QStringLiteral("boattrader");
        } else if (path == QLatin1String("/boats/search/boats_search.html")) {
            site = QStringLiteral("boatscom");
        } else if (path == QLatin1String("/Cars-Trucks-/6001/i.html")) {
            site = QStringLiteral("ebaymotors");
        } else {
            // Any other path gets a 404 with no body, so it adds no entries.
            aResponse.status = 404;
            return;
        }
        aResponse.set_content(SiteFixture(site, QStringLiteral("results.html")).toStdString(),
                              "text/html; charset=utf-8");
    }
    // Returns the text between the '>' that closes the first "<pre" tag and the last "</pre>". For
    // example, "<pre class=j>{a}</pre>" gives "{a}".
    static QString FirstPre(const QString& aPage) {
        const qsizetype open = aPage.indexOf(QLatin1Char('>'), aPage.indexOf(QLatin1String("<pre")));
        return aPage.mid(open + 1, aPage.lastIndexOf(QLatin1String("</pre>")) - open - 1);
    }

    bool fJson;
    TLocalHttpServer fServer;
    // The mutex is mutable so that the const readers Requests and Targets can lock it.
    mutable QMutex fMutex;
    // Each item is the Host header followed by the path, with no query string.
    QStringList fRequests;
    QStringList fTargets;
};

// WaitForSiteSearches blocks until the site searches end, so Searching must be false afterwards
// and the results are ready to read.
void RunSearch(TSearch& aSearch) {
    aSearch.Search(nullptr, true, false);
    aSearch.WaitForSiteSearches();
    EXPECT_FALSE(aSearch.Searching());
}

// The entries' titles, sorted, with the link of each.
QStringList Entries(const TSearch& aSearch) {
    QStringList entries;
    for (const IEntryPtr& entry : aSearch.SearchResults()) {
        entries << entry->GetName() + QStringLiteral(" | ") + entry->GetLink();
    }
    entries.sort();
    return entries;
}

// Every site search is set, not just the listed ones. Each call replaces the whole set of ticks,
// and an empty list unticks every site.
void TickOnly(TSearch& aSearch, std::initializer_list<TSiteSearchEnum> aSites) {
    for (TBaseSiteSearch* siteSearch : aSearch.SiteSearches()) {
        siteSearch->SetDoSearch(std::find(aSites.begin(), aSites.end(), siteSearch->Site()) != aSites.end());
    }
}

class ZipEnginesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed locale keeps any locale-dependent text the same on every machine. The shared
        // clients are made current so the engines use this fixture's set.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fClients = std::make_shared<TSharedHttpClients>();
        SetCurrentSharedHttpClients(fClients);
    }
    void TearDown() override {
        // This undoes SetUp and PointSitesHere: the search is released first, then the clients are
        // detached and cleared, and finally the hosts and the locale are restored.
        fSearch.reset();
        SetCurrentSharedHttpClients(nullptr);
        fClients->Clear();
        ResetSiteHosts();
        QLocale::setDefault(QLocale::system());
    }
    // A search around Springfield for cars and boats, one page per request.
    void NewSearch() {
        fSearch = fWorld.NewSearch();
        fSearch->SetName(QStringLiteral("Cars and boats"));
        fSearch->SetPagesCount(1);
        // The categories are given without places and the ZIP is 62701 with distance 25. Those
        // values appear in the requests as Zip-62701/Radius-25 and as rd=25&zc=62701.
        fWorld.Select(*fSearch, {}, {52, 251});
        fWorld.SetZip(*fSearch, QStringLiteral("62701"), 25);
    }

    TVehicleWorld fWorld;
    TSearchPtr fSearch;
    std::shared_ptr<TSharedHttpClients> fClients;
    // The temporary folder holds the clients' data and the store copy, and it is removed along
    // with the fixture.
    QTemporaryDir fData;
};

class ZipEnginesSearchPeer : public ZipEnginesFixture {};
class CarsComSearchBrowser : public ZipEnginesFixture {};

TEST_F(ZipEnginesSearchPeer, OneSearchOfTheFiveSitesAndItsTicksThroughTheStore) {
    // The server sends the browser-made page here, not JSON, because ssCarsCom gets a plain HTTP
    // client below.
    TZipSitesServer server(false);
    server.PointSitesHere();
    TSharedClientsSettings settings;
    settings.DataFolder = fData.path();
    fClients->FillSessionClients(settings);
    // The browser's page of the CarsCom answer comes straight from the server here; the browser
    // itself is the CarsCom browser test's part.
    fClients->SetSiteClient(ssCarsCom, std::make_shared<TVHttpClient>(nullptr, false, false, 1,
                                                                      TSharedHttpClients::kReadTimeout));

    NewSearch();
    TickOnly(*fSearch, {ssAutotrader, ssCarsCom, ssBoattrader, ssBoatsCom, ssEbayMotors});
    RunSearch(*fSearch);

    // Links the pages give as paths are made absolute on the local host. Links that are already
    // absolute keep their own host, as the two itm links show.
    const QString site = QStringLiteral("http://") + server.HostAndPort();
    EXPECT_EQ(
        Entries(*fSearch),
        QStringList({
            "1985 Catalina 27 - Call For Price | " + site + "/sailboats/1985-catalina-27-2002/",
            "1999 Tracker Pro 17 - $Call for Price | " + site + "/boat/1999-tracker-pro-17-1003/",
            "2001 Sea-Doo Challenger - $8,500.99 | " + site + "/power-boats/2001-sea-doo-2003/",
            "2004 Honda Civic LX - $3,500 | http://www.ebay.com/itm/2004-Honda-Civic/3a1b2c3d4f",
            "2005 Bayliner 175 - $12,995.50 | " + site + "/boat/2005-bayliner-175-1002/",
            "2008 Bayliner 285 SB & Cruiser - $39,995 | " + site +
                "/power-boats/2008-bayliner-285-sb-2001/?ref=srp",
            "2008 Toyota Corolla | " + site + "/cars-for-sale/vehicledetails.xhtml?listingId=700003",
            "2012 Sea Ray 240 Sundeck & Trailer - $45,900 | " + site +
                "/boat/2012-sea-ray-240-sundeck-1001/?src=srp&pos=1",
            "2015 Ford F-150 XLT - $12,995.50 | " + site +
                "/cars-for-sale/vehicledetails.xhtml?listingId=700002",
            "Certified 2019 Honda Civic EX & Sport - $18,995 | " + site +
                "/cars-for-sale/vehicledetails.xhtml?listingId=700001",
            "Certified 2021 Honda Accord EX-L - $23,450 | " + site +
                "/vehicledetail/detail/735899999/overview/",
            "Ford : Mustang - 1967 Ford Mustang Fastback & Shelby kit - $25,100 | "
            "http://www.ebay.com/itm/1967-Ford-Mustang-Fastback/3a1b2c3d4e?pt=US_Cars&hash=item1",
            "New 2024 Ford Escape | " + site + "/vehicledetail/detail/735800001/overview/",
            "Used 2010 Dodge Caravan SXT - $3,500 | " + site + "/vehicledetail/detail/735800003/overview/",
            "Used 2018 Toyota Camry SE & XSE - $12,995 | " + site +
                "/vehicledetail/detail/735812345/overview/",
        }));
    // One request per site: the categories are not part of the requests.
    const QString host = server.HostAndPort();
    // Each site gets exactly one request, even though the search has two categories. Only the
    // prefix-matched path shows the ZIP and the radius.
    EXPECT_EQ(
        server.Requests(),
        QStringList({host + "/Cars-Trucks-/6001/i.html", host + "/ajax/listingsapi/1.0/search",
                     host + "/boats/search/boats_search.html", host + "/cars-for-sale/searchresults.xhtml",
                     host + "/search-results/Zip-62701/Radius-25/NewOrUsed-any/Type-any/"
                            "Fuel-all/Hull-all/Engine-all/Sort-Updated:DESC/random-4242"}));

    // The ticks go into the store with the search and come back with it.
    const QString storePath = fData.filePath(QStringLiteral("store.cur"));
    // The store is a copy of a template built beforehand, so the test never writes to the template
    // itself.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_BUILD_DIR "/data/object_storage.cur"), storePath))
        << "build the template store (qv_template_store) first";
    // The copy may carry the template's read-only permission, so owner write is added before the
    // store opens the file.
    QFile::setPermissions(storePath, QFile::permissions(storePath) | QFile::WriteOwner);
    // The test owns the storage, and Services only gets a raw pointer to it. That pointer is
    // cleared again before the storage is destroyed at the end of the test.
    auto storage = std::make_unique<TObjectsStorage>(storePath);
    fWorld.Services()->Storage = storage.get();
    // Lists the sites whose DoSearch is set, in the order SiteSearches gives them.
    const auto ticksOf = [](const TSearch& aSearch) {
        QList<int> ticked;
        for (const TBaseSiteSearch* siteSearch : aSearch.SiteSearches()) {
            if (siteSearch->DoSearch()) {
                ticked << siteSearch->Site();
            }
        }
        return ticked;
    };
    const struct {
        const char* name;
        std::initializer_list<TSiteSearchEnum> sites;
    } saves[] = {{"all five", {ssAutotrader, ssCarsCom, ssBoattrader, ssBoatsCom, ssEbayMotors}},
                 {"two of them", {ssCarsCom, ssBoatsCom}},
                 {"none", {}}};
    // Each round ticks a set, saves, reloads by ID into a fresh search and compares the ticks. The
    // "none" round checks that a search with no ticks comes back with none.
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        TickOnly(*fSearch, save.sites);
        fSearch->SaveToDB();
        ASSERT_TRUE(fSearch->Saved());
        const TSearchPtr loaded = TSearch::Create(fWorld.Services(), fSearch->ID());
        EXPECT_EQ(ticksOf(*loaded), ticksOf(*fSearch));
        EXPECT_EQ(ticksOf(*loaded).size(), static_cast<qsizetype>(save.sites.size()));
    }
    // The search is released and the storage unhooked while the storage still exists.
    fSearch.reset();
    fWorld.Services()->Storage = nullptr;
    // The clients close their kept-alive connections before the server goes.
    fClients->Clear();
}

TEST_F(CarsComSearchBrowser, TheJsonAnswerThroughThePageFetchHelper) {
    const QString helperFolder = QStringLiteral(QV_BUILD_DIR "/bin");
    // The test needs the built page-fetch helper and stops at once if it cannot be run.
    ASSERT_TRUE(QFileInfo(PageFetchHelperPath(QStringLiteral("tarnwick"), helperFolder)).isExecutable())
        << "the page-fetch helper tarnwick is not built in " << helperFolder.toStdString();
    // JSON mode: ssCarsCom answers with its raw JSON as application/json, which the helper's
    // browser shows.
    TZipSitesServer server(true);
    // The site keeps its own host name; the helper's browser resolves it to the local server.
    const QByteArray oldFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The offscreen platform lets the helper's browser run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            QStringLiteral("--disable-gpu --host-resolver-rules=\"MAP %1 127.0.0.1:%2\"")
                .arg(SiteHost(ssCarsCom))
                .arg(server.Port())
                .toLocal8Bit());
    // Chromium will not start its sandbox as root, so the sandbox is turned off only when the test
    // runs as root.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }

    TSharedClientsSettings settings;
    settings.DataFolder = fData.path();
    settings.HelperFolder = helperFolder;
    // Both the session and the window clients are filled, and the ssCarsCom downloader must then
    // be the console client that goes through the helper.
    fClients->FillSessionClients(settings);
    fClients->FillWindowClients(settings);
    ASSERT_TRUE(std::dynamic_pointer_cast<TCefConsoleHttpClient>(fClients->GetSiteDownloader(ssCarsCom)));

    NewSearch();
    TickOnly(*fSearch, {ssCarsCom});
    RunSearch(*fSearch);
    // The flags are restored right after the search, before any of the checks below can fail.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", oldFlags);

    // Here the links keep the site's own host, because PointSitesHere was not called.
    const QString detail = QStringLiteral("http://www.cars.com/vehicledetail/detail/");
    EXPECT_EQ(Entries(*fSearch),
              QStringList({"Certified 2021 Honda Accord EX-L - $23,450 | " + detail + "735899999/overview/",
                           "New 2024 Ford Escape | " + detail + "735800001/overview/",
                           "Used 2010 Dodge Caravan SXT - $3,500 | " + detail + "735800003/overview/",
                           "Used 2018 Toyota Camry SE & XSE - $12,995 | " + detail + "735812345/overview/"}));
    EXPECT_EQ(server.Requests(), QStringList({SiteHost(ssCarsCom) + "/ajax/listingsapi/1.0/search"}));
    const QStringList targets = server.Targets();
    ASSERT_FALSE(targets.isEmpty());
    // The query carries the distance 25 and the ZIP 62701 that NewSearch set.
    EXPECT_TRUE(targets[0].contains(QStringLiteral("&rd=25&zc=62701&"))) << targets[0].toStdString();
    // The clients are cleared before the server goes out of scope, as in the first test.
    fClients->Clear();
}

} // namespace
