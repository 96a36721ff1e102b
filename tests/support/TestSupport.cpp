#include "TestSupport.h"

#include "uCommandLine.h"
#include "uExceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

quint16 FreeLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QString FixturePath(const QString& aRelative) {
    return QStringLiteral(QV_FIXTURES_DIR) + QLatin1Char('/') + aRelative;
}

QString FindProgram(const QString& aName) {
    QString path = QStandardPaths::findExecutable(aName);
    if (path.isEmpty()) {
        path = QStandardPaths::findExecutable(aName,
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                               QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
    }
    return path;
}

TClosedLoopbackPort::TClosedLoopbackPort() {
    fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fSocket >= 0 && ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        fPort = ntohs(address.sin_port);
    }
}

TClosedLoopbackPort::~TClosedLoopbackPort() {
    if (fSocket >= 0) {
        ::close(fSocket);
    }
}

TCommandLineGuard::TCommandLineGuard(const QStringList& aArgs)
    : fSaved(CommandLineArgs()) {
    SetCommandLineArgs(aArgs);
}

TCommandLineGuard::~TCommandLineGuard() {
    SetCommandLineArgs(fSaved);
}

QString ExceptionMessageOf(const std::function<void()>& aCall) {
    try {
        aCall();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}
