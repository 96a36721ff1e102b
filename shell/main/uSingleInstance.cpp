#include "uSingleInstance.h"

#include "uLogger.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <pwd.h>
#include <unistd.h>
#include <vector>

QString CurrentUserName() {
    // The account the process runs as, from the system's account database: the environment may
    // lack USER (a service, a container) or name someone else (su keeps it), and two copies of one
    // account must meet at the same lock whatever their environments say.
    const uid_t uid = ::geteuid();
    QString user;
    passwd entry = {};
    passwd* account = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &account) == 0 && account != nullptr &&
        account->pw_name != nullptr) {
        user = QString::fromLocal8Bit(account->pw_name);
    }
    if (user.isEmpty()) {
        user = qEnvironmentVariable("USER");
    }
    if (user.isEmpty()) {
        user = qEnvironmentVariable("LOGNAME");
    }
    // The uid keeps two accounts that share a name apart and serves when no name is known.
    return user + QLatin1Char('-') + QString::number(uid);
}

QString RestoreServerName(const QString& aUser) {
    QString name = QStringLiteral("Quorvane-") + aUser + QLatin1Char('-') + kBringToFrontMessage;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // Beside the one-copy lock, in the user's own runtime folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder + QLatin1Char('/') + name;
}

TRestoreServer::TRestoreServer(const QString& aUser, QObject* aParent)
    : QObject(aParent)
    , fName(RestoreServerName(aUser))
    , fServer(new QLocalServer(this)) {
    // Only the user's own processes may connect.
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a copy that crashed: the lock was ours, so no live copy listens there.
    QLocalServer::removeServer(fName);
    if (!fServer->listen(fName)) {
        Logger().Warning(
            QStringLiteral("Cannot listen for \"%1\": %2").arg(kBringToFrontMessage, fServer->errorString()));
        return;
    }
    connect(fServer, &QLocalServer::newConnection, this, &TRestoreServer::NewConnection);
}

TRestoreServer::~TRestoreServer() {
    fServer->close();
}

bool TRestoreServer::Listening() const {
    return fServer->isListening();
}

void TRestoreServer::NewConnection() {
    while (QLocalSocket* socket = fServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One line per request; anything else is ignored.
            while (socket->canReadLine()) {
                const QString line = QString::fromUtf8(socket->readLine()).trimmed();
                if (line == kBringToFrontMessage) {
                    emit RestoreRequested();
                }
            }
        });
    }
}

bool SendBringToFront(const QString& aUser, int aTimeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(RestoreServerName(aUser));
    if (!socket.waitForConnected(aTimeoutMs)) {
        return false;
    }
    socket.write(kBringToFrontMessage.toUtf8() + '\n');
    const bool written = socket.waitForBytesWritten(aTimeoutMs);
    socket.disconnectFromServer();
    return written;
}
