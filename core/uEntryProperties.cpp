/*
 * Entry properties held as name=value lines, with a map from each name to its line's index.
 * SetPropValue rewrites a known name's line in place or appends a new one, so ToString keeps the
 * lines in order. Values are encoded to stay on one line, and an empty value is stored as
 * kEmptyMarker, which is stripped again on read.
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
    // After encoding, a value holds no line break and no "="; "a=b\nc" is stored as "a b c".
    value.replace(QLatin1Char('='), QLatin1Char(' '));
    // A literal marker inside a value is blanked so it cannot read back as empty: "x@empty@y" is
    // stored as "x y".
    value.replace(kEmptyMarker, QStringLiteral(" "));
    return value;
}
} // namespace

TEntryProperties::TEntryProperties()
    : TThreadSafeObject(QStringLiteral("TEntryProperties")) {}

TEntryProperties::TEntryProperties(const QString& aText)
    : TEntryProperties() {
    fValues = SplitTextLines(aText);
    for (qsizetype i = 0; i < fValues.size(); ++i) {
        // A line without "=" gets an empty name and so maps under the empty key.
        fKeyValueMap.insert(LineName(fValues.at(i)), i);
    }
}

QString TEntryProperties::ToString() const {
    const TVLock lock(CriticalSection());
    QString text;
    for (const QString& line : fValues) {
        // Every line ends with CRLF, the last one included.
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

void TEntryProperties::SetPropValue(const QString& aKey, const QString& aValue) {
    const TVLock lock(CriticalSection());
    const QString line = aKey + QLatin1Char('=') + EncodeValue(aValue);
    const auto known = fKeyValueMap.constFind(aKey);
    if (known != fKeyValueMap.constEnd()) {
        fValues[known.value()] = line;
    } else {
        fValues.append(line);
        fKeyValueMap.insert(aKey, fValues.size() - 1);
    }
}

QString TEntryProperties::GetPropValue(const QString& aKey) const {
    const TVLock lock(CriticalSection());
    const auto known = fKeyValueMap.constFind(aKey);
    if (known == fKeyValueMap.constEnd()) {
        return {};
    }
    QString value = LineValue(fValues.at(known.value()));
    // "k=@empty@" reads back as an empty value.
    value.remove(kEmptyMarker);
    return value;
}

bool TEntryProperties::HasProp(const QString& aKey) const {
    const TVLock lock(CriticalSection());
    return fKeyValueMap.contains(aKey);
}
