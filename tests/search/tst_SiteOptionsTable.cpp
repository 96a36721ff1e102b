// The fixed per-site option table and the routine that fills a search's options from the ticked
// categories and sites: which options each combination offers, what unticking removes, that values
// survive a re-fill, and the options of the search-options file that ticked categories bring.
#include "uAdTextUtils.h"
#include "uPlace.h"
#include "uPropertyContainer.h"
#include "uSearchOptions.h"
#include "uSiteOptionsTable.h"

#include <QSet>
#include <gtest/gtest.h>
#include <map>

namespace {

// Path of a shipped data file in the build directory's data folder, where the real
// SearchOptions.cur and Categories.cur are read from.
QString Shipped(const char* aName) {
    return QStringLiteral(QV_BUILD_DIR "/data/") + QString::fromLatin1(aName);
}

// Builds fill conditions from a category bit mask and a list of sites; each listed site sets the
// slot indexed by its enum value, and every other slot keeps the value a default TOptionConditions
// has.
TOptionConditions Conditions(int aCategories, std::initializer_list<TSiteSearchEnum> aSites = {}) {
    TOptionConditions conditions;
    conditions.Categories = aCategories;
    for (TSiteSearchEnum site : aSites) {
        conditions.Sites.at(static_cast<std::size_t>(site)) = true;
    }
    return conditions;
}

// Collects the names of all properties in a container, so tests compare what was offered without
// depending on insertion order.
QSet<QString> Keys(const TPropertyContainer& aContainer) {
    QSet<QString> keys;
    for (const auto& prop : aContainer.Props()) {
        keys.insert(prop->Name());
    }
    return keys;
}

// Gathers the keys of every block whose Group matches, so a group spread over several blocks is
// counted whole and a key met twice counts once.
QSet<QString> KeysOfGroup(const QString& aGroup) {
    QSet<QString> keys;
    for (const TOptionBlock& block : SiteOptionBlocks()) {
        if (block.Group == aGroup) {
            for (const TFixedOption& option : block.Options) {
                keys.insert(option.Key);
            }
        }
    }
    return keys;
}

QSet<QString> Set(std::initializer_list<const char*> aKeys) {
    QSet<QString> keys;
    for (const char* key : aKeys) {
        keys.insert(QString::fromLatin1(key));
    }
    return keys;
}

} // namespace

// Counting options and distinct keys separately shows that no key is repeated, since both must be
// 134. The five type counts also add up to 134 (67 + 31 + 18 + 16 + 2), so every option has one of
// these types, and only pick lists may carry entries.
TEST(SiteOptionsTable, HoldsEveryOptionOnceWithItsTypeAndLists) {
    QSet<QString> keys;
    std::map<int, int> types;
    int count = 0;
    for (const TOptionBlock& block : SiteOptionBlocks()) {
        for (const TFixedOption& option : block.Options) {
            ++count;
            keys.insert(option.Key);
            ++types[option.Type];
            EXPECT_FALSE(option.Caption.isEmpty()) << option.Key.toStdString();
            if (option.Type != ptPickList) {
                EXPECT_TRUE(option.PickList.isEmpty()) << option.Key.toStdString();
            }
        }
    }
    EXPECT_EQ(count, 134);
    EXPECT_EQ(keys.size(), 134);
    EXPECT_EQ(types[ptPickList], 67);
    EXPECT_EQ(types[ptBoolean], 31);
    EXPECT_EQ(types[ptInteger], 18);
    EXPECT_EQ(types[ptString], 16);
    EXPECT_EQ(types[ptDouble], 2);
    EXPECT_EQ(KeysOfGroup(QStringLiteral("CarsCom")).size(), 19);
    EXPECT_EQ(KeysOfGroup(QStringLiteral("eBay Motors")).size(), 26);

    // Pick list entries have the form caption=value; the first state entry "All=" has an empty
    // value, while each state after it carries a number.
    const QStringList breeds = FindFixedOption(QStringLiteral("tabbytracker_breed"))->PickList;
    EXPECT_EQ(breeds.size(), 77);
    EXPECT_EQ(breeds.first(), "All=0");
    EXPECT_EQ(breeds.last(), "Other=155");
    const QStringList states = FindFixedOption(QStringLiteral("foundandlostpets_state"))->PickList;
    ASSERT_EQ(states.size(), 51);
    EXPECT_EQ(states.at(0), "All=");
    EXPECT_EQ(states.at(1), "Alabama=1");
    EXPECT_EQ(states.at(50), "Wyoming=50");
    // FidoFinder's breeds and colours come from the site's own lists, so their first entry is a
    // valid initial choice.
    EXPECT_EQ(FindFixedOption(QStringLiteral("fidofinder_breed"))->PickList.size(), 173);
    EXPECT_EQ(FindFixedOption(QStringLiteral("fidofinder_color"))->PickList.size(), 7);
    // The options the Craigslist engine reads by key are in the table.
    for (const char* key :
         {"price_min", "price_max", "bedrooms", "cats", "dogs", "age_min", "age_max", "telecommute",
          "contract", "internship", "part_time", "non_profit", "craigslist_rss"}) {
        EXPECT_NE(FindFixedOption(QString::fromLatin1(key)), nullptr) << key;
    }
}

