// Date and time routines of the script library. TDateTime is Delphi's day count since 30 December
// 1899 with the time of day as its fraction; texts use the formats of the United States ("2/3/2024",
// "1:05:09 PM") on every machine.
#include "uOleDate.h"
#include "uScriptErrors.h"
#include "uScriptLibrary.h"
#include "uScriptLimits.h"
#include "uScriptRuntime.h"
#include "uScriptText.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>
#include <cmath>
#include <limits>

namespace {

const QDate kEpoch(1899, 12, 30);
const char* const kShortDate = "m/d/yyyy";
const char* const kLongDate = "dddd, mmmm d, yyyy";
const char* const kShortTime = "h:nn AMPM";
const char* const kLongTime = "h:nn:ss AMPM";

struct TParts {
    QDate Date;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Msec = 0;
    bool HasTime = false;
};

// Whole days come from truncating toward zero and the time of day from the distance to that day,
// so negative values keep a positive time of day: -1.25 is the day before day zero at 6:00.
// Non-finite values, and values whose magnitude is past the fixed bound, raise EConvertError
// before any date arithmetic runs.
TParts Split(double aValue) {
    if (!std::isfinite(aValue) || std::fabs(aValue) > 2958466.0) {
        ScriptRaise(QStringLiteral("EConvertError"), QStringLiteral("Invalid date-time value"));
    }
    TParts parts;
    const double days = std::trunc(aValue);
    // The time of day is rounded to whole milliseconds: a fraction of 0.5 gives 43200000, which
    // the lines below split into 12:00:00.000.
    qint64 ms = qint64(std::llround(std::fabs(aValue - days) * 86400000.0));
    qint64 dayCount = qint64(days);
    // For example, 0.99999999999 rounds to a full 86400000 ms, so it becomes day 1 at 0:00:00.000.
    // A negative value moves one day further below zero instead.
    if (ms >= 86400000) { // rounding reached the next midnight
        ms -= 86400000;
        dayCount += aValue < 0 ? -1 : 1;
    }
    // HasTime is false only when the rounded time is exactly midnight. The "c" format uses this to
    // leave the time out.
    parts.Date = kEpoch.addDays(dayCount);
    parts.HasTime = ms != 0;
    parts.Hour = int(ms / 3600000);
    parts.Minute = int(ms / 60000 % 60);
    parts.Second = int(ms / 1000 % 60);
    parts.Msec = int(ms % 1000);
    return parts;
}

// Join is the inverse of Split. The fraction is added on or after day zero and subtracted before
// it, so the day before day zero at 6:00 becomes -1 - 0.25 = -1.25, and Split reads that back to
// the same parts.
double Join(const QDate& aDate, qint64 aMsecOfDay) {
    const double days = double(kEpoch.daysTo(aDate));
    const double fraction = double(aMsecOfDay) / 86400000.0;
    return days >= 0 ? days + fraction : days - fraction;
}

// Pads with zeros to at least aWidth digits and never cuts digits off: Padded(7, 2) is "07", and
// Padded(123, 2) stays "123".
QString Padded(int aValue, int aWidth) {
    return QString::number(aValue).rightJustified(aWidth, QLatin1Char('0'));
}

// Counts how many times the character at aPos repeats (ignoring case), up to aMost: a run is
// read a few characters at a time, so counting it all each time would take the square of its length.
int RunLength(const QString& aFormat, qsizetype aPos, int aMost) {
    const QChar c = aFormat.at(aPos).toLower();
    int count = 0;
    while (count < aMost && aPos + count < aFormat.size() && aFormat.at(aPos + count).toLower() == c) {
        ++count;
    }
    return count;
}

// How often a growing text asks the run for room: every so many characters, the next so many.
constexpr qsizetype kFormatChunk = qsizetype{64} << 10;

// Declared ahead because Format and FormatPart call each other.
QString Format(TScriptRun& aRun, const QString& aFormat, const TParts& aParts, int aDepth = 0);

// Formats one of the four fixed formats one level deeper. Format returns an empty text past depth
// 2, which bounds recursion through parts that name other parts.
QString FormatPart(TScriptRun& aRun, const char* aFormat, const TParts& aParts, int aDepth) {
    return Format(aRun, QString::fromLatin1(aFormat), aParts, aDepth + 1);
}

QString Format(TScriptRun& aRun, const QString& aFormat, const TParts& aParts, int aDepth) {
    static const char* const kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kDayLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    static const char* const kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* const kMonthLong[] = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
    if (aDepth > 2) {
        return QString();
    }
    // The format's letters, looked at ignoring case (a copy as long as the format, counted).
    aRun.CheckStringLength(aFormat.size());
    aRun.Work(aFormat.size());
    const QString lower = aFormat.toLower();
    // An AM/PM marker anywhere in the format switches every hour in it to the 12-hour clock: hour
    // 0 shows as 12 and hour 13 as 1.
    const bool twelveHour = lower.contains(QStringLiteral("am/pm")) ||
                            lower.contains(QStringLiteral("a/p")) || lower.contains(QStringLiteral("ampm"));
    // Qt numbers Monday 1 through Sunday 7, so the remainder turns Sunday into 0 to index the
    // day-name tables.
    const int dayOfWeek = aParts.Date.dayOfWeek() % 7; // Sunday first
    // The standard parts ("c" is the short date and the long time) are made once per call, however
    // often the format names them.
    QHash<const char*, QString> parts;
    // The cache is keyed by the address of the format constant, not its text. So each of
    // kShortDate, kLongDate, kShortTime and kLongTime is formatted at most once per call.
    const auto part = [&](const char* aPart) -> const QString& {
        auto found = parts.find(aPart);
        if (found == parts.end()) {
            found = parts.insert(aPart, FormatPart(aRun, aPart, aParts, aDepth));
        }
        return *found;
    };
    QString result;
    bool afterHour = false;
    qsizetype i = 0;
    // No length check is made until the result reaches one chunk. After that, each check asks for
    // one chunk beyond the current length.
    qsizetype checkedUpTo = kFormatChunk;
    qsizetype written = 0;
    TScriptWork work(&aRun);
    while (i < aFormat.size()) {
        // A short format part can stand for a long text ("c", "dddddd"), so a long text asks for
        // room as it grows, a chunk ahead; every part, even one that writes nothing (an empty
        // quoted text), counts as work with what it wrote.
        if (result.size() >= checkedUpTo) {
            checkedUpTo = result.size() + kFormatChunk;
            aRun.CheckStringLength(checkedUpTo);
        }
        // Charges one unit for this step plus the characters the previous step appended. Flush
        // after the loop hands over whatever is still pending.
        work.Step(1 + result.size() - written);
        written = result.size();
        const QChar c = aFormat.at(i);
        const QChar l = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // An unclosed quote takes the rest of the format as literal text: "'abc" yields "abc".
            const qsizetype end = aFormat.indexOf(c, i + 1);
            const qsizetype length = (end < 0 ? aFormat.size() : end) - i - 1;
            aRun.CheckStringLength(result.size() + length);
            result += QStringView(aFormat).sliced(i + 1, length);
            i = end < 0 ? aFormat.size() : end + 1;
            continue;
        }
        // The case of the first letter decides the case of the marker: "AM/PM" and "Am/pm" both
        // give "AM" or "PM", while "am/pm" gives "am" or "pm".
        if (l == QLatin1Char('a') && lower.mid(i, 5) == QStringLiteral("am/pm")) {
            const QString text = aParts.Hour < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            result += c.isUpper() ? text.toUpper() : text;
            i += 5;
            continue;
        }
        // "ampm" is always written in capitals, whatever its case in the format.
        if (l == QLatin1Char('a') && lower.mid(i, 4) == QStringLiteral("ampm")) {
            result += aParts.Hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 4;
            continue;
        }
        if (l == QLatin1Char('a') && lower.mid(i, 3) == QStringLiteral("a/p")) {
            const QString text = aParts.Hour < 12 ? QStringLiteral("a") : QStringLiteral("p");
            result += c.isUpper() ? text.toUpper() : text;
            i += 3;
            continue;
        }
        // No letter reads more than six of its run at once, but the year takes it all.
        const int count = RunLength(aFormat, i, l == QLatin1Char('y') ? std::numeric_limits<int>::max() : 6);
        const int hour = twelveHour ? (aParts.Hour % 12 == 0 ? 12 : aParts.Hour % 12) : aParts.Hour;
        // "c" appends the long time only when the value has a time of day, so a whole-day value
        // gives just the short date.
        if (l == QLatin1Char('c')) {
            result += part(kShortDate);
            if (aParts.HasTime) {
                result += QLatin1Char(' ') + part(kLongTime);
            }
            i += 1;
        } else if (l == QLatin1Char('d')) {
            // A run longer than six is taken six at a time: "ddddddd" gives the long date followed
            // by the day of the month.
            const int n = std::min(count, 6);
            switch (n) {
            case 1:
            case 2:
                result += Padded(aParts.Date.day(), n);
                break;
            case 3:
                result += QString::fromLatin1(kDayShort[dayOfWeek]);
                break;
            case 4:
                result += QString::fromLatin1(kDayLong[dayOfWeek]);
                break;
            case 5:
                result += part(kShortDate);
                break;
            default:
                result += part(kLongDate);
                break;
            }
            i += n;
        } else if (l == QLatin1Char('m')) {
            const int n = std::min(count, 4);
            // One or two "m" straight after an hour read as minutes, so "h:mm" shows minutes and
            // "mm/dd" shows the month. Three or four "m" always give a month name.
            if (afterHour && n <= 2) {
                result += Padded(aParts.Minute, n);
            } else if (n <= 2) {
                result += Padded(aParts.Date.month(), n);
            } else {
                result += QString::fromLatin1(n == 3 ? kMonthShort[aParts.Date.month() - 1]
                                                     : kMonthLong[aParts.Date.month() - 1]);
            }
            i += n;
        } else if (l == QLatin1Char('y')) {
            // The whole "y" run is used once. One or two letters give the last two digits (2024 as
            // "24", 2005 as "05"); three or more give the year padded to four digits.
            result += count <= 2 ? Padded(aParts.Date.year() % 100, 2) : Padded(aParts.Date.year(), 4);
            i += count;
        } else if (l == QLatin1Char('h')) {
            const int n = std::min(count, 2);
            result += Padded(hour, n);
            afterHour = true;
            i += n;
            // The continue skips the reset at the loop's end, so a following "m" still sees
            // afterHour.
            continue;
        } else if (l == QLatin1Char('n')) {
            const int n = std::min(count, 2);
            result += Padded(aParts.Minute, n);
            i += n;
        } else if (l == QLatin1Char('s')) {
            const int n = std::min(count, 2);
            result += Padded(aParts.Second, n);
            i += n;
        } else if (l == QLatin1Char('z')) {
            // Three or more "z" write milliseconds padded to three digits and consume exactly
            // three letters. One or two write them unpadded and consume the run: 45 ms gives "045"
            // for "zzz" and "45" for "zz".
            const int n = count >= 3 ? 3 : 1;
            result += Padded(aParts.Msec, n);
            i += count >= 3 ? 3 : count;
        } else if (l == QLatin1Char('t')) {
            const int n = std::min(count, 2);
            // "t" writes the short time and "tt" the long time, both through the per-call cache.
            result += part(n == 1 ? kShortTime : kLongTime);
            i += n;
        } else {
            // Literal characters keep "h:mm" reading its "mm" as minutes.
            result += c;
            i += 1;
            continue;
        }
        afterHour = false;
    }
    work.Flush();
    return result;
}

