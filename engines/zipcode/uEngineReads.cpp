/*
 * Small helpers that the ZIP-code engines call to read result pages and to build request values:
 * regex matches with the case-less single-line options, white-space collapsing, price parsing and
 * formatting, range ordering and pick-list mapping. Each function stands alone. The only state
 * they share is the compiled patterns held in function-local statics, which are built on first use
 * and only read after that.
 */
#include "uEngineReads.h"

#include "uTextUtils.h"
#include "uVRegEx.h"

#include <QRegularExpression>

namespace {
constexpr TVRegExOptions kPageOptions = preCaseLess | preSingleLine;

// The decimal part of a price: a last "." or "," with one or two digits behind it.
const QRegularExpression& DecimalPart() {
    // The greedy group 1 runs up to the last separator that has one or two digits behind it at the
    // end. "12,995.00" gives "12,995" and "00". "1.299" has three digits after its separator, so
    // it does not match and is read as 1299.
    static const QRegularExpression decimal(QStringLiteral("^(.*\\d)[.,](\\d{1,2})\\s*$"));
    return decimal;
}

QString WithoutSeparators(QString aText) {
    aText.remove(QLatin1Char('.'));
    aText.remove(QLatin1Char(','));
    return aText;
}
} // namespace

std::pair<int, int> OrderedRange(int aMin, int aMax) {
    // Example: (500, 100) becomes (100, 500). (0, 100) stays as it is, because a zero or negative
    // bound is never moved.
    if (aMin > 0 && aMax > 0 && aMin > aMax) {
        return {aMax, aMin};
    }
    return {aMin, aMax};
}

QString FirstMatch(const QString& aPattern, const QString& aText, int aGroup) {
    TVRegEx regex(aPattern, kPageOptions);
    regex.SetSubject(aText);
    return regex.Match() ? regex.GetSubExpression(aGroup) : QString();
}

bool Matches(const QString& aPattern, const QString& aText) {
    TVRegEx regex(aPattern, kPageOptions);
    regex.SetSubject(aText);
    return regex.Match();
}

QString CollapseWhitespace(const QString& aText, int aMinimumRun) {
    static const QRegularExpression any(QStringLiteral("\\s+"));
    static const QRegularExpression runs(QStringLiteral("\\s{2,}"));
    // Any aMinimumRun above 1 behaves as 2. A value of 1 or less also turns a lone tab or newline
    // into a blank.
    return QString(aText).replace(aMinimumRun > 1 ? runs : any, QStringLiteral(" "));
}

double ListingPrice(const QString& aPriceText) {
    const QRegularExpressionMatch decimal = DecimalPart().match(aPriceText);
    if (decimal.hasMatch()) {
        return ExtractDouble(WithoutSeparators(decimal.captured(1)) + QLatin1Char('.') + decimal.captured(2));
    }
    return ExtractDouble(WithoutSeparators(aPriceText));
}

bool IsWholePrice(const QString& aPriceText) {
    const QRegularExpressionMatch decimal = DecimalPart().match(aPriceText);
    const QString whole = WithoutSeparators(decimal.hasMatch() ? decimal.captured(1) : aPriceText).trimmed();
    bool ok = false;
    whole.toLongLong(&ok);
    return ok;
}

QString FormatThousands(qint64 aValue, const QString& aSeparator) {
    if (aValue == 0) {
        return {};
    }
    const bool negative = aValue < 0;
    const QString digits = QString::number(negative ? -aValue : aValue);
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Example: 1234567 has 7 digits, so a separator goes before index 1 and index 4, which
        // gives "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += aSeparator;
        }
        text += digits[i];
    }
    return negative ? QLatin1Char('-') + text : text;
}

QString MapPick(const QString& aValue, std::initializer_list<std::pair<const char*, const char*>> aTable) {
    for (const auto& [value, part] : aTable) {
        if (aValue == QLatin1String(value)) {
            return QString::fromLatin1(part);
        }
    }
    return aValue;
}
