// Whole searches of the five lost-pet engines against a local server that plays the five sites:
// one search ticking them all gets each site's listings in its one result list, keeps them and its
// ticks through the store; and FoundAndLostPets' form arrives as a form post with its fields in
// order and every typed value encoded.
#include "HttpTestPeers.h"
#include "PetEngineTestSupport.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "uEntry.h"
#include "uObjectsStorage.h"
#include "uSharedClients.h"
#include "uSiteHosts.h"
#include "uVSUser.h"

#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The five sites on one local server, told apart by the request path.
class TPetSitesServer {
public:
    // Registers one handler for every GET and POST path, starts the server, and then points the
    // hosts of each pet site at it. The same host:port goes in all three slots.
    TPetSitesServer() {
        const auto answer = [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            Answer(aRequest, aResponse);
        };
        // The pattern ".*" matches every path, so Answer decides between fixture and 404 itself.
        fServer.Server().Get(".*", answer);
        fServer.Server().Post(".*", answer);
        fServer.Start();
        const QString host = fServer.HostAndPort();
        for (const TSiteSearchEnum site : kPetSites) {
            OverrideSiteHosts(site, {host, host, host});
        }
    }
    // Puts back the site hosts, so the overrides do not outlast this server.
    ~TPetSitesServer() { ResetSiteHosts(); }

    QString Host() const { return fServer.HostAndPort(); }
    // "<method> <target>" of every request so far, sorted.
    QStringList Requests() const {
        // Answer runs on the server's threads while the test reads the lists; this lock and the
        // one in Answer guard the same two lists.
        const QMutexLocker lock(&fMutex);
        QStringList requests = fRequests;
        // Sorting makes the list comparable whatever order the site searches reached the server
        // in.
        requests.sort();
        return requests;
    }
    // The content type and body of every form post.
    QStringList Posts() const {
        // Not sorted. The test expects a single post, so its order cannot vary.
        const QMutexLocker lock(&fMutex);
        return fPosts;
    }

private:
    // Records the request first, then picks the fixture by path alone. The query string plays no
    // part in choosing it.
    void Answer(const httplib::Request& aRequest, httplib::Response& aResponse) {
        const QString path = QString::fromStdString(aRequest.path);
        {
            const QMutexLocker lock(&fMutex);
            // target includes the query string, so the expected requests carry each engine's full
            // query.
            fRequests << QString::fromStdString(aRequest.method + " " + aRequest.target);
            if (aRequest.method == "POST") {
                // Stored as the Content-Type header, one blank, then the raw body, so the test can
                // check the encoding type and the field order in one string.
                fPosts << QString::fromStdString(aRequest.get_header_value("Content-Type") + " " +
                                                 aRequest.body);
            }
        }
        QString fixture;
        if (path == QLatin1String("/missing-pets.cfm")) {
            fixture = QStringLiteral("lostmydoggie.html");
        } else if (path == QLatin1String("/lost-dogs.php")) {
            fixture = QStringLiteral("fidofinder.html");
        } else if (path == QLatin1String("/lost-cats.php")) {
            fixture = QStringLiteral("tabbytracker.html");
        } else if (path == QLatin1String("/index.php") && aRequest.method == "POST") {
            fixture = QStringLiteral("foundandlostpets.html");
        } else if (path == QLatin1String("/")) {
            fixture = QStringLiteral("lostpetatlas.html");
        } else {
            // Any other path gets 404 with an empty body.
            aResponse.status = 404;
            return;
        }
        aResponse.set_content(SiteFixture(QStringLiteral("pets"), fixture).toStdString(),
                              "text/html; charset=utf-8");
    }

    TLocalHttpServer fServer;
    mutable QMutex fMutex;
    QStringList fRequests;
    QStringList fPosts;
};

// The entries' titles with their links, sorted.
QStringList Entries(const TSearch& aSearch) {
    QStringList entries;
    for (const IEntryPtr& entry : aSearch.SearchResults()) {
        entries << entry->GetName() + QStringLiteral(" | ") + entry->GetLink();
    }
    entries.sort();
    return entries;
}

