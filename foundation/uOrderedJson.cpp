/*
 * Builds a compact JSON object as text: each Add turns its value into JSON text and hands it to
 * AddRaw, which appends the quoted name and that value to fPairs, and ToString wraps fPairs in
 * braces. Names are escaped by the same JsonQuote as string values, and nothing checks for a name
 * added twice, so it is written twice.
 */
#include "uOrderedJson.h"

#include <QLocale>
#include <cmath>

QString JsonQuote(const QString& aText) {
    QString result;
    result.reserve(aText.size() + 2);
    result += QLatin1Char('"');
    for (const QChar c : aText) {
        switch (c.unicode()) {
        case '"':
            result += QLatin1String("\\\"");
            break;
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case '\b':
            result += QLatin1String("\\b");
            break;
        case '\f':
            result += QLatin1String("\\f");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20) {
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                result += c;
            }
        }
    }
    result += QLatin1Char('"');
    return result;
}

void TOrderedJsonObject::AddRaw(const QString& aName, const QString& aJsonValue) {
    // The comma goes before every pair but the first, so the text never ends in a trailing comma.
    if (!fPairs.isEmpty()) {
        fPairs += QLatin1Char(',');
    }
    fPairs += JsonQuote(aName);
    fPairs += QLatin1Char(':');
    fPairs += aJsonValue;
}

void TOrderedJsonObject::Add(const QString& aName, const QString& aValue) {
    AddRaw(aName, JsonQuote(aValue));
}

void TOrderedJsonObject::Add(const QString& aName, qint64 aValue) {
    AddRaw(aName, QString::number(aValue));
}

void TOrderedJsonObject::Add(const QString& aName, double aValue) {
    // JSON has no text for infinity or not-a-number, so such values become null; the shortest form
    // writes 0.1 as 0.1 rather than its longer binary expansion.
    AddRaw(aName, std::isfinite(aValue) ? QString::number(aValue, 'g', QLocale::FloatingPointShortest)
                                        : QStringLiteral("null"));
}
