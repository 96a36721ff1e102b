// The process-wide "application is terminating" flag and waits that it cuts short, so no long
// wait (pacing, retry pauses, send delays, browser jobs) holds up shut-down.
#pragma once

#include <QtGlobal>
#include <chrono>
#include <functional>

bool IsApplicationTerminating();
void SetApplicationTerminating(bool aTerminating = true);

// Sleeps aDuration (a negative one counts as 0) in short steps on the monotonic clock. Returns
// false when cut short by shut-down or by aStop returning true, true when the whole time passed.
bool SleepInterruptible(std::chrono::milliseconds aDuration, const std::function<bool()>& aStop = {});

// Monotonic milliseconds, for pacing, time-outs and delays.
qint64 MonotonicMs();
