// The lost-pet sites' pick lists: sizes, leading and closing entries, the name=id form, the lists
// the option table offers and the LostMyDoggie lists that follow the pet kind, and a name ending
// in a blank that can still be chosen.
#include "uLostMyDoggieSearch.h"
#include "uPetPickLists.h"
#include "uProp.h"
#include "uSiteOptionsTable.h"

#include <gtest/gtest.h>

namespace {

// List binds a reference: each list function returns a reference to a list that outlives the case
// array. First and Last are the entries expected at each end.
struct TListCase {
    const char* Name;
    const QStringList& List;
    int Count;
    QStringList First;
    QStringList Last;
};

TEST(PetPickLists, SizesAndEnds) {
    const TListCase cases[] = {
        {"dog breeds",
         LostMyDoggieDogBreeds(),
         190,
         {"Mutt=171", "Other=172", "Unknown=173", "Affenpinscher=1", "Afghan Hound=2"},
         {"Wolfdog=252", "Xoloitzcuintli=169", "Yorkshire Terrier=170"}},
        {"dog colours", LostMyDoggieDogColors(), 13, {"Black=1", "White=2"}, {"Tri-Color=22", "Blue=23"}},
        {"dog sizes", LostMyDoggieDogSizes(), 5, {"X-Small (2-9lbs)=1"}, {"X-Large (&gt; 75lbs)=5"}},
        {"cat breeds",
         LostMyDoggieCatBreeds(),
         78,
         {"Other=227", "Unknown=249", "Abyssinian=174", "American Bobtail=175"},
         {"Turkish Angora=246", "Turkish Van=247", "York Chocolate=248"}},
        {"cat colours", LostMyDoggieCatColors(), 9, {"Black=12"}, {"White=20"}},
        {"cat sizes", LostMyDoggieCatSizes(), 3, {"Small=6"}, {"Large=8"}},
        {"bird breeds", LostMyDoggieBirdBreeds(), 7, {"Cockatiel=261"}, {"Parrot=263"}},
        {"bird colours", LostMyDoggieBirdColors(), 11, {"All=0", "Grey/Silver=29"}, {"Tan=38"}},
        {"FidoFinder breeds",
         FidoFinderBreeds(),
         173,
         {"All=0", "Affenpinscher=1", "Afghan Hound=2", "Airedale Terrier=3"},
         {"Wire Fox Terrier=151", "Wirehaired Pointing Griffon=152", "Yorkshire Terrier=153"}},
        {"FidoFinder colours",
         FidoFinderColors(),
         7,
         {"Black =1", "Brown =7"},
         {"White =2", "Yellow (yellow/golden)=6"}},
        {"TabbyTracker breeds",
         TabbyTrackerBreeds(),
         77,
         {"All=0", "Abyssinian=31", "American Bobtail=2"},
         {"Turkish Van=71", "York Chocolate=73", "Other=155"}},
        {"FoundAndLostPets states",
         FoundAndLostPetsStates(),
         51,
         {"All=", "Alabama=1", "Alaska=2"},
         {"Wyoming=50"}},
        {"FoundAndLostPets cities",
         FoundAndLostPetsCities(),
         658,
         {"All=", "7 mi. nw of tremonton=7 mi. nw of tremonton", "acworth=acworth", "addison=addison"},
         {"yardley/morrisville=yardley/morrisville", "york=york", "yukon=yukon"}},
        {"FoundAndLostPets areas",
         FoundAndLostPetsAreas(),
         1001,
         {"All="},
         {"wattles park=wattles park", "weddington ridge subdivision=weddington ridge subdivision",
          "wrigley area=wrigley area", "yale avenue=yale avenue"}},
    };
    for (const TListCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.List.size(), c.Count);
        // mid(0, n) takes the first n entries, and mid(size - n) the last n.
        EXPECT_EQ(c.List.mid(0, c.First.size()), c.First);
        EXPECT_EQ(c.List.mid(c.List.size() - c.Last.size()), c.Last);
        for (const QString& line : c.List) {
            // Every line must carry a name=id pair.
            EXPECT_TRUE(line.contains(QLatin1Char('='))) << line.toStdString();
        }
    }
    // The city and area texts are their own ids; within the long lists the names are in order.
    for (const QStringList* list : {&FoundAndLostPetsCities(), &FoundAndLostPetsAreas()}) {
        QStringList names;
        for (const QString& line : list->mid(1)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // The text before the first '=' must equal the rest, as in "york=york".
            EXPECT_EQ(line.left(eq), line.mid(eq + 1));
            names << line.left(eq);
        }
        QStringList sorted = names;
        sorted.sort();
        // QString sorting orders by code point, so a name starting with "7" comes before
        // "acworth".
        EXPECT_EQ(names, sorted);
        // A set of the same size as the list means no name appears twice.
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    }
}

