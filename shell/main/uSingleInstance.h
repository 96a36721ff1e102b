// One running copy per user, as the user meets it: the per-user lock is taken before anything of
// the session exists, a second copy tells the user and asks the running one to come to the front,
// and the running one listens for that request ("BringQuorvaneToFront") on a per-user local socket.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

inline const QString kBringToFrontMessage = QStringLiteral("BringQuorvaneToFront");

// The user name the lock and the socket are named after: the account the process runs as (from
// the account database; USER or LOGNAME only where it has no entry) and its uid.
QString CurrentUserName();
// The local socket for aUser: in the user's runtime folder, so two users never reach each other's
// window.
QString RestoreServerName(const QString& aUser);

// Listens for "BringQuorvaneToFront" and raises RestoreRequested whenever it arrives.
class TRestoreServer : public QObject {
    Q_OBJECT
public:
    explicit TRestoreServer(const QString& aUser, QObject* aParent = nullptr);
    ~TRestoreServer() override;
    bool Listening() const;
    QString ServerName() const { return fName; }

signals:
    void RestoreRequested();

private:
    void NewConnection();

    QString fName;
    QLocalServer* fServer = nullptr;
};

// Sends "BringQuorvaneToFront" to the copy running for aUser; false when none answers in aTimeoutMs.
bool SendBringToFront(const QString& aUser, int aTimeoutMs = 1000);
