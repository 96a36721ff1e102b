/*
 * Keeps a job's result behind a mutex and its completion in an atomic flag. Waiters poll that flag
 * with a short sleep that can be interrupted. Abandon and BeginIrreversibleStep settle the race
 * between a caller giving up and a worker committing with one compare-and-swap on a shared state.
 * The contact-extractor source lives in a single function-local slot behind its own mutex.
 */
#include "uEntryJob.h"

#include "uDownload.h"
#include "uExceptions.h"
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
        // A timeout of 0 or less never ends the wait. Because the clock is checked only between
        // polls, a 120 ms wait can run up to one poll interval past 120 ms.
        if (aTimeoutMs > 0 && MonotonicMs() - start > aTimeoutMs) {
            return false;
        }
        // One poll interval; completion, shut-down and the stop of the waiting work end it early.
        SleepInterruptible(std::chrono::milliseconds(kPollIntervalMs),
                           [this] { return GetIsComplete() || DownloadStopRequested(); });
        // After shut-down or a stop the wait does not resume; it answers only whether the job
        // finished by then.
        if (IsApplicationTerminating() || DownloadStopRequested()) {
            return GetIsComplete();
        }
    }
}

bool TEntryJob::Abandon() {
    int expected = sOpen;
    // A second Abandon finds sAbandoned and still answers true. A committed job leaves expected at
    // sCommitted, so Abandon answers false.
    return fState.compare_exchange_strong(expected, sAbandoned, std::memory_order_acq_rel) ||
           expected == sAbandoned;
}

bool TEntryJob::BeginIrreversibleStep() {
    int expected = sOpen;
    return fState.compare_exchange_strong(expected, sCommitted, std::memory_order_acq_rel) ||
           expected == sCommitted;
}

namespace {
struct TContactExtractorSlot {
    std::mutex Mutex;
    TContactExtractorSource Source;
};
TContactExtractorSlot& ContactExtractorSlot() {
    static TContactExtractorSlot slot;
    return slot;
}
} // namespace

void SetContactExtractorSource(TContactExtractorSource aSource) {
    TContactExtractorSlot& slot = ContactExtractorSlot();
    const std::lock_guard lock(slot.Mutex);
    slot.Source = std::move(aSource);
}

std::shared_ptr<IContactExtractor> GetContactExtractor() {
    TContactExtractorSource source;
    {
        TContactExtractorSlot& slot = ContactExtractorSlot();
        const std::lock_guard lock(slot.Mutex);
        // The source is copied out so that it runs without the slot's mutex held.
        source = slot.Source;
    }
    if (!source) {
        throw Exception(QStringLiteral("This program has no hidden browser to read reply details with."));
    }
    return source();
}
