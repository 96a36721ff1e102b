// Date-times as stored files hold them: the OLE Automation date, a day count since 30 December 1899
// with the time of day as its fraction, in local wall-clock time.
#pragma once

#include <QDateTime>

// The day count of a local date-time, to the millisecond. An invalid date-time gives 0.
double DateTimeToOleDate(const QDateTime& aDateTime);
// The whole day count of a date (a date alone involves no time zone). An invalid date gives 0.
double DateToOleDate(const QDate& aDate);
// The local date-time of a day count, rounded to the millisecond. For days before the epoch the
// fraction still counts forward from midnight (-1.25 is 29 December 1899, 06:00). A value outside
// the years 100 to 9999, or not a number, gives an invalid QDateTime.
QDateTime OleDateToDateTime(double aOleDate);
