/*
 * Builds the standard script environment once and hands it out to every caller. It holds
 * constants, standard classes, and the string, number, variant, date and exception routines. Each
 * routine is registered from a Pascal-style declaration together with a lambda that receives the
 * current run and its checked arguments. The ScriptAdd functions can also fill any other
 * environment passed to them. The helpers in the anonymous namespace do the text work for the
 * string routines: each asks TScriptRun whether a result of that length is allowed before building
 * it. Each also reports its work to the run as it goes, through TScriptWork, TScriptTextBuilder or
 * Work, so long texts are charged in proportion to their size.
 */
#include "uScriptLibrary.h"

#include "uScriptCollate.h"
#include "uScriptErrors.h"
#include "uScriptFormat.h"
#include "uScriptLimits.h"
#include "uScriptRuntime.h"
#include "uScriptText.h"
#include "uShutdown.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The shared environment, together with the class handles that ScriptAddClasses returned while
// filling it.
struct TStandardLibrary {
    std::shared_ptr<TScriptEnvironment> Environment;
    TScriptStandardClasses Classes;
};

const TStandardLibrary& Library() {
    // Filled on first use and kept for the rest of the program; the function-local static makes
    // the fill happen once, even when several threads ask at the same time.
    static const TStandardLibrary library = [] {
        TStandardLibrary result;
        result.Environment = std::make_shared<TScriptEnvironment>(nullptr);
        TScriptEnvironment& env = *result.Environment;
        env.AddConstant(QStringLiteral("True"), TVariant(true));
        env.AddConstant(QStringLiteral("False"), TVariant(false));
        // MaxInt and MaxLongInt are both the 32-bit maximum, stored as qint64 like every script
        // integer.
        env.AddConstant(QStringLiteral("MaxInt"), TVariant(qint64(2147483647)));
        env.AddConstant(QStringLiteral("MaxLongInt"), TVariant(qint64(2147483647)));
        result.Classes = ScriptAddClasses(env);
        ScriptAddStringRoutines(env);
        ScriptAddNumberRoutines(env);
        ScriptAddVariantRoutines(env);
        ScriptAddDateRoutines(env);
        ScriptAddExceptionRoutines(env);
        return result;
    }();
    return library;
}

// Pieces in which a long text is converted, each followed by a report to the run.
constexpr qsizetype kPiece = qsizetype{1} << 16;

// The text with its ASCII letters upper- or lower-cased (Delphi's UpperCase and LowerCase leave
// other letters alone).
QString AsciiCase(TScriptRun& aRun, const QString& aText, bool aUpper) {
    // The length check comes first, so a text over the limit fails before the result buffer is
    // allocated.
    aRun.CheckStringLength(aText.size());
    const char16_t from = aUpper ? u'a' : u'A';
    const int shift = aUpper ? -32 : 32;
    QString result(aText.size(), Qt::Uninitialized);
    const char16_t* source = QStringView(aText).utf16();
    char16_t* target = reinterpret_cast<char16_t*>(result.data());
    // Each character is one Step; Flush reports whatever is left so the whole length is charged.
    TScriptWork work(&aRun);
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const char16_t c = source[i];
        // Only the 26 ASCII letters of the source case move: with aUpper, 'a' (0x61) becomes 'A'
        // (0x41) through the shift of -32, while 'é' and digits are copied unchanged.
        target[i] = c >= from && c < from + 26 ? char16_t(c + shift) : c;
        work.Step();
    }
    work.Flush();
    return result;
}

// The text upper- or lower-cased by Unicode's rules, piece by piece: a letter may grow ("ß" is
// "SS"), so the result is counted as it grows. Pieces never split a surrogate pair. They are short:
// where a letter grows, Qt moves the rest of the piece for it, so a piece of such letters costs the
// square of its length.
QString UnicodeCase(TScriptRun& aRun, const QString& aText, bool aUpper) {
    // Pieces of 4096 UTF-16 units keep the square cost of growing letters small, and the builder
    // checks and charges its length after every piece.
    constexpr qsizetype kCasePiece = 4096;
    TScriptTextBuilder result(&aRun, aText.size());
    for (qsizetype at = 0; at < aText.size();) {
        qsizetype length = std::min(kCasePiece, aText.size() - at);
        // A piece that would end on a high surrogate passes that unit to the next piece. Example:
        // if unit 4095 of a 5000-unit text is high, the pieces are 4095 and 905 units. The last
        // piece is never shortened, since nothing follows it.
        if (at + length < aText.size() && aText.at(at + length - 1).isHighSurrogate()) {
            --length;
        }
        const QString piece = aText.sliced(at, length);
        result.Append(aUpper ? piece.toUpper() : piece.toLower());
        at += length;
    }
    return result.Take();
}