// Each option key must be in the fixed option table and offer exactly the list its function
// returns.
TEST(PetPickLists, TheOptionTableOffersTheSitesLists) {
    const struct {
        const char* Key;
        const QStringList& List;
    } options[] = {{"fidofinder_breed", FidoFinderBreeds()},
                   {"fidofinder_color", FidoFinderColors()},
                   {"tabbytracker_breed", TabbyTrackerBreeds()},
                   {"foundandlostpets_state", FoundAndLostPetsStates()},
                   {"foundandlostpets_city", FoundAndLostPetsCities()},
                   {"foundandlostpets_area", FoundAndLostPetsAreas()}};
    for (const auto& option : options) {
        const TFixedOption* fixed = FindFixedOption(QString::fromLatin1(option.Key));
        ASSERT_NE(fixed, nullptr) << option.Key;
        EXPECT_EQ(fixed->PickList, option.List) << option.Key;
    }
}

// The pick list depends on both pet kind and key. An unknown kind, the lower-case "dog", a key
// without a list, or a kind with no list for that key all give an empty list.
TEST(PetPickLists, LostMyDoggieListsFollowThePetKind) {
    const struct {
        const char* PetType;
        const char* Key;
        const QStringList* List; // nullptr: empty
    } cases[] = {
        {"Dog", "lostmydoggie_pet_breed", &LostMyDoggieDogBreeds()},
        {"Dog", "lostmydoggie_pet_color", &LostMyDoggieDogColors()},
        {"Dog", "lostmydoggie_pet_size", &LostMyDoggieDogSizes()},
        {"Cat", "lostmydoggie_pet_breed", &LostMyDoggieCatBreeds()},
        {"Cat", "lostmydoggie_pet_size", &LostMyDoggieCatSizes()},
        {"Bird", "lostmydoggie_pet_color", &LostMyDoggieBirdColors()},
        {"Bird", "lostmydoggie_pet_size", nullptr},
        {"Ferret", "lostmydoggie_pet_breed", nullptr},
        {"dog", "lostmydoggie_pet_breed", nullptr},
        {"Dog", "lostmydoggie_pet_name", nullptr},
    };
    for (const auto& c : cases) {
        // Starts with a stray entry, so the check shows GetPickList replaces the list rather than
        // appending to it.
        QStringList values{QStringLiteral("left over")};
        TLostMyDoggieSiteSearch::GetPickList(QString::fromLatin1(c.PetType), QString::fromLatin1(c.Key),
                                             values);
        EXPECT_EQ(values, c.List ? *c.List : QStringList()) << c.PetType << " " << c.Key;
    }
}

// The colour prop holds FidoFinder's colours, several of whose names end in a blank.
TEST(PetPickLists, APickedNameGivesItsIdAndANameEndingInABlankCanBeChosen) {
    TPickProp colour;
    colour.SetOptions(FidoFinderColors());
    const struct {
        const char* Typed;
        bool Taken;
        const char* Shown;
        const char* Id;
    } cases[] = {
        {"White", true, "White ", "2"},
        {"white ", true, "White ", "2"},
        {"Gray (gray/silver/blue)", true, "Gray (gray/silver/blue)", "3"},
        {"Whit", false, "Gray (gray/silver/blue)", "3"},
        {"Black", true, "Black ", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        QString error;
        EXPECT_EQ(colour.SetValue(QString::fromLatin1(c.Typed), error), c.Taken);
        EXPECT_EQ(error.isEmpty(), c.Taken);
        EXPECT_EQ(colour.AsString(), QString::fromLatin1(c.Shown));
        EXPECT_EQ(colour.InternalValue(), QString::fromLatin1(c.Id));
    }
    TPickProp breed;
    breed.SetOptions(LostMyDoggieDogBreeds());
    QString error;
    // The breed list matches without regard to case too: "yorkshire terrier" gives id 170.
    ASSERT_TRUE(breed.SetValue(QStringLiteral("yorkshire terrier"), error));
    EXPECT_EQ(breed.InternalValue(), QStringLiteral("170"));
}

} // namespace
