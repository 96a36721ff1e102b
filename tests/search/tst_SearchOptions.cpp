/*
 * Loads search-option definitions from fixture files and checks what TSearchOptions keeps. It
 * keeps every child element in file order, each with its group, caption, type, pick-list entries
 * and modified values. Type names are read without regard to case, and an unknown one gives -1. A
 * look-up by name is exact, and the first of equal names wins. A load that fails throws, naming
 * the file, and adds nothing.
 */
#include "TestSupport.h"
#include "uExceptions.h"
#include "uSearchOptions.h"

#include <gtest/gtest.h>

TEST(SearchOptions, ReadsEveryChildInFileOrderWhateverItsName) {
    TSearchOptions options;
    options.Load(FixturePath(QStringLiteral("refdata/SearchOptions.xml")));
    // The five children include a repeated name and one child without a group.
    ASSERT_EQ(options.Count(), 5u);
    QStringList names;
    for (const auto& option : options.Options()) {
        names << option->Name();
    }
    EXPECT_EQ(names, (QStringList{"craigslist_housingType", "craigslist_housingSqFtMin",
                                  "craigslist_autoMakeModel", "craigslist_housingType", "no_group"}));

    const TSearchOption* housing = options.Options().front().get();
    EXPECT_EQ(housing->Group(), "Craigslist");
    EXPECT_EQ(housing->Caption(), "Housing Type");
    EXPECT_EQ(housing->PropType(), ptPickList);
    EXPECT_EQ(housing->PickListOptions(), (QStringList{"any=0", "apartment=1", "house=6"}));
    // A pick list has no modified values here, and the integer option below has no pick-list
    // entries.
    EXPECT_TRUE(housing->ModifiedValues().isEmpty());

    const TSearchOption* sqft = options.Options().at(1).get();
    EXPECT_EQ(sqft->PropType(), ptInteger);
    EXPECT_TRUE(sqft->PickListOptions().isEmpty());
    EXPECT_EQ(sqft->ModifiedValues(), QStringList{"0=undefined"});
}

TEST(SearchOptions, TypeNamesIgnoreCaseAndUnknownOnesGiveMinusOne) {
    TSearchOptions options;
    options.Load(FixturePath(QStringLiteral("refdata/SearchOptions.xml")));
    EXPECT_EQ(options.Options().at(2)->PropType(), ptPickList); // written "ptpicklist"
    EXPECT_EQ(options.Options().at(2)->Group(), QString());     // absent attribute
    EXPECT_EQ(options.Options().at(4)->PropType(), -1);         // "ptFoo"
}

TEST(SearchOptions, LookUpIsExactAndTheFirstOfEqualNamesWins) {
    TSearchOptions options;
    options.Load(FixturePath(QStringLiteral("refdata/SearchOptions.xml")));
    // Two options share this name, and the caption shows that the first one is returned.
    const TSearchOption* found = options.GetOptionByName(QStringLiteral("craigslist_housingType"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Caption(), "Housing Type");
    // A name that differs only in case finds nothing.
    EXPECT_EQ(options.GetOptionByName(QStringLiteral("Craigslist_housingType")), nullptr);
    EXPECT_EQ(options.GetOptionByName(QString()), nullptr);
}

TEST(SearchOptions, BrokenOrMissingFileFailsAndAddsNothing) {
    TSearchOptions options;
    options.Load(FixturePath(QStringLiteral("refdata/SearchOptions.xml")));
    // Holds the count after a good load, so the failing loads below can be shown to leave it
    // unchanged.
    const std::size_t before = options.Count();
    try {
        options.Load(FixturePath(QStringLiteral("refdata/SearchOptionsBroken.xml")));
        FAIL() << "a file that is not well-formed must not load";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("SearchOptionsBroken.xml")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not well-formed"))) << e.Message().toStdString();
    }
    // A missing file throws as well, and neither failure changes the count.
    EXPECT_THROW(options.Load(FixturePath(QStringLiteral("refdata/NoSuchFile.xml"))), Exception);
    EXPECT_EQ(options.Count(), before);
}
