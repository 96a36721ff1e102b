// One running copy of the program per user: a lock file in the user's runtime folder, held until
// the process ends. The window that tells the user is the shell's; this unit gives it the text.
#pragma once

#include <QString>

struct TProgramUserMutexResult {
    bool Acquired = false;
    QString Message; // what to show the user when not acquired
};

// Takes the lock aProduct + "-" + aUser and keeps it for the life of the process. When another
// process (or an earlier call) holds it, Acquired is false and Message says so. Raises Exception
// when the lock file cannot be made at all.
[[nodiscard]] TProgramUserMutexResult AssertProgramUserMutex(const QString& aProduct, const QString& aUser);

// The lock file's path for aProduct and aUser.
QString ProgramUserMutexPath(const QString& aProduct, const QString& aUser);
