/*
 * Filters a search's entries into the visible results list and can keep date keys beside it, which
 * a date sort reads instead of the entries. A TFilterQuery is one substring test on one field,
 * guarded by its parent filter's critical section. TFilter combines show flags, an optional
 * temporary query and its posted queries to name why an entry fails, and counts the discarded
 * entries per reason. Execute rebuilds the list and TryAddEntry inserts one entry. A generic sort
 * or reorder drops the keys, while ReorderResultsByDateKeys refreshes them. Settings and queries
 * are saved and loaded through the object storage.
 */
#include "uFilter.h"

#include "uObjectsStorage.h"

#include <algorithm>
#include <mutex>

namespace {

const QString kFilterObject = QStringLiteral("filter");
const QString kQueryObject = QStringLiteral("query");

bool IsKnownField(int aFilterBy) {
    // This range check is what turns an unknown field value into fbAnyField in SetFilterBy and
    // FieldName.
    return aFilterBy >= fbAnyField && aFilterBy <= fbSite;
}

// The entries of a list lie apart in memory: asking for the lines of the entry some places ahead of
// aAt lets those reads overlap instead of waiting in turn.
template <typename TList> void PrefetchAhead(const TList& aList, std::size_t aAt) {
    constexpr std::size_t kAhead = 16;
    // Null slots are skipped, and the last 16 rows prefetch nothing. With 20 entries, row 3
    // prefetches row 19 and rows 4 onward prefetch none.
    if (aAt + kAhead < aList.size() && aList[aAt + kAhead]) {
        PrefetchEntryFields(*aList[aAt + kAhead]);
    }
}

// Sets the key of row aRow where the keys of rows before it were set, over the key there when there
// is one: a deque gives its room back when emptied, and filling megabytes of fresh memory for every
// build of a large list cost more in page faults than making the keys. Resize the keys to the rows
// set once done.
void SetDateKey(TFilter::TDateKeys& aKeys, std::size_t aRow, const TEntryDateKey& aKey) {
    // Rows are set in order from 0, so aRow is never more than one past the end.
    if (aRow < aKeys.size()) {
        aKeys[aRow] = aKey;
    } else {
        aKeys.push_back(aKey);
    }
}

// The date keys of aResults, in their order.
void MakeDateKeys(const std::deque<IEntryPtr>& aResults, TFilter::TDateKeys& aKeys) {
    const std::size_t count = aResults.size();
    for (std::size_t i = 0; i < count; ++i) {
        PrefetchAhead(aResults, i);
        // A null entry still gets a default key, so each key stays at its row's index.
        SetDateKey(aKeys, i, aResults[i] ? aResults[i]->DateKey() : TEntryDateKey());
    }
    // Cuts keys left over from a longer earlier list: 500 old keys and 300 results leave 300.
    aKeys.resize(count);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TFilterQuery::TFilterQuery(TFilter* aParentFitler)
    : fParentFitler(aParentFitler) {}

TVCriticalSection& TFilterQuery::Lock() const {
    // A query shares its filter's lock, so it must not outlive the filter that made it; the filter
    // owns its queries.
    return fParentFitler->CriticalSection();
}

int TFilterQuery::FilterBy() const {
    const TVLock lock(Lock());
    return fFilterBy;
}

void TFilterQuery::SetFilterBy(int aFilterBy) {
    const TVLock lock(Lock());
    fFilterBy = IsKnownField(aFilterBy) ? aFilterBy : fbAnyField;
}

bool TFilterQuery::IsNOT() const {
    const TVLock lock(Lock());
    return fNOT;
}

void TFilterQuery::SetIsNOT(bool aIsNOT) {
    const TVLock lock(Lock());
    fNOT = aIsNOT;
}

QString TFilterQuery::Text() const {
    const TVLock lock(Lock());
    return fText;
}

// Trimming and the slash test run before the lock, so the lock covers only the two stores.
void TFilterQuery::SetText(const QString& aText) {
    const QString text = aText.trimmed();
    // Only text of two or more characters that starts and ends with "/" is marked, so "/" alone is
    // not.
    const bool isRegEx =
        text.size() >= 2 && text.startsWith(QLatin1Char('/')) && text.endsWith(QLatin1Char('/'));
    const TVLock lock(Lock());
    fIsRegEx = isRegEx;
    // Other text is lowercased to match the lowercased field text that Passes searches.
    fText = isRegEx ? text : text.toLower();
}

bool TFilterQuery::IsRegEx() const {
    const TVLock lock(Lock());
    return fIsRegEx;
}

QString TFilterQuery::FieldName(int aFilterBy) {
    static const char* const kNames[] = {"any field", "date",     "caption", "price",
                                         "location",  "category", "site"};
    // The names are indexed by the field constant.
    return QString::fromLatin1(kNames[IsKnownField(aFilterBy) ? aFilterBy : fbAnyField]);
}

QString TFilterQuery::FieldText(IEntry& aEntry, int aFilterBy) {
    switch (aFilterBy) {
    case fbDate:
        return aEntry.GetDate();
    case fbCaption:
        return aEntry.GetName();
    case fbPrice:
        return StoreFloatToStr(aEntry.GetPrice());
    case fbLocation:
        return aEntry.GetLocationString();
    case fbCategory:
        return aEntry.GetCategoryString();
    case fbSite:
        return SiteSearchName(aEntry.GetFromSite());
    default:
        // fbAnyField, and any value the cases above miss, searches the entry's combined filter
        // text.
        return aEntry.GetActiveFilterSearchTextLazy();
    }
}

bool TFilterQuery::EntryPasses(IEntry& aEntry) const {
    const TVLock lock(Lock());
    return Passes(aEntry);
}

// Takes no lock; Reasons calls it under the filter's lock, and EntryPasses wraps it for other
// callers.
bool TFilterQuery::Passes(IEntry& aEntry) const {
    // For example, text "red" and caption "Red car" pass, or fail with NOT. An empty text is
    // contained in every field, so it passes every entry, or none with NOT.
    return FieldText(aEntry, fFilterBy).toLower().contains(fText) != fNOT;
}

QString TFilterQuery::Caption() const {
    const TVLock lock(Lock());
    QString text = fText;
    // A single "&" would mark a menu accelerator.
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    // For example, NOT with text "a&b" on the caption reads: not having "a&&b" in caption.
    return (fNOT ? QStringLiteral("not having ") : QStringLiteral("having ")) + QLatin1Char('"') + text +
           QLatin1Char('"') + QStringLiteral(" in ") + FieldName(fFilterBy);
}

void TFilterQuery::SaveToDB(TObjectsStorage& aStorage, qint32 aParentID) const {
    const TVLock lock(Lock());
    const qint32 id = aStorage.AddObject(kQueryObject, aParentID, QString(), true);
    aStorage.SetObjectProp(id, QStringLiteral("filter_by"), static_cast<qint32>(fFilterBy));
    aStorage.SetObjectProp(id, QStringLiteral("not"), fNOT);
    aStorage.SetObjectProp(id, QStringLiteral("text"), fText);
}

void TFilterQuery::LoadFromDB(TObjectsStorage& aStorage, qint32 aObjectID) {
    // Loading goes through the setters, so stored values meet the same rules: a filter_by of 99
    // becomes any field, and the text is trimmed and lowercased again.
    SetFilterBy(aStorage.GetObjectPropInt(aObjectID, QStringLiteral("filter_by"), fbAnyField));
    SetIsNOT(aStorage.GetObjectPropBool(aObjectID, QStringLiteral("not"), false));
    SetText(aStorage.GetObjectPropText(aObjectID, QStringLiteral("text")));
}

// ---------------------------------------------------------------------------------------------

TFilter::TFilter() = default;
TFilter::~TFilter() = default;

TEntryFailReasons TFilter::Reasons(IEntry& aEntry) const {
    TEntryFailReasons reasons;
    const bool visited = aEntry.GetVisited();
    // A visited entry shows whenever visited entries show, new or old.
    if (!(fShowVisitedResults && visited)) {
        const bool isNew = aEntry.GetNew();
        if (!fShowNewResults && isNew) {
            reasons.Include(efrNew);
        }
        if (!fShowOldResults && !isNew) {
            reasons.Include(efrOld);
        }
    }
    // A visited entry with visited hidden can fail as visited and also as new or old.
    if (!fShowVisitedResults && visited) {
        reasons.Include(efrVisited);
    }
    // With both flags set, every entry fails one of them.
    if (fShowOnlyRepliedToResults || fShowOnlyNotRepliedToResults) {
        const bool replied = aEntry.GetReplied();
        if (fShowOnlyRepliedToResults && !replied) {
            reasons.Include(efrNotRepliedTo);
        }
        if (fShowOnlyNotRepliedToResults && replied) {
            reasons.Include(efrRepliedTo);
        }
    }
    if (fTempQuery && !fTempQuery->Passes(aEntry)) {
        reasons.Include(efrQuery);
    }
    // A failing temporary query skips the loop, and the first failing query stops it, so efrQuery
    // is added at most once.
    if (!reasons.Contains(efrQuery)) {
        for (const auto& query : fQueries) {
            if (!query->Passes(aEntry)) {
                reasons.Include(efrQuery);
                break;
            }
        }
    }
    return reasons;
}

TEntryFailReasons TFilter::EntryPasses(IEntry& aEntry, bool aThreadSafe) {
    // aThreadSafe is false for a caller that already holds the filter's lock.
    std::unique_lock<TVCriticalSection> lock(fCriticalSection, std::defer_lock);
    if (aThreadSafe) {
        lock.lock();
    }
    return Reasons(aEntry);
}

void TFilter::Count(TEntryFailReasons aReasons) {
    // The replied reasons are not counted.
    fDiscardedResultsNew += aReasons.Contains(efrNew) ? 1 : 0;
    fDiscardedResultsOld += aReasons.Contains(efrOld) ? 1 : 0;
    fDiscardedResultsVisited += aReasons.Contains(efrVisited) ? 1 : 0;
    fDiscardedResultsQueries += aReasons.Contains(efrQuery) ? 1 : 0;
}

void TFilter::Execute(std::span<const IEntryPtr> aEntries) {
    const TVLock lock(fCriticalSection);
    // Taken before any entry is read: a change made while the keys are made moves it on.
    const quint64 revision = EntrySortFieldsRevision();
    // The counts are reset so they describe this build only.
    fResults.clear();
    fDiscardedResultsNew = 0;
    fDiscardedResultsOld = 0;
    fDiscardedResultsVisited = 0;
    fDiscardedResultsQueries = 0;
    for (std::size_t i = 0; i < aEntries.size(); ++i) {
        PrefetchAhead(aEntries, i);
        const IEntryPtr& entry = aEntries[i];
        if (!entry) {
            continue;
        }
        const TEntryFailReasons reasons = Reasons(*entry);
        if (reasons.IsEmpty()) {
            // Keys are built only while the last order came from ReorderResultsByDateKeys.
            if (fDateKeysWanted) {
                SetDateKey(fDateKeys, fResults.size(), entry->DateKey());
            }
            fResults.push_back(entry);
        } else {
            Count(reasons);
        }
    }
    if (fDateKeysWanted) {
        fDateKeys.resize(fResults.size());
    }
    // A list built without keys is marked as having none.
    fDateKeysKept = fDateKeysWanted;
    fDateKeysRevision = revision;
}

void TFilter::TryAddEntry(const IEntryPtr& aEntry, int aInsertAtPosition) {
    if (!aEntry) {
        return;
    }
    const TVLock lock(fCriticalSection);
    const TEntryFailReasons reasons = Reasons(*aEntry);
    if (!reasons.IsEmpty()) {
        Count(reasons);
        return;
    }
    // -1 inserts at the front, and 15 on a list of 10 appends.
    const auto position =
        std::clamp<qsizetype>(aInsertAtPosition, 0, static_cast<qsizetype>(fResults.size()));
    fResults.insert(fResults.begin() + position, aEntry);
    // The keys' revision stays that of the oldest key: a key made now is no older than it.
    if (fDateKeysKept) {
        // The key goes in at the same position, keeping keys and rows aligned.
        fDateKeys.insert(fDateKeys.begin() + position, aEntry->DateKey());
    }
}

void TFilter::SortResults(const TEntryComparer& aComparer) {
    const TVLock lock(fCriticalSection);
    std::stable_sort(fResults.begin(), fResults.end(),
                     [&aComparer](const IEntryPtr& a, const IEntryPtr& b) { return aComparer(a, b) < 0; });
    // A generic sort moves rows but not keys, so the keys no longer match the rows.
    DropDateKeys();
}

void TFilter::ReorderResults(const std::function<void(std::deque<IEntryPtr>& aResults)>& aReorder) {
    const TVLock lock(fCriticalSection);
    aReorder(fResults);
    DropDateKeys();
}

void TFilter::ReorderResultsByDateKeys(
    const std::function<void(std::deque<IEntryPtr>& aResults, TDateKeys& aKeys)>& aReorder) {
    const TVLock lock(fCriticalSection);
    const quint64 revision = EntrySortFieldsRevision();
    // Keys are remade when they were dropped, when an entry changed since they were made, or when
    // their count differs from the rows.
    if (!fDateKeysKept || revision != fDateKeysRevision || fDateKeys.size() != fResults.size()) {
        MakeDateKeys(fResults, fDateKeys);
        fDateKeysKept = true;
        fDateKeysRevision = revision;
    }
    // Set so that later builds keep making keys.
    fDateKeysWanted = true;
    // aReorder gets rows and keys aligned by index and must leave them aligned, since TryAddEntry
    // and later reorders rely on it.
    aReorder(fResults, fDateKeys);
}

void TFilter::DropDateKeys() {
    // Their room is given back when the list is built or the keys are made again, not in a sort.
    fDateKeysKept = false;
    // A list sorted by another column builds without them until it is sorted by date again.
    fDateKeysWanted = false;
}

TFilterQuery& TFilter::TempQuery() {
    const TVLock lock(fCriticalSection);
    if (!fTempQuery) {
        // Made lazily and owned by the filter. Posting moves this same object into the query list,
        // so a reference taken here then names the posted query.
        fTempQuery = std::make_unique<TFilterQuery>(this);
    }
    return *fTempQuery;
}

bool TFilter::HasTempQuery() const {
    const TVLock lock(fCriticalSection);
    return fTempQuery != nullptr;
}

void TFilter::PostTempQuery(bool aEnterCS) {
    std::unique_lock<TVCriticalSection> lock(fCriticalSection, std::defer_lock);
    if (aEnterCS) {
        lock.lock();
    }
    if (fTempQuery) {
        // After posting, the next TempQuery makes a fresh query.
        fQueries.push_back(std::move(fTempQuery));
    }
}

void TFilter::ClearTempQuery() {
    const TVLock lock(fCriticalSection);
    fTempQuery.reset();
}

void TFilter::DeleteQuery(const TFilterQuery* aQuery) {
    const TVLock lock(fCriticalSection);
    // Matches by address, and a pointer not in the list changes nothing.
    const auto found = std::find_if(fQueries.begin(), fQueries.end(),
                                    [aQuery](const auto& query) { return query.get() == aQuery; });
    if (found != fQueries.end()) {
        fQueries.erase(found);
    }
}

void TFilter::SaveToDB(TObjectsStorage& aStorage, qint32 aParentID) {
    const TVLock lock(fCriticalSection);
    const qint32 id = aStorage.AddObject(kFilterObject, aParentID, QString(), false);
    // Earlier query objects under the filter are deleted first, so the stored queries are exactly
    // those in fQueries.
    aStorage.DeleteObjects(kQueryObject, id, true);
    aStorage.SetObjectProp(id, QStringLiteral("show_new_results"), fShowNewResults);
    aStorage.SetObjectProp(id, QStringLiteral("show_old_results"), fShowOldResults);
    aStorage.SetObjectProp(id, QStringLiteral("show_visited_results"), fShowVisitedResults);
    aStorage.SetObjectProp(id, QStringLiteral("show_only_replied_to_results"), fShowOnlyRepliedToResults);
    aStorage.SetObjectProp(id, QStringLiteral("show_only_not_replied_to_results"),
                           fShowOnlyNotRepliedToResults);
    for (const auto& query : fQueries) {
        query->SaveToDB(aStorage, id);
    }
}

void TFilter::FromDB(TObjectsStorage& aStorage, qint32 aFilterObjectID) {
    const TVLock lock(fCriticalSection);
    const auto read = [&](const char* aName, bool& aFlag) {
        // The current value is the default, so a missing property keeps it.
        aFlag = aStorage.GetObjectPropBool(aFilterObjectID, QLatin1String(aName), aFlag);
    };
    read("show_new_results", fShowNewResults);
    read("show_old_results", fShowOldResults);
    read("show_visited_results", fShowVisitedResults);
    read("show_only_replied_to_results", fShowOnlyRepliedToResults);
    read("show_only_not_replied_to_results", fShowOnlyNotRepliedToResults);
    // Loaded queries are appended after any the filter already has. The lock is held here, so
    // PostTempQuery is told not to take it.
    for (const TDBObjectPtr& object : aStorage.GetObjects(kQueryObject, aFilterObjectID)) {
        TempQuery().LoadFromDB(aStorage, object->ID());
        PostTempQuery(false);
    }
}

// Takes a reference to the member so that the read happens under the lock.
bool TFilter::Flag(const bool& aFlag) const {
    const TVLock lock(fCriticalSection);
    return aFlag;
}

void TFilter::SetFlag(bool& aFlag, bool aValue) {
    const TVLock lock(fCriticalSection);
    aFlag = aValue;
}

bool TFilter::ShowNewResults() const {
    return Flag(fShowNewResults);
}
void TFilter::SetShowNewResults(bool aValue) {
    SetFlag(fShowNewResults, aValue);
}
bool TFilter::ShowOldResults() const {
    return Flag(fShowOldResults);
}
void TFilter::SetShowOldResults(bool aValue) {
    SetFlag(fShowOldResults, aValue);
}
bool TFilter::ShowVisitedResults() const {
    return Flag(fShowVisitedResults);
}
void TFilter::SetShowVisitedResults(bool aValue) {
    SetFlag(fShowVisitedResults, aValue);
}
bool TFilter::ShowOnlyRepliedToResults() const {
    return Flag(fShowOnlyRepliedToResults);
}
void TFilter::SetShowOnlyRepliedToResults(bool aValue) {
    SetFlag(fShowOnlyRepliedToResults, aValue);
}
bool TFilter::ShowOnlyNotRepliedToResults() const {
    return Flag(fShowOnlyNotRepliedToResults);
}
void TFilter::SetShowOnlyNotRepliedToResults(bool aValue) {
    SetFlag(fShowOnlyNotRepliedToResults, aValue);
}

int TFilter::ResultsCount() const {
    const TVLock lock(fCriticalSection);
    return static_cast<int>(fResults.size());
}
int TFilter::DiscardedResultsNew() const {
    const TVLock lock(fCriticalSection);
    return fDiscardedResultsNew;
}
int TFilter::DiscardedResultsOld() const {
    const TVLock lock(fCriticalSection);
    return fDiscardedResultsOld;
}
int TFilter::DiscardedResultsVisited() const {
    const TVLock lock(fCriticalSection);
    return fDiscardedResultsVisited;
}
int TFilter::DiscardedResultsQueries() const {
    const TVLock lock(fCriticalSection);
    return fDiscardedResultsQueries;
}
