/*
 * A mutex-guarded queue of calls: other threads Post into it, and the owning thread drains it
 * inside RunUntil. Post wakes the waiter through the condition variable, and RunUntil sleeps at
 * most kStep at a time, so it still sees the stop request and the clock.
 */
#include "uWorkerInbox.h"

#include <algorithm>
#include <chrono>

namespace {
// The longest sleep between two looks at the stop request and the clock.
constexpr std::chrono::milliseconds kStep(10);
} // namespace

void TWorkerInbox::Post(std::function<void()> aCall) {
    {
        const std::lock_guard lock(fMutex);
        fCalls.push_back(std::move(aCall));
    }
    // The lock is released before notifying, so the woken thread does not block on the mutex at
    // once.
    fPosted.notify_all();
}

int TWorkerInbox::Count() const {
    const std::lock_guard lock(fMutex);
    return static_cast<int>(fCalls.size());
}

bool TWorkerInbox::RunUntil(const std::function<bool()>& aDone, const std::function<bool()>& aStop,
                            const std::function<qint64()>& aNow, qint64 aDeadline) {
    for (;;) {
        for (;;) {
            std::function<void()> call;
            {
                const std::lock_guard lock(fMutex);
                if (fCalls.empty()) {
                    break;
                }
                call = std::move(fCalls.front());
                fCalls.pop_front();
            }
            // The call runs outside the lock, so it may Post to this inbox without deadlocking.
            call();
            // Done is checked after each call, so a call that finishes the job ends the run and
            // leaves later calls queued.
            if (aDone()) {
                return true;
            }
        }
        if (aDone()) {
            return true;
        }
        if (aStop && aStop()) {
            return false;
        }
        const qint64 left = aDeadline - aNow();
        if (left <= 0) {
            return aDone();
        }
        std::unique_lock lock(fMutex);
        // Sleeps at most 10 ms or the time left, whichever is less: with 4 ms left it waits 4 ms.
        fPosted.wait_for(lock, std::min<std::chrono::milliseconds>(kStep, std::chrono::milliseconds(left)),
                         [this] { return !fCalls.empty(); });
    }
}
