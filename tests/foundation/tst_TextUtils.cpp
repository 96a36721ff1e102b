/*
 * Checks the text, URL, number, date, splitting and JSON helpers against exact expected outputs.
 * Most one-argument string functions run through the parameterized TextFunction table. In it, each
 * TextCase pairs a function pointer with UTF-8 input and expected output, and its name becomes the
 * generated test's name. Split has its own SplitTable, built the same way. The other helpers get
 * plain tests. These include a randomized comparison of ExtractEmailAddress with the regular
 * expression it mirrors, and checks that long searches report progress through a callback and stop
 * when that callback throws.
 */
#include "uExceptions.h"
#include "uJsonUtils.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <climits>
#include <gtest/gtest.h>
#include <random>

namespace {

// Every table literal goes through this helper, so inputs and expected texts are decoded from
// UTF-8 the same way.
QString U(const char* aUtf8) {
    return QString::fromUtf8(aUtf8);
}

// One row of the TextFunction table. The name is both what PrintTo shows and the generated test's
// name, so it must be unique within its suite and contain only letters, digits and underscores.
struct TextCase {
    const char* name;
    // A plain function pointer, so only helpers with exactly this signature can sit in the table;
    // overloads with extra arguments are tested separately.
    QString (*function)(const QString&);
    const char* input;    // UTF-8
    const char* expected; // UTF-8
};
// Makes gtest print just the case name for a failing parameter, instead of dumping the struct's
// bytes.
void PrintTo(const TextCase& aCase, std::ostream* aOut) {
    *aOut << aCase.name;
}

// Empty fixture: the table needs no setup, only the parameter.
class TextFunction : public ::testing::TestWithParam<TextCase> {};

// Expected output for numeric references the decoder rejects: zero, a surrogate, a value past the
// top code point, and digits that overflow. The same three bytes appear percent-encoded in
// URLEncodeOfALoneSurrogate.
const char* const kReplacementChar = "\xEF\xBF\xBD";

} // namespace

// Each row calls its function once on the decoded input; a mismatch is reported under the row's
// name.
TEST_P(TextFunction, Table) {
    const TextCase& c = GetParam();
    EXPECT_EQ(c.function(U(c.input)), U(c.expected));
}

