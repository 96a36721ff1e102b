/*
 * Gives each day and month without a year its year for a given today, and tables the day counts of
 * every such pair.
 */
#include "uEntryDateKey.h"

#include "uOleDate.h"

QDate DayAndMonthDate(int aMonth, int aDay, const QDate& aToday) {
    // With today in March, month 5 takes last year's date and month 4 this year's.
    const int year = aMonth > aToday.month() + 1 ? aToday.year() - 1 : aToday.year();
    return QDate(year, aMonth, aDay);
}

TDayAndMonthDays::TDayAndMonthDays(const QDate& aToday) {
    for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= 31; ++day) {
            fDays[month][day] = DateToOleDate(DayAndMonthDate(month, day, aToday));
        }
    }
}
