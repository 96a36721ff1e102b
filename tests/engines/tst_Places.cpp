/*
 * Reads the places and categories trees from XML fixtures and checks what comes out. ReadPlaces
 * hands each top-level element to TPlace::CreateFromXML, which appends every place it reads,
 * nested ones included, to one flat vector in pre-order. The tests then follow parent and child
 * links, paths, the per-site places of each place, and Craigslist type searches up and down the
 * tree, and write two site elements back to XML. Load failures arrive as an Exception whose
 * message names the bad element or attribute. CategoriesTest loads the search options before each
 * test because TCategories resolves option names against them while it is being built.
 */
#include "TestSupport.h"
#include "uBackpageSitePlace.h"
#include "uCarsComSitePlace.h"
#include "uClassifiedAdsSitePlace.h"
#include "uCraigSitePlace.h"
#include "uEBaySitePlace.h"
#include "uExceptions.h"
#include "uOodleSitePlace.h"
#include "uPlace.h"
#include "uReferenceFile.h"
#include "uSearchOptions.h"

#include <gtest/gtest.h>

namespace {
// The places file as the places tree reads it: every top-level element is a country.
std::vector<std::unique_ptr<TPlace>> ReadPlaces(const QString& aFixture) {
    // The returned vector owns every place read, nested ones included; the tests find children
    // such as 100 and 10000 in it.
    std::vector<std::unique_ptr<TPlace>> places;
    const QDomDocument document = ReadXmlFile(FixturePath(aFixture));
    for (const QDomElement& element : ChildElements(document.documentElement())) {
        TPlace::CreateFromXML(element, places, nullptr, nullptr);
    }
    return places;
}

// Only Exception is caught, so any other exception still fails the test. When nothing is thrown,
// "<no exception>" comes back and shows up as a message mismatch.
QString ExceptionText(const std::function<void()>& aAction) {
    try {
        aAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

// A linear scan by ID; it gives nullptr when no place has that ID.
TPlace* ById(const std::vector<std::unique_ptr<TPlace>>& aPlaces, qint32 aId) {
    for (const auto& place : aPlaces) {
        if (place->ID() == aId) {
            return place.get();
        }
    }
    return nullptr;
}

QList<qint32> Ids(const std::vector<TPlace*>& aPlaces) {
    QList<qint32> ids;
    for (const TPlace* place : aPlaces) {
        ids << place->ID();
    }
    return ids;
}
} // namespace

// Pre-order: each place comes before its children, so 101 follows the whole subtree of 100 (1000
// and 10000).
TEST(Places, ReadInPreOrderAndOnlyPlaceChildrenArePlaces) {
    const auto places = ReadPlaces(QStringLiteral("refdata/Places.xml"));
    QList<qint32> ids;
    for (const auto& place : places) {
        ids << place->ID();
    }
    // 5000 sits under a non-place element and 6000 inside a site element: neither is read.
    EXPECT_EQ(ids, (QList<qint32>{1, 10, 100, 1000, 10000, 101}));
    const TPlace* city = ById(places, 100);
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(Ids(city->Children()), (QList<qint32>{1000}));
    // The Parent pointer and the stored ParentID agree.
    EXPECT_EQ(city->Parent()->ID(), 10);
    EXPECT_EQ(city->ParentID(), 10);
    EXPECT_EQ(city->ZIPCode(), "10001");
    EXPECT_DOUBLE_EQ(city->Latitude(), 40.7128);
    EXPECT_DOUBLE_EQ(city->Longitude(), -74.006);
    // "," is a decimal separator too; absent coordinates are 0.
    EXPECT_DOUBLE_EQ(ById(places, 10)->Latitude(), 43.2994);
    EXPECT_DOUBLE_EQ(ById(places, 1)->Latitude(), 0);
    EXPECT_EQ(ById(places, 1)->Parent(), nullptr);
}

TEST(Places, PathsAndIdSearchesFollowTheTree) {
    const auto places = ReadPlaces(QStringLiteral("refdata/Places.xml"));
    const TPlace* brooklyn = ById(places, 1000);
    EXPECT_EQ(brooklyn->GetPath(QStringLiteral("Park Slope")),
              "Brooklyn (Park Slope) - New York City - New York - united states");
    EXPECT_EQ(ById(places, 1)->GetPath(QString()), "united states");
    // Without the first flag, descendants at any depth count (10000 sits three levels below 10)
    // but the place itself does not; with the flag, the place itself counts too. 5000 was never
    // read, so it is not found.
    EXPECT_TRUE(ById(places, 10)->HasChildWithID(false, 10000));
    EXPECT_FALSE(ById(places, 10)->HasChildWithID(false, 10));
    EXPECT_TRUE(ById(places, 10)->HasChildWithID(true, 10));
    EXPECT_FALSE(ById(places, 10)->HasChildWithID(true, 5000));
    // Ancestors work the same way: 1 is an ancestor of 1000, and 1000 itself counts only with the
    // flag.
    EXPECT_TRUE(brooklyn->HasParentWithID(false, 1));
    EXPECT_FALSE(brooklyn->HasParentWithID(false, 1000));
    EXPECT_TRUE(brooklyn->HasParentWithID(true, 1000));
    EXPECT_FALSE(brooklyn->HasParentWithID(true, 101));
}

// The six site places come out in a fixed site order, each with its element name and a back
// pointer to its place.
TEST(Places, SiteElementsFillTheSitePlacesInTheirFixedOrder) {
    const auto places = ReadPlaces(QStringLiteral("refdata/Places.xml"));
    const TPlace* city = ById(places, 100);
    const auto& sites = city->SitePlaces();
    ASSERT_EQ(sites.size(), 6u);
    const TSiteSearchEnum order[] = {ssCraigslist, ssBackpage, ssOodle, ssEBay, ssCarsCom, ssClassifiedAds};
    const char* nodes[] = {"craigslist", "backpage", "oodle", "ebay", "carscom", "classifiedAds"};
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_EQ(sites[i]->Site(), order[i]);
        EXPECT_EQ(sites[i]->GetSiteNodeName(), QString::fromLatin1(nodes[i]));
        EXPECT_EQ(sites[i]->Place(), city);
    }
    // GetPlaceForSite and GetSitePlace<T> return the same object. A site with no site place,
    // Autotrader here, gives nullptr.
    EXPECT_EQ(city->GetPlaceForSite(ssClassifiedAds), city->GetSitePlace<TClassifiedAdsSitePlace>());
    EXPECT_EQ(city->GetPlaceForSite(ssAutotrader), nullptr);

    const TCraigSitePlace* craig = city->CraigslistPlace();
    EXPECT_EQ(craig->Link(), "http://newyork.craigslist.org/");
    EXPECT_EQ(craig->GroupLink(), "nyc");
    // The Craigslist type read from the "type" attribute; the tree searches below match on it.
    EXPECT_EQ(craig->PlaceType(), 2);
    EXPECT_FALSE(craig->Disabled());
    ASSERT_EQ(city->GetSitePlace<TBackpageSitePlace>()->Items().size(), 1u);
    EXPECT_EQ(city->GetSitePlace<TBackpageSitePlace>()->Items()[0]->Link(), "http://newyork.backpage.com");
    EXPECT_EQ(city->GetSitePlace<TOodleSitePlace>()->Items()[0]->Link1(), "new-york-ny");
    EXPECT_EQ(city->GetSitePlace<TEBaySitePlace>()->Items()[0]->Link(), "newyork");
    // CarsCom keeps each item's zip code and distance as text.
    ASSERT_EQ(city->GetSitePlace<TCarsComSitePlace>()->Items().size(), 2u);
    EXPECT_EQ(city->GetSitePlace<TCarsComSitePlace>()->Items()[1]->ZipCode(), "11201");
    EXPECT_EQ(city->GetSitePlace<TCarsComSitePlace>()->Items()[1]->Distance(), "10");
    EXPECT_EQ(city->GetSitePlace<TClassifiedAdsSitePlace>()->Ids(), (QStringList{"10", "20", "21"}));
    // Without the optional element the id list stays empty.
    EXPECT_TRUE(ById(places, 1000)->GetSitePlace<TClassifiedAdsSitePlace>()->Ids().isEmpty());
}

// SearchUpstreamForType starts at the place itself and walks up to the first Craigslist type
// match. With type 4, Park Slope matches itself; with 9, nothing does.
TEST(Places, CraigslistTypesAreFoundUpAndDownTheTree) {
    const auto places = ReadPlaces(QStringLiteral("refdata/Places.xml"));
    const TPlace* parkSlope = ById(places, 10000);
    EXPECT_EQ(parkSlope->CraigslistPlace()->SearchUpstreamForType(TCraigSitePlace::kSiteType),
              ById(places, 100));
    EXPECT_EQ(parkSlope->CraigslistPlace()->SearchUpstreamForType(4), parkSlope);
    EXPECT_EQ(parkSlope->CraigslistPlace()->SearchUpstreamForType(9), nullptr);
    // SearchDownstreamForType collects every match below, in pre-order: 100 and then 101.
    EXPECT_EQ(Ids(ById(places, 1)->CraigslistPlace()->SearchDownstreamForType(TCraigSitePlace::kSiteType)),
              (QList<qint32>{100, 101}));
    // The downward search includes the starting place when its own type matches.
    EXPECT_EQ(Ids(ById(places, 100)->CraigslistPlace()->SearchDownstreamForType(2)), (QList<qint32>{100}));
}

// A place without its oodle element throws, and the message names both the place and the missing
// element.
TEST(Places, AMissingRequiredSiteElementFailsTheLoad) {
    const QString message = ExceptionText([] { ReadPlaces(QStringLiteral("refdata/PlacesNoOodle.xml")); });
    EXPECT_TRUE(message.contains(QStringLiteral("\"Nowhere\""))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("no \"oodle\" element"))) << message.toStdString();
}