// Members are destroyed in reverse order, so fServer, declared first, outlives fClients. fDir also
// outlives fStorage, whose store file sits inside it.
class PetEnginesSearchPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // Pins the default locale, so locale-dependent text matches on every machine; TearDown
        // restores the system locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        fStorePath = fDir.filePath(QStringLiteral("object_storage.cur"));
        // Each test opens its own copy of the template store in the temporary directory, so saves
        // never touch the template.
        storetest::CopyTemplateStore(fStorePath);
        fStorage = std::make_unique<TObjectsStorage>(fStorePath);
        fWorld.Services()->Storage = fStorage.get();
        fWorld.Services()->CurrentUser = &fUser;
        fClients = std::make_shared<TSharedHttpClients>();
        // Makes these clients the process-wide current ones before they are filled, with their
        // data folder in the temporary directory.
        SetCurrentSharedHttpClients(fClients);
        TSharedClientsSettings settings;
        settings.DataFolder = fDir.path();
        fClients->FillSessionClients(settings);
    }
    void TearDown() override {
        // The current clients are unset before they are cleared.
        SetCurrentSharedHttpClients(nullptr);
        // The clients close their kept-alive connections before the server goes.
        fClients->Clear();
        fWorld.Services()->Storage = nullptr;
        QLocale::setDefault(QLocale::system());
    }
    // WaitForSiteSearches blocks until the site searches finish, after which the search must no
    // longer report Searching.
    static void Run(TSearch& aSearch) {
        aSearch.Search(nullptr, true, false);
        aSearch.WaitForSiteSearches();
        EXPECT_FALSE(aSearch.Searching());
    }
    // Ticks each site search whose site is in aSites and unticks every other one, so the result
    // does not depend on earlier ticks.
    static void TickOnly(TSearch& aSearch, const std::vector<TSiteSearchEnum>& aSites) {
        for (TBaseSiteSearch* siteSearch : aSearch.SiteSearches()) {
            siteSearch->SetDoSearch(std::find(aSites.begin(), aSites.end(), siteSearch->Site()) !=
                                    aSites.end());
        }
    }
    // Site ids of the ticked searches, in the order SiteSearches lists them.
    static QList<int> Ticks(const TSearch& aSearch) {
        QList<int> ticked;
        for (const TBaseSiteSearch* siteSearch : aSearch.SiteSearches()) {
            if (siteSearch->DoSearch()) {
                ticked << siteSearch->Site();
            }
        }
        return ticked;
    }

    TPetSitesServer fServer;
    QTemporaryDir fDir;
    QString fStorePath;
    std::unique_ptr<TObjectsStorage> fStorage;
    TVSUser fUser;
    TPetWorld fWorld;
    std::shared_ptr<TSharedHttpClients> fClients;
};

