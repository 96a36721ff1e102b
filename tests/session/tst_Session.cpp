// Creating the session: its steps in order from an empty data folder (seeded from the templates the
// build makes), the logs and the branding, the client table with the Craigslist engine's redirect
// hook and the engine in the site-search factory, and the move of the older single proxy.
#include "SessionTestSupport.h"
#include "uAffiliate.h"
#include "uAutotraderSearch.h"
#include "uBackpageSearch.h"
#include "uBoatTraderSearch.h"
#include "uBoatsComSearch.h"
#include "uCarsComSearch.h"
#include "uClassifiedAdsSearch.h"
#include "uCraigslistSearch.h"
#include "uDataFolder.h"
#include "uEBaySearch.h"
#include "uEbayMotorsSearch.h"
#include "uFidoFinderSearch.h"
#include "uFoundAndLostPetsSearch.h"
#include "uLogger.h"
#include "uLostMyDoggieSearch.h"
#include "uLostPetAtlasSearch.h"
#include "uObjectsStorage.h"
#include "uOodleSearch.h"
#include "uProxyContainer.h"
#include "uSearches.h"
#include "uTabbyTrackerSearch.h"
#include "uVHttpClient.h"

using namespace sessiontest;

namespace {

class SessionCreation : public SessionTestBase {};

// Opens the store read-only and counts the rows of the proxies table, giving -1 when the count
// query steps to no row, so a -1 in the expected strings below would mean the query produced
// nothing rather than an empty table.
int StoredProxyCount(const QString& aStore) {
    TSQLiteDatabase db(aStore, TSQLiteDatabase::TOpenMode::ReadOnly);
    auto count = db.Prepare(QStringLiteral("SELECT COUNT(*) FROM proxies"));
    return count.Step() ? count.ColumnInt(0) : -1;
}

// Loads the older single-proxy settings fresh from the settings key on each call, so the result
// shows what is stored at that moment, not a copy held by a session.
bool OldProxySettingsEnabled() {
    TProxySettings settings;
    settings.Load(*OpenSettingsKey());
    return settings.Enabled();
}

// The hook below samples the files and tables at chosen step labels. The expected strings show the
// order: the logs folder exists by step 6, the store does not yet exist at step 7, a backup exists
// by step 10, and the older proxy reaches the store between steps 11 and 12, when the older
// settings are also turned off. The shared client table is still unpublished at step 14.
TEST_F(SessionCreation, CreationRunsItsStepsInOrderFromAnEmptyDataFolder) {
    {
        // The settings object lives only inside this scope, and the assertion after it checks that
        // the older proxy reads back as on before any session exists.
        TSettings settings;
        settings.ProxySettings().SetEnabled(true);
        settings.ProxySettings().SetHost(QStringLiteral("old.example"));
        settings.ProxySettings().SetPort(3128);
    }
    ASSERT_TRUE(OldProxySettingsEnabled());
    // What each step finds shows what the steps before it have done.
    QStringList found;
    fOnStep = [&](const QString& aStep) {
        if (aStep == QStringLiteral("create:6")) {
            // QString::arg gets the bool as an integer, so true and false show as 1 and 0 in the
            // expected strings.
            found << QStringLiteral("logs: %1").arg(QFileInfo::exists(fData + QStringLiteral("logs")));
        } else if (aStep == QStringLiteral("create:7")) {
            found << QStringLiteral("store: %1").arg(QFileInfo::exists(StorePath()));
        } else if (aStep == QStringLiteral("create:10")) {
            found << QStringLiteral("backup: %1").arg(QFileInfo::exists(BackupPath()));
        } else if (aStep == QStringLiteral("create:11")) {
            found << QStringLiteral("proxies: %1").arg(StoredProxyCount(StorePath()));
        } else if (aStep == QStringLiteral("create:12")) {
            // Both values are read at the same step, which proves the migration writes the proxy
            // to the store and turns the older settings off before step 12 runs.
            found << QStringLiteral("proxies: %1, old settings on: %2")
                         .arg(StoredProxyCount(StorePath()))
                         .arg(OldProxySettingsEnabled());
        } else if (aStep == QStringLiteral("create:14")) {
            found << QStringLiteral("client table: %1").arg(CurrentSharedHttpClients() != nullptr);
        }
    };
    auto session = NewSession();

    // Steps keeps only the labels with the given prefix. Labels 8 and 9 are not reached on this
    // path from an empty data folder.
    EXPECT_EQ(Steps(QStringLiteral("create:")),
              QStringList({"create:1", "create:2", "create:3", "create:4", "create:5", "create:6", "create:7",
                           "create:10", "create:11", "create:12", "create:13", "create:14", "create:15"}));
    EXPECT_EQ(found, QStringList({"logs: 1", "store: 0", "backup: 1", "proxies: 0",
                                  "proxies: 1, old settings on: 0", "client table: 0"}));
    // An empty list means creation showed no warning or error to the user.
    EXPECT_EQ(fHooks->Shown(), QStringList());

    EXPECT_EQ(Session(), session.get());
    EXPECT_EQ(session->DataFolder(), fData);
    EXPECT_EQ(session->ProgramsFolder(), fPrograms);
    EXPECT_EQ(session->StoreFileName(), StorePath());
    EXPECT_EQ(session->StoreBackupFileName(), BackupPath());
    for (const QString& name : DataFolderTemplateFiles()) {
        EXPECT_TRUE(QFileInfo::exists(fData + name)) << name.toStdString();
    }
    // QV_VERSION is joined to the literals at compile time, so each log file name carries the
    // build's version string.
    EXPECT_EQ(Logger().Filename(), fData + QStringLiteral("logs/log-" QV_VERSION ".log"));
    EXPECT_EQ(session->SmtpLogger().Filename(), fData + QStringLiteral("logs/smtp-" QV_VERSION ".log"));
    EXPECT_TRUE(session->SmtpLogger().Active());
    EXPECT_EQ(session->Status(), TSession::kStatusIdle);
    EXPECT_FALSE(session->Online());
    // Creation alone leaves the session uninitialized and offline, with no user or places. Those
    // only come from a start-up, which the lifecycle tests drive.
    EXPECT_FALSE(session->Initialized());
    EXPECT_EQ(session->CurrentUser(), nullptr);
    EXPECT_EQ(session->Places(), nullptr);
    EXPECT_EQ(session->ProductLogoFileName(), QString());
    // The migrated proxy is already in the in-memory container, trimmed to its bare host, and not
    // only in the store.
    ASSERT_NE(session->ProxyContainer().FindByHost(QStringLiteral("old.example")), nullptr);
    // While the session lives, the global client-table pointer refers to the session's own table.
    // After the reset below, it is cleared along with Session().
    EXPECT_EQ(CurrentSharedHttpClients().get(), &session->SharedHttpClients());

    session.reset();
    EXPECT_EQ(Session(), nullptr);
    EXPECT_EQ(CurrentSharedHttpClients(), nullptr);
    // The proxies are saved at the end too, and a second start moves nothing again.
    EXPECT_EQ(StoredProxyCount(StorePath()), 1);
    // The older settings were turned off by the first migration, so this second creation adds
    // nothing and the container still holds the single saved proxy.
    session = NewSession();
    EXPECT_EQ(session->ProxyContainer().GetAllProxies().size(), 1u);
}

// The cases show the rules: host, user and password are trimmed, and a non-SOCKS proxy is HTTP
// whatever its version. Only the exact text "v5" gives SOCKS5, so "V5" falls to SOCKS4 like "v4".
// A user that is blank after trimming turns authentication off. A host already in the store is not
// added again and leaves the older settings on.
TEST_F(SessionCreation, MigratesTheOlderProxyOnceAndOnlyToANewHost) {
    struct TCase {
        const char* Name;
        bool IsSOCKS;
        QString Version;
        QString User;
        // Set only for the case that seeds the store with a proxy for the same host before the
        // session starts.
        bool HostListed;
        // Expected: added, its type and authentication; the old settings still on.
        bool Added;
        // Type and Auth are checked only when Added is true, so the values in the listed-host row
        // are never used.
        TProxyTypeEnum Type;
        bool Auth;
    };
    const TCase cases[] = {
        {"http", false, QStringLiteral("v5"), QStringLiteral(" joe "), false, true, ptHttp, true},
        {"socks v5", true, QStringLiteral("v5"), QStringLiteral("joe"), false, true, ptSocks5, true},
        {"socks v4", true, QStringLiteral("v4"), QStringLiteral("joe"), false, true, ptSocks4, true},
        {"other version", true, QStringLiteral("V5"), QStringLiteral("joe"), false, true, ptSocks4, true},
        {"blank user", true, QStringLiteral("v5"), QStringLiteral("   "), false, true, ptSocks5, false},
        {"host listed", false, QString(), QStringLiteral("joe"), true, false, ptHttp, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from cleared settings and with no store or backup, so one case's
        // migration cannot affect the next.
        OpenSettingsKey()->clear();
        QFile::remove(StorePath());
        QFile::remove(BackupPath());
        // The seeded proxy uses the bare host and port 8080, while the older settings use "
        // old.example " with spaces. Matching the two relies on the host being trimmed before
        // comparison.
        if (c.HostListed) {
            storetest::CopyTemplateStore(StorePath());
            TObjectsStorage store(StorePath());
            TProxyContainer proxies;
            auto listed = std::make_shared<TProxy>();
            listed->SetHost(QStringLiteral("old.example"));
            listed->SetPort(8080);
            proxies.Add(listed);
            proxies.Save(store, true);
        }
        {
            TSettings settings;
            TProxySettings& old = settings.ProxySettings();
            old.SetEnabled(true);
            old.SetHost(QStringLiteral(" old.example "));
            old.SetPort(1080);
            old.SetIsSOCKS(c.IsSOCKS);
            old.SetSOCKSVersion(c.Version);
            old.SetUsername(c.User);
            old.SetPassword(QStringLiteral(" secret "));
        }
        auto session = NewSession();
        const TProxyList proxies = session->ProxyContainer().GetAllProxies();
        ASSERT_EQ(proxies.size(), 1u);
        const std::shared_ptr<TProxy>& proxy = proxies.front();
        EXPECT_EQ(OldProxySettingsEnabled(), !c.Added);
        if (!c.Added) {
            // When nothing is added, the only proxy left is the seeded one, which port 8080
            // identifies.
            EXPECT_EQ(proxy->Port(), 8080);
            continue;
        }
        EXPECT_EQ(proxy->Host(), QStringLiteral("old.example"));
        EXPECT_EQ(proxy->Port(), 1080);
        EXPECT_TRUE(proxy->IsEnabled());
        EXPECT_EQ(proxy->ProxyType(), c.Type);
        EXPECT_EQ(proxy->IsAuthEnabled(), c.Auth);
        if (c.Auth) {
            EXPECT_EQ(proxy->AuthUsername(), QStringLiteral("joe"));
            EXPECT_EQ(proxy->AuthPassword(), QStringLiteral("secret"));
        }
        // Restarting must not migrate again, because the older settings are now off, so the count
        // stays at one.
        session.reset();
        session = NewSession();
        EXPECT_EQ(session->ProxyContainer().GetAllProxies().size(), 1u);
    }
}

TEST_F(SessionCreation, ClientTableFollowsTheSettingsAndCraigslistGoesThroughItsEngine) {
    // The loop runs once with Craigslist requests sent through the browser and once with them sent
    // directly. The general client is the same in both runs; only the Craigslist entries change.
    for (const bool browser : {true, false}) {
        SCOPED_TRACE(browser ? "Craigslist through the browser" : "Craigslist direct");
        {
            TSettings settings;
            settings.SetUseChromeForCraigslistRequests(browser);
            settings.SetNetworkRequestTimeoutSeconds(7);
        }
        auto session = NewSession();
        const TSharedHttpClients& table = session->SharedHttpClients();
        const auto general = std::dynamic_pointer_cast<TVHttpClient>(table.GeneralClient());
        ASSERT_TRUE(general);
        EXPECT_EQ(general->Retries(), 5);
        EXPECT_TRUE(general->AllowCookies());
        EXPECT_FALSE(table.GetSiteDownloader(ssCarsCom)); // the main window's
        EXPECT_TRUE(table.GetSiteDownloader(ssClassifiedAds));
        // This is the free GetSiteDownloader, which goes through the globally published table
        // rather than the local reference. In the browser case the table has neither a Craigslist
        // downloader nor an RSS client.
        const auto craigslist = std::dynamic_pointer_cast<TVHttpClient>(GetSiteDownloader(ssCraigslist));
        EXPECT_EQ(craigslist == nullptr, browser);
        EXPECT_EQ(table.CraigslistRssClient() == nullptr, browser);
        if (craigslist) {
            // In the direct case, the RSS client and the Craigslist site downloader are the same
            // client object, with three retries. Its sleep time-out is the 7 seconds written to
            // the network time-out setting above.
            EXPECT_EQ(table.CraigslistRssClient(), table.GetSiteDownloader(ssCraigslist));
            EXPECT_EQ(craigslist->Retries(), 3);
            EXPECT_EQ(craigslist->SleepTimeout(), 7);
            QString dest = QStringLiteral("//sfbay.craigslist.org/search/sss?query=red bike&sort=date");
            int redirects = 1;
            bool handled = false;
            ASSERT_TRUE(craigslist->OnRedirect());
            craigslist->OnRedirect()(craigslist.get(), dest, redirects, handled);
            EXPECT_EQ(dest,
                      QStringLiteral("http://sfbay.craigslist.org/search/sss?query=red%20bike&sort=date"));
        }
        // The page-fetch clients the main window adds get the same proxies and folders.
        const TSharedClientsSettings forWindow = session->ClientTableSettings();
        EXPECT_EQ(forWindow.ProxyProvider, session->ProxyProviderHttp());
        EXPECT_EQ(forWindow.DataFolder, fData);
        EXPECT_EQ(forWindow.UseChromeForCraigslistRequests, browser);

        // The site-search factory makes each site's engine; a new search ticks Craigslist only.
        const TSearchPtr search = session->MySearches().AddNewSearch();
        EXPECT_NE(dynamic_cast<TCraigSiteSearch*>(search->SiteSearch(ssCraigslist)), nullptr);
        EXPECT_NE(dynamic_cast<TBackpageSiteSearch*>(search->SiteSearch(ssBackpage)), nullptr);
        EXPECT_NE(dynamic_cast<TOodleSiteSearch*>(search->SiteSearch(ssOodle)), nullptr);
        EXPECT_NE(dynamic_cast<TEBaySiteSearch*>(search->SiteSearch(ssEBay)), nullptr);
        EXPECT_NE(dynamic_cast<TClassifiedAdsSiteSearch*>(search->SiteSearch(ssClassifiedAds)), nullptr);
        EXPECT_NE(dynamic_cast<TCarsComSiteSearch*>(search->SiteSearch(ssCarsCom)), nullptr);
        EXPECT_NE(dynamic_cast<TAutotraderSiteSearch*>(search->SiteSearch(ssAutotrader)), nullptr);
        EXPECT_NE(dynamic_cast<TBoatTraderSiteSearch*>(search->SiteSearch(ssBoattrader)), nullptr);
        EXPECT_NE(dynamic_cast<TBoatsComSiteSearch*>(search->SiteSearch(ssBoatsCom)), nullptr);
        EXPECT_NE(dynamic_cast<TEbayMotorsSiteSearch*>(search->SiteSearch(ssEbayMotors)), nullptr);
        EXPECT_NE(dynamic_cast<TLostMyDoggieSiteSearch*>(search->SiteSearch(ssLostMyDoggie)), nullptr);
        EXPECT_NE(dynamic_cast<TFidoFinderSearchSiteSearch*>(search->SiteSearch(ssFidoFinder)), nullptr);
        EXPECT_NE(dynamic_cast<TTabbyTrackerSiteSearch*>(search->SiteSearch(ssTabbyTracker)), nullptr);
        EXPECT_NE(dynamic_cast<TFoundAndLostPetsSiteSearch*>(search->SiteSearch(ssFoundAndLostPets)),
                  nullptr);
        EXPECT_NE(dynamic_cast<TLostPetAtlasSiteSearch*>(search->SiteSearch(ssLostPetAtlas)), nullptr);
        // The total matching kSiteCount shows the factory makes exactly one engine per site, with
        // no extras beyond those checked above.
        EXPECT_EQ(search->SiteSearches().size(), static_cast<std::size_t>(kSiteCount));
        for (const TBaseSiteSearch* siteSearch : search->SiteSearches()) {
            // The site is streamed into the failure message so a wrong flag names its site.
            EXPECT_EQ(siteSearch->DoSearch(), siteSearch->Site() == ssCraigslist) << siteSearch->Site();
        }
    }
}

// The file shows what the reader does. It skips lines starting with ';' and ignores keys outside
// the Main section. It matches section and key names without regard to case, trims spaces around
// keys and values, and strips quotes. The first of two product_logo keys wins. Each name is
// resolved against the affiliate folder beside the program, and subfolders are allowed.
TEST_F(SessionCreation, BrandingComesFromTheAffiliateFileBesideTheProgram) {
    WriteFile(
        fPrograms + QStringLiteral("affiliate/affiliate.cur"),
        "; reseller\r\n[other]\r\nproduct_logo=wrong.png\r\n[Main]\r\n"
        "Product_Logo = product.png \r\ncompany_logo=\"logos/company.png\"\r\nproduct_logo=second.png\r\n");
    auto session = NewSession();
    EXPECT_EQ(session->ProductLogoFileName(), fPrograms + QStringLiteral("affiliate/product.png"));
    EXPECT_EQ(session->CompanyLogoFileName(), fPrograms + QStringLiteral("affiliate/logos/company.png"));

    // A key that is not there names no file.
    WriteFile(fPrograms + QStringLiteral("affiliate/affiliate.cur"), "[main]\r\nproduct_logo=p.png\r\n");
    // ReadAffiliateLogos works on its own, with no session. A company_logo key that is absent
    // yields an empty string rather than the folder path.
    const TAffiliateLogos logos = ReadAffiliateLogos(fPrograms);
    EXPECT_EQ(logos.ProductLogoFileName, fPrograms + QStringLiteral("affiliate/p.png"));
    EXPECT_EQ(logos.CompanyLogoFileName, QString());
}

} // namespace
