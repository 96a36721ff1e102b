// Scripts at the ends of the integer ranges: the sizes, counts, indexes and bounds the compiler and
// the interpreter compute from them must not overflow. Each gives its own result or the
// interpreter's error, never a signal or undefined behaviour (the sanitizer build checks the latter).
#include "tst_ScriptSupport.h"

#include <gtest/gtest.h>

namespace {

// What compiling and running aSource gives: its output, "compile: " and the first compiler message,
// or the class and message of the run-time error.
QString Outcome(const QString& aSource) {
    // Each of the three ways a script can end becomes one string, so a single expected text covers
    // success, a compile error and a run-time error alike. The catch clauses are tried in order,
    // so the compile error is matched before the general script error.
    try {
        // A script that finishes returns what it passed to Output, joined in order. For example,
        // "3901" in CopyOfAnArrayAtTheEnds is four Output calls giving "39", "0" and "1".
        return RunScript(aSource);
    } catch (const EScriptCompileError& e) {
        // Only the first compiler message is kept. Its ToString carries the severity and the
        // (line:column) position, as in "compile: [Error] (1:16): ...", so a case's expected text
        // pins down where the compiler stopped.
        return QStringLiteral("compile: ") + e.Messages().front().ToString();
    } catch (const EScriptError& e) {
        // The class name goes before the message, as in "ERangeError: Index out of bounds
        // (-9223372036854775808)". Cases therefore tell a range error from an out-of-memory or
        // conversion error, not only that something failed.
        return e.ClassName() + QStringLiteral(": ") + e.Message();
    }
}

// One row of the parameterised suite. The fields are plain UTF-8 C strings, kept as literals in
// the table and turned into QString only when the test runs.
struct TExtremeCase {
    // Identifies the case in gtest's failure output through PrintTo. The instantiation gives no
    // name generator, so the test names themselves are indexes.
    const char* Name;
    // The whole script. Its "\n" breaks count for the line numbers in compile errors: "(2:12)" in
    // RecordFieldOverInt64 is the second line of the source.
    const char* Source;
    // Compared for exact equality with Outcome's result, so every digit, space and the "compile: "
    // or class prefix must match.
    const char* Outcome;
};

// gtest finds this overload by argument-dependent lookup, since it sits in the same namespace as
// the type. A failing case is then reported by its name, such as "ArrayTypeOverInt64", instead of
// a byte dump of the struct.
void PrintTo(const TExtremeCase& aCase, std::ostream* aOut) {
    *aOut << aCase.Name;
}

// An empty fixture is enough: the test only needs GetParam, and each case's isolation comes from
// RunIsolated rather than from setup or teardown.
class ScriptExtremes : public ::testing::TestWithParam<TExtremeCase> {};

} // namespace

// Each case runs in a child process with its memory capped, so a case that ends the process with a
// signal, or loops past the end of a range taking memory, fails alone.
TEST_P(ScriptExtremes, EndInTheirResultOrTheInterpretersError) {
    // A reference to the parameter gtest holds, valid for the whole test body.
    const TExtremeCase& c = GetParam();
    // Converted once here and captured by reference. The lambda only runs inside RunIsolated,
    // which returns before source goes out of scope.
    const QString source = QString::fromUtf8(c.Source);
    // Each case gets a limit of 20 seconds and a memory cap of rlim_t{2} << 30 = 2^31 bytes, i.e.
    // 2 GiB. That cap leaves ample room for the one-million-byte array of AMillionItemsTheLimit.
    const TIsolatedOutcome outcome =
        RunIsolated([&source] { return Outcome(source); }, std::chrono::seconds(20), rlim_t{2} << 30);
    // ASSERT rather than EXPECT, so that when the child never returned, the comparison of an empty
    // Result is skipped. Hung separates running out of time from death by a signal, and the signal
    // number is reported only for the latter.
    ASSERT_TRUE(outcome.Returned) << (outcome.Hung ? "never returned" : "died of signal ")
                                  << (outcome.Hung ? 0 : outcome.Signal);
    // The expected text is read as UTF-8 to match how the source was converted.
    EXPECT_EQ(outcome.Result, QString::fromUtf8(c.Outcome));
}