// ExtractDataTags drops text before the first '>' and removes a '>' inside text after a tag. Input
// with no usable tag pair comes back trimmed, so ' <br>' gives '<br>'. UnEscapeHTML decodes
// numeric references before named ones and only one level deep: '&#38;lt;' yields '<', but
// '&amp;lt;' yields '&lt;'. Named references match in either case, '#0' is dropped even outside a
// reference ('Apt #01' gives 'Apt 1'), and malformed references stay as written.
INSTANTIATE_TEST_SUITE_P(
    Html, TextFunction,
    ::testing::Values(
        TextCase{"RemoveTags", RemoveTags, "a<b>c</b>", "ac"},
        TextCase{"RemoveTagsAcrossLines", RemoveTags, "x<A HREF='y'\n>z</A>", "xz"},
        TextCase{"RemoveTagsUnclosed", RemoveTags, "a < b", "a < b"},
        TextCase{"DataTagsWordColonTab", ExtractDataTags, "<b>Price</b>:\t100", "Price :100"},
        TextCase{"DataTagsKeepCarriageReturn", ExtractDataTags, "<p>a\r\nb</p>", "a\rb"},
        TextCase{"DataTagsDropTextBeforeFirstTag", ExtractDataTags, "lead>text<", "text"},
        TextCase{"DataTagsGreaterThanInsideText", ExtractDataTags, "<b>x>y</b>", "xy"},
        TextCase{"DataTagsNoTagGivesTrimmedInput", ExtractDataTags, "  no tags at all \t", "no tags at all"},
        TextCase{"DataTagsOnlyTagsGiveTrimmedInput", ExtractDataTags, " <br>", "<br>"},
        TextCase{"DataTagsLastGreaterThanStartsNothing", ExtractDataTags, "a>", "a>"},
        TextCase{"UnEscapeDecimal", UnEscapeHTML, "&#38;", "&"},
        TextCase{"UnEscapeHex", UnEscapeHTML, "&#x41;", "A"},
        TextCase{"UnEscapeHexLetters", UnEscapeHTML, "&#x4a;&#X4A;&#x2F;", "JJ/"},
        TextCase{"UnEscapeOneLevelOnly", UnEscapeHTML, "&amp;lt;", "&lt;"},
        TextCase{"UnEscapeNumericBeforeNamed", UnEscapeHTML, "&#38;lt;", "<"},
        TextCase{"UnEscapeHashZero", UnEscapeHTML, "Apt #01", "Apt 1"},
        TextCase{"UnEscapeNamed", UnEscapeHTML, "a&nbsp;b&NBSP;&lt;i&GT; &bull;", "a b <i> \xE2\x80\xA2"},
        TextCase{"UnEscapeAccents", UnEscapeHTML, "&#233;t&#233;", "\xC3\xA9t\xC3\xA9"},
        TextCase{"UnEscapeBeyondBmpDecimal", UnEscapeHTML, "&#128512;", "\xF0\x9F\x98\x80"},
        TextCase{"UnEscapeBeyondBmpHex", UnEscapeHTML, "&#x1F600;!", "\xF0\x9F\x98\x80!"},
        TextCase{"UnEscapeZero", UnEscapeHTML, "&#0;", kReplacementChar},
        TextCase{"UnEscapeSurrogate", UnEscapeHTML, "&#xD800;", kReplacementChar},
        TextCase{"UnEscapeTooLarge", UnEscapeHTML, "&#x110000;", kReplacementChar},
        TextCase{"UnEscapeOverflow", UnEscapeHTML, "&#99999999999999999999999;", kReplacementChar},
        TextCase{"UnEscapeNotAReference", UnEscapeHTML, "&#12a; &#x; &#;", "&#12a; &#x; &#;"},
        TextCase{"EscapeHTML", EscapeHTML, "a<b>&\"c'", "a&lt;b&gt;&amp;\"c'"},
        TextCase{"EscapeHTMLAttribute", EscapeHTMLAttribute, "x?a=1&b=\"><script>'",
                 "x?a=1&amp;b=&quot;&gt;&lt;script&gt;&#39;"},
        TextCase{"UnEscapeXML", UnEscapeXML, "&#38;&#60;&#62;&#34;&#39;&#x9;&#X9;", "&<>\"'\t\t"},
        TextCase{"UnEscapeXMLInOrder", UnEscapeXML, "&#38;#60;", "<"}),
    [](const ::testing::TestParamInfo<TextCase>& aInfo) { return std::string(aInfo.param.name); });

// URLEncode keeps letters, digits, '-', '.' and '_', but percent-encodes '~' and '/' as well.
// ExtractEmailAddress gives an empty string when nothing matches. The domain needs at least one
// dot, and a non-ASCII letter right before '@' leaves no address.
INSTANTIATE_TEST_SUITE_P(
    Url, TextFunction,
    ::testing::Values(TextCase{"Blank", URLEncode, " ", "%20"}, TextCase{"Ampersand", URLEncode, "&", "%26"},
                      TextCase{"KeptCharacters", URLEncode, "aZ09-._~/", "aZ09-._%7E%2F"},
                      TextCase{"LineFeed", URLEncode, "\n", "%0A"},
                      // Up to 255 one "%XX" per code unit; above it the UTF-8 bytes.
                      TextCase{"LatinSmallEAcute", URLEncode, "\xC3\xA9", "%E9"},
                      TextCase{"LatinSmallYDiaeresis", URLEncode, "\xC3\xBF", "%FF"},
                      TextCase{"Euro", URLEncode, "\xE2\x82\xAC", "%E2%82%AC"},
                      TextCase{"Emoji", URLEncode, "\xF0\x9F\x98\x80", "%F0%9F%98%80"},
                      TextCase{"Keywords", URLEncode, "red car & 5\xE2\x82\xAC",
                               "red%20car%20%26%205%E2%82%AC"},
                      TextCase{"Empty", URLEncode, "", ""},
                      TextCase{"Email", ExtractEmailAddress, "Contact: John.Doe-1@mail.example.co.uk today",
                               "John.Doe-1@mail.example.co.uk"},
                      TextCase{"EmailFirstOfTwo", ExtractEmailAddress, "a@b.com, c@d.org", "a@b.com"},
                      TextCase{"EmailNeedsADot", ExtractEmailAddress, "x@localhost", ""},
                      TextCase{"EmailWordsAreAscii", ExtractEmailAddress, "caf\xC3\xA9@x.com", ""},
                      TextCase{"EmailNone", ExtractEmailAddress, "no address here", ""}),
    [](const ::testing::TestParamInfo<TextCase>& aInfo) { return std::string(aInfo.param.name); });

