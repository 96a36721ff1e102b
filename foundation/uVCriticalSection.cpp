#include "uVCriticalSection.h"

#include "uCommandLine.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {
std::atomic<quint64> gNextLockNumber{1};
std::atomic<bool> gForceDebugging{false};

struct HeldList {
    std::mutex mutex;
    QStringList names;
};
// Whether "--debug" was given, looked up again only after the stored command line changed: locks are
// made for every ad and property table, far too often to scan the arguments each time. The
// generation and the answer share one word so a reader never pairs one's answer with another's.
bool DebugSwitchGiven() {
    static std::atomic<quint64> cached{0};
    const quint64 generation = CommandLineGeneration();
    const quint64 known = cached.load(std::memory_order_acquire);
    if (known >> 1 == generation) {
        return (known & 1) != 0;
    }
    // Read after the generation: the answer is at least as new as the generation it is kept under.
    const bool given = IsCommandLineSwitchAvailable(QStringLiteral("--debug"), true);
    cached.store((generation << 1) | (given ? 1 : 0), std::memory_order_release);
    return given;
}

// aName, "-" and the number, built in one allocation: a lock is made for every ad loaded.
QString NumberedName(const QString& aName, quint64 aNumber) {
    const QString number = QString::number(aNumber);
    QString name;
    name.reserve(aName.size() + 1 + number.size());
    name.append(aName).append(QLatin1Char('-')).append(number);
    return name;
}

HeldList& Held() {
    static HeldList held;
    return held;
}

// The locks this thread holds: a few at most. Plain storage without a destructor, because locks are
// still taken after a thread's thread-locals are gone (objects destroyed at the program's exit, a
// thread-local made before this one's first use). Only its own thread touches it; a lock taken
// beyond the room is not listed.
struct THeldByThread {
    static constexpr std::size_t cRoom = 64;
    std::array<const TVCriticalSection*, cRoom> Locks;
    std::size_t Count;
};
thread_local THeldByThread tHeldByThisThread{};

void RecordHeld(const TVCriticalSection* aLock) {
    THeldByThread& held = tHeldByThisThread;
    if (held.Count < THeldByThread::cRoom) {
        held.Locks[held.Count++] = aLock;
    }
}

void RecordReleased(const TVCriticalSection* aLock) {
    THeldByThread& held = tHeldByThisThread;
    // Locks are mostly let go in the reverse order: look from the back.
    for (std::size_t i = held.Count; i-- > 0;) {
        if (held.Locks[i] == aLock) {
            std::copy(held.Locks.begin() + std::ptrdiff_t(i) + 1,
                      held.Locks.begin() + std::ptrdiff_t(held.Count),
                      held.Locks.begin() + std::ptrdiff_t(i));
            --held.Count;
            return;
        }
    }
}
} // namespace

QStringList LocksHeldByThisThread() {
    const THeldByThread& held = tHeldByThisThread;
    QStringList names;
    for (std::size_t i = 0; i < held.Count; ++i) {
        names << held.Locks[i]->Name();
    }
    return names;
}

bool ThisThreadHoldsLocks() {
    return tHeldByThisThread.Count > 0;
}

QStringList HeldLockNames() {
    auto& held = Held();
    const std::lock_guard lock(held.mutex);
    return held.names;
}

void SetForceLockDebugging(bool aForce) {
    gForceDebugging = aForce;
}

TVCriticalSection::TVCriticalSection(const QString& aName)
    : fName(NumberedName(aName, gNextLockNumber.fetch_add(1)))
    , fIsDebugging(gForceDebugging.load() || DebugSwitchGiven()) {}

TVCriticalSection::~TVCriticalSection() = default;

void TVCriticalSection::Acquire() {
    const auto me = std::this_thread::get_id();
    {
        std::unique_lock lock(fMutex);
        if (fDepth > 0 && fOwner == me) {
            ++fDepth;
        } else {
            fFree.wait(lock, [this] { return fDepth == 0; });
            fOwner = me;
            fDepth = 1;
            RecordHeld(this);
        }
        // Set while the lock is ours alone, so a release by the previous owner cannot clear it late.
        fEntered = true;
    }
    ListAsHeld_();
}

bool TVCriticalSection::TryAcquire() {
    const auto me = std::this_thread::get_id();
    {
        const std::lock_guard lock(fMutex);
        if (fDepth > 0 && fOwner != me) {
            return false;
        }
        fOwner = me;
        if (++fDepth == 1) {
            RecordHeld(this);
        }
        fEntered = true;
    }
    ListAsHeld_();
    return true;
}

bool TVCriticalSection::TryAcquireFor(std::chrono::milliseconds aWait) {
    const auto me = std::this_thread::get_id();
    {
        std::unique_lock lock(fMutex);
        if (fDepth > 0 && fOwner == me) {
            ++fDepth;
        } else {
            if (!fFree.wait_for(lock, aWait, [this] { return fDepth == 0; })) {
                return false;
            }
            fOwner = me;
            fDepth = 1;
            RecordHeld(this);
        }
        fEntered = true;
    }
    ListAsHeld_();
    return true;
}

void TVCriticalSection::ListAsHeld_() {
    if (fIsDebugging) {
        auto& held = Held();
        const std::lock_guard lock(held.mutex);
        held.names.append(fName);
    }
}

void TVCriticalSection::Release() {
    {
        const std::lock_guard lock(fMutex);
        if (fDepth == 0 || fOwner != std::this_thread::get_id()) {
            throw ELockNotHeld(
                QStringLiteral("The lock %1 was released by a thread that does not hold it.").arg(fName));
        }
        // Cleared before another thread can take the lock, never after.
        fEntered = false;
        if (--fDepth == 0) {
            fOwner = std::thread::id();
            fFree.notify_one();
            RecordReleased(this);
        }
    }
    if (fIsDebugging) {
        auto& held = Held();
        const std::lock_guard lock(held.mutex);
        held.names.removeOne(fName);
    }
}

bool TVCriticalSection::IsHeldByCurrentThread() const {
    const std::lock_guard lock(fMutex);
    return fDepth > 0 && fOwner == std::this_thread::get_id();
}

TThreadSafeObject::TThreadSafeObject(const QString& aClassName)
    : fCriticalSection(aClassName + QStringLiteral(" CriticalSection")) {}
