/*
 * Tests TVRegEx, which compiles a pattern with options, matches it against a QString subject,
 * walks later matches with MatchAgain, reads sub-expressions and replaces every match. Replacement
 * uses a template or an OnReplace callback. Two table-driven suites check the match text, the
 * 1-based code-unit offset and length, and the subject after ReplaceAll. Single tests check state
 * carried between calls: Start after a match, Match starting over, and empty matches stepping over
 * whole characters. They also check that a bad pattern raises only when it is first used.
 */
#include "uVRegEx.h"

#include <gtest/gtest.h>

namespace {

// Lets test rows spell non-ASCII subjects and expected text as UTF-8 byte literals, so the result
// does not depend on how the source file is decoded.
QString U(const char* aUtf8) {
    return QString::fromUtf8(aUtf8);
}

// Starts with Match, so any earlier Start is ignored, then follows MatchAgain until it reports no
// match. For example, "\d+" over "a1 bé22 c333" yields 1, 22, 333.
QStringList AllMatches(TVRegEx& aRegEx) {
    QStringList result;
    for (bool found = aRegEx.Match(); found; found = aRegEx.MatchAgain()) {
        result << aRegEx.MatchedExpression();
    }
    return result;
}

// One row of the match table. Rows with found false still expect empty text, offset 0 and length
// 0, so a failed Match must leave these cleared.
struct MatchCase {
    const char* name;
    const char* pattern;
    TVRegExOptions options;
    const char* subject; // UTF-8
    bool found;
    const char* matched; // UTF-8
    int offset;          // 1-based, in code units
    int length;
};

class VRegExMatch : public ::testing::TestWithParam<MatchCase> {};
// Declared next to MatchCase, so googletest finds it by argument-dependent lookup and prints the
// row's name instead of its raw bytes.
void PrintTo(const MatchCase& aCase, std::ostream* aOut) {
    *aOut << aCase.name;
}

} // namespace

TEST_P(VRegExMatch, FirstMatchTextOffsetAndLength) {
    const MatchCase& c = GetParam();
    TVRegEx regex(U(c.pattern), c.options);
    regex.SetSubject(U(c.subject));
    // ASSERT so that a wrong found value stops the row before the text and position checks run.
    ASSERT_EQ(regex.Match(), c.found);
    EXPECT_EQ(regex.MatchedExpression(), U(c.matched));
    EXPECT_EQ(regex.MatchedExpressionOffset(), c.offset);
    EXPECT_EQ(regex.MatchedExpressionLength(), c.length);
}

