// The one string list behind the scripts' TStrings and TStringList and the lists hosts hand to
// scripts (a posts list whose lines carry attached name=value lists). It behaves as Delphi's
// TStringList: lines with optional attached objects, name=value access, delimited and comma text,
// sorting and binary search in the case-insensitive (or, when asked, case-sensitive) collation
// order of English text, and the Duplicates rule of sorted lists.
//
// What adds, moves or removes lines, searches, compares, splits, joins, loads or saves text, or sorts
// takes the run it works for (nullptr for a host's own list outside a run): every line counts
// against the run's memory budget before it is made, and the lines and characters worked through
// count as the run's work (TScriptRun::Work), so its stop and budget checks run as it goes, since
// one such call may work through millions of lines or one line of a hundred million characters.
#pragma once

#include "uScriptObjects.h"

#include <QString>
#include <memory>
#include <vector>

class TScriptRun;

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

    int Add(const QString& aText, TScriptRun* aRun = nullptr) { return AddObject(aText, nullptr, aRun); }
    int AddObject(const QString& aText, TScriptObjectPtr aObject, TScriptRun* aRun = nullptr);
    void Insert(int aIndex, const QString& aText, TScriptRun* aRun = nullptr) {
        InsertObject(aIndex, aText, nullptr, aRun);
    }
    void InsertObject(int aIndex, const QString& aText, TScriptObjectPtr aObject, TScriptRun* aRun = nullptr);
    void AddStrings(const TScriptStringList& aOther, TScriptRun* aRun = nullptr);
    void Assign(const TScriptStringList& aOther, TScriptRun* aRun = nullptr);
    void Delete(int aIndex, TScriptRun* aRun = nullptr);
    void Clear(TScriptRun* aRun = nullptr);
    void Exchange(int aIndex1, int aIndex2);
    void Move(int aCurIndex, int aNewIndex, TScriptRun* aRun = nullptr);
    // Whether the two lists hold the same lines (letter case counts).
    bool Equals(const TScriptStringList& aOther, TScriptRun* aRun = nullptr) const;

    int IndexOf(const QString& aText, TScriptRun* aRun = nullptr) const;
    int IndexOfName(const QString& aName, TScriptRun* aRun = nullptr) const;
    int IndexOfObject(const TScriptObject* aObject, TScriptRun* aRun = nullptr) const;
    // Binary search of a sorted list: true when found; aIndex is where the text is or would go.
    bool Find(const QString& aText, int& aIndex, TScriptRun* aRun = nullptr) const;
    void Sort(TScriptRun* aRun = nullptr);

    // name=value lines (the value's copy is made within the run's budget).
    QString Names(int aIndex, TScriptRun* aRun = nullptr) const;
    QString ValueFromIndex(int aIndex, TScriptRun* aRun = nullptr) const;
    QString Values(const QString& aName, TScriptRun* aRun = nullptr) const;
    // An empty value deletes the line.
    void SetValues(const QString& aName, const QString& aValue, TScriptRun* aRun = nullptr);

    // The characters of all lines together (what Text and the delimited texts are built from).
    qint64 CharacterCount() const;
    // Every line followed by CR LF; setting splits at CR LF, CR or LF.
    QString Text(TScriptRun* aRun = nullptr) const;
    void SetText(const QString& aText, TScriptRun* aRun = nullptr);
    QString DelimitedText(TScriptRun* aRun = nullptr) const;
    void SetDelimitedText(const QString& aText, TScriptRun* aRun = nullptr);
    QString CommaText(TScriptRun* aRun = nullptr) const;
    void SetCommaText(const QString& aText, TScriptRun* aRun = nullptr);

    // Reads a regular file only (a device such as /dev/zero, a FIFO or a folder raises EFOpenError
    // at once), piece by piece whatever size the file claims (a file of /proc says 0 and may never
    // end), and no more of it than the run's budget and the limit of a string allow; without a run,
    // no more than the default budget.
    void LoadFromFile(const QString& aFileName, TScriptRun* aRun = nullptr);
    void SaveToFile(const QString& aFileName, TScriptRun* aRun = nullptr) const;

    bool Sorted() const { return fSorted; }
    void SetSorted(bool aSorted, TScriptRun* aRun = nullptr);
    TScriptDuplicates Duplicates() const { return fDuplicates; }
    void SetDuplicates(TScriptDuplicates aDuplicates) { fDuplicates = aDuplicates; }
    bool CaseSensitive() const { return fCaseSensitive; }
    void SetCaseSensitive(bool aCaseSensitive, TScriptRun* aRun = nullptr);
    QChar Delimiter() const { return fDelimiter; }
    void SetDelimiter(QChar aDelimiter) { fDelimiter = aDelimiter; }
    QChar QuoteChar() const { return fQuoteChar; }
    void SetQuoteChar(QChar aQuoteChar) { fQuoteChar = aQuoteChar; }
    bool StrictDelimiter() const { return fStrictDelimiter; }
    void SetStrictDelimiter(bool aStrict) { fStrictDelimiter = aStrict; }
    QChar NameValueSeparator() const { return fNameValueSeparator; }
    void SetNameValueSeparator(QChar aSeparator) { fNameValueSeparator = aSeparator; }

    // The order Sort and Find use: <0, 0 or >0.
    int CompareStrings(const QString& aLeft, const QString& aRight, TScriptRun* aRun = nullptr) const;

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
    qint64 fAddedSinceCheck = 0;

    void CheckIndex(int aIndex) const;
    // Inserts a line at aIndex, within the run's budget (a new text is counted by whoever makes it).
    void InsertItem(int aIndex, const QString& aText, TScriptObjectPtr aObject, TScriptRun* aRun);
    void QuickSort(int aLow, int aHigh, TScriptRun* aRun, qint64& aComparisons);
    bool SameText(QStringView aLeft, QStringView aRight, TScriptRun* aRun) const;
    QString DelimitedWith(QChar aDelimiter, QChar aQuote, bool aStrict, TScriptRun* aRun) const;
    void SetDelimitedWith(const QString& aText, QChar aDelimiter, QChar aQuote, bool aStrict,
                          TScriptRun* aRun);
};
using TScriptStringListPtr = std::shared_ptr<TScriptStringList>;

// A new list of the fields of aText between delimiters, split as the host's Split (uTextUtils.h)
// splits them (a quoted field may hold the delimiter), for a script: each field counts against
// aRun's budget before it is made, and the run's stop check runs while they are made.
TScriptStringListPtr ScriptSplitList(TScriptRun& aRun, QChar aDelimiter, const QString& aText);
