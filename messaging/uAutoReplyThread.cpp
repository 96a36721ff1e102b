#include "uAutoReplyThread.h"

#include "uAdReadFailures.h"
#include "uClock.h"
#include "uEmailReplyHistory.h"
#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uSearch.h"
#include "uShutdown.h"

#include <algorithm>

namespace {
// The contact error after which a reply is not tried again: the site wants a person.
const QString kCaptcha = QStringLiteral("captcha");
// The contact error of a site that refuses the program: every reply to it would fail alike, so the
// queue waits rather than working through it.
const QString kBlocked = QStringLiteral("blocked");

QString QueueLengthText(int aCount) {
    return QStringLiteral("\r\n\r\nCurrently there are ") + QString::number(aCount) +
           QStringLiteral(" messages in the auto-reply queue.");
}

// A campaign imported from someone else's file stays untrusted until the user confirms it; its
// message may carry script blocks nobody here has read, so the queue never sends it by itself.
bool MaySendAutomatically(const IEntry& aEntry) {
    const std::shared_ptr<TSearch> campaign = aEntry.GetCampaign();
    return !campaign || campaign->IsTrusted();
}
} // namespace

TAutoReplyThread::TAutoReplyThread(bool aStart)
    : TvThread(QStringLiteral("TAutoReplyThread")) {
    if (aStart) {
        StartBody([this] { Loop(); });
    }
}

TAutoReplyThread::~TAutoReplyThread() {
    EndThread();
}

// ---- The queue

void TAutoReplyThread::Add(const IEntryPtr& aEntry, const IEmailMessageWithAccountsPtr& aMessage) {
    if (Terminated() || !aEntry || !aMessage) {
        return;
    }
    const TVLock lock(ThreadCriticalSection());
    fReplyQueue.push_back(std::make_shared<TEntryReply>(aEntry, aMessage));
    ++fQueueChanges;
}

void TAutoReplyThread::ClearQueuedRepliesForCampaign(const TSearch* aCampaign) {
    // The searches looked at are let go after the lock: the last hold on a search that is being
    // deleted must not end it while the queue is locked.
    std::vector<std::shared_ptr<TSearch>> campaigns;
    const TVLock lock(ThreadCriticalSection());
    ++fQueueChanges;
    for (const auto& reply : fReplyQueue) {
        if (aCampaign == nullptr) {
            reply->SetRemoveFromQueue(true);
            continue;
        }
        campaigns.push_back(reply->Entry()->GetCampaign());
        if (campaigns.back().get() == aCampaign) {
            reply->SetRemoveFromQueue(true);
        }
    }
}

int TAutoReplyThread::GetCount() const {
    const TVLock lock(ThreadCriticalSection());
    return static_cast<int>(fReplyQueue.size());
}

std::vector<std::shared_ptr<const TEntryReply>> TAutoReplyThread::QueuedReplies() const {
    const TVLock lock(ThreadCriticalSection());
    std::vector<std::shared_ptr<const TEntryReply>> replies;
    for (const auto& reply : fReplyQueue) {
        // A copy, so the caller reads the mark as it was without the lock.
        replies.push_back(std::make_shared<const TEntryReply>(*reply));
    }
    return replies;
}

void TAutoReplyThread::SetOnEntryReplied(TOnEntryReplied aHandler) {
    const TVLock lock(ThreadCriticalSection());
    fOnEntryReplied = std::move(aHandler);
}

std::shared_ptr<TEntryReply> TAutoReplyThread::Head(qint64& aEarliestMs, quint64& aChanges) {
    aEarliestMs = 0;
    const qint64 now = Clock()->MonotonicMs();
    std::vector<std::shared_ptr<TEntryReply>> dropped; // freed after the lock
    const TVLock lock(ThreadCriticalSection());
    // Taken with the look at the queue: a reply added after it ends the wait that may follow.
    aChanges = fQueueChanges;
    while (!fReplyQueue.empty() && fReplyQueue.front()->RemoveFromQueue()) {
        dropped.push_back(std::move(fReplyQueue.front()));
        fReplyQueue.pop_front();
    }
    for (const auto& reply : fReplyQueue) {
        if (reply->RemoveFromQueue()) {
            continue;
        }
        if (reply->ReadFailures() == 0 || reply->NotBeforeMs() <= now) {
            return reply;
        }
        if (aEarliestMs == 0 || reply->NotBeforeMs() < aEarliestMs) {
            aEarliestMs = reply->NotBeforeMs();
        }
    }
    return nullptr;
}

void TAutoReplyThread::Remove(const std::shared_ptr<TEntryReply>& aReply) {
    const TVLock lock(ThreadCriticalSection());
    const auto found = std::find(fReplyQueue.begin(), fReplyQueue.end(), aReply);
    if (found != fReplyQueue.end()) {
        fReplyQueue.erase(found);
    }
}

// ---- The worker

void TAutoReplyThread::Execute() {
    Loop();
}

