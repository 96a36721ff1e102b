/*
 * Splits at the first "=", telling a line without one (no value) apart from "a=" (an empty value);
 * lookups go through TNameValueList.
 */
#include "uNameValueLines.h"

#include "uNameValueList.h"

std::pair<QString, std::optional<QString>> SplitNameValue(const QString& aLine) {
    const qsizetype at = aLine.indexOf(QLatin1Char('='));
    if (at < 0) {
        return {aLine, std::nullopt};
    }
    return {aLine.left(at), aLine.mid(at + 1)};
}

std::optional<QString> FindStoredValue(const QStringList& aLines, const QString& aName) {
    return TNameValueList(aLines).Find(aName);
}