// Worked values behind some expectations, all in 64-bit two's complement. IncAndDecPastTheEnds:
// High(Int64)+1 wraps to Low(Int64), and then Low + High = -1. For j, Low(Int64)-1 wraps to
// High(Int64), and High - Low = 2^64-1, which also reads as -1. SqrPastTheEnds: (2^63-1)^2 = 2^126
// - 2^64 + 1, which leaves 1 mod 2^64, and 65536^2 = 2^32, which leaves 0 in 32 bits.
// DeleteAtTheEnds prints "abc", "abc", "a" and "a" in turn. ArrayEndingAtHighInt64 joins the
// length 3 with items 1 and 5 into "315".
INSTANTIATE_TEST_SUITE_P(
    Ranges, ScriptExtremes,
    ::testing::Values(
        // Static arrays over the widest ordinal types: the count of their items is past any limit.
        TExtremeCase{"ArrayTypeOverInt64", "type T = array[Int64] of Byte;\nbegin end.",
                     "compile: [Error] (1:16): Array bounds must be an ordinal range of at most a "
                     "million items"},
        TExtremeCase{"ArrayVariableOverNativeInt", "var a: array[NativeInt] of Byte;\nbegin end.",
                     "compile: [Error] (1:14): Array bounds must be an ordinal range of at most a "
                     "million items"},
        TExtremeCase{"RecordFieldOverInt64", "type R = record\n  a: array[Int64] of Byte;\nend;\nbegin end.",
                     "compile: [Error] (2:12): Array bounds must be an ordinal range of at most a "
                     "million items"},
        TExtremeCase{"SubrangeOfAllInt64",
                     "const Lo = Low(Int64); Hi = High(Int64);\nvar a: array[Lo..Hi] of Byte;\nbegin end.",
                     "compile: [Error] (2:14): Array bounds must be an ordinal range of at most a "
                     "million items"},
        TExtremeCase{"ArrayOverCardinal", "var a: array[Cardinal] of Byte;\nbegin end.",
                     "compile: [Error] (1:14): Array bounds must be an ordinal range of at most a "
                     "million items"},
        TExtremeCase{"AMillionItemsTheLimit",
                     "var a: array[0..999999] of Byte;\nbegin a[999999] := 7; "
                     "Output(IntToStr(Length(a)) + ' ' + IntToStr(a[999999])); end.",
                     "1000000 7"},
        TExtremeCase{"OnePastAMillionItems", "var a: array[0..1000000] of Byte;\nbegin end.",
                     "compile: [Error] (1:14): Array bounds must be an ordinal range of at most a "
                     "million items"},
        // An array whose last index is High(Int64): made, filled and read to its last item.
        TExtremeCase{
            "ArrayEndingAtHighInt64",
            "const First = High(Int64) - 2; Last = High(Int64);\n"
            "var a: array[First..Last] of Byte; i: Int64;\nbegin\n"
            "  for i := High(Int64) - 2 to High(Int64) do a[i] := 1;\n"
            "  a[High(Int64)] := 5;\n"
            "  Output(IntToStr(Length(a)) + IntToStr(a[High(Int64) - 1]) + IntToStr(a[High(Int64)]));\n"
            "end.",
            "315"},
        TExtremeCase{"IndexFarBelowAnArrayAtHighInt64",
                     "const First = High(Int64) - 2; Last = High(Int64);\n"
                     "var a: array[First..Last] of Byte; i: Int64;\nbegin\n"
                     "  i := Low(Int64);\n  a[i] := 1;\nend.",
                     "ERangeError: Index out of bounds (-9223372036854775808)"},
        TExtremeCase{"IndexFarAboveAnArrayAtLowInt64",
                     "const First = Low(Int64); Last = Low(Int64) + 1;\n"
                     "var a: array[First..Last] of Byte; i: Int64;\nbegin\n"
                     "  i := High(Int64);\n  Output(IntToStr(a[i]));\nend.",
                     "ERangeError: Index out of bounds (9223372036854775807)"},
        TExtremeCase{"IndexAtLowInt64OfAnArrayThere",
                     "const First = Low(Int64); Last = Low(Int64) + 1;\n"
                     "var a: array[First..Last] of Byte;\nbegin\n"
                     "  a[Low(Int64)] := 4; Output(IntToStr(a[Low(Int64)]));\nend.",
                     "4"},
        TExtremeCase{"SetOfInt64", "var s: set of Int64;\nbegin end.",
                     "compile: [Error] (1:8): Sets may have at most 256 elements"},
        TExtremeCase{"SetOfARangeToHighInt64", "begin if 3 in [0..High(Int64)] then Output('y'); end.",
                     "compile: [Error] (1:15): Set element out of range (256)"},
        TExtremeCase{"SetOfARangeFromLowInt64",
                     "var i: Int64;\nbegin i := Low(Int64); if 3 in [i..5] then Output('y'); end.",
                     "ERangeError: Set element out of range (-9223372036854775808)"},
        // Loops at the ends end after their last value: one pass at the limit itself.
        TExtremeCase{"ForLoopToHighInt64",
                     "var i, n: Int64;\nbegin n := 0; for i := High(Int64) - 2 to High(Int64) do Inc(n);\n"
                     "  Output(IntToStr(n) + ' ' + IntToStr(i)); end.",
                     "3 9223372036854775807"},
        TExtremeCase{"ForLoopOfOnePassAtHighInt64",
                     "var i, n: Int64;\nbegin n := 0; for i := High(Int64) to High(Int64) do Inc(n);\n"
                     "  Output(IntToStr(n)); end.",
                     "1"},
        TExtremeCase{"ForLoopDowntoLowInt64",
                     "var i, n: Int64;\nbegin n := 0; for i := Low(Int64) + 2 downto Low(Int64) do Inc(n);\n"
                     "  Output(IntToStr(n) + ' ' + IntToStr(i)); end.",
                     "3 -9223372036854775808"},
        TExtremeCase{"ForLoopToHighIntegerOfAnInteger",
                     "var i, n: Integer;\nbegin n := 0; for i := MaxInt - 1 to MaxInt do Inc(n);\n"
                     "  Output(IntToStr(n)); end.",
                     "2"},
        // Succ, Pred, Inc and Dec wrap at the ends of their type, as Delphi does without checks.
        TExtremeCase{"SuccAndPredOfTheEndsFolded",
                     "begin Output(IntToStr(Succ(High(Int64))) + ' ' + IntToStr(Pred(Low(Int64)))); end.",
                     "-9223372036854775808 9223372036854775807"},
        TExtremeCase{
            "SuccAndPredOfTheEndsAtRunTime",
            "var i: Int64; k: Integer;\nbegin i := High(Int64); k := Low(Integer);\n"
            "  Output(IntToStr(Succ(i)) + ' ' + IntToStr(Pred(k)) + ' ' + IntToStr(Succ(Pred(k)))); end.",
            "-9223372036854775808 2147483647 -2147483648"},
        TExtremeCase{"IncAndDecPastTheEnds",
                     "var i, j: Int64;\nbegin i := High(Int64); j := Low(Int64); Inc(i); Dec(j);\n"
                     "  Output(IntToStr(i) + ' ' + IntToStr(j)); Inc(i, High(Int64)); Dec(j, Low(Int64));\n"
                     "  Output(' ' + IntToStr(i) + ' ' + IntToStr(j)); end.",
                     "-9223372036854775808 9223372036854775807 -1 -1"},
        // The one negation and the one quotient that do not fit give Delphi's wrapped values.
        TExtremeCase{
            "AbsAndNegationOfLowInt64",
            "var i: Int64; k: Integer; v: Variant;\nbegin i := Low(Int64); k := Low(Integer); v := i;\n"
            "  Output(IntToStr(Abs(i)) + ' ' + IntToStr(-i) + ' ' + IntToStr(Abs(k)) + ' ' + "
            "IntToStr(-k) + ' ' + VarToStr(-v)); end.",
            "-9223372036854775808 -9223372036854775808 -2147483648 -2147483648 "
            "-9223372036854775808"},
        TExtremeCase{"SqrPastTheEnds",
                     "var i: Int64; k: Integer;\nbegin i := High(Int64); k := 65536;\n"
                     "  Output(IntToStr(Sqr(i)) + ' ' + IntToStr(Sqr(k))); end.",
                     "1 0"},
        TExtremeCase{"DivAndModOfLowInt64ByMinusOne",
                     "var i, m: Int64; k, j: Integer; v: Variant;\nbegin i := Low(Int64); m := -1; "
                     "k := Low(Integer); j := -1; v := i;\n"
                     "  Output(IntToStr(i div m) + ' ' + IntToStr(i mod m) + ' ' + IntToStr(k div j) + ' ' + "
                     "IntToStr(k mod j) + ' ' + VarToStr(v div m) + ' ' + VarToStr(v mod m)); end.",
                     "-9223372036854775808 0 -2147483648 0 -9223372036854775808 0"},
        TExtremeCase{
            "ShiftsByTheWidthAndBeyond",
            "var i, n: Int64; v: Variant;\nbegin i := 1; n := 64; v := 1;\n"
            "  Output(IntToStr(i shl 63) + ' ' + IntToStr(i shl n) + ' ' + IntToStr(i shl -1) + ' ' + "
            "IntToStr(Low(Int64) shr 63) + ' ' + VarToStr(v shl n)); end.",
            "-9223372036854775808 0 0 1 0"},
        // Positions and counts of the string routines at the ends of Int64.
        TExtremeCase{
            "CopyAtTheEnds",
            "var s: string;\nbegin s := 'abc';\n"
            "  Output(Copy(s, High(Int64), High(Int64)) + '|' + Copy(s, Low(Int64), High(Int64)) + '|' + "
            "Copy(s, 2, Low(Int64)) + '|' + Copy(s, 3, High(Int64))); end.",
            "|abc||c"},
        TExtremeCase{
            "CopyOfAnArrayAtTheEnds",
            "var a, b: array of Integer;\nbegin SetLength(a, 3); a[2] := 9;\n"
            "  b := Copy(a, Low(Int64), High(Int64)); Output(IntToStr(Length(b)) + IntToStr(b[2]));\n"
            "  b := Copy(a, High(Int64), High(Int64)); Output(IntToStr(Length(b)));\n"
            "  b := Copy(a, 2, High(Int64)); Output(IntToStr(Length(b))); end.",
            "3901"},
        TExtremeCase{"DeleteAtTheEnds",
                     "var s: string;\nbegin s := 'abc'; Delete(s, Low(Int64), High(Int64)); Output(s);\n"
                     "  Delete(s, High(Int64), 1); Output(s); Delete(s, 2, High(Int64)); Output(s);\n"
                     "  Delete(s, 1, Low(Int64)); Output(s); end.",
                     "abcabcaa"},
        TExtremeCase{
            "InsertAtTheEnds",
            "var s: string;\nbegin s := 'abc'; Insert('x', s, Low(Int64)); Insert('y', s, High(Int64));\n"
            "  Output(s); end.",
            "xabcy"},
        TExtremeCase{"SetLengthToLowInt64",
                     "var s: string;\nbegin s := 'abc'; SetLength(s, Low(Int64));\n"
                     "  Output(IntToStr(Length(s))); end.",
                     "0"},
        TExtremeCase{"SetLengthToHighInt64", "var s: string;\nbegin SetLength(s, High(Int64)); end.",
                     "EOutOfMemory: Out of memory"},
        TExtremeCase{"SetLengthOfAnArrayToHighInt64",
                     "var a: array of Byte;\nbegin SetLength(a, High(Int64)); end.",
                     "EOutOfMemory: Out of memory"},
        TExtremeCase{"StringRoutinesWithNegativeCounts",
                     "begin Output(StringOfChar('a', Low(Integer)) + DupeString('ab', Low(Integer)) + "
                     "LeftStr('abc', Low(Integer)) + RightStr('abc', Low(Integer)) + '|' + "
                     "IntToStr(PosEx('b', 'abc', Low(Integer))) + IntToHex(Low(Int64), Low(Integer))); end.",
                     "|08000000000000000"},
        // Widths and precisions of Format past the range of Integer are too long a text, not a wrapped
        // width; a count from the arguments is read whole.
        TExtremeCase{"FormatWidthPastInteger", "begin Output(Format('%2147483648d', [1])); end.",
                     "EOutOfMemory: Out of memory"},
        TExtremeCase{"FormatWidthFromAnArgumentPastInteger",
                     "begin Output(Format('%*d', [4294967306, 1])); end.", "EOutOfMemory: Out of memory"},
        TExtremeCase{"FormatPrecisionPastInteger", "begin Output(Format('%.4294967306d', [1])); end.",
                     "EOutOfMemory: Out of memory"},
        TExtremeCase{"FormatIndexFromAnArgumentPastInteger",
                     "begin Output(Format('%*:d', [4294967296, 5])); end.",
                     "EConvertError: No argument for format '%*:d'"},
        TExtremeCase{"FormatNegativeWidthAndPrecision",
                     "begin Output(Format('[%*.*d]', [Low(Int64), Low(Int64), 5])); end.", "[5]"},
        TExtremeCase{"FormatOfTheEnds",
                     "begin Output(Format('%d %x %d', [Low(Int64), Low(Int64), High(Int64)])); end.",
                     "-9223372036854775808 8000000000000000 9223372036854775807"},
        // A character constant past the 32 bits of its digits does not wrap into a valid one.
        TExtremeCase{"CharacterConstantPast32Bits", "begin Output(#4294967361); end.",
                     "compile: [Error] (1:14): Invalid character constant"}));
