#include "uClock.h"

#include "uShutdown.h"

#include <mutex>

namespace {

std::mutex gClockMutex;

std::shared_ptr<IClock>& InstalledClock() {
    static std::shared_ptr<IClock> clock = std::make_shared<TSystemClock>();
    return clock;
}

} // namespace

QDateTime TSystemClock::Now() const {
    return QDateTime::currentDateTime();
}

qint64 TSystemClock::MonotonicMs() const {
    return ::MonotonicMs();
}

bool TSystemClock::Sleep(std::chrono::milliseconds aDuration, const std::function<bool()>& aStop) {
    return SleepInterruptible(aDuration, aStop);
}

std::shared_ptr<IClock> Clock() {
    const std::lock_guard lock(gClockMutex);
    return InstalledClock();
}

void SetClock(std::shared_ptr<IClock> aClock) {
    const std::lock_guard lock(gClockMutex);
    InstalledClock() = aClock ? std::move(aClock) : std::make_shared<TSystemClock>();
}
