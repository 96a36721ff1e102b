#include "uResultsSort.h"

#include "uFilter.h"
#include "uOleDate.h"
#include "uResultsColumns.h"
#include "uSearch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Day 0 of the stored date-time form.
const QDate kOleEpoch(1899, 12, 30);

template <typename T> int Order(const T& aLeft, const T& aRight) {
    if (aLeft < aRight) {
        return -1;
    }
    return aRight < aLeft ? 1 : 0;
}

int Directed(int aAscendingResult, const TSortContext& aContext) {
    return aContext.Ascending ? aAscendingResult : -aAscendingResult;
}

int CompareTexts(const QString& aLeft, const QString& aRight, const TSortContext& aContext) {
    const int order = QString::compare(aLeft, aRight, Qt::CaseSensitive);
    return Directed(order < 0 ? -1 : (order > 0 ? 1 : 0), aContext);
}

// What the date order looks at, made once per entry. Where the comparison gives 0 for lack of a
// date (no date could be made) or of ids (not both have one), any place is consistent with it; the
// key puts such entries with the date 0 and before the entries with an id.
struct TDateKey {
    bool IsNew;
    double Date;
    qint64 Id;
};

// A date key with the entry's place in the list, plain data so that sorting moves no owning
// pointers. The place breaks ties: with it no two keys are equal, so an unstable sort gives
// exactly the stable order, and needs no buffer of its own.
struct TIndexedDateKey {
    double Date;
    qint64 Id;
    quint32 Index;
    bool IsNew;
};

// Ascending by key, equal keys in list order.
bool DateBefore(const TIndexedDateKey& a, const TIndexedDateKey& b) {
    if (a.IsNew != b.IsNew) {
        return b.IsNew;
    }
    if (a.Date < b.Date || b.Date < a.Date) {
        return a.Date < b.Date;
    }
    if (a.Id != b.Id) {
        return a.Id < b.Id;
    }
    return a.Index < b.Index;
}

// Descending by key, equal keys still in list order.
bool DateAfter(const TIndexedDateKey& a, const TIndexedDateKey& b) {
    if (a.IsNew != b.IsNew) {
        return a.IsNew;
    }
    if (a.Date < b.Date || b.Date < a.Date) {
        return b.Date < a.Date;
    }
    if (a.Id != b.Id) {
        return b.Id < a.Id;
    }
    return a.Index < b.Index;
}

// The same order packed into two numbers compared as one 128-bit number, which is what nearly every
// list allows: the flag and the date (never negative, so its bits order as the number does) in
// High, the id and the list place in Low. For a descending sort both are turned over except the
// place, so that equal keys still keep their order.
struct TPackedDateKey {
    quint64 High;
    quint64 Low;
};

// The day counts of every day and month a date text can give, in the year DateSortKey gives them
// for one today (0 where they make no date), made once per sort so that no date is made per entry.
class TDayAndMonthDays {
public:
    explicit TDayAndMonthDays(const QDate& aToday) {
        for (int month = 1; month <= 12; ++month) {
            const int year = month > aToday.month() + 1 ? aToday.year() - 1 : aToday.year();
            for (int day = 1; day <= 31; ++day) {
                const QDate date(year, month, day);
                fDays[month][day] = date.isValid() ? static_cast<double>(kOleEpoch.daysTo(date)) : 0;
            }
        }
    }
    double Days(int aMonth, int aDay) const {
        return aMonth >= 1 && aMonth <= 12 && aDay >= 1 && aDay <= 31 ? fDays[aMonth][aDay] : 0;
    }

private:
    double fDays[13][32] = {};
};

