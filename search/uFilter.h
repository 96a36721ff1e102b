// A search's result filter: which results are visible (by new, old, visited and replied state and
// by text queries on one field each), the visible list the results views show, and the same test
// for the search's drop, digest and auto-reply decisions.
#pragma once

#include "uEntry.h"
#include "uEntryDateKey.h"
#include "uVCriticalSection.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class TObjectsStorage;
class TFilter;

// Why an entry is hidden, in the order the test finds them.
enum TEntryFailReason : unsigned { efrNew, efrOld, efrVisited, efrRepliedTo, efrNotRepliedTo, efrQuery };

// A set of fail reasons; an empty set means the entry passes.
class TEntryFailReasons {
public:
    constexpr TEntryFailReasons() = default;
    constexpr TEntryFailReasons(std::initializer_list<TEntryFailReason> aReasons) {
        for (const TEntryFailReason reason : aReasons) {
            Include(reason);
        }
    }
    constexpr void Include(TEntryFailReason aReason) { fBits |= 1u << aReason; }
    constexpr bool Contains(TEntryFailReason aReason) const { return (fBits & (1u << aReason)) != 0; }
    constexpr bool IsEmpty() const { return fBits == 0; }
    constexpr bool operator==(const TEntryFailReasons&) const = default;

private:
    unsigned fBits = 0;
};

// The field a query looks at.
enum TFilterBy : int {
    fbAnyField = 0,
    fbDate = 1,
    fbCaption = 2,
    fbPrice = 3,
    fbLocation = 4,
    fbCategory = 5,
    fbSite = 6,
};

// One text query: the entry's field text, lower-cased, must contain the query text (or must not,
// when negated). Its setters take the owning filter's lock, so a query can be edited while site
// threads test entries with it.
class TFilterQuery {
public:
    explicit TFilterQuery(TFilter* aParentFitler);
    TFilterQuery(const TFilterQuery&) = delete;
    TFilterQuery& operator=(const TFilterQuery&) = delete;

    TFilter* ParentFitler() const { return fParentFitler; }
    int FilterBy() const;
    // A value outside the known fields means any field.
    void SetFilterBy(int aFilterBy);
    bool IsNOT() const;
    void SetIsNOT(bool aIsNOT);
    QString Text() const;
    // Trimmed; a text between two "/" is marked as a regular expression and kept as it is, any other
    // text is kept in lower case. Both are matched as plain text.
    void SetText(const QString& aText);
    bool IsRegEx() const;

    bool EntryPasses(IEntry& aEntry) const;
    // For menus: having "text" in field, "&" doubled.
    QString Caption() const;

    // Adds a "query" object under aParentID.
    void SaveToDB(TObjectsStorage& aStorage, qint32 aParentID) const;
    void LoadFromDB(TObjectsStorage& aStorage, qint32 aObjectID);

    // The name of a field as captions show it.
    static QString FieldName(int aFilterBy);
    // The text of aEntry that a query on aFilterBy looks at.
    static QString FieldText(IEntry& aEntry, int aFilterBy);

private:
    friend class TFilter;
    // The test itself, for the filter, which holds its lock already.
    bool Passes(IEntry& aEntry) const;
    TVCriticalSection& Lock() const;

    TFilter* fParentFitler;
    int fFilterBy = fbAnyField;
    bool fNOT = false;
    QString fText;
    bool fIsRegEx = false;
};

// Compares two entries for sorting: negative, zero or positive.
using TEntryComparer = std::function<int(const IEntryPtr& aLeft, const IEntryPtr& aRight)>;

