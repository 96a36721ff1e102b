/*
 * Runs a background thread that serves a one-slot mailbox. DownloadAsync fills the slot (entry and
 * callback) under the thread's critical section; Execute empties it under the same lock, then runs
 * the reader and the callback outside the lock, on this thread. With the slot empty, the loop
 * sleeps and looks again until the thread is terminated.
 */
#include "uReplyToInfoDownloader.h"

#include "uAdTextUtils.h"
#include "uExceptions.h"
#include "uLogger.h"

TReplyToInfoDownloader::TReplyToInfoDownloader(TReader aReader)
    : TvThread(QStringLiteral("TReplyToInfoDownloader"))
    , fReader(aReader ? std::move(aReader) : TReader(&TReplyToInfoDownloader::ReadContactDetails)) {}

TReplyToInfoDownloader::~TReplyToInfoDownloader() {
    // The thread is ended first so that Execute no longer uses fReader or the slot while they are
    // destroyed.
    EndThread();
}

void TReplyToInfoDownloader::DownloadAsync(const IEntryPtr& aEntry, std::function<void()> aOnFinished) {
    // A request still waiting is overwritten; its callback is dropped without running.
    const TVLock lock(ThreadCriticalSection());
    fEntry = aEntry;
    fOnFinished = std::move(aOnFinished);
}

void TReplyToInfoDownloader::ReadContactDetails(IEntry& aEntry) {
    QString email;
    QString phone;
    GetEntryContactDetails(aEntry, QString(), email, phone);
    aEntry.SetContact(email);
    aEntry.SetPhoneNumber(phone);
    GetEntryMileage(aEntry);
    GetEntryZipCode(aEntry);
}

void TReplyToInfoDownloader::Execute() {
    while (!Terminated()) {
        IEntryPtr entry;
        std::function<void()> onFinished;
        {
            // Both are moved out and cleared under the lock, so a slow read never blocks
            // DownloadAsync, and each request is taken once.
            const TVLock lock(ThreadCriticalSection());
            entry = std::move(fEntry);
            onFinished = std::move(fOnFinished);
            fEntry.reset();
            fOnFinished = nullptr;
        }
        if (!entry) {
            // An empty slot makes the loop wait kPollInterval (300 ms), so a new request may wait
            // up to about that long before its read starts.
            SleepUnlessTerminated(kPollInterval);
            continue;
        }
        try {
            fReader(*entry);
            // The callback runs only when the read returned; an exception from the reader or from
            // the callback is caught below and only logged.
            if (onFinished) {
                onFinished();
            }
        } catch (...) {
            // A failed read leaves the details empty; the next request goes on.
            Logger().Debug(QStringLiteral("Reading an ad's contact details: ") + CurrentExceptionMessage());
        }
    }
}
