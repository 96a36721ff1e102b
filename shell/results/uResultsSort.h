// The sort orders of the results: one comparison per sortable column (date, caption, price,
// location, category) and the sort of a search's visible list by one of them.
//
// The comparisons are not a strict weak order (a date that cannot be made compares equal to every
// other entry; numeric ids only break ties where both entries have one), which std::sort cannot
// take. The sort therefore makes each entry's key once and orders by the keys with std::stable_sort:
// wherever the comparison is consistent the order is the same, and equal keys keep their order.
#pragma once

#include "uClock.h"
#include "uEntry.h"

#include <QDate>
#include <deque>
#include <optional>

class TSearch;

// What every comparison needs besides the two entries: the direction (the ascending result is
// negated when descending) and today's date, which gives dates without a year their year.
struct TSortContext {
    bool Ascending = false;
    QDate Today = Clock()->Now().date();
};

// -1, 0 or 1 as aLeft sorts before, with or after aRight.
using TEntryCompareFunc = int (*)(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext);

int CompareDate(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext);
// Titles, location and category texts compare by their UTF-16 code units, case-sensitive.
int CompareCaption(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext);
int ComparePrice(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext);
int CompareLocation(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext);
int CompareCategory(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext);
// The comparison of column 2 (date) to 6 (category); nullptr for every other column.
TEntryCompareFunc GetCurrentCompareFunc(int aColumn);
// Searches by their stored order number, smaller first.
int CompareSearchOrder(const TSearch& aLeft, const TSearch& aRight);

// The date an entry sorts by, as a day count (the stored date-time form): 0 without a date text;
// its local date-time when it has one; else its day and month in today's year, or in the year
// before when the month lies more than one month after today's. Nothing when day and month make
// no date.
std::optional<double> DateSortKey(const IEntry& aEntry, const QDate& aToday);

// Sorts aResults by column aColumn (2 to 6) with keys made once per entry, stably; other columns
// leave it as it is.
void SortEntries(std::deque<IEntryPtr>& aResults, int aColumn, const TSortContext& aContext);
// Sorts aSearch's visible list (under its data lock, then the filter's lock).
void SortSearchResults(TSearch& aSearch, int aColumn, const TSortContext& aContext);
