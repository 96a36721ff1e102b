// A JSON object written as text with its pairs in the order they were added, for the exports
// and scripts that read fields by position.
#pragma once

#include <QString>

class TOrderedJsonObject {
public:
    void Add(const QString& aName, const QString& aValue);
    void Add(const QString& aName, const char* aValue) { Add(aName, QString::fromUtf8(aValue)); }
    void Add(const QString& aName, qint64 aValue);
    void Add(const QString& aName, int aValue) { Add(aName, static_cast<qint64>(aValue)); }
    // The shortest text that reads back as the same number; a value that is not finite is null.
    void Add(const QString& aName, double aValue);

    // Compact text: "{", the pairs separated by ",", "}".
    QString ToString() const { return QLatin1Char('{') + fPairs + QLatin1Char('}'); }

private:
    void AddRaw(const QString& aName, const QString& aJsonValue);
    QString fPairs;
};

// A JSON string literal with its quotes: quote, backslash and control characters escaped.
QString JsonQuote(const QString& aText);
