// The one string list behind the scripts' TStrings and TStringList and the lists hosts hand to
// scripts (a posts list whose lines carry attached name=value lists). It behaves as Delphi's
// TStringList: lines with optional attached objects, name=value access, delimited and comma text,
// sorting and binary search in the case-insensitive (or, when asked, case-sensitive) collation
// order of English text, and the Duplicates rule of sorted lists.
#pragma once

#include "uScriptObjects.h"

#include <QCollator>
#include <QString>
#include <memory>
#include <vector>

enum class TScriptDuplicates { Ignore = 0, Accept = 1, Error = 2 }; // dupIgnore, dupAccept, dupError

class TScriptStringList : public TScriptObject {
public:
    TScriptStringList(); // a TStringList
    explicit TScriptStringList(TScriptClassPtr aClass);
    ~TScriptStringList() override;

    int Count() const { return int(fItems.size()); }
    const QString& Strings(int aIndex) const;
    void SetStrings(int aIndex, const QString& aText);
    const TScriptObjectPtr& Objects(int aIndex) const;
    void SetObjects(int aIndex, TScriptObjectPtr aObject);

    int Add(const QString& aText) { return AddObject(aText, nullptr); }
    int AddObject(const QString& aText, TScriptObjectPtr aObject);
    void Insert(int aIndex, const QString& aText) { InsertObject(aIndex, aText, nullptr); }
    void InsertObject(int aIndex, const QString& aText, TScriptObjectPtr aObject);
    void AddStrings(const TScriptStringList& aOther);
    void Assign(const TScriptStringList& aOther);
    void Delete(int aIndex);
    void Clear();
    void Exchange(int aIndex1, int aIndex2);
    void Move(int aCurIndex, int aNewIndex);

    int IndexOf(const QString& aText) const;
    int IndexOfName(const QString& aName) const;
    int IndexOfObject(const TScriptObject* aObject) const;
    // Binary search of a sorted list: true when found; aIndex is where the text is or would go.
    bool Find(const QString& aText, int& aIndex) const;
    void Sort();

    // name=value lines.
    QString Names(int aIndex) const;
    QString ValueFromIndex(int aIndex) const;
    QString Values(const QString& aName) const;
    void SetValues(const QString& aName, const QString& aValue); // an empty value deletes the line

    // The characters of all lines together (what Text and the delimited texts are built from).
    qint64 CharacterCount() const;
    // Every line followed by CR LF; setting splits at CR LF, CR or LF.
    QString Text() const;
    void SetText(const QString& aText);
    QString DelimitedText() const;
    void SetDelimitedText(const QString& aText);
    QString CommaText() const;
    void SetCommaText(const QString& aText);

    void LoadFromFile(const QString& aFileName);
    void SaveToFile(const QString& aFileName) const;

    bool Sorted() const { return fSorted; }
    void SetSorted(bool aSorted);
    TScriptDuplicates Duplicates() const { return fDuplicates; }
    void SetDuplicates(TScriptDuplicates aDuplicates) { fDuplicates = aDuplicates; }
    bool CaseSensitive() const { return fCaseSensitive; }
    void SetCaseSensitive(bool aCaseSensitive);
    QChar Delimiter() const { return fDelimiter; }
    void SetDelimiter(QChar aDelimiter) { fDelimiter = aDelimiter; }
    QChar QuoteChar() const { return fQuoteChar; }
    void SetQuoteChar(QChar aQuoteChar) { fQuoteChar = aQuoteChar; }
    bool StrictDelimiter() const { return fStrictDelimiter; }
    void SetStrictDelimiter(bool aStrict) { fStrictDelimiter = aStrict; }
    QChar NameValueSeparator() const { return fNameValueSeparator; }
    void SetNameValueSeparator(QChar aSeparator) { fNameValueSeparator = aSeparator; }

    // The order Sort and Find use: <0, 0 or >0.
    int CompareStrings(const QString& aLeft, const QString& aRight) const;

    // The attached objects: DropReferences lets them go and keeps the lines (see TScriptObject for
    // why not by destruction).
    void TakeHeldObjects(std::vector<TScriptObjectPtr>& aInto) override;

protected:
    void OnFree() override;

private:
    struct TItem {
        QString Text;
        TScriptObjectPtr Object;
    };
    std::vector<TItem> fItems;
    bool fSorted = false;
    TScriptDuplicates fDuplicates = TScriptDuplicates::Ignore;
    bool fCaseSensitive = false;
    QChar fDelimiter = QLatin1Char(',');
    QChar fQuoteChar = QLatin1Char('"');
    bool fStrictDelimiter = false;
    QChar fNameValueSeparator = QLatin1Char('=');
    mutable std::unique_ptr<QCollator> fCollator;

    void CheckIndex(int aIndex) const;
    void QuickSort(int aLow, int aHigh);
    bool SameText(const QString& aLeft, const QString& aRight) const;
    QString DelimitedWith(QChar aDelimiter, QChar aQuote, bool aStrict) const;
    void SetDelimitedWith(const QString& aText, QChar aDelimiter, QChar aQuote, bool aStrict);
};
using TScriptStringListPtr = std::shared_ptr<TScriptStringList>;
