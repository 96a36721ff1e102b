#include "uRotatingProxyProvider.h"

#include "uExceptions.h"
#include "uProxyContainer.h"

#include <QRandomGenerator>

namespace {

std::shared_ptr<TProxy> PickAtRandom(const TProxyList& aProxies) {
    if (aProxies.empty()) {
        return nullptr;
    }
    const auto index = QRandomGenerator::global()->bounded(static_cast<quint32>(aProxies.size()));
    return aProxies[index];
}

} // namespace

TRotatingProxyProviderHttp::TRotatingProxyProviderHttp(TProxyContainer& aProxies)
    : fProxies(aProxies) {}

int TRotatingProxyProviderHttp::GetEnabledProxiesCount() {
    return static_cast<int>(fProxies.GetProxies(true, false, true).size());
}

std::shared_ptr<TProxy> TRotatingProxyProviderHttp::SetupProxy(IHttpProxyTarget& aHttpClient) {
    const auto proxy = PickAtRandom(fProxies.GetProxies(true, false, true));
    if (!proxy) {
        return nullptr;
    }
    // A proxy changed since the pick raises its own message, which fails this attempt.
    return proxy->SetupProxy(aHttpClient);
}

std::shared_ptr<TProxy> TRotatingProxyProviderHttp::SetupProxy(ISmtpProxyTarget& aSmtpClient) {
    throw Exception(QStringLiteral("You are not supposed to use rotating proxy on SMTP clients."));
}

std::shared_ptr<TProxy> TRotatingProxyProviderHttp::SetupProxy(const TProxySetupProc& aProxySetupProc) {
    TProxyList proxies = fProxies.GetProxies(true, false, true);
    std::erase_if(proxies,
                  [](const std::shared_ptr<TProxy>& aProxy) { return aProxy->ProxyType() != ptHttp; });
    // The callers configure what they get as an HTTP proxy, so a proxy whose type changed after the
    // pick is passed over rather than handed out.
    while (!proxies.empty()) {
        const auto index = QRandomGenerator::global()->bounded(static_cast<quint32>(proxies.size()));
        if (auto used = proxies[index]->SetupProxyIfHttpType(aProxySetupProc)) {
            return used;
        }
        proxies.erase(proxies.begin() + index);
    }
    return nullptr;
}
