/*
 * Converts numbers to text and text to numbers for scripts: the general and fixed forms,
 * mask-driven FormatFloat, a printf-like Format, decimal rounding, and integer and float parsing.
 * Each double is first turned into a TDecimal, which holds the digits and exponent of a
 * 15-significant-digit print. RoundDigits then rounds those decimal digits rather than the binary
 * value, and the digits are laid out as text. Work is counted through TScriptWork and flushed at
 * the end of each public call. Lengths are checked against the string limit and reserved on the
 * run before large text is built. Failures raise EConvertError, or EInvalidOp for ScriptRound.
 */
#include "uScriptFormat.h"

#include "uScriptErrors.h"
#include "uScriptLimits.h"
#include "uScriptRuntime.h"
#include "uScriptText.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Significant digits taken from a double. For example, 0.1 prints as 1.00000000000000e-01 and
// becomes Digits "1" with Exponent 0, with no binary tail.
constexpr int kPrecision = 15;
// The largest width, precision or index of Format: a larger one written or passed stays here.
constexpr qint64 kMostInt = std::numeric_limits<int>::max();

// A finite value as 0.Digits × 10^Exponent; Digits holds no leading or trailing zeros and is
// empty for zero.
struct TDecimal {
    bool Negative = false;
    QByteArray Digits;
    // Exponent places the decimal point. For example, 123.45 is Digits "12345" with Exponent 3,
    // and 0.05 is "5" with Exponent -1.
    int Exponent = 0;

    bool IsZero() const { return Digits.isEmpty(); }
};

// When every digit is gone, the exponent is reset as well, so every zero has the same form: empty
// Digits and Exponent 0.
void TrimTrailingZeros(TDecimal& aDecimal) {
    while (!aDecimal.Digits.isEmpty() && aDecimal.Digits.back() == '0') {
        aDecimal.Digits.chop(1);
    }
    if (aDecimal.Digits.isEmpty()) {
        aDecimal.Exponent = 0;
    }
}

TDecimal ToDecimal(double aValue, int aPrecision = kPrecision) {
    TDecimal result;
    result.Negative = std::signbit(aValue);
    const double magnitude = std::fabs(aValue);
    // Negative zero is stored as plain zero, so no "-0" is ever written.
    if (magnitude == 0) {
        result.Negative = false;
        return result;
    }
    // "d.ddddddddddddddde+XX", written without the locale.
    const QByteArray text = QByteArray::number(magnitude, 'e', aPrecision - 1);
    const qsizetype e = text.indexOf('e');
    result.Digits = text.left(e);
    result.Digits.replace(".", "");
    // The printed exponent counts from d.ddd, and adding 1 moves it to the 0.ddd form. For
    // example, 1.5e+02 gives Exponent 3, since 150 = 0.15 × 10^3.
    result.Exponent = text.mid(e + 1).toInt() + 1;
    TrimTrailingZeros(result);
    return result;
}

// Decides how an exact half rounds, that is a discarded 5 with nothing after it. The formatting
// functions round away from zero, while ScriptRoundTo rounds to even.
enum class TRounding { HalfAwayFromZero, HalfEven };

// Keeps the first aKeep digits of the decimal form, rounding the rest away.
void RoundDigits(TDecimal& aDecimal, int aKeep, TRounding aRounding) {
    if (aDecimal.IsZero() || aKeep >= aDecimal.Digits.size()) {
        return;
    }
    // A negative aKeep means the first digit lies more than one place below the last place kept,
    // so the value can only round to zero. For example, 0.0009 to two decimals has Exponent -3 and
    // aKeep -1.
    if (aKeep < 0) {
        aDecimal.Digits.clear();
        TrimTrailingZeros(aDecimal);
        return;
    }
    const char next = aDecimal.Digits.at(aKeep);
    bool up = next > '5';
    if (next == '5') {
        const bool moreAfter = aDecimal.Digits.size() > aKeep + 1; // trailing zeros are trimmed
        // Under HalfEven, an exact half rounds up only when the last kept digit is odd, and with
        // aKeep 0 that digit counts as 0. So 0.5 to whole units gives 0, and 2.5 gives 2.
        if (aRounding == TRounding::HalfAwayFromZero || moreAfter) {
            up = true;
        } else {
            const int previous = aKeep > 0 ? aDecimal.Digits.at(aKeep - 1) - '0' : 0;
            up = previous % 2 == 1;
        }
    }
    aDecimal.Digits.truncate(aKeep);
    // A carry runs through nines. For example, 9.96 kept to 2 digits truncates to "99", carries to
    // "100" and raises Exponent from 1 to 2, which is 10.
    if (up) {
        int i = aKeep - 1;
        while (i >= 0 && aDecimal.Digits[i] == '9') {
            aDecimal.Digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            aDecimal.Digits[i] = char(aDecimal.Digits[i] + 1);
        } else {
            aDecimal.Digits.prepend('1');
            ++aDecimal.Exponent;
        }
    }
    TrimTrailingZeros(aDecimal);
    if (aDecimal.IsZero()) {
        aDecimal.Negative = false;
    }
}

