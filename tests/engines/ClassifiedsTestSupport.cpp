#include "ClassifiedsTestSupport.h"

#include "TestSupport.h"
#include "uBackpageCategory.h"
#include "uBaseSiteSearch.h"
#include "uPlaces.h"
#include "uPropertyContainer.h"
#include "uSiteCategories.h"
#include "uSiteEngines.h"
#include "uSiteOptionsTable.h"
#include "uZipCodes.h"

#include <QFile>
#include <gtest/gtest.h>

QString ReadFixture(const QString& aPath) {
    QFile file(FixturePath(aPath));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "Cannot read the fixture " << aPath.toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

std::ostream& operator<<(std::ostream& aStream, const TParsedAd& aAd) {
    return aStream << "{" << aAd.Date.toStdString() << " | " << aAd.Title.toStdString() << " | "
                   << aAd.Link.toStdString() << " | " << aAd.Price << " | " << aAd.HasImage << " | "
                   << aAd.ImageUrl.toStdString() << "}";
}

int ParseRecording(TBaseResultsParser& aParser, const QString& aText, const QString& aURL,
                   std::vector<TParsedAd>& aAds, TProcessPostResult aAnswer) {
    aParser.SetOnResultParsed(
        [&aAds, aAnswer](const QString& aDate, const QString& aName, const QString& aLink, double aPrice,
                         bool aHasImage, const QDateTime&, const QString& aDescription, const QString&,
                         const QString&, const QString& aImageUrl, const IEntryPropertiesPtr&) {
            aAds.push_back({aDate, aName, aLink, aPrice, aHasImage, aDescription, aImageUrl});
            return aAnswer;
        });
    aParser.SetHTML(aText);
    aParser.SetURL(aURL);
    aParser.ResetCounters();
    return aParser.Parse();
}

std::ostream& operator<<(std::ostream& aStream, const TPlannedRequest& aRequest) {
    return aStream << "{" << aRequest.BaseLink.toStdString() << " | " << aRequest.LinkWithPage.toStdString()
                   << " | " << (aRequest.Expanded ? "expanded" : "selected") << " loc " << aRequest.Location
                   << " cat " << aRequest.Category << " page " << aRequest.Page << "}";
}

TClassifiedsWorld::TClassifiedsWorld()
    : fPlaces(TPlaces::CreateFromFile(FixturePath(QStringLiteral("classifieds/Places.xml"))))
    , fCategories(
          std::make_unique<TCategories>(FixturePath(QStringLiteral("classifieds/Categories.xml")), nullptr))
    , fBackpageCategories(std::make_unique<TSiteCategories>(
          FixturePath(QStringLiteral("classifieds/cats-bckpg.xml")), CategoryClassOf<TBackpageCategory>()))
    , fZIPCodes(std::make_unique<TZIPCodes>(FixturePath(QStringLiteral("search/ZipCodes.txt"))))
    , fServices(std::make_shared<TSearchServices>()) {
    fServices->Places = fPlaces.get();
    fServices->Categories = fCategories.get();
    fServices->BackpageCategories = fBackpageCategories.get();
    fServices->ZIPCodes = fZIPCodes.get();
    fServices->SiteSearchFactory = CreateSiteSearch;
}

TClassifiedsWorld::~TClassifiedsWorld() = default;

TSearchPtr TClassifiedsWorld::NewSearch() {
    return TSearch::Create(fServices);
}

TPlace* TClassifiedsWorld::Place(qint32 aID) const {
    TPlace* place = fPlaces->GetPlaceByID(aID);
    EXPECT_NE(place, nullptr) << "no place " << aID;
    return place;
}

TPlace* TClassifiedsWorld::Category(qint32 aID) const {
    TPlace* category = fCategories->GetCategoryByID(aID);
    EXPECT_NE(category, nullptr) << "no category " << aID;
    return category;
}

void TClassifiedsWorld::Select(TSearch& aSearch, std::initializer_list<qint32> aPlaces,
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

std::vector<TPlannedRequest> PlanRequests(TSearch& aSearch, TSiteSearchEnum aSite,
                                          std::vector<QString>* aFullLinks) {
    for (TBaseSiteSearch* site : aSearch.SiteSearches()) {
        site->SetDoSearch(false);
    }
    aSearch.Search(nullptr, true, false);
    TBaseSearchThread thread(nullptr, true);
    const TSearchLinks links = aSearch.SiteSearch(aSite)->MakeSearchLinks(thread);
    std::vector<TPlannedRequest> plan;
    for (const auto& link : links) {
        plan.push_back({link->BaseLink(), link->LinkWithPage(), link->ExpandedLocations(),
                        link->LocationIndex(), link->CategoryIndex(), link->PageToDisplay()});
        if (aFullLinks) {
            aFullLinks->push_back(link->LinkWithPageAndRandom());
        }
    }
    return plan;
}

void SetSearchOption(TSearch& aSearch, const QString& aName, const QString& aValue) {
    const TFixedOption* option = FindFixedOption(aName);
    ASSERT_NE(option, nullptr) << aName.toStdString();
    const TVLock lock(aSearch.CriticalSection());
    bool alreadyThere = false;
    TProp* prop =
        aSearch.PropertyContainer().AddProp(QString(), aName, alreadyThere, ShownValuesOfType(option->Type),
                                            option->PickList, option->Type, option->Caption);
    QString error;
    ASSERT_TRUE(prop->SetValue(aValue, error)) << error.toStdString();
}
