// One running copy of the program per data folder: a lock on each folder a copy keeps its data in,
// and a lock file there that says who holds it, both held while the copy runs. Copies started on one
// folder meet there whatever their environments say (runtime folder, temporary folder, a login
// without a desktop session); copies on different folders may both run. The folder's lock, an
// open-file-description lock (fcntl) on a file of its own in the folder that stays there between
// runs, is the proof that a copy runs, on a local disk and on a network disk alike: the lock file
// may be rewritten, replaced by another file renamed over it, or removed, and a second start is
// refused all the same. A lock file that names no running copy (one left empty by a power cut, one
// whose text cannot be read, one whose process has gone) is taken over; one of another machine (a
// home on a network disk) only when the user agrees. Where the file system keeps no locks at all,
// only a lock file whose process has gone is taken over; one that cannot be judged is refused, and
// the user is told to remove it if no copy runs. The window that tells the user is the shell's; this
// unit gives it the text.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The locks one copy holds, a folder's lock and its lock file for each folder; each is given up (its
// lock file removed, then the folder's lock; the file that carries that lock stays) when this goes.
class TProgramUserMutex {
public:
    struct THold; // one folder's
    explicit TProgramUserMutex(std::vector<std::unique_ptr<THold>> aHolds);
    ~TProgramUserMutex();
    TProgramUserMutex(const TProgramUserMutex&) = delete;
    TProgramUserMutex& operator=(const TProgramUserMutex&) = delete;

private:
    std::vector<std::unique_ptr<THold>> fHolds;
};

// Why the lock was not taken.
enum class TProgramMutexRefusal {
    None,         // taken
    Running,      // a copy running on this machine holds it
    OtherMachine, // the lock file names a copy on another machine (a data folder on a network disk)
    Unusable      // the folder or the lock file cannot be written (read-only, full) or taken over
};

struct TProgramUserMutexResult {
    bool Acquired = false;
    TProgramMutexRefusal Refusal = TProgramMutexRefusal::None;
    QString Message;  // what to show the user when not acquired
    QString Question; // OtherMachine: the Yes/No question whether to take the lock over
    QString LockFile; // the lock file that refused
    QString Machine;  // OtherMachine: the machine the lock file names
    std::unique_ptr<TProgramUserMutex> Mutex; // the locks, while kept; empty when not acquired
};

// Takes aProduct's lock in each of aFolders, in order, all or none: a folder that does not exist is
// made once the locks before it are held, so a copy refused at an earlier folder makes none.
// - A running copy of this machine (this process included) holds one: Running, whatever became of
//   its lock file, and Message names the account that copy runs as (else the lock file's owner;
//   aUser when neither can be told). Of two starts at once, one takes the lock and the other is
//   told so.
// - A lock file that names no running copy of this machine (empty, unreadable, its process gone) is
//   removed, when no process holds it, and taken; where the file system keeps no locks, only one
//   whose process has gone, and the others are Unusable.
// - A lock file of another machine: OtherMachine, with a Message that names the machine and the
//   file; it is taken over only when it is one of aTakeOver (the user agreed).
// - A folder that cannot be made, or a lock file that cannot be written there: Unusable, and
//   Message says why (the folder is read-only, its disk is full).
[[nodiscard]] TProgramUserMutexResult AssertProgramUserMutex(const QString& aProduct, const QString& aUser,
                                                             const QStringList& aFolders,
                                                             const QStringList& aTakeOver = {});

// Keeps aMutex until the process ends.
void KeepProgramUserMutex(std::unique_ptr<TProgramUserMutex> aMutex);

// The lock file of aProduct in aFolder.
QString ProgramUserMutexPath(const QString& aProduct, const QString& aFolder);

// The file in aFolder that carries aProduct's lock on the folder; made by the first start there and
// never removed by the program.
QString ProgramFolderLockPath(const QString& aProduct, const QString& aFolder);

// The name of account aUid in the system's account database; for the process's own account without
// an entry there (a container, a service) USER or LOGNAME; else the uid in decimal.
QString AccountName(uint aUid);