// Indices before or past the digits read as '0'. This supplies the trailing integer zeros of
// values like 1200 and the leading zeros of small fractions.
char DigitAt(const TDecimal& aDecimal, int aIndex) {
    return aIndex >= 0 && aIndex < aDecimal.Digits.size() ? aDecimal.Digits.at(aIndex) : '0';
}

// Rebuilds the double by parsing the decimal text, so the result is the double nearest to the
// rounded digits.
double FromDecimal(const TDecimal& aDecimal) {
    if (aDecimal.IsZero()) {
        return 0;
    }
    const QByteArray text =
        (aDecimal.Negative ? "-0." : "0.") + aDecimal.Digits + 'e' + QByteArray::number(aDecimal.Exponent);
    double value = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return value;
}

QString NonFinite(double aValue) {
    if (std::isnan(aValue)) {
        return QStringLiteral("NAN");
    }
    return aValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// The general form with aPrecision significant digits.
QString GeneralForm(double aValue, int aPrecision) {
    if (!std::isfinite(aValue)) {
        return NonFinite(aValue);
    }
    const TDecimal decimal = ToDecimal(aValue, aPrecision);
    if (decimal.IsZero()) {
        return QStringLiteral("0");
    }
    QString result = decimal.Negative ? QStringLiteral("-") : QString();
    const QString digits = QString::fromLatin1(decimal.Digits);
    // The scientific form is used when the value needs more integer places than aPrecision, or
    // when it lies below 0.00001. For example, 1e20 gives "1E20" and 0.000001 gives "1E-6", but
    // 0.00001 (Exponent -4) stays "0.00001".
    if (decimal.Exponent > aPrecision || decimal.Exponent < -4) {
        result += digits.left(1);
        if (digits.size() > 1) {
            result += QLatin1Char('.') + digits.mid(1);
        }
        return result + QLatin1Char('E') + QString::number(decimal.Exponent - 1);
    }
    // A value below 1 gets -Exponent zeros after the point. For example, 0.05 with Exponent -1
    // becomes "0.05".
    if (decimal.Exponent <= 0) {
        return result + QStringLiteral("0.") + QString(-decimal.Exponent, QLatin1Char('0')) + digits;
    }
    // A whole number gets back its trimmed zeros. For example, 1200 is Digits "12" with Exponent 4
    // and is written "1200".
    if (digits.size() <= decimal.Exponent) {
        return result + digits + QString(decimal.Exponent - digits.size(), QLatin1Char('0'));
    }
    return result + digits.left(decimal.Exponent) + QLatin1Char('.') + digits.mid(decimal.Exponent);
}

// Integer digits with "," every three places when aThousands.
QString GroupDigits(const QString& aDigits, bool aThousands) {
    if (!aThousands) {
        return aDigits;
    }
    QString result;
    for (qsizetype i = 0; i < aDigits.size(); ++i) {
        result += aDigits.at(i);
        const qsizetype fromRight = aDigits.size() - 1 - i;
        // fromRight counts the digits still to come, and a comma follows each digit that leaves a
        // nonzero multiple of three. For example, "1234567" gives "1,234,567".
        if (fromRight > 0 && fromRight % 3 == 0) {
            result += QLatin1Char(',');
        }
    }
    return result;
}

// Appends aCount digits of the decimal form from aFirst on (zeros past its end), counted as work.
void AppendDigits(QString& aInto, const TDecimal& aDecimal, int aFirst, int aCount, TScriptWork& aWork) {
    if (aCount <= 0) {
        return;
    }
    // The new space is filled with '0' first, and only the digits that lie inside the window are
    // copied over it. The work is still counted for all of aCount.
    const qsizetype at = aInto.size();
    aInto.resize(at + aCount, QLatin1Char('0'));
    // aFirst may be negative for values below 0.1, and DigitAt then gives the leading zeros. For
    // example, 0.05 with aFirst -1 and aCount 3 gives "050".
    const int known = std::min<int>(aCount, std::max<int>(0, int(aDecimal.Digits.size()) - aFirst));
    for (int i = 0; i < known; ++i) {
        aInto[at + i] = QLatin1Char(DigitAt(aDecimal, aFirst + i));
    }
    aWork.Step(aCount);
}

QString Digits(const TDecimal& aDecimal, int aFirst, int aCount, TScriptWork& aWork) {
    QString digits;
    AppendDigits(digits, aDecimal, aFirst, aCount, aWork);
    return digits;
}

// The fixed form with aDecimals decimals: integer digits and decimal digits of the rounded value.
void FixedParts(const TDecimal& aDecimal, int aDecimals, QString& aInteger, QString& aFraction,
                TScriptWork& aWork) {
    // aDecimal must already be rounded at aDecimals places. A value below 1 has Exponent 0 or
    // less, which gives an empty integer part.
    aInteger = Digits(aDecimal, 0, aDecimal.Exponent, aWork);
    aFraction = Digits(aDecimal, aDecimal.Exponent, aDecimals, aWork);
}

// ---- FormatFloat ----

// The sections of a mask, split at ";" outside quotes: at most three, the last taking the rest.
struct TSections {
    QStringView Items[3];
    int Count = 0;

    // Whether section aIndex is there and not empty.
    bool Has(int aIndex) const { return aIndex < Count && !Items[aIndex].isEmpty(); }
};

TSections MaskSections(QStringView aFormat, TScriptWork& aWork) {
    TSections sections;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < aFormat.size(); ++i) {
        const QChar c = aFormat.at(i);
        aWork.Step();
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';') && sections.Count < 2) {
            sections.Items[sections.Count++] = aFormat.sliced(start, i - start);
            start = i + 1;
        }
    }
    // The last piece is always added, even when empty, so Count is between 1 and 3 and Items[0]
    // always exists.
    sections.Items[sections.Count++] = aFormat.sliced(start);
    return sections;
}

