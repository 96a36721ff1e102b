// The auto-reply queue and its worker: new results of searches whose alert answers automatically
// wait here, first in first out, and the session's one auto-reply thread answers them one after
// another, keeping, retrying or dropping each by the send's result. A reply whose ad could not be
// read waits behind the others for a few tries, so one ad holds up none. The queue is kept in the
// store's table "auto_reply" across runs.
#pragma once

#include "uEmailMessageWithAccounts.h"
#include "uEntry.h"
#include "uThreads.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TEmailReplyHistory;
class TObjectsStorage;
class TSearch;
class TSearches;

// One queued reply: the result to answer and the message to answer it with. A reply that must go
// is marked rather than taken out, so the one being sent stays valid until its send has ended.
class TEntryReply {
public:
    TEntryReply(IEntryPtr aEntry, IEmailMessageWithAccountsPtr aMessage)
        : fEntry(std::move(aEntry))
        , fMessage(std::move(aMessage)) {}

    const IEntryPtr& Entry() const { return fEntry; }
    const IEmailMessageWithAccountsPtr& Msg() const { return fMessage; }
    // Drop without sending. Read and written under the queue's lock.
    bool RemoveFromQueue() const { return fRemoveFromQueue; }
    void SetRemoveFromQueue(bool aValue) { fRemoveFromQueue = aValue; }
    // The tries that could not read the ad, and the monotonic time (Clock) before which the reply
    // is not tried again. Under the queue's lock.
    int ReadFailures() const { return fReadFailures; }
    qint64 NotBeforeMs() const { return fNotBeforeMs; }
    void DeferAfterReadFailure(qint64 aNotBeforeMs) {
        ++fReadFailures;
        fNotBeforeMs = aNotBeforeMs;
    }

private:
    IEntryPtr fEntry;
    IEmailMessageWithAccountsPtr fMessage;
    bool fRemoveFromQueue = false;
    int fReadFailures = 0;
    qint64 fNotBeforeMs = 0;
};

class TAutoReplyThread : public TvThread {
public:
    using TOnEntryReplied = std::function<void(TEntryReply& aSender)>;

    // The pauses between tries of the reply at the head of the queue.
    static constexpr std::chrono::milliseconds kFirstErrorPause{1000};
    static constexpr std::chrono::milliseconds kMaxErrorPause{5 * 60 * 1000};
    static constexpr std::chrono::milliseconds kNoAccountsPause{10000};
    static constexpr std::chrono::milliseconds kEmptyQueuePause{1000};
    // A reply whose ad could not be read goes behind the others and waits this long, doubled at
    // each failure, before its next try; after kReadTries tries it is dropped. A site that is down
    // for a quarter of an hour still gets its replies.
    static constexpr std::chrono::milliseconds kFirstReadRetryPause{60 * 1000};
    static constexpr int kReadTries = 5;

    // With aStart the thread runs at once; without, Start runs it. The retry pauses are waits on
    // the program's clock; each also ends when the thread is asked to stop, when the program shuts
    // down, and when the reply it holds up is marked for removal.
    explicit TAutoReplyThread(bool aStart = true);
    ~TAutoReplyThread() override;

    // Appends a reply; nothing once the thread was asked to stop.
    void Add(const IEntryPtr& aEntry, const IEmailMessageWithAccountsPtr& aMessage);
    // Marks every queued reply whose result belongs to aCampaign; with none, every reply (also
    // those whose search is gone).
    void ClearQueuedRepliesForCampaign(const TSearch* aCampaign);
    // The queue length, marked replies included.
    int GetCount() const;
    // A copy of the queue in order, marked replies included.
    std::vector<std::shared_ptr<const TEntryReply>> QueuedReplies() const;
    void SetOnEntryReplied(TOnEntryReplied aHandler);

    // Appends the user's stored replies in their order. A row is kept when its search is among
    // aSearches with a result of that link and some search's alert, switched on with its
    // auto-reply, holds a message of that id; other rows are dropped.
    void Load(TObjectsStorage& aStorage, qint32 aUserId, const TSearches& aSearches);
    // Replaces the user's stored rows by the replies not marked for removal, in queue order. An
    // error is logged and leaves the stored queue as it was.
    void Save(TObjectsStorage& aStorage, qint32 aUserId);
    // From here on each sent reply is recorded in aStorage when it has gone out, in one small
    // transaction: the user's stored rows of its result go, the result's stored row is marked
    // replied, and the newest reply-history record of its ad (the one the send just made) is
    // added. A crash before the next full save then cannot send it again. Without a store (the
    // default, and after a null aStorage) nothing is written until Save.
    void SetRecordStore(TObjectsStorage* aStorage, qint32 aUserId, const TEmailReplyHistory* aHistory);

protected:
    void Execute() override;

private:
    // The body of the thread; not virtual, as the thread may start inside the constructor.
    void Loop();
    // Works on the head of the queue once, pause included; false when the queue was empty.
    bool RunOnce();
    // The first reply not marked whose time has come, after dropping the marked ones at the head;
    // none when there is none. aEarliestMs: the earliest time of a reply that waits for it (0:
    // none waits); aChanges: the queue's change count as it was looked at.
    std::shared_ptr<TEntryReply> Head(qint64& aEarliestMs, quint64& aChanges);
    // A reply whose ad could not be read: behind the others with its pause, or dropped after its
    // last try, with a line in the events that names the ad and aReason.
    void AfterReadFailure(const std::shared_ptr<TEntryReply>& aReply, const QString& aReason);
    // Waits until aDueMs or until the queue's change count is no longer aChanges.
    void WaitUntilDue(qint64 aDueMs, quint64 aChanges);
    // Takes aReply out of the queue, when it is still there.
    void Remove(const std::shared_ptr<TEntryReply>& aReply);
    // The warning and the pause before aReply is tried again.
    std::chrono::milliseconds Retry(const std::shared_ptr<TEntryReply>& aReply, TSendResult aResult);
    std::chrono::milliseconds AfterException(const std::shared_ptr<TEntryReply>& aReply,
                                             const QString& aMessage);
    bool Pause(std::chrono::milliseconds aDuration, const std::shared_ptr<TEntryReply>& aReply);
    bool WaitForWork();
    // Writes what SetRecordStore describes for a reply that was just sent; a failure is logged.
    void RecordSent(const TEntryReply& aReply);

    std::deque<std::shared_ptr<TEntryReply>> fReplyQueue;
    // Counts the changes of the queue's content (Add, a mark), so a wait for a deferred reply ends
    // when there may be other work. Under the thread's lock.
    quint64 fQueueChanges = 0;
    TOnEntryReplied fOnEntryReplied;
    // Where sent replies are recorded at once; guarded by the thread's lock.
    TObjectsStorage* fRecordStorage = nullptr;
    qint32 fRecordUserId = 0;
    const TEmailReplyHistory* fRecordHistory = nullptr;

    // The back-off of failing sends (only this thread uses it): the next pause, and which reply
    // and which pause the last warning was for, so a failing reply warns once per pause length.
    std::chrono::milliseconds fErrorPause{kFirstErrorPause};
    std::weak_ptr<TEntryReply> fWarnedReply;
    std::chrono::milliseconds fWarnedPause{0};
    bool fWarnedBlocked = false;
    QString fWarnedException;
};
