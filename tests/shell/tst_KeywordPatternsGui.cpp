// The keyword patterns window: its six fields turned into the criteria pane's keyword syntax, and
// what it stores in a search.
#include "GuiTestSupport.h"
#include "fKeywordPatterns.h"
#include "uSearch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One row of the table: the six box texts in the order Fill sets them, then the text
// BuildKeywordsFromPattern is expected to return for them.
struct TPatternCase {
    const char* All;
    const char* Phrase;
    const char* Or1;
    const char* Or2;
    const char* Or3;
    const char* Skip;
    const char* Expected;
};

// Every test shares one window, so each test must set every box it depends on before it checks
// anything.
class KeywordPatternsGui : public ::testing::Test {
protected:
    // Sets all six boxes, empty ones included, so no text from an earlier case is left behind.
    void Fill(const TPatternCase& c) {
        fWindow.edtAllThese->setText(QString::fromUtf8(c.All));
        fWindow.edtPhrase->setText(QString::fromUtf8(c.Phrase));
        fWindow.edtOR1->setText(QString::fromUtf8(c.Or1));
        fWindow.edtOR2->setText(QString::fromUtf8(c.Or2));
        fWindow.edtOR3->setText(QString::fromUtf8(c.Or3));
        fWindow.edtNoneOfThese->setText(QString::fromUtf8(c.Skip));
    }

    TformKeywordPatterns fWindow;
};

} // namespace

// Worked example from the first row: "honda" and "toyota" each go in brackets and are joined by "
// | " inside an outer pair, giving "((honda) | (toyota))". Each word of "2000 2001" gets a leading
// minus, and the phrase is quoted.
TEST_F(KeywordPatternsGui, FieldCombinationsGiveKeywordExpressions) {
    const TPatternCase cases[] = {
        {"red car", "low miles", "honda", "toyota", "", "2000 2001",
         "red car \"low miles\" ((honda) | (toyota)) -2000 -2001"},
        {"", "", "", "", "", "", ""},
        {"red car", "", "", "", "", "", "red car"},
        {"", "low miles", "", "", "", "", "\"low miles\""},
        // One alternative stands alone, in whichever box it was typed.
        {"", "", "honda", "", "", "", "honda"},
        {"", "", "", "", "kia", "", "kia"},
        {"", "", "a", "b", "", "", "((a) | (b))"},
        {"", "", "a", "", "c", "", "((a) | (c))"},
        {"", "", "a", "b", "c", "", "((a) | (b) | (c))"},
        {"", "", "", "", "", "x y", "-x -y"},
        {"", "", "", "", "", "x", "-x"},
        {"boat", "", "", "", "", "x", "boat -x"},
    };
    // The expected text is streamed on failure so the failing row can be found.
    for (const TPatternCase& c : cases) {
        Fill(c);
        EXPECT_EQ(fWindow.BuildKeywordsFromPattern(), QString::fromUtf8(c.Expected)) << c.Expected;
    }
}

// Each quote becomes a bracket, opening and closing in turn. An unmatched opening quote still
// becomes "(", as "\"open" gives "(open".
TEST_F(KeywordPatternsGui, QuotesBecomeBracketsInPairs) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"a b\" c", "(a b) c"},   {"", ""}, {"plain", "plain"}, {"\"open", "(open"},
        {"\"a\" \"b\"", "(a) (b)"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(TformKeywordPatterns::ReplaceQuotesWithBrackets(QString::fromUtf8(input)),
                  QString::fromUtf8(expected))
            << input;
    }
}

// ExecuteForSearch runs modally, so the typing is queued with a zero timer that fires inside its
// event loop.
TEST_F(KeywordPatternsGui, OkStoresTrimmedFieldsCancelLeavesSearchAlone) {
    const auto search = TSearch::Create(nullptr);
    search->SetAllThese(QStringLiteral("old"));

    // The window opens on the stored fields; the user types and presses OK.
    QTimer::singleShot(0, &fWindow, [this] {
        EXPECT_EQ(fWindow.edtAllThese->text(), QStringLiteral("old"));
        // keyClicks appends to what the box holds, so the stored "old" is cleared first.
        fWindow.edtAllThese->clear();
        QTest::keyClicks(fWindow.edtAllThese, QStringLiteral(" red car "));
        QTest::keyClicks(fWindow.edtOR1, QStringLiteral(" \"a b\" c "));
        QTest::keyClicks(fWindow.edtOR2, QStringLiteral("d"));
        QTest::keyClicks(fWindow.edtNoneOfThese, QStringLiteral("x y "));
        SaveScreenshot(fWindow, QStringLiteral("keyword-patterns"));
        // OK stores the boxes trimmed, and OR1's quotes are turned into brackets only in what is
        // stored.
        QTest::mouseClick(fWindow.btnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(fWindow.ExecuteForSearch(*search));
    EXPECT_EQ(search->AllThese(), QStringLiteral("red car"));
    EXPECT_EQ(search->OR1(), QStringLiteral("(a b) c"));
    EXPECT_EQ(search->OR2(), QStringLiteral("d"));
    EXPECT_EQ(search->OR3(), QString());
    EXPECT_EQ(search->NoneOfThese(), QStringLiteral("x y"));
    // The expression is built from the boxes as typed.
    EXPECT_EQ(fWindow.BuildKeywordsFromPattern(), QStringLiteral(" red car  (( \"a b\" c ) | (d)) -x -y -"));

    // Escape rejects the window, so "changed" never reaches the search and the value stored by OK
    // stays.
    QTimer::singleShot(0, &fWindow, [this] {
        fWindow.edtAllThese->setText(QStringLiteral("changed"));
        QTest::keyClick(&fWindow, Qt::Key_Escape);
    });
    EXPECT_FALSE(fWindow.ExecuteForSearch(*search));
    EXPECT_EQ(search->AllThese(), QStringLiteral("red car"));
}