struct TMask {
    int IntPlaceholders = 0;
    // MinIntDigits counts the places from the first integer '0' up to the point. For example,
    // "#,#00.0" needs at least two integer digits.
    int MinIntDigits = 0;
    int DecPlaceholders = 0;
    // MinDecDigits is the position of the last '0' after the point. For example, "0.0#0#" keeps at
    // least three decimals.
    int MinDecDigits = 0;
    bool HasPoint = false;
    bool Thousands = false;
    bool Scientific = false;
    bool ExpAlwaysSign = false;
    QChar ExpLetter;
    int ExpDigits = 0;
};

TMask AnalyseMask(QStringView aSection, TScriptWork& aWork) {
    TMask mask;
    int firstZero = -1;
    QChar quote;
    for (qsizetype i = 0; i < aSection.size(); ++i) {
        const QChar c = aSection.at(i);
        aWork.Step();
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            }
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (mask.Scientific) {
            continue; // everything after the exponent's digits is literal
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (mask.HasPoint) {
                ++mask.DecPlaceholders;
                if (c == QLatin1Char('0')) {
                    mask.MinDecDigits = mask.DecPlaceholders;
                }
            } else {
                if (c == QLatin1Char('0') && firstZero < 0) {
                    firstZero = mask.IntPlaceholders;
                }
                ++mask.IntPlaceholders;
            }
        } else if (c == QLatin1Char('.') && !mask.HasPoint) {
            mask.HasPoint = true;
        } else if (c == QLatin1Char(',')) {
            mask.Thousands = true;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < aSection.size() &&
                   (aSection.at(i + 1) == QLatin1Char('+') || aSection.at(i + 1) == QLatin1Char('-'))) {
            mask.Scientific = true;
            mask.ExpLetter = c;
            mask.ExpAlwaysSign = aSection.at(i + 1) == QLatin1Char('+');
            qsizetype j = i + 2;
            while (j < aSection.size() && aSection.at(j) == QLatin1Char('0')) {
                ++mask.ExpDigits;
                ++j;
            }
            i = j - 1;
        }
    }
    // For example, in "#,##0.00" there are four integer placeholders and the first '0' is at index
    // 3, so MinIntDigits is 1.
    mask.MinIntDigits = firstZero < 0 ? 0 : mask.IntPlaceholders - firstZero;
    return mask;
}

// Writes the section with the value's digits in place of its placeholders.
QString ApplyMask(QStringView aSection, const TMask& aMask, const QString& aInteger, const QString& aFraction,
                  const QString& aExponent, TScriptRun* aRun) {
    // The section's own characters, the digits of the value beside them and a separator every three.
    TScriptTextBuilder result(aRun, qint64(aSection.size()) + aInteger.size() + aExponent.size() + 32);
    int intIndex = 0;
    int decIndex = 0;
    bool afterPoint = false;
    bool pointSeen = false;
    QChar quote;
    const int intCount = aMask.IntPlaceholders;
    // aFromRight indexes the integer digits from the right. In a non-scientific mask with ',', a
    // grouping comma follows each digit whose place is a nonzero multiple of three.
    const auto emitIntDigit = [&](int aFromRight) {
        result.Append(aInteger.at(aInteger.size() - 1 - aFromRight));
        if (aMask.Thousands && !aMask.Scientific && aFromRight > 0 && aFromRight % 3 == 0) {
            result.Append(QLatin1Char(','));
        }
    };
    for (qsizetype i = 0; i < aSection.size(); ++i) {
        const QChar c = aSection.at(i);
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else {
                result.Append(c);
            }
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            result.Append(QStringView());
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && !afterPoint) {
            const int position = intCount - 1 - intIndex; // digit place counted from the right
            // The first integer placeholder also writes every digit that has no placeholder of its
            // own. For example, mask "0" with integer "1234" has position 0, so places 3 down to 1
            // are written before it.
            if (intIndex == 0) {
                for (int p = int(aInteger.size()) - 1; p > position; --p) {
                    emitIntDigit(p);
                }
            }
            if (position < aInteger.size()) {
                emitIntDigit(position);
            } else {
                result.Append(QStringView());
            }
            ++intIndex;
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && afterPoint) {
            // Decimal placeholders take the fraction's digits in turn. Placeholders past the
            // trimmed fraction, which are '#' places, write nothing.
            result.Append(decIndex < aFraction.size() ? QStringView(aFraction).sliced(decIndex, 1)
                                                      : QStringView());
            ++decIndex;
        } else if (c == QLatin1Char('.') && !pointSeen) {
            pointSeen = true;
            afterPoint = true;
            if (intCount == 0 && intIndex == 0 && !aInteger.isEmpty()) {
                result.Append(aInteger); // a mask such as ".00" still shows the integer part
            }
            // The point is written only when some decimal remains. For example, "0.##" shows 5 as
            // "5".
            if (!aFraction.isEmpty()) {
                result.Append(QLatin1Char('.'));
            }
        } else if (c == QLatin1Char(',')) {
            // A comma in the mask is only a marker. The grouping commas come from emitIntDigit.
            result.Append(QStringView());
        } else if (aMask.Scientific && c == aMask.ExpLetter && i + 1 < aSection.size() &&
                   (aSection.at(i + 1) == QLatin1Char('+') || aSection.at(i + 1) == QLatin1Char('-'))) {
            result.Append(c);
            result.Append(aExponent);
            // The exponent text takes the place of the mask's sign and its ExpDigits zeros, which
            // this skip passes over.
            i += 1 + aMask.ExpDigits;
            afterPoint = true; // no digits after the exponent
            intIndex = intCount;
        } else {
            result.Append(c);
        }
    }
    return result.Take();
}