TEST(SiteOptionsTable, TicksDecideWhichOptionsAreOffered) {
    struct TCase {
        const char* Name;
        TOptionConditions Ticks;
        QSet<QString> Expected;
    };
    // Each case starts from an empty container, so every offered option is new and AnyNew matches
    // Offered. Housing brings its five keys, jobs brings five more, for sale brings the two price
    // keys, the CarsCom group appears only with for sale, ClassifiedAds and Craigslist add their
    // one key with no category ticked, and personals adds the two age keys.
    const TCase cases[] = {
        {"housing alone", Conditions(ocHousing), Set({"price_min", "price_max", "cats", "dogs", "bedrooms"})},
        {"CarsCom without for sale", Conditions(ocHousing | ocJobs, {ssCarsCom}),
         Set({"price_min", "price_max", "cats", "dogs", "bedrooms", "telecommute", "part_time", "internship",
              "contract", "non_profit"})},
        {"CarsCom with for sale", Conditions(ocForSale, {ssCarsCom}),
         KeysOfGroup(QStringLiteral("CarsCom")) + Set({"price_min", "price_max"})},
        {"ClassifiedAds whatever the categories", Conditions(0, {ssClassifiedAds}),
         Set({"classifiedads_keywords"})},
        {"Craigslist", Conditions(0, {ssCraigslist}), Set({"craigslist_rss"})},
        {"a pet site without community", Conditions(ocForSale, {ssLostMyDoggie}),
         Set({"price_min", "price_max"})},
        {"a pet site with community", Conditions(ocCommunity, {ssLostMyDoggie}),
         KeysOfGroup(QStringLiteral("LostMyDoggie"))},
        {"personals", Conditions(ocPersonals, {ssBackpage, ssOodle, ssEBay}), Set({"age_min", "age_max"})},
        {"nothing ticked", Conditions(0), {}},
    };
    for (const TCase& test : cases) {
        TPropertyContainer container;
        // A null search-options pointer and no collected names mean only the fixed table is
        // consulted.
        const TFillPropertiesResult result = FillSearchProperties(container, test.Ticks, nullptr, {});
        EXPECT_EQ(Keys(container), test.Expected) << test.Name;
        EXPECT_EQ(result.Offered, !test.Expected.isEmpty()) << test.Name;
        EXPECT_EQ(result.AnyNew, !test.Expected.isEmpty()) << test.Name;
    }
    EXPECT_EQ(KeysOfGroup(QStringLiteral("LostMyDoggie")).size(), 7);
}

