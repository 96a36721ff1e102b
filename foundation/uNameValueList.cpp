/*
 * Parses and edits name=value lines. The free functions split a line at its first "=" and search a
 * list by name ignoring case, and TNameValueList builds its lookups and setters on them over its
 * own QStringList.
 */
#include "uNameValueList.h"

QString LineName(const QString& aLine) {
    const qsizetype separator = aLine.indexOf(TNameValueList::kSeparator);
    return separator < 0 ? QString() : aLine.left(separator);
}

QString LineValue(const QString& aLine) {
    const qsizetype separator = aLine.indexOf(TNameValueList::kSeparator);
    // Everything after the first separator is value, so "a=b=c" has value "b=c" and "a=" has an
    // empty one.
    return separator < 0 ? QString() : aLine.mid(separator + 1);
}

std::pair<QString, std::optional<QString>> SplitNameValue(const QString& aLine) {
    const qsizetype separator = aLine.indexOf(TNameValueList::kSeparator);
    if (separator < 0) {
        return {aLine, std::nullopt};
    }
    return {aLine.left(separator), aLine.mid(separator + 1)};
}

qsizetype IndexOfLineName(const QStringList& aLines, const QString& aName) {
    for (qsizetype i = 0; i < aLines.size(); ++i) {
        const QString& line = aLines.at(i);
        const qsizetype separator = line.indexOf(TNameValueList::kSeparator);
        // Compares a view of the name part, so no substring is made per line; a line without "="
        // is skipped, while "=x" has an empty name and matches an empty aName.
        if (separator >= 0 && QStringView(line).left(separator).compare(aName, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

std::optional<QString> FindStoredValue(const QStringList& aLines, const QString& aName) {
    return TNameValueList(aLines).Find(aName);
}

int TNameValueList::IndexOfName(const QString& aName) const {
    return static_cast<int>(IndexOfLineName(fLines, aName));
}

QString TNameValueList::Names(int aIndex) const {
    return LineName(fLines.at(aIndex));
}

QString TNameValueList::ValueFromIndex(int aIndex) const {
    return LineValue(fLines.at(aIndex));
}

std::optional<QString> TNameValueList::Find(const QString& aName) const {
    const int index = IndexOfName(aName);
    return index >= 0 ? std::optional<QString>(ValueFromIndex(index)) : std::nullopt;
}

QString TNameValueList::Values(const QString& aName) const {
    return Find(aName).value_or(QString());
}

void TNameValueList::SetValue(const QString& aName, const QString& aValue) {
    // Only the first matching line is removed; a later line with the same name stays and is the
    // one found next.
    if (aValue.isEmpty()) {
        const int index = IndexOfName(aName);
        if (index >= 0) {
            fLines.removeAt(index);
        }
        return;
    }
    SetValueKeepEmpty(aName, aValue);
}

void TNameValueList::SetValueKeepEmpty(const QString& aName, const QString& aValue) {
    const int index = IndexOfName(aName);
    if (index >= 0) {
        // The line is rewritten with aName as given, so a different case replaces the stored one:
        // "Port=1" set through "PORT" becomes "PORT=2".
        fLines[index] = aName + kSeparator + aValue;
    } else {
        AddPair(aName, aValue);
    }
}
