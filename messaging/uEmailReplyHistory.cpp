/*
 * Keeps the reply history in memory and mirrors it to the SQLite table email_reply_history, with
 * times stored as OLE date numbers. Each send calls Add, which prepends a record under the
 * object's lock and drops the oldest record beyond kMaxItems. Load reads a user's rows, orders
 * them newest first and merges them into any records already in the list. Save deletes the user's
 * rows and inserts the whole list again in one transaction.
 */
#include "uEmailReplyHistory.h"

#include "uObjectsStorage.h"
#include "uOleDate.h"
#include "uTextUtils.h"

#include <algorithm>

namespace {
// The OLE date 0 is the value for an empty history and for times that do not read.
QDateTime DayZero() {
    return OleDateToDateTime(0);
}

// Text that is not a number reads as 0; a number that gives no valid QDateTime also falls back to
// day zero.
QDateTime TimeStampFromText(const QString& aText) {
    const QDateTime timeStamp = OleDateToDateTime(StrToFloatDefSafe(aText, 0));
    return timeStamp.isValid() ? timeStamp : DayZero();
}

// Used both for a single record's Save and for the list's Save, which prepares it once for all
// rows.
TSQLiteStatement PrepareInsert(TObjectsStorage& aObjectsStorage) {
    return aObjectsStorage.SQLLiteDB().Prepare(
        QStringLiteral("insert into email_reply_history (user_id, timestamp, source, dest, msg_subject, "
                       "msg_body, campaign_name, ad_url) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
}

// Texts go in as they are; reading un-escapes them because older versions stored them escaped.
void InsertRow(TSQLiteStatement& aInsert, qint32 aUserId, const IEmailReplyHistoryItem& aItem) {
    // The bind indexes match the column order in PrepareInsert: 1 is the user, 2 the time, then
    // source, dest, subject, body, campaign and link.
    aInsert.BindInt(1, aUserId)
        .BindDouble(2, DateTimeToOleDate(aItem.GetTimeStamp()))
        .BindText(3, aItem.GetFrom())
        .BindText(4, aItem.GetDest())
        .BindText(5, aItem.GetMsgSubject())
        .BindText(6, aItem.GetMsgBody())
        .BindText(7, aItem.GetCampaignName())
        .BindText(8, aItem.GetAdURL());
    aInsert.Exec();
}
} // namespace

TEmailReplyHistoryItem::TEmailReplyHistoryItem(const QDateTime& aTimeStamp, const QString& aFrom,
                                               const QString& aDest, const QString& aMsgSubject,
                                               const QString& aMsgBody, const QString& aCampaignName,
                                               const QString& aAdURL)
    : fTimeStamp(aTimeStamp)
    , fFrom(aFrom)
    , fDest(aDest)
    , fMsgSubject(aMsgSubject)
    , fMsgBody(aMsgBody)
    , fCampaignName(aCampaignName)
    , fAdURL(aAdURL) {}

// Adds one row and leaves the user's existing rows alone; it prepares a new statement on each
// call.
void TEmailReplyHistoryItem::Save(TObjectsStorage& aObjectsStorage, qint32 aUserId) const {
    auto insert = PrepareInsert(aObjectsStorage);
    InsertRow(insert, aUserId, *this);
}

TEmailReplyHistory::TEmailReplyHistory()
    : TThreadSafeObject(QStringLiteral("TEmailReplyHistory")) {}

// push_front keeps the newest record at index 0; when the list already holds 10,000 records,
// adding one drops the oldest and the count stays at 10,000.
void TEmailReplyHistory::AddItem(const IEmailReplyHistoryItemPtr& aItem) {
    const TVLock lock(CriticalSection());
    fHistory.push_front(aItem);
    if (fHistory.size() > kMaxItems) {
        fHistory.pop_back();
    }
}

void TEmailReplyHistory::Add(const QDateTime& aTimeStamp, const QString& aFrom, const QString& aDest,
                             const QString& aMsgSubject, const QString& aMsgBody,
                             const QString& aCampaignName, const QString& aAdURL) {
    AddItem(std::make_shared<TEmailReplyHistoryItem>(aTimeStamp, aFrom, aDest, aMsgSubject, aMsgBody,
                                                     aCampaignName, aAdURL));
}

// Compares pointers, so only that very record object is removed, not an equal copy; at most one
// entry goes.
void TEmailReplyHistory::Remove(const IEmailReplyHistoryItemPtr& aItem) {
    const TVLock lock(CriticalSection());
    const auto found = std::find(fHistory.begin(), fHistory.end(), aItem);
    if (found != fHistory.end()) {
        fHistory.erase(found);
    }
}

void TEmailReplyHistory::Clear() {
    const TVLock lock(CriticalSection());
    fHistory.clear();
}

// Reads the front record, which Add and Load keep as the newest.
QDateTime TEmailReplyHistory::GetLastDayWithHistory() const {
    const TVLock lock(CriticalSection());
    return fHistory.empty() ? DayZero() : fHistory.front()->GetTimeStamp();
}

int TEmailReplyHistory::Count() const {
    const TVLock lock(CriticalSection());
    return static_cast<int>(fHistory.size());
}

void TEmailReplyHistory::Load(TObjectsStorage& aObjectsStorage, qint32 aUserId) {
    auto query = aObjectsStorage.SQLLiteDB().Prepare(
        QStringLiteral("select timestamp, source, dest, msg_subject, msg_body, campaign_name, ad_url from "
                       "email_reply_history where user_id = ?1 order by timestamp, id"));
    query.BindInt(1, aUserId);
    std::vector<IEmailReplyHistoryItemPtr> rows;
    while (query.Step()) {
        // Only the text columns are un-escaped; column 0 holds the time.
        const auto text = [&query](int aColumn) { return UnEscapeSQL(query.ColumnText(aColumn)); };
        rows.push_back(std::make_shared<TEmailReplyHistoryItem>(
            TimeStampFromText(query.ColumnText(0)), text(1), text(2), text(3), text(4), text(5), text(6)));
    }
    // The database sorts a time stored as text (a decimal comma, or no number at all) after every
    // number; ordered again by the time as read, the list is newest first whatever the stored form.
    // Equal times keep the store's order and so end up in reverse of it.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const IEmailReplyHistoryItemPtr& aLeft, const IEmailReplyHistoryItemPtr& aRight) {
                         return aLeft->GetTimeStamp() < aRight->GetTimeStamp();
                     });
    // Reversing the ascending list gives newest first, and the resize keeps the first kMaxItems,
    // the newest: 12,000 rows leave the newest 10,000.
    std::deque<IEmailReplyHistoryItemPtr> loaded(rows.rbegin(), rows.rend());
    loaded.resize(std::min(loaded.size(), kMaxItems));