TEST_F(PetEnginesSearchPeer, FiveSitesInOneListKeptThroughTheStore) {
    TSearchPtr search = fWorld.NewSearch();
    search->SetName(QStringLiteral("Lost pets"));
    search->SetPagesCount(1);
    fWorld.Select(*search, {}, {1, 195});
    // The zip 62701 and radius 25 show up in three of the queries, as searchzipcode/iradius and
    // ZIPCODE/RADIUS.
    fWorld.SetZip(*search, QStringLiteral("62701"), 25);
    // The values hold '&', '/', '=' and a blank, to show each engine's encoding in the requests
    // below.
    SetOptions(*search, {{"foundandlostpets_search", "brown & white"},
                         {"foundandlostpets_state", "Ohio"},
                         {"foundandlostpets_city", "yardley/morrisville"},
                         {"foundandlostpets_chip", "985=1&x"},
                         {"lost_pet_atlas_city", "San Jose"}});
    // Ticks all five pet sites and nothing else.
    TickOnly(*search, {std::begin(kPetSites), std::end(kPetSites)});
    Run(*search);

    // Every expected link except Whiskers' points at the local server; Whiskers keeps the
    // lostmydoggie.com host written in its page.
    const QString site = QStringLiteral("http://") + fServer.Host();
    const QStringList expected = {
        "Daisy - Female | " + site + "/lost-dog-detail.php?id=902",
        "Found Dog - Max | " + site + "/pets/max",
        "Lost Cat - Luna & Sol | " + site + "/pets/luna-&-sol",
        "Mittens & Socks - Tabby & white - Female - $1,000 | " + site + "/lost-cat-detail.php?id=77",
        "Rex & Roll - Male - Black - $250 | " + site + "/lost-dog-detail.php?id=901&ref=list",
        "Shadow - Male | " + site + "/lost-cat-detail.php?id=78",
        "Whiskers - Siamese - Female - Chatham | "
        "http://www.lostmydoggie.com/missing-pet-detail.cfm?PetID=4412",
        "Buddy & Co - Labrador Retriever - Male & neutered - Springfield, IL - $1,500 | " + site +
            "/missing-pet-detail.cfm?PetID=4411&src=list",
        "Akron, Ohio - Brown & white beagle | " + site + "/index.php?item=view_class&id=5521",
        "Grey kitten | " + site + "/index.php?item=view_class&id=5522",
    };
    // Entries sorts its list, so the expected list is sorted the same way before comparing.
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(Entries(*search), sorted);

    // One request per site; the form goes as a post with its fields in order, each value encoded.
    EXPECT_EQ(
        fServer.Requests(),
        QStringList({"GET /?city=San%20Jose&province=&postal_code=&&rdm=4242",
                     "GET /lost-cats.php?citystate=&date=&breed=0&color=0&size=0&searchpattern=0&recent=&"
                     "searchzipcode=62701&iradius=25&rdm=4242",
                     "GET /lost-dogs.php?groupid=0&citystate=&date=&breed=0&similar_breeds=&color=1&size=0&"
                     "searchgender=0&recent=&searchzipcode=62701&iradius=25&rdm=4242",
                     "GET /missing-pets.cfm?AlertTypeID=1&PetKindID=1&BREEDID=0&PetColor=0&PetWeight=0&"
                     "PetGender=0&PETNAME=&ZIPCODE=62701&RADIUS=25&rdm=4242",
                     "POST /index.php?item=search&rdm=4242"}));
    // The state name "Ohio" is sent as its list id 35. Blanks become '+', and '&', '/' and '='
    // become %26, %2F and %3D. Empty fields are still sent in their place.
    EXPECT_EQ(
        fServer.Posts(),
        QStringList(
            {"application/x-www-form-urlencoded saddtype=&stext=brown+%26+white&sanimaltype=&sstate=35&"
             "slocation=yardley%2Fmorrisville&sneighbourhood=&schipnumber=985%3D1%26x&searchactive=1"}));

    // The entries and the ticks come back from the store.
    const QList<int> fiveTicks = Ticks(*search);
    EXPECT_EQ(fiveTicks.size(), 5);
    search->SaveToDB();
    ASSERT_TRUE(search->Saved());
    // The ID exists only after the save and is the key the reload uses.
    const qint32 id = search->ID();
    const QStringList found = Entries(*search);
    // Dropping the in-memory search makes Create read entries and ticks from the store.
    search.reset();
    TSearchPtr loaded = TSearch::Create(fWorld.Services(), id);
    EXPECT_EQ(Entries(*loaded), found);
    EXPECT_EQ(Ticks(*loaded), fiveTicks);

    // Fewer ticks are kept as they are.
    TickOnly(*loaded, {ssFidoFinder, ssLostPetAtlas});
    loaded->SaveToDB();
    const TSearchPtr again = TSearch::Create(fWorld.Services(), id);
    EXPECT_EQ(Ticks(*again), QList<int>({ssFidoFinder, ssLostPetAtlas}));
}

} // namespace
