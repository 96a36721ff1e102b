/*
 * Splits name=value lines at their first "=", so a value may itself hold "=": "a=b=c" has the name
 * "a" and the value "b=c".
 */
#include "uNameValue.h"

QString LineName(const QString& aLine) {
    const qsizetype pos = aLine.indexOf(QLatin1Char('='));
    return pos < 0 ? QString() : aLine.left(pos);
}

QString LineValue(const QString& aLine) {
    const qsizetype pos = aLine.indexOf(QLatin1Char('='));
    return pos < 0 ? QString() : aLine.mid(pos + 1);
}

qsizetype IndexOfLineName(const QStringList& aLines, const QString& aName) {
    for (qsizetype i = 0; i < aLines.size(); ++i) {
        // A line without "=" has an empty name, so only an empty aName matches it.
        if (LineName(aLines.at(i)).compare(aName, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}