    // The lock is taken only after the database read, so sends that call Add on other threads do
    // not wait for the query.
    const TVLock lock(CriticalSection());
    if (fHistory.empty()) {
        fHistory = std::move(loaded);
        return;
    }
    std::deque<IEmailReplyHistoryItemPtr> merged;
    // std::merge needs both inputs in the same order. Both are newest first, and the comparison
    // puts later times first. On equal times the record already in the list comes before the
    // loaded one.
    std::merge(fHistory.begin(), fHistory.end(), loaded.begin(), loaded.end(), std::back_inserter(merged),
               [](const IEmailReplyHistoryItemPtr& aLeft, const IEmailReplyHistoryItemPtr& aRight) {
                   return aLeft->GetTimeStamp() > aRight->GetTimeStamp();
               });
    merged.resize(std::min(merged.size(), kMaxItems));
    fHistory = std::move(merged);
}

void TEmailReplyHistory::Save(TObjectsStorage& aObjectsStorage, qint32 aUserId) {
    // The lock is held for the whole write, so Add cannot change the list while the loop walks it.
    const TVLock lock(CriticalSection());
    TObjectsStorage::FixReadOnlyDb(aObjectsStorage.FileName());
    TObjectsStorageTransaction transaction(aObjectsStorage);
    auto remove = aObjectsStorage.SQLLiteDB().Prepare(
        QStringLiteral("delete from email_reply_history where user_id = ?1"));
    remove.BindInt(1, aUserId);
    // Deleting first makes Save a full replace: records removed from the list disappear from the
    // table as well.
    remove.Exec();
    auto insert = PrepareInsert(aObjectsStorage);
    for (const IEmailReplyHistoryItemPtr& item : fHistory) {
        InsertRow(insert, aUserId, *item);
    }
    transaction.Commit();
}
