#include "uResultsSort.h"

#include "uFilter.h"
#include "uOleDate.h"
#include "uResultsColumns.h"
#include "uSearch.h"

#include <algorithm>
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
    bool operator<(const TDateKey& aOther) const {
        return std::tie(IsNew, Date, Id) < std::tie(aOther.IsNew, aOther.Date, aOther.Id);
    }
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
        const TDayAndMonthDays days(aContext.Today);
        SortByKeys(
            aResults, [&days](const IEntry& e) { return MakeDateKey(e, days); }, ascending);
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
