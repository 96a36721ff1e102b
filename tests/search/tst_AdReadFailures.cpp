// Reads of an ad that fail keep nothing: against a local site that refuses, lets the client time
// out or answers with an error status, and a local geocoding service that does the same or answers
// with an error of its own, the odometer, the ZIP code and the page text of a Craigslist ad are not
// kept (in the entry nor in its row of a real store), and the next read, with the site up, gets
// them. A page that was read and holds none keeps its empty values.
#include "HttpTestPeers.h"
#include "SearchTestSupport.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "uAdReadFailures.h"
#include "uAdTextUtils.h"
#include "uEntry.h"
#include "uObjectsStorage.h"
#include "uSQLite.h"
#include "uSharedClients.h"
#include "uSiteHosts.h"
#include "uVHttpClient.h"

#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// How a peer answers.
enum class TAnswer { Normal, Refused, Silent, Error500, NotFound, Gone, OverQuota, NoneFound };

const char* const kAdPage =
    "<p class=\"attrgroup\"><span>condition: <b>good</b></span>"
    "<span>odometer: <b>1518</b></span></p>"
    "<a href=\"https://maps.google.com/?q=loc%3A+1+Main+St+Springfield\">google map</a>";

class AdReadFailures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fStorePath = fDir.filePath(QStringLiteral("object_storage.cur"));
        storetest::CopyTemplateStore(fStorePath);
        fStorage = std::make_unique<TObjectsStorage>(fStorePath);

        fSite.Server().Get("/fb/.*", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            ++fPageRequests;
            if (aRequest.path.find("/9999") != std::string::npos) {
                // An ad page that holds no odometer and no map.
                aResponse.set_content("<p>A plain ad.</p>", "text/html");
                return;
            }
            Answer(fPageAnswer.load(), aResponse, kAdPage, "text/html");
        });
        fSite.Server().Get("/geocode/json", [this](const httplib::Request&, httplib::Response& aResponse) {
            ++fGeocodingRequests;
            Answer(fGeocodingAnswer.load(), aResponse,
                   R"({"results":[{"address_components":[{"long_name":"62701","short_name":"62701",)"
                   R"("types":["postal_code"]}]}],"status":"OK"})",
                   "application/json");
        });
        fSite.Start();
        fLive = QStringLiteral("localhost:") + QString::number(fSite.Port());
        // Nothing listens there: a read is refused.
        fDead = QStringLiteral("localhost:") + QString::number(fDeadPort.Port());
        SetGeocodingEndpoint(fSite.Url(QStringLiteral("/geocode/json")));
        fClients = std::make_shared<TSharedHttpClients>();
        fClients->SetGeocodingClient(Client(30000));
        SetCurrentSharedHttpClients(fClients);
        PageAnswers(TAnswer::Normal);
    }
    void TearDown() override {
        Release();
        SetCurrentSharedHttpClients(nullptr);
        // The clients' kept connections go before the site stops, which would wait for them.
        fClients.reset();
        SetGeocodingEndpoint(QStringLiteral("https://maps.googleapis.com/maps/api/geocode/json"));
        ResetSiteHosts();
    }

    static std::shared_ptr<TVHttpClient> Client(int aReadTimeoutMs) {
        return std::make_shared<TVHttpClient>(nullptr, false, false, 1, aReadTimeoutMs);
    }
    void Answer(TAnswer aAnswer, httplib::Response& aResponse, const std::string& aBody, const char* aType) {
        switch (aAnswer) {
        case TAnswer::Silent: {
            // Says nothing until the test ends; the client's own time-out ends the read first.
            std::unique_lock lock(fMutex);
            fReleased.wait_for(lock, 60s, [this] { return fRelease; });
            aResponse.status = 503;
            return;
        }
        case TAnswer::Error500:
            // A page the error came with is not the ad's.
            aResponse.status = 500;
            aResponse.set_content("<p class=\"attrgroup\"><span>odometer: <b>9</b></span></p>", "text/html");
            return;
        case TAnswer::NotFound:
            aResponse.status = 404;
            aResponse.set_content("<p>This posting has been deleted by its author.</p>", "text/html");
            return;
        case TAnswer::Gone:
            aResponse.status = 410;
            return;
        case TAnswer::OverQuota:
            aResponse.set_content(R"({"results":[],"status":"OVER_QUERY_LIMIT"})", "application/json");
            return;
        case TAnswer::NoneFound:
            aResponse.set_content(R"({"results":[],"status":"ZERO_RESULTS"})", "application/json");
            return;
        case TAnswer::Normal:
        case TAnswer::Refused:
            aResponse.set_content(aBody, aType);
            return;
        }
    }
    void Release() {
        const std::lock_guard lock(fMutex);
        fRelease = true;
        fReleased.notify_all();
    }
    // The site (the ad pages on the Craigslist main domain, the geocoding service) answering as told.
    void PageAnswers(TAnswer aAnswer) {
        fPageAnswer = aAnswer;
        const QString host = aAnswer == TAnswer::Refused ? fDead : fLive;
        OverrideSiteHosts(ssCraigslist, {host, host, host});
        // A silent site is waited for a moment only; a working one as long as the program waits.
        fClients->SetSiteClient(ssCraigslist, Client(aAnswer == TAnswer::Silent ? 1000 : 30000));
    }
    void GeocodingAnswers(TAnswer aAnswer) {
        fGeocodingAnswer = aAnswer;
        SetGeocodingEndpoint(
            (aAnswer == TAnswer::Refused ? QStringLiteral("http://") + fDead : fSite.Url(QString())) +
            QStringLiteral("/geocode/json"));
        fClients->SetGeocodingClient(Client(aAnswer == TAnswer::Silent ? 1000 : 30000));
    }

    std::shared_ptr<TEntry> Ad(qint64 aId) {
        return std::make_shared<TEntry>(
            std::weak_ptr<TSearch>(),
            TParsedEntry{.Site = ssCraigslist,
                         .Name = QStringLiteral("1998 pickup truck"),
                         .Link = QStringLiteral("http://auburn.craigslist.localhost:%1/cto/%2.html")
                                     .arg(fSite.Port())
                                     .arg(aId)});
    }
    // The entry written to the store and read back, as a restart of the program reads it.
    std::shared_ptr<TEntry> SavedAndReloaded(TEntry& aEntry) {
        {
            TObjectsStorageTransaction transaction(*fStorage);
            auto insert = PrepareEntriesInsert(fStorage->SQLLiteDB());
            aEntry.SaveToDBEntries(insert, 7, kEntryTypeSearchResult);
            transaction.Commit();
        }
        fStorage.reset();
        fStorage = std::make_unique<TObjectsStorage>(fStorePath);
        auto query = fStorage->SQLLiteDB().Prepare(QStringLiteral("select * from entries where rowid = ?1"));
        query.BindInt(1, aEntry.StoredRowId());
        EXPECT_TRUE(query.Step());
        return std::make_shared<TEntry>(std::weak_ptr<TSearch>(), query);
    }
    // What the entry keeps of the details: each key's value, or "<none>".
    static QStringList Kept(const IEntry& aEntry) {
        QStringList values;
        for (const QString& key : {QStringLiteral("mileage"), QStringLiteral("zip")}) {
            values << (aEntry.GetEntryProperties()->HasProp(key)
                           ? aEntry.GetEntryProperties()->GetPropValue(key)
                           : QStringLiteral("<none>"));
        }
        return values;
    }

    QTemporaryDir fDir;
    QString fStorePath;
    std::unique_ptr<TObjectsStorage> fStorage;
    std::mutex fMutex;
    std::condition_variable fReleased;
    bool fRelease = false;
    std::atomic<TAnswer> fPageAnswer{TAnswer::Normal};
    std::atomic<TAnswer> fGeocodingAnswer{TAnswer::Normal};
    std::atomic<int> fPageRequests{0};
    std::atomic<int> fGeocodingRequests{0};
    QString fLive;
    TClosedLoopbackPort fDeadPort;
    QString fDead;
    std::shared_ptr<TSharedHttpClients> fClients;
    TLocalHttpServer fSite; // last: stops before what its handlers use
};

} // namespace

