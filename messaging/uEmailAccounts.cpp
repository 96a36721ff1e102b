#include "uEmailAccounts.h"

#include "uObjectsStorage.h"

#include <algorithm>

namespace {
const QString kIdAccumulator = QStringLiteral("id_accumulator");
}

TEmailAccounts::TEmailAccounts(TMessagingServicesPtr aServices)
    : TThreadSafeObject(QStringLiteral("TEmailAccounts"))
    , fServices(std::move(aServices)) {}

QString TEmailAccounts::RootObjectType(qint32 aUserId) {
    return QStringLiteral("email_accounts_") + QString::number(aUserId);
}

void TEmailAccounts::Add(const IEmailAccountPtr& aEmailAccount) {
    if (!aEmailAccount) {
        return;
    }
    const TVLock lock(CriticalSection());
    if (aEmailAccount->GetID() == TEmailAccount::kNoId) {
        aEmailAccount->SetID(fIDAccumulator++);
    }
    fAccounts.push_back(aEmailAccount);
}

void TEmailAccounts::Delete(const IEmailAccountPtr& aEmailAccount) {
    const TVLock lock(CriticalSection());
    std::erase(fAccounts, aEmailAccount);
}

void TEmailAccounts::Clear() {
    const TVLock lock(CriticalSection());
    fAccounts.clear();
    fIDAccumulator = 1;
}

IEmailAccountPtr TEmailAccounts::GetAccountByID(qint32 aID) const {
    const TVLock lock(CriticalSection());
    const auto found =
        std::find_if(fAccounts.begin(), fAccounts.end(),
                     [aID](const IEmailAccountPtr& aAccount) { return aAccount->GetID() == aID; });
    return found != fAccounts.end() ? *found : nullptr;
}

std::vector<IEmailAccountPtr> TEmailAccounts::GetAccounts() const {
    const TVLock lock(CriticalSection());
    return fAccounts;
}

int TEmailAccounts::Count() const {
    const TVLock lock(CriticalSection());
    return static_cast<int>(fAccounts.size());
}

qint32 TEmailAccounts::IDAccumulator() const {
    const TVLock lock(CriticalSection());
    return fIDAccumulator;
}

TAccountIdMap TEmailAccounts::Load(TObjectsStorage& aObjectsStorage, qint32 aUserId,
                                   const TProxyContainer* aProxyContainer) {
    TAccountIdMap renumbered;
    const TDBObjectPtr root = aObjectsStorage.GetObject(RootObjectType(aUserId), -1);
    if (!root) {
        return renumbered;
    }
    const qint32 storedAccumulator = aObjectsStorage.GetObjectPropInt(root->ID(), kIdAccumulator, 1);
    std::vector<IEmailAccountPtr> loaded;
    for (const TDBObjectPtr& object : aObjectsStorage.GetObjects(TEmailAccount::ObjectType(), root->ID())) {
        auto account = std::make_shared<TEmailAccount>(fServices);
        account->Load(aObjectsStorage, object->ID(), aProxyContainer);
        loaded.push_back(account);
    }

    const TVLock lock(CriticalSection());
    if (!fAccounts.empty()) {
        for (const IEmailAccountPtr& account : loaded) {
            const qint32 newId = fIDAccumulator++;
            renumbered.insert(account->GetID(), newId);
            account->SetID(newId);
            fAccounts.push_back(account);
        }
        return renumbered;
    }
    // The accumulator stays above every id in the list even when the stored one lags behind, so a
    // later account never takes an id that is already given.
    qint32 accumulator = std::max(fIDAccumulator, storedAccumulator);
    for (const IEmailAccountPtr& account : loaded) {
        accumulator = std::max(accumulator, account->GetID() + 1);
    }
    fIDAccumulator = accumulator;
    for (const IEmailAccountPtr& account : loaded) {
        if (account->GetID() == TEmailAccount::kNoId) {
            account->SetID(fIDAccumulator++);
        }
        fAccounts.push_back(account);
    }
    return renumbered;
}

void TEmailAccounts::Save(TObjectsStorage& aObjectsStorage, qint32 aUserId) {
    const std::vector<IEmailAccountPtr> accounts = GetAccounts();
    const qint32 accumulator = IDAccumulator();
    // Deleting and adding anew in one transaction: a failure part way (a password that cannot be
    // protected) leaves the stored accounts as they were.
    TObjectsStorageTransaction transaction(aObjectsStorage);
    aObjectsStorage.DeleteObjects(RootObjectType(aUserId), -1, true);
    const qint32 root = aObjectsStorage.AddObject(RootObjectType(aUserId), -1, QString(), true);
    aObjectsStorage.SetObjectProp(root, kIdAccumulator, accumulator);
    for (const IEmailAccountPtr& account : accounts) {
        account->Save(aObjectsStorage, root);
    }
    transaction.Commit();
}