QString FormatSection(QStringView aSection, double aMagnitude, TScriptRun* aRun, TScriptWork& aWork) {
    const TMask mask = AnalyseMask(aSection, aWork);
    // A section with no placeholders is written as its text alone, without the value's digits.
    if (mask.IntPlaceholders == 0 && mask.DecPlaceholders == 0) {
        return ApplyMask(aSection, mask, QString(), QString(), QString(), aRun);
    }
    // The value's digits for every placeholder (and the exponent's), made before the text is.
    const qint64 digits =
        qint64(mask.IntPlaceholders) + mask.MinIntDigits + mask.DecPlaceholders + mask.ExpDigits + 64;
    ScriptCheckStringLength(digits);
    if (aRun) {
        aRun->Reserve(2 * ScriptStringBytes(digits));
    }
    TDecimal decimal = ToDecimal(aMagnitude);
    QString integer;
    QString fraction;
    QString exponent;
    if (mask.Scientific) {
        // Scientific masks round to the digits shown, with at least one integer digit. For
        // example, "0.00E+00" keeps 3 digits, so 12345 becomes integer "1", fraction "23" and
        // exponent "+04".
        const int intDigits = std::max(mask.IntPlaceholders, 1);
        RoundDigits(decimal, intDigits + mask.DecPlaceholders, TRounding::HalfAwayFromZero);
        const int shown = decimal.IsZero() ? 0 : decimal.Exponent - intDigits;
        integer = Digits(decimal, 0, intDigits, aWork);
        fraction = Digits(decimal, intDigits, mask.DecPlaceholders, aWork);
        QString expDigits = QString::number(std::abs(shown));
        if (expDigits.size() < mask.ExpDigits) {
            expDigits.prepend(QString(mask.ExpDigits - expDigits.size(), QLatin1Char('0')));
            aWork.Step(mask.ExpDigits);
        }
        exponent = (shown < 0            ? QStringLiteral("-")
                    : mask.ExpAlwaysSign ? QStringLiteral("+")
                                         : QString()) +
                   expDigits;
    } else {
        // Fixed masks round at DecPlaceholders decimals; FixedParts then reads the integer and
        // fraction digits.
        RoundDigits(decimal, decimal.Exponent + mask.DecPlaceholders, TRounding::HalfAwayFromZero);
        FixedParts(decimal, mask.DecPlaceholders, integer, fraction, aWork);
    }
    // Leading zeros are removed so that MinIntDigits alone decides how many zeros stand before the
    // digits. For example, "000" shows 5 as "005".
    if (!mask.Scientific) {
        qsizetype zeros = 0;
        while (zeros < integer.size() && integer.at(zeros) == QLatin1Char('0')) {
            ++zeros;
        }
        integer.remove(0, zeros);
    }
    if (integer.size() < mask.MinIntDigits) {
        integer.prepend(QString(mask.MinIntDigits - integer.size(), QLatin1Char('0')));
        aWork.Step(mask.MinIntDigits);
    }
    // Trailing fraction zeros beyond MinDecDigits are dropped. For example, "0.0#" shows 1.5 as
    // "1.5" and 1 as "1.0".
    qsizetype kept = fraction.size();
    while (kept > mask.MinDecDigits && fraction.at(kept - 1) == QLatin1Char('0')) {
        --kept;
        aWork.Step();
    }
    fraction.truncate(kept);
    return ApplyMask(aSection, mask, integer, fraction, exponent, aRun);
}

