/*
 * An entry job holds its link, optionally its entry, a mutex-guarded result and an atomic state
 * that leaves open only once, either abandoned by the caller or committed by the worker, so the
 * two sides never both win.
 */
#include "uEntryJob.h"

#include "uShutdown.h"

TEntryJob::TEntryJob(const QString& aLink)
    : fEntryLink(aLink) {}

TEntryJob::TEntryJob(std::shared_ptr<IEntry> aEntry, const QString& aEntryLink)
    : fEntry(std::move(aEntry))
    , fEntryLink(aEntryLink) {}

QString TEntryJob::GetResult() const {
    const std::lock_guard lock(fResultMutex);
    return fResult;
}

void TEntryJob::SetResult(const QString& aResult) {
    const std::lock_guard lock(fResultMutex);
    fResult = aResult;
}

bool TEntryJob::WaitToComplete(qint64 aTimeoutMs) {
    const qint64 start = MonotonicMs();
    for (;;) {
        if (GetIsComplete()) {
            return true;
        }
        // A timeout of zero or less waits without limit, until completion or shutdown.
        if (aTimeoutMs > 0 && MonotonicMs() - start > aTimeoutMs) {
            return false;
        }
        // One poll interval; completion and shut-down end it early.
        SleepInterruptible(std::chrono::milliseconds(kPollIntervalMs), [this] { return GetIsComplete(); });
        if (IsApplicationTerminating()) {
            return GetIsComplete();
        }
    }
}

bool TEntryJob::Abandon() {
    int expected = sOpen;
    // Repeating Abandon still answers true; after a commit it answers false. BeginIrreversibleStep
    // mirrors this.
    return fState.compare_exchange_strong(expected, sAbandoned, std::memory_order_acq_rel) ||
           expected == sAbandoned;
}

bool TEntryJob::BeginIrreversibleStep() {
    int expected = sOpen;
    return fState.compare_exchange_strong(expected, sCommitted, std::memory_order_acq_rel) ||
           expected == sCommitted;
}
