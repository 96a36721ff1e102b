/*
 * Keeps the user's proxy list in memory under the object's lock and mirrors it to the proxies
 * table. Load builds a new list from the table and swaps it in; Save takes a copy of the list and
 * rewrites every row. Add, Remove and the lookups work on the in-memory list under the lock.
 * Results are returned as shared pointers or copies of the list, so callers can keep using them
 * after the lock is released.
 */
#include "uProxyContainer.h"

#include "uObjectsStorage.h"
#include "uRotatingProxyProvider.h"

#include <algorithm>

TProxyContainer::TProxyContainer()
    : TThreadSafeObject(QStringLiteral("TProxyContainer")) {}

TProxyContainer::~TProxyContainer() = default;

void TProxyContainer::Load(TObjectsStorage& aDB) {
    // The rows are read into a local list with no lock held, so the stored list is not locked
    // during database reads, and a failing read leaves the old list untouched.
    TProxyList loaded;
    // The flags are stored as text, so "-1" (true) sorts before "0": enabled proxies come first.
    auto query = aDB.SQLLiteDB().Prepare(QStringLiteral("select * from proxies order by isEnabled asc"));
    while (query.Step()) {
        auto proxy = std::make_shared<TProxy>();
        proxy->Load(query);
        loaded.push_back(std::move(proxy));
    }
    const TVLock lock(CriticalSection());
    fList = std::move(loaded);
}

void TProxyContainer::Save(TObjectsStorage& aDB, bool aIsTransactional) {
    // The rows are always replaced inside a transaction: without one, an interruption between the
    // delete and the inserts would lose every proxy, and another thread's rollback could take part of
    // this save with it. A caller's enclosing transaction still decides in the end.
    const TProxyList proxies = GetAllProxies();
    TObjectsStorageTransaction transaction(aDB);
    aDB.SQLLiteDB().ExecSQL(QStringLiteral("delete from proxies"));
    for (const auto& proxy : proxies) {
        proxy->Save(aDB);
    }
    transaction.Commit();
}

void TProxyContainer::Add(const std::shared_ptr<TProxy>& aProxy) {
    if (!aProxy) {
        return;
    }
    const TVLock lock(CriticalSection());
    fList.push_back(aProxy);
}

// Matches by pointer identity and erases only the first match. A pointer that is not in the list,
// nullptr included, changes nothing, because Add refuses nullptr.
void TProxyContainer::Remove(const TProxy* aProxy) {
    const TVLock lock(CriticalSection());
    const auto found =
        std::find_if(fList.begin(), fList.end(),
                     [aProxy](const std::shared_ptr<TProxy>& aItem) { return aItem.get() == aProxy; });
    if (found != fList.end()) {
        fList.erase(found);
    }
}

void TProxyContainer::Remove(const std::shared_ptr<TProxy>& aProxy) {
    Remove(aProxy.get());
}

TProxyList TProxyContainer::GetProxies(bool aForHttp, bool aForSmtp, bool aOnlyEnabled) const {
    const TVLock lock(CriticalSection());
    TProxyList result;
    for (const auto& proxy : fList) {
        // Example: with aForHttp true, aForSmtp false and aOnlyEnabled true, a disabled proxy that
        // has HTTP on is dropped; with aOnlyEnabled false it is kept. When both aForHttp and
        // aForSmtp are false, the result is always empty.
        const bool usable = (aForHttp && proxy->IsHttpEnabled()) || (aForSmtp && proxy->IsSmtpEnabled());
        if (usable && (proxy->IsEnabled() || !aOnlyEnabled)) {
            result.push_back(proxy);
        }
    }
    return result;
}

TProxyList TProxyContainer::GetAllProxies() const {
    const TVLock lock(CriticalSection());
    return fList;
}

std::shared_ptr<TProxy> TProxyContainer::FindById(const QString& aId) const {
    const TVLock lock(CriticalSection());
    // Returns the first match in list order, which after Load puts enabled proxies first.
    for (const auto& proxy : fList) {
        if (proxy->Id() == aId) {
            return proxy;
        }
    }
    return nullptr;
}

std::shared_ptr<TProxy> TProxyContainer::FindByHost(const QString& aHost) const {
    const TVLock lock(CriticalSection());
    for (const auto& proxy : fList) {
        // Compares the exact, case-sensitive text, so callers must trim the host themselves, as
        // the migration does.
        if (proxy->Host() == aHost) {
            return proxy;
        }
    }
    return nullptr;
}

std::shared_ptr<TProxy> TProxyContainer::FindByHostAndPort(const QString& aHost, qint32 aPort) const {
    const TVLock lock(CriticalSection());
    for (const auto& proxy : fList) {
        if (proxy->Host() == aHost && proxy->Port() == aPort) {
            return proxy;
        }
    }
    return nullptr;
}

std::shared_ptr<IProxyProvider> TProxyContainer::GetProxyProviderHttp() {
    // Each call builds a new provider that refers to this container.
    return std::make_shared<TRotatingProxyProviderHttp>(*this);
}
