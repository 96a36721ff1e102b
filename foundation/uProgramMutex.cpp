#include "uProgramMutex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

std::mutex gKeptMutex;
// Mutexes kept for the life of the process; their files go when it ends normally.
std::vector<std::unique_ptr<TProgramUserMutex>>& KeptMutexes() {
    static std::vector<std::unique_ptr<TProgramUserMutex>> kept;
    return kept;
}

// A file that cannot be read yet may be one a start has just made and not written: its maker holds
// it and has written it well within this time.
constexpr int kUnreadableSettleMs = 1000;
// More than a lock file ever holds.
constexpr qint64 kMaxLockFileBytes = 4096;
// Opens of the folder's lock file before a start gives up taking it, when its name keeps going to
// another file between the open and the lock (someone removes or replaces it meanwhile).
constexpr int kFolderLockTries = 8;

// The lock every copy's start looks for in a folder: an open-file-description write lock (fcntl
// F_OFD_SETLK) on a file of its own in the folder, held open for writing while this lives. Unlike a
// flock, which a network disk carries out as a POSIX lock (needing a descriptor open for writing) or
// keeps on the client alone, this lock is the same on a local disk and on a network disk, where it
// reaches the copies of every machine. The file stays in place between runs and is never removed by
// the program; the lock file beside it, which says who holds the folder, may be rewritten, replaced
// or removed while a copy runs without letting a second copy start. The system gives the lock up
// when the process ends, however it ends.
class TFolderLock {
public:
    enum class TState {
        Taken,
        HeldElsewhere, // by another open of the file: a running copy (or this process)
        NotTaken,      // the file cannot be opened for writing (read-only, another account's, a full
                       // disk) or its name kept going to another file
        NoLocks        // the folder's file system keeps no locks at all
    };

    TFolderLock() = default;
    ~TFolderLock() { Release(); }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Takes the lock on aPath, made when missing, and writes aHolder, what a lock file says of this
    // process, into it for the starts that find it held.
    TState Take(const QString& aPath, const QByteArray& aHolder) {
        Release();
        const QByteArray path = QFile::encodeName(aPath);
        for (int tries = 0; tries < kFolderLockTries; ++tries) {
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) {
                return Probe(path);
            }
            const int locked = WholeFileLock(fd, F_OFD_SETLK);
            if (locked != 0) {
                ::close(fd);
                return locked == EAGAIN || locked == EACCES ? TState::HeldElsewhere : TState::NoLocks;
            }
            // The name still leads to the file locked here: a start that opened a file just removed
            // or replaced would hold a lock no later start looks at.
            struct stat opened = {};
            struct stat named = {};
            if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                ::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
                named.st_ino == opened.st_ino) {
                fFd = fd;
                // Best effort: the lock holds without it (a full disk is said by the lock file).
                if (::pwrite(fd, aHolder.constData(), static_cast<size_t>(aHolder.size()), 0) ==
                    aHolder.size()) {
                    [[maybe_unused]] const int truncated = ::ftruncate(fd, aHolder.size());
                }
                return TState::Taken;
            }
            ::close(fd);
            if (!S_ISREG(opened.st_mode)) {
                return TState::NotTaken;
            }
        }
        return TState::NotTaken;
    }

private:
    // Locks the whole file (aCommand F_OFD_SETLK) or asks whether another open holds it
    // (F_OFD_GETLK); 0 or the error.
    static int WholeFileLock(int aFd, int aCommand, short* aFound = nullptr) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        int done = -1;
        do {
            done = ::fcntl(aFd, aCommand, &lock);
        } while (done != 0 && errno == EINTR);
        if (aFound != nullptr) {
            *aFound = lock.l_type;
        }
        return done == 0 ? 0 : errno;
    }

    // The file cannot be opened for writing here: held, when another open holds its lock.
    static TState Probe(const QByteArray& aPath) {
        const int fd = ::open(aPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return TState::NotTaken;
        }
        short found = F_UNLCK;
        const int asked = WholeFileLock(fd, F_OFD_GETLK, &found);
        ::close(fd);
        if (asked != 0) {
            return asked == EBADF ? TState::NotTaken : TState::NoLocks;
        }
        return found == F_UNLCK ? TState::NotTaken : TState::HeldElsewhere;
    }

    void Release() {
        if (fFd >= 0) {
            ::close(fFd); // gives the lock up; the file stays
            fFd = -1;
        }
    }

    int fFd = -1;
};

