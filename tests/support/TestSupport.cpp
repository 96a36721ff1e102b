#include "TestSupport.h"

#include "uCommandLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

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

TCommandLineGuard::TCommandLineGuard(const QStringList& aArgs)
    : fSaved(CommandLineArgs()) {
    SetCommandLineArgs(aArgs);
}

TCommandLineGuard::~TCommandLineGuard() {
    SetCommandLineArgs(fSaved);
}
