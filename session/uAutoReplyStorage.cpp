// How the auto-reply queue is kept across runs: one row of the store's table "auto_reply" per
// queued reply, in queue order, naming the search, the result's link and the message's id. The
// texts keep the escaped form of the store's flat tables; every value is bound.
#include "uAlert.h"
#include "uAutoReplyThread.h"
#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uSearch.h"
#include "uSearches.h"

#include <algorithm>

namespace {
struct TStoredReply {
    qint32 SearchId = 0;
    QString EntryUrl;
    QString MessageId;
};

// The auto-reply message of the first search whose alert is on with its auto-reply and holds a
// message with the id aMessageId.
IEmailMessageWithAccountsPtr FindAutoReplyMessage(const TSearches& aSearches, const QString& aMessageId) {
    for (const TSearchPtr& search : aSearches.AllSearches()) {
        const TAlert& alert = AlertOf(*search);
        if (!alert.Enabled() || !alert.AutoReply()) {
            continue;
        }
        const IEmailMessageWithAccountsPtr message = alert.AutoReplyMessage();
        if (message && message->GetId() == aMessageId) {
            return message;
        }
    }
    return nullptr;
}
} // namespace

void TAutoReplyThread::Load(TObjectsStorage& aStorage, qint32 aUserId, const TSearches& aSearches) {
    std::vector<TStoredReply> rows;
    {
        TSQLiteStatement select = aStorage.SQLLiteDB().Prepare(QStringLiteral(
            "select searchId, entryUrl, messageId from auto_reply where userId = ?1 order by id"));
        select.BindInt(1, aUserId);
        while (select.Step()) {
            rows.push_back({static_cast<qint32>(select.ColumnInt(0)), UnEscapeSQL(select.ColumnText(1)),
                            UnEscapeSQL(select.ColumnText(2))});
        }
    }
    // The searches are asked without the queue's lock: a running search holds its own lock while it
    // queues replies.
    int dropped = 0;
    for (const TStoredReply& row : rows) {
        const TSearchPtr search = aSearches.GetSearchByID(row.SearchId);
        const IEntryPtr entry = search ? search->GetResultByLink(row.EntryUrl) : nullptr;
        const IEmailMessageWithAccountsPtr message = FindAutoReplyMessage(aSearches, row.MessageId);
        if (entry && message) {
            Add(entry, message);
        } else {
            ++dropped;
        }
    }
    if (dropped > 0) {
        Logger().Debug(QStringLiteral("%1 stored auto-replies were dropped: their search, result or message "
                                      "is gone or their alert no longer answers.")
                           .arg(dropped));
    }
}

void TAutoReplyThread::Save(TObjectsStorage& aStorage, qint32 aUserId) {
    std::vector<std::shared_ptr<TEntryReply>> replies;
    {
        const TVLock lock(ThreadCriticalSection());
        // A marked reply was cancelled; stored, it would come back at the next start.
        std::copy_if(fReplyQueue.begin(), fReplyQueue.end(), std::back_inserter(replies),
                     [](const std::shared_ptr<TEntryReply>& aReply) { return !aReply->RemoveFromQueue(); });
    }
    // The searches are asked after the queue's lock is released: a search queues replies under its
    // own lock.
    std::vector<TStoredReply> rows;
    for (const auto& reply : replies) {
        const std::shared_ptr<TSearch> campaign = reply->Entry()->GetCampaign();
        rows.push_back({campaign ? campaign->ID() : 0, reply->Entry()->GetLink(), reply->Msg()->GetId()});
    }
    try {
        TObjectsStorageTransaction transaction(aStorage);
        TSQLiteStatement remove =
            aStorage.SQLLiteDB().Prepare(QStringLiteral("delete from auto_reply where userId = ?1"));
        remove.BindInt(1, aUserId);
        remove.Exec();
        TSQLiteStatement insert = aStorage.SQLLiteDB().Prepare(QStringLiteral(
            "insert into auto_reply (userId, searchId, entryUrl, messageId) values (?1, ?2, ?3, ?4)"));
        for (const TStoredReply& row : rows) {
            insert.BindInt(1, aUserId)
                .BindInt(2, row.SearchId)
                .BindText(3, EscapeSQL(row.EntryUrl))
                .BindText(4, EscapeSQL(row.MessageId));
            insert.Exec();
        }
        transaction.Commit();
    } catch (...) {
        Logger().Error(QStringLiteral("The auto-reply queue could not be saved: ") +
                       CurrentExceptionMessage());
    }
}
