// A list of "name=value" lines, as the program hands parameters and results between threads and
// units: names compare ignoring case, the first "=" splits a line, and setting a value replaces
// the line that holds the name.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The rule every name=value line of the program follows: the first "=" splits a line, and a line
// without one has no name.

// The text before the first "=", empty when the line has none.
QString LineName(const QString& aLine);
// The text after the first "=", empty when the line has none.
QString LineValue(const QString& aLine);
// Name and value of one line; a line without "=" is all name and has no value.
std::pair<QString, std::optional<QString>> SplitNameValue(const QString& aLine);
// The first line whose name equals aName ignoring case, or -1.
qsizetype IndexOfLineName(const QStringList& aLines, const QString& aName);
// The value of the first line whose name equals aName ignoring case; nullopt when no line has it.
std::optional<QString> FindStoredValue(const QStringList& aLines, const QString& aName);

class TNameValueList {
public:
    static constexpr QChar kSeparator = QLatin1Char('=');

    TNameValueList() = default;
    explicit TNameValueList(const QStringList& aLines)
        : fLines(aLines) {}

    // The value of the first line whose name is aName (ignoring case); empty when there is none.
    QString Values(const QString& aName) const;
    // The same, but nothing when no line has the name, so an empty value can be told from none.
    std::optional<QString> Find(const QString& aName) const;
    // Replaces the value of the first line named aName, or appends "aName=aValue". An empty value
    // removes that line, as the list's users expect of a value that is no longer there.
    void SetValue(const QString& aName, const QString& aValue);
    // Like SetValue, but keeps a line with an empty value ("aName=").
    void SetValueKeepEmpty(const QString& aName, const QString& aValue);

    // Index of the first line named aName (ignoring case), or -1. Lines without "=" have no name.
    int IndexOfName(const QString& aName) const;
    bool ContainsName(const QString& aName) const { return IndexOfName(aName) >= 0; }
    // The name and the value of line aIndex; a line without "=" has an empty name and value.
    QString Names(int aIndex) const;
    QString ValueFromIndex(int aIndex) const;

    int Count() const { return fLines.size(); }
    bool IsEmpty() const { return fLines.isEmpty(); }
    const QString& Strings(int aIndex) const { return fLines.at(aIndex); }
    void Add(const QString& aLine) { fLines.append(aLine); }
    void AddPair(const QString& aName, const QString& aValue) { fLines.append(aName + kSeparator + aValue); }
    void Delete(int aIndex) { fLines.removeAt(aIndex); }
    void Clear() { fLines.clear(); }

    const QStringList& Lines() const { return fLines; }
    QStringList& Lines() { return fLines; }
    void SetLines(const QStringList& aLines) { fLines = aLines; }

    bool operator==(const TNameValueList& aOther) const = default;

private:
    QStringList fLines;
};