// Each malformed case must throw with a message naming the bad attribute: missing or non-numeric
// id, missing parent_id, non-numeric lat, Craigslist without type, and a disabled value that is
// not a boolean.
TEST(Places, MalformedAttributesFailTheLoad) {
    const struct {
        const char* xml;
        const char* needle;
    } cases[] = {
        {"<place parent_id='0' name='a'/>", "\"id\""},
        {"<place id='x' parent_id='0' name='a'/>", "\"id\""},
        {"<place id='1' name='a'/>", "\"parent_id\""},
        {"<place id='1' parent_id='0' lat='north'/>", "\"lat\""},
        {"<place id='1' parent_id='0'><craigslist/><backpage/><oodle/><ebay/><carscom/></place>", "\"type\""},
        {"<place id='1' parent_id='0'><craigslist type='1' "
         "disabled='maybe'/><backpage/><oodle/><ebay/><carscom/>"
         "</place>",
         "\"disabled\""},
    };
    for (const auto& c : cases) {
        QDomDocument document;
        // Asserting the parse first means a bad literal fails here and not as an unrelated
        // message.
        ASSERT_TRUE(document.setContent(QString::fromLatin1(c.xml)));
        std::vector<std::unique_ptr<TPlace>> places;
        const QString message = ExceptionText(
            [&] { TPlace::CreateFromXML(document.documentElement(), places, nullptr, nullptr); });
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.needle)))
            << c.xml << ": " << message.toStdString();
    }
}

