// Peers of the HTTP tests: a cpp-httplib server in the test process on a free loopback port, the
// proxy programs (tinyproxy, microsocks, dante) started on free loopback ports with their logs kept,
// and a proxy provider that hands out one fixed route.
#pragma once

#include "SpawnedProcess.h"
#include "TestSupport.h"
#include "uProxyTarget.h"

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <httplib.h>
#include <memory>
#include <thread>

// An HTTP server on 127.0.0.1 and a free port, serving from its own threads.
class TLocalHttpServer {
public:
    TLocalHttpServer();
    ~TLocalHttpServer();
    TLocalHttpServer(const TLocalHttpServer&) = delete;
    TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

    // Add handlers first, then start.
    httplib::Server& Server() { return fServer; }
    void Start();
    // Starts on the first free port whose number contains aDigits; false when none was free.
    bool StartOnPortContaining(const QString& aDigits);
    int Port() const { return fPort; }
    // "http://127.0.0.1:<port>" followed by aPath.
    QString Url(const QString& aPath) const;
    QString HostAndPort() const;

private:
    void Listen();

    httplib::Server fServer;
    std::thread fThread;
    int fPort = 0;
};

// Announces a body of 10000 bytes of aContentType, sends its first half and drops the connection.
void AnswerHalfAndBreakOff(httplib::Response& aResponse, const char* aContentType);

// What the large answers of ServeLargeAnswers did: the bytes they sent and how many ended (the
// client left, the answer was whole, or Ending was set).
struct TLargeAnswers {
    std::atomic<qint64> Sent{0};
    std::atomic<int> Ended{0};
    std::atomic<bool> Ending{false};
};
// Adds to aServer "/huge", 1 GiB with its length announced, and "/endless", chunks without end;
// both are generated as they go (never held) and are not text, which the server would compress.
// aState must outlive the server.
void ServeLargeAnswers(httplib::Server& aServer, TLargeAnswers& aState);

// A peer program in its own process group, its output in a log file; the whole group is ended
// when the object goes.
class TPeerProcess {
public:
    TPeerProcess() = default;
    ~TPeerProcess();
    TPeerProcess(const TPeerProcess&) = delete;
    TPeerProcess& operator=(const TPeerProcess&) = delete;

    // Starts aProgram (found on the path; the test fails naming aPackage when it is missing) and
    // waits until it listens on aPort of 127.0.0.1. False with aError set when it did not; then
    // PortTaken() tells whether another process had the port.
    bool Start(const QString& aProgram, const QString& aPackage, const QStringList& aArguments, quint16 aPort,
               QString& aError);
    bool PortTaken() const { return fPortTaken; }
    void Stop();
    // Everything the peer wrote so far (its standard output and error, and aExtraLog when set).
    QString Log() const;
    void SetExtraLog(const QString& aPath) { fExtraLog = aPath; }
    quint16 Port() const { return fPort; }
    const QTemporaryDir& Dir() const { return fDir; }

private:
    QTemporaryDir fDir;
    std::unique_ptr<TSpawnedProcess> fProcess;
    quint16 fPort = 0;
    bool fPortTaken = false;
    QString fExtraLog;
};

// Starts a peer on a port from aPickPort (a free one by default) through aStartOnPort. A "free"
// port can be taken by another process before the peer binds it: then it tries again on a new one.
bool StartOnFreePort(TPeerProcess& aPeer,
                     const std::function<bool(quint16 aPort, QString& aError)>& aStartOnPort, QString& aError,
                     const std::function<quint16()>& aPickPort = FreeLoopbackPort);
// The ids of the processes listening on aPort of 127.0.0.1 (empty when none listens).
QList<qint64> ProcessesListeningOn(quint16 aPort);

// A self-signed certificate for 127.0.0.1 and its key, made with openssl; false with aError set
// (naming the package when openssl is missing).
bool MakeSelfSignedCertificate(const QString& aCert, const QString& aKey, QString& aError);

// The peer programs, each on a free port (StartOnFreePort) or on the port given.
// tinyproxy with Basic authentication (aUser, aPassword), serving at most aMaxClients at once.
bool StartTinyproxy(TPeerProcess& aPeer, const QString& aUser, const QString& aPassword, QString& aError,
                    int aMaxClients = 50);
bool StartTinyproxyOnPort(TPeerProcess& aPeer, const QString& aUser, const QString& aPassword, quint16 aPort,
                          QString& aError, int aMaxClients = 50);
// microsocks: SOCKS5, with user-name and password authentication when aUser is not empty. With
// aBindAddress (another loopback address such as 127.0.0.2) its outgoing connections come from that
// address, so a peer behind it can tell that a connection went through the proxy.
bool StartMicrosocks(TPeerProcess& aPeer, const QString& aUser, const QString& aPassword, QString& aError,
                     const QString& aBindAddress = QString());
bool StartMicrosocksOnPort(TPeerProcess& aPeer, const QString& aUser, const QString& aPassword, quint16 aPort,
                           QString& aError, const QString& aBindAddress = QString());
// dante: SOCKS4 and SOCKS5 without authentication, every connection logged.
bool StartDante(TPeerProcess& aPeer, QString& aError);
bool StartDanteOnPort(TPeerProcess& aPeer, quint16 aPort, QString& aError);

// Hands out one route to HTTP clients; the procedure variant hands out only HTTP proxies, as the
// program's rotating provider does, and returns the proxy it handed out (the client variants
// return none).
class TFixedProxyProvider : public IProxyProvider {
public:
    explicit TFixedProxyProvider(const TProxyRoute& aRoute)
        : fRoute(aRoute) {}
    int GetEnabledProxiesCount() override { return 1; }
    std::shared_ptr<TProxy> SetupProxy(IHttpProxyTarget& aHttpClient) override;
    std::shared_ptr<TProxy> SetupProxy(ISmtpProxyTarget& aSmtpClient) override;
    std::shared_ptr<TProxy> SetupProxy(const TProxySetupProc& aProxySetupProc) override;
    int Calls() const { return fCalls; }

private:
    TProxyRoute fRoute;
    std::atomic<int> fCalls{0};
};

TProxyRoute MakeRoute(TProxyTypeEnum aType, quint16 aPort, const QString& aUser = {},
                      const QString& aPassword = {});
