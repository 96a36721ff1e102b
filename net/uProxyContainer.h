// The user's list of proxies: loaded from and saved to the proxies table, searched, and the source
// that every rotating provider draws from.
#pragma once

#include "uProxy.h"

#include <QString>
#include <memory>

class TObjectsStorage;

class TProxyContainer : public TThreadSafeObject {
public:
    TProxyContainer();
    ~TProxyContainer() override;
    TProxyContainer(const TProxyContainer&) = delete;
    TProxyContainer& operator=(const TProxyContainer&) = delete;

    // Empties the list and reads every row of the proxies table, enabled proxies first.
    void Load(TObjectsStorage& aDB);
    // Replaces the rows of the proxies table by the list, always inside a transaction of its own
    // (nested in the caller's when there is one), whatever aIsTransactional says: without one, a
    // failure between the delete and the inserts would lose every stored proxy. A proxy that cannot
    // be written is logged and skipped; any other error rolls back this call's writes and is raised.
    void Save(TObjectsStorage& aDB, bool aIsTransactional);

    void Add(const std::shared_ptr<TProxy>& aProxy);
    void Remove(const std::shared_ptr<TProxy>& aProxy);
    void Remove(const TProxy* aProxy);

    // Copies of the list: proxies usable for HTTP (when aForHttp) or for SMTP (when aForSmtp), only
    // the enabled ones when aOnlyEnabled.
    TProxyList GetProxies(bool aForHttp, bool aForSmtp, bool aOnlyEnabled) const;
    TProxyList GetAllProxies() const;

    std::shared_ptr<TProxy> FindById(const QString& aId) const;
    std::shared_ptr<TProxy> FindByHost(const QString& aHost) const;
    std::shared_ptr<TProxy> FindByHostAndPort(const QString& aHost, qint32 aPort) const;

    // A new rotating provider over this container for each caller. The container must outlive it.
    std::shared_ptr<IProxyProvider> GetProxyProviderHttp();

private:
    TProxyList fList;
};
