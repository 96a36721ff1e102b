/*
 * Implements the local peers of the network tests. TLocalHttpServer runs an httplib server on its
 * own thread. TPeerProcess starts an installed proxy program and counts it as started only once a
 * process in its group listens on the port, which is found through /proc. The Start functions
 * write each program's configuration and, through StartOnFreePort, try a new port when another
 * process had taken the chosen one. TFixedProxyProvider hands every caller one fixed route. The
 * last helpers make answers that break off halfway or are huge or endless.
 */
#include "HttpTestPeers.h"

#include "TestSupport.h"
#include "uProxy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <unistd.h>

TLocalHttpServer::TLocalHttpServer() {
    // Headers and body go out in separate writes: without this, each answer waits for a delayed ACK.
    fServer.set_tcp_nodelay(true);
}

// stop ends listen_after_bind, so the join on its thread returns.
TLocalHttpServer::~TLocalHttpServer() {
    fServer.stop();
    if (fThread.joinable()) {
        fThread.join();
    }
}

// Binds any free loopback port and keeps its number for Url and HostAndPort.
void TLocalHttpServer::Start() {
    fPort = fServer.bind_to_any_port("127.0.0.1");
    Listen();
}

// Tries the ports in order and keeps the first that binds. Returns false when none does, and then
// no thread is started.
bool TLocalHttpServer::StartOnPortContaining(const QString& aDigits) {
    for (const quint16 port : PortsContaining(aDigits)) {
        if (fServer.bind_to_port("127.0.0.1", port)) {
            fPort = port;
            Listen();
            return true;
        }
    }
    return false;
}

// listen_after_bind blocks, so it gets its own thread. The loop polls every 2 ms for up to 10 s so
// that requests made right after Start find the server running. It returns after that time even if
// the server never started.
void TLocalHttpServer::Listen() {
    fThread = std::thread([this] { fServer.listen_after_bind(); });
    QElapsedTimer timer;
    timer.start();
    while (!fServer.is_running() && timer.elapsed() < 10000) {
        QThread::msleep(2);
    }
}

QString TLocalHttpServer::Url(const QString& aPath) const {
    return QStringLiteral("http://") + HostAndPort() + aPath;
}

QString TLocalHttpServer::HostAndPort() const {
    return QStringLiteral("127.0.0.1:") + QString::number(fPort);
}

TPeerProcess::~TPeerProcess() {
    Stop();
}

bool TPeerProcess::Start(const QString& aProgram, const QString& aPackage, const QStringList& aArguments,
                         quint16 aPort, QString& aError) {
    const QString program = FindProgram(aProgram);
    if (program.isEmpty()) {
        aError = aProgram + QStringLiteral(" is not installed: install the Debian package ") + aPackage;
        return false;
    }
    fPort = aPort;
    const QString log = fDir.filePath(QStringLiteral("peer.log"));
    fProcess = std::make_unique<TSpawnedProcess>();
    if (!fProcess->Start(program, aArguments, fDir.path(), log, aError)) {
        fProcess.reset();
        return false;
    }
    // A listener counts when its process group id equals the peer's pid, so a child the peer
    // forked to serve the port counts as well.
    const qint64 group = fProcess->Pid();
    fPortTaken = false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        // The port counts only once the peer (or a child of it) holds it: between the pick of a free
        // port and the peer's own bind another process may have taken it.
        const QList<qint64> listeners = ProcessesListeningOn(aPort);
        if (std::any_of(listeners.cbegin(), listeners.cend(),
                        [group](qint64 aPid) { return ::getpgid(static_cast<pid_t>(aPid)) == group; })) {
            return true;
        }
        // Waiting for its end is also the pause between two looks.
        if (fProcess->WaitForFinished(std::chrono::milliseconds(20))) {
            // The peer ended without listening. The port counts as taken when some other process
            // listens on it now, and StartOnFreePort reads that flag to decide on a retry.
            fPortTaken = !ProcessesListeningOn(aPort).isEmpty();
            break;
        }
    }
    // The error carries both logs, so a test failure shows why the peer did not come up.
    aError = program + QStringLiteral(" did not listen on port ") + QString::number(aPort) +
             (fPortTaken ? QStringLiteral(", which another process had taken") : QString()) +
             QStringLiteral(". Its output:\n") + Log();
    Stop();
    return false;
}