TEST_F(AdReadFailures, AFailedPageReadKeepsNothingAndTheNextReadGetsTheValuesAlsoAfterARestart) {
    struct TCase {
        const char* Name;
        TAnswer Page;
    };
    const TCase cases[] = {
        {"refused", TAnswer::Refused},
        {"timed out", TAnswer::Silent},
        {"error 500", TAnswer::Error500},
    };
    qint64 id = 7000000001;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto ad = Ad(++id);
        PageAnswers(c.Page);
        {
            const TAdReadFailures failures;
            EXPECT_EQ(GetEntryMileage(*ad), QString());
            EXPECT_EQ(GetEntryZipCode(*ad), QString());
            const TEntryText page = ad->ReadEntryText();
            EXPECT_FALSE(page.Read);
            EXPECT_EQ(page.Text, QString());
            // Each of the three reads failed and was counted.
            EXPECT_EQ(failures.Count(), 3);
        }
        EXPECT_EQ(Kept(*ad), (QStringList{"<none>", "<none>"}));
        // Nothing is asked of the geocoding service without the page.
        EXPECT_EQ(fGeocodingRequests.load(), 0);
        const auto reloaded = SavedAndReloaded(*ad);
        EXPECT_EQ(Kept(*reloaded), (QStringList{"<none>", "<none>"}));

        // The site up again: the next reads get the page's values, and they are kept.
        PageAnswers(TAnswer::Normal);
        EXPECT_EQ(GetEntryMileage(*reloaded), QStringLiteral("1518"));
        EXPECT_EQ(GetEntryZipCode(*reloaded), QStringLiteral("62701"));
        EXPECT_EQ(Kept(*SavedAndReloaded(*reloaded)), (QStringList{"1518", "62701"}));
        EXPECT_EQ(fGeocodingRequests.exchange(0), 1);
        // The same entry that failed reads the page too.
        EXPECT_EQ(GetEntryMileage(*ad), QStringLiteral("1518"));
        EXPECT_TRUE(ad->ReadEntryText().Read);
    }
}

