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

TDateKey MakeDateKey(const IEntry& aEntry, const QDate& aToday) {
    const qint64 id = aEntry.GetCraigsID();
    return {aEntry.GetNew(), DateSortKey(aEntry, aToday).value_or(0), id > 0 ? id : 0};
}

// Keys of aResults by aMakeKey, sorted stably in the direction asked, then put back.
template <typename TMakeKey>
void SortByKeys(std::deque<IEntryPtr>& aResults, const TMakeKey& aMakeKey, bool aAscending) {
    using TKey = decltype(aMakeKey(std::declval<const IEntry&>()));
    std::vector<std::pair<TKey, IEntryPtr>> keyed;
    keyed.reserve(aResults.size());
    for (IEntryPtr& entry : aResults) {
        TKey key = aMakeKey(*entry);
        keyed.emplace_back(std::move(key), std::move(entry));
    }
    if (aAscending) {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return b.first < a.first; });
    }
    auto target = aResults.begin();
    for (auto& [key, entry] : keyed) {
        *target++ = std::move(entry);
    }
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
        const QDate today = aContext.Today;
        SortByKeys(
            aResults, [&today](const IEntry& e) { return MakeDateKey(e, today); }, ascending);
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