// The name generator uses each row's name, so names must stay unique identifiers. DigitAfterEmoji:
// the emoji takes units 1 and 2 and "x" takes 3, so "1" is at 4. WordAfterCjk: two CJK units plus
// a space, so the match begins at 4 and "price: 42" is 9 units long.
INSTANTIATE_TEST_SUITE_P(
    Table, VRegExMatch,
    ::testing::Values(
        // Offsets count code units of the subject, 1-based: "é" is one unit, an emoji two.
        MatchCase{"DigitAfterAccent", "\\d", {}, "é1", true, "1", 2, 1},
        MatchCase{"DigitAfterEmoji", "\\d", {}, "\xF0\x9F\x98\x80x1", true, "1", 4, 1},
        MatchCase{"WordAfterCjk", "price: (\\d+)", {}, "日本 price: 42", true, "price: 42", 4, 9},
        // \w, \d and \s are ASCII only.
        MatchCase{"WordIsAscii", "\\w+", {}, "café", true, "caf", 1, 3},
        MatchCase{"DigitIsAscii", "\\d", {}, "٣", false, "", 0, 0},
        MatchCase{"SpaceIsAscii",
                  "a\\sb",
                  {},
                  "a\xC2\xA0"
                  "b",
                  false,
                  "",
                  0,
                  0},
        MatchCase{"CaseSensitiveByDefault", "abc", {}, "xABC", false, "", 0, 0},
        MatchCase{"CaseLess", "abc", preCaseLess, "xABC", true, "ABC", 2, 3},
        MatchCase{"CaseLessNonAscii", "é", preCaseLess, "É", true, "É", 1, 1},
        MatchCase{"LineStartWithoutMultiLine", "^b", {}, "a\nb", false, "", 0, 0},
        MatchCase{"MultiLine", "^b", preMultiLine, "a\nb", true, "b", 3, 1},
        MatchCase{"DotStopsAtLineBreak", "a.b", {}, "a\nb", false, "", 0, 0},
        MatchCase{"SingleLine", "a.b", preSingleLine, "a\nb", true, "a\nb", 1, 3},
        MatchCase{"Extended", "a b  # a comment", preExtended, "xab", true, "ab", 2, 2},
        MatchCase{"NotAnchored", "b", {}, "ab", true, "b", 2, 1},
        MatchCase{"Anchored", "b", preAnchored, "ab", false, "", 0, 0},
        MatchCase{"Greedy", "<.+>", {}, "<a><b>", true, "<a><b>", 1, 6},
        MatchCase{"UnGreedy", "<.+>", preUnGreedy, "<a><b>", true, "<a>", 1, 3},
        MatchCase{"EmptyMatch", "x*", {}, "abc", true, "", 1, 0}),
    [](const ::testing::TestParamInfo<MatchCase>& aInfo) { return std::string(aInfo.param.name); });

TEST(VRegEx, MatchAgainWalksEveryMatchAndMatchStartsOver) {
    TVRegEx regex(QStringLiteral("\\d+"), {});
    regex.SetSubject(U("a1 bé22 c333"));
    EXPECT_EQ(AllMatches(regex), (QStringList{"1", "22", "333"}));

    ASSERT_TRUE(regex.Match());
    ASSERT_TRUE(regex.MatchAgain());
    EXPECT_EQ(regex.MatchedExpression(), QStringLiteral("22"));
    // Counting units: a=1, 1=2, space=3, b=4, é=5, so "22" starts at 6.
    EXPECT_EQ(regex.MatchedExpressionOffset(), 6);
    // Offset 6 plus length 2 gives 8.
    EXPECT_EQ(regex.Start(), 8); // just past the match
    // Match ignores Start and begins at the subject's start again.
    ASSERT_TRUE(regex.Match());
    EXPECT_EQ(regex.MatchedExpression(), QStringLiteral("1"));

    // A caller may move Start itself.
    regex.SetStart(9);
    ASSERT_TRUE(regex.MatchAgain());
    EXPECT_EQ(regex.MatchedExpression(), QStringLiteral("333"));
    EXPECT_FALSE(regex.MatchAgain());
    // After a failed MatchAgain, FoundMatch is false and the matched text is cleared as well.
    EXPECT_FALSE(regex.FoundMatch());
    EXPECT_EQ(regex.MatchedExpression(), QString());
}

// With preAnchored, each MatchAgain must match exactly at Start. In "12a3" the search fails at "a"
// (unit 3), so the "3" at 4 is never reached.
TEST(VRegEx, AnchoredMatchAgainMustStartAtStart) {
    TVRegEx regex(QStringLiteral("\\d"), preAnchored);
    regex.SetSubject(QStringLiteral("12a3"));
    EXPECT_EQ(AllMatches(regex), (QStringList{"1", "2"}));
}