// Writing a Craigslist element gives link and type. disabled is written only when true, and
// groupLink is not written even though this place has "nyc".
TEST(Places, CraigslistElementIsWrittenWithLinkTypeAndOnlyATrueDisabled) {
    const auto places = ReadPlaces(QStringLiteral("refdata/Places.xml"));
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("place"));
    document.appendChild(root);
    // WriteToXMLNode appends the element to root and returns it; with the Oodle write below, root
    // ends up with two children.
    const QDomElement node = ById(places, 100)->CraigslistPlace()->WriteToXMLNode(root);
    EXPECT_EQ(node.tagName(), "craigslist");
    EXPECT_EQ(node.attribute(QStringLiteral("link")), "http://newyork.craigslist.org/");
    EXPECT_EQ(node.attribute(QStringLiteral("type")), "2");
    EXPECT_FALSE(node.hasAttribute(QStringLiteral("disabled")));
    EXPECT_FALSE(node.hasAttribute(QStringLiteral("groupLink")));
    const QDomElement oodle = ById(places, 100)->GetSitePlace<TOodleSitePlace>()->WriteToXMLNode(root);
    EXPECT_EQ(oodle.tagName(), "oodle");
    // The Oodle element is written empty, without any of its items.
    EXPECT_FALSE(oodle.hasChildNodes());
    EXPECT_EQ(root.childNodes().count(), 2);
}

