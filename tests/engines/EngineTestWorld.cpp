/*
 * Loads the places and categories trees from fixtures and points a shared TSearchServices at them.
 * Tests use it to make searches and to tick places and categories by id. Site engines are
 * registered once, during static initialization, so the site parts of the fixture files can be
 * read. Derived worlds fill further services fields before making searches. A lookup of a missing
 * id reports a non-fatal failure and returns null.
 */
#include "EngineTestWorld.h"

#include "TestSupport.h"
#include "uPlaces.h"
#include "uSiteEngines.h"

#include <QFile>
#include <gtest/gtest.h>
#include <vector>

// The places and categories files these tests read carry every site's part: the engines register
// theirs before any test runs, as the session does at its creation.
namespace {
// The comma expression calls RegisterSiteEngines while this translation unit is statically
// initialized, before main and so before any test; the bool itself is never read.
const bool kSiteEnginesRegistered = (RegisterSiteEngines(), true);
} // namespace

QString ReadFixture(const QString& aPath) {
    QFile file(FixturePath(aPath));
    if (!file.open(QIODevice::ReadOnly)) {
        // This is a non-fatal failure; the test continues with an empty text.
        ADD_FAILURE() << "Cannot read the fixture " << aPath.toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Members are destroyed in reverse order, so fServices, which points into both trees, is released
// before them. Searches that share fServices must not outlive the world.
TEngineTestWorld::TEngineTestWorld(const QString& aPlacesFixture, const QString& aCategoriesFixture)
    : fPlaces(TPlaces::CreateFromFile(FixturePath(aPlacesFixture)))
    , fCategories(std::make_unique<TCategories>(FixturePath(aCategoriesFixture), nullptr))
    , fServices(std::make_shared<TSearchServices>()) {
    fServices->Places = fPlaces.get();
    fServices->Categories = fCategories.get();
}

TEngineTestWorld::~TEngineTestWorld() = default;

TSearchPtr TEngineTestWorld::NewSearch() const {
    return TSearch::Create(fServices);
}

TPlace* TEngineTestWorld::Place(qint32 aID) const {
    TPlace* place = fPlaces->GetPlaceByID(aID);
    // The check is non-fatal, so callers can receive null and pass it on.
    EXPECT_NE(place, nullptr) << "no place " << aID;
    return place;
}

TPlace* TEngineTestWorld::Category(qint32 aID) const {
    TPlace* category = fCategories->GetCategoryByID(aID);
    EXPECT_NE(category, nullptr) << "no category " << aID;
    return category;
}

void TEngineTestWorld::Select(TSearch& aSearch, std::initializer_list<qint32> aPlaces,
                              std::initializer_list<qint32> aCategories) const {
    // The initializer_list arrays live until the end of the full expression, so the spans stay
    // valid for the whole call.
    Select(aSearch, std::span(aPlaces.begin(), aPlaces.size()),
           std::span(aCategories.begin(), aCategories.size()));
}

void TEngineTestWorld::Select(TSearch& aSearch, std::span<const qint32> aPlaces,
                              std::span<const qint32> aCategories) const {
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