void TAutoReplyThread::Loop() {
    // A pause cut short by shut-down must end the loop, or it would retry without pausing.
    while (!Terminated() && !IsApplicationTerminating()) {
        if (!RunOnce()) {
            WaitForWork();
        }
    }
}

bool TAutoReplyThread::RunOnce() {
    qint64 earliestMs = 0;
    quint64 changes = 0;
    const std::shared_ptr<TEntryReply> reply = Head(earliestMs, changes);
    if (!reply) {
        if (earliestMs == 0) {
            return false;
        }
        WaitUntilDue(earliestMs, changes);
        return true;
    }
    IEntry& entry = *reply->Entry();
    if (entry.GetReplied()) {
        Remove(reply);
        return true;
    }
    if (!MaySendAutomatically(entry)) {
        Logger().Debug(QStringLiteral("The auto-reply to %1 was not sent: its campaign is not trusted.")
                           .arg(entry.GetLink()));
        Remove(reply);
        return true;
    }
    TSendResult result = srWaiting;
    // Why the ad could not be read, when it could not.
    const TAdReadFailures failures;
    try {
        // Without the lock: replies are added and marked while this one is sent.
        result = entry.Reply(*reply->Msg(), true);
    } catch (...) {
        Pause(AfterException(reply, CurrentExceptionMessage()), reply);
        return true;
    }
    switch (result) {
    case srOK: {
        Remove(reply);
        RecordSent(*reply);
        fErrorPause = kFirstErrorPause;
        TOnEntryReplied handler;
        {
            const TVLock lock(ThreadCriticalSection());
            handler = fOnEntryReplied;
        }
        if (handler) {
            try {
                handler(*reply);
            } catch (...) {
                Logger().Error(QStringLiteral("The reply notice of the auto-reply queue failed: ") +
                               CurrentExceptionMessage());
            }
        }
        return true;
    }
    case srNotRead:
        if (entry.GetEntryContactInfoLastError() != kBlocked) {
            // One ad that cannot be read now holds up no other.
            AfterReadFailure(reply, failures.LastReason());
            return true;
        }
        Pause(Retry(reply, result), reply);
        return true;
    case srError:
        if (entry.GetEntryContactInfoLastError() == kCaptcha) {
            break;
        }
        [[fallthrough]];
    case srNoAccounts: {
        Pause(Retry(reply, result), reply);
        return true;
    }
    default:
        break;
    }
    Remove(reply);
    return true;
}

std::chrono::milliseconds TAutoReplyThread::Retry(const std::shared_ptr<TEntryReply>& aReply,
                                                  TSendResult aResult) {
    if (aResult == srNoAccounts) {
        const TVLock lock(ThreadCriticalSection());
        Logger().Warning(
            QStringLiteral("There are no more email accounts available for the auto-reply to work with. The "
                           "program will wait until sending limit is once again available or more accounts "
                           "are added. You can change the sending limit or add more accounts from the \"Send "
                           "email\" screen.") +
            QueueLengthText(static_cast<int>(fReplyQueue.size())));
        return kNoAccountsPause;
    }
    // A failing account, or a site that refuses the program, is tried less and less often, and its
    // warning (which opens the events window) comes once per pause length rather than once per try.
    const bool blocked = aResult == srNotRead;
    const std::chrono::milliseconds pause = fErrorPause;
    fErrorPause = std::min(fErrorPause * 2, kMaxErrorPause);
    if (fWarnedReply.lock() != aReply || fWarnedPause != pause || fWarnedBlocked != blocked) {
        fWarnedReply = aReply;
        fWarnedPause = pause;
        fWarnedBlocked = blocked;
        const TVLock lock(ThreadCriticalSection());
        const QString queueLength = QueueLengthText(static_cast<int>(fReplyQueue.size()));
        if (blocked) {
            Logger().Warning(QStringLiteral("The site refused to show the program the reply details of %1 "
                                            "(blocked). The auto-reply will wait and try again.")
                                 .arg(aReply->Entry()->GetLink()) +
                             queueLength);
        } else {
            Logger().Warning(
                QStringLiteral("There was a problem sending your auto-reply. The email account used returned "
                               "an error. The program will try again sending the message. You can change the "
                               "email account settings from the \"Send email\" screen.") +
                queueLength);
        }
    }
    return pause;
}

void TAutoReplyThread::AfterReadFailure(const std::shared_ptr<TEntryReply>& aReply, const QString& aReason) {
    const QString why = aReason.isEmpty() ? QStringLiteral("its page could not be read") : aReason;
    const QString link = aReply->Entry()->GetLink();
    const qint64 now = Clock()->MonotonicMs();
    const TVLock lock(ThreadCriticalSection());
    const std::chrono::milliseconds pause = kFirstReadRetryPause * (qint64{1} << aReply->ReadFailures());
    aReply->DeferAfterReadFailure(now + pause.count());
    const int tries = aReply->ReadFailures();
    const auto found = std::find(fReplyQueue.begin(), fReplyQueue.end(), aReply);
    if (found == fReplyQueue.end()) {
        return; // cleared meanwhile
    }
    // Said before the queue changes, as the other warnings are, so that whoever sees the queue
    // without the reply has its line too.
    if (tries < kReadTries) {
        Logger().Info(QStringLiteral("The auto-reply to %1 waits behind the others: %2.").arg(link, why));
    } else {
        Logger().Warning(
            QStringLiteral("The auto-reply to %1 was not sent and left the queue: %2 (%3 tries).")
                .arg(link, why, QString::number(tries)));
    }
    fReplyQueue.erase(found);
    if (tries < kReadTries) {
        fReplyQueue.push_back(aReply);
    }
}