// Whether the value shows as zero with the decimals of the mask's section.
bool RoundsToZero(QStringView aSection, double aMagnitude, TScriptWork& aWork) {
    const TMask mask = AnalyseMask(aSection, aWork);
    // A scientific section treats only a true zero as zero. Fixed sections also count a value that
    // rounds to zero, such as 0.004 under "0.00".
    if (mask.Scientific) {
        return aMagnitude == 0;
    }
    TDecimal decimal = ToDecimal(aMagnitude);
    RoundDigits(decimal, decimal.Exponent + mask.DecPlaceholders, TRounding::HalfAwayFromZero);
    return decimal.IsZero();
}

[[noreturn]] void ConvertError(const QString& aMessage) {
    ScriptRaise(QStringLiteral("EConvertError"), aMessage);
}

// ---- Format ----

struct TFormatItem {
    bool LeftAlign = false;
    // Width and Precision are -1 when not written, and -2 while a '*' still waits for its
    // argument.
    int Width = -1;
    int Precision = -1;
    QChar Type;
    QStringView Text; // the specifier as written, for messages
};

// Only the Integer and Double kinds are accepted. An integer is widened to double, so an Int64
// above 2^53 may lose its low digits.
double FormatNumberArg(const TVariant& aArg, const TFormatItem& aSpec) {
    if (aArg.Kind() == TVarKind::Integer) {
        return double(aArg.RawInt());
    }
    if (aArg.Kind() == TVarKind::Double) {
        return aArg.RawDouble();
    }
    ConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(aSpec.Text));
}

// %d, %u and %x accept only the Integer kind; a Double argument raises EConvertError.
qint64 FormatIntegerArg(const TVariant& aArg, const TFormatItem& aSpec) {
    if (aArg.Kind() == TVarKind::Integer) {
        return aArg.RawInt();
    }
    ConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(aSpec.Text));
}

QString FixedText(double aValue, int aDecimals, bool aThousands, TScriptWork& aWork) {
    if (!std::isfinite(aValue)) {
        return NonFinite(aValue);
    }
    TDecimal decimal = ToDecimal(aValue);
    // Rounding works on the 15-digit decimal form, and a carry can add an integer digit. For
    // example, 9.995 with 2 decimals gives "10.00".
    RoundDigits(decimal, decimal.Exponent + aDecimals, TRounding::HalfAwayFromZero);
    QString integer = Digits(decimal, 0, decimal.Exponent, aWork);
    // A value below 1 has no integer digits, so "0" is written for it.
    if (integer.isEmpty()) {
        integer = QStringLiteral("0");
    }
    // The decimals are written into the result itself: there may be many.
    QString result;
    result.reserve(2 * integer.size() + 2 + std::max(aDecimals, 0));
    if (decimal.Negative) {
        result += QLatin1Char('-');
    }
    result += GroupDigits(integer, aThousands);
    if (aDecimals > 0) {
        result += QLatin1Char('.');
        // The decimals start at digit index Exponent. For 0.05 that index is -1, which gives the
        // leading zero through DigitAt.
        AppendDigits(result, decimal, decimal.Exponent, aDecimals, aWork);
    }
    return result;
}

// Rounds to aDigits significant digits and always writes that many, then a signed exponent of at
// least three digits. For example, 1234.5 with 3 digits gives "1.23E+003", and zero gives
// "0.00E+000".
QString ScientificText(double aValue, int aDigits) {
    if (!std::isfinite(aValue)) {
        return NonFinite(aValue);
    }
    TDecimal decimal = ToDecimal(aValue);
    RoundDigits(decimal, aDigits, TRounding::HalfAwayFromZero);
    QString result = decimal.Negative ? QStringLiteral("-") : QString();
    result += QLatin1Char(DigitAt(decimal, 0));
    if (aDigits > 1) {
        result += QLatin1Char('.');
        for (int i = 1; i < aDigits; ++i) {
            result += QLatin1Char(DigitAt(decimal, i));
        }
    }
    const int exponent = decimal.IsZero() ? 0 : decimal.Exponent - 1;
    QString digits = QString::number(std::abs(exponent));
    digits.prepend(QString(std::max<qsizetype>(0, 3 - digits.size()), QLatin1Char('0')));
    return result + QLatin1Char('E') + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+')) + digits;
}