// DateSortKey(aEntry).value_or(0) without making a date: a day and month that make none give 0 as
// an empty date text does (which splits into month and day 0), so the text is only looked at when
// the local date-time would decide.
TDateKey MakeDateKey(const IEntry& aEntry, const TDayAndMonthDays& aDays) {
    const qint64 id = aEntry.GetCraigsID();
    TDateKey key{aEntry.GetNew(), 0, id > 0 ? id : 0};
    const QDateTime localDateTime = aEntry.GetLocalDateTime();
    const double local = localDateTime.isValid() ? DateTimeToOleDate(localDateTime) : 0;
    if (local > 0) {
        key.Date = aEntry.GetDate().isEmpty() ? 0 : local;
    } else {
        key.Date = aDays.Days(aEntry.GetMonth(), aEntry.GetDay());
    }
    return key;
}

// Keys of aResults by aMakeKey, sorted stably in the direction asked, then put back. The keyed
// list is kept for the next sort (emptied, its room kept): filling several megabytes of fresh
// memory for every sort of 100,000 results cost more in page faults than the sort itself.
template <typename TMakeKey>
void SortByKeys(std::deque<IEntryPtr>& aResults, const TMakeKey& aMakeKey, bool aAscending) {
    using TKey = decltype(aMakeKey(std::declval<const IEntry&>()));
    struct TKeyed {
        TKey Key;
        IEntryPtr Entry;
    };
    static thread_local std::vector<TKeyed> keyed;
    keyed.clear();
    keyed.reserve(aResults.size());
    for (IEntryPtr& entry : aResults) {
        TKey key = aMakeKey(*entry);
        keyed.push_back({std::move(key), std::move(entry)});
    }
    if (aAscending) {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const TKeyed& a, const TKeyed& b) { return a.Key < b.Key; });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const TKeyed& a, const TKeyed& b) { return b.Key < a.Key; });
    }
    auto target = aResults.begin();
    for (TKeyed& item : keyed) {
        *target++ = std::move(item.Entry);
    }
    // The keys (texts among them) go; the room stays.
    keyed.clear();
}

// Asks for the cache lines of an entry that its date key reads: the first (the entry's table
// pointer) and the last two (its dates, id and flags). Only a hint: a prefetch never faults, and
// an entry laid out otherwise is merely not helped.
void PrefetchEntry(const IEntry& aEntry) {
    const char* const start = reinterpret_cast<const char*>(&aEntry);
    __builtin_prefetch(start);
    __builtin_prefetch(start + sizeof(TEntry) - 128);
    __builtin_prefetch(start + sizeof(TEntry) - 64);
}

// Sorts aKeys stably by aLess, with aBuffer as room; the caller keeps the buffer between sorts so
// that its memory is not new (and faulted in) every time. A bottom-up merge sort: the entries of
// one day usually come in id order, and runs already in order are copied, not merged.
template <typename T, typename TLess>
void MergeSort(std::vector<T>& aKeys, std::vector<T>& aBuffer, const TLess& aLess) {
    const std::size_t n = aKeys.size();
    constexpr std::size_t kRun = 32;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t end = std::min(start + kRun, n);
        for (std::size_t i = start + 1; i < end; ++i) {
            const T key = aKeys[i];
            std::size_t j = i;
            for (; j > start && aLess(key, aKeys[j - 1]); --j) {
                aKeys[j] = aKeys[j - 1];
            }
            aKeys[j] = key;
        }
    }
    if (aBuffer.size() < n) {
        aBuffer.resize(n);
    }
    T* from = aKeys.data();
    T* to = aBuffer.data();
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t low = 0; low < n; low += 2 * width) {
            const std::size_t middle = std::min(low + width, n);
            const std::size_t high = std::min(low + 2 * width, n);
            if (middle == high || !aLess(from[middle], from[middle - 1])) {
                std::copy(from + low, from + high, to + low);
                continue;
            }
            std::size_t left = low;
            std::size_t right = middle;
            T* out = to + low;
            while (left < middle && right < high) {
                // Equal keys take the left one first: the merge keeps their order.
                const bool takeRight = aLess(from[right], from[left]);
                *out++ = takeRight ? from[right] : from[left];
                right += takeRight ? 1 : 0;
                left += takeRight ? 0 : 1;
            }
            out = std::copy(from + left, from + middle, out);
            std::copy(from + right, from + high, out);
        }
        std::swap(from, to);
    }
    if (from != aKeys.data()) {
        std::copy(from, from + n, aKeys.data());
    }
}

