// Numbers as scripts write and read them (Delphi's FormatFloat masks, RoundTo's banker's rounding,
// the general form of FloatToStr, StrToFloat, Format) and the Variant's conversions and operators.
#include "tst_ScriptSupport.h"
#include "uScriptFormat.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

struct TMaskCase {
    const char* Mask;
    double Value;
    const char* Expected;
};
void PrintTo(const TMaskCase& aCase, std::ostream* aOut) {
    *aOut << "'" << aCase.Mask << "' " << aCase.Value;
}
class ScriptFloatMask : public ::testing::TestWithParam<TMaskCase> {};

} // namespace

// Each mask and value are passed as they stand, and the whole result is compared as text. A wrong
// group separator, sign or amount of zero padding therefore fails the case, not only a wrong
// digit.
TEST_P(ScriptFloatMask, FollowsDelphiMasks) {
    const TMaskCase& c = GetParam();
    EXPECT_EQ(ScriptFormatFloat(QString::fromUtf8(c.Mask), c.Value), QString::fromUtf8(c.Expected));
}

// Rounding comes before grouping: 999.999 under ",0.00" becomes 1000.00 and only then "1,000.00".
// The third section is picked for any value that shows as zero under the first: 0.001 would print
// "0.00", so it prints "zero". An empty second section, as in "0.00;;'none'", falls back to the
// first section with a minus sign, so -3 gives "-3.00". 1e20 under "0.00" falls back to "1E20".
INSTANTIATE_TEST_SUITE_P(Masks, ScriptFloatMask,
                         ::testing::Values(
                             // The average scripts' mask: grouping and two decimals.
                             TMaskCase{",0.00", 1234567.891, "1,234,567.89"}, TMaskCase{",0.00", 0, "0.00"},
                             TMaskCase{",0.00", 999.999, "1,000.00"},
                             TMaskCase{",0.00", -1234.5, "-1,234.50"}, TMaskCase{"#,##0.00", 12.5, "12.50"},
                             // Halves go away from zero on the value's 15-digit decimal form.
                             TMaskCase{"0.00", 2.675, "2.68"}, TMaskCase{"0.00", 0.125, "0.13"},
                             TMaskCase{"0", 2.5, "3"}, TMaskCase{"0", -2.5, "-3"},
                             // Optional and required digits.
                             TMaskCase{"0.##", 1.5, "1.5"}, TMaskCase{"0.##", 1, "1"},
                             TMaskCase{"#.##", 0.5, ".5"}, TMaskCase{"000", 7, "007"},
                             TMaskCase{"0.0#", 3.14159, "3.14"}, TMaskCase{"#,##0", 1234567, "1,234,567"},
                             // Exponents, literals and sections.
                             TMaskCase{"0.00E+00", 1234.5, "1.23E+03"},
                             TMaskCase{"0.0E-0", 0.000123, "1.2E-4"}, TMaskCase{"0 'units'", 12, "12 units"},
                             TMaskCase{"\"$\"#,##0.00", 5, "$5.00"},
                             TMaskCase{"#,##0.00;(#,##0.00);'zero'", -1234.5, "(1,234.50)"},
                             TMaskCase{"#,##0.00;(#,##0.00);'zero'", 0, "zero"},
                             TMaskCase{"#,##0.00;(#,##0.00);'zero'", 0.001, "zero"},
                             TMaskCase{"0.00;;'none'", -3, "-3.00"},
                             // A negative value that shows as zero shows no sign.
                             TMaskCase{"0.00", -0.001, "0.00"},
                             // An empty mask and huge values give the general form.
                             TMaskCase{"", 1.5, "1.5"}, TMaskCase{"0.00", 1e20, "1E20"}));

namespace {

// Digit is the power of ten to round to, as RoundTo takes it. -2 keeps hundredths, and 3 rounds to
// whole thousands, so 1234567 becomes 1235000.
struct TRoundCase {
    double Value;
    int Digit;
    double Expected;
};
// Failures name the value and the digit instead of a raw byte dump of the struct.
void PrintTo(const TRoundCase& aCase, std::ostream* aOut) {
    *aOut << aCase.Value << " to " << aCase.Digit;
}
class ScriptRoundToDigit : public ::testing::TestWithParam<TRoundCase> {};

} // namespace