QString FormatOne(const TFormatItem& aSpec, const TVariant& aArg, TScriptWork& aWork) {
    const QChar type = aSpec.Type.toLower();
    if (type == QLatin1Char('d') || type == QLatin1Char('u')) {
        qint64 value = FormatIntegerArg(aArg, aSpec);
        // %u writes a negative value as its low 32 bits, unsigned, so -1 gives 4294967295.
        if (type == QLatin1Char('u') && value < 0) {
            value = qint64(quint32(value));
        }
        // The magnitude is computed in unsigned arithmetic, so the lowest Int64 negates without
        // overflow. Precision then pads with zeros after the sign: %.5d of -42 gives "-00042".
        QString digits = QString::number(value < 0 ? -(quint64)value : (quint64)value);
        if (aSpec.Precision > digits.size()) {
            digits.prepend(QString(aSpec.Precision - digits.size(), QLatin1Char('0')));
        }
        return value < 0 ? QLatin1Char('-') + digits : digits;
    }
    if (type == QLatin1Char('x')) {
        const qint64 value = FormatIntegerArg(aArg, aSpec);
        // %x writes the 64-bit two's complement, but a negative value in the Int32 range is
        // written in 32 bits. For example, -1 gives "FFFFFFFF".
        QString digits = QString::number(quint64(value), 16).toUpper();
        if (value < 0 && value >= std::numeric_limits<qint32>::min()) {
            digits = QString::number(quint32(value), 16).toUpper();
        }
        if (aSpec.Precision > digits.size()) {
            digits.prepend(QString(aSpec.Precision - digits.size(), QLatin1Char('0')));
        }
        return digits;
    }
    // %f and %n default to 2 decimals; %n also groups thousands with commas.
    if (type == QLatin1Char('f')) {
        return FixedText(FormatNumberArg(aArg, aSpec), aSpec.Precision < 0 ? 2 : aSpec.Precision, false,
                         aWork);
    }
    if (type == QLatin1Char('n')) {
        return FixedText(FormatNumberArg(aArg, aSpec), aSpec.Precision < 0 ? 2 : aSpec.Precision, true,
                         aWork);
    }
    if (type == QLatin1Char('m')) {
        const double value = FormatNumberArg(aArg, aSpec);
        const QString text =
            FixedText(std::fabs(value), aSpec.Precision < 0 ? 2 : aSpec.Precision, true, aWork);
        // A value shown as zero has no minus sign.
        const bool shownAsZero = std::all_of(text.cbegin(), text.cend(), [](QChar aChar) {
            return aChar == QLatin1Char('0') || aChar == QLatin1Char('.') || aChar == QLatin1Char(',');
        });
        aWork.Step(text.size());
        return (value < 0 && !shownAsZero ? QStringLiteral("-$") : QStringLiteral("$")) + text;
    }
    if (type == QLatin1Char('e')) {
        // %e and %g take between 1 and 18 significant digits, and 15 when no precision is written.
        const int digits = aSpec.Precision < 0 ? 15 : std::clamp(aSpec.Precision, 1, 18);
        return ScientificText(FormatNumberArg(aArg, aSpec), digits);
    }
    if (type == QLatin1Char('g')) {
        const int digits = aSpec.Precision < 0 ? 15 : std::clamp(aSpec.Precision, 1, 18);
        return GeneralForm(FormatNumberArg(aArg, aSpec), digits);
    }
    if (type == QLatin1Char('s')) {
        // %s refuses structured values. A null argument gives an empty string, and a precision
        // cuts the text to that many characters.
        if (aArg.Kind() == TVarKind::Object || aArg.Kind() == TVarKind::Array ||
            aArg.Kind() == TVarKind::Record || aArg.Kind() == TVarKind::Set) {
            ConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(aSpec.Text));
        }
        QString text = aArg.IsNull() ? QString() : aArg.ToString();
        if (aSpec.Precision >= 0 && aSpec.Precision < text.size()) {
            text.truncate(aSpec.Precision);
        }
        return text;
    }
    ConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(aSpec.Text));
}

} // namespace

// Uses the general form with 15 significant digits. For example, 1/3 gives "0.333333333333333".
QString ScriptFloatToStr(double aValue) {
    return GeneralForm(aValue, kPrecision);
}

QString ScriptFormatFloat(const QString& aFormat, double aValue, TScriptRun* aRun) {
    if (!std::isfinite(aValue)) {
        return NonFinite(aValue);
    }
    // An empty mask, or a value of 10^18 or more (Exponent above 18), falls back to the general
    // form.
    if (aFormat.isEmpty() || ToDecimal(aValue).Exponent > 18) {
        return ScriptFloatToStr(aValue);
    }
    TScriptWork work(aRun);
    const TSections sections = MaskSections(aFormat, work);
    const double magnitude = std::fabs(aValue);
    QString result;
    // Zero, or a value that rounds to zero in the section it would use, is written with the third
    // section if it has text, else the first, and always as 0. A negative value uses the second
    // section when it has text.
    if (aValue == 0 || RoundsToZero(sections.Items[aValue < 0 && sections.Has(1) ? 1 : 0], magnitude, work)) {
        result = FormatSection(sections.Items[sections.Has(2) ? 2 : 0], 0, aRun, work);
    } else if (aValue < 0 && sections.Has(1)) {
        result = FormatSection(sections.Items[1], magnitude, aRun, work);
    } else if (aValue < 0) {
        result = FormatSection(sections.Items[0], magnitude, aRun, work);
        ScriptCheckStringLength(qint64(result.size()) + 1);
        if (aRun) {
            aRun->Reserve(ScriptStringBytes(result.size() + 1));
        }
        result.prepend(QLatin1Char('-'));
    } else {
        result = FormatSection(sections.Items[0], magnitude, aRun, work);
    }
    work.Flush();
    return result;
}

double ScriptRoundTo(double aValue, int aDigit) {
    if (!std::isfinite(aValue)) {
        return aValue;
    }
    TDecimal decimal = ToDecimal(aValue);
    // aDigit is the power of ten to round to: -2 keeps two decimals and 2 rounds to hundreds.
    // Halves go to even on the decimal digits, so 2.345 with -2 gives 2.34 and 1250 with 2 gives
    // 1200.
    RoundDigits(decimal, decimal.Exponent - aDigit, TRounding::HalfEven);
    return FromDecimal(decimal);
}

