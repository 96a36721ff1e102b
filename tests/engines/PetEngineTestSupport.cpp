#include "PetEngineTestSupport.h"

#include "TestSupport.h"
#include "uFidoFinderSearch.h"
#include "uFoundAndLostPetsSearch.h"
#include "uLostMyDoggieSearch.h"
#include "uLostPetAtlasSearch.h"
#include "uPlaces.h"
#include "uSiteOptionsTable.h"
#include "uTabbyTrackerSearch.h"
#include "uZipCodes.h"

#include <gtest/gtest.h>

namespace {
template <class TEngine> std::unique_ptr<TBaseSiteSearch> FixedEngine(TSearch& aParent) {
    auto engine = std::make_unique<TEngine>(aParent);
    engine->SetRandomSource([](quint32 aBound) {
        EXPECT_EQ(aBound, 999999999u);
        return kFixedRandom;
    });
    return engine;
}
} // namespace

TPetWorld::TPetWorld()
    : fPlaces(TPlaces::CreateFromFile(FixturePath(QStringLiteral("vehicles/Places.xml"))))
    , fCategories(std::make_unique<TCategories>(FixturePath(QStringLiteral("pets/Categories.xml")), nullptr))
    , fZipCodes(std::make_unique<TZIPCodes>(FixturePath(QStringLiteral("vehicles/ZipCodes.txt"))))
    , fServices(std::make_shared<TSearchServices>()) {
    fServices->Places = fPlaces.get();
    fServices->Categories = fCategories.get();
    fServices->ZIPCodes = fZipCodes.get();
    fServices->NotificationFollowUpPause = [] {};
    fServices->SiteSearchFactory = [](TSearch& aParent,
                                      TSiteSearchEnum aSite) -> std::unique_ptr<TBaseSiteSearch> {
        switch (aSite) {
        case ssLostMyDoggie:
            return FixedEngine<TLostMyDoggieSiteSearch>(aParent);
        case ssFidoFinder:
            return FixedEngine<TFidoFinderSearchSiteSearch>(aParent);
        case ssTabbyTracker:
            return FixedEngine<TTabbyTrackerSiteSearch>(aParent);
        case ssFoundAndLostPets:
            return FixedEngine<TFoundAndLostPetsSiteSearch>(aParent);
        case ssLostPetAtlas:
            return FixedEngine<TLostPetAtlasSiteSearch>(aParent);
        default:
            return nullptr;
        }
    };
}

TPetWorld::~TPetWorld() = default;

void FillPetOptions(TSearch& aSearch) {
    TOptionConditions conditions;
    conditions.Categories = ocCommunity;
    for (const TSiteSearchEnum site : kPetSites) {
        conditions.Sites[static_cast<std::size_t>(site)] = true;
    }
    const TVLock lock(aSearch.CriticalSection());
    FillSearchProperties(aSearch.PropertyContainer(), conditions, nullptr, {});
}

TSearchPtr TPetWorld::NewSearch() const {
    TSearchPtr search = TSearch::Create(fServices);
    FillPetOptions(*search);
    return search;
}

TPlace* TPetWorld::Place(qint32 aID) const {
    TPlace* place = fPlaces->GetPlaceByID(aID);
    EXPECT_NE(place, nullptr) << "no place " << aID;
    return place;
}

TPlace* TPetWorld::Category(qint32 aID) const {
    TPlace* category = fCategories->GetCategoryByID(aID);
    EXPECT_NE(category, nullptr) << "no category " << aID;
    return category;
}

void TPetWorld::Select(TSearch& aSearch, std::initializer_list<qint32> aPlaces,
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

void TPetWorld::SetZip(TSearch& aSearch, const QString& aCode, int aDistance) const {
    aSearch.SetZIPCode(aCode);
    aSearch.SetZIPCodeObject(fZipCodes->GetCode(aCode.trimmed()));
    aSearch.SetDistance(aDistance);
}
