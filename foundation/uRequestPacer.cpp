/*
 * Spaces request starts at least aSleepTimeout seconds apart, timing and sleeping through the
 * IClock that Clock() returns.
 */
#include "uRequestPacer.h"

#include "uClock.h"

bool TRequestPacer::Pace(int aSleepTimeout, const std::function<bool()>& aStop) {
    const std::shared_ptr<IClock> clock = Clock();
    if (fLastRequestAt && aSleepTimeout > 0) {
        const qint64 elapsed = clock->MonotonicMs() - *fLastRequestAt;
        // Seconds become milliseconds: a timeout of 5 wants 5000 ms, so 1200 ms elapsed sleeps
        // 3800 ms.
        const qint64 wanted = static_cast<qint64>(aSleepTimeout) * 1000;
        if (elapsed < wanted && !clock->Sleep(std::chrono::milliseconds(wanted - elapsed), aStop)) {
            return false;
        }
    }
    fLastRequestAt = clock->MonotonicMs();
    return true;
}
