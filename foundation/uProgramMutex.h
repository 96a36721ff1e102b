// One running copy of the program per data folder: a lock file in each folder a copy keeps its data
// in, held while the copy runs. Copies started on one folder meet at the same file whatever their
// environments say (runtime folder, temporary folder, a login without a desktop session); copies on
// different folders may both run. The window that tells the user is the shell's; this unit gives it
// the text.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QLockFile;

// The lock files one copy holds; each is given up (its file removed) when this goes.
class TProgramUserMutex {
public:
    explicit TProgramUserMutex(std::vector<std::unique_ptr<QLockFile>> aLocks);
    ~TProgramUserMutex();
    TProgramUserMutex(const TProgramUserMutex&) = delete;
    TProgramUserMutex& operator=(const TProgramUserMutex&) = delete;

private:
    std::vector<std::unique_ptr<QLockFile>> fLocks;
};

struct TProgramUserMutexResult {
    bool Acquired = false;
    QString Message;                          // what to show the user when not acquired
    std::unique_ptr<TProgramUserMutex> Mutex; // the locks, while kept; empty when not acquired
};

// Takes aProduct's lock in each of aFolders, in order, all or none: a folder that does not exist is
// made once the locks before it are held, so a copy refused at an earlier folder makes none. When a
// running copy (this process included) holds one, Acquired is false and Message names the account
// that copy runs as (aUser when that cannot be told). Raises Exception when a folder cannot be made
// or its lock file cannot be created.
[[nodiscard]] TProgramUserMutexResult AssertProgramUserMutex(const QString& aProduct, const QString& aUser,
                                                             const QStringList& aFolders);

// Keeps aMutex until the process ends.
void KeepProgramUserMutex(std::unique_ptr<TProgramUserMutex> aMutex);

// The lock file of aProduct in aFolder.
QString ProgramUserMutexPath(const QString& aProduct, const QString& aFolder);

// The name of account aUid in the system's account database; for the process's own account without
// an entry there (a container, a service) USER or LOGNAME; else the uid in decimal.
QString AccountName(uint aUid);
