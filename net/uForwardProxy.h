// The local forward proxy that the embedded browser goes through: it listens on the loopback
// address, keeps one of the user's HTTP proxies as the upstream for a while (the proxy TTL), or
// goes direct, and obeys a few control paths that carry the per-run control token.
#pragma once

#include "uForwardProxySocket.h"
#include "uVCriticalSection.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TProxy;
class TProxyContainer;
class IProxyProvider;
class TServiceThread;

inline constexpr quint16 kForwardProxyPort = 8542;
// The header that a control request carries the control token in.
inline constexpr char kControlTokenHeader[] = "X-Control-Token";

// The listening port could not be bound (most often another process holds it), as opposed to a
// store that cannot be read: the proxy process tells the two apart in its message.
class EForwardProxyBindError : public Exception {
public:
    EForwardProxyBindError(const QString& aMessage, int aErrno)
        : Exception(aMessage)
        , fErrno(aErrno) {}
    int Errno() const { return fErrno; }

private:
    int fErrno;
};

struct TForwardProxySettings {
    // The object store that holds the proxies table; opened read-only, never changed.
    QString ProxiesFileName;
    // 0 takes any free port (Port() tells which).
    quint16 Port = kForwardProxyPort;
    quint32 ProxyTtlSeconds = 60;
    // The per-run secret that control requests must carry; with none, no control request acts.
    QString ControlToken;
    // Connections served at once; further ones wait to be accepted until one ends.
    int MaxConnections = 256;
    // Every read, the idle time between two requests of a connection and of a tunnel.
    std::chrono::milliseconds ReadTimeout{120000};
    // From the first byte of a request to the end of its header lines.
    std::chrono::milliseconds RequestHeadTimeout{30000};
    std::chrono::milliseconds ConnectTimeout{30000};
    int StoreBusyTimeoutMs = 5000;
    // The clock of the proxy TTL; the steady clock when empty.
    std::function<TProxyClock::time_point()> Clock;
};

// The upstream a new upstream connection goes to: an HTTP proxy, with the header line that
// authenticates every request sent to it (empty when it needs none).
struct TUpstreamProxy {
    std::shared_ptr<TProxy> Proxy;
    std::string Host;
    quint16 Port = 0;
    std::string AuthorizationLine; // "Proxy-Authorization: Basic ...\r\n"
    bool IsLastProxy = false;      // the proxy kept within its TTL, not a new pick
};

class TForwardProxySynapse : public TThreadSafeObject {
public:
    // Loads the proxies and starts listening on 127.0.0.1; raises when the store cannot be read, and
    // EForwardProxyBindError when the port cannot be bound.
    explicit TForwardProxySynapse(const TForwardProxySettings& aSettings);
    TForwardProxySynapse(const QString& aProxiesFileName, quint16 aListenOnPort, quint32 aProxyTtlSeconds,
                         const QString& aControlToken);
    // Stops listening, ends every connection and waits for their threads.
    ~TForwardProxySynapse() override;
    TForwardProxySynapse(const TForwardProxySynapse&) = delete;
    TForwardProxySynapse& operator=(const TForwardProxySynapse&) = delete;

    // Ends the wait of WaitUntilStopped and every connection. Safe to call from a signal handler.
    void RequestStop() noexcept { fStop.Signal(); }
    // Blocks until RequestStop; the body of the forward-proxy process.
    void WaitUntilStopped() const;

    quint16 Port() const { return fPort; }
    bool IsEnabled() const;
    void SetIsEnabled(bool aValue);
    quint32 ProxyTtlSeconds() const;
    void SetProxyTtlSeconds(quint32 aValue);
    // Reads the proxies table again; the proxy in use is dropped, so the next new upstream
    // connection picks from the new list. Raises, keeping the old list, when the store cannot be read.
    void RefreshProxies();
    // The proxy in use, or nullptr.
    std::shared_ptr<TProxy> LastProxy() const;
    int ActiveConnections() const;

    // For the connection threads.
    const TForwardProxySettings& Settings() const { return fSettings; }
    const TStopSignal& StopSignal() const { return fStop; }
    // The upstream proxy for a new upstream connection; nothing means direct.
    std::optional<TUpstreamProxy> SetupProxy();
    // Connecting to aProxy failed: it is not kept for the rest of its TTL.
    void ForgetProxy(const std::shared_ptr<TProxy>& aProxy);
    bool IsControlTokenValid(std::string_view aToken) const;

    // The connection bound. The listener waits for a free place (false when stopping) before it
    // accepts, and takes it for the connection it accepted; the connection gives it back at its end.
    bool WaitForConnectionPlace();
    void TakeConnectionPlace();
    void ReleaseConnectionPlace();

private:
    TProxyClock::time_point Now() const;
    // Reads the proxies table into a new container.
    std::shared_ptr<TProxyContainer> LoadProxies() const;

    TForwardProxySettings fSettings;
    TStopSignal fStop;
    quint16 fPort = 0;
    QByteArray fControlToken;

    // Under the lock.
    std::shared_ptr<TProxyContainer> fProxyContainer;
    std::shared_ptr<IProxyProvider> fProxyProvider;
    bool fIsEnabled = true;
    std::shared_ptr<TProxy> fLastProxy;
    TProxyClock::time_point fLastProxyInitiallyUsedAt{};
    quint32 fProxyTtlSeconds = 60;

    mutable std::mutex fConnectionsMutex;
    std::condition_variable fConnectionsChanged;
    int fActiveConnections = 0;

    std::unique_ptr<TServiceThread> fServiceThread;
};
