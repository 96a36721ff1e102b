#include "uSingleInstance.h"

#include "uDataFolder.h"
#include "uLogger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The folder's path with its links resolved where it exists, so two spellings of one folder agree.
QString FolderKey(const QString& aFolder) {
    const QDir folder(aFolder);
    const QString canonical = folder.canonicalPath();
    return canonical.isEmpty() ? QDir::cleanPath(folder.absolutePath()) : canonical;
}

// The socket's other end runs as this process's account: the abstract namespace has no file whose
// permissions could keep other accounts out.
bool PeerIsThisAccount(const QLocalSocket& aSocket) {
    ucred credentials = {};
    socklen_t size = sizeof(credentials);
    return ::getsockopt(static_cast<int>(aSocket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                        &size) == 0 &&
           credentials.uid == ::geteuid();
}

} // namespace

QString CurrentUserName() {
    // From the account database: the environment may lack USER (a service, a container) or name
    // someone else (su keeps it).
    return AccountName(::geteuid());
}

QStringList SingleInstanceFolders(const QString& aDataFolder) {
    const QString data = FolderKey(aDataFolder);
    const QString store = FolderKey(QFileInfo(GetStoreFileNames(aDataFolder).StoreFile).absolutePath());
    QStringList folders;
    // A store in a folder that does not exist cannot be open in a running copy; the session says why
    // it cannot open it.
    if (store != data && !store.startsWith(data + QLatin1Char('/')) && QFileInfo(store).isDir()) {
        folders << store;
    }
    folders << data;
    return folders;
}

TProgramUserMutexResult AssertSingleInstance(const QString& aProduct, const QString& aDataFolder,
                                             const QStringList& aTakeOver) {
    return AssertProgramUserMutex(aProduct, CurrentUserName(), SingleInstanceFolders(aDataFolder), aTakeOver);
}

QString RestoreServerName(const QString& aDataFolder) {
    return kBringToFrontMessage + QLatin1Char('-') +
           QString::fromLatin1(
               QCryptographicHash::hash(FolderKey(aDataFolder).toUtf8(), QCryptographicHash::Sha256).toHex());
}

TRestoreServer::TRestoreServer(const QString& aDataFolder, QObject* aParent)
    : QObject(aParent)
    , fName(RestoreServerName(aDataFolder))
    , fServer(new QLocalServer(this)) {
    // No socket file: nothing is left behind by a copy that crashed, and a deep data folder needs
    // no long path.
    fServer->setSocketOptions(QLocalServer::AbstractNamespaceOption);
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
        // Only the account's own processes may ask.
        if (!PeerIsThisAccount(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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

bool SendBringToFront(const QString& aDataFolder, int aTimeoutMs) {
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(RestoreServerName(aDataFolder));
    if (!socket.waitForConnected(aTimeoutMs)) {
        return false;
    }
    // Any process may take a name in the abstract namespace: the request goes only to this account's.
    if (!PeerIsThisAccount(socket)) {
        socket.abort();
        return false;
    }
    socket.write(kBringToFrontMessage.toUtf8() + '\n');
    const bool written = socket.waitForBytesWritten(aTimeoutMs);
    socket.disconnectFromServer();
    return written;
}