// Puts aResults in the order of aKeys' places (Index) and gives the room back to the next sort.
template <typename TKeys, typename TPlace>
void PutInOrder(std::deque<IEntryPtr>& aResults, std::vector<IEntryPtr>& aEntries, const TKeys& aKeys,
                const TPlace& aPlace) {
    auto target = aResults.begin();
    for (const auto& key : aKeys) {
        *target++ = std::move(aEntries[aPlace(key)]);
    }
    aEntries.clear();
}

// Sorts by the date keys. The keys and the entries' copy are kept for the next sort (emptied,
// their room kept): the fresh memory of a sort's buffers cost more in page faults than the sort.
void SortByDate(std::deque<IEntryPtr>& aResults, const TDayAndMonthDays& aDays, bool aAscending) {
    static thread_local std::vector<TIndexedDateKey> keys;
    static thread_local std::vector<TPackedDateKey> packed;
    static thread_local std::vector<TPackedDateKey> buffer;
    static thread_local std::vector<IEntryPtr> entries;
    const std::size_t count = aResults.size();
    keys.clear();
    packed.clear();
    entries.clear();
    entries.reserve(count);
    for (IEntryPtr& entry : aResults) {
        entries.push_back(std::move(entry));
    }
    int placeBits = 0;
    while (placeBits < 32 && (quint64(1) << placeBits) < count) {
        ++placeBits;
    }
    const quint64 maxId = placeBits == 0 ? ~quint64(0) : (quint64(1) << (64 - placeBits)) - 1;
    const quint64 placeMask = (quint64(1) << placeBits) - 1;
    const quint64 turn = aAscending ? 0 : ~quint64(0);

    // The entries lie apart in memory and each key reads a few of an entry's cache lines: asking for
    // the lines of entries some places ahead lets those reads overlap instead of waiting in turn.
    constexpr std::size_t kAhead = 16;
    packed.reserve(count);
    bool packs = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            PrefetchEntry(*entries[i + kAhead]);
        }
        const TDateKey key = MakeDateKey(*entries[i], aDays);
        const quint64 id = static_cast<quint64>(key.Id);
        if (std::signbit(key.Date) || std::isnan(key.Date) || id > maxId) {
            packs = false;
            break;
        }
        const quint64 high = (quint64(key.IsNew) << 63) | std::bit_cast<quint64>(key.Date);
        packed.push_back({high ^ turn, (((id ^ turn) & maxId) << placeBits) | i});
    }
    if (packs) {
        MergeSort(packed, buffer, [](const TPackedDateKey& a, const TPackedDateKey& b) {
            return a.High != b.High ? a.High < b.High : a.Low < b.Low;
        });
        PutInOrder(aResults, entries, packed,
                   [placeMask](const TPackedDateKey& aKey) { return aKey.Low & placeMask; });
        packed.clear();
        return;
    }

    // Keys that do not pack (a date before day 0, an id too large to share a number with the place).
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TDateKey key = MakeDateKey(*entries[i], aDays);
        keys.push_back({key.Date, key.Id, static_cast<quint32>(i), key.IsNew});
    }
    if (aAscending) {
        std::sort(keys.begin(), keys.end(),
                  [](const TIndexedDateKey& a, const TIndexedDateKey& b) { return DateBefore(a, b); });
    } else {
        std::sort(keys.begin(), keys.end(),
                  [](const TIndexedDateKey& a, const TIndexedDateKey& b) { return DateAfter(a, b); });
    }
    PutInOrder(aResults, entries, keys, [](const TIndexedDateKey& aKey) { return aKey.Index; });
    keys.clear();
}

} // namespace

