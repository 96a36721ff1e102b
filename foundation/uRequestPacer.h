// Pacing of one HTTP client's requests: the least time between the starts of two of them, so
// that a client shared by a site's searches keeps that site's load down.
#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

class TRequestPacer {
public:
    // Sleeps (interruptibly, on the monotonic clock) until aSleepTimeout seconds have passed
    // since the start of the previous request, then marks now as the start of this one and answers
    // true. The caller holds its client's lock, so other callers queue behind the wait. Shut-down,
    // or aStop answering true, ends the wait early: false, and no request counts as started.
    bool Pace(int aSleepTimeout, const std::function<bool()>& aStop = {});

private:
    std::optional<qint64> fLastRequestAt; // monotonic milliseconds; none before the first request
};
