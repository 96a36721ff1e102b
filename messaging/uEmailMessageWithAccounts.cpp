/*
 * Chooses the sending account for each recipient and persists a message together with the ids of
 * its ticked accounts. SendTo calls PickAccount, which locks the message, reads the limit and
 * strategy from the services or their defaults, and passes the account list to PickEmailAccount.
 * The chosen account then sends this message. Load reads the message under a parent and resolves
 * the stored account ids through the services' account list. Save rewrites the parent's message
 * and its account-id objects in one transaction.
 */
#include "uEmailMessageWithAccounts.h"

#include "uEmailAccounts.h"
#include "uObjectsStorage.h"
#include "uSettings.h"

IEmailAccountPtr PickEmailAccount(const std::vector<IEmailAccountPtr>& aAccounts, int aUsageLimit,
                                  int aStrategy, const std::function<int(int aBound)>& aRandomIndex) {
    std::vector<IEmailAccountPtr> candidates;
    for (const IEmailAccountPtr& account : aAccounts) {
        // With a limit of 3, an account with 3 sends in its window drops out and one with 2 stays.
        if (aUsageLimit == 0 || account->GetUsageHistory().GetCount() < aUsageLimit) {
            candidates.push_back(account);
        }
    }
    if (candidates.empty()) {
        return nullptr;
    }
    switch (aStrategy) {
    case rasSequential:
        return candidates.front();
    case rasRandom:
        // aRandomIndex must return a value from 0 to size-1; at() throws on any other value.
        return candidates.at(static_cast<std::size_t>(aRandomIndex(static_cast<int>(candidates.size()))));
    case rasLeastUsed: {
        // Counts are read again here; a send on another thread meanwhile is taken as read.
        IEmailAccountPtr chosen = candidates.front();
        int chosenCount = chosen->GetUsageHistory().GetCount();
        // The strict less-than keeps the earlier account on a tie: counts 2, 1, 1 pick the second
        // account.
        for (std::size_t i = 1; i < candidates.size(); ++i) {
            const int count = candidates[i]->GetUsageHistory().GetCount();
            if (count < chosenCount) {
                chosen = candidates[i];
                chosenCount = count;
            }
        }
        return chosen;
    }
    default:
        throw Exception(QStringLiteral("Unsupported account rotation strategy: ") +
                        QString::number(aStrategy));
    }
}

TEmailMessageWithAccounts::TEmailMessageWithAccounts(TMessagingServicesPtr aServices)
    : fServices(std::move(aServices)) {}

// No duplicate check: an account added twice is listed twice and saved twice.
void TEmailMessageWithAccounts::AddAccount(const IEmailAccountPtr& aEmailAccount) {
    fAccounts.push_back(aEmailAccount);
}

// Linear search; the first account with the id wins, and nullptr comes back when none has it.
IEmailAccountPtr TEmailMessageWithAccounts::GetAccountByID(qint32 aID) const {
    for (const IEmailAccountPtr& account : fAccounts) {
        if (account->GetID() == aID) {
            return account;
        }
    }
    return nullptr;
}

bool TEmailMessageWithAccounts::HasAccounts() const {
    const TVLock lock(fCriticalSection);
    return !fAccounts.empty();
}

IEmailAccountPtr TEmailMessageWithAccounts::PickAccount() const {
    const TVLock lock(fCriticalSection);
    // Without services, the values of a default-constructed TMessagingServices apply; being
    // static, it is built once and shared by every call.
    static const TMessagingServices noServices;
    const TMessagingServices& services = fServices ? *fServices : noServices;
    return PickEmailAccount(fAccounts, services.GetUsageLimit(), services.GetRotateAccountsStrategy(),
                            [&services](int aBound) { return services.GetRandomIndex(aBound); });
}

TSendResult TEmailMessageWithAccounts::SendTo(const QString& aEmailAddress, const QString& aCampaignName,
                                              const QString& aAdURL, const QString& aAdTitle) {
    // The message lock is released before the send, which takes the account's send lock.
    const IEmailAccountPtr account = PickAccount();
    // srNoAccounts covers both an empty list and a list whose accounts have all reached the limit.
    if (!account) {
        return srNoAccounts;
    }
    return account->SendMessage(*this, aEmailAddress, aCampaignName, aAdURL, aAdTitle);
}

void TEmailMessageWithAccounts::Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID) {
    // An id of 0 or below names no parent, so nothing is read and the fields keep their values.
    if (aObjectID <= 0) {
        return;
    }
    const TDBObjectPtr message = aObjectsStorage.GetObject(ObjectType(), aObjectID);
    if (!message) {
        return;
    }
    TEmailMessage::Load(aObjectsStorage, message->ID());
    // Found accounts are appended to those already in fAccounts; the list is not cleared first.
    const TDBObjectPtr accounts = aObjectsStorage.GetObject(AccountsObjectType(), message->ID());
    if (!accounts) {
        return;
    }
    const TEmailAccounts* accountList = fServices ? fServices->EmailAccounts : nullptr;
    for (const TDBObjectPtr& object : aObjectsStorage.GetObjects(AccountIdObjectType(), accounts->ID())) {
        bool ok = false;
        // A stored text " 12 " reads as 12; text that is not a number is skipped, as is every id
        // when there is no account list.
        const qint32 id = object->Data().trimmed().toInt(&ok);
        if (!ok || accountList == nullptr) {
            continue;
        }
        if (IEmailAccountPtr account = accountList->GetAccountByID(id)) {
            fAccounts.push_back(std::move(account));
        }
    }
}

qint32 TEmailMessageWithAccounts::Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) {
    if (aParentID <= 0) {
        throw Exception(
            QStringLiteral("A message with accounts is saved under a parent object, not under id ") +
            QString::number(aParentID) + QLatin1Char('.'));
    }
    // The deletes and inserts below are committed together at the end.
    TObjectsStorageTransaction transaction(aObjectsStorage);
    // Old messages under the parent are removed first, so the parent ends up holding only this
    // message.
    aObjectsStorage.DeleteObjects(ObjectType(), aParentID, true);
    const qint32 id = TEmailMessage::Save(aObjectsStorage, aParentID);
    const qint32 accounts = aObjectsStorage.AddObject(AccountsObjectType(), id, QString(), false);
    aObjectsStorage.DeleteObjects(AccountIdObjectType(), accounts, true);
    for (const IEmailAccountPtr& account : fAccounts) {
        // Ids are written as decimal text in list order, which Load parses back with toInt.
        aObjectsStorage.AddObject(AccountIdObjectType(), accounts, QString::number(account->GetID()), true);
    }
    transaction.Commit();
    return id;
}
