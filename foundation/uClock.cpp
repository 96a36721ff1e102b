#include "uClock.h"

#include "uShutdown.h"

#include <mutex>

namespace {

std::mutex gClockMutex;

// Never destroyed, like the logger: a worker that was told to stop but is not joined yet (the
// hidden-browser workers at exit) reads the clock while the process's static objects go. A static
// object here would be destroyed under it, and the worker would call into a freed clock.
std::shared_ptr<IClock>& InstalledClock() {
    static auto* const clock = new std::shared_ptr<IClock>(std::make_shared<TSystemClock>());
    return *clock;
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