// The address is what "[\w.-]+@(?:[\w-]+\.)+\w+" matches first, found in one pass: compared with
// the expression itself over texts of the characters that make or break an address (dots and
// hyphens where the domain's labels and its last word meet, several "@", a non-ASCII letter).
TEST(TextUtils, EmailAddressIsWhatTheExpressionMatchesFirst) {
    // '@' appears twice, so it comes up more often and texts often hold several; the blank and the
    // non-ASCII letter break runs of word characters.
    const QString alphabet = QStringLiteral("aZ9_.-@@ \u00E9");
    // The fixed seed makes the 20000 texts the same on every run, so a failing text can be
    // reproduced.
    std::mt19937 random(31);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Lengths run from 0 to 23, so empty texts are covered too.
        for (int i = int(random() % 24); i > 0; --i) {
            text += alphabet.at(int(random() % alphabet.size()));
        }
        // The reference answer is built with preCaseLess from the same expression: its first
        // match, or an empty string when it finds none.
        TVRegEx regex(QStringLiteral("[\\w.-]+@(?:[\\w-]+\\.)+\\w+"), preCaseLess);
        regex.SetSubject(text);
        const QString expected = regex.Match() ? regex.MatchedExpression() : QString();
        // The random text goes into the failure message, since the loop is otherwise anonymous.
        ASSERT_EQ(ExtractEmailAddress(text), expected) << text.toStdString();
    }
    // Where the expression takes the square of the length: a long run before an "@" with no
    // domain, and before many of them. The search also tells how far it went, and stops when told.
    const QString run = QString(100000, QLatin1Char('a')) + QLatin1Char('@');
    // Collects the progress callback's counts across the whole call.
    qint64 reported = 0;
    // The text is twenty copies of a run of 100000 letters and an '@' with no domain after it, so
    // no address is found.
    EXPECT_EQ(ExtractEmailAddress(run.repeated(20), [&reported](qint64 aUnits) { reported += aUnits; }),
              QString());
    // The progress reported may fall short of the text's full length, but by no more than 4096
    // code units.
    EXPECT_GE(reported, 20 * run.size() - 4096);
    // A domain after the very last run still makes that whole run the address, so the search must
    // not give up on a long prefix.
    EXPECT_EQ(ExtractEmailAddress(run + QStringLiteral("x.org")),
              QString(100000, QLatin1Char('a')) + QStringLiteral("@x.org"));
    // An exception thrown from the progress callback propagates out of ExtractEmailAddress; this
    // is how a caller stops a long search.
    EXPECT_THROW(ExtractEmailAddress(run, [](qint64) { throw Exception(QStringLiteral("stop")); }),
                 Exception);
}

// The splitter tells how far it went as it goes (a long quoted field and many short ones), and a
// caller that raises from it stops it there.
TEST(TextUtils, SplitTellsItsWorkAsItGoes) {
    // One quoted field of 100000 letters with a doubled quote and 'b' inside, then 50000 'x,'
    // pairs. The trailing comma adds an empty field: 1 + 50000 + 1 = 50002 fields.
    const QString text = QLatin1Char('"') + QString(100000, QLatin1Char('a')) + QStringLiteral("\"\"b\",") +
                         QStringLiteral("x,").repeated(50000);
    qint64 reported = 0;
    int reports = 0;
    int fields = 0;
    // nullptr goes to the third parameter; each field is handed over as an rvalue and only counted
    // here.
    ForEachSplitField(
        QLatin1Char(','), text, nullptr, [&fields](QString&&) { ++fields; },
        [&](qint64 aUnits) {
            reported += aUnits;
            ++reports;
        });
    EXPECT_EQ(fields, 50002);
    // Together the reports cover at least the whole text.
    EXPECT_GE(reported, text.size());
    // More than ten calls shows that progress arrives in steps during the work, not once at the
    // end.
    EXPECT_GT(reports, 10);
    // Throwing from the progress callback ends the split and propagates to the caller.
    EXPECT_THROW(ForEachSplitField(
                     QLatin1Char(','), text, nullptr, [](QString&&) {},
                     [](qint64) { throw Exception(QStringLiteral("stop")); }),
                 Exception);
}

