/*
 * Shared test helpers: polling a condition while the Qt event loop runs, finding free or
 * deliberately closed loopback ports, and checking through /proc that a process listens on a port.
 * Others locate programs and fixtures, swap the command line for one scope, and capture log
 * messages. TClosedLoopbackPort holds a port with a socket that is bound but not listening, so
 * connections to it are refused. TLogCapture uses TCommandLineGuard to lower the log level only
 * for its own lifetime.
 */
#include "TestSupport.h"

#include "uCommandLine.h"
#include "uExceptions.h"
#include "uSharedClients.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The condition is checked once more after the timeout, so a result that arrived during the last
// pass still counts. Each pass handles events for at most 5 ms and then sleeps 1 ms.
bool WaitFor(const std::function<bool()>& aCondition, std::chrono::milliseconds aTimeout) {
    QElapsedTimer timer;
    timer.start();
    while (!aCondition()) {
        if (timer.elapsed() > aTimeout.count()) {
            return aCondition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// The server closes on return, so the port is known to be free only at that moment; 0 is returned
// when listening failed.
quint16 FreeLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Only IPv4 sockets appear in /proc/net/tcp, so a process listening only on IPv6 is not found.
bool ProcessListensOn(qint64 aPid, quint16 aPort) {
    // The listening sockets on the port, by inode: "sl local rem st ... inode" lines, ports in hex,
    // state 0A is LISTEN.
    QSet<QByteArray> inodes;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly)) {
        return false;
    }
    // For example, port 25 becomes ":0019", which is matched against the end of the local address
    // field.
    const QByteArray port = ':' + QByteArray::number(aPort, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Field 1 is the local address, field 3 the state and field 9 the inode. The size check
        // skips short lines such as the trailing empty one.
        if (fields.size() > 9 && fields[1].endsWith(port) && fields[3] == "0A") {
            inodes.insert(fields[9]);
        }
    }
    // Its descriptors name their sockets "socket:[inode]"; read raw, as Qt would make the name a path.
    const QByteArray fdFolder = "/proc/" + QByteArray::number(aPid) + "/fd/";
    for (const QString& fd :
         QDir(QString::fromLatin1(fdFolder)).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        // readlink does not add a terminator, so its returned length bounds the name. A failed
        // readlink returns -1, which gives an empty name.
        const ssize_t length = ::readlink((fdFolder + fd.toLatin1()).constData(), target, sizeof(target) - 1);
        const QByteArray name(target, length > 0 ? length : 0);
        // For example, "socket:[12345]" yields "12345" once the eight leading bytes and the
        // closing bracket are dropped.
        if (name.startsWith("socket:[") && name.endsWith(']') && inodes.contains(name.mid(8).chopped(1))) {
            return true;
        }
    }
    return false;
}

QString FixturePath(const QString& aRelative) {
    return QStringLiteral(QV_FIXTURES_DIR) + QLatin1Char('/') + aRelative;
}

// Falls back to the system program folders when the name is not found on PATH.
QString FindProgram(const QString& aName) {
    QString path = QStandardPaths::findExecutable(aName);
    if (path.isEmpty()) {
        path = QStandardPaths::findExecutable(aName,
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                               QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
    }
    return path;
}

// Returns ports 1024 to 65535 whose decimal form contains aDigits, rotated to start at a random
// one, so runs try different ports first while each port still appears once. For example, "99"
// gives 1099, 1199 and so on, and the list may start at 4990.
QList<quint16> PortsContaining(const QString& aDigits) {
    QList<quint16> ports;
    for (int port = 1024; port <= 65535; ++port) {
        if (QString::number(port).contains(aDigits)) {
            ports << quint16(port);
        }
    }
    if (!ports.isEmpty()) {
        const qsizetype start = QRandomGenerator::global()->bounded(int(ports.size()));
        std::rotate(ports.begin(), ports.begin() + start, ports.end());
    }
    return ports;
}

namespace {
// A bound, not listening TCP socket on 127.0.0.1:aPort (0: any port); -1 when it could not be bound.
int BindLoopback(quint16 aPort, quint16& aBoundPort) {
    // SOCK_CLOEXEC keeps spawned children from inheriting the socket.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(aPort);
    socklen_t length = sizeof(address);
    // getsockname reads back the port the kernel chose when aPort is 0.
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        aBoundPort = ntohs(address.sin_port);
        return socket;
    }
    if (socket >= 0) {
        ::close(socket);
    }
    return -1;
}
} // namespace

TClosedLoopbackPort::TClosedLoopbackPort() {
    fSocket = BindLoopback(0, fPort);
}

// Tries each candidate until one binds. If none binds, fSocket is -1 from the last try, or
// unchanged when no port contains aDigits.
TClosedLoopbackPort::TClosedLoopbackPort(const QString& aDigits) {
    for (const quint16 port : PortsContaining(aDigits)) {
        fSocket = BindLoopback(port, fPort);
        if (fSocket >= 0) {
            return;
        }
    }
}

TClosedLoopbackPort::~TClosedLoopbackPort() {
    if (fSocket >= 0) {
        ::close(fSocket);
    }
}

// The saved arguments come back in the destructor, so nested guards must end in reverse order of
// creation to restore the original command line.
TCommandLineGuard::TCommandLineGuard(const QStringList& aArgs)
    : fSaved(CommandLineArgs()) {
    SetCommandLineArgs(aArgs);
}

TCommandLineGuard::~TCommandLineGuard() {
    SetCommandLineArgs(fSaved);
}

// Only Exception is caught; any other exception propagates, and a call that throws nothing yields
// an empty string.
QString ExceptionMessageOf(const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

TLogCapture::TLogCapture(TLogLevel aMinimalLevel) {
    // The level is lowered only when the requested one is below the current minimum: --logLevel is
    // added to the command line and the logger reads its level again.
    if (aMinimalLevel < Logger().MinimalLogLevel()) {
        QStringList arguments = CommandLineArgs();
        arguments << QStringLiteral("--logLevel=%1").arg(int(aMinimalLevel));
        fLevelGuard = std::make_unique<TCommandLineGuard>(arguments);
        Logger().ReadMinimalLogLevel();
    }
    // This replaces any earlier handler, and the destructor clears it rather than restoring the
    // old one. fMutex lets Messages read while events are being added.
    Logger().SetOnLogEvent([this](const TLogEvent& aEvent) {
        const std::lock_guard lock(fMutex);
        fEvents.emplace_back(aEvent.LogLevel(), aEvent.LogMessage());
    });
}

TLogCapture::~TLogCapture() {
    Logger().SetOnLogEvent({});
    if (fLevelGuard) {
        // The guard is reset before ReadMinimalLogLevel, so the logger reads the restored command
        // line.
        fLevelGuard.reset();
        Logger().ReadMinimalLogLevel();
    }
}

QStringList TLogCapture::Messages(TLogLevel aLevel) const {
    const std::lock_guard lock(fMutex);
    QStringList messages;
    for (const auto& [level, message] : fEvents) {
        // Keeps messages at aLevel or above, in the order they were captured.
        if (level >= aLevel) {
            messages << message;
        }
    }
    return messages;
}

QString TLogCapture::Text(TLogLevel aLevel) const {
    return Messages(aLevel).join(QLatin1Char('\n'));
}

// Sets the environment that the helper's children will inherit, then checks only that the helper's
// path is executable. The sandbox is turned off only when running as root.
bool PreparePageFetchHelper(const QString& aName, const QString& aFolder) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    return QFileInfo(PageFetchHelperPath(aName, aFolder)).isExecutable();
}