// Units are a=1, é=2, the emoji's pair=3 and 4, b=5, and the end is 6. Stepping past an empty
// match jumps the whole pair, so 4 never appears.
TEST(VRegEx, EmptyMatchLoopEndsAndNeverSplitsACharacter) {
    TVRegEx regex(QStringLiteral("x*"), {});
    regex.SetSubject(U("aé\xF0\x9F\x98\x80"
                       "b")); // the emoji is a surrogate pair
    QList<int> offsets;
    // The 100 cap ends the loop if MatchAgain ever fails to advance, so a fault shows as a failed
    // check instead of a hang.
    for (bool found = regex.Match(); found && offsets.size() < 100; found = regex.MatchAgain()) {
        EXPECT_EQ(regex.MatchedExpressionLength(), 0);
        offsets << regex.MatchedExpressionOffset();
    }
    // One empty match before each character and one at the end; none between the pair's halves.
    EXPECT_EQ(offsets, (QList<int>{1, 2, 3, 5, 6}));
}

TEST(VRegEx, EmptyMatchDoesNotHideAFollowingMatch) {
    TVRegEx regex(QStringLiteral("x*"), {});
    regex.SetSubject(QStringLiteral("axxb"));
    // "axxb": empty at 1, "xx" at 2, then an empty match at 4 right after "xx", and one at the
    // end. A non-empty match therefore does not block an empty match where it ends.
    EXPECT_EQ(AllMatches(regex), (QStringList{"", "xx", "", ""}));
}

TEST(VRegEx, SubExpressions) {
    TVRegEx regex(QStringLiteral("(a)(x)?(b)"), {});
    regex.SetSubject(QStringLiteral("zab"));
    ASSERT_TRUE(regex.Match());
    // The count covers the pattern's three groups only; group 0, the whole match, is not counted.
    EXPECT_EQ(regex.SubExpressionCount(), 3);
    EXPECT_EQ(regex.GetSubExpression(0), QStringLiteral("ab"));
    EXPECT_EQ(regex.GetSubExpression(1), QStringLiteral("a"));
    EXPECT_EQ(regex.GetSubExpressionOffset(1), 2);
    // A group that did not take part: empty text, no offset.
    EXPECT_EQ(regex.GetSubExpression(2), QString());
    EXPECT_EQ(regex.GetSubExpressionOffset(2), 0);
    EXPECT_EQ(regex.GetSubExpression(3), QStringLiteral("b"));
    EXPECT_EQ(regex.GetSubExpressionOffset(3), 3);
    // Beyond the pattern's groups, and negative numbers.
    EXPECT_EQ(regex.GetSubExpression(5), QString());
    EXPECT_EQ(regex.GetSubExpressionOffset(5), 0);
    EXPECT_EQ(regex.GetSubExpression(-1), QString());
}

TEST(VRegEx, NoAutoCaptureKeepsOnlyNamedGroups) {
    TVRegEx regex(QStringLiteral("(a)(?<second>b)"), preNoAutoCapture);
    regex.SetSubject(QStringLiteral("ab"));
    ASSERT_TRUE(regex.Match());
    // Only the named group is captured, so it becomes number 1 and the count is 1.
    EXPECT_EQ(regex.SubExpressionCount(), 1);
    EXPECT_EQ(regex.GetSubExpression(1), QStringLiteral("b"));
}

TEST(VRegEx, ChangingThePatternOrOptionsRecompiles) {
    TVRegEx regex(QStringLiteral("a"), {});
    regex.SetSubject(QStringLiteral("xAb"));
    EXPECT_FALSE(regex.Match());
    // The next Match sees the new option without re-setting the pattern or the subject.
    regex.SetOptions(preCaseLess);
    EXPECT_TRUE(regex.Match());
    regex.SetRegEx(QStringLiteral("b"));
    ASSERT_TRUE(regex.Match());
    // The case-less option stays in force across SetRegEx, and "b" in "xAb" is at 3.
    EXPECT_EQ(regex.MatchedExpressionOffset(), 3);
}