TEST(TextUtils, URLEncodeOfALoneSurrogate) {
    // A lone high surrogate is encoded as the same three bytes that kReplacementChar holds, not as
    // its raw code unit.
    EXPECT_EQ(URLEncode(QString(QChar(0xD83D))), QStringLiteral("%EF%BF%BD"));
}

TEST(TextUtils, ParseDateTime) {
    // Date and time are found inside surrounding text; the trailing 'UTC' does not change the
    // result, which equals a QDateTime built from date and time alone.
    EXPECT_EQ(ParseDateTime(QStringLiteral("Posted 2024-03-05 13:04:05 UTC")),
              QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5)));
    // One-digit fields and a mix of tab and blank between date and time are accepted.
    EXPECT_EQ(ParseDateTime(QStringLiteral("2024-3-5\t 1:2:3")),
              QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3)));
    EXPECT_TRUE(ParseDateTime(QStringLiteral("no date")).isNull());
    // Text with a date but no time counts as not found: the result is a null QDateTime, not an
    // exception.
    EXPECT_TRUE(ParseDateTime(QStringLiteral("2024-03-05")).isNull());
    // Text with the right shape but an impossible date or time throws instead of returning null.
    // The cases are a day past the month's end, a non-leap 29 February, hour 25, month 13 and
    // oversized seconds.
    for (const char* impossible : {"2024-02-30 10:00:00", "2023-02-29 10:00:00", "2024-01-01 25:00:00",
                                   "2024-13-01 10:00:00", "2024-01-01 10:00:99999999999"}) {
        EXPECT_THROW(ParseDateTime(QString::fromLatin1(impossible)), Exception) << impossible;
    }
    // The message quotes only the matched part, not the leading 'on '.
    try {
        ParseDateTime(QStringLiteral("on 2024-02-30 10:00:00"));
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'2024-02-30 10:00:00' is not a valid date and time"));
    }
}

TEST(TextUtils, StrToFloatSafeAcceptsEitherSeparatorInAnyLocale) {
    // The default locale is saved first, because setDefault changes it for the rest of the process
    // and later tests would inherit German.
    const QLocale saved;
    // German uses a comma as its decimal separator and C a dot; both spellings must parse the same
    // under each locale.
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
        QLocale::setDefault(locale);
        EXPECT_DOUBLE_EQ(StrToFloatSafe(QStringLiteral("1.5")), 1.5);
        EXPECT_DOUBLE_EQ(StrToFloatSafe(QStringLiteral("1,5")), 1.5);
        EXPECT_DOUBLE_EQ(StrToFloatSafe(QStringLiteral(" -2,25 ")), -2.25);
        EXPECT_DOUBLE_EQ(StrToFloatSafe(QStringLiteral("1e3")), 1000);
        EXPECT_DOUBLE_EQ(StrToFloatSafe(QStringLiteral("42")), 42);
    }
    QLocale::setDefault(saved);
    // All of these throw: a thousands separator with a point, letters, an empty string, trailing
    // text, nan and inf. For the same inputs, StrToFloatDefSafe returns the given default.
    for (const char* bad : {"1,234.5", "abc", "", "1.5x", "nan", "inf"}) {
        EXPECT_THROW(StrToFloatSafe(QString::fromLatin1(bad)), Exception) << bad;
        EXPECT_DOUBLE_EQ(StrToFloatDefSafe(QString::fromLatin1(bad), 7.5), 7.5) << bad;
    }
    try {
        StrToFloatSafe(QStringLiteral("abc"));
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid floating point value"));
    }
}