void TAutoReplyThread::WaitUntilDue(qint64 aDueMs, quint64 aChanges) {
    const qint64 wait = std::max<qint64>(0, aDueMs - Clock()->MonotonicMs());
    // A reply added or marked since the queue was looked at may be due at once: it ends the wait.
    Clock()->Sleep(std::chrono::milliseconds(wait), [this, aChanges] {
        if (Terminated()) {
            return true;
        }
        const TVLock lock(ThreadCriticalSection());
        return fQueueChanges != aChanges;
    });
}

std::chrono::milliseconds TAutoReplyThread::AfterException(const std::shared_ptr<TEntryReply>& aReply,
                                                           const QString& aMessage) {
    // A failure that repeats itself (a script block that does not compile) must neither spin the
    // thread nor log every try.
    if (fWarnedReply.lock() != aReply || fWarnedException != aMessage) {
        fWarnedReply = aReply;
        fWarnedException = aMessage;
        Logger().Error(QStringLiteral("The auto-reply to %1 failed and will be tried again: %2")
                           .arg(aReply->Entry()->GetLink(), aMessage));
    }
    return kNoAccountsPause;
}

bool TAutoReplyThread::Pause(std::chrono::milliseconds aDuration,
                             const std::shared_ptr<TEntryReply>& aReply) {
    return Clock()->Sleep(aDuration, [this, aReply] {
        if (Terminated()) {
            return true;
        }
        const TVLock lock(ThreadCriticalSection());
        return aReply->RemoveFromQueue();
    });
}

bool TAutoReplyThread::WaitForWork() {
    // Not a timed pause but an idle look at the queue, so it stays a real wait: on a test's manual
    // clock it would spin the thread and move the clock for nothing.
    return SleepInterruptible(kEmptyQueuePause, [this] {
        if (Terminated()) {
            return true;
        }
        const TVLock lock(ThreadCriticalSection());
        return !fReplyQueue.empty();
    });
}

void TAutoReplyThread::SetRecordStore(TObjectsStorage* aStorage, qint32 aUserId,
                                      const TEmailReplyHistory* aHistory) {
    const TVLock lock(ThreadCriticalSection());
    fRecordStorage = aStorage;
    fRecordUserId = aUserId;
    fRecordHistory = aStorage != nullptr ? aHistory : nullptr;
}

void TAutoReplyThread::RecordSent(const TEntryReply& aReply) {
    TObjectsStorage* storage = nullptr;
    qint32 userId = 0;
    const TEmailReplyHistory* history = nullptr;
    {
        const TVLock lock(ThreadCriticalSection());
        storage = fRecordStorage;
        userId = fRecordUserId;
        history = fRecordHistory;
    }
    if (storage == nullptr) {
        return;
    }
    const IEntry& entry = *aReply.Entry();
    const std::shared_ptr<TSearch> campaign = entry.GetCampaign();
    const qint32 searchId = campaign ? campaign->ID() : 0;
    const QString link = entry.GetLink();
    IEmailReplyHistoryItemPtr record;
    if (history != nullptr) {
        const TVLock lock(history->CriticalSection());
        const auto& items = history->History();
        const auto found =
            std::find_if(items.begin(), items.end(),
                         [&](const IEmailReplyHistoryItemPtr& aItem) { return aItem->GetAdURL() == link; });
        if (found != items.end()) {
            record = *found;
        }
    }
    try {
        TObjectsStorageTransaction transaction(*storage);
        TSQLiteDatabase& db = storage->SQLLiteDB();
        TSQLiteStatement remove = db.Prepare(
            QStringLiteral("delete from auto_reply where userId = ?1 and searchId = ?2 and entryUrl = ?3"));
        remove.BindInt(1, userId).BindInt(2, searchId).BindText(3, EscapeSQL(link));
        remove.Exec();
        TSQLiteStatement mark =
            db.Prepare(QStringLiteral("update entries set replied = ?1 where search_id = ?2 and link = ?3"));
        mark.BindText(1, StoreBoolToStr(true)).BindInt(2, searchId).BindText(3, EscapeSQL(link));
        mark.Exec();
        if (record) {
            record->Save(*storage, userId);
        }
        transaction.Commit();
    } catch (...) {
        Logger().Error(QStringLiteral("The sent auto-reply to %1 could not be recorded in the store: %2")
                           .arg(link, CurrentExceptionMessage()));
    }
}
