#include "uVCriticalSection.h"

#include "uCommandLine.h"

namespace {
std::atomic<quint64> gNextLockNumber{1};
std::atomic<bool> gForceDebugging{false};

struct HeldList {
    std::mutex mutex;
    QStringList names;
};
HeldList& Held() {
    static HeldList held;
    return held;
}
} // namespace

QStringList HeldLockNames() {
    auto& held = Held();
    const std::lock_guard lock(held.mutex);
    return held.names;
}

void SetForceLockDebugging(bool aForce) {
    gForceDebugging = aForce;
}

TVCriticalSection::TVCriticalSection(const QString& aName)
    : fName(aName + QLatin1Char('-') + QString::number(gNextLockNumber.fetch_add(1)))
    , fIsDebugging(gForceDebugging.load() || IsCommandLineSwitchAvailable(QStringLiteral("--debug"), true)) {}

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
        ++fDepth;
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