TEST(VRegEx, SubjectWithALoneSurrogateStillMatches) {
    TVRegEx regex(QStringLiteral("abc"), {});
    // A lone high surrogate at the start of the subject.
    regex.SetSubject(QString(QChar(0xD800)) + QStringLiteral("abc"));
    ASSERT_TRUE(regex.Match());
    EXPECT_EQ(regex.MatchedExpressionOffset(), 2);
    // The subject stores U+FFFD in place of the lone surrogate. It is still one unit, so "abc" is
    // found at 2.
    EXPECT_EQ(regex.Subject().at(0), QChar(QChar::ReplacementCharacter));
}

namespace {
// One row of the replace table: replaced is what ReplaceAll returns, and result is the Subject
// afterwards.
struct ReplaceCase {
    const char* name;
    const char* pattern;
    TVRegExOptions options;
    const char* replacement;
    const char* subject;
    bool replaced;
    const char* result;
};
class VRegExReplace : public ::testing::TestWithParam<ReplaceCase> {};
void PrintTo(const ReplaceCase& aCase, std::ostream* aOut) {
    *aOut << aCase.name;
}
} // namespace

TEST_P(VRegExReplace, ReplaceAll) {
    const ReplaceCase& c = GetParam();
    TVRegEx regex(U(c.pattern), c.options);
    regex.SetSubject(U(c.subject));
    regex.SetReplacement(U(c.replacement));
    EXPECT_EQ(regex.ReplaceAll(), c.replaced);
    EXPECT_EQ(regex.Subject(), U(c.result));
}

