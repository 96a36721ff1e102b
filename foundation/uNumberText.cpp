#include "uNumberText.h"

#include "uExceptions.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

namespace {
// A short plain decimal ("-12.345" or "-12,345", at most 15 digits) read exactly: its digits as a
// whole number are exact in a double, as is the power of ten, and one division of exact values
// rounds correctly, so the result equals the general reader's. False for any other form.
bool TryPlainDecimal(QStringView aText, double& aValue) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const QChar* const text = aText.data();
    const qsizetype length = aText.size();
    qsizetype i = length > 0 && text[0] == QLatin1Char('-') ? 1 : 0;
    const bool negative = i == 1;
    std::int64_t digits = 0;
    int count = 0;
    int fraction = -1; // digits after the point; -1 without a point
    for (; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            if (++count > 15) {
                return false;
            }
            digits = digits * 10 + (c - u'0');
            if (fraction >= 0) {
                ++fraction;
            }
        } else if ((c == u'.' || c == u',') && fraction < 0 && count > 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (count == 0 || fraction == 0) {
        return false;
    }
    const double value = static_cast<double>(digits) / kPowersOfTen[fraction < 0 ? 0 : fraction];
    aValue = negative ? -value : value;
    return true;
}
} // namespace

bool TryStrToFloatEither(QStringView aText, double& aValue) {
    // Read in place with from_chars: large tables read tens of thousands of numbers, and going
    // through a QString and a locale costs several times the rest of the reading.
    const QStringView text = aText.trimmed();
    if (TryPlainDecimal(text, aValue)) {
        return true;
    }
    char buffer[64];
    qsizetype length = 0;
    qsizetype start = 0;
    if (!text.isEmpty() && text.at(0) == QLatin1Char('+')) {
        start = 1;
    }
    if (text.size() - start >= qsizetype(sizeof buffer) || text.size() == start) {
        return false;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c > 0x7F) {
            return false;
        }
        buffer[length++] = c == u',' ? '.' : static_cast<char>(c);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + length, value, std::chars_format::general);
    if (error != std::errc() || end != buffer + length || !std::isfinite(value)) {
        return false;
    }
    aValue = value;
    return true;
}

qint32 RoundHalfEven32(double aValue) {
    // Explicit, so the result does not depend on the floating-point rounding mode of the thread.
    double rounded = std::floor(aValue);
    const double fraction = aValue - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0)) {
        rounded += 1;
    }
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
