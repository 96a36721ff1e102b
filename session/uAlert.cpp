/*
 * Holds one search's alert settings behind the alert's lock: each getter and setter locks for a
 * single value. FromDB builds the message and account objects before locking, then sets every
 * field under one lock. SaveToDB copies the fields under the lock and writes them outside it,
 * inside one storage transaction. Switching the alert or its auto-reply off releases the message
 * under the lock but clears the auto-reply queue only after the lock is released.
 */
#include "uAlert.h"

#include "uAutoReplyThread.h"
#include "uObjectsStorage.h"
#include "uOleDate.h"
#include "uSearch.h"
#include "uUser.h"

namespace {
const QString kEnabled = QStringLiteral("enabled");
const QString kIncludeResults = QStringLiteral("include_results");
const QString kSendToEmail = QStringLiteral("send_to_email");
const QString kEmailThumbs = QStringLiteral("email_thumbs");
const QString kSendToSms = QStringLiteral("send_to_sms");
const QString kIsInterval = QStringLiteral("is_interval");
const QString kAutoReply = QStringLiteral("auto_reply");
const QString kEmail = QStringLiteral("email");
const QString kHowOften = QStringLiteral("how_often");
const QString kMsgLength = QStringLiteral("msg_length");
const QString kInterval = QStringLiteral("interval");
const QString kSendAt = QStringLiteral("send_at");
const QString kCheckTime = QStringLiteral("check_time");
const QString kLastSearchedAt = QStringLiteral("last_searched_at");

// A stored date-time, or aDefault when it is absent or does not read as one.
QDateTime ReadDateTime(TObjectsStorage& aStorage, qint32 aID, const QString& aName,
                       const QDateTime& aDefault) {
    // The default goes in as the stored default, so an absent property converts back to aDefault;
    // a value that does not convert to a valid date-time also falls back to it.
    const QDateTime value =
        OleDateToDateTime(aStorage.GetObjectPropFloat(aID, aName, DateTimeToOleDate(aDefault)));
    return value.isValid() ? value : aDefault;
}
} // namespace

TAlert::TAlert(TSearch& aSearch)
    : TThreadSafeObject(QStringLiteral("TAlert"))
    , fSearch(aSearch) {
    const TSearchServices& services = aSearch.Services();
    if (services.CurrentUser != nullptr) {
        fEmail = services.CurrentUser->EMail();
    }
    // Both times of day start at the same instant.
    fSendAt = Now();
    fCheckTime = fSendAt;
}

QDateTime TAlert::Now() const {
    return fSearch.Now();
}

void TAlert::SetEnabled(bool aValue) {
    SwitchOffAware(fEnabled, aValue);
}

void TAlert::SetAutoReply(bool aValue) {
    SwitchOffAware(fAutoReply, aValue);
}

void TAlert::SwitchOffAware(bool& aField, bool aValue) {
    // Moving the message out lets its last reference be dropped after the lock is released.
    IEmailMessageWithAccountsPtr forgotten; // let go after the lock
    {
        const TVLock lock(CriticalSection());
        aField = aValue;
        if (!aValue) {
            forgotten = std::move(fAutoReplyMessage);
        }
    }
    // The queue is entered without the alert's lock held, which keeps the lock order that
    // QueueAutoReply relies on.
    TAutoReplyThread* queue = fSearch.Services().AutoReplyThread;
    if (!aValue && queue != nullptr) {
        queue->ClearQueuedRepliesForCampaign(&fSearch);
    }
}

bool TAlert::QueueAutoReply(const IEntryPtr& aEntry) {
    // All conditions are checked under the lock, so a concurrent switch-off either happens before
    // this check or waits until the reply is queued.
    TAutoReplyThread* queue = fSearch.Services().AutoReplyThread;
    const TVLock lock(CriticalSection());
    if (queue == nullptr || !aEntry || !fEnabled || !fAutoReply || !fAutoReplyMessage) {
        return false;
    }
    queue->Add(aEntry, fAutoReplyMessage);
    return true;
}

// ---- Storage

