// The places tree as searches use it: countries in display order, lookups by id, the place nearest
// to a ZIP code, and the expansion of a compact selection into selected places.
#include "SearchTestSupport.h"
#include "uCraigSitePlace.h"
#include "uExceptions.h"

#include <gtest/gtest.h>

using searchtest::TWorld;

namespace {
QList<qint32> Ids(const std::vector<TPlace*>& aPlaces) {
    QList<qint32> ids;
    for (const TPlace* place : aPlaces) {
        ids << place->ID();
    }
    return ids;
}

QList<QPair<qint32, bool>> Wrapped(const TPlaceWrapperList& aList) {
    QList<QPair<qint32, bool>> items;
    for (const auto& wrapper : aList.Items()) {
        items << qMakePair(wrapper->Place()->ID(), wrapper->AllChildrenAreSelected());
    }
    return items;
}
} // namespace

TEST(PlacesTree, CountriesComeInDisplayOrderAndPlacesAreSortedById) {
    const TWorld world(false);
    const TPlaces& places = *world.fPlaces;
    // The file lists france, UK, canada, united states.
    EXPECT_EQ(Ids(places.Countries()), (QList<qint32>{1, 700, 800, 900}));
    ASSERT_NE(places.UnitedStates(), nullptr);
    EXPECT_EQ(places.UnitedStates()->ID(), 1);
    qint32 previous = 0;
    for (const auto& place : places.AllPlaces()) {
        EXPECT_LT(previous, place->ID());
        previous = place->ID();
    }
}

TEST(PlacesTree, GetPlaceByIdFindsEveryPlaceAndTheRetiredId) {
    const TWorld world(false);
    const TPlaces& places = *world.fPlaces;
    for (const auto& place : places.AllPlaces()) {
        EXPECT_EQ(places.GetPlaceByID(place->ID()), place.get());
    }
    ASSERT_NE(places.GetPlaceByID(2369), nullptr);
    EXPECT_EQ(places.GetPlaceByID(2369)->ID(), 1686);
    EXPECT_EQ(places.GetPlaceByID(5), nullptr);
    EXPECT_EQ(places.GetPlaceByID(999999), nullptr);
}

TEST(PlacesTree, NearestPlaceToAZipCode) {
    const TWorld world(false);
    const TPlaces& places = *world.fPlaces;
    const TZIPCodes& zips = *world.fZIPCodes;
    struct TCase {
        const char* zip;
        qint32 expected; // 0: none
    } cases[] = {
        {"10001", 100},  // its own ZIP code
        {"11201", 1000}, // Brooklyn's
        // Jersey City and Hoboken share one ZIP code: the lower id wins.
        {"07302", 1686},
        // A place whose ZIP code has no coordinates is never the nearest.
        {"90210", 200},
        {"", 0},
        {"99999", 0},
    };
    for (const TCase& c : cases) {
        const TPlace* nearest = places.GetNearestPlace(QString::fromLatin1(c.zip), zips);
        EXPECT_EQ(nearest ? nearest->ID() : 0, c.expected) << c.zip;
    }
}

TEST(PlacesTree, CompactSelectionExpandsIntoSelectedPlaces) {
    const TWorld world(false);
    TPlaceWrapperList list;
    // New Jersey is an inner place: itself with all children, then each child; New York City is a
    // Craigslist site, listed whole; Park Slope is a leaf.
    GetLocationsFromCompressed({world.Place(20), world.Place(100), world.Place(10000)}, list);
    EXPECT_EQ(Wrapped(list), (QList<QPair<qint32, bool>>{{20, true},
                                                         {110, false},
                                                         {1686, false},
                                                         {1687, false},
                                                         {300, false},
                                                         {100, true},
                                                         {10000, false}}));
    EXPECT_TRUE(list.Contains(world.Place(1687)));
    EXPECT_FALSE(list.Contains(world.Place(1000)));
    EXPECT_EQ(list.GetPlaceWrapperByPlace(world.Place(100)), list.Item(5));
    EXPECT_EQ(list.Item(7), nullptr);
    EXPECT_EQ(list.Item(-1), nullptr);

    // New York holds New York City, a Craigslist site, so Brooklyn is not listed on its own.
    GetLocationsFromCompressed({world.Place(10)}, list);
    EXPECT_EQ(Wrapped(list), (QList<QPair<qint32, bool>>{{10, true}, {100, true}}));
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetPlaceWrapperByPlace(world.Place(10)), nullptr);
}

TEST(PlacesTree, UnreadableFileIsAClearError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Places.cur"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<places><place id=\"1\"");
    file.close();
    try {
        TPlaces::CreateFromFile(path);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
}