TEST(TextUtils, ExtractDouble) {
    // -1 marks text without digits and ambiguous forms such as '1.2.3' and '1,5,7'. A comma
    // followed by exactly three digits groups thousands ('1,500' is 1500); with other digit counts
    // it is decimal ('1,5000' is 1.5). A leading comma is also decimal (',500' is 0.5), and a lone
    // dot is decimal. Blanks between digit groups join them ('$ 3 400' is 3400).
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"$1,500", 1500},  {"$1,500,000.50", 1500000.5},
        {"1,5", 1.5},      {"12,50 \xE2\x82\xAC", 12.5},
        {"1,5000", 1.5},   {"1.500", 1.5},
        {"$25", 25},       {"Price: $ 3 400", 3400},
        {"no digits", -1}, {"", -1},
        {"1.2.3", -1},     {"1,5,7", -1},
        {",500", 0.5},     {"1,500 sq ft", 1500},
    };
    // The row's text goes into the failure message, since all rows share one test.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ExtractDouble(U(c.text)), c.expected) << c.text;
    }
}

// The one-pass form gives what splitting into lines and joining them again gives, for every kind
// and place of line break.
TEST(TextUtils, CrLfLineBreaksInOnePassAsSplitAndJoin) {
    // Lone CR, lone LF and CRLF at the start, middle and end, plus mixed runs such as CR before
    // CRLF and LF before CR.
    const char* const texts[] = {"",         "a",        "a\r\n",  "a\n",   "a\r",       "\n",
                                 "\r",       "\r\n",     "\r\r\n", "\n\r",  "a\r\nb",    "a\n\nb\n",
                                 "a\rb\r\n", "\r\n\r\n", "x\r\ny", "a\r\r", "a\r\nb\r\n"};
    for (const char* text : texts) {
        const QString value = QString::fromLatin1(text);
        // The text is printed as hex on failure, because its control characters would not show
        // otherwise.
        EXPECT_EQ(WithCrLfLineBreaks(value), JoinTextLines(SplitTextLines(value)))
            << QByteArray(text).toHex().constData();
    }
}

// AddZerosAtStart pads up to the width and never cuts a longer value; an empty value becomes all
// zeros. RemoveWhitespaces drops blanks but keeps tabs. RemoveLineBreaks turns each CR and each LF
// into a blank, so CRLF becomes two blanks.
TEST(TextUtils, SmallConversions) {
    EXPECT_EQ(Bool2SQLBool(true), QStringLiteral("T"));
    EXPECT_EQ(Bool2SQLBool(false), QStringLiteral("F"));
    EXPECT_EQ(BoolToYesNo(true), QStringLiteral("yes"));
    EXPECT_EQ(BoolToYesNo(false), QStringLiteral("no"));
    EXPECT_EQ(AddZerosAtStart(QStringLiteral("7"), 3), QStringLiteral("007"));
    EXPECT_EQ(AddZerosAtStart(QStringLiteral("1234"), 3), QStringLiteral("1234"));
    EXPECT_EQ(AddZerosAtStart(QString(), 2), QStringLiteral("00"));
    EXPECT_EQ(RemoveWhitespaces(QStringLiteral(" a b\tc  d ")), QStringLiteral("ab\tcd"));
    EXPECT_EQ(RemoveLineBreaks(QStringLiteral("a\r\nb\nc\r")), QStringLiteral("a  b c "));
}

TEST(TextUtils, GetClosestValueAndGetMinMax) {
    EXPECT_EQ(GetClosestValue(5, {1, 4, 6, 9}), 4); // equal distance: the earlier element
    EXPECT_EQ(GetClosestValue(5, {9, 6, 4}), 6);
    EXPECT_EQ(GetClosestValue(7, {1, 7, 8}), 7);
    EXPECT_EQ(GetClosestValue(100, {1}), 1);
    // The distance from INT_MIN to INT_MAX lies outside int's range, yet 0 must still come out as
    // the closest.
    EXPECT_EQ(GetClosestValue(INT_MIN, {INT_MAX, 0}), 0);
    // An empty list throws; ADD_FAILURE records a failure if the call returns instead.
    try {
        GetClosestValue(1, {});
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No values were provided."));
    }
    int min = 0;
    int max = 0;
    // min and max are output parameters, overwritten from the list.
    GetMinMax({3, -1, 7, 2}, min, max);
    EXPECT_EQ(min, -1);
    EXPECT_EQ(max, 7);
    // GetMinMax words its empty-list message differently from GetClosestValue, and each test pins
    // its message exactly.
    try {
        GetMinMax({}, min, max);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No values provided."));
    }
}