std::optional<double> DateSortKey(const IEntry& aEntry, const QDate& aToday) {
    if (aEntry.GetDate().isEmpty()) {
        return 0.0;
    }
    const double local = DateTimeToOleDate(aEntry.GetLocalDateTime());
    if (local > 0) {
        return local;
    }
    const int month = aEntry.GetMonth();
    const int year = month > aToday.month() + 1 ? aToday.year() - 1 : aToday.year();
    const QDate date(year, month, aEntry.GetDay());
    if (!date.isValid()) {
        return std::nullopt;
    }
    // A date alone is a whole day count; no time zone is involved.
    return static_cast<double>(kOleEpoch.daysTo(date));
}

int CompareDate(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext) {
    const std::optional<double> left = DateSortKey(aLeft, aContext.Today);
    const std::optional<double> right = DateSortKey(aRight, aContext.Today);
    if (!left || !right) {
        return 0;
    }
    int order = 0;
    if (aLeft.GetNew() != aRight.GetNew()) {
        order = aLeft.GetNew() ? 1 : -1;
    } else if (*left != *right) {
        order = *left > *right ? 1 : -1;
    } else {
        const qint64 leftId = aLeft.GetCraigsID();
        const qint64 rightId = aRight.GetCraigsID();
        if (leftId > 0 && rightId > 0 && leftId != rightId) {
            order = leftId < rightId ? -1 : 1;
        }
    }
    return Directed(order, aContext);
}

int CompareCaption(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext) {
    return CompareTexts(aLeft.GetName(), aRight.GetName(), aContext);
}

int ComparePrice(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext) {
    return Directed(Order(aLeft.GetPrice(), aRight.GetPrice()), aContext);
}

int CompareLocation(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext) {
    return CompareTexts(aLeft.GetLocationString(), aRight.GetLocationString(), aContext);
}

int CompareCategory(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext) {
    return CompareTexts(aLeft.GetCategoryString(), aRight.GetCategoryString(), aContext);
}

TEntryCompareFunc GetCurrentCompareFunc(int aColumn) {
    switch (aColumn) {
    case rcDate:
        return &CompareDate;
    case rcCaption:
        return &CompareCaption;
    case rcPrice:
        return &ComparePrice;
    case rcLocation:
        return &CompareLocation;
    case rcCategory:
        return &CompareCategory;
    default:
        return nullptr;
    }
}

int CompareSearchOrder(const TSearch& aLeft, const TSearch& aRight) {
    return Order(aLeft.Order(), aRight.Order());
}

void SortEntries(std::deque<IEntryPtr>& aResults, int aColumn, const TSortContext& aContext) {
    const bool ascending = aContext.Ascending;
    switch (aColumn) {
    case rcDate: {
        SortByDate(aResults, TDayAndMonthDays(aContext.Today), ascending);
        break;
    }
    case rcCaption:
        SortByKeys(
            aResults, [](const IEntry& e) { return e.GetName(); }, ascending);
        break;
    case rcPrice:
        // A price that is not a number would be equal to every other; it sorts as 0.
        SortByKeys(
            aResults, [](const IEntry& e) { return std::isnan(e.GetPrice()) ? 0.0 : e.GetPrice(); },
            ascending);
        break;
    case rcLocation:
        SortByKeys(
            aResults, [](const IEntry& e) { return e.GetLocationString(); }, ascending);
        break;
    case rcCategory:
        SortByKeys(
            aResults, [](const IEntry& e) { return e.GetCategoryString(); }, ascending);
        break;
    default:
        break;
    }
}

void SortSearchResults(TSearch& aSearch, int aColumn, const TSortContext& aContext) {
    const TVLock lock(aSearch.CriticalSection());
    aSearch.Filter().ReorderResults(
        [aColumn, &aContext](std::deque<IEntryPtr>& aResults) { SortEntries(aResults, aColumn, aContext); });
}