// The text without the control characters and blanks (up to the space) at its ends.
QString TrimmedControls(TScriptRun& aRun, const QString& aText, bool aLeft, bool aRight) {
    TScriptWork work(&aRun);
    qsizetype begin = 0;
    qsizetype end = aText.size();
    // Every unit up to U+0020 counts, so tabs, line breaks and other control codes are trimmed
    // too; each trimmed unit is one step of work.
    while (aLeft && begin < end && aText.at(begin).unicode() <= ' ') {
        ++begin;
        work.Step();
    }
    // end > begin stops the right scan from passing the left one, so an all-blank text becomes
    // empty.
    while (aRight && end > begin && aText.at(end - 1).unicode() <= ' ') {
        --end;
        work.Step();
    }
    work.Flush();
    // When nothing is trimmed, the text itself is returned, without a copy or its charge.
    if (begin == 0 && end == aText.size()) {
        return aText;
    }
    aRun.CheckStringLength(end - begin);
    aRun.Work(end - begin);
    return aText.sliced(begin, end - begin);
}

// The text without the white space (as QString::trimmed sees it) at its ends.
QString TrimmedSpaces(TScriptRun& aRun, const QString& aText) {
    // The whole length is charged up front because trimmed scans it. QStringView::trimmed removes
    // only what QChar::isSpace accepts, so control codes such as #1 survive here, unlike in Trim.
    aRun.Work(aText.size());
    const QStringView trimmed = QStringView(aText).trimmed();
    if (trimmed.size() == aText.size()) {
        return aText;
    }
    aRun.CheckStringLength(trimmed.size());
    return trimmed.toString();
}

// aText repeated to aLength characters (the last copy cut short), written piece by piece: each piece
// copies what is already written, doubling it, so the copies stay whole.
QString Repeated(TScriptRun& aRun, QStringView aText, qint64 aLength) {
    // Checked before allocating, so a request over the limit fails without taking memory. A zero
    // length returns an empty result; any longer one needs a non-empty aText, since the piece size
    // divides by its length.
    aRun.CheckStringLength(aLength);
    QString result(aLength, Qt::Uninitialized);
    if (aLength == 0) {
        return result;
    }
    char16_t* const target = reinterpret_cast<char16_t*>(result.data());
    const qsizetype first = std::min<qsizetype>(aText.size(), aLength);
    // The first copy is written directly; if aText is longer than aLength, only its start fits and
    // the loop never runs.
    std::copy_n(aText.utf16(), first, target);
    // A piece is a whole number of copies, so the next one starts where a copy does.
    const qsizetype piece = std::max<qsizetype>(aText.size(), kPiece / aText.size() * aText.size());
    for (qsizetype filled = first; filled < aLength;) {
        // Each copy is bounded by what is already written, by one piece and by what remains.
        // Example: 'ab' to 7 units writes 2 ('ab'), then 2 ('abab'), then a last 3 cut from the
        // front, giving 'abababa'.
        const qsizetype length = std::min({filled, piece, qsizetype(aLength) - filled});
        // length never exceeds filled, so the source range at the start and the target range at
        // filled never overlap, as memcpy requires.
        std::memcpy(target + filled, target, size_t(length) * sizeof(char16_t));
        filled += length;
        // Work is charged per piece, so a long result is reported while it is being written.
        aRun.Work(length);
    }
    return result;
}

QString Reversed(TScriptRun& aRun, const QString& aText) {
    aRun.CheckStringLength(aText.size());
    QString result(aText.size(), Qt::Uninitialized);
    const char16_t* source = QStringView(aText).utf16();
    char16_t* target = reinterpret_cast<char16_t*>(result.data());
    TScriptWork work(&aRun);
    // Reverses UTF-16 units one at a time, one step of work each.
    for (qsizetype i = 0, n = aText.size(); i < n; ++i) {
        target[n - 1 - i] = source[i];
        work.Step();
    }
    work.Flush();
    return result;
}

// The text between quotes, each quote inside doubled.
QString Quoted(TScriptRun& aRun, const QString& aText) {
    // The size hint counts the two enclosing quotes; doubled quotes grow the text past it, and the
    // builder checks the length as it appends.
    TScriptTextBuilder result(&aRun, qint64(aText.size()) + 2);
    result.Append(QLatin1Char('\''));
    qsizetype done = 0;
    // Each pass copies up to and including the next quote, then adds a second one. Example: it's
    // gives 'it''s': the first pass appends it' plus an extra quote, and the tail s follows before
    // the closing quote.
    for (qsizetype quote = aText.indexOf(QLatin1Char('\'')); quote >= 0;
         quote = aText.indexOf(QLatin1Char('\''), done)) {
        result.Append(QStringView(aText).sliced(done, quote + 1 - done));
        result.Append(QLatin1Char('\''));
        done = quote + 1;
    }
    result.Append(QStringView(aText).sliced(done));
    result.Append(QLatin1Char('\''));
    return result.Take();
}