TEST(TextUtils, WordsAreAsciiRuns) {
    // Words are runs of ASCII letters, digits and underscore. A non-ASCII letter splits
    // 'w...rld_1' in two, and punctuation is dropped.
    EXPECT_EQ(SplitWords(U("Hello, w\xC3\xB6rld_1 x2!")), (QStringList{"Hello", "w", "rld_1", "x2"}));
    EXPECT_EQ(SplitWords(U("caf\xC3\xA9")), QStringList{"caf"});
    // Leading blanks, trailing blanks and line breaks add no words.
    EXPECT_EQ(CountWords(QStringLiteral("  one two\nthree ")), 3);
    EXPECT_EQ(CountWords(QString()), 0);
}

namespace {
// One row of the Split table. The delimiter is a single char wrapped in QLatin1Char, and fields is
// the exact list expected.
struct SplitCase {
    const char* name;
    char delimiter;
    const char* text;
    QStringList fields;
};
void PrintTo(const SplitCase& aCase, std::ostream* aOut) {
    *aOut << aCase.name;
}
class SplitTable : public ::testing::TestWithParam<SplitCase> {};
} // namespace

TEST_P(SplitTable, Fields) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(Split(QLatin1Char(c.delimiter), U(c.text)), c.fields);
}

// Empty text gives no fields, while an empty quoted field gives one empty field, and a trailing
// delimiter adds an empty field. A quote acts only at the start of a field. There it groups
// delimiters, a doubled quote stands for one, text after the closing quote starts a new field, and
// an unclosed quote takes the rest. Elsewhere quotes and blanks are kept as written.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitTable,
    ::testing::Values(SplitCase{"Plain", ',', "a,b", {"a", "b"}},
                      SplitCase{"QuotedDelimiter", ',', "a,\"b,c\",d", {"a", "b,c", "d"}},
                      SplitCase{"TrailingDelimiter", ',', "a,", {"a", ""}},
                      SplitCase{"EmptyText", ',', "", {}}, SplitCase{"EmptyQuotedField", ',', "\"\"", {""}},
                      SplitCase{"LeadingDelimiter", ',', ",a", {"", "a"}},
                      SplitCase{"EmptyMiddle", ',', "a,,b", {"a", "", "b"}},
                      SplitCase{"DoubledQuote", ',', "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
                      SplitCase{"TextAfterClosingQuote", ',', "\"b\"x,c", {"b", "x", "c"}},
                      SplitCase{"BlanksDoNotSplit", ',', "a b, c ", {"a b", " c "}},
                      SplitCase{"UnclosedQuoteTakesTheRest", ',', "x,\"open,end", {"x", "open,end"}},
                      SplitCase{"QuotedLastThenDelimiter", ',', "a,\"b\",", {"a", "b", ""}},
                      SplitCase{"QuoteInsideAField", ',', "x\"y\",z", {"x\"y\"", "z"}},
                      SplitCase{"OtherDelimiter", ';', "a,b;c", {"a,b", "c"}}),
    [](const ::testing::TestParamInfo<SplitCase>& aInfo) { return std::string(aInfo.param.name); });