// TwoDigitsOnlyWhenTheGroupExists: with a single group, "\10" is group 1 followed by a literal 0,
// giving "a0". TenthGroup has ten groups, so "$10" is "j". EmptyAndNonEmptyMatches, "axb": empty
// before a, "x" itself, empty before b, empty at end, giving "-a--b-".
// AnchoredReplacesOnlyALeadingRun replaces the a at 1 and the a at 2, then stops at x.
INSTANTIATE_TEST_SUITE_P(
    Table, VRegExReplace,
    ::testing::Values(
        ReplaceCase{"RemoveTags", "<.*?>", preCaseLess | preSingleLine, "", "a<b>c</B\n>", true, "ac"},
        ReplaceCase{"NoMatchKeepsSubject", "\\d", {}, "#", "abc", false, "abc"},
        ReplaceCase{
            "BackslashAndDollarGroups", "(\\w+)@(\\w+)", {}, "$2-\\1", "joe@host!", true, "host-joe!"},
        ReplaceCase{"BracedGroupBeforeADigit", "(a)", {}, "${1}0", "xa", true, "xa0"},
        ReplaceCase{"BackslashBracedGroup", "(a)", {}, "\\{1}!", "xa", true, "xa!"},
        ReplaceCase{"NamedGroup", "(?<word>a)", {}, "<${word}>", "xa", true, "x<a>"},
        ReplaceCase{"TwoDigitsOnlyWhenTheGroupExists", "(a)", {}, "\\10", "a", true, "a0"},
        ReplaceCase{"TenthGroup", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", {}, "$10$1", "abcdefghij", true, "ja"},
        ReplaceCase{"WholeMatch", "b+", {}, "[\\0|$0|$&]", "abbc", true, "a[bb|bb|bb]c"},
        ReplaceCase{"BeforeAndAfter", "b", {}, "($`|$')", "abc", true, "a(a|c)c"},
        ReplaceCase{"WholeSubject", "b", {}, "$_", "abc", true, "aabcc"},
        ReplaceCase{"EscapedBackslashAndDollar", "b", {}, "\\\\1$$1", "abc", true, "a\\1$1c"},
        ReplaceCase{"MissingGroupIsEmpty", "(a)", {}, "[\\5]", "a", true, "[]"},
        ReplaceCase{"LoneSigns", "b", {}, "$ \\x $", "abc", true, "a$ \\x $c"},
        ReplaceCase{"EmptyMatches", "x*", {}, "-", "abc", true, "-a-b-c-"},
        ReplaceCase{"EmptyAndNonEmptyMatches", "x*", {}, "-", "axb", true, "-a--b-"},
        ReplaceCase{
            "EmptyMatchKeepsSurrogatePair", "x*", {}, "-", "\xF0\x9F\x98\x80", true, "-\xF0\x9F\x98\x80-"},
        ReplaceCase{"NonAsciiSubject", "\\d+", {}, "<$&>", "é12ü3", true, "é<12>ü<3>"},
        ReplaceCase{"AnchoredReplacesOnlyALeadingRun", "a", preAnchored, "b", "aaxa", true, "bbxa"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& aInfo) { return std::string(aInfo.param.name); });

TEST(VRegEx, OnReplaceMayChangeEachReplacement) {
    TVRegEx regex(QStringLiteral("(\\w)(\\d)"), {});
    regex.SetSubject(QStringLiteral("a1 b2 c3"));
    regex.SetReplacement(QStringLiteral("\\2\\1"));
    int calls = 0;
    regex.SetTag(QStringLiteral("suffix"));
    // The callback receives the replacement already expanded from "\2\1" and may overwrite it
    // through the reference. Tag holds a std::any, so reading it back needs the stored type.
    regex.SetOnReplace([&](TVRegEx& aSender, QString& aReplaceWith) {
        ++calls;
        EXPECT_EQ(aReplaceWith, aSender.GetSubExpression(2) + aSender.GetSubExpression(1));
        // Only the "b2" match takes the tag's text instead.
        if (aSender.GetSubExpression(1) == QStringLiteral("b")) {
            aReplaceWith = std::any_cast<QString>(aSender.Tag());
        }
    });
    EXPECT_TRUE(regex.ReplaceAll());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(regex.Subject(), QStringLiteral("1a suffix 3c"));
    // The subject was replaced, so a new search starts over.
    EXPECT_EQ(regex.Start(), 1);
}

TEST(VRegEx, AnExceptionFromOnReplaceReachesTheCallerAndLeavesTheSubject) {
    TVRegEx regex(QStringLiteral("\\d"), {});
    regex.SetSubject(QStringLiteral("a1b2"));
    regex.SetReplacement(QStringLiteral("#"));
    regex.SetOnReplace([](TVRegEx& aSender, QString&) {
        if (aSender.MatchedExpression() == QStringLiteral("2")) {
            throw Exception(QStringLiteral("stop"));
        }
    });
    EXPECT_THROW(regex.ReplaceAll(), Exception);
    // The subject is unchanged even though the match "1" had already been given its replacement
    // before the throw at "2".
    EXPECT_EQ(regex.Subject(), QStringLiteral("a1b2"));
}

TEST(VRegEx, InvalidPatternRaisesAtFirstUseWithTheErrorAndOffset) {
    // Each of the three calls is checked on a fresh object, since any one of them may be the first
    // use of the pattern.
    for (const auto& use : std::initializer_list<std::function<bool(TVRegEx&)>>{
             [](TVRegEx& r) { return r.Match(); }, [](TVRegEx& r) { return r.MatchAgain(); },
             [](TVRegEx& r) { return r.ReplaceAll(); }}) {
        TVRegEx regex;
        regex.SetRegEx(QStringLiteral("a(b")); // setting it raises nothing
        regex.SetSubject(QStringLiteral("ab"));
        try {
            use(regex);
            ADD_FAILURE() << "no exception";
        } catch (const ERegExError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("a(b"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("missing closing parenthesis")))
                << e.Message().toStdString();
            // The message names the pattern, the compile error and the offset where it was found,
            // which here is 3 in "a(b".
            EXPECT_TRUE(e.Message().contains(QStringLiteral("offset 3"))) << e.Message().toStdString();
        }
        // Mended pattern works on the same object.
        regex.SetRegEx(QStringLiteral("a(b)"));
        // The error is not kept: after a valid pattern is set, the same object matches.
        EXPECT_TRUE(regex.Match());
    }
}
