/*
 * Loads a small Backpage category fixture through TSiteCategories and checks three things: the
 * order in which categories are listed, lookup by id, and how failures are handled. The category
 * class is passed in through CategoryClassOf, so one test can swap in TFailingCategory, which
 * throws while an element is being built. That test shows the collection drops only the failed
 * category and keeps what was reported before the throw. Files that are missing or broken must
 * raise Exception.
 */
#include "TestSupport.h"
#include "uBackpageCategory.h"
#include "uExceptions.h"

#include <gtest/gtest.h>

namespace {
// Collects the ids in Categories() order so a test can compare the whole sequence exactly.
QStringList Ids(const TSiteCategories& aCategories) {
    QStringList ids;
    for (const auto& category : aCategories.Categories()) {
        ids << category->GetId();
    }
    return ids;
}

// A Backpage category that fails after reporting its nested categories when its element asks.
class TFailingCategory : public TBackpageCategory {
public:
    // The base constructor runs first, so anything it reports through aOnCreated has already
    // happened before the throw below.
    TFailingCategory(const QDomElement& aElement, const TOnCategoryCreated& aOnCreated)
        : TBackpageCategory(aElement, aOnCreated) {
        // Only elements marked fail="yes" throw; every other element behaves like a plain
        // TBackpageCategory.
        if (aElement.attribute(QStringLiteral("fail")) == QLatin1String("yes")) {
            throw Exception(QStringLiteral("cannot make category ") + GetId());
        }
    }
};
} // namespace

TEST(SiteCategories, NestedCategoriesComeBeforeTheirParent) {
    const TSiteCategories categories(FixturePath(QStringLiteral("refdata/SiteCategories.xml")),
                                     CategoryClassOf<TBackpageCategory>());
    // Ids are compared as strings in listed order; "4" appears twice because both categories
    // sharing that id are kept.
    EXPECT_EQ(Ids(categories), (QStringList{"3", "2", "4", "1", "6", "5", "7", "4"}));
    const auto* automotive =
        dynamic_cast<TBackpageCategory*>(categories.GetCategoryById(QStringLiteral("2")));
    ASSERT_NE(automotive, nullptr);
    EXPECT_EQ(automotive->GetName(), "automotive");
    EXPECT_EQ(automotive->GetUrl(), "AutosForSale");
    // An element without params gives an empty QString.
    EXPECT_EQ(automotive->GetParams(), QString());
    const auto* top = dynamic_cast<TBackpageCategory*>(categories.GetCategoryById(QStringLiteral("1")));
    EXPECT_EQ(top->GetParams(), "section=4");
    // Of two categories with one id the first added is found.
    EXPECT_EQ(categories.GetCategoryById(QStringLiteral("4"))->GetName(), "furniture");
    // Unknown ids and the empty id both give nullptr.
    EXPECT_EQ(categories.GetCategoryById(QStringLiteral("99")), nullptr);
    EXPECT_EQ(categories.GetCategoryById(QString()), nullptr);
}

TEST(SiteCategories, AFailingChildIsSkippedButWhatItReportedStays) {
    const TSiteCategories categories(FixturePath(QStringLiteral("refdata/SiteCategories.xml")),
                                     CategoryClassOf<TFailingCategory>());
    // Matches the first test's list minus "5": the failed category is absent, while "6", listed
    // just before it, remains.
    EXPECT_EQ(Ids(categories), (QStringList{"3", "2", "4", "1", "6", "7", "4"}));
    EXPECT_EQ(categories.GetCategoryById(QStringLiteral("5")), nullptr);
    EXPECT_NE(categories.GetCategoryById(QStringLiteral("6")), nullptr);
}

TEST(SiteCategories, UnreadableFilesFail) {
    // Broken XML and a missing file must both raise Exception from the constructor.
    EXPECT_THROW(TSiteCategories(FixturePath(QStringLiteral("refdata/SearchOptionsBroken.xml")),
                                 CategoryClassOf<TBackpageCategory>()),
                 Exception);
    EXPECT_THROW(TSiteCategories(FixturePath(QStringLiteral("refdata/NoSuchFile.xml")),
                                 CategoryClassOf<TBackpageCategory>()),
                 Exception);
}