// StringReplace: the first match, or every match from left to right, replaced; found by one
// search of the pattern and built as it goes.
QString Replaced(TScriptRun& aRun, const QString& aText, const QString& aPattern, const QString& aReplacement,
                 bool aAll, bool aIgnoreCase) {
    // An empty pattern would match everywhere, so the text comes back unchanged.
    if (aPattern.isEmpty()) {
        return aText;
    }
    // One search object, prepared once for the pattern, serves every match.
    const TScriptTextSearch search(aPattern, aIgnoreCase ? TScriptCase::Folded : TScriptCase::Sensitive,
                                   &aRun);
    qsizetype at = search.IndexIn(aText);
    if (at < 0) {
        return aText;
    }
    const QStringView text(aText);
    // The hint fits exactly one replacement; further matches grow the builder, which checks the
    // length as it goes.
    TScriptTextBuilder result(&aRun, qint64(aText.size()) - aPattern.size() + aReplacement.size());
    qsizetype done = 0;
    while (at >= 0) {
        result.Append(text.sliced(done, at - done));
        result.Append(aReplacement);
        // The next search starts after the whole match, so matches never overlap: replacing every
        // 'aa' in 'aaa' with 'b' gives 'ba'.
        done = at + aPattern.size();
        at = aAll ? search.IndexIn(aText, done) : -1;
    }
    result.Append(text.sliced(done));
    return result.Take();
}

// Pos and PosEx: where the text first holds the pattern from aFrom on, counted from 1, or 0.
qint64 Position(TScriptRun& aRun, const QString& aPattern, const QString& aText, qsizetype aFrom) {
    // An empty SubStr gives 0, never a match.
    if (aPattern.isEmpty()) {
        return 0;
    }
    // ScriptIndexOf's -1 for no match becomes 0; finding 'lo' in 'hello' at index 3 returns 4.
    return qint64(ScriptIndexOf(aText, aPattern, aFrom, TScriptCase::Sensitive, &aRun)) + 1;
}

// A copy of part of a text: counted, and reported as work, since it takes time as it grows.
QString Part(TScriptRun& aRun, const QString& aText, qsizetype aFrom, qsizetype aLength) {
    // Asking for the whole text returns it as is, with no length check and no charge.
    if (aFrom == 0 && aLength == aText.size()) {
        return aText;
    }
    aRun.CheckStringLength(aLength);
    aRun.Work(aLength);
    return aText.sliced(aFrom, aLength);
}

int CollatedCompare(TScriptRun& aRun, const QString& aLeft, const QString& aRight,
                    Qt::CaseSensitivity aCase) {
    return ScriptCollate(aLeft, aRight, aCase, &aRun);
}

// AnsiCompareStr and AnsiCompareText use this to bring the collation result to -1, 0 or 1.
int Sign(int aValue) {
    return aValue < 0 ? -1 : (aValue > 0 ? 1 : 0);
}

[[noreturn]] void InvalidOp() {
    // Raises EInvalidOp, the class that ExceptionType maps to ErMathError.
    ScriptRaise(QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
}

} // namespace

// Every caller shares the same environment, read-only through the const pointer.
std::shared_ptr<const TScriptEnvironment> ScriptStandardLibrary() {
    return Library().Environment;
}

const TScriptStandardClasses& ScriptStandardClasses() {
    return Library().Classes;
}

