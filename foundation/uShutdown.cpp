/*
 * Keeps the process-wide terminating flag in an atomic and offers a monotonic millisecond clock,
 * plus a sleep that polls that flag and a caller's stop test.
 */
#include "uShutdown.h"

#include <QtGlobal>
#include <atomic>
#include <thread>

namespace {
std::atomic<bool> gTerminating{false};
}

bool IsApplicationTerminating() {
    return gTerminating.load();
}

void SetApplicationTerminating(bool aTerminating) {
    gTerminating = aTerminating;
}

qint64 MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SleepInterruptible(std::chrono::milliseconds aDuration, const std::function<bool()>& aStop) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + std::max(aDuration, milliseconds(0));
    // Waking at least every 10 ms lets shut-down or aStop end the wait within about 10 ms; the
    // last step shrinks to the time left.
    constexpr milliseconds step(10);
    for (;;) {
        if (gTerminating.load() || (aStop && aStop())) {
            return false;
        }
        const auto now = steady_clock::now();
        if (now >= end) {
            return true;
        }
        std::this_thread::sleep_for(std::min<steady_clock::duration>(step, end - now));
    }
}
