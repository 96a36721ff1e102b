// The lost-pet engines' requests: LostMyDoggie, FidoFinder and TabbyTracker on the ZIP-code plan
// (a radius of 0 sent as 1 or as nothing, places searched by their ZIP codes), FoundAndLostPets
// posting its form once per page, LostPetAtlas making one request per run; the options sent as the
// sites' ids, typed text percent-encoded, and a choice missing from its list failing the run.
#include "PetEngineTestSupport.h"
#include "uBaseSiteSearch.h"
#include "uProp.h"
#include "uPropertyContainer.h"

#include <gtest/gtest.h>

namespace {

// Ends at "AlertTypeID=" so each case appends the search type's id first.
const QString kLostMyDoggie = QStringLiteral("http://www.lostmydoggie.com/missing-pets.cfm?AlertTypeID=");
const QString kFidoFinder = QStringLiteral("http://www.fidofinder.com/");
const QString kTabbyTracker = QStringLiteral("http://www.tabbytracker.com/");

// Zip empty puts the search in places mode; Options are set one by one in order; Links are the
// expected requests with their location index, category index and page.
struct TLinkCase {
    const char* Name;
    TSiteSearchEnum Site;
    const char* Zip; // empty: places mode
    int Distance;
    std::vector<qint32> Places;
    std::vector<qint32> Categories;
    int Pages;
    std::vector<std::pair<const char*, const char*>> Options;
    TExpectedLinks Links;
};

class PetEngineLinks : public ::testing::Test {
protected:
    // Pages and criteria are set before the options, so option values apply to a search whose
    // places and categories are already fixed.
    TSearchPtr NewSearch(const TLinkCase& aCase) {
        TSearchPtr search = fWorld.NewSearch();
        search->SetPagesCount(aCase.Pages);
        fWorld.SetCriteria(*search, aCase.Places, aCase.Categories, aCase.Zip, aCase.Distance);
        for (const auto& [key, value] : aCase.Options) {
            SetOptions(*search, {{key, value}});
        }
        return search;
    }
    void Check(const TLinkCase& aCase) {
        SCOPED_TRACE(aCase.Name);
        const TSearchPtr search = NewSearch(aCase);
        // Each made link is compared both with its page and with the random part, which the test
        // world fixes as "&rdm=4242".
        ExpectLinks(MakeLinks(*search, aCase.Site), aCase.Links, QStringLiteral("&rdm=4242"));
    }
    TPetWorld fWorld;
};

TEST_F(PetEngineLinks, LostMyDoggie) {
    // The defaults: search type 1, pet kind 1, the other ids 0 and an empty name.
    const QString defaults =
        QStringLiteral("1&PetKindID=1&BREEDID=0&PetColor=0&PetWeight=0&PetGender=0&PETNAME=");
    // This link serves both a distance of 0 in ZIP mode and the places mode, since both send
    // radius 1.
    const QString radius1 = kLostMyDoggie + defaults + "&ZIPCODE=62701&RADIUS=1";
    // Rows go ten to a page, so page 2 starts at row 11 and page 3 at 21. With categories 21, 1,
    // 195 and 197, the one request carries category index 1, the first pet category. Place 300 has
    // no ZIP code, so only place 100 (index 1) is searched. "Found" sends 3, "Cat" kind 2 and
    // "Female" F; the name is trimmed and then encoded.
    const TLinkCase cases[] = {
        {"radius 0 is sent as 1; page 3 starts at row 21",
         ssLostMyDoggie,
         "62701",
         0,
         {},
         {1},
         3,
         {},
         {{radius1, -1, 0, 1},
          {radius1 + "&startr1=11&page_number=2", -1, 0, 2},
          {radius1 + "&startr1=21&page_number=3", -1, 0, 3}}},
        {"three pet categories and one other give one request",
         ssLostMyDoggie,
         "62701",
         30,
         {},
         {21, 1, 195, 197},
         1,
         {},
         {{kLostMyDoggie + defaults + "&ZIPCODE=62701&RADIUS=30", -1, 1, 1}}},
        {"a category no pet site serves makes no request",
         ssLostMyDoggie,
         "62701",
         30,
         {},
         {21, 11},
         1,
         {},
         {}},
        {"places: each place's ZIP code with radius 1, a place without one skipped",
         ssLostMyDoggie,
         "",
         50,
         {300, 100},
         {195},
         1,
         {},
         {{radius1, 1, 0, 1}}},
        {"found cats: the site's ids of every choice, the name encoded",
         ssLostMyDoggie,
         "62701",
         10,
         {},
         {1},
         1,
         {{"lostmydoggie_search_type", "Found"},
          {"lostmydoggie_pet_type", "Cat"},
          {"lostmydoggie_pet_sex", "Female"},
          {"lostmydoggie_pet_name", "  Tom & Jerry=1 "}},
         {{kLostMyDoggie + "3&PetKindID=2&BREEDID=0&PetColor=0&PetWeight=0&PetGender=F&PETNAME=Tom%20%26%"
                           "20Jerry%3D1&ZIPCODE="
                           "62701&RADIUS=10",
           -1, 0, 1}}},
        {"a ferret and a cow have their kinds",
         ssLostMyDoggie,
         "62701",
         10,
         {},
         {1},
         1,
         {{"lostmydoggie_pet_type", "Cow"}, {"lostmydoggie_pet_sex", "Male"}},
         {{kLostMyDoggie +
               "1&PetKindID=5&BREEDID=0&PetColor=0&PetWeight=0&PetGender=M&PETNAME=&ZIPCODE=62701&RADIUS=10",
           -1, 0, 1}}},
    };
    // Each case runs under its own name, so a failure shows which one.
    for (const TLinkCase& c : cases) {
        Check(c);
    }
}

TEST_F(PetEngineLinks, LostMyDoggieNameFallsBackToTheKeywords) {
    TLinkCase c{"keywords", ssLostMyDoggie, "62701", 5, {}, {1}, 1, {}, {}};
    const TSearchPtr search = NewSearch(c);
    search->SetKeywords(QStringLiteral("  black lab  "));
    const auto links = MakeLinks(*search, ssLostMyDoggie);
    ASSERT_EQ(links.size(), 1u);
    // With no name option the keywords are trimmed and percent-encoded into PETNAME.
    EXPECT_TRUE(links[0].WithPage.contains(QStringLiteral("&PETNAME=black%20lab&")))
        << links[0].WithPage.toStdString();
}

TEST_F(PetEngineLinks, FidoFinderAndTabbyTracker) {
    // The start shared by every FidoFinder query; the breed id follows it.
    const QString fido = QStringLiteral("groupid=0&citystate=&date=&breed=");
    // For FidoFinder, distance 0 sends "iradius=" empty, "recent" yes sends 1 and page 2 adds
    // "&page=2". "Found" switches the page to found-dogs.php, and every choice goes as the site's
    // id (Yorkshire Terrier 153). Places mode sends place 100's ZIP code with an empty radius even
    // at distance 40. TabbyTracker follows the same plan with its own ids.
    const TLinkCase cases[] = {
        {"FidoFinder: radius 0 sends an empty radius, recent on sends 1",
         ssFidoFinder,
         "62701",
         0,
         {},
         {1},
         2,
         {{"fidofinder_recent", "yes"}},
         {{kFidoFinder + "lost-dogs.php?" + fido +
               "0&similar_breeds=&color=1&size=0&searchgender=0&recent=1&searchzipcode=62701&iradius=",
           -1, 0, 1},
          {kFidoFinder + "lost-dogs.php?" + fido +
               "0&similar_breeds=&color=1&size=0&searchgender=0&recent=1&searchzipcode=62701&iradius=&page=2",
           -1, 0, 2}}},
        {"FidoFinder: found dogs with every option",
         ssFidoFinder,
         "62701",
         15,
         {},
         {197},
         1,
         {{"fidofinder_search_type", "Found"},
          {"fidofinder_breed", "Yorkshire Terrier"},
          {"fidofinder_similar_breeds", "yes"},
          {"fidofinder_color", "White"},
          {"fidofinder_size", "Large"},
          {"fidofinder_gender", "Female"}},
         {{kFidoFinder + "found-dogs.php?" + fido +
               "153&similar_breeds=on&color=2&size=3&searchgender=2&recent=&searchzipcode=62701&iradius=15",
           -1, 0, 1}}},
        {"FidoFinder: places mode sends each place's ZIP code with an empty radius",
         ssFidoFinder,
         "",
         40,
         {100},
         {1, 195},
         1,
         {},
         {{kFidoFinder + "lost-dogs.php?" + fido +
               "0&similar_breeds=&color=1&size=0&searchgender=0&recent=&searchzipcode=62701&iradius=",
           0, 0, 1}}},
        {"TabbyTracker: the ids of breed, colour, size and pattern",
         ssTabbyTracker,
         "62701",
         25,
         {},
         {1},
         1,
         {{"tabbytracker_search_type", "Found"},
          {"tabbytracker_breed", "Siamese"},
          {"tabbytracker_color", "Orange"},
          {"tabbytracker_size", "Large"},
          {"tabbytracker_pattern", "Tabby"},
          {"tabbytracker_recent", "yes"}},
         {{kTabbyTracker + "found-cats.php?citystate=&date=&breed=49&color=8&size=3&searchpattern=5&recent=1&"
                           "searchzipcode=62701&iradius=25",
           -1, 0, 1}}},
        {"TabbyTracker: radius 0 and page 2",
         ssTabbyTracker,
         "62701",
         0,
         {},
         {195},
         2,
         {},
         {{kTabbyTracker + "lost-cats.php?citystate=&date=&breed=0&color=0&size=0&searchpattern=0&recent=&"
                           "searchzipcode=62701&iradius=",
           -1, 0, 1},
          {kTabbyTracker + "lost-cats.php?citystate=&date=&breed=0&color=0&size=0&searchpattern=0&recent=&"
                           "searchzipcode=62701&iradius=&page=2",
           -1, 0, 2}}},
    };
    for (const TLinkCase& c : cases) {
        Check(c);
    }
}

TEST_F(PetEngineLinks, FoundAndLostPetsPostsOncePerPage) {
    TLinkCase c{"",
                ssFoundAndLostPets,
                "",
                0,
                {},
                {1, 195, 197},
                2,
                {{"foundandlostpets_search_type", "Found"},
                 {"foundandlostpets_search", "brown & white"},
                 {"foundandlostpets_pet_category", "Dogs"},
                 {"foundandlostpets_state", "Wyoming"},
                 {"foundandlostpets_city", "yardley/morrisville"},
                 {"foundandlostpets_area", "wrigley area"},
                 {"foundandlostpets_chip", "985 1&x=2"}},
                {}};
    const TSearchPtr search = NewSearch(c);
    TBaseSiteSearch* engine = search->SiteSearch(ssFoundAndLostPets);
    ASSERT_NE(engine, nullptr);
    // This engine plans its post without any location.
    EXPECT_FALSE(engine->RequireLocations());
    TBaseSearchThread thread(nullptr, true);
    thread.SetSearch(engine);
    // Making links needs a thread with the engine set on it.
    const TSearchLinks links = engine->MakeSearchLinks(thread);
    const QString url = QStringLiteral("http://www.foundandlostpets.com/index.php?item=search");
    ASSERT_EQ(links.size(), 2u);
    // Page 1 carries no page part; later pages add "&p=N" before the random part.
    EXPECT_EQ(links[0]->LinkWithPageAndRandom(), url + "&rdm=4242");
    EXPECT_EQ(links[1]->LinkWithPage(), url + "&p=2");
    EXPECT_EQ(links[1]->LinkWithPageAndRandom(), url + "&p=2&rdm=4242");
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i]->PageToDisplay(), static_cast<int>(i) + 1);
        EXPECT_EQ(links[i]->LocationIndex(), -1);
        EXPECT_EQ(links[i]->CategoryIndex(), 0);
        // Every page posts the same form. Choices go as ids ("Found" 2, "Dogs" 1, "Wyoming" 50),
        // while typed text is sent as typed, unencoded, unlike the query links of the other
        // engines.
        EXPECT_EQ(links[i]->PostParams(),
                  QStringList({"saddtype=2", "stext=brown & white", "sanimaltype=1", "sstate=50",
                               "slocation=yardley/morrisville", "sneighbourhood=wrigley area",
                               "schipnumber=985 1&x=2", "searchactive=1"}));
    }
    // Without a pet category there is nothing to post.
    search->SetCategories({fWorld.Category(21)});
    EXPECT_TRUE(engine->MakeSearchLinks(thread).empty());
}

