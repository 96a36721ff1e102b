#include "CraigslistTestSupport.h"

#include "TestSupport.h"
#include "uCraigslistSearch.h"
#include "uEntryProperties.h"
#include "uPlaces.h"
#include "uSiteEngines.h"

#include <QFile>
#include <gtest/gtest.h>

// The places and categories files these tests read carry every site's part: the engines register
// theirs before any test runs, as the session does at its creation.
namespace {
const bool kSiteEnginesRegistered = (RegisterSiteEngines(), true);
} // namespace

namespace {
const QStringList kPropertyKeys = {QStringLiteral("specific_location"), QStringLiteral("specific_category"),
                                   QStringLiteral("latitude"), QStringLiteral("longitude")};
}

QString CraigslistFixture(const QString& aName) {
    QFile file(FixturePath(QStringLiteral("craigslist/") + aName));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "Cannot read the fixture " << aName.toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

TRecordingParser::TRecordingParser() {
    fParser.SetOnResultParsed([this](const QString& aDate, const QString& aName, const QString& aLink,
                                     double aPrice, bool aHasImage, const QDateTime&,
                                     const QString& aDescription, const QString&, const QString&,
                                     const QString& aImageUrl, const IEntryPropertiesPtr& aEntryProps) {
        TReportedAd ad{aDate, aName, aLink, aPrice, aHasImage, aDescription, aImageUrl, {}};
        if (aEntryProps) {
            for (const QString& key : kPropertyKeys) {
                if (aEntryProps->HasProp(key)) {
                    ad.Properties.insert(key, aEntryProps->GetPropValue(key));
                }
            }
        }
        fAds.push_back(ad);
        if (fAnswers.empty()) {
            return pprAdded;
        }
        const TProcessPostResult answer = fAnswers.front();
        fAnswers.pop_front();
        return answer;
    });
}

int TRecordingParser::Parse(const QString& aFixture, const QString& aURL, bool aOnlyCatListings) {
    return ParseText(CraigslistFixture(aFixture), aURL, aOnlyCatListings);
}

int TRecordingParser::ParseText(const QString& aText, const QString& aURL, bool aOnlyCatListings) {
    fParser.SetHTML(aText);
    fParser.SetURL(aURL);
    fParser.SetOnlyCatListings(aOnlyCatListings);
    fParser.SetSearchLinkPagesOverflow(false);
    fParser.ResetCounters();
    return fParser.Parse();
}

TCraigslistWorld::TCraigslistWorld()
    : fPlaces(TPlaces::CreateFromFile(FixturePath(QStringLiteral("craigslist/Places.xml"))))
    , fCategories(
          std::make_unique<TCategories>(FixturePath(QStringLiteral("craigslist/Categories.xml")), nullptr))
    , fServices(std::make_shared<TSearchServices>()) {
    fServices->Places = fPlaces.get();
    fServices->Categories = fCategories.get();
    fServices->SiteSearchFactory = [](TSearch& aParent,
                                      TSiteSearchEnum aSite) -> std::unique_ptr<TBaseSiteSearch> {
        if (aSite == ssCraigslist) {
            return std::make_unique<TCraigSiteSearch>(aParent);
        }
        return nullptr;
    };
}

TCraigslistWorld::~TCraigslistWorld() = default;

TSearchPtr TCraigslistWorld::NewSearch() {
    return TSearch::Create(fServices);
}

TPlace* TCraigslistWorld::Place(qint32 aID) const {
    TPlace* place = fPlaces->GetPlaceByID(aID);
    EXPECT_NE(place, nullptr) << "no place " << aID;
    return place;
}

TPlace* TCraigslistWorld::Category(qint32 aID) const {
    TPlace* category = fCategories->GetCategoryByID(aID);
    EXPECT_NE(category, nullptr) << "no category " << aID;
    return category;
}

void TCraigslistWorld::Select(TSearch& aSearch, std::initializer_list<qint32> aPlaces,
                              std::initializer_list<qint32> aCategories) const {
    std::vector<TPlace*> places;
    for (const qint32 id : aPlaces) {
        places.push_back(Place(id));
    }
    std::vector<TPlace*> categories;
    for (const qint32 id : aCategories) {
        categories.push_back(Category(id));
    }
    aSearch.SetCompressedLocations(places);
    aSearch.SetCategories(categories);
}

void SetOption(TSearch& aSearch, const QString& aName, int aPropType, const QString& aValue,
               const QStringList& aPickList) {
    const TVLock lock(aSearch.CriticalSection());
    bool alreadyThere = false;
    TProp* prop =
        aSearch.PropertyContainer().AddProp(QString(), aName, alreadyThere, {}, aPickList, aPropType, aName);
    QString error;
    ASSERT_TRUE(prop->SetValue(aValue, error)) << error.toStdString();
}
