/*
 * Holds a bag of key=value lines in two parallel lists, the lines and their keys, under the
 * object's critical section. Writes encode a value onto one line and advance a revision; reads
 * strip the empty marker. ValueInText repeats the line cutting and the last-key-wins lookup on raw
 * text without building a bag. TextOf writes the stored form directly.
 */
#include "uEntryProperties.h"

#include "uNameValueList.h"
#include "uTextUtils.h"

namespace {
const QString kEmptyMarker = QStringLiteral("@empty@");

QString EncodeValue(const QString& aValue) {
    if (aValue.isEmpty()) {
        return kEmptyMarker;
    }
    QString value = aValue;
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    value.replace(QLatin1Char('='), QLatin1Char(' '));
    // A marker inside a value becomes a blank, so a read, which removes every marker, cannot eat
    // text. For example, "a@empty@b" is stored and read back as "a b".
    value.replace(kEmptyMarker, QStringLiteral(" "));
    return value;
}
} // namespace

TEntryProperties::TEntryProperties()
    : TThreadSafeObject(QStringLiteral("TEntryProperties")) {}

TEntryProperties::TEntryProperties(const QString& aText)
    : TEntryProperties() {
    fValues = SplitTextLines(aText);
    fKeys.reserve(fValues.size());
    for (const QString& line : std::as_const(fValues)) {
        fKeys.append(LineName(line));
    }
}

qsizetype TEntryProperties::IndexOfKey(const QString& aKey) const {
    // The last index, so a key repeated in the loaded text resolves to its last line, as
    // ValueInText does.
    return fKeys.lastIndexOf(aKey);
}

QString TEntryProperties::ToString() const {
    const TVLock lock(CriticalSection());
    QString text;
    for (const QString& line : fValues) {
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

void TEntryProperties::SetPropValue(const QString& aKey, const QString& aValue) {
    const TVLock lock(CriticalSection());
    const QString line = aKey + QLatin1Char('=') + EncodeValue(aValue);
    const qsizetype known = IndexOfKey(aKey);
    if (known >= 0) {
        // An identical line returns before the revision moves, so setting the same value twice
        // leaves Revision unchanged.
        if (fValues[known] == line) {
            return;
        }
        fValues[known] = line;
    } else {
        fValues.append(line);
        fKeys.append(aKey);
    }
    ++fRevision;
}

QString TEntryProperties::GetPropValue(const QString& aKey) const {
    const TVLock lock(CriticalSection());
    const qsizetype known = IndexOfKey(aKey);
    if (known < 0) {
        return {};
    }
    QString value = LineValue(fValues.at(known));
    value.remove(kEmptyMarker);
    return value;
}

bool TEntryProperties::HasProp(const QString& aKey) const {
    const TVLock lock(CriticalSection());
    return IndexOfKey(aKey) >= 0;
}

QString TEntryProperties::ValueInText(const QString& aText, const QString& aKey) {
    // The lines as SplitTextLines cuts them; the last one named aKey counts.
    const QStringView text(aText);
    QStringView found;
    bool isFound = false;
    for (qsizetype pos = 0; pos < text.size();) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) {
            ++end;
        }
        const QStringView line = text.mid(pos, end - pos);
        const qsizetype separator = line.indexOf(QLatin1Char('='));
        // A line without "=" matches only the empty key, and its value is then empty.
        if (separator >= 0 ? line.left(separator) == aKey : aKey.isEmpty()) {
            found = separator >= 0 ? line.mid(separator + 1) : QStringView();
            isFound = true;
        }
        pos = end;
        // CR LF, a lone CR and a lone LF each end one line. For example, "a\r\n\r\nb" gives "a",
        // an empty line, then "b".
        if (pos < text.size() && text[pos] == QLatin1Char('\r')) {
            ++pos;
        }
        if (pos < text.size() && text[pos] == QLatin1Char('\n')) {
            ++pos;
        }
    }
    if (!isFound) {
        return {};
    }
    if (found == kEmptyMarker) {
        // An unknown key gives a null string, while a value stored as the marker alone gives an
        // empty but non-null one.
        return QString(QLatin1String("")); // empty, as the marker removed from itself leaves
    }
    QString value = found.toString();
    value.remove(kEmptyMarker);
    return value;
}

QString TEntryProperties::TextOf(std::initializer_list<std::pair<QString, QString>> aPairs) {
    QString text;
    for (const auto& [key, value] : aPairs) {
        text += key + QLatin1Char('=') + EncodeValue(value) + QStringLiteral("\r\n");
    }
    return text;
}