// What this process writes in a lock file, as QLockFile writes it: the process id, the program, the
// machine's host name, its machine id and its boot id, a line each.
QByteArray ThisHolder() {
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
           QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' +
           QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

// What a lock file says of its holder, read as QLockFile writes it: the process id, the program, the
// machine's host name, its machine id and its boot id, a line each (older files stop after the host).
struct TLockHolder {
    QByteArray Bytes; // the file as read
    bool Readable = false;
    qint64 Pid = 0;
    QString Host;
    QByteArray HostId;
    QByteArray BootId;
};

TLockHolder ReadLockHolder(const QString& aPath) {
    TLockHolder holder;
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return holder;
    }
    holder.Bytes = file.read(kMaxLockFileBytes);
    QList<QByteArray> lines = holder.Bytes.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    bool isNumber = false;
    holder.Pid = lines.value(0).toLongLong(&isNumber);
    holder.Readable = isNumber && holder.Pid > 0 && holder.Pid <= INT_MAX;
    holder.Host = QString::fromUtf8(lines.value(2));
    holder.HostId = lines.value(3);
    holder.BootId = lines.value(4);
    return holder;
}

// The holder runs on another machine, told as QLockFile tells it: by the machine id where both
// sides know one, else by the host name.
bool OnOtherMachine(const TLockHolder& aHolder) {
    const QByteArray ours = QSysInfo::machineUniqueId();
    if (!aHolder.HostId.isEmpty() && !ours.isEmpty()) {
        return aHolder.HostId != ours;
    }
    return !aHolder.Host.isEmpty() && aHolder.Host != QSysInfo::machineHostName();
}

// The holder's process (of this machine) still runs: not when the file was written before this
// machine last started.
bool HolderRuns(const TLockHolder& aHolder) {
    if (!aHolder.BootId.isEmpty() && aHolder.BootId != QSysInfo::bootUniqueId()) {
        return false;
    }
    return ::kill(static_cast<pid_t>(aHolder.Pid), 0) == 0 || errno == EPERM;
}

