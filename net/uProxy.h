// One user-supplied HTTP or SOCKS proxy: its settings, its row of the proxies table, and how it is
// put on an HTTP client, an SMTP client or handed to a procedure. A single proxy is also a provider.
#pragma once

#include "uProxyTarget.h"
#include "uVCriticalSection.h"

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class TObjectsStorage;
class TSQLiteStatement;

// An object that uses a proxy (the e-mail accounts); the proxy lists them for the user.
class IConsumer {
public:
    virtual ~IConsumer() = default;
    virtual QString GetConsumerType() const = 0;
    virtual QString GetConsumerName() const = 0;
};

// Proxies are always owned through std::shared_ptr (std::make_shared): the set-up operations hand
// the proxy itself back to the caller.
class TProxy : public TThreadSafeObject, public IProxyProvider, public std::enable_shared_from_this<TProxy> {
public:
    TProxy();
    ~TProxy() override;
    TProxy(const TProxy&) = delete;
    TProxy& operator=(const TProxy&) = delete;

    // Fills every field from the current row of a query over the proxies table, by column name.
    void Load(const TSQLiteStatement& aTable);
    // Inserts this proxy as one row of the proxies table. A row that cannot be written is logged as a
    // warning and otherwise skipped, so one bad proxy does not stop the others from being saved.
    void Save(TObjectsStorage& aDB) const;

    // Same enabled flag, type, host, port, authentication flag and credentials, HTTP and SMTP use;
    // the id, the status and the test texts are not compared. False for nullptr.
    bool Equals(const TProxy* aProxy) const;
    // host:port
    QString ToString() const;

    // IProxyProvider: 1 when enabled and enabled for HTTP, else 0.
    int GetEnabledProxiesCount() override;
    std::shared_ptr<TProxy> SetupProxy(IHttpProxyTarget& aHttpClient) override;
    std::shared_ptr<TProxy> SetupProxy(ISmtpProxyTarget& aSmtpClient) override;
    // An empty procedure only checks the proxy.
    std::shared_ptr<TProxy> SetupProxy(const TProxySetupProc& aProxySetupProc) override;
    // As the procedure variant, but only for a proxy of type HTTP: any other type gives nullptr and
    // the procedure is not called. Type and values are read together, so a proxy changed by another
    // thread cannot slip through as the wrong type.
    std::shared_ptr<TProxy> SetupProxyIfHttpType(const TProxySetupProc& aProxySetupProc);

    // The proxy part of a companion-mailer request: "&proxyHost=...&proxyPort=...&proxyUsername=...
    // &proxyPassword=...", each value percent-encoded. It carries the password: never log it.
    QString SetupUrlParams() const;

    // Consumers are held weakly (an account holds its proxy); one that is gone drops out of the list.
    void AddConsumer(const std::shared_ptr<IConsumer>& aConsumer);
    void RemoveConsumer(const IConsumer* aConsumer);
    bool HasConsumers() const;
    int GetConsumersCount() const;
    std::vector<std::shared_ptr<IConsumer>> GetAllConsumers() const;
    QString GetConsumersString() const;

    QString Id() const;
    void SetId(const QString& aValue);
    bool IsEnabled() const { return fIsEnabled.load(); }
    void SetIsEnabled(bool aValue) { fIsEnabled = aValue; }
    TProxyTypeEnum ProxyType() const;
    void SetProxyType(TProxyTypeEnum aValue);
    QString Host() const;
    void SetHost(const QString& aValue);
    qint32 Port() const;
    void SetPort(qint32 aValue);
    bool IsAuthEnabled() const { return fIsAuthEnabled.load(); }
    void SetIsAuthEnabled(bool aValue) { fIsAuthEnabled = aValue; }
    QString AuthUsername() const;
    void SetAuthUsername(const QString& aValue);
    QString AuthPassword() const;
    void SetAuthPassword(const QString& aValue);
    bool IsHttpEnabled() const { return fIsHttpEnabled.load(); }
    void SetIsHttpEnabled(bool aValue) { fIsHttpEnabled = aValue; }
    bool IsSmtpEnabled() const { return fIsSmtpEnabled.load(); }
    void SetIsSmtpEnabled(bool aValue) { fIsSmtpEnabled = aValue; }
    TProxyStatus Status() const;
    void SetStatus(TProxyStatus aValue);
    QString HttpException() const;
    void SetHttpException(const QString& aValue);
    QString SmtpException() const;
    void SetSmtpException(const QString& aValue);

private:
    struct TValues;
    TValues Snapshot() const;
    // The route for a SOCKS proxy; raises "Unknown proxy type" for any other type.
    static TProxyRoute SocksRoute(const TValues& aValues);
    static quint16 CheckedPort(qint32 aPort);
    // Raises the texts of a proxy that must not carry web requests.
    static void CheckHttpUse(const TValues& aValues);
    // Checks aValues for web use and hands them to the procedure.
    std::shared_ptr<TProxy> HandOver(const TValues& aValues, const TProxySetupProc& aProxySetupProc);

    QString fId;
    std::atomic<bool> fIsEnabled{true};
    TProxyTypeEnum fProxyType = ptHttp;
    QString fHost;
    qint32 fPort = 0;
    std::atomic<bool> fIsAuthEnabled{false};
    QString fAuthUsername;
    QString fAuthPassword;
    std::atomic<bool> fIsHttpEnabled{true};
    std::atomic<bool> fIsSmtpEnabled{false};
    TProxyStatus fStatus = psUnknown;
    QString fHttpException;
    QString fSmtpException;

    struct TConsumerRef {
        const IConsumer* Key;
        std::weak_ptr<IConsumer> Consumer;
    };
    std::vector<TConsumerRef> fConsumers;
};

using TProxyList = std::vector<std::shared_ptr<TProxy>>;