qint64 ScriptRound(double aValue) {
    const double rounded = std::nearbyint(aValue); // the default mode: halves to even
    // The negated test also catches NaN. The bounds are ±2^63, with -2^63 allowed and 2^63
    // refused, which matches the Int64 range.
    if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18)) {
        ScriptRaise(QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
    }
    return qint64(rounded);
}

// Accepts leading spaces but no trailing ones, then an optional sign, then decimal digits or hex
// digits after '$' or '0x'. Any other character makes the parse fail.
bool ScriptTryStrToInt64(const QString& aText, qint64& aValue, TScriptRun* aRun) {
    TScriptWork work(aRun);
    qsizetype i = 0;
    while (i < aText.size() && aText.at(i) == QLatin1Char(' ')) {
        ++i;
        work.Step();
    }
    bool negative = false;
    if (i < aText.size() && (aText.at(i) == QLatin1Char('-') || aText.at(i) == QLatin1Char('+'))) {
        negative = aText.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < aText.size() && aText.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < aText.size() && aText.at(i) == QLatin1Char('0') &&
               (aText.at(i + 1) == QLatin1Char('x') || aText.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with nothing after it is refused.
    if (i >= aText.size()) {
        return false;
    }
    quint64 value = 0;
    // The negative limit is one higher, so -9223372036854775808 parses while 9223372036854775808
    // does not.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < aText.size(); ++i) {
        const char16_t c = aText.at(i).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        }
        if (digit < 0) {
            return false;
        }
        // Overflow is tested before the multiply: value × base + digit stays within limit only
        // when value is at most (limit − digit) / base.
        if (value > (limit - quint64(digit)) / quint64(base)) {
            return false;
        }
        value = value * quint64(base) + quint64(digit);
        work.Step(); // leading zeros never overflow
    }
    work.Flush();
    // 0 − value wraps in unsigned arithmetic, so a magnitude of 2^63 becomes the lowest Int64.
    aValue = negative ? qint64(0 - value) : qint64(value);
    return true;
}

bool ScriptTryStrToFloat(const QString& aText, double& aValue, TScriptRun* aRun) {
    TScriptWork work(aRun);
    // Whitespace is trimmed on both ends here, unlike the integer parser.
    const QStringView text = QStringView(aText).trimmed();
    work.Step(aText.size());
    if (text.isEmpty()) {
        return false;
    }
    // Only the plain decimal notation: digits, one ".", an exponent.
    qsizetype i = 0;
    if (text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+')) {
        ++i;
    }
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        work.Step();
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            ++digits;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size()) {
        if (text.at(i) != QLatin1Char('e') && text.at(i) != QLatin1Char('E')) {
            return false;
        }
        ++i;
        if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
            ++i;
        }
        int expDigits = 0;
        for (; i < text.size(); ++i) {
            if (text.at(i).unicode() < '0' || text.at(i).unicode() > '9') {
                return false;
            }
            ++expDigits;
            work.Step();
        }
        if (expDigits == 0) {
            return false;
        }
    }
    // from_chars accepts a leading '-' but not a '+', so a '+' is dropped first.
    const QStringView number = text.startsWith(QLatin1Char('+')) ? text.sliced(1) : text;
    if (aRun) {
        aRun->Reserve(number.size() + 32);
    }
    const QByteArray latin = number.toLatin1();
    work.Step(2 * latin.size());
    work.Flush();
    double value = 0;
    const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    // Any from_chars failure, including a value out of range such as 1e999, returns false and
    // leaves aValue unchanged.
    if (error != std::errc() || end != latin.constData() + latin.size()) {
        return false;
    }
    aValue = value;
    return true;
}

qint64 ScriptStrToInt64(const QString& aText, TScriptRun* aRun) {
    qint64 value = 0;
    if (!ScriptTryStrToInt64(aText, value, aRun)) {
        ScriptConvertError(QStringLiteral("'%1' is not a valid integer value"), aText, aRun);
    }
    return value;
}

qint64 ScriptStrToInt(const QString& aText, TScriptRun* aRun) {
    // Parses as Int64 first, then refuses anything outside the Int32 range with the same message.
    const qint64 value = ScriptStrToInt64(aText, aRun);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        ScriptConvertError(QStringLiteral("'%1' is not a valid integer value"), aText, aRun);
    }
    return value;
}

double ScriptStrToFloat(const QString& aText, TScriptRun* aRun) {
    double value = 0;
    if (!ScriptTryStrToFloat(aText, value, aRun)) {
        ScriptConvertError(QStringLiteral("'%1' is not a valid floating point value"), aText, aRun);
    }
    return value;
}

void ScriptConvertError(const QString& aMessage, const QString& aText, TScriptRun* aRun) {
    // The message quotes the whole text, which may be long: it is made within the run's budget.
    if (aRun) {
        aRun->CheckStringLength(qint64(aMessage.size()) + aText.size());
    }
    ConvertError(aMessage.arg(aText));
}

