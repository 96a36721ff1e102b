#include "uProgramMutex.h"

#include "uExceptions.h"

#include <QDir>
#include <QLockFile>
#include <QSysInfo>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gKeptMutex;
// Mutexes kept for the life of the process; their files go when it ends normally.
std::vector<std::unique_ptr<TProgramUserMutex>>& KeptMutexes() {
    static std::vector<std::unique_ptr<TProgramUserMutex>> kept;
    return kept;
}

// The account of the process that holds aLock, when it runs on this machine and can be seen.
QString HolderAccount(const QLockFile& aLock) {
    qint64 pid = 0;
    QString host;
    QString application;
    if (!aLock.getLockInfo(&pid, &host, &application) || pid <= 0 ||
        (!host.isEmpty() && host != QSysInfo::machineHostName())) {
        return {};
    }
    struct stat info = {};
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    if (::stat(path.constData(), &info) != 0) {
        return {};
    }
    return AccountName(info.st_uid);
}

} // namespace

TProgramUserMutex::TProgramUserMutex(std::vector<std::unique_ptr<QLockFile>> aLocks)
    : fLocks(std::move(aLocks)) {}

TProgramUserMutex::~TProgramUserMutex() = default;

QString AccountName(uint aUid) {
    passwd entry = {};
    passwd* account = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(aUid, &entry, buffer.data(), buffer.size(), &account) == 0 && account != nullptr &&
        account->pw_name != nullptr && account->pw_name[0] != '\0') {
        return QString::fromLocal8Bit(account->pw_name);
    }
    if (aUid == ::geteuid()) {
        for (const char* variable : {"USER", "LOGNAME"}) {
            const QString name = qEnvironmentVariable(variable);
            if (!name.isEmpty()) {
                return name;
            }
        }
    }
    return QString::number(aUid);
}

QString ProgramUserMutexPath(const QString& aProduct, const QString& aFolder) {
    QString name = aProduct;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
    return QDir(aFolder).filePath(name + QStringLiteral(".lock"));
}

TProgramUserMutexResult AssertProgramUserMutex(const QString& aProduct, const QString& aUser,
                                               const QStringList& aFolders) {
    std::vector<std::unique_ptr<QLockFile>> held;
    for (const QString& folder : aFolders) {
        if (!QDir().mkpath(folder)) {
            throw Exception(QStringLiteral("Could not create the folder \"%1\".").arg(folder));
        }
        const QString path = ProgramUserMutexPath(aProduct, folder);
        auto lock = std::make_unique<QLockFile>(path);
        // A lock is stale only when its process is gone, never by age: a copy may run for weeks.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            held.push_back(std::move(lock));
            continue;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            throw Exception(
                QStringLiteral("Could not create the lock file \"%1\" that keeps %2 to one running "
                               "copy per data folder.")
                    .arg(path, aProduct));
        }
        // The locks taken before this one go with `held`.
        const QString holder = HolderAccount(*lock);
        return {false,
                QStringLiteral("There is already a running instance of ") + aProduct +
                    QStringLiteral(" on your computer with username: ") + (holder.isEmpty() ? aUser : holder),
                nullptr};
    }
    return {true, QString(), std::make_unique<TProgramUserMutex>(std::move(held))};
}

void KeepProgramUserMutex(std::unique_ptr<TProgramUserMutex> aMutex) {
    const std::lock_guard guard(gKeptMutex);
    KeptMutexes().push_back(std::move(aMutex));
}
