#include "uEntryDateKey.h"

namespace {

// Day 0 of the stored date-time form.
const QDate kOleEpoch(1899, 12, 30);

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