// Copies the literal text and replaces each %[index:][-][width][.precision]type with the next
// argument. An index resets the argument position, and "%%" writes one '%'.
QString ScriptFormat(const QString& aFormat, const std::vector<TVariant>& aArgs, TScriptRun* aRun) {
    const auto checkLength = [aRun](qint64 aLength) {
        if (aRun) {
            aRun->CheckStringLength(aLength);
        } else {
            ScriptCheckStringLength(aLength);
        }
    };
    const QStringView format(aFormat);
    TScriptTextBuilder result(aRun, aFormat.size());
    TScriptWork work(aRun);
    size_t nextArg = 0;
    qsizetype i = 0;
    const auto takeArg = [&](const TFormatItem& aSpec) -> const TVariant& {
        if (nextArg >= aArgs.size()) {
            ConvertError(QStringLiteral("No argument for format '%1'").arg(aSpec.Text));
        }
        return aArgs[nextArg++];
    };
    // Counts from the arguments past the range of int stay at its ends rather than wrap: too long a
    // width or precision then, or an index with no argument.
    const auto takeCount = [&](const TFormatItem& aSpec) {
        return int(std::clamp<qint64>(takeArg(aSpec).ToInt64(), std::numeric_limits<int>::min(), kMostInt));
    };
    while (i < format.size()) {
        if (format.at(i) != QLatin1Char('%')) {
            // The text up to the next specifier, as it stands.
            qsizetype next = format.indexOf(QLatin1Char('%'), i);
            if (next < 0) {
                next = format.size();
            }
            result.Append(format.sliced(i, next - i));
            i = next;
            continue;
        }
        const qsizetype start = i++;
        if (i < format.size() && format.at(i) == QLatin1Char('%')) {
            result.Append(QLatin1Char('%'));
            ++i;
            continue;
        }
        TFormatItem item;
        // A number here is an index when ":" follows, else the width.
        const auto readNumber = [&](int& aNumber, bool aAllowStar) -> bool {
            if (i < format.size() && aAllowStar && format.at(i) == QLatin1Char('*')) {
                ++i;
                aNumber = -2; // from the arguments
                return true;
            }
            qsizetype j = i;
            qint64 number = 0;
            while (j < format.size() && format.at(j).unicode() >= '0' && format.at(j).unicode() <= '9') {
                number = std::min<qint64>(number * 10 + (format.at(j).unicode() - '0'), kMostInt);
                ++j;
                work.Step();
            }
            if (j == i) {
                return false;
            }
            aNumber = int(number);
            i = j;
            return true;
        };
        int number = -1;
        bool haveNumber = readNumber(number, true);
        if (haveNumber && i < format.size() && format.at(i) == QLatin1Char(':')) {
            // An index sets which argument comes next, and later specifiers go on from there. For
            // example, "%1:s %s" uses arguments 1 and 2. A negative index from '*' counts as 0.
            if (number == -2) {
                number = takeCount(item);
            }
            nextArg = size_t(std::max(number, 0));
            ++i;
            haveNumber = false;
        }
        // A '-' is looked for only before a width, so "%-5s" left-aligns in a width of 5.
        if (!haveNumber && i < format.size() && format.at(i) == QLatin1Char('-')) {
            item.LeftAlign = true;
            ++i;
        }
        if (!haveNumber) {
            haveNumber = readNumber(number, true);
        }
        if (haveNumber) {
            item.Width = number;
        }
        if (i < format.size() && format.at(i) == QLatin1Char('.')) {
            ++i;
            int precision = 0;
            // A '.' with no digits after it gives precision 0.
            readNumber(precision, true);
            item.Precision = precision;
        }
        // The specifier as written goes into messages: a long one is made within the budget.
        checkLength(std::min<qint64>(i + 1, format.size()) - start + 64);
        // A format that ends inside a specifier raises EConvertError, quoting the specifier as
        // written.
        if (i >= format.size()) {
            item.Text = format.sliced(start);
            ConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(item.Text));
        }
        item.Type = format.at(i++);
        item.Text = format.sliced(start, i - start);
        // Star counts take their arguments in order, width first and then precision, before the
        // value. So "%*.*f" reads the width, the precision, then the number.
        if (item.Width == -2) {
            item.Width = takeCount(item);
        }
        if (item.Precision == -2) {
            item.Precision = takeCount(item);
        }
        // A width or precision past the longest string would only build one that is too long. Else
        // the argument's text, the text padded to its width and its copy in the result may each be
        // that long.
        checkLength(std::max(item.Width, item.Precision));
        if (aRun) {
            aRun->Reserve(2 * ScriptStringBytes(std::max(item.Width, item.Precision)));
        }
        QString text = FormatOne(item, takeArg(item), work);
        // The text is padded with spaces up to Width, on the right when left-aligned. A width that
        // is negative or shorter than the text adds nothing.
        if (item.Width > text.size()) {
            const QString pad(item.Width - text.size(), QLatin1Char(' '));
            work.Step(pad.size());
            text = item.LeftAlign ? text + pad : pad + text;
        }
        result.Append(text);
    }
    work.Flush();
    return result.Take();
}
