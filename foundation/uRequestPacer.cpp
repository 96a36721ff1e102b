#include "uRequestPacer.h"

#include "uShutdown.h"

void TRequestPacer::Pace(int aSleepTimeout) {
    if (fLastRequestAt && aSleepTimeout > 0) {
        const qint64 elapsed = MonotonicMs() - *fLastRequestAt;
        const qint64 wanted = static_cast<qint64>(aSleepTimeout) * 1000;
        if (elapsed < wanted) {
            SleepInterruptible(std::chrono::milliseconds(wanted - elapsed));
        }
    }
    fLastRequestAt = MonotonicMs();
}
