// One running copy per data folder, as the user meets it: the lock is taken in the folders the copy
// keeps its data in before anything of the session exists, a second copy on them tells the user and
// asks the running one to come to the front, and the running one listens for that request
// ("BringQuorvaneToFront") on a local socket named after its data folder.
#pragma once

#include "uProgramMutex.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

inline const QString kBringToFrontMessage = QStringLiteral("BringQuorvaneToFront");

// The account the process runs as (from the account database; USER or LOGNAME only where it has no
// entry): the refused copy names it when it cannot tell the running copy's.
QString CurrentUserName();

// The folders the one-copy lock of a start on aDataFolder guards, in the order it takes them: the
// store's folder first where the command line ("dataFile") puts the store outside the data folder
// and that folder exists, then the data folder.
QStringList SingleInstanceFolders(const QString& aDataFolder);
// Takes the one-copy lock of aProduct for a start on aDataFolder (see AssertProgramUserMutex); the
// data folder is made when it is missing. aTakeOver: lock files of another machine the user agreed
// to take over.
[[nodiscard]] TProgramUserMutexResult
AssertSingleInstance(const QString& aProduct, const QString& aDataFolder, const QStringList& aTakeOver = {});

// The local socket of the copy running on aDataFolder: a name in the abstract namespace derived from
// the folder's canonical path, so every start on that folder finds it whatever its environment, and
// a deep folder fits the socket name's length limit.
QString RestoreServerName(const QString& aDataFolder);

// Listens for "BringQuorvaneToFront" and raises RestoreRequested whenever it arrives from a process
// of this account; others are turned away.
class TRestoreServer : public QObject {
    Q_OBJECT
public:
    explicit TRestoreServer(const QString& aDataFolder, QObject* aParent = nullptr);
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

// Sends "BringQuorvaneToFront" to the copy running on aDataFolder, when it runs as this account;
// false when none answers in aTimeoutMs.
bool SendBringToFront(const QString& aDataFolder, int aTimeoutMs = 1000);
