// A clock for tests that moves only when told to: a wait moves it by the time waited and returns at
// once, so pacing, due times and notices are tested without sleeping. Install it with
// TManualClockScope, which puts the clock before it back at its end.
#pragma once

#include "uClock.h"

#include <mutex>

class TManualClock final : public IClock {
public:
    explicit TManualClock(QDateTime aNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0)),
                          qint64 aMonotonicMs = 3600 * 1000)
        : fNow(std::move(aNow))
        , fMonotonicMs(aMonotonicMs) {}

    QDateTime Now() const override {
        const std::lock_guard lock(fMutex);
        return fNow;
    }
    qint64 MonotonicMs() const override {
        const std::lock_guard lock(fMutex);
        return fMonotonicMs;
    }
    // Moves the clock by aDuration at once; a stop request or shut-down ends it without moving, as
    // a real wait would end early.
    bool Sleep(std::chrono::milliseconds aDuration, const std::function<bool()>& aStop = {}) override {
        if (aStop && aStop()) {
            return false;
        }
        Advance(aDuration);
        const std::lock_guard lock(fMutex);
        fSlept += std::max(aDuration, std::chrono::milliseconds(0));
        return true;
    }

    void Advance(std::chrono::milliseconds aDuration) {
        const std::lock_guard lock(fMutex);
        const qint64 ms = std::max<qint64>(0, aDuration.count());
        fMonotonicMs += ms;
        fNow = fNow.addMSecs(ms);
    }
    // Sets the local time; the monotonic clock moves by the same amount when it is later.
    void SetNow(const QDateTime& aNow) {
        const std::lock_guard lock(fMutex);
        fMonotonicMs += std::max<qint64>(0, fNow.msecsTo(aNow));
        fNow = aNow;
    }
    // The time all waits asked for so far.
    std::chrono::milliseconds Slept() const {
        const std::lock_guard lock(fMutex);
        return fSlept;
    }

private:
    mutable std::mutex fMutex;
    QDateTime fNow;
    qint64 fMonotonicMs;
    std::chrono::milliseconds fSlept{0};
};

// Installs a manual clock for its lifetime, then puts back the clock it replaced.
class TManualClockScope {
public:
    explicit TManualClockScope(QDateTime aNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0)))
        : fClock(std::make_shared<TManualClock>(std::move(aNow)))
        , fPrevious(Clock()) {
        SetClock(fClock);
    }
    ~TManualClockScope() { SetClock(fPrevious); }
    TManualClockScope(const TManualClockScope&) = delete;
    TManualClockScope& operator=(const TManualClockScope&) = delete;

    TManualClock& operator*() const { return *fClock; }
    TManualClock* operator->() const { return fClock.get(); }

private:
    std::shared_ptr<TManualClock> fClock;
    std::shared_ptr<IClock> fPrevious;
};