// Some process holds the file's lock (QLockFile's flock): a running copy, whatever the file's text
// says. Asked on a descriptor open for reading only, as the file may be another account's. Where
// flock is carried out as a POSIX write lock (a network disk), such a descriptor cannot take it
// (EBADF), and the system's test for a conflicting lock, which sees that lock there, answers.
bool HeldByAProcess(const QString& aPath) {
    const int fd = ::open(QFile::encodeName(aPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    bool held = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        held = error == EWOULDBLOCK;
        if (error == EBADF) {
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        }
    }
    ::close(fd); // gives the lock back, when it was taken here
    return held;
}

// Removes a lock file judged to name no running copy, when it still holds what was judged
// (aJudged). Two starts that both found it: only one removes it, and never the new file the other
// one made meanwhile. QLockFile removes it only while no process holds its lock; where the file
// system keeps no locks (aNoLocks) that cannot be asked, and the file, which names a process that has
// gone, is removed when it could be written, as QLockFile would.
bool RemoveJudgedLockFile(QLockFile& aLock, const QString& aPath, const QByteArray& aJudged, bool aNoLocks) {
    QLockFile guard(aPath + QStringLiteral(".rmlock"));
    if (!guard.tryLock(0) || ReadLockHolder(aPath).Bytes != aJudged) {
        return false;
    }
    if (aLock.removeStaleLockFile()) {
        return true;
    }
    if (!aNoLocks) {
        return false;
    }
    const QByteArray path = QFile::encodeName(aPath);
    const int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool removed = ::unlink(path.constData()) == 0;
    ::close(fd);
    return removed;
}

// The account of the process that holds the lock: the folder's holder (aFolderHolder, 0 when not
// known or gone), else the one the lock file names when it runs on this machine and can be seen; else the
// account that owns the file (the one that made it); empty when none is known.
QString HolderAccount(const QString& aPath, const TLockHolder& aHolder, qint64 aFolderHolder = 0) {
    struct stat info = {};
    qint64 pid = aFolderHolder;
    if (pid <= 0 && aHolder.Readable && !OnOtherMachine(aHolder)) {
        pid = aHolder.Pid;
    }
    if (pid > 0) {
        const QByteArray process = "/proc/" + QByteArray::number(pid);
        if (::stat(process.constData(), &info) == 0) {
            return AccountName(info.st_uid);
        }
    }
    if (::stat(QFile::encodeName(aPath).constData(), &info) == 0) {
        return AccountName(info.st_uid);
    }
    return {};
}

enum class TFolderProblem { None, ReadOnly, Full };

// Why nothing can be written in aFolder, as far as the system tells.
TFolderProblem WriteProblemOf(const QString& aFolder) {
    const QByteArray path = QFile::encodeName(aFolder);
    struct statvfs disk = {};
    const bool known = ::statvfs(path.constData(), &disk) == 0;
    if ((known && (disk.f_flag & ST_RDONLY) != 0) ||
        (::access(path.constData(), W_OK | X_OK) != 0 &&
         (errno == EROFS || errno == EACCES || errno == EPERM))) {
        return TFolderProblem::ReadOnly;
    }
    // A file system that counts no blocks or files (some network and virtual ones) says nothing.
    if (known && ((disk.f_blocks > 0 && disk.f_bavail == 0) || (disk.f_files > 0 && disk.f_favail == 0))) {
        return TFolderProblem::Full;
    }
    return TFolderProblem::None;
}

TProgramUserMutexResult Refused(TProgramMutexRefusal aRefusal, const QString& aMessage,
                                const QString& aLockFile) {
    TProgramUserMutexResult result;
    result.Refusal = aRefusal;
    result.Message = aMessage;
    result.LockFile = aLockFile;
    return result;
}

TProgramUserMutexResult RunningRefusal(const QString& aProduct, const QString& aUser, const QString& aPath,
                                       const TLockHolder& aHolder, qint64 aFolderHolder = 0) {
    const QString holder = HolderAccount(aPath, aHolder, aFolderHolder);
    return Refused(TProgramMutexRefusal::Running,
                   QStringLiteral("There is already a running instance of ") + aProduct +
                       QStringLiteral(" on your computer with username: ") +
                       (holder.isEmpty() ? aUser : holder),
                   aPath);
}

TProgramUserMutexResult UnusableRefusal(const QString& aProduct, const QString& aFolder,
                                        const QString& aPath) {
    const QString folder = QDir::toNativeSeparators(aFolder);
    switch (WriteProblemOf(aFolder)) {
    case TFolderProblem::ReadOnly:
        return Refused(
            TProgramMutexRefusal::Unusable,
            QStringLiteral("%1 cannot start: the folder \"%2\" is read-only, so %1 cannot write its "
                           "lock file \"%3\" there, which keeps the folder to one running copy.")
                .arg(aProduct, folder, aPath),
            aPath);
    case TFolderProblem::Full:
        return Refused(
            TProgramMutexRefusal::Unusable,
            QStringLiteral("%1 cannot start: the disk of the folder \"%2\" is full, so %1 cannot "
                           "write its lock file \"%3\" there, which keeps the folder to one running "
                           "copy. Free some space on that disk and start %1 again.")
                .arg(aProduct, folder, aPath),
            aPath);
    case TFolderProblem::None:
        break;
    }
    return Refused(
        TProgramMutexRefusal::Unusable,
        QStringLiteral("%1 cannot start: its lock file \"%2\" cannot be written or taken over. If "
                       "no copy of %1 runs on the folder \"%3\", remove that file and start %1 again.")
            .arg(aProduct, aPath, folder),
        aPath);
}

// A folder that could not be made: why, told by the nearest folder above it that exists.
TProgramUserMutexResult FolderNotMadeRefusal(const QString& aProduct, const QString& aFolder) {
    QString above = QFileInfo(QDir::cleanPath(QDir(aFolder).absolutePath())).absolutePath();
    while (!QFileInfo(above).isDir() && above != QDir::rootPath()) {
        above = QFileInfo(above).absolutePath();
    }
    QString why;
    switch (WriteProblemOf(above)) {
    case TFolderProblem::ReadOnly:
        why = QStringLiteral(": the folder \"%1\" is read-only").arg(QDir::toNativeSeparators(above));
        break;
    case TFolderProblem::Full:
        why = QStringLiteral(": the disk of the folder \"%1\" is full").arg(QDir::toNativeSeparators(above));
        break;
    case TFolderProblem::None:
        break;
    }
    return Refused(TProgramMutexRefusal::Unusable,
                   QStringLiteral("%1 cannot start: it cannot make the folder \"%2\"%3.")
                       .arg(aProduct, QDir::toNativeSeparators(aFolder), why),
                   {});
}

TProgramUserMutexResult OtherMachineRefusal(const QString& aProduct, const QString& aFolder,
                                            const QString& aPath, const TLockHolder& aHolder,
                                            bool aStillHeld) {
    const QString machine = aHolder.Host.isEmpty() ? QString::fromLatin1(aHolder.HostId) : aHolder.Host;
    TProgramUserMutexResult result =
        Refused(TProgramMutexRefusal::OtherMachine,
                QStringLiteral(
                    "The folder \"%1\" is in use by %2 on the computer \"%3\", as its lock file \"%4\" says.")
                    .arg(QDir::toNativeSeparators(aFolder), aProduct, machine, aPath),
                aPath);
    result.Machine = machine;
    if (aStillHeld) {
        result.Message += QStringLiteral(" %1 still runs there: the file is held.").arg(aProduct);
    } else {
        result.Question =
            result.Message +
            QStringLiteral(
                "\r\n\r\nIf %1 no longer runs there (that computer was switched off or crashed), you "
                "may take the lock over. Two copies on one folder would damage its data.\r\n\r\n"
                "Take the lock over and start %1?")
                .arg(aProduct);
    }
    return result;
}

// Takes aLock (aPath in aFolder), with the folder's own lock held or not to be had; Acquired, or why
// not. The folder's lock keeps out every copy that takes it; the file is still judged by its text
// and its own lock for a copy that holds the lock file alone, and where the folder's lock cannot be
// taken. Where the file system keeps no locks at all (aNoLocks), nothing tells whether a running copy
// holds a file whose text cannot be judged, so it is not taken over.
TProgramUserMutexResult TakeLock(QLockFile& aLock, const QString& aProduct, const QString& aUser,
                                 const QString& aFolder, const QString& aPath, const QStringList& aTakeOver,
                                 bool aNoLocks) {
    TProgramUserMutexResult taken;
    taken.Acquired = true;
    // Qt takes the file over itself only when it names a process of this machine that has gone.
    if (aLock.tryLock(0)) {
        return taken;
    }
    if (aLock.error() != QLockFile::LockFailedError) {
        return UnusableRefusal(aProduct, aFolder, aPath);
    }
    TLockHolder holder = ReadLockHolder(aPath);
    if (!holder.Readable) {
        if (aLock.tryLock(kUnreadableSettleMs)) {
            return taken;
        }
        holder = ReadLockHolder(aPath);
        if (!holder.Readable && aNoLocks) {
            return UnusableRefusal(aProduct, aFolder, aPath);
        }
    }
    const bool otherMachine = holder.Readable && OnOtherMachine(holder);
    if (otherMachine && !aTakeOver.contains(aPath)) {
        return OtherMachineRefusal(aProduct, aFolder, aPath, holder, false);
    }
    if (!otherMachine && holder.Readable && HolderRuns(holder)) {
        return RunningRefusal(aProduct, aUser, aPath, holder);
    }
    // No running copy is named: the file is taken over, unless a process holds it after all.
    if (RemoveJudgedLockFile(aLock, aPath, holder.Bytes, aNoLocks) && aLock.tryLock(0)) {
        return taken;
    }
    if (aLock.error() != QLockFile::LockFailedError) {
        return UnusableRefusal(aProduct, aFolder, aPath);
    }
    // Held, or taken over meanwhile by a start that now runs (where no lock can be asked, its text
    // alone tells).
    const TLockHolder now = ReadLockHolder(aPath);
    if (HeldByAProcess(aPath) || (now.Readable && !OnOtherMachine(now) && HolderRuns(now))) {
        return otherMachine ? OtherMachineRefusal(aProduct, aFolder, aPath, holder, true)
                            : RunningRefusal(aProduct, aUser, aPath, now);
    }
    return UnusableRefusal(aProduct, aFolder, aPath);
}

} // namespace