void TPeerProcess::Stop() {
    // The whole group goes, forked children that outlived their parent included.
    fProcess.reset();
}

// Joins peer.log and then the extra log, such as danted's own. An empty path or an unreadable file
// adds nothing.
QString TPeerProcess::Log() const {
    QString text;
    for (const QString& path : {fDir.filePath(QStringLiteral("peer.log")), fExtraLog}) {
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(file.readAll());
        }
    }
    return text;
}

bool MakeSelfSignedCertificate(const QString& aCert, const QString& aKey, QString& aError) {
    const QString openssl = FindProgram(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        aError = QStringLiteral("openssl is not installed: install the Debian package openssl");
        return false;
    }
    QByteArray output;
    if (!RunProgramToEnd(openssl,
                         {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                          QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                          aKey, QStringLiteral("-out"), aCert, QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                          QStringLiteral("subjectAltName=IP:127.0.0.1")},
                         output, aError)) {
        aError = QStringLiteral("openssl could not make a certificate: ") + aError;
        return false;
    }
    return true;
}

// The port is written in uppercase hex padded to four digits, so 8080 becomes "0100007F:1F90". In
// each row, field 1 is the local address, field 3 the state and field 9 the inode. The inode is
// kept as "socket:[N]", which is how readlink shows a socket under /proc/<pid>/fd.
QList<qint64> ProcessesListeningOn(quint16 aPort) {
    // Sockets in the listening state on 127.0.0.1:aPort, by inode (/proc/net/tcp: "0100007F:<port>").
    const QByteArray local = "0100007F:" + QByteArray::number(aPort, 16).toUpper().rightJustified(4, '0');
    QSet<QByteArray> inodes;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (table.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 9 && fields[1] == local && fields[3] == "0A") {
                inodes.insert("socket:[" + fields[9] + "]");
            }
        }
    }
    QList<qint64> pids;
    if (inodes.isEmpty()) {
        return pids;
    }
    // Only numeric /proc entries are processes. A process whose fd folder cannot be read lists
    // nothing and is skipped. The break adds each pid at most once.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) {
            continue;
        }
        const QString fds = QStringLiteral("/proc/") + entry + QStringLiteral("/fd");
        for (const QString& fd :
             QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            // readlink does not end the text with a zero, so only length bytes are compared.
            char target[64] = {};
            const ssize_t length = ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(),
                                              target, sizeof target - 1);
            if (length > 0 && inodes.contains(QByteArray(target, length))) {
                pids << pid;
                break;
            }
        }
    }
    return pids;
}

// Each attempt clears aError, so only the last attempt's error remains. A failure that did not
// come from a taken port ends the search at once. After five taken ports, a note saying so is
// appended.
bool StartOnFreePort(TPeerProcess& aPeer,
                     const std::function<bool(quint16 aPort, QString& aError)>& aStartOnPort, QString& aError,
                     const std::function<quint16()>& aPickPort) {
    constexpr int kAttempts = 5;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        aError.clear();
        if (aStartOnPort(aPickPort(), aError)) {
            return true;
        }
        if (!aPeer.PortTaken()) {
            return false;
        }
    }
    aError += QStringLiteral(" (gave up after %1 ports that were taken)").arg(kAttempts);
    return false;
}

bool StartTinyproxy(TPeerProcess& aPeer, const QString& aUser, const QString& aPassword, QString& aError,
                    int aMaxClients) {
    return StartOnFreePort(
        aPeer,
        [&](quint16 aPort, QString& aStartError) {
            return StartTinyproxyOnPort(aPeer, aUser, aPassword, aPort, aStartError, aMaxClients);
        },
        aError);
}

