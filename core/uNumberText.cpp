/*
 * Number parsing and rounding helpers that report failure through their result, except
 * RoundHalfEven32, which raises when the rounded value falls outside qint32.
 */
#include "uNumberText.h"

#include "uExceptions.h"
#include "uTextUtils.h"

#include <cmath>
#include <limits>

bool TryStrToInt32(QStringView aText, qint32& aValue) {
    if (aText.isEmpty()) {
        return false;
    }
    qsizetype i = 0;
    bool negative = false;
    if (aText.at(0) == QLatin1Char('+') || aText.at(0) == QLatin1Char('-')) {
        negative = aText.at(0) == QLatin1Char('-');
        i = 1;
    }
    // A lone sign, such as "-", fails.
    if (i >= aText.size()) {
        return false;
    }
    qint64 value = 0;
    for (; i < aText.size(); ++i) {
        const QChar c = aText.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
        value = value * 10 + (c.unicode() - '0');
        // The magnitude may reach 2147483648 so that "-2147483648" parses; stopping early also
        // keeps long digit strings from overflowing, and the range check below then rejects
        // "+2147483648".
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1) {
            return false;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min()) {
        return false;
    }
    aValue = static_cast<qint32>(value);
    return true;
}

bool TryStrToFloatEither(QStringView aText, double& aValue) {
    // NaN serves as the failure mark, so a text that cannot be parsed, or one that yields NaN,
    // both fail.
    const double value = StrToFloatDefSafe(aText.toString(), std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(value)) {
        return false;
    }
    aValue = value;
    return true;
}

qint32 RoundHalfEven32(double aValue) {
    // Explicit, so the result does not depend on the floating-point rounding mode of the thread.
    double rounded = std::floor(aValue);
    const double fraction = aValue - rounded;
    // Ties go to the even neighbour: 2.5 floors to 2, which is even, giving 2; 3.5 gives 4; -2.5
    // floors to -3, which is odd, giving -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0)) {
        rounded += 1;
    }
    // A NaN input stays NaN through the floor and fails the isfinite check, so it raises too.
    if (!std::isfinite(rounded) || rounded > std::numeric_limits<qint32>::max() ||
        rounded < std::numeric_limits<qint32>::min()) {
        throw Exception(QStringLiteral("%1 is out of the range of a 32-bit integer.").arg(aValue));
    }
    return static_cast<qint32>(rounded);
}

QString InvalidIntegerMessage(const QString& aText) {
    return QStringLiteral("\"%1\" is not a valid integer value.").arg(aText);
}

QString InvalidFloatMessage(const QString& aText) {
    return QStringLiteral("\"%1\" is not a valid floating point value.").arg(aText);
}