// The lock file goes while the folder is still held, so a start that takes the folder next never has
// its new lock file removed by the copy that is ending.
struct TProgramUserMutex::THold {
    TFolderLock Folder;
    std::unique_ptr<QLockFile> File; // declared after Folder: given up before it
};

TProgramUserMutex::TProgramUserMutex(std::vector<std::unique_ptr<THold>> aHolds)
    : fHolds(std::move(aHolds)) {}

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

namespace {
QString ProductFileName(const QString& aProduct, const QString& aFolder, const QString& aSuffix) {
    QString name = aProduct;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(0), QLatin1Char('_'));
    return QDir(aFolder).filePath(name + aSuffix);
}
} // namespace

QString ProgramUserMutexPath(const QString& aProduct, const QString& aFolder) {
    return ProductFileName(aProduct, aFolder, QStringLiteral(".lock"));
}

QString ProgramFolderLockPath(const QString& aProduct, const QString& aFolder) {
    return ProductFileName(aProduct, aFolder, QStringLiteral(".folder-lock"));
}

TProgramUserMutexResult AssertProgramUserMutex(const QString& aProduct, const QString& aUser,
                                               const QStringList& aFolders, const QStringList& aTakeOver) {
    std::vector<std::unique_ptr<TProgramUserMutex::THold>> held;
    for (const QString& folder : aFolders) {
        if (!QDir().mkpath(folder)) {
            return FolderNotMadeRefusal(aProduct, folder);
        }
        const QString path = ProgramUserMutexPath(aProduct, folder);
        const QString folderLock = ProgramFolderLockPath(aProduct, folder);
        auto hold = std::make_unique<TProgramUserMutex::THold>();
        // A copy holds the folder, whatever became of its lock file; of two starts at once only one
        // gets here with the folder's lock, so the other never judges a lock file the first one is
        // just taking over.
        const TFolderLock::TState folderState = hold->Folder.Take(folderLock, ThisHolder());
        if (folderState == TFolderLock::TState::HeldElsewhere) {
            // The folder's lock file names its holder; the lock file, when it can be read, the
            // machine it runs on.
            const TLockHolder folderHolder = ReadLockHolder(folderLock);
            const TLockHolder named = ReadLockHolder(path);
            const bool byLockFile = named.Readable;
            const TLockHolder& holder = byLockFile ? named : folderHolder;
            if (holder.Readable && OnOtherMachine(holder)) {
                return OtherMachineRefusal(aProduct, folder, byLockFile ? path : folderLock, holder, true);
            }
            const bool runs =
                folderHolder.Readable && !OnOtherMachine(folderHolder) && HolderRuns(folderHolder);
            return RunningRefusal(aProduct, aUser, path, holder, runs ? folderHolder.Pid : 0);
        }
        hold->File = std::make_unique<QLockFile>(path);
        // A lock is stale only when it names no running copy, never by age: a copy may run for weeks.
        hold->File->setStaleLockTime(0);
        TProgramUserMutexResult result = TakeLock(*hold->File, aProduct, aUser, folder, path, aTakeOver,
                                                  folderState == TFolderLock::TState::NoLocks);
        if (!result.Acquired) {
            // The locks taken before this one go with `held`, this folder's with `hold`.
            return result;
        }
        held.push_back(std::move(hold));
    }
    TProgramUserMutexResult result;
    result.Acquired = true;
    result.Mutex = std::make_unique<TProgramUserMutex>(std::move(held));
    return result;
}

void KeepProgramUserMutex(std::unique_ptr<TProgramUserMutex> aMutex) {
    const std::lock_guard guard(gKeptMutex);
    KeptMutexes().push_back(std::move(aMutex));
}
