// A clock for tests that moves only when told to: a wait moves it by the time waited and returns at
// once, so pacing, due times and notices are tested without sleeping. Install it with
// TManualClockScope, which puts the clock before it back at its end.
#pragma once

#include "uClock.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

class TManualClock final : public IClock {
public:
    // One wait asked of the clock, and whether its stop condition held before it began.
    struct TWait {
        std::chrono::milliseconds Duration;
        bool CutShort;
        bool operator==(const TWait&) const = default;
    };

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
            const std::lock_guard lock(fMutex);
            fWaits.push_back({aDuration, true});
            return false;
        }
        Advance(aDuration);
        const std::lock_guard lock(fMutex);
        fSlept += std::max(aDuration, std::chrono::milliseconds(0));
        fWaits.push_back({aDuration, false});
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

    // Every wait so far, in order.
    std::vector<TWait> Waits() const {
        const std::lock_guard lock(fMutex);
        return fWaits;
    }

private:
    mutable std::mutex fMutex;
    QDateTime fNow;
    qint64 fMonotonicMs;
    std::vector<TWait> fWaits;
    std::chrono::milliseconds fSlept{0};
};

// A clock whose local time the test sets, while its monotonic time and its waits stay real: for
// tests that fix the date but whose threads wait on real peers or pages by the monotonic clock.
class TLocalTimeClock final : public IClock {
public:
    explicit TLocalTimeClock(QDateTime aNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0)))
        : fNow(std::move(aNow)) {}

    QDateTime Now() const override {
        const std::lock_guard lock(fMutex);
        return fNow;
    }
    qint64 MonotonicMs() const override { return fSystem.MonotonicMs(); }
    bool Sleep(std::chrono::milliseconds aDuration, const std::function<bool()>& aStop = {}) override {
        return fSystem.Sleep(aDuration, aStop);
    }
    void SetNow(const QDateTime& aNow) {
        const std::lock_guard lock(fMutex);
        fNow = aNow;
    }

private:
    mutable std::mutex fMutex;
    QDateTime fNow;
    TSystemClock fSystem;
};

// Installs a test clock for its lifetime, then puts back the clock it replaced.
template <class TTestClock> class TTestClockScope {
public:
    template <typename... TArgs>
    explicit TTestClockScope(TArgs&&... aArgs)
        : fClock(std::make_shared<TTestClock>(std::forward<TArgs>(aArgs)...))
        , fPrevious(Clock()) {
        SetClock(fClock);
    }
    ~TTestClockScope() { SetClock(fPrevious); }
    TTestClockScope(const TTestClockScope&) = delete;
    TTestClockScope& operator=(const TTestClockScope&) = delete;

    TTestClock& operator*() const { return *fClock; }
    TTestClock* operator->() const { return fClock.get(); }

private:
    std::shared_ptr<TTestClock> fClock;
    std::shared_ptr<IClock> fPrevious;
};

using TManualClockScope = TTestClockScope<TManualClock>;
using TLocalTimeClockScope = TTestClockScope<TLocalTimeClock>;
