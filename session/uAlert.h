// A search's alert: when the search runs by itself (every few minutes or once a day), how the user
// hears of new results (e-mail digest, SMS) and whether new results are answered automatically
// with a saved message through the auto-reply queue. Stored as the "alert" child of the search.
#pragma once

#include "uEmailAccount.h"
#include "uEmailMessageWithAccounts.h"
#include "uEntry.h"
#include "uSearchAlert.h"
#include "uVCriticalSection.h"

#include <QDateTime>
#include <QString>

class TObjectsStorage;
class TSearch;

// Every property is read and written under the alert's lock; it is read on site threads and written
// on the UI thread. The lock is a leaf except for QueueAutoReply, which enters the auto-reply
// queue's lock while holding it; nothing enters the alert's lock while holding the queue's.
class TAlert : public TThreadSafeObject, public ISearchAlert {
public:
    static constexpr int kDefaultIntervalMinutes = 15;

    // The defaults of a new alert; the e-mail address is the current user's, the two times of day
    // are now. aSearch owns the alert and gives its services (built up to them, not further).
    explicit TAlert(TSearch& aSearch);
    TAlert(const TAlert&) = delete;
    TAlert& operator=(const TAlert&) = delete;

    TSearch& Search() const { return fSearch; }

    bool Enabled() const override { return Get(fEnabled); }
    // Switching off also forgets the auto-reply message and then drops the search's queued replies.
    void SetEnabled(bool aValue);
    // The SMS lists the result titles.
    bool IncludeResults() const { return Get(fIncludeResults); }
    void SetIncludeResults(bool aValue) { Put(fIncludeResults, aValue); }
    bool SendToEmail() const { return Get(fSendToEmail); }
    void SetSendToEmail(bool aValue) { Put(fSendToEmail, aValue); }
    bool ImageThumbsInEmail() const { return Get(fImageThumbsInEmail); }
    void SetImageThumbsInEmail(bool aValue) { Put(fImageThumbsInEmail, aValue); }
    // The recipients of the digest.
    QString Email() const { return Get(fEmail); }
    void SetEmail(const QString& aValue) { Put(fEmail, aValue); }
    bool SendToSMS() const { return Get(fSendToSMS); }
    void SetSendToSMS(bool aValue) { Put(fSendToSMS, aValue); }
    THowOften HowOften() const override { return Get(fHowOften); }
    void SetHowOften(THowOften aValue) { Put(fHowOften, aValue); }
    // The time of day of daily notifications.
    QDateTime SendAt() const { return Get(fSendAt); }
    void SetSendAt(const QDateTime& aValue) { Put(fSendAt, aValue); }
    // The most results one digest lists; 0: no limit.
    int MessageLength() const { return Get(fMessageLength); }
    void SetMessageLength(int aValue) { Put(fMessageLength, aValue); }
    // True: the search runs every IntervalMinutes; false: once a day at the time of day of CheckTime.
    bool IsCheckIntervalMinutes() const { return Get(fIsCheckIntervalMinutes); }
    void SetIsCheckIntervalMinutes(bool aValue) { Put(fIsCheckIntervalMinutes, aValue); }
    int IntervalMinutes() const { return Get(fIntervalMinutes); }
    void SetIntervalMinutes(int aValue) { Put(fIntervalMinutes, aValue); }
    QDateTime CheckTime() const { return Get(fCheckTime); }
    void SetCheckTime(const QDateTime& aValue) { Put(fCheckTime, aValue); }
    // The start of the last automatic run; a null date-time is never (stored as 0).
    QDateTime LastSearchedAt() const { return Get(fLastSearchedAt); }
    void SetLastSearchedAt(const QDateTime& aValue) { Put(fLastSearchedAt, aValue); }
    bool AutoReply() const override { return Get(fAutoReply); }
    // Switching off also forgets the auto-reply message and then drops the search's queued replies.
    void SetAutoReply(bool aValue);
    // The message that answers new results, with its sending accounts; none when not set.
    IEmailMessageWithAccountsPtr AutoReplyMessage() const { return Get(fAutoReplyMessage); }
    void SetAutoReplyMessage(const IEmailMessageWithAccountsPtr& aValue) { Put(fAutoReplyMessage, aValue); }
    // The account that sends the digest; none: the digest goes through the mail relay.
    IEmailAccountPtr SmtpEmailAccount() const { return Get(fSmtpEmailAccount); }
    void SetSmtpEmailAccount(const IEmailAccountPtr& aValue) { Put(fSmtpEmailAccount, aValue); }

    // Queues aEntry for an answer with the auto-reply message on the session's auto-reply queue,
    // when the alert is on with its auto-reply and has a message; true when queued. The check and
    // the queuing happen under the alert's lock, so a reply is never queued after the alert or its
    // auto-reply was switched off and the search's queued replies were dropped.
    bool QueueAutoReply(const IEntryPtr& aEntry) override;

    // Reads the "alert" child of the search object aSearchObjectID; without one the alert keeps
    // what it has. Values absent from the store read as false, 0 or the current value, which is
    // not always the default of a new alert (thumbnails in the digest read as off).
    void FromDB(TObjectsStorage& aStorage, qint32 aSearchObjectID) override;
    // Writes the "alert" child of aSearchObjectID with its message and account children, replacing
    // (with everything under them) the children an earlier save wrote.
    void SaveToDB(TObjectsStorage& aStorage, qint32 aSearchObjectID) override;

    static QString ObjectType() { return QStringLiteral("alert"); }
    static QString AutoReplyMessageObjectType() { return QStringLiteral("auto_reply_message"); }

private:
    template <class T> T Get(const T& aField) const {
        const TVLock lock(CriticalSection());
        return aField;
    }
    template <class T> void Put(T& aField, const T& aValue) {
        const TVLock lock(CriticalSection());
        aField = aValue;
    }
    // Sets aField; on false forgets the message, and after the lock is released drops the queued
    // replies of the search.
    void SwitchOffAware(bool& aField, bool aValue);
    QDateTime Now() const;

    TSearch& fSearch;
    bool fEnabled = false;
    bool fIncludeResults = false;
    bool fSendToEmail = false;
    bool fImageThumbsInEmail = true;
    QString fEmail;
    bool fSendToSMS = false;
    THowOften fHowOften = hoInstantly;
    QDateTime fSendAt;
    int fMessageLength = 0;
    bool fIsCheckIntervalMinutes = true;
    int fIntervalMinutes = kDefaultIntervalMinutes;
    QDateTime fCheckTime;
    QDateTime fLastSearchedAt;
    bool fAutoReply = false;
    IEmailMessageWithAccountsPtr fAutoReplyMessage;
    IEmailAccountPtr fSmtpEmailAccount;
};

// The alert of a search whose services make TAlerts (the session's do).
TAlert& AlertOf(const TSearch& aSearch);

// Makes a TAlert for each search (the search services' MakeAlert).
TSearchAlertFactory AlertFactory();
