/*
 * Keeps the times an account was used within a rolling window of 1 or 24 hours, and persists them
 * as OLE date numbers. AddCurrentTimestamp and GetCount drop expired stamps under the lock before
 * acting, using the shared clock. Load appends parsed stamps without taking the lock or pruning.
 * Save writes a locked snapshot.
 */
#include "uUsageHistory.h"

#include "uClock.h"
#include "uObjectsStorage.h"
#include "uOleDate.h"
#include "uTextUtils.h"

#include <cstdlib>

namespace {
const QString kUsageHistoryProp = QStringLiteral("usageHistory");
constexpr qint64 kMsPerHour = 3600000;
} // namespace

TUsageHistory::TUsageHistory(TDailyWindow aDailyWindow)
    : TThreadSafeObject(QStringLiteral("TUsageHistory"))
    , fDailyWindow(std::move(aDailyWindow)) {}

int TUsageHistory::WindowHours() const {
    // An empty callback, or one that answers false, gives a 1-hour window. The callback is asked
    // on every prune, so changing its answer changes which stored stamps still count.
    return fDailyWindow && fDailyWindow() ? 24 : 1;
}

void TUsageHistory::DropExpired(const QDateTime& aNow) {
    const int windowHours = WindowHours();
    while (!fTimestamps.empty()) {
        // Whole hours between now and the oldest, truncated: a stamp counts for the window's full
        // length and drops out at its first check once that many whole hours have passed.
        const QDateTime& oldest = fTimestamps.front();
        // llabs makes a stamp later than now count by its distance as well.
        const qint64 hours = std::llabs(oldest.msecsTo(aNow)) / kMsPerHour;
        // Only the front is checked, and pruning stops at the first stamp still inside the window.
        // For example, with a 1-hour window and the oldest stamp at 10:00, a check at 10:59 gives
        // 0 hours and keeps it. A check at 11:00 gives 1 and drops it.
        if (hours < windowHours) {
            break;
        }
        fTimestamps.pop_front();
    }
}

void TUsageHistory::AddCurrentTimestamp() {
    const TVLock lock(CriticalSection());
    const QDateTime now = Clock()->Now();
    DropExpired(now);
    fTimestamps.push_back(now);
}

int TUsageHistory::GetCount() {
    const TVLock lock(CriticalSection());
    DropExpired(Clock()->Now());
    return static_cast<int>(fTimestamps.size());
}

void TUsageHistory::Clear() {
    const TVLock lock(CriticalSection());
    fTimestamps.clear();
}

QList<QDateTime> TUsageHistory::Timestamps() const {
    const TVLock lock(CriticalSection());
    return {fTimestamps.begin(), fTimestamps.end()};
}

void TUsageHistory::Load(TObjectsStorage& aStorage, qint32 aAccountObjectId) {
    const QStringList lines = SplitTextLines(aStorage.GetObjectPropText(aAccountObjectId, kUsageHistoryProp));
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        if (text.isEmpty()) {
            continue;
        }
        // Text that does not parse becomes 0, and an invalid date also falls back to OLE date 0.
        // Either way the line still adds a stamp, which the next prune then drops. Stamps are
        // appended to any already held.
        QDateTime timestamp = OleDateToDateTime(StrToFloatDefSafe(text, 0));
        if (!timestamp.isValid()) {
            timestamp = OleDateToDateTime(0);
        }
        fTimestamps.push_back(timestamp);
    }
}

void TUsageHistory::Save(TObjectsStorage& aStorage, qint32 aAccountObjectId) const {
    QStringList lines;
    for (const QDateTime& timestamp : Timestamps()) {
        lines << StoreFloatToStr(DateTimeToOleDate(timestamp));
    }
    // Stamps are joined with CRLF line breaks in the order held, which is the order Load reads
    // them back.
    aStorage.SetObjectProp(aAccountObjectId, kUsageHistoryProp, lines.join(QStringLiteral("\r\n")));
}