bool StartTinyproxyOnPort(TPeerProcess& aPeer, const QString& aUser, const QString& aPassword, quint16 aPort,
                          QString& aError, int aMaxClients) {
    const quint16 port = aPort;
    const QString config = aPeer.Dir().filePath(QStringLiteral("tinyproxy.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        aError = QStringLiteral("Cannot write ") + config;
        return false;
    }
    QString text = QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nLogLevel Connect\nMaxClients %2\n"
                                  "Allow 127.0.0.1\nDisableViaHeader Yes\n")
                       .arg(port)
                       .arg(aMaxClients);
    if (!aUser.isEmpty()) {
        text += QStringLiteral("BasicAuth %1 %2\n").arg(aUser, aPassword);
    }
    file.write(text.toUtf8());
    file.close();
    return aPeer.Start(QStringLiteral("tinyproxy"), QStringLiteral("tinyproxy"),
                       {QStringLiteral("-d"), QStringLiteral("-c"), config}, port, aError);
}

bool StartMicrosocks(TPeerProcess& aPeer, const QString& aUser, const QString& aPassword, QString& aError,
                     const QString& aBindAddress) {
    return StartOnFreePort(
        aPeer,
        [&](quint16 aPort, QString& aStartError) {
            return StartMicrosocksOnPort(aPeer, aUser, aPassword, aPort, aStartError, aBindAddress);
        },
        aError);
}

bool StartMicrosocksOnPort(TPeerProcess& aPeer, const QString& aUser, const QString& aPassword, quint16 aPort,
                           QString& aError, const QString& aBindAddress) {
    const quint16 port = aPort;
    QStringList arguments = {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                             QString::number(port)};
    if (!aBindAddress.isEmpty()) {
        arguments << QStringLiteral("-b") << aBindAddress;
    }
    if (!aUser.isEmpty()) {
        arguments << QStringLiteral("-u") << aUser << QStringLiteral("-P") << aPassword;
    }
    return aPeer.Start(QStringLiteral("microsocks"), QStringLiteral("microsocks"), arguments, port, aError);
}

bool StartDante(TPeerProcess& aPeer, QString& aError) {
    return StartOnFreePort(
        aPeer,
        [&](quint16 aPort, QString& aStartError) { return StartDanteOnPort(aPeer, aPort, aStartError); },
        aError);
}

