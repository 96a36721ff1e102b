// What a proxy provider needs from a client to route its requests: the HTTP client and the SMTP
// client each take a proxy route; a procedure variant receives host, port and credentials.
#pragma once

#include <QString>
#include <functional>
#include <memory>

enum TProxyTypeEnum : int { ptHttp = 0, ptSocks4 = 1, ptSocks5 = 2 };
enum TProxyStatus : int { psUnknown = 0, psOk = 1, psWarning = 2 };

struct TProxyRoute {
    TProxyTypeEnum Type = ptHttp;
    QString Host;
    quint16 Port = 0;
    bool AuthEnabled = false; // SOCKS: user-name and password authentication; HTTP: Basic
    QString Username;
    QString Password;

    QString ToString() const { return Host + QLatin1Char(':') + QString::number(Port); }
};

// A client whose next requests go through the proxy it was given; ClearProxy makes them direct.
class IHttpProxyTarget {
public:
    virtual ~IHttpProxyTarget() = default;
    virtual void SetProxy(const TProxyRoute& aRoute) = 0;
    virtual void ClearProxy() = 0;
};

class ISmtpProxyTarget {
public:
    virtual ~ISmtpProxyTarget() = default;
    virtual void SetProxy(const TProxyRoute& aRoute) = 0;
    virtual void ClearProxy() = 0;
};

using TProxySetupProc = std::function<void(const QString& aHost, quint32 aPort, const QString& aUsername,
                                           const QString& aPassword)>;

class TProxy; // the stored proxy; its full class lives with the proxy container

// Sets a proxy up on a client. Each operation returns the proxy it used, or nullptr when none.
class IProxyProvider {
public:
    virtual ~IProxyProvider() = default;
    virtual int GetEnabledProxiesCount() = 0;
    virtual std::shared_ptr<TProxy> SetupProxy(IHttpProxyTarget& aHttpClient) = 0;
    virtual std::shared_ptr<TProxy> SetupProxy(ISmtpProxyTarget& aSmtpClient) = 0;
    virtual std::shared_ptr<TProxy> SetupProxy(const TProxySetupProc& aProxySetupProc) = 0;
};
