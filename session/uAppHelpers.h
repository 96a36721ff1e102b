// Helpers the session and the windows share: waiting for a lock on the UI thread without freezing
// the windows, stopping every search, and a file's size.
#pragma once

#include <QString>
#include <QtGlobal>

class TSearches;
class TVCriticalSection;

// Enters aLock without blocking the windows: until the application is terminating it tries to
// enter, and between tries runs pending events and the blocking calls of workers, pausing 5 ms.
// False when the application began terminating, or an error occurred, before the lock was entered;
// the lock is then not held. The events run meanwhile may re-enter the caller.
bool EnterCriticalSectionProcessMessages(TVCriticalSection& aLock);

// Stops every search of aSearches in list order, running pending events before each. With aWait,
// passes are repeated until none is searching (a search still searching is told to stop again).
// Returns whether any was searching at the first pass.
bool StopAllSearches(const TSearches& aSearches, bool aWait);

// The file's size, or 0 when it cannot be found (the same as an empty file).
qint64 Get_File_Size(const QString& aFileName);