void TAlert::FromDB(TObjectsStorage& aStorage, qint32 aSearchObjectID) {
    const TDBObjectPtr object = aStorage.GetObject(ObjectType(), aSearchObjectID);
    // Without a stored alert, every field keeps its current value.
    if (!object) {
        return;
    }
    const qint32 id = object->ID();
    const QDateTime now = Now();
    const TSearchServices& services = fSearch.Services();

    const bool autoReply = aStorage.GetObjectPropBool(id, kAutoReply, false);
    IEmailMessageWithAccountsPtr message;
    if (autoReply) {
        const TDBObjectPtr holder = aStorage.GetObject(AutoReplyMessageObjectType(), id);
        // A message is loaded only when the holder object exists and has an e-mail message child;
        // otherwise the current message is kept.
        if (holder && aStorage.GetObject(TEmailMessage::ObjectType(), holder->ID())) {
            message = std::make_shared<TEmailMessageWithAccounts>(services.MessagingServices);
            message->Load(aStorage, holder->ID());
        }
    }
    IEmailAccountPtr account;
    if (const TDBObjectPtr stored = aStorage.GetObject(TEmailAccount::ObjectType(), id)) {
        account = std::make_shared<TEmailAccount>(services.MessagingServices);
        account->Load(aStorage, stored->ID(), services.ProxyContainer);
    }

    const TVLock lock(CriticalSection());
    fEnabled = aStorage.GetObjectPropBool(id, kEnabled, false);
    fIncludeResults = aStorage.GetObjectPropBool(id, kIncludeResults, false);
    fSendToEmail = aStorage.GetObjectPropBool(id, kSendToEmail, false);
    fImageThumbsInEmail = aStorage.GetObjectPropBool(id, kEmailThumbs, false);
    fSendToSMS = aStorage.GetObjectPropBool(id, kSendToSms, false);
    fAutoReply = autoReply;
    // The address and the interval default to the current values, so a new alert keeps the user's
    // address and 15 minutes.
    fEmail = aStorage.GetObjectPropText(id, kEmail, fEmail);
    fHowOften = static_cast<THowOften>(aStorage.GetObjectPropInt(id, kHowOften, 0));
    fMessageLength = aStorage.GetObjectPropInt(id, kMsgLength, 0);
    fIsCheckIntervalMinutes = aStorage.GetObjectPropBool(id, kIsInterval, true);
    fIntervalMinutes = aStorage.GetObjectPropInt(id, kInterval, fIntervalMinutes);
    fSendAt = ReadDateTime(aStorage, id, kSendAt, now);
    fCheckTime = ReadDateTime(aStorage, id, kCheckTime, now);
    // In interval mode the first automatic run after a start comes one interval later.
    if (fIsCheckIntervalMinutes) {
        fLastSearchedAt = now;
    } else {
        // A stored 0 reads as a null date-time, meaning never searched.
        const double stored = aStorage.GetObjectPropFloat(id, kLastSearchedAt, 0);
        fLastSearchedAt = stored == 0 ? QDateTime() : OleDateToDateTime(stored);
    }
    // A message or account absent from the store does not clear one already held.
    if (message) {
        fAutoReplyMessage = std::move(message);
    }
    if (account) {
        fSmtpEmailAccount = std::move(account);
    }
}

void TAlert::SaveToDB(TObjectsStorage& aStorage, qint32 aSearchObjectID) {
    // Snapshot taken under the lock, so the storage writes below never hold the alert's lock.
    bool enabled, includeResults, sendToEmail, imageThumbs, sendToSms, isInterval, autoReply;
    QString email;
    THowOften howOften;
    int messageLength, intervalMinutes;
    QDateTime sendAt, checkTime, lastSearchedAt;
    IEmailMessageWithAccountsPtr message;
    IEmailAccountPtr account;
    {
        const TVLock lock(CriticalSection());
        enabled = fEnabled;
        includeResults = fIncludeResults;
        sendToEmail = fSendToEmail;
        imageThumbs = fImageThumbsInEmail;
        sendToSms = fSendToSMS;
        isInterval = fIsCheckIntervalMinutes;
        autoReply = fAutoReply;
        email = fEmail;
        howOften = fHowOften;
        messageLength = fMessageLength;
        intervalMinutes = fIntervalMinutes;
        sendAt = fSendAt;
        checkTime = fCheckTime;
        lastSearchedAt = fLastSearchedAt;
        message = fAutoReplyMessage;
        account = fSmtpEmailAccount;
    }

    TObjectsStorageTransaction transaction(aStorage);
    const qint32 id = aStorage.AddObject(ObjectType(), aSearchObjectID, QString(), false);
    aStorage.SetObjectProp(id, kEnabled, enabled);
    aStorage.SetObjectProp(id, kIncludeResults, includeResults);
    aStorage.SetObjectProp(id, kSendToEmail, sendToEmail);
    aStorage.SetObjectProp(id, kEmailThumbs, imageThumbs);
    aStorage.SetObjectProp(id, kSendToSms, sendToSms);
    aStorage.SetObjectProp(id, kIsInterval, isInterval);
    aStorage.SetObjectProp(id, kAutoReply, autoReply);
    aStorage.SetObjectProp(id, kEmail, email);
    aStorage.SetObjectProp(id, kHowOften, static_cast<qint32>(howOften));
    aStorage.SetObjectProp(id, kMsgLength, static_cast<qint32>(messageLength));
    aStorage.SetObjectProp(id, kInterval, static_cast<qint32>(intervalMinutes));
    aStorage.SetObjectProp(id, kSendAt, DateTimeToOleDate(sendAt));
    aStorage.SetObjectProp(id, kCheckTime, DateTimeToOleDate(checkTime));
    aStorage.SetObjectProp(id, kLastSearchedAt, DateTimeToOleDate(lastSearchedAt));

    // With everything under them (the message, its account list, the account's usage history), so
    // saving again leaves nothing of the earlier save behind.
    aStorage.DeleteObjects(AutoReplyMessageObjectType(), id, true);
    // A message held while auto-reply is off is not written, so the next FromDB will not find it.
    if (autoReply && message) {
        message->Save(aStorage, aStorage.AddObject(AutoReplyMessageObjectType(), id, QString(), true));
    }
    aStorage.DeleteObjects(TEmailAccount::ObjectType(), id, true);
    if (account) {
        account->Save(aStorage, id);
    }
    // Nothing counts as saved until this commit.
    transaction.Commit();
}

TAlert& AlertOf(const TSearch& aSearch) {
    // The static cast requires that the search's alert was made by AlertFactory.
    return static_cast<TAlert&>(aSearch.Alert());
}

TSearchAlertFactory AlertFactory() {
    return
        [](TSearch& aSearch) -> std::unique_ptr<ISearchAlert> { return std::make_unique<TAlert>(aSearch); };
}