// Loads the search options before each test; TCategories takes a pointer to them to resolve the
// option names in the categories file.
class CategoriesTest : public ::testing::Test {
protected:
    void SetUp() override { fOptions.Load(FixturePath(QStringLiteral("refdata/SearchOptions.xml"))); }
    TSearchOptions fOptions;
};

// Top-level elements of any tag name become categories. AllCategories is sorted by ID, while
// MainCategories keeps file order (3 before 1). Unknown IDs such as 4 and 99 give nullptr.
TEST_F(CategoriesTest, TopLevelElementsOfAnyNameAreCategoriesSortedById) {
    const TCategories categories(FixturePath(QStringLiteral("refdata/Categories.xml")), &fOptions);
    QList<qint32> ids;
    for (const auto& category : categories.AllCategories()) {
        ids << category->ID();
    }
    EXPECT_EQ(ids, (QList<qint32>{1, 2, 3, 31, 52}));
    // Main categories are the top-level ones of Craigslist type 1, in file order.
    EXPECT_EQ(Ids(categories.MainCategories()), (QList<qint32>{3, 1}));
    EXPECT_EQ(categories.GetCategoryByID(52)->Name(), "cars & trucks");
    EXPECT_TRUE(categories.GetCategoryByID(52)->CraigslistPlace()->Disabled());
    EXPECT_EQ(categories.GetCategoryByID(52)->Parent()->ID(), 1);
    EXPECT_EQ(categories.GetCategoryByID(4), nullptr);
    EXPECT_EQ(categories.GetCategoryByID(99), nullptr);
}

// Disabled options are dropped before the name look-up, and two options with the same name resolve
// to the first one's caption.
TEST_F(CategoriesTest, OptionsAreResolvedAndDisabledOnesSkippedBeforeTheLookUp) {
    const TCategories categories(FixturePath(QStringLiteral("refdata/Categories.xml")), &fOptions);
    const TPlace* apartments = categories.GetCategoryByID(31);
    ASSERT_NE(apartments, nullptr);
    const auto& options = apartments->CraigslistPlace()->SearchOptions();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0]->Name(), "craigslist_housingType");
    EXPECT_EQ(options[0]->Caption(), "Housing Type"); // the first of two equal names
    EXPECT_EQ(options[1]->Name(), "craigslist_housingSqFtMin");

    TSearchOptionMap all;
    // A null site set gathers options for all sites; the result map's keys come back sorted.
    apartments->GetSearchOptions(nullptr, all);
    EXPECT_EQ(all.keys(), (QStringList{"craigslist_autoMakeModel", "craigslist_housingSqFtMin",
                                       "craigslist_housingType"}));
    const std::set<TSiteSearchEnum> backpageOnly{ssBackpage};
    TSearchOptionMap some;
    // Limiting the set to Backpage leaves only craigslist_autoMakeModel.
    apartments->GetSearchOptions(&backpageOnly, some);
    EXPECT_EQ(some.keys(), QStringList{"craigslist_autoMakeModel"});
    // The "options" element is not an item of the site.
    ASSERT_EQ(apartments->GetSitePlace<TBackpageSitePlace>()->Items().size(), 1u);
    EXPECT_EQ(apartments->GetSitePlace<TBackpageSitePlace>()->Items()[0]->Link(), "5");
}

