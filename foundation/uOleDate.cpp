/*
 * Converts between Qt dates and OLE day counts measured from kEpoch in local wall-clock time, with
 * the time of day as the fraction's size. Before the epoch the fraction is taken away from the
 * negative day count, so each direction mirrors the other: 29 December 1899 06:00 gives -1 - 0.25
 * = -1.25, and reading -1.25 gives day -1 and 0.25 of a day.
 */
#include "uOleDate.h"

#include <cmath>

namespace {
constexpr qint64 kMsPerDay = 86400000;
const QDate kEpoch(1899, 12, 30);
constexpr double kMinOleDate = -657434; // 1 January 100
constexpr double kMaxOleDate = 2958466; // 1 January 10000
} // namespace

double DateTimeToOleDate(const QDateTime& aDateTime) {
    if (!aDateTime.isValid()) {
        return 0;
    }
    const QDateTime local = aDateTime.toLocalTime();
    const double days = static_cast<double>(kEpoch.daysTo(local.date()));
    const double fraction = static_cast<double>(local.time().msecsSinceStartOfDay()) / kMsPerDay;
    // The fraction grows away from zero on both sides, so a day count and its time of day can be
    // split again by truncation.
    return days >= 0 ? days + fraction : days - fraction;
}

double DateToOleDate(const QDate& aDate) {
    return aDate.isValid() ? static_cast<double>(kEpoch.daysTo(aDate)) : 0;
}

QDateTime OleDateToDateTime(double aOleDate) {
    if (!std::isfinite(aOleDate) || aOleDate < kMinOleDate || aOleDate >= kMaxOleDate) {
        return {};
    }
    qint64 days = static_cast<qint64>(std::trunc(aOleDate));
    qint64 ms = std::llround(std::fabs(aOleDate - static_cast<double>(days)) * kMsPerDay);
    // Rounding to the millisecond can reach a whole day (0.9999999999 gives 86400000 ms); that day
    // moves into the day count so QTime gets a valid time.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += aOleDate >= 0 ? 1 : -1;
    }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)),
                     Qt::LocalTime);
}