bool StartDanteOnPort(TPeerProcess& aPeer, quint16 aPort, QString& aError) {
    const quint16 port = aPort;
    const QString config = aPeer.Dir().filePath(QStringLiteral("danted.conf"));
    const QString log = aPeer.Dir().filePath(QStringLiteral("danted.log"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        aError = QStringLiteral("Cannot write ") + config;
        return false;
    }
    QString text = QStringLiteral("logoutput: %1\ninternal: 127.0.0.1 port = %2\nexternal: 127.0.0.1\n"
                                  "clientmethod: none\nsocksmethod: none\n")
                       .arg(log)
                       .arg(port);
    // Added only when the effective user is root.
    if (::geteuid() == 0) {
        text += QStringLiteral("user.privileged: root\nuser.unprivileged: nobody\n");
    }
    text += QStringLiteral("client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: connect error\n}\n"
                           "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  protocol: tcp\n"
                           "  command: connect\n  log: connect error\n}\n");
    file.write(text.toUtf8());
    file.close();
    aPeer.SetExtraLog(log);
    return aPeer.Start(
        QStringLiteral("danted"), QStringLiteral("dante-server"),
        {QStringLiteral("-f"), config, QStringLiteral("-p"), aPeer.Dir().filePath(QStringLiteral("d.pid"))},
        port, aError);
}

// Counts the call and sets the fixed route on the client. nullptr means no stored proxy stands
// behind it.
std::shared_ptr<TProxy> TFixedProxyProvider::SetupProxy(IHttpProxyTarget& aHttpClient) {
    ++fCalls;
    aHttpClient.SetProxy(fRoute);
    return nullptr;
}

std::shared_ptr<TProxy> TFixedProxyProvider::SetupProxy(ISmtpProxyTarget& aSmtpClient) {
    ++fCalls;
    aSmtpClient.SetProxy(fRoute);
    return nullptr;
}

// Returns whatever SetupProxyIfHttpType gives for this proxy, after counting the call.
std::shared_ptr<TProxy> TFixedProxyProvider::SetupProxy(const TProxySetupProc& aProxySetupProc) {
    ++fCalls;
    // Handed over as a stored proxy would be, which the callers ask for its type.
    auto proxy = std::make_shared<TProxy>();
    proxy->SetProxyType(fRoute.Type);
    proxy->SetHost(fRoute.Host);
    proxy->SetPort(fRoute.Port);
    proxy->SetIsAuthEnabled(fRoute.AuthEnabled);
    proxy->SetAuthUsername(fRoute.Username);
    proxy->SetAuthPassword(fRoute.Password);
    return proxy->SetupProxyIfHttpType(aProxySetupProc);
}

TProxyRoute MakeRoute(TProxyTypeEnum aType, quint16 aPort, const QString& aUser, const QString& aPassword) {
    TProxyRoute route;
    route.Type = aType;
    route.Host = QStringLiteral("127.0.0.1");
    route.Port = aPort;
    route.AuthEnabled = !aUser.isEmpty();
    route.Username = aUser;
    route.Password = aPassword;
    return route;
}

// Announces 10000 bytes but writes only the first 5000. Once the offset reaches 5000, the provider
// returns false, so the connection ends in the middle of the body.
void AnswerHalfAndBreakOff(httplib::Response& aResponse, const char* aContentType) {
    aResponse.set_content_provider(10000, aContentType,
                                   [](std::size_t aOffset, std::size_t, httplib::DataSink& aSink) {
                                       const std::string half(5000, 'h');
                                       if (aOffset < half.size()) {
                                           aSink.write(half.data() + aOffset, half.size() - aOffset);
                                           return true;
                                       }
                                       return false;
                                   });
}

// aState is captured by reference and must outlive the server. The static 64 KiB pattern serves
// both paths. /huge announces 1 GiB and writes at most 64 KiB per call. Ended is counted when
// Ending is set, when a write fails, or when the whole length has gone out. Sent adds up every
// piece written.
void ServeLargeAnswers(httplib::Server& aServer, TLargeAnswers& aState) {
    static const std::string pattern(64 * 1024, 'x');
    constexpr std::size_t kHuge = std::size_t{1} << 30;
    aServer.Get("/huge", [&aState](const httplib::Request&, httplib::Response& aResponse) {
        aResponse.set_content_provider(
            kHuge, "application/octet-stream",
            [&aState](std::size_t aOffset, std::size_t aLength, httplib::DataSink& aSink) {
                const std::size_t part = std::min(aLength, pattern.size());
                if (aState.Ending || !aSink.write(pattern.data(), part)) {
                    ++aState.Ended;
                    return false;
                }
                aState.Sent += static_cast<qint64>(part);
                if (aOffset + part >= kHuge) {
                    ++aState.Ended;
                }
                return true;
            });
    });
    // Chunked, with no length, so it goes on until Ending is set, the sink is no longer writable
    // or a write fails. Each of these ends counts once in Ended.
    aServer.Get("/endless", [&aState](const httplib::Request&, httplib::Response& aResponse) {
        aResponse.set_chunked_content_provider(
            "application/octet-stream", [&aState](std::size_t, httplib::DataSink& aSink) {
                if (aState.Ending || !aSink.is_writable() || !aSink.write(pattern.data(), pattern.size())) {
                    ++aState.Ended;
                    return false;
                }
                aState.Sent += static_cast<qint64>(pattern.size());
                return true;
            });
    });
}