// EXPECT_DOUBLE_EQ allows a few units in the last place. A result such as 1.24, reached by scaling
// and dividing back, can then equal the literal 1.24.
TEST_P(ScriptRoundToDigit, RoundsHalvesToEven) {
    const TRoundCase& c = GetParam();
    EXPECT_DOUBLE_EQ(ScriptRoundTo(c.Value, c.Digit), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Banker, ScriptRoundToDigit,
                         ::testing::Values(TRoundCase{1.235, -2, 1.24}, TRoundCase{1.245, -2, 1.24},
                                           TRoundCase{1.2451, -2, 1.25}, TRoundCase{1234567, 3, 1235000},
                                           TRoundCase{1234500, 3, 1234000}, TRoundCase{2.5, 0, 2},
                                           TRoundCase{3.5, 0, 4}, TRoundCase{-2.5, 0, -2},
                                           TRoundCase{0.125, -2, 0.12}, TRoundCase{0.135, -2, 0.14},
                                           TRoundCase{0.0049, -2, 0}, TRoundCase{99.95, -1, 100}));

// The general form keeps 15 significant digits. So 1/3 prints fifteen threes, and 0.1 + 0.2, whose
// double is just above 0.3, prints "0.3". Plain notation ends at 1e15, which needs 16 digits, and
// below 0.00001: 0.00001 stays plain while 0.000001 becomes "1E-6". The exponent has no plus sign
// and no leading zeros. NaN and negative infinity print as "NAN" and "-INF".
TEST(ScriptNumberText, FloatToStrUsesTheGeneralForm) {
    EXPECT_EQ(ScriptFloatToStr(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(ScriptFloatToStr(100), QStringLiteral("100"));
    EXPECT_EQ(ScriptFloatToStr(-2.5), QStringLiteral("-2.5"));
    EXPECT_EQ(ScriptFloatToStr(1.0 / 3), QStringLiteral("0.333333333333333"));
    EXPECT_EQ(ScriptFloatToStr(123456789012345.0), QStringLiteral("123456789012345"));
    EXPECT_EQ(ScriptFloatToStr(1e15), QStringLiteral("1E15"));
    EXPECT_EQ(ScriptFloatToStr(0.00001), QStringLiteral("0.00001"));
    EXPECT_EQ(ScriptFloatToStr(0.000001), QStringLiteral("1E-6"));
    EXPECT_EQ(ScriptFloatToStr(1.5e-7), QStringLiteral("1.5E-7"));
    EXPECT_EQ(ScriptFloatToStr(0.1 + 0.2), QStringLiteral("0.3"));
    EXPECT_EQ(ScriptFloatToStr(std::nan("")), QStringLiteral("NAN"));
    EXPECT_EQ(ScriptFloatToStr(-HUGE_VAL), QStringLiteral("-INF"));
}

// Spaces around the number, a missing digit before the point and an exponent are accepted. A comma
// is refused as a decimal point, and so are trailing letters, a lone or unfinished exponent and a
// currency sign.
TEST(ScriptNumberText, ReadsNumbersWithTheDotOnly) {
    double value = 0;
    EXPECT_TRUE(ScriptTryStrToFloat(QStringLiteral(" 1.5 "), value));
    EXPECT_EQ(value, 1.5);
    EXPECT_TRUE(ScriptTryStrToFloat(QStringLiteral("-.5e2"), value));
    EXPECT_EQ(value, -50);
    // Each rejected text is streamed after its failed check, so the log names the input that
    // wrongly parsed.
    for (const char* bad : {"", "1,5", "1.5.2", "e3", "1e", "12abc", "$10"}) {
        EXPECT_FALSE(ScriptTryStrToFloat(QString::fromUtf8(bad), value)) << bad;
    }
    // Leading spaces are accepted but a trailing one is not. Hex comes with "$" or "0x". The full
    // Int64 range is read, down to its minimum, while one past the maximum fails. "-" and "$"
    // alone have no digits and fail.
    qint64 integer = 0;
    EXPECT_TRUE(ScriptTryStrToInt64(QStringLiteral("  -42"), integer));
    EXPECT_EQ(integer, -42);
    EXPECT_TRUE(ScriptTryStrToInt64(QStringLiteral("$FF"), integer));
    EXPECT_EQ(integer, 255);
    EXPECT_TRUE(ScriptTryStrToInt64(QStringLiteral("0x10"), integer));
    EXPECT_EQ(integer, 16);
    EXPECT_TRUE(ScriptTryStrToInt64(QStringLiteral("-9223372036854775808"), integer));
    for (const char* bad : {"", "12 ", "1.0", "9223372036854775808", "-", "$"}) {
        EXPECT_FALSE(ScriptTryStrToInt64(QString::fromUtf8(bad), integer)) << bad;
    }
    // ScriptStrToInt is bounded by the 32-bit Integer. 3000000000 fits in Int64 but lies above
    // 2147483647, so it must throw; FAIL is reached only if nothing was thrown. The error's class
    // and message are compared exactly.
    try {
        ScriptStrToInt(QStringLiteral("3000000000"));
        FAIL() << "no error beyond Integer";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("EConvertError"));
        EXPECT_EQ(e.Message(), QStringLiteral("'3000000000' is not a valid integer value"));
    }
}

namespace {

// Args plays the part of the open array of arguments that follows the format string.
struct TFormatCase {
    const char* Format;
    std::vector<TVariant> Args;
    const char* Expected;
};
void PrintTo(const TFormatCase& aCase, std::ostream* aOut) {
    *aOut << aCase.Format;
}
class ScriptFormatText : public ::testing::TestWithParam<TFormatCase> {};

} // namespace

// A thrown script error is turned into "Class: message". Failing formats can then be listed beside
// working ones, with the expected error in the same Expected text.
TEST_P(ScriptFormatText, FollowsDelphiFormat) {
    const TFormatCase& c = GetParam();
    QString result;
    try {
        result = ScriptFormat(QString::fromUtf8(c.Format), c.Args);
    } catch (const EScriptError& e) {
        result = e.ClassName() + QStringLiteral(": ") + e.Message();
    }
    EXPECT_EQ(result, QString::fromUtf8(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Specifiers, ScriptFormatText,
    ::testing::Values(
        TFormatCase{"%d|%5d|%-5d|%.3d|%d",
                    {TVariant(5), TVariant(5), TVariant(5), TVariant(5), TVariant(-7)},
                    "5|    5|5    |005|-7"},
        TFormatCase{"%x %.4x %u", {TVariant(255), TVariant(255), TVariant(-1)}, "FF 00FF 4294967295"},
        TFormatCase{"%f %.1f %.0f %n",
                    {TVariant(2.345), TVariant(0.25), TVariant(2.5), TVariant(1234.5)},
                    "2.35 0.3 3 1,234.50"},
        TFormatCase{"%e|%.3e|%g|%g",
                    {TVariant(1234.5), TVariant(-0.00012345), TVariant(0.5), TVariant(1e20)},
                    "1.23450000000000E+003|-1.23E-004|0.5|1E20"},
        TFormatCase{"%m %m", {TVariant(1234.5), TVariant(-2)}, "$1,234.50 -$2.00"},
        TFormatCase{"%s-%.2s-%5s",
                    {TVariant(QStringLiteral("x")), TVariant(QStringLiteral("abc")), TVariant(true)},
                    "x-ab- True"},
        TFormatCase{"%1:s %0:s %s", {TVariant(QStringLiteral("a")), TVariant(QStringLiteral("b"))}, "b a b"},
        TFormatCase{
            "%*d|%.*f|100%%", {TVariant(4), TVariant(7), TVariant(1), TVariant(2.25)}, "   7|2.3|100%"},
        TFormatCase{"%f", {TVariant(3)}, "3.00"},
        TFormatCase{"%d %d", {TVariant(1)}, "EConvertError: No argument for format '%d'"},
        TFormatCase{"%d",
                    {TVariant(QStringLiteral("x"))},
                    "EConvertError: Format '%d' invalid or incompatible with argument"},
        TFormatCase{"%", {}, "EConvertError: Format '%' invalid or incompatible with argument"}));

namespace {

// A Variant expression of Delphi and what it gives, written as its output text or its error.
struct TVariantCase {
    // PrintTo shows this in failure output to say which case broke.
    const char* Name;
    const char* Statement; // assigns r from the variants a and b
    // A and B are set as the globals a and b before the run. Cases whose statement reads only a
    // leave B as an unassigned TVariant().
    TVariant A;
    TVariant B;
    // Expected is what the run printed: the text of r, "Null" or "Empty" for those states, or
    // "Class: message" when an error was thrown.
    const char* Expected;
};
void PrintTo(const TVariantCase& aCase, std::ostream* aOut) {
    *aOut << aCase.Name;
}
class ScriptVariant : public ::testing::TestWithParam<TVariantCase> {};

} // namespace

// The statement runs in a small program that declares r plus one typed variable each of string,
// Integer, Double and Boolean. Assigning a into one of those forces a conversion. Null and Empty
// are tested before VarToStr, so those two states print by name, not as converted text. a and b
// are host globals of type Variant and are given their values before Execute.
TEST_P(ScriptVariant, ConvertsAndOperatesAsDelphi) {
    const TVariantCase& c = GetParam();
    auto environment = OutputEnvironment();
    environment->AddVariable(QStringLiteral("a"), QStringLiteral("Variant"));
    environment->AddVariable(QStringLiteral("b"), QStringLiteral("Variant"));
    // The statement is put in through %1 as the first line of the main block. It must therefore be
    // one or more statements with no trailing semicolon needed.
    const QString source =
        QStringLiteral("var r: Variant; s: string; i: Integer; d: Double; t: Boolean;\nbegin\n  %1;\n"
                       "  if VarIsNull(r) then Output('Null') else if VarIsEmpty(r) then Output('Empty') "
                       "else Output(VarToStr(r));\nend.")
            .arg(QString::fromUtf8(c.Statement));
    QString result;
    try {
        // The globals are set after the program is built and before Execute. The output is read
        // only after the run ends normally.
        TScriptRun run(ScriptCompile(source, environment));
        run.SetGlobal(QStringLiteral("a"), c.A);
        run.SetGlobal(QStringLiteral("b"), c.B);
        run.Execute();
        result = run.Output();
    } catch (const EScriptError& e) {
        result = e.ClassName() + QStringLiteral(": ") + e.Message();
    }
    EXPECT_EQ(result, QString::fromUtf8(c.Expected));
}

// Numeric text meets a number as a number, so "3" + 1 gives 4, while two strings join into "31".
// Assigning into an Integer rounds a tie to even, so 2.5 gives 2, but the text "3.5" gives 4. True
// converts to -1. "10" > 9 compares numbers, while "10" < "9" compares text, where '1' sorts
// before '9'. "and" is logical on booleans and bitwise on integers: 6 (110) and 3 (011) give 2
// (010).
INSTANTIATE_TEST_SUITE_P(
    Rules, ScriptVariant,
    ::testing::Values(
        TVariantCase{"StringPlusNumberIsANumber", "r := a + b", TVariant(QStringLiteral("3")), TVariant(1),
                     "4"},
        TVariantCase{"StringPlusStringJoins", "r := a + b", TVariant(QStringLiteral("3")),
                     TVariant(QStringLiteral("1")), "31"},
        TVariantCase{"NullInArithmeticGivesNull", "r := a * b", TVariant::MakeNull(), TVariant(2), "Null"},
        TVariantCase{"UnassignedCountsAsZero", "r := a + b", TVariant(), TVariant(2), "2"},
        TVariantCase{"DivisionGivesAFloat", "r := a / b", TVariant(7), TVariant(2), "3.5"},
        TVariantCase{"IntegerDivisionByZero", "r := a div b", TVariant(7), TVariant(0),
                     "EDivByZero: Division by zero"},
        TVariantCase{"NonNumericTextInArithmetic", "r := a - b", TVariant(QStringLiteral("x")), TVariant(1),
                     "EVariantTypeCastError: Could not convert variant of type (String) into type (Double)"},
        TVariantCase{"HalvesRoundToEvenIntoIntegers", "i := a; r := i + b", TVariant(2.5), TVariant(0.0),
                     "2"},
        TVariantCase{"NumericTextIntoInteger", "i := a; r := i", TVariant(QStringLiteral("3.5")), TVariant(),
                     "4"},
        TVariantCase{"TrueIsMinusOne", "i := a; r := i", TVariant(true), TVariant(), "-1"},
        TVariantCase{"TextIntoBoolean", "t := a; r := t", TVariant(QStringLiteral("true")), TVariant(),
                     "True"},
        TVariantCase{"BadTextIntoBoolean", "t := a", TVariant(QStringLiteral("yes")), TVariant(),
                     "EVariantTypeCastError: Could not convert variant of type (String) into type (Boolean)"},
        TVariantCase{"NullIntoInteger", "i := a", TVariant::MakeNull(), TVariant(),
                     "EVariantTypeCastError: Could not convert variant of type (Null) into type (Int64)"},
        TVariantCase{"FloatIntoString", "s := a; r := s", TVariant(1.5), TVariant(), "1.5"},
        TVariantCase{"NullEqualsNull", "r := a = b", TVariant::MakeNull(), TVariant::MakeNull(), "True"},
        TVariantCase{"NullIsSmallest", "r := a < b", TVariant::MakeNull(), TVariant(-5), "True"},
        TVariantCase{"NumericTextComparesAsNumber", "r := a > b", TVariant(QStringLiteral("10")), TVariant(9),
                     "True"},
        TVariantCase{"TextComparesAsText", "r := a < b", TVariant(QStringLiteral("10")),
                     TVariant(QStringLiteral("9")), "True"},
        TVariantCase{"BooleansAnd", "r := a and b", TVariant(true), TVariant(false), "False"},
        TVariantCase{"IntegersAndBitwise", "r := a and b", TVariant(6), TVariant(3), "2"},
        TVariantCase{"NegateText", "r := -a", TVariant(QStringLiteral("2.5")), TVariant(), "-2.5"}));
