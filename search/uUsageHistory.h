// An e-mail account's rolling record of send times, for its usage limit: how many sends lie inside
// the last hour (or day), kept in the account's stored object.
#pragma once

#include "uVCriticalSection.h"

#include <QDateTime>
#include <QList>
#include <deque>
#include <functional>

class TObjectsStorage;

class TUsageHistory : public TThreadSafeObject {
public:
    // True when the window is a day (the setting AccountUsageLimitInterval is not 0), false for an
    // hour. Asked at every check.
    using TDailyWindow = std::function<bool()>;
    // The present time is the program's clock's.
    explicit TUsageHistory(TDailyWindow aDailyWindow = {});

    // Drops the expired time stamps, then records the present time. Called after each successful
    // send through the account.
    void AddCurrentTimestamp();
    // Drops the expired time stamps and answers how many remain.
    int GetCount();
    void Clear();

    // Appends the time stamps of the account's "usageHistory" property (one per line; a line that is
    // not a usable date reads as 30 December 1899 and drops out at the next check). Runs before the
    // account is shared, so it takes no lock.
    void Load(TObjectsStorage& aStorage, qint32 aAccountObjectId);
    // Writes "usageHistory": one OLE date per time stamp, oldest first, lines joined with CR LF. The
    // time stamps are copied under the lock, so a send that finishes meanwhile does no harm.
    void Save(TObjectsStorage& aStorage, qint32 aAccountObjectId) const;

    // The window in hours: 24 or 1.
    int WindowHours() const;
    // The time stamps held, oldest first.
    QList<QDateTime> Timestamps() const;

private:
    void DropExpired(const QDateTime& aNow);

    TDailyWindow fDailyWindow;
    std::deque<QDateTime> fTimestamps;
};
