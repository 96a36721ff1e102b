// The Craigslist requests over the places and categories the program installs: every site and every
// sub-area of the country gives the request its node stands for, and every category its path code.
#include "CraigslistTestSupport.h"
#include "uCraigSitePlace.h"
#include "uCraigslistSearch.h"
#include "uPlaces.h"
#include "uSearchOptions.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

QString Shipped(const char* aName) {
    return QStringLiteral(QV_BUILD_DIR "/data/") + QString::fromLatin1(aName);
}

class CraigslistShippedData : public ::testing::Test {
protected:
    CraigslistShippedData()
        : fPlaces(TPlaces::CreateFromFile(Shipped("Places.cur")))
        , fServices(std::make_shared<TSearchServices>()) {
        fOptions.Load(Shipped("SearchOptions.cur"));
        fCategories = std::make_unique<TCategories>(Shipped("Categories.cur"), &fOptions);
        fServices->Places = fPlaces.get();
        fServices->Categories = fCategories.get();
        fServices->SiteSearchFactory = [](TSearch& aParent,
                                          TSiteSearchEnum aSite) -> std::unique_ptr<TBaseSiteSearch> {
            return aSite == ssCraigslist ? std::make_unique<TCraigSiteSearch>(aParent) : nullptr;
        };
    }

    // The base links of a one-page search over these places and categories, as the engine's thread
    // would request them.
    QSet<QString> Requests(const std::vector<TPlace*>& aPlaces, const std::vector<TPlace*>& aCategories) {
        const TSearchPtr search = TSearch::Create(fServices);
        search->SetCompressedLocations(aPlaces);
        search->SetCategories(aCategories);
        TBaseSiteSearch* engine = search->SiteSearch(ssCraigslist);
        engine->SetDoSearch(false);
        search->Search(nullptr, true, false);
        TBaseSearchThread thread(nullptr, true);
        QSet<QString> links;
        for (const auto& link : engine->MakeSearchLinks(thread)) {
            EXPECT_FALSE(links.contains(link->BaseLink())) << link->BaseLink().toStdString();
            links.insert(link->BaseLink());
        }
        return links;
    }

    TPlace* Place(qint32 aID) const { return fPlaces->GetPlaceByID(aID); }
    TPlace* Category(qint32 aID) const { return fCategories->GetCategoryByID(aID); }

    TSearchOptions fOptions;
    std::unique_ptr<TPlaces> fPlaces;
    std::unique_ptr<TCategories> fCategories;
    std::shared_ptr<TSearchServices> fServices;
};

} // namespace

TEST_F(CraigslistShippedData, EverySiteAndSubAreaRequestsItsOwnPage) {
    std::vector<TPlace*> selected;
    QSet<QString> expected;
    for (const auto& place : fPlaces->AllPlaces()) {
        const TCraigSitePlace* craig = place->CraigslistPlace();
        if (craig->PlaceType() == TCraigSitePlace::kSiteType) {
            selected.push_back(place.get());
            expected.insert(craig->Link() + QStringLiteral("search/cta?sort=date"));
        } else if (craig->PlaceType() == 3) {
            // A sub-area on its own: its site's host, then its code.
            selected.push_back(place.get());
            const QString& site = place->Parent()->CraigslistPlace()->Link();
            const QString code = craig->Link().mid(site.size());
            expected.insert(site + QStringLiteral("search/") + code + QStringLiteral("cta?sort=date"));
        }
    }
    ASSERT_GT(expected.size(), 450);
    EXPECT_EQ(Requests(selected, {Category(52)}), expected);
}

TEST_F(CraigslistShippedData, EveryCategoryRequestsItsPathCode) {
    std::vector<TPlace*> searched;
    QSet<QString> expected;
    const QString boston = Place(4000)->CraigslistPlace()->Link();
    for (const TPlace* main : fCategories->MainCategories()) {
        for (TPlace* category : main->Children()) {
            searched.push_back(category);
            expected.insert(boston + QStringLiteral("search/") + category->CraigslistPlace()->Link() +
                            QStringLiteral("?sort=date"));
        }
    }
    ASSERT_GT(expected.size(), 120);
    EXPECT_EQ(Requests({Place(4000)}, searched), expected);
}

TEST_F(CraigslistShippedData, NewYorkApartmentsTakeTheirOwnCode) {
    // New York City's apartments have a code of their own, for the site and each of its sub-areas.
    const QString newYork = Place(1000)->CraigslistPlace()->Link();
    EXPECT_EQ(Requests({Place(10001)}, {Category(21)}), QSet<QString>{newYork + "search/mnh/aap?sort=date"});
    EXPECT_EQ(Requests({Place(4000)}, {Category(21)}),
              QSet<QString>{Place(4000)->CraigslistPlace()->Link() + "search/apa?sort=date"});
}
