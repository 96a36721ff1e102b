// The program's clock: the local time for date windows, due times and usage records, monotonic
// milliseconds for pacing and waits, and the interruptible wait itself. One replaceable instance
// serves the whole program: the system clock by default; tests install a manual clock that moves
// only when told to (a wait moves it at once), so time-dependent code is tested without sleeping.
#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

class IClock {
public:
    virtual ~IClock() = default;
    // The local date and time.
    virtual QDateTime Now() const = 0;
    // Milliseconds on a clock that never goes back, from an arbitrary origin.
    virtual qint64 MonotonicMs() const = 0;
    // Waits aDuration as SleepInterruptible does: false when cut short by shut-down or by aStop.
    virtual bool Sleep(std::chrono::milliseconds aDuration, const std::function<bool()>& aStop = {}) = 0;
};

// The real time, and real waits.
class TSystemClock final : public IClock {
public:
    QDateTime Now() const override;
    qint64 MonotonicMs() const override;
    bool Sleep(std::chrono::milliseconds aDuration, const std::function<bool()>& aStop = {}) override;
};

// The installed clock; the system clock unless one was installed. Callers keep the pointer only as
// long as they use it, so a clock replaced meanwhile stays valid for them.
std::shared_ptr<IClock> Clock();
// Installs aClock; nullptr puts the system clock back.
void SetClock(std::shared_ptr<IClock> aClock);
