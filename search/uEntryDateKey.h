// What the date order of the results list reads from an entry, made once and kept beside the entry's
// row of a visible list, so that sorting 100,000 rows by date does not read 100,000 entries spread
// over tens of megabytes again for every click on the column.
//
// A date given as day and month only takes its year from today's date, so the key keeps the day and
// month and the sort looks the day count up for its own today (TDayAndMonthDays).
#pragma once

#include "uEntry.h"

#include <QDate>
#include <QtGlobal>

// The date a day and month without a year stand for on aToday: in that year, or the year before when
// the month lies more than one month after today's. Invalid where they make no date.
QDate DayAndMonthDate(int aMonth, int aDay, const QDate& aToday);

// The day counts (the stored date-time form) of every day and month a date text can give, in the
// year they take for one today: that year, or the year before when the month lies more than one
// month after today's. 0 where day and month make no date.
class TDayAndMonthDays {
public:
    explicit TDayAndMonthDays(const QDate& aToday);
    double Days(int aMonth, int aDay) const {
        return aMonth >= 1 && aMonth <= 12 && aDay >= 1 && aDay <= 31 ? fDays[aMonth][aDay] : 0;
    }

private:
    double fDays[13][32] = {};
};

// One entry's date key (IEntry::DateKey): whether it is new, its date, and its numeric id (0
// without one). The date is the entry's local date-time when it has one after day 0 and a date
// text (0 without the text); otherwise its day and month, which make 0 where they make no date (an
// empty text splits into month and day 0). Where the date comparison gives 0 for lack of a date
// (none could be made) or of ids (not both have one), any place is consistent with it; the key puts
// such entries with the date 0 and before the entries with an id.
//
// The key also holds the entry's price: the list keeps the keys beside its rows, and the sort by
// price orders them by it without reading the entries either.
struct TEntryDateKey {
    // The day count, when the date does not come from day and month.
    double Date = 0;
    qint64 Id = 0;
    double Price = 0;
    // Outside 1 to 12 and 1 to 31 kept as 0: such a day and month make no date either way.
    qint8 Month = 0;
    qint8 Day = 0;
    bool FromDayAndMonth = false;
    bool IsNew = false;

    static TEntryDateKey OfDate(bool aIsNew, qint64 aId, double aDate) {
        return {aDate, aId > 0 ? aId : 0, 0, 0, 0, false, aIsNew};
    }
    static TEntryDateKey OfDayAndMonth(bool aIsNew, qint64 aId, int aMonth, int aDay) {
        return {0, aId > 0 ? aId : 0, 0, InRange(aMonth, 12), InRange(aDay, 31), true, aIsNew};
    }

    // The date the entry sorts by for the today aDays was made for.
    double DayCount(const TDayAndMonthDays& aDays) const {
        return FromDayAndMonth ? aDays.Days(Month, Day) : Date;
    }
    bool operator==(const TEntryDateKey&) const = default;

private:
    static qint8 InRange(int aValue, int aLast) {
        return aValue >= 1 && aValue <= aLast ? static_cast<qint8>(aValue) : qint8(0);
    }
};
