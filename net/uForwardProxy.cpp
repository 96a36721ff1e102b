#include "uForwardProxy.h"

#include "uForwardProxyListener.h"
#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uProxyContainer.h"

namespace {
// The loopback address only: other machines must never reach the user's proxies through it.
const std::string kListenHost = "127.0.0.1";
} // namespace

TForwardProxySynapse::TForwardProxySynapse(const TForwardProxySettings& aSettings)
    : TThreadSafeObject(QStringLiteral("TForwardProxySynapse"))
    , fSettings(aSettings)
    , fControlToken(aSettings.ControlToken.toUtf8())
    , fProxyTtlSeconds(aSettings.ProxyTtlSeconds) {
    fSettings.MaxConnections = std::max(fSettings.MaxConnections, 1);
    fProxyContainer = LoadProxies();
    fProxyProvider = fProxyContainer->GetProxyProviderHttp();
    fServiceThread = std::make_unique<TServiceThread>(kListenHost, fSettings.Port, *this);
    fPort = fServiceThread->Port();
    fServiceThread->Start();
}

TForwardProxySynapse::TForwardProxySynapse(const QString& aProxiesFileName, quint16 aListenOnPort,
                                           quint32 aProxyTtlSeconds, const QString& aControlToken)
    : TForwardProxySynapse([&] {
        TForwardProxySettings settings;
        settings.ProxiesFileName = aProxiesFileName;
        settings.Port = aListenOnPort;
        settings.ProxyTtlSeconds = aProxyTtlSeconds;
        settings.ControlToken = aControlToken;
        return settings;
    }()) {}

TForwardProxySynapse::~TForwardProxySynapse() {
    RequestStop();
    fServiceThread.reset();
    // Every wait of a connection watches the stop signal, so they all end promptly.
    std::unique_lock lock(fConnectionsMutex);
    fConnectionsChanged.wait(lock, [this] { return fActiveConnections == 0; });
}

void TForwardProxySynapse::WaitUntilStopped() const {
    while (!fStop.Wait(std::chrono::hours(1))) {
    }
}

TProxyClock::time_point TForwardProxySynapse::Now() const {
    return fSettings.Clock ? fSettings.Clock() : TProxyClock::now();
}

bool TForwardProxySynapse::IsEnabled() const {
    const TVLock lock(CriticalSection());
    return fIsEnabled;
}

void TForwardProxySynapse::SetIsEnabled(bool aValue) {
    const TVLock lock(CriticalSection());
    fIsEnabled = aValue;
}

quint32 TForwardProxySynapse::ProxyTtlSeconds() const {
    const TVLock lock(CriticalSection());
    return fProxyTtlSeconds;
}

void TForwardProxySynapse::SetProxyTtlSeconds(quint32 aValue) {
    const TVLock lock(CriticalSection());
    fProxyTtlSeconds = aValue;
}

std::shared_ptr<TProxy> TForwardProxySynapse::LastProxy() const {
    const TVLock lock(CriticalSection());
    return fLastProxy;
}

std::shared_ptr<TProxyContainer> TForwardProxySynapse::LoadProxies() const {
    // The program has the same file open: read it without changing or upgrading anything.
    TObjectsStorage store(fSettings.ProxiesFileName, fSettings.StoreBusyTimeoutMs,
                          TObjectsStorage::TAccess::ReadOnly);
    auto container = std::make_shared<TProxyContainer>();
    container->Load(store);
    return container;
}

void TForwardProxySynapse::RefreshProxies() {
    // Read outside the lock: a busy store must not hold up the connections meanwhile.
    auto container = LoadProxies();
    auto provider = container->GetProxyProviderHttp();
    const TVLock lock(CriticalSection());
    // The provider first: the old one reads the old container.
    fProxyProvider = std::move(provider);
    fProxyContainer = std::move(container);
    // The proxy in use may have been disabled or deleted meanwhile.
    fLastProxy.reset();
}

std::optional<TUpstreamProxy> TForwardProxySynapse::SetupProxy() {
    std::optional<TUpstreamProxy> upstream;
    const TProxySetupProc setup = [&upstream](const QString& aHost, quint32 aPort, const QString& aUsername,
                                              const QString& aPassword) {
        upstream.emplace();
        upstream->Host = aHost.toStdString();
        upstream->Port = static_cast<quint16>(aPort);
        if (!aUsername.isEmpty()) {
            upstream->AuthorizationLine =
                "Proxy-Authorization: Basic " +
                (aUsername + QLatin1Char(':') + aPassword).toUtf8().toBase64().toStdString() + "\r\n";
        }
    };
    const auto now = Now();
    const TVLock lock(CriticalSection());
    if (!fIsEnabled) {
        return std::nullopt;
    }
    if (fLastProxy &&
        std::chrono::duration_cast<std::chrono::seconds>(now - fLastProxyInitiallyUsedAt).count() <
            fProxyTtlSeconds) {
        try {
            if (fLastProxy->SetupProxyIfHttpType(setup)) {
                upstream->Proxy = fLastProxy;
                upstream->IsLastProxy = true;
                return upstream;
            }
        } catch (const std::exception& e) {
            Logger().Debug(QStringLiteral("Forward proxy: the proxy in use cannot be used again: ") +
                           ExceptionMessage(e));
        }
        upstream.reset();
    }
    try {
        fLastProxy = fProxyProvider->SetupProxy(setup);
    } catch (const std::exception& e) {
        Logger().Debug(QStringLiteral("Forward proxy: no proxy could be picked: ") + ExceptionMessage(e));
        fLastProxy.reset();
    }
    fLastProxyInitiallyUsedAt = now;
    if (!fLastProxy || !upstream) {
        fLastProxy.reset();
        return std::nullopt;
    }
    upstream->Proxy = fLastProxy;
    return upstream;
}

void TForwardProxySynapse::ForgetProxy(const std::shared_ptr<TProxy>& aProxy) {
    const TVLock lock(CriticalSection());
    if (fLastProxy == aProxy) {
        fLastProxy.reset();
    }
}

bool TForwardProxySynapse::IsControlTokenValid(std::string_view aToken) const {
    if (fControlToken.isEmpty() || aToken.size() != static_cast<std::size_t>(fControlToken.size())) {
        return false;
    }
    // Every byte is compared, so the time taken tells nothing about how much of a guess was right.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < aToken.size(); ++i) {
        difference |= static_cast<unsigned char>(aToken[i] ^ fControlToken[static_cast<qsizetype>(i)]);
    }
    return difference == 0;
}

bool TForwardProxySynapse::WaitForConnectionPlace() {
    std::unique_lock lock(fConnectionsMutex);
    // The stop signal cannot notify a condition variable (it must be safe in a signal handler),
    // so the wait looks at it now and then.
    while (fActiveConnections >= fSettings.MaxConnections && !fStop.IsSignalled()) {
        fConnectionsChanged.wait_for(lock, std::chrono::milliseconds(100));
    }
    return !fStop.IsSignalled();
}

void TForwardProxySynapse::TakeConnectionPlace() {
    const std::lock_guard lock(fConnectionsMutex);
    ++fActiveConnections;
}

void TForwardProxySynapse::ReleaseConnectionPlace() {
    // Notified under the lock: once the count is 0 the destructor may go on and free the condition.
    const std::lock_guard lock(fConnectionsMutex);
    --fActiveConnections;
    fConnectionsChanged.notify_all();
}

int TForwardProxySynapse::ActiveConnections() const {
    const std::lock_guard lock(fConnectionsMutex);
    return fActiveConnections;
}