class TFilter {
public:
    TFilter();
    ~TFilter();
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    // The reasons aEntry is hidden; the filter's lock is taken only when aThreadSafe (callers that
    // already hold it pass false).
    TEntryFailReasons EntryPasses(IEntry& aEntry, bool aThreadSafe);
    bool EntryPassesBool(IEntry& aEntry, bool aThreadSafe) {
        return EntryPasses(aEntry, aThreadSafe).IsEmpty();
    }
    // Rebuilds the visible list from aEntries in their order, counting what is hidden.
    void Execute(std::span<const IEntryPtr> aEntries);
    // Empties the visible list and the counters.
    void Execute() { Execute(std::span<const IEntryPtr>()); }
    // Counts aEntry's reasons when it fails, else inserts it at aInsertAtPosition (kept within the
    // list: a position past the end appends).
    void TryAddEntry(const IEntryPtr& aEntry, int aInsertAtPosition);
    void SortResults(const TEntryComparer& aComparer);
    // Runs aReorder on the visible list under the lock, for sorts that work on keys made once per
    // entry; aReorder may only change the order of the entries.
    void ReorderResults(const std::function<void(std::deque<IEntryPtr>& aResults)>& aReorder);
    // The date key of each visible row, in the list's order.
    using TDateKeys = std::deque<TEntryDateKey>;
    // The same for the sorts by date and by price, which order the rows by their kept date keys
    // (which hold the price too): aReorder must give both lists the same new order. Keys that may be
    // old (an entry's sort fields changed since they were made, or a reorder that did not keep them)
    // are made again from the entries first. From then on building the list makes them, until a
    // sort by another column.
    void ReorderResultsByDateKeys(
        const std::function<void(std::deque<IEntryPtr>& aResults, TDateKeys& aKeys)>& aReorder);

    // The query being typed, made empty on first use.
    TFilterQuery& TempQuery();
    bool HasTempQuery() const;
    // Moves the temporary query, when there is one, to the end of the kept queries.
    void PostTempQuery(bool aEnterCS);
    void ClearTempQuery();
    // Removes and frees a kept query; a query that is not kept is left alone.
    void DeleteQuery(const TFilterQuery* aQuery);
    // The kept queries; hold CriticalSection while using them.
    const std::vector<std::unique_ptr<TFilterQuery>>& Queries() const { return fQueries; }

    // Writes the "filter" object under aParentID (made once) with its "query" children.
    void SaveToDB(TObjectsStorage& aStorage, qint32 aParentID);
    // Reads the flags (the current values are the defaults) and appends the stored queries.
    void FromDB(TObjectsStorage& aStorage, qint32 aFilterObjectID);

    bool ShowNewResults() const;
    void SetShowNewResults(bool aValue);
    bool ShowOldResults() const;
    void SetShowOldResults(bool aValue);
    bool ShowVisitedResults() const;
    void SetShowVisitedResults(bool aValue);
    bool ShowOnlyRepliedToResults() const;
    void SetShowOnlyRepliedToResults(bool aValue);
    bool ShowOnlyNotRepliedToResults() const;
    void SetShowOnlyNotRepliedToResults(bool aValue);

    // Guards everything here; views hold it while they read Results.
    TVCriticalSection& CriticalSection() const { return fCriticalSection; }
    // A double-ended list, so that a run adding results near the top moves only the few before them.
    using TResults = std::deque<IEntryPtr>;
    const TResults& Results() const { return fResults; }
    int ResultsCount() const;
    int DiscardedResultsNew() const;
    int DiscardedResultsOld() const;
    int DiscardedResultsVisited() const;
    int DiscardedResultsQueries() const;

private:
    TEntryFailReasons Reasons(IEntry& aEntry) const;
    void Count(TEntryFailReasons aReasons);
    // After a reorder that did not keep the date keys in step. Caller holds the lock.
    void DropDateKeys();
    bool Flag(const bool& aFlag) const;
    void SetFlag(bool& aFlag, bool aValue);

    mutable TVCriticalSection fCriticalSection{QStringLiteral("TFilter.fCriticalSection")};
    std::unique_ptr<TFilterQuery> fTempQuery;
    std::vector<std::unique_ptr<TFilterQuery>> fQueries;
    bool fShowNewResults = true;
    bool fShowOldResults = true;
    bool fShowVisitedResults = true;
    bool fShowOnlyRepliedToResults = false;
    bool fShowOnlyNotRepliedToResults = false;
    TResults fResults;
    // Made where the entries are read anyway (building the list, adding a row) while fDateKeysKept;
    // they hold what the entries had when EntrySortFieldsRevision() was fDateKeysRevision. Building
    // the list makes them while fDateKeysWanted: unless the last sort was by another column than
    // date or price.
    TDateKeys fDateKeys;
    bool fDateKeysKept = false;
    bool fDateKeysWanted = true;
    quint64 fDateKeysRevision = 0;
    int fDiscardedResultsNew = 0;
    int fDiscardedResultsOld = 0;
    int fDiscardedResultsVisited = 0;
    int fDiscardedResultsQueries = 0;
};