// Fields are counted from 1 between runs of the separator, empty ones skipped, and a count past
// the last field gives nullopt.
TEST(TextUtils, ReadFromLeftAndRight) {
    const QString url = QStringLiteral("http://www.site.com/cars/123.html");
    const QChar slash = QLatin1Char('/');
    EXPECT_EQ(ReadFromRight(url, 1, slash), QStringLiteral("123.html"));
    EXPECT_EQ(ReadFromRight(url, 2, slash), QStringLiteral("cars"));
    EXPECT_EQ(ReadFromRight(url, 3, slash), QStringLiteral("www.site.com")); // "//" is one boundary
    EXPECT_EQ(ReadFromRight(url, 4, slash), QStringLiteral("http:"));
    EXPECT_EQ(ReadFromRight(url, 5, slash), std::nullopt);
    EXPECT_EQ(ReadFromLeft(url, 1, slash), QStringLiteral("http:"));
    EXPECT_EQ(ReadFromLeft(url, 2, slash), QStringLiteral("www.site.com"));
    EXPECT_EQ(ReadFromLeft(url, 5, slash), std::nullopt);
    EXPECT_EQ(ReadFromRight(QStringLiteral("/a/b/"), 1, slash), QStringLiteral("b"));
    EXPECT_EQ(ReadFromLeft(QStringLiteral("/a/b/"), 1, slash), QStringLiteral("a"));
    // From a given position: the field is cut there.
    EXPECT_EQ(ReadFromLeft(QStringLiteral("a/bc/d"), 1, slash, 4), QStringLiteral("c"));
    // Positions are 1-based: 4 is the 'c' in 'a/bc/d'. Reading left starts there ('c', then 'd');
    // reading right ends there ('bc', then 'a').
    EXPECT_EQ(ReadFromLeft(QStringLiteral("a/bc/d"), 2, slash, 4), QStringLiteral("d"));
    EXPECT_EQ(ReadFromRight(QStringLiteral("a/bc/d"), 1, slash, 4), QStringLiteral("bc"));
    EXPECT_EQ(ReadFromRight(QStringLiteral("a/bc/d"), 2, slash, 4), QStringLiteral("a"));
    // nullopt also comes from a position past the end, a count of 0, an empty text, and a text of
    // only separators.
    EXPECT_EQ(ReadFromLeft(QStringLiteral("a/b"), 1, slash, 9), std::nullopt);
    EXPECT_EQ(ReadFromLeft(QStringLiteral("a/b"), 0, slash), std::nullopt);
    EXPECT_EQ(ReadFromRight(QString(), 1, slash), std::nullopt);
    EXPECT_EQ(ReadFromRight(QStringLiteral("///"), 1, slash), std::nullopt);
}

// The GUID is uppercase hex in the 8-4-4-4-12 form without braces, and two calls give different
// values.
TEST(TextUtils, GenerateGUID) {
    const QString a = GenerateGUID();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(a)
            .hasMatch())
        << a.toStdString();
    EXPECT_NE(a, GenerateGUID());
}

// CR, LF and CRLF each end a line. A final break adds no empty line, but a break before it does:
// 'a\n\n' gives 'a' and ''. JoinTextLines ends every line with CRLF, the last included.
TEST(TextUtils, TextLines) {
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\r\nb\rc\nd")), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\r\n")), QStringList{"a"});
    EXPECT_EQ(SplitTextLines(QStringLiteral("a\n\n")), (QStringList{"a", ""}));
    EXPECT_EQ(SplitTextLines(QString()), QStringList{});
    EXPECT_EQ(JoinTextLines({"a", ""}), QStringLiteral("a\r\n\r\n"));
}

// Names are matched exactly. With the flag true, a missing name throws with the object's compact
// JSON in the message; with false, the result is undefined.
TEST(JsonUtils, PairLookups) {
    const QJsonObject object{{"a", 1}, {"name", QString::fromUtf8("Zo\xC3\xAB")}};
    EXPECT_EQ(GetJSONPairValue(object, QStringLiteral("a"), true).toInt(), 1);
    EXPECT_TRUE(GetJSONPairValue(object, QStringLiteral("A"), false).isUndefined()); // names are exact
    try {
        GetJSONPairValue(object, QStringLiteral("b"), true);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Could not find value for name: b. JSON string is: "
                                                 "{\"a\":1,\"name\":\"Zo\xC3\xAB\"}"));
    }
    EXPECT_FALSE(IsEmptyJSONObject(object));
    EXPECT_TRUE(IsEmptyJSONObject(QJsonObject()));
    // An empty object prints as '{}'.
    EXPECT_EQ(JSONObjectToString(QJsonObject()), QStringLiteral("{}"));
}