TEST_F(PetEngineLinks, LostPetAtlasMakesOneRequest) {
    const QString root = QStringLiteral("http://www.lostpetatlas.com/?city=");
    // Five pages and three categories still give a single page-1 request. Empty options leave
    // their names with empty values, and the link ends in "&". Typed text is percent-encoded,
    // including "&", "#" and the brackets of "type[]".
    const TLinkCase cases[] = {
        {"five pages and three categories: one request, empty options",
         ssLostPetAtlas,
         "",
         0,
         {},
         {1, 195, 197},
         5,
         {},
         {{root + "&province=&postal_code=&", -1, 0, 1}}},
        {"typed text encoded, pet and search type added",
         ssLostPetAtlas,
         "",
         0,
         {},
         {197},
         1,
         {{"lost_pet_atlas_city", "San Jose"},
          {"lost_pet_atlas_state", "B&C"},
          {"lost_pet_atlas_zip", "V5K 0A1#x"},
          {"lost_pet_atlas_pet_type", "Dogs"},
          {"lost_pet_atlas_search_type", "Lost"}},
         {{root + "San%20Jose&province=B%26C&postal_code=V5K%200A1%23x&type%5B%5D=dog&"
                  "field_lostorfound_value_many_to_one%5B%5D=Lost&",
           -1, 0, 1}}},
        {"no pet category: no request", ssLostPetAtlas, "", 0, {}, {21}, 3, {}, {}},
    };
    for (const TLinkCase& c : cases) {
        Check(c);
    }
    TSearchPtr search = fWorld.NewSearch();
    // Only the ZIP-code engines need a place or ZIP code before they run.
    EXPECT_FALSE(search->SiteSearch(ssLostPetAtlas)->RequireLocations());
    EXPECT_TRUE(search->SiteSearch(ssLostMyDoggie)->RequireLocations());
}

TEST_F(PetEngineLinks, AChoiceMissingFromItsListFailsTheRun) {
    // An empty list, as FidoFinder's breeds once were: the initial choice is not in it.
    TLinkCase c{"", ssFidoFinder, "62701", 5, {}, {1}, 1, {}, {}};
    const TSearchPtr search = NewSearch(c);
    {
        const TVLock lock(search->CriticalSection());
        auto* breed = dynamic_cast<TPickProp*>(
            search->PropertyContainer().GetPropByName(QStringLiteral("fidofinder_breed")));
        ASSERT_NE(breed, nullptr);
        // An empty list leaves the breed's current choice outside it, which is what makes the run
        // throw.
        breed->SetOptions({});
    }
    TBaseSiteSearch* engine = search->SiteSearch(ssFidoFinder);
    TBaseSearchThread thread(nullptr, true);
    thread.SetSearch(engine);
    // The failure shows as an exception from making the links, not as an empty list.
    EXPECT_ANY_THROW(engine->MakeSearchLinks(thread));
}

} // namespace