// Per-site category items: Oodle's three links and parent, eBay's link, category id and
// parameters, and ClassifiedAds ids. A missing attribute reads as an empty string.
TEST_F(CategoriesTest, CategoryNodesOfEachSite) {
    const TCategories categories(FixturePath(QStringLiteral("refdata/Categories.xml")), &fOptions);
    const TPlace* apartments = categories.GetCategoryByID(31);
    const TOodleSitePlaceItem* oodle = apartments->GetSitePlace<TOodleSitePlace>()->Items().at(0).get();
    EXPECT_EQ(oodle->Link1(), "housing"); // "link" stands in for a missing "link1"
    EXPECT_EQ(oodle->Link2(), "apartments-for-rent");
    EXPECT_EQ(oodle->Link3(), "x");
    EXPECT_EQ(oodle->Parent(), apartments->GetSitePlace<TOodleSitePlace>());
    EXPECT_EQ(categories.GetCategoryByID(3)->GetSitePlace<TOodleSitePlace>()->Items().at(0)->Link2(),
              QString());
    const TEBaySitePlaceItem* ebay = apartments->GetSitePlace<TEBaySitePlace>()->Items().at(0).get();
    EXPECT_EQ(ebay->Link(), "newyork");
    EXPECT_EQ(ebay->CatID(), QString());
    EXPECT_EQ(ebay->Params(), "q=flat");
    EXPECT_EQ(categories.GetCategoryByID(3)->GetSitePlace<TEBaySitePlace>()->Items().at(0)->CatID(), "1");
    EXPECT_EQ(apartments->GetSitePlace<TClassifiedAdsSitePlace>()->Ids(), (QStringList{"5", "6"}));
}

// The first sub-link lists places 100 and 200; the lookups below check which link each place gets.
TEST_F(CategoriesTest, SubLinksApplyToTheirPlacesAndThePlacesBelow) {
    const TCategories categories(FixturePath(QStringLiteral("refdata/Categories.xml")), &fOptions);
    const TCraigSitePlace* apartments = categories.GetCategoryByID(31)->CraigslistPlace();
    ASSERT_EQ(apartments->Links().size(), 2u);
    EXPECT_EQ(apartments->Links()[0]->Locations(), (QStringList{"100", "200"}));
    const auto places = ReadPlaces(QStringLiteral("refdata/Places.xml"));
    // GetLinkForLocation gives a sub-link's link for a listed place or any place below one, and
    // the category's own link otherwise or for nullptr.
    EXPECT_EQ(apartments->GetLinkForLocation(ById(places, 100)), "aap");   // listed
    EXPECT_EQ(apartments->GetLinkForLocation(ById(places, 10000)), "aap"); // below a listed place
    EXPECT_EQ(apartments->GetLinkForLocation(ById(places, 101)), "apa");   // elsewhere
    EXPECT_EQ(apartments->GetLinkForLocation(nullptr), "apa");
    // A sub-link without places is valid nowhere.
    EXPECT_FALSE(apartments->Links()[1]->IsValidForLocation(ById(places, 100)));
}

// Each load failure throws from the constructor with a fixed message: a repeated category ID, an
// option name not in the options, any enabled option when no options are given, and a file that is
// not well-formed XML.
TEST_F(CategoriesTest, LoadErrors) {
    EXPECT_EQ(ExceptionText([this] {
                  TCategories categories(FixturePath(QStringLiteral("refdata/CategoriesDuplicate.xml")),
                                         &fOptions);
              }),
              "Duplicate category ID: 7");
    EXPECT_EQ(ExceptionText([this] {
                  TCategories categories(FixturePath(QStringLiteral("refdata/CategoriesUnknownOption.xml")),
                                         &fOptions);
              }),
              "Could not find search option with name: no_such_option");
    // Without the options, any enabled option name is unknown.
    EXPECT_EQ(ExceptionText([] {
                  TCategories categories(FixturePath(QStringLiteral("refdata/Categories.xml")), nullptr);
              }),
              "Could not find search option with name: craigslist_housingType");
    EXPECT_TRUE(ExceptionText([this] {
                    TCategories categories(FixturePath(QStringLiteral("refdata/SearchOptionsBroken.xml")),
                                           &fOptions);
                }).contains(QStringLiteral("not well-formed")));
}