TEST_F(AdReadFailures, AFailedGeocodingAnswerKeepsNoZipCodeAndTheNextAnswerGivesIt) {
    struct TCase {
        const char* Name;
        TAnswer Geocoding;
    };
    const TCase cases[] = {
        {"refused", TAnswer::Refused},
        {"timed out", TAnswer::Silent},
        {"error 500", TAnswer::Error500},
        {"the service over its quota", TAnswer::OverQuota},
    };
    qint64 id = 7100000001;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto ad = Ad(++id);
        GeocodingAnswers(c.Geocoding);
        {
            const TAdReadFailures failures;
            EXPECT_EQ(GetEntryZipCode(*ad), QString());
            EXPECT_EQ(failures.Count(), 1);
        }
        // The page was read: its odometer is kept, the ZIP code is not.
        EXPECT_EQ(GetEntryMileage(*ad), QStringLiteral("1518"));
        EXPECT_EQ(Kept(*ad), (QStringList{"1518", "<none>"}));
        const auto reloaded = SavedAndReloaded(*ad);
        EXPECT_EQ(Kept(*reloaded), (QStringList{"1518", "<none>"}));

        GeocodingAnswers(TAnswer::Normal);
        EXPECT_EQ(GetEntryZipCode(*reloaded), QStringLiteral("62701"));
        EXPECT_EQ(Kept(*SavedAndReloaded(*reloaded)), (QStringList{"1518", "62701"}));
    }
}

// The limit of the rule: a page that was read and holds no odometer or map, and a service that
// found no place, are answers; their empty values are kept and nothing is asked again.
TEST_F(AdReadFailures, APageReadThatHoldsNoValueKeepsItsEmptyValues) {
    const auto plain = Ad(9999);
    {
        const TAdReadFailures failures;
        EXPECT_EQ(GetEntryMileage(*plain), QString());
        EXPECT_EQ(GetEntryZipCode(*plain), QString());
        EXPECT_EQ(failures.Count(), 0);
    }
    EXPECT_EQ(Kept(*SavedAndReloaded(*plain)), (QStringList{QString(), QString()}));
    const int pageRequests = fPageRequests.load();
    EXPECT_EQ(GetEntryMileage(*plain), QString());
    EXPECT_EQ(fPageRequests.load(), pageRequests);

    GeocodingAnswers(TAnswer::NoneFound);
    const auto nowhere = Ad(7200000001);
    EXPECT_EQ(GetEntryZipCode(*nowhere), QString());
    EXPECT_EQ(Kept(*nowhere), (QStringList{"<none>", QString()}));
    EXPECT_EQ(GetEntryZipCode(*nowhere), QString());
    EXPECT_EQ(fGeocodingRequests.load(), 1);
}

// An ad its author deleted: the site answers that the page is not there (404, 410). That is an
// answer too: the ad holds no values, they are kept empty, the page is not asked for again, also
// when the site would answer it later, and nothing counts as not read.
TEST_F(AdReadFailures, APageTheSiteSaysIsNotThereKeepsItsEmptyValuesAndIsNotAskedForAgain) {
    const struct {
        const char* Name;
        TAnswer Page;
    } cases[] = {{"not found", TAnswer::NotFound}, {"gone", TAnswer::Gone}};
    qint64 id = 7300000001;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto ad = Ad(++id);
        PageAnswers(c.Page);
        fPageRequests = 0;
        {
            const TAdReadFailures failures;
            EXPECT_EQ(GetEntryMileage(*ad), QString());
            EXPECT_EQ(GetEntryZipCode(*ad), QString());
            const TEntryText page = ad->ReadEntryText();
            EXPECT_TRUE(page.Read);
            EXPECT_EQ(page.Text, QString());
            EXPECT_EQ(failures.Count(), 0);
        }
        // Asked once: the client does not ask again after such an answer, nor does the ad.
        EXPECT_EQ(fPageRequests.load(), 1);
        EXPECT_EQ(Kept(*SavedAndReloaded(*ad)), (QStringList{QString(), QString()}));

        PageAnswers(TAnswer::Normal);
        EXPECT_TRUE(ad->ReadEntryText().Read);
        EXPECT_EQ(ad->GetEntryText(), QString());
        EXPECT_EQ(fPageRequests.load(), 1);
        EXPECT_EQ(fGeocodingRequests.load(), 0);
    }
}
