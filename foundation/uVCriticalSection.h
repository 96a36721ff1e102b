// Named locks. Every shared object guards its fields with a TVCriticalSection: recursive for the
// thread that holds it, owner-tracking (a release by another thread is an error, not undefined
// behaviour), named for diagnostics. With "--debug" the names of held locks are kept in a list.
#pragma once

#include "uExceptions.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class ELockNotHeld : public Exception {
public:
    using Exception::Exception;
};

class TVCriticalSection {
public:
    explicit TVCriticalSection(const QString& aName);
    virtual ~TVCriticalSection();
    TVCriticalSection(const TVCriticalSection&) = delete;
    TVCriticalSection& operator=(const TVCriticalSection&) = delete;

    virtual void Acquire();
    // Raises ELockNotHeld when the calling thread does not hold the lock.
    virtual void Release();
    bool TryAcquire();
    // Acquire, giving up (false) once aWait has passed without the lock coming free.
    bool TryAcquireFor(std::chrono::milliseconds aWait);

    void Enter() { Acquire(); }
    void Leave() { Release(); }
    // So std::lock_guard and std::unique_lock work with it.
    void lock() { Acquire(); }
    void unlock() { Release(); }
    bool try_lock() { return TryAcquire(); }

    const QString& Name() const { return fName; }
    // True from a successful Acquire until the next Release (also a recursive one).
    bool Entered() const { return fEntered.load(); }
    bool IsHeldByCurrentThread() const;

private:
    void ListAsHeld_();

    QString fName;
    bool fIsDebugging;
    std::atomic<bool> fEntered{false};

    mutable std::mutex fMutex;
    std::condition_variable fFree;
    std::thread::id fOwner;
    int fDepth = 0;
};

// The locks the calling thread holds right now, outermost first (a lock entered again by its owner
// is listed once). Kept for every lock, whatever "--debug" says: the window thread checks it
// whenever it is about to handle events (see uNestedLoopWatch.h).
QStringList LocksHeldByThisThread();
bool ThisThreadHoldsLocks();

// The held-lock list: names of the locks held right now, one entry per entry into a lock.
// Only locks created while debugging is on ("--debug", or forced) touch it.
QStringList HeldLockNames();
// The page-fetch helpers keep the list whatever their command line says.
void SetForceLockDebugging(bool aForce);

// Base of every shared object: owns one lock named after its class.
class IThreadSafeObject {
public:
    virtual ~IThreadSafeObject() = default;
    virtual TVCriticalSection& GetCriticalSection() const = 0;
};

class TThreadSafeObject : public IThreadSafeObject {
public:
    // aClassName is the class's own name; the lock is named aClassName + " CriticalSection".
    explicit TThreadSafeObject(const QString& aClassName);
    TVCriticalSection& GetCriticalSection() const override { return fCriticalSection; }
    TVCriticalSection& CriticalSection() const { return fCriticalSection; }

private:
    mutable TVCriticalSection fCriticalSection;
};

using TVLock = std::lock_guard<TVCriticalSection>;
