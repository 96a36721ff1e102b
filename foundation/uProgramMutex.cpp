#include "uProgramMutex.h"

#include "uExceptions.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <map>
#include <memory>
#include <mutex>

namespace {
std::mutex gLocksMutex;
// Locks taken by this process, kept until it ends.
std::map<QString, std::unique_ptr<QLockFile>>& HeldLocks() {
    static auto* const locks = new std::map<QString, std::unique_ptr<QLockFile>>();
    return *locks;
}
} // namespace

QString ProgramUserMutexPath(const QString& aProduct, const QString& aUser) {
    QString name = aProduct + QLatin1Char('-') + aUser;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

TProgramUserMutexResult AssertProgramUserMutex(const QString& aProduct, const QString& aUser) {
    const QString path = ProgramUserMutexPath(aProduct, aUser);
    const std::lock_guard guard(gLocksMutex);
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0); // a lock is stale only when its process is gone, never by age
    if (HeldLocks().count(path) == 0 && lock->tryLock(0)) {
        HeldLocks()[path] = std::move(lock);
        return {true, QString()};
    }
    if (HeldLocks().count(path) == 0 && lock->error() != QLockFile::LockFailedError) {
        throw Exception(QStringLiteral("Could not create the lock file \"%1\" that keeps %2 to one running "
                                       "copy per user.")
                            .arg(path, aProduct));
    }
    return {false, QStringLiteral("There is already a running instance of ") + aProduct +
                       QStringLiteral(" on your computer with username: ") + aUser};
}
