// The classifieds engines over the places and categories the program installs: every Backpage
// category a category names is in the Backpage category list, the city sites are plain web
// addresses, and a search of a shipped city and category gives the requests its data stand for.
#include "ClassifiedsTestSupport.h"
#include "uBackpageCategory.h"
#include "uBackpageSitePlace.h"
#include "uBaseSiteSearch.h"
#include "uPlaces.h"
#include "uSearchOptions.h"
#include "uSiteCategories.h"
#include "uSiteEngines.h"

#include <gtest/gtest.h>

namespace {

// QV_BUILD_DIR is a string macro supplied at build time, so the files are read from the build's
// data folder.
QString Shipped(const char* aName) {
    return QStringLiteral(QV_BUILD_DIR "/data/") + QString::fromLatin1(aName);
}

class ClassifiedsShippedData : public ::testing::Test {
protected:
    // The options are loaded before the categories are built, because TCategories takes a pointer
    // to them. The services hold raw pointers to the fixture's members, so each search must not
    // outlive the fixture.
    ClassifiedsShippedData()
        : fPlaces(TPlaces::CreateFromFile(Shipped("Places.cur")))
        , fBackpageCategories(Shipped("cats-bckpg.cur"), CategoryClassOf<TBackpageCategory>())
        , fServices(std::make_shared<TSearchServices>()) {
        fOptions.Load(Shipped("SearchOptions.cur"));
        fCategories = std::make_unique<TCategories>(Shipped("Categories.cur"), &fOptions);
        fServices->Places = fPlaces.get();
        fServices->Categories = fCategories.get();
        fServices->BackpageCategories = &fBackpageCategories;
        fServices->SiteSearchFactory = CreateSiteSearch;
    }

    // Builds a fresh search over the shipped data with the given place and category ids, then
    // keeps the page link of each planned request for one site.
    QStringList Links(TSiteSearchEnum aSite, std::initializer_list<qint32> aPlaces,
                      std::initializer_list<qint32> aCategories) {
        const TSearchPtr search = TSearch::Create(fServices);
        std::vector<TPlace*> places;
        for (const qint32 id : aPlaces) {
            places.push_back(fPlaces->GetPlaceByID(id));
        }
        std::vector<TPlace*> categories;
        for (const qint32 id : aCategories) {
            categories.push_back(fCategories->GetCategoryByID(id));
        }
        search->SetCompressedLocations(places);
        search->SetCategories(categories);
        QStringList links;
        for (const TPlannedRequest& request : PlanRequests(*search, aSite)) {
            links << request.LinkWithPage;
        }
        return links;
    }

    TSearchOptions fOptions;
    std::unique_ptr<TPlaces> fPlaces;
    std::unique_ptr<TCategories> fCategories;
    TSiteCategories fBackpageCategories;
    std::shared_ptr<TSearchServices> fServices;
};

} // namespace

TEST_F(ClassifiedsShippedData, BackpageCodesAndCitiesAreConsistent) {
    int categoryItems = 0;
    for (const auto& category : fCategories->AllCategories()) {
        for (const auto& item : category->GetSitePlace<TBackpageSitePlace>()->Items()) {
            ++categoryItems;
            EXPECT_NE(fBackpageCategories.GetCategoryById(item->Link()), nullptr)
                << category->Name().toStdString() << " names Backpage category "
                << item->Link().toStdString();
        }
    }
    // A count above zero shows the loop checked real data rather than passing over empty lists.
    EXPECT_GT(categoryItems, 0);
    int cities = 0;
    for (const auto& place : fPlaces->AllPlaces()) {
        for (const auto& item : place->GetSitePlace<TBackpageSitePlace>()->Items()) {
            ++cities;
            // With no trailing slash, an appended path gives a single slash, as in the expected
            // Los Angeles link.
            EXPECT_TRUE(item->Link().startsWith("http://") && !item->Link().endsWith('/'))
                << item->Link().toStdString();
        }
    }
    // As above, at least one city must have been checked.
    EXPECT_GT(cities, 0);
}

TEST_F(ClassifiedsShippedData, AShippedCityAndCategoryGiveTheirRequests) {
    // Los Angeles (2000) and bicycles (32).
    EXPECT_EQ(Links(ssBackpage, {2000}, {32}),
              QStringList({"http://losangeles.backpage.com/BicyclesForSale/?page=1"}));
    EXPECT_EQ(Links(ssOodle, {2000}, {32}),
              QStringList({"http://merchandise.oodle.com/bicycles/los-angeles-ca/?s=date&v=rss&o=0"}));
    // Sacramento (1042) has no Oodle region: it is searched around its own ZIP code.
    EXPECT_EQ(Links(ssOodle, {1042}, {32}),
              QStringList({"http://merchandise.oodle.com/bicycles/95819/?s=date&v=rss&r=25&o=0"}));
}