TEST(SiteOptionsTable, ValuesSurviveARefillAndGoWithTheirTick) {
    TPropertyContainer container;
    // With community unticked the FoundAndLostPets site adds nothing, so the container holds just
    // the five housing keys, each at its default until set.
    FillSearchProperties(container, Conditions(ocHousing, {ssFoundAndLostPets}), nullptr, {});
    QString error;
    ASSERT_TRUE(
        container.GetPropByName(QStringLiteral("price_max"))->SetValue(QStringLiteral("1200"), error));
    ASSERT_TRUE(container.GetPropByName(QStringLiteral("cats"))->SetValue(QStringLiteral("yes"), error));
    EXPECT_EQ(container.GetPropByName(QStringLiteral("dogs"))->AsString(), "undefined");
    EXPECT_EQ(container.GetPropByName(QStringLiteral("bedrooms"))->AsString(), "0+");

    // The same ticks again: nothing new, the values stay.
    const TFillPropertiesResult again = FillSearchProperties(container, Conditions(ocHousing), nullptr, {});
    // Dropping the site changes nothing because it offered nothing without community; the kept
    // values read back typed, 1200 as a double and "yes" as true.
    EXPECT_TRUE(again.Offered);
    EXPECT_FALSE(again.AnyNew);
    EXPECT_EQ(container.GetPropByName(QStringLiteral("price_max"))->AsDouble(), 1200);
    EXPECT_TRUE(container.GetPropByName(QStringLiteral("cats"))->AsBoolean());

    // Unticking housing removes all five with their values; ticking it again brings the defaults.
    const TFillPropertiesResult none = FillSearchProperties(container, Conditions(0), nullptr, {});
    EXPECT_FALSE(none.Offered);
    EXPECT_TRUE(Keys(container).isEmpty());
    FillSearchProperties(container, Conditions(ocHousing), nullptr, {});
    EXPECT_EQ(container.GetPropByName(QStringLiteral("price_max"))->AsString(), "undefined");
    EXPECT_FALSE(container.GetPropByName(QStringLiteral("cats"))->AsBoolean());

    // The pet group keeps its stored spelling, and a pick list chosen by text stores its value.
    FillSearchProperties(container, Conditions(ocCommunity, {ssFoundAndLostPets}), nullptr, {});
    TProp* state = container.GetPropByName(QStringLiteral("foundandlostpets_state"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Category(), "FoundAndLstPets");
    // The caption is given in lower case and still matches; the prop then stores the entry's value
    // rather than its caption.
    ASSERT_TRUE(state->SetValue(QStringLiteral("ohio"), error)) << error.toStdString();
    EXPECT_EQ(dynamic_cast<TPickProp*>(state)->InternalValue(), "35");
    // An option stored under another group by an older program still goes with its block.
    bool there = false;
    // The old prop has the table's key but a different category, and the fill with nothing ticked
    // still deletes it, so removal goes by key.
    container.AddProp(QStringLiteral("Old group"), QStringLiteral("lostmydoggie_pet_name"), there,
                      ShownValuesOfType(ptString), {}, ptString, QStringLiteral("7. Name"));
    FillSearchProperties(container, Conditions(0), nullptr, {});
    EXPECT_TRUE(Keys(container).isEmpty());
}

TEST(SiteOptionsTable, TickedCategoriesBringTheFileOptionsOfTheTickedSites) {
    TSearchOptions options;
    options.Load(Shipped("SearchOptions.cur"));
    const TCategories categories(Shipped("Categories.cur"), &options);
    // IDs 20 and 21 are looked up in the shipped categories file; the asserts stop the test if
    // that file no longer holds them.
    TPlace* housing = categories.GetCategoryByID(20);
    TPlace* apartments = categories.GetCategoryByID(21);
    ASSERT_NE(housing, nullptr);
    ASSERT_NE(apartments, nullptr);

    // housing partly ticked with only "apts / housing" ticked below it
    TCheckedTreeNode top{housing, kTreeStatePartlyTicked, {}};
    // Every child of housing goes into the tree, ticked only for apartments, so collection follows
    // each child's own state under a partly ticked parent.
    for (TPlace* child : housing->Children()) {
        top.Children.push_back({child, child == apartments ? kTreeStateTicked : kTreeStateUnticked, {}});
    }
    const QSet<QString> housingOptions =
        Set({"craigslist_housingType", "craigslist_housingSqFtMin", "craigslist_housingSqFtMax"});
    EXPECT_EQ(CollectFileOptionNames({top}, {ssCraigslist}), housingOptions);
    EXPECT_TRUE(CollectFileOptionNames({top}, {ssBackpage}).isEmpty());
    // An unticked parent hides what is ticked below it.
    TCheckedTreeNode unticked = top;
    unticked.StateIndex = kTreeStateUnticked;
    EXPECT_TRUE(CollectFileOptionNames({unticked}, {ssCraigslist}).isEmpty());

    TPropertyContainer container;
    const TFillPropertiesResult result =
        FillSearchProperties(container, Conditions(ocHousing, {ssCraigslist}), &options, housingOptions);
    EXPECT_TRUE(result.AnyNew);
    const TProp* type = container.GetPropByName(QStringLiteral("craigslist_housingType"));
    ASSERT_NE(type, nullptr);
    // The file's Craigslist group is the table's, so the grid shows one Craigslist heading.
    EXPECT_EQ(type->Category(), container.GetPropByName(QStringLiteral("craigslist_rss"))->Category());
    // A file option no longer collected is deleted by name.
    FillSearchProperties(container, Conditions(ocHousing, {ssCraigslist}), &options, {});
    EXPECT_EQ(container.GetPropByName(QStringLiteral("craigslist_housingType")), nullptr);
    // The table option stays because the Craigslist tick that brings it is unchanged.
    EXPECT_NE(container.GetPropByName(QStringLiteral("craigslist_rss")), nullptr);
}

// The same key gives different lists for dogs and cats, whose first entries carry different values
// (Black=1 against Black=12), so a stored value only makes sense with its pet type. An empty list
// comes back for a type without that list (Bird size), an unknown type (Cow) and a key with no
// per-type list (sex).
TEST(SiteOptionsTable, LostMyDoggieListsFollowThePetType) {
    struct TCase {
        const char* PetType;
        const char* Key;
        int Count;
        const char* First;
    };
    const TCase cases[] = {
        {"Dog", "lostmydoggie_pet_color", 13, "Black=1"},
        {"Dog", "lostmydoggie_pet_size", 5, "X-Small (2-9lbs)=1"},
        {"Cat", "lostmydoggie_pet_color", 9, "Black=12"},
        {"Cat", "lostmydoggie_pet_size", 3, "Small=6"},
        {"Bird", "lostmydoggie_pet_breed", 7, "Cockatiel=261"},
        {"Bird", "lostmydoggie_pet_size", 0, ""},
        {"Cow", "lostmydoggie_pet_breed", 0, ""},
        {"Dog", "lostmydoggie_pet_sex", 0, ""},
    };
    for (const TCase& test : cases) {
        const QStringList list =
            LostMyDoggiePickList(QString::fromLatin1(test.PetType), QString::fromLatin1(test.Key));
        EXPECT_EQ(list.size(), test.Count) << test.PetType << " " << test.Key;
        if (test.Count > 0) {
            EXPECT_EQ(list.first(), QString::fromLatin1(test.First));
        }
    }
}
