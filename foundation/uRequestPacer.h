// Pacing of one HTTP client's requests: the least time between the starts of two of them, so
// that a client shared by a site's searches keeps that site's load down.
#pragma once

#include <QtGlobal>
#include <optional>

class TRequestPacer {
public:
    // Sleeps (interruptibly, on the monotonic clock) until aSleepTimeout seconds have passed
    // since the start of the previous request, then marks now as the start of this one. The
    // caller holds its client's lock, so other callers queue behind the wait.
    void Pace(int aSleepTimeout);

private:
    std::optional<qint64> fLastRequestAt; // monotonic milliseconds; none before the first request
};