// The year range is checked on the 64-bit arguments together with QDate's validity. So month 13,
// day 30 of month 2, year 0 and year 10000 all raise EConvertError.
QDate CheckedDate(qint64 aYear, qint64 aMonth, qint64 aDay) {
    const QDate date{int(aYear), int(aMonth), int(aDay)};
    if (aYear < 1 || aYear > 9999 || !date.isValid()) {
        ScriptRaise(QStringLiteral("EConvertError"), QStringLiteral("Invalid argument to date encode"));
    }
    return date;
}

double NowValue() {
    // QDateTime::currentDateTime gives local time, which DateTimeToOleDate turns into a TDateTime
    // number.
    return DateTimeToOleDate(QDateTime::currentDateTime());
}

} // namespace

void ScriptAddDateRoutines(TScriptEnvironment& aEnv) {
    using A = const TScriptArgs&;
    using R = TScriptRun&;
    // Each routine is registered from its declaration text, which the environment parses into a
    // signature. The lambda reads its arguments by their position in that declaration.
    aEnv.AddRoutine(QStringLiteral("function Now: TDateTime;"), [](R, A) { return TVariant(NowValue()); });
    aEnv.AddRoutine(QStringLiteral("function Date: TDateTime;"),
                    [](R, A) { return TVariant(std::trunc(NowValue())); });
    aEnv.AddRoutine(QStringLiteral("function Time: TDateTime;"), [](R, A) {
        const double now = NowValue();
        return TVariant(now - std::trunc(now));
    });
    aEnv.AddRoutine(QStringLiteral("function EncodeDate(Year, Month, Day: Word): TDateTime;"), [](R, A a) {
        return TVariant(Join(CheckedDate(a.Integer(0), a.Integer(1), a.Integer(2)), 0));
    });
    aEnv.AddRoutine(QStringLiteral("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;"), [](R,
                                                                                                      A a) {
        // Only upper bounds are checked. For example, 13, 5, 9, 0 gives ((13*60+5)*60+9)*1000 =
        // 47109000 ms, which is 47109000/86400000 ≈ 0.5452 of a day.
        if (a.Integer(0) > 23 || a.Integer(1) > 59 || a.Integer(2) > 59 || a.Integer(3) > 999) {
            ScriptRaise(QStringLiteral("EConvertError"), QStringLiteral("Invalid argument to time encode"));
        }
        const qint64 ms = ((a.Integer(0) * 60 + a.Integer(1)) * 60 + a.Integer(2)) * 1000 + a.Integer(3);
        return TVariant(double(ms) / 86400000.0);
    });
    aEnv.AddRoutine(
        QStringLiteral("procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word);"),
        [](R, A a) {
            // Var parameters are written back by index into the argument list: 1 to 3 are Year,
            // Month and Day.
            const TParts parts = Split(a.Double(0));
            a[1] = TVariant(qint64(parts.Date.year()));
            a[2] = TVariant(qint64(parts.Date.month()));
            a[3] = TVariant(qint64(parts.Date.day()));
            return TVariant();
        });
    aEnv.AddRoutine(
        QStringLiteral("procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word);"),
        [](R, A a) {
            const TParts parts = Split(a.Double(0));
            a[1] = TVariant(qint64(parts.Hour));
            a[2] = TVariant(qint64(parts.Minute));
            a[3] = TVariant(qint64(parts.Second));
            a[4] = TVariant(qint64(parts.Msec));
            return TVariant();
        });
    aEnv.AddRoutine(QStringLiteral("function DayOfWeek(const DateTime: TDateTime): Word;"),
                    [](R, A a) { return TVariant(qint64(Split(a.Double(0)).Date.dayOfWeek() % 7 + 1)); });
    aEnv.AddRoutine(
        QStringLiteral(
            "function IncDay(const AValue: TDateTime; const ANumberOfDays: Integer = 1): TDateTime;"),
        [](R, A a) { return TVariant(a.Double(0) + double(a.Integer(1))); });
    aEnv.AddRoutine(
        QStringLiteral("function FormatDateTime(const Format: string; DateTime: TDateTime): string;"),
        [](R aRun, A a) { return TVariant(Format(aRun, a.String(0), Split(a.Double(1)))); });
    aEnv.AddRoutine(
        QStringLiteral("function DateToStr(const DateTime: TDateTime): string;"),
        [](R aRun, A a) { return TVariant(FormatPart(aRun, kShortDate, Split(a.Double(0)), 0)); });
    aEnv.AddRoutine(QStringLiteral("function TimeToStr(const DateTime: TDateTime): string;"),
                    [](R aRun, A a) { return TVariant(FormatPart(aRun, kLongTime, Split(a.Double(0)), 0)); });
    aEnv.AddRoutine(
        QStringLiteral("function DateTimeToStr(const DateTime: TDateTime): string;"),
        [](R aRun, A a) { return TVariant(Format(aRun, QStringLiteral("c"), Split(a.Double(0)))); });
}
