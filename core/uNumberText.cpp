#include "uNumberText.h"

#include "uExceptions.h"

#include <QLocale>
#include <cmath>
#include <cstdio>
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

bool TryStrToFloatEither(QStringView aText, double& aValue) {
    QString text = aText.trimmed().toString();
    if (text.isEmpty()) {
        return false;
    }
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    for (const QChar c : std::as_const(text)) {
        // Only digits, one sign, a separator and an exponent; no "inf", "nan" or hexadecimal.
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('+') || c == QLatin1Char('-') ||
              c == QLatin1Char('e') || c == QLatin1Char('E'))) {
            return false;
        }
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) {
        return false;
    }
    aValue = value;
    return true;
}

QString FloatToStrGeneral(double aValue) {
    if (std::isnan(aValue)) {
        return QStringLiteral("NAN");
    }
    if (std::isinf(aValue)) {
        return aValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    }
    if (aValue == 0) {
        return QStringLiteral("0");
    }
    // 15 significant digits: one before the point and 14 after it, then the exponent.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", aValue);
    const QString formatted = QString::fromLatin1(buffer);
    const bool negative = formatted.startsWith(QLatin1Char('-'));
    const qsizetype ePos = formatted.indexOf(QLatin1Char('e'));
    QString digits = formatted.mid(negative ? 1 : 0, ePos - (negative ? 1 : 0));
    digits.remove(QLatin1Char('.'));
    const int exponent = formatted.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) {
        digits.chop(1);
    }
    QString result = negative ? QStringLiteral("-") : QString();
    if (exponent < -5 || exponent >= 15) {
        result += digits.at(0);
        if (digits.size() > 1) {
            result += QLatin1Char('.') + digits.mid(1);
        }
        result += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent >= 0) {
        const qsizetype integerDigits = exponent + 1;
        if (digits.size() <= integerDigits) {
            result += digits + QString(integerDigits - digits.size(), QLatin1Char('0'));
        } else {
            result += digits.left(integerDigits) + QLatin1Char('.') + digits.mid(integerDigits);
        }
    } else {
        result += QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return result;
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
        throw Exception(
            QStringLiteral("%1 is out of the range of a 32-bit integer.").arg(FloatToStrGeneral(aValue)));
    }
    return static_cast<qint32>(rounded);
}

QString InvalidIntegerMessage(const QString& aText) {
    return QStringLiteral("\"%1\" is not a valid integer value.").arg(aText);
}

QString InvalidFloatMessage(const QString& aText) {
    return QStringLiteral("\"%1\" is not a valid floating point value.").arg(aText);
}
