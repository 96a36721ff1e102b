#include "uEntryDateKey.h"

#include "uOleDate.h"

namespace {

// Day 0 of the stored date-time form.
const QDate kOleEpoch(1899, 12, 30);

qint8 InRange(int aValue, int aLast) {
    return aValue >= 1 && aValue <= aLast ? static_cast<qint8>(aValue) : qint8(0);
}

} // namespace

TDayAndMonthDays::TDayAndMonthDays(const QDate& aToday) {
    for (int month = 1; month <= 12; ++month) {
        const int year = month > aToday.month() + 1 ? aToday.year() - 1 : aToday.year();
        for (int day = 1; day <= 31; ++day) {
            const QDate date(year, month, day);
            fDays[month][day] = date.isValid() ? static_cast<double>(kOleEpoch.daysTo(date)) : 0;
        }
    }
}

TEntryDateKey MakeEntryDateKey(const IEntry& aEntry) {
    TEntryDateKey key;
    key.IsNew = aEntry.GetNew();
    const qint64 id = aEntry.GetCraigsID();
    key.Id = id > 0 ? id : 0;
    const QDateTime localDateTime = aEntry.GetLocalDateTime();
    const double local = localDateTime.isValid() ? DateTimeToOleDate(localDateTime) : 0;
    if (local > 0) {
        // The text is only looked at where the local date-time would decide: without one the
        // entry has no date.
        key.Date = aEntry.GetDate().isEmpty() ? 0 : local;
    } else {
        // An empty date text splits into month and day 0, which make no date: 0 as well.
        key.FromDayAndMonth = true;
        key.Month = InRange(aEntry.GetMonth(), 12);
        key.Day = InRange(aEntry.GetDay(), 31);
    }
    return key;
}
