#include "uNameValueList.h"

int TNameValueList::IndexOfName(const QString& aName) const {
    for (int i = 0; i < fLines.size(); ++i) {
        const QString& line = fLines.at(i);
        const int separator = line.indexOf(kSeparator);
        if (separator >= 0 && QStringView(line).left(separator).compare(aName, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

QString TNameValueList::Names(int aIndex) const {
    const QString& line = fLines.at(aIndex);
    const int separator = line.indexOf(kSeparator);
    return separator >= 0 ? line.left(separator) : QString();
}

QString TNameValueList::ValueFromIndex(int aIndex) const {
    const QString& line = fLines.at(aIndex);
    const int separator = line.indexOf(kSeparator);
    return separator >= 0 ? line.mid(separator + 1) : QString();
}

std::optional<QString> TNameValueList::Find(const QString& aName) const {
    const int index = IndexOfName(aName);
    return index >= 0 ? std::optional<QString>(ValueFromIndex(index)) : std::nullopt;
}

QString TNameValueList::Values(const QString& aName) const {
    return Find(aName).value_or(QString());
}

void TNameValueList::SetValue(const QString& aName, const QString& aValue) {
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
        fLines[index] = aName + kSeparator + aValue;
    } else {
        AddPair(aName, aValue);
    }
}