void ScriptAddStringRoutines(TScriptEnvironment& aEnv) {
    using A = const TScriptArgs&;
    using R = TScriptRun&;
    // The set lists rfReplaceAll first and rfIgnoreCase second, and StringReplace reads them as
    // bits 0 and 1.
    aEnv.AddTypes(QStringLiteral("TReplaceFlags = set of (rfReplaceAll, rfIgnoreCase);"));
    // Every routine here whose work grows with its texts reports that work to the run as it goes
    // (searches and comparisons through uScriptText.h), and asks the run for room before it builds.
    aEnv.AddRoutine(QStringLiteral("function Pos(const SubStr, S: string): Integer;"),
                    [](R aRun, A a) { return TVariant(Position(aRun, a.String(0), a.String(1), 0)); });
    aEnv.AddRoutine(QStringLiteral("function AnsiPos(const SubStr, S: string): Integer;"),
                    [](R aRun, A a) { return TVariant(Position(aRun, a.String(0), a.String(1), 0)); });
    aEnv.AddRoutine(QStringLiteral("function PosEx(const SubStr, S: string; Offset: Integer = 1): Integer;"),
                    [](R aRun, A a) {
                        // Offset counts from 1; any value outside 1..Length(S) returns 0 without
                        // searching, so PosEx on an empty S is always 0.
                        const qint64 offset = a.Integer(2);
                        if (offset < 1 || offset > a.String(1).size()) {
                            return TVariant(0);
                        }
                        return TVariant(Position(aRun, a.String(0), a.String(1), offset - 1));
                    });
    aEnv.AddRoutine(QStringLiteral("function UpperCase(const S: string): string;"),
                    [](R aRun, A a) { return TVariant(AsciiCase(aRun, a.String(0), true)); });
    aEnv.AddRoutine(QStringLiteral("function LowerCase(const S: string): string;"),
                    [](R aRun, A a) { return TVariant(AsciiCase(aRun, a.String(0), false)); });
    aEnv.AddRoutine(QStringLiteral("function AnsiUpperCase(const S: string): string;"),
                    [](R aRun, A a) { return TVariant(UnicodeCase(aRun, a.String(0), true)); });
    aEnv.AddRoutine(QStringLiteral("function AnsiLowerCase(const S: string): string;"),
                    [](R aRun, A a) { return TVariant(UnicodeCase(aRun, a.String(0), false)); });
    // UpCase sends its one-character string through the ASCII rule, so only a to z change.
    aEnv.AddRoutine(QStringLiteral("function UpCase(C: Char): Char;"),
                    [](R aRun, A a) { return TVariant(AsciiCase(aRun, a.String(0), true)); });
    // Trim, TrimLeft and TrimRight share one helper and differ only in which ends it scans.
    aEnv.AddRoutine(QStringLiteral("function Trim(const S: string): string;"),
                    [](R aRun, A a) { return TVariant(TrimmedControls(aRun, a.String(0), true, true)); });
    aEnv.AddRoutine(QStringLiteral("function TrimLeft(const S: string): string;"),
                    [](R aRun, A a) { return TVariant(TrimmedControls(aRun, a.String(0), true, false)); });
    aEnv.AddRoutine(QStringLiteral("function TrimRight(const S: string): string;"),
                    [](R aRun, A a) { return TVariant(TrimmedControls(aRun, a.String(0), false, true)); });
    aEnv.AddRoutine(
        QStringLiteral(
            "function StringReplace(const S, OldPattern, NewPattern: string; Flags: TReplaceFlags): string;"),
        [](R aRun, A a) {
            // Bit 0 of the set selects every match and bit 1 selects case folding.
            const TScriptSetBits& flags = a[3].RawSet();
            return TVariant(
                Replaced(aRun, a.String(0), a.String(1), a.String(2), flags.test(0), flags.test(1)));
        });
    aEnv.AddRoutine(
        QStringLiteral("function StringOfChar(C: Char; Count: Integer): string;"), [](R aRun, A a) {
            // A negative Count becomes 0 and gives an empty string.
            const QChar c = a.Char(0);
            return TVariant(Repeated(aRun, QStringView(&c, 1), std::max<qint64>(0, a.Integer(1))));
        });
    aEnv.AddRoutine(QStringLiteral("function DupeString(const AText: string; ACount: Integer): string;"),
                    [](R aRun, A a) {
                        const qint64 count = std::max<qint64>(0, a.Integer(1));
                        const qint64 size = a.String(0).size();
                        // The product cannot overflow: a count past the limit alone is too long.
                        const qint64 length =
                            size == 0 ? 0 : std::min(count, kScriptMaxStringLength + 1) * size;
                        return TVariant(Repeated(aRun, a.String(0), length));
                    });
    aEnv.AddRoutine(QStringLiteral("function ReverseString(const AText: string): string;"),
                    [](R aRun, A a) { return TVariant(Reversed(aRun, a.String(0))); });
    aEnv.AddRoutine(QStringLiteral("function LeftStr(const AText: string; const ACount: Integer): string;"),
                    [](R aRun, A a) {
                        // Count is clamped to 0..Length(AText): LeftStr('hello', 9) returns the
                        // whole text without a copy, and a negative count gives an empty string.
                        const qint64 count = std::clamp<qint64>(a.Integer(1), 0, a.String(0).size());
                        return TVariant(Part(aRun, a.String(0), 0, count));
                    });
    aEnv.AddRoutine(QStringLiteral("function RightStr(const AText: string; const ACount: Integer): string;"),
                    [](R aRun, A a) {
                        const qint64 count = std::clamp<qint64>(a.Integer(1), 0, a.String(0).size());
                        // The part starts count units before the end: RightStr('hello', 2) copies
                        // 2 units from index 3 and gives 'lo'.
                        return TVariant(Part(aRun, a.String(0), a.String(0).size() - count, count));
                    });
    aEnv.AddRoutine(
        QStringLiteral("function ContainsText(const AText, ASubText: string): Boolean;"), [](R aRun, A a) {
            // ContainsText searches from the start with case folding; it is true for any index
            // found, including 0.
            return TVariant(ScriptIndexOf(a.String(0), a.String(1), 0, TScriptCase::Folded, &aRun) >= 0);
        });
    aEnv.AddRoutine(
        QStringLiteral("function StartsText(const ASubText, AText: string): Boolean;"), [](R aRun, A a) {
            // StartsText and EndsText take the sub-text first, so arguments 1 and 0 are swapped
            // into the text-first order of ScriptStartsWith and ScriptEndsWith.
            return TVariant(ScriptStartsWith(a.String(1), a.String(0), TScriptCase::Folded, &aRun));
        });
    aEnv.AddRoutine(QStringLiteral("function EndsText(const ASubText, AText: string): Boolean;"),
                    [](R aRun, A a) {
                        return TVariant(ScriptEndsWith(a.String(1), a.String(0), TScriptCase::Folded, &aRun));
                    });
    // CompareStr is case-sensitive, while CompareText and SameText use the AsciiUpper mode and
    // AnsiSameText the Folded one.
    aEnv.AddRoutine(QStringLiteral("function CompareStr(const S1, S2: string): Integer;"), [](R aRun, A a) {
        return TVariant(ScriptCompareTexts(a.String(0), a.String(1), TScriptCase::Sensitive, &aRun));
    });
    aEnv.AddRoutine(QStringLiteral("function CompareText(const S1, S2: string): Integer;"), [](R aRun, A a) {
        return TVariant(ScriptCompareTexts(a.String(0), a.String(1), TScriptCase::AsciiUpper, &aRun));
    });
    aEnv.AddRoutine(QStringLiteral("function SameText(const S1, S2: string): Boolean;"), [](R aRun, A a) {
        return TVariant(ScriptSameTexts(a.String(0), a.String(1), TScriptCase::AsciiUpper, &aRun));
    });
    aEnv.AddRoutine(
        QStringLiteral("function AnsiCompareStr(const S1, S2: string): Integer;"), [](R aRun, A a) {
            return TVariant(Sign(CollatedCompare(aRun, a.String(0), a.String(1), Qt::CaseSensitive)));
        });
    aEnv.AddRoutine(
        QStringLiteral("function AnsiCompareText(const S1, S2: string): Integer;"), [](R aRun, A a) {
            return TVariant(Sign(CollatedCompare(aRun, a.String(0), a.String(1), Qt::CaseInsensitive)));
        });
    aEnv.AddRoutine(QStringLiteral("function AnsiSameText(const S1, S2: string): Boolean;"), [](R aRun, A a) {
        return TVariant(ScriptSameTexts(a.String(0), a.String(1), TScriptCase::Folded, &aRun));
    });
    aEnv.AddRoutine(QStringLiteral("function QuotedStr(const S: string): string;"),
                    [](R aRun, A a) { return TVariant(Quoted(aRun, a.String(0))); });
    // The decimal text of an Int64 is at most 20 characters, so IntToStr reports no work.
    aEnv.AddRoutine(QStringLiteral("function IntToStr(Value: Int64): string;"),
                    [](R, A a) { return TVariant(QString::number(a.Integer(0))); });
    aEnv.AddRoutine(
        QStringLiteral("function IntToHex(Value: Int64; Digits: Integer): string;"), [](R aRun, A a) {
            const qint64 value = a.Integer(0);
            // A negative value that fits in 32 bits is shown as its 32-bit pattern, so -1 gives
            // FFFFFFFF; smaller values show all 64 bits in 16 digits.
            QString digits = value < 0 && value >= -2147483648LL ? QString::number(quint32(value), 16)
                                                                 : QString::number(quint64(value), 16);
            digits = digits.toUpper();
            // Digits only pads and never cuts: IntToHex(255, 4) builds '0000' and overwrites its
            // end with 'FF', giving '00FF', while IntToHex(255, 1) stays 'FF'. The zeros come from
            // Repeated, so a huge Digits is length-checked.
            if (a.Integer(1) > digits.size()) {
                const QChar zero = QLatin1Char('0');
                QString padded = Repeated(aRun, QStringView(&zero, 1), a.Integer(1));
                padded.replace(padded.size() - digits.size(), digits.size(), digits);
                return TVariant(padded);
            }
            return TVariant(digits);
        });
    aEnv.AddRoutine(QStringLiteral("function StrToInt(const S: string): Integer;"),
                    [](R aRun, A a) { return TVariant(ScriptStrToInt(a.String(0), &aRun)); });
    aEnv.AddRoutine(QStringLiteral("function StrToInt64(const S: string): Int64;"),
                    [](R aRun, A a) { return TVariant(ScriptStrToInt64(a.String(0), &aRun)); });
    aEnv.AddRoutine(QStringLiteral("function StrToIntDef(const S: string; Default: Integer): Integer;"),
                    [](R aRun, A a) {
                        qint64 value = 0;
                        // The text must parse as Int64 and also fit in 32 bits: '3000000000'
                        // parses but returns Default.
                        const bool ok = ScriptTryStrToInt64(a.String(0), value, &aRun) &&
                                        value >= -2147483648LL && value <= 2147483647LL;
                        return TVariant(ok ? value : a.Integer(1));
                    });
    aEnv.AddRoutine(
        QStringLiteral("function StrToInt64Def(const S: string; Default: Int64): Int64;"), [](R aRun, A a) {
            qint64 value = 0;
            return TVariant(ScriptTryStrToInt64(a.String(0), value, &aRun) ? value : a.Integer(1));
        });
    aEnv.AddRoutine(QStringLiteral("function FloatToStr(Value: Extended): string;"),
                    [](R, A a) { return TVariant(ScriptFloatToStr(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function StrToFloat(const S: string): Extended;"),
                    [](R aRun, A a) { return TVariant(ScriptStrToFloat(a.String(0), &aRun)); });
    aEnv.AddRoutine(
        QStringLiteral("function StrToFloatDef(const S: string; const Default: Extended): Extended;"),
        [](R aRun, A a) {
            double value = 0;
            return TVariant(ScriptTryStrToFloat(a.String(0), value, &aRun) ? value : a.Double(1));
        });
    aEnv.AddRoutine(QStringLiteral("function FormatFloat(const Format: string; Value: Extended): string;"),
                    [](R aRun, A a) { return TVariant(ScriptFormatFloat(a.String(0), a.Double(1), &aRun)); });
    aEnv.AddRoutine(
        QStringLiteral("function Format(const Format: string; const Args: array of const): string;"),
        [](R aRun, A a) { return TVariant(ScriptFormat(a.String(0), a.Array(1), &aRun)); });
    aEnv.AddRoutine(QStringLiteral("function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): string;"),
                    [](R, A a) {
                        // UseBoolStrs chooses the words; otherwise True is '-1' and False '0'.
                        if (a.Boolean(1)) {
                            return TVariant(a.Boolean(0) ? QStringLiteral("True") : QStringLiteral("False"));
                        }
                        return TVariant(a.Boolean(0) ? QStringLiteral("-1") : QStringLiteral("0"));
                    });
    aEnv.AddRoutine(QStringLiteral("function StrToBool(const S: string): Boolean;"), [](R aRun, A a) {
        // Blanks are trimmed first. True and False match in any case, and anything else must be a
        // number, non-zero meaning True, so '0.0' is False and 'abc' raises a convert error.
        const QString text = TrimmedSpaces(aRun, a.String(0));
        if (ScriptSameTexts(text, QStringLiteral("True"), TScriptCase::Folded, &aRun)) {
            return TVariant(true);
        }
        if (ScriptSameTexts(text, QStringLiteral("False"), TScriptCase::Folded, &aRun)) {
            return TVariant(false);
        }
        double number = 0;
        if (!ScriptTryStrToFloat(text, number, &aRun)) {
            ScriptConvertError(QStringLiteral("'%1' is not a valid boolean value"), text, &aRun);
        }
        return TVariant(number != 0);
    });
    aEnv.AddRoutine(QStringLiteral("function ExtractFileName(const FileName: string): string;"),
                    [](R aRun, A a) {
                        const QString& name = a.String(0);
                        // The separator scans below are charged by the name's length.
                        aRun.Work(name.size());
                        // Both '/' and '\' end a directory; with neither present, lastIndexOf
                        // gives -1 and the whole name is returned. Example: 'dir\sub/a.txt' gives
                        // 'a.txt'.
                        const qsizetype slash =
                            std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
                        return TVariant(Part(aRun, name, slash + 1, name.size() - slash - 1));
                    });
    aEnv.AddRoutine(QStringLiteral("function ExtractFileExt(const FileName: string): string;"),
                    [](R aRun, A a) {
                        const QString& name = a.String(0);
                        aRun.Work(name.size());
                        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
                        const qsizetype slash =
                            std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
                        // The dot must come after the last separator and is kept in the result:
                        // 'a.txt' gives '.txt', while 'dir.x/file' and a name without a dot give
                        // an empty string.
                        return TVariant(dot > slash ? Part(aRun, name, dot, name.size() - dot) : QString());
                    });
}

void ScriptAddNumberRoutines(TScriptEnvironment& aEnv) {
    using A = const TScriptArgs&;
    using R = TScriptRun&;
    // Only a name for RoundTo's digit argument, declared as ShortInt.
    aEnv.AddTypes(QStringLiteral("TRoundToEXRangeExtended = ShortInt;"));
    aEnv.AddRoutine(QStringLiteral("function Round(X: Extended): Int64;"),
                    [](R, A a) { return TVariant(ScriptRound(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function Trunc(X: Extended): Int64;"), [](R, A a) {
        const double value = std::trunc(a.Double(0));
        // The bounds are -2^63 and 2^63; the negated test also catches NaN, so only values that
        // fit in qint64 reach the cast.
        if (!(value >= -9.2233720368547758e18 && value < 9.2233720368547758e18)) {
            InvalidOp();
        }
        return TVariant(qint64(value));
    });
    aEnv.AddRoutine(QStringLiteral("function Int(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::trunc(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function Frac(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(a.Double(0) - std::trunc(a.Double(0))); });
    // Ceil and Floor pass an already whole value through ScriptRound, which turns it into an
    // integer.
    aEnv.AddRoutine(QStringLiteral("function Ceil(const X: Extended): Integer;"),
                    [](R, A a) { return TVariant(ScriptRound(std::ceil(a.Double(0)))); });
    aEnv.AddRoutine(QStringLiteral("function Floor(const X: Extended): Integer;"),
                    [](R, A a) { return TVariant(ScriptRound(std::floor(a.Double(0)))); });
    aEnv.AddRoutine(QStringLiteral("function Sqrt(X: Extended): Extended;"), [](R, A a) {
        // Sqrt, Ln and Log10 raise EInvalidOp for arguments outside their domain instead of
        // returning NaN or an infinity; Exp and Power pass straight to the C library.
        if (a.Double(0) < 0) {
            InvalidOp();
        }
        return TVariant(std::sqrt(a.Double(0)));
    });
    aEnv.AddRoutine(QStringLiteral("function Exp(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::exp(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function Ln(X: Extended): Extended;"), [](R, A a) {
        if (a.Double(0) <= 0) {
            InvalidOp();
        }
        return TVariant(std::log(a.Double(0)));
    });
    aEnv.AddRoutine(QStringLiteral("function Log10(const X: Extended): Extended;"), [](R, A a) {
        if (a.Double(0) <= 0) {
            InvalidOp();
        }
        return TVariant(std::log10(a.Double(0)));
    });
    aEnv.AddRoutine(QStringLiteral("function Power(const Base, Exponent: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::pow(a.Double(0), a.Double(1))); });
    aEnv.AddRoutine(QStringLiteral("function Sin(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::sin(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function Cos(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::cos(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function ArcTan(X: Extended): Extended;"),
                    [](R, A a) { return TVariant(std::atan(a.Double(0))); });
    aEnv.AddRoutine(QStringLiteral("function Pi: Extended;"), [](R, A) { return TVariant(M_PI); });
    aEnv.AddRoutine(
        QStringLiteral(
            "function RoundTo(const AValue: Extended; const ADigit: TRoundToEXRangeExtended): Extended;"),
        [](R, A a) { return TVariant(ScriptRoundTo(a.Double(0), int(a.Integer(1)))); });
}

void ScriptAddVariantRoutines(TScriptEnvironment& aEnv) {
    using A = const TScriptArgs&;
    using R = TScriptRun&;
    // These are the codes that VarType returns, so scripts can compare its result with the
    // constants.
    aEnv.AddConstant(QStringLiteral("varEmpty"), TVariant(qint64(0)));
    aEnv.AddConstant(QStringLiteral("varNull"), TVariant(qint64(1)));
    aEnv.AddConstant(QStringLiteral("varInteger"), TVariant(qint64(3)));
    aEnv.AddConstant(QStringLiteral("varDouble"), TVariant(qint64(5)));
    aEnv.AddConstant(QStringLiteral("varBoolean"), TVariant(qint64(11)));
    aEnv.AddConstant(QStringLiteral("varInt64"), TVariant(qint64(0x14)));
    aEnv.AddConstant(QStringLiteral("varString"), TVariant(qint64(0x100)));
    aEnv.AddConstant(QStringLiteral("varUString"), TVariant(qint64(0x102)));
    aEnv.AddRoutine(QStringLiteral("function Null: Variant;"), [](R, A) { return TVariant::MakeNull(); });
    aEnv.AddRoutine(QStringLiteral("function Unassigned: Variant;"), [](R, A) { return TVariant(); });
    aEnv.AddRoutine(QStringLiteral("function VarIsNull(const V: Variant): Boolean;"),
                    [](R, A a) { return TVariant(a[0].IsNull()); });
    aEnv.AddRoutine(QStringLiteral("function VarIsEmpty(const V: Variant): Boolean;"),
                    [](R, A a) { return TVariant(a[0].IsEmpty()); });
    // VarIsClear applies the same test as VarIsEmpty.
    aEnv.AddRoutine(QStringLiteral("function VarIsClear(const V: Variant): Boolean;"),
                    [](R, A a) { return TVariant(a[0].IsEmpty()); });
    aEnv.AddRoutine(QStringLiteral("function VarIsStr(const V: Variant): Boolean;"),
                    [](R, A a) { return TVariant(a[0].IsString()); });
    // VarIsNumeric counts Boolean as numeric as well.
    aEnv.AddRoutine(QStringLiteral("function VarIsNumeric(const V: Variant): Boolean;"),
                    [](R, A a) { return TVariant(a[0].IsNumber() || a[0].Kind() == TVarKind::Boolean); });
    aEnv.AddRoutine(QStringLiteral("function VarType(const V: Variant): Integer;"), [](R, A a) {
        switch (a[0].Kind()) {
        case TVarKind::Empty:
            return TVariant(qint64(0));
        case TVarKind::Null:
            return TVariant(qint64(1));
        case TVarKind::Boolean:
            return TVariant(qint64(11));
        case TVarKind::Integer:
            // Both integer widths share one kind; the type name decides between varInteger (3) and
            // varInt64 (0x14).
            return TVariant(qint64(a[0].TypeName() == QStringLiteral("Integer") ? 3 : 0x14));
        case TVarKind::Double:
            return TVariant(qint64(5));
        default:
            // Strings, and every kind not listed above, report varUString.
            return TVariant(qint64(0x102));
        }
    });
    // Null becomes an empty string rather than whatever ToString would give.
    aEnv.AddRoutine(QStringLiteral("function VarToStr(const V: Variant): string;"),
                    [](R, A a) { return TVariant(a[0].IsNull() ? QString() : a[0].ToString()); });
    // The default is used for both Null and Unassigned.
    aEnv.AddRoutine(
        QStringLiteral("function VarToStrDef(const V: Variant; const ADefault: string): string;"),
        [](R, A a) { return TVariant(a[0].IsNull() || a[0].IsEmpty() ? a.String(1) : a[0].ToString()); });
}

void ScriptAddExceptionRoutines(TScriptEnvironment& aEnv) {
    using A = const TScriptArgs&;
    using R = TScriptRun&;
    // The order of the names fixes each ordinal, which is what ExceptionType returns.
    aEnv.AddTypes(QStringLiteral(
        "TIFException = (ErNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader, "
        "erInvalidOpcode, "
        "erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, erOutOfProcRange, ErOutOfRange, "
        "erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, erVersionError, ErDivideByZero, ErMathError, "
        "erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException, erNullPointerException, "
        "erNullVariantError, erInterfaceNotSupported, erCustomError);"));
    const TScriptType* codes = aEnv.FindType(QStringLiteral("TIFException"));
    // Maps a name to its position in the declared enumeration; codes is the type declared just
    // above, captured by pointer.
    const auto code = [codes](const QString& aName) { return qint64(codes->EnumNames.indexOf(aName)); };
    // An error's message is also kept as UTF-8 (std::exception's text): a long one takes time.
    aEnv.AddRoutine(QStringLiteral("procedure RaiseException(Ex: TIFException; const Msg: string);"),
                    [](R aRun, A a) -> TVariant {
                        // Ex is not read here; the raised error carries only Msg.
                        aRun.Work(a.String(1).size());
                        ScriptRaise(a.String(1));
                    });
    aEnv.AddRoutine(QStringLiteral("function ExceptionType: TIFException;"), [code](R aRun, A) {
        // The question is about the last entry of HandledExceptions; with none, the answer is
        // ErNoError.
        const auto& handled = aRun.HandledExceptions();
        if (handled.empty()) {
            return TVariant(code(QStringLiteral("ErNoError")));
        }
        // Class names map to codes by exact, case-sensitive comparison, and any class not listed
        // gives erException.
        const QString& cls = handled.back().ClassName();
        if (cls == QStringLiteral("Exception")) {
            return TVariant(code(QStringLiteral("erCustomError")));
        }
        if (cls == QStringLiteral("EDivByZero") || cls == QStringLiteral("EZeroDivide")) {
            return TVariant(code(QStringLiteral("ErDivideByZero")));
        }
        if (cls == QStringLiteral("ERangeError") || cls == QStringLiteral("EStringListError")) {
            return TVariant(code(QStringLiteral("ErOutOfRange")));
        }
        if (cls == QStringLiteral("EVariantTypeCastError") || cls == QStringLiteral("EConvertError") ||
            cls == QStringLiteral("EInvalidCast")) {
            return TVariant(code(QStringLiteral("ErTypeMismatch")));
        }
        if (cls == QStringLiteral("EAccessViolation")) {
            return TVariant(code(QStringLiteral("erNullPointerException")));
        }
        if (cls == QStringLiteral("EInvalidOp")) {
            return TVariant(code(QStringLiteral("ErMathError")));
        }
        return TVariant(code(QStringLiteral("erException")));
    });
    aEnv.AddRoutine(QStringLiteral("function ExceptionParam: string;"), [](R aRun, A) {
        const auto& handled = aRun.HandledExceptions();
        // Outside any handler the parameter is an empty string.
        return TVariant(handled.empty() ? QString() : handled.back().Message());
    });
    // ExceptionToString ignores Ex and returns Param unchanged.
    aEnv.AddRoutine(
        QStringLiteral("function ExceptionToString(Ex: TIFException; const Param: string): string;"),
        [](R, A a) { return TVariant(a.String(1)); });
    aEnv.AddRoutine(QStringLiteral("procedure RaiseLastException;"), [](R aRun, A) -> TVariant {
        auto& handled = aRun.HandledExceptions();
        // Outside a handler there is nothing to re-raise, so a new error says so instead.
        if (handled.empty()) {
            ScriptRaise(QStringLiteral("Re-raising an exception is only allowed in an exception handler"));
        }
        aRun.Work(handled.back().Message().size());
        // Throws a copy of the last handled exception, keeping its class and message.
        throw EScriptError(handled.back());
    });
    // Only the low 32 bits of the monotonic milliseconds are kept, so the value wraps to 0 every
    // 2^32 ms, about 49.7 days.
    aEnv.AddRoutine(QStringLiteral("function GetTickCount: Cardinal;"),
                    [](R, A) { return TVariant(qint64(MonotonicMs() & 0xFFFFFFFF)); });
}
