// The reply history: every mail the program sent in the user's name (replies, alert mails), newest
// first, at most 10,000, kept in the store's table "email_reply_history".
#pragma once

#include "uVCriticalSection.h"

#include <QDateTime>
#include <QString>
#include <deque>
#include <memory>

class TObjectsStorage;

class IEmailReplyHistoryItem {
public:
    virtual ~IEmailReplyHistoryItem() = default;
    virtual QString GetAdURL() const = 0;
    virtual QString GetCampaignName() const = 0;
    // The recipient, or the ad's link for a reply-form send.
    virtual QString GetDest() const = 0;
    // The sender address or account name.
    virtual QString GetFrom() const = 0;
    virtual QString GetMsgBody() const = 0;
    virtual QString GetMsgSubject() const = 0;
    virtual QDateTime GetTimeStamp() const = 0;
    // Inserts this record as a row of the user aUserId, every value bound.
    virtual void Save(TObjectsStorage& aObjectsStorage, qint32 aUserId) const = 0;
};

using IEmailReplyHistoryItemPtr = std::shared_ptr<IEmailReplyHistoryItem>;

// Read-only after creation.
class TEmailReplyHistoryItem : public IEmailReplyHistoryItem {
public:
    TEmailReplyHistoryItem(const QDateTime& aTimeStamp, const QString& aFrom, const QString& aDest,
                           const QString& aMsgSubject, const QString& aMsgBody, const QString& aCampaignName,
                           const QString& aAdURL);

    QString GetAdURL() const override { return fAdURL; }
    QString GetCampaignName() const override { return fCampaignName; }
    QString GetDest() const override { return fDest; }
    QString GetFrom() const override { return fFrom; }
    QString GetMsgBody() const override { return fMsgBody; }
    QString GetMsgSubject() const override { return fMsgSubject; }
    QDateTime GetTimeStamp() const override { return fTimeStamp; }
    void Save(TObjectsStorage& aObjectsStorage, qint32 aUserId) const override;

private:
    QDateTime fTimeStamp;
    QString fFrom;
    QString fDest;
    QString fMsgSubject;
    QString fMsgBody;
    QString fCampaignName;
    QString fAdURL;
};

// Sends on several threads add records at once; every list operation takes the object's lock, and
// a reader that walks History() holds CriticalSection() for the walk.
class TEmailReplyHistory : public TThreadSafeObject {
public:
    static constexpr std::size_t kMaxItems = 10000;

    TEmailReplyHistory();

    // Inserts a record at the front; the oldest beyond kMaxItems goes.
    void Add(const QDateTime& aTimeStamp, const QString& aFrom, const QString& aDest,
             const QString& aMsgSubject, const QString& aMsgBody, const QString& aCampaignName,
             const QString& aAdURL);
    void Remove(const IEmailReplyHistoryItemPtr& aItem);
    void Clear();
    // The newest record's time, or the day count 0 (30 December 1899) when there is none.
    QDateTime GetLastDayWithHistory() const;
    int Count() const;
    // Index 0 is the newest. Read under CriticalSection().
    const std::deque<IEmailReplyHistoryItemPtr>& History() const { return fHistory; }

    // Reads the user's rows, oldest first, so the list ends newest first and keeps the newest
    // kMaxItems. Into a list that already holds records (an imported campaign) the rows are merged
    // by time, so the list stays newest first. A time that does not read gives the day count 0.
    void Load(TObjectsStorage& aObjectsStorage, qint32 aUserId);
    // Replaces the user's rows by the list, in one transaction.
    void Save(TObjectsStorage& aObjectsStorage, qint32 aUserId);

private:
    void AddItem(const IEmailReplyHistoryItemPtr& aItem);

    std::deque<IEmailReplyHistoryItemPtr> fHistory;
};
