/*
 * Keeps the budget of script runs: one program-wide pool of atomic counters, and accounts that the
 * allocator hooks change through Charge while a thread is charged to them. A TScriptMemoryScope
 * sets the thread's account, opening it afresh only when the thread has none, and the outermost
 * scope's end closes it, taking its bytes out of the pool and possibly trimming the heap. Reserve
 * and Check only compare amounts against the account's and the pool's limits and never charge.
 * ScriptProcessMemory reads the process's size from the system or the sanitizer, apart from any
 * account.
 */
#include "uScriptMemory.h"

#include "uScriptErrors.h"
#include "uScriptLimits.h"
#include "uScriptMemoryHooks.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

#ifdef QV_SCRIPT_SANITIZER_HEAP
// The sanitizers' allocator statistics (sanitizer/allocator_interface.h, which GCC does not ship).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Relaxed atomics: runs on several threads charge Total at once, and the checks read it without a
// lock.
struct TPool {
    std::atomic<qint64> Limit{kScriptMemoryBudget};
    std::atomic<qint64> Total{0};
};
// Constant-initialised: the allocator's hooks may charge before any dynamic initialisation.
constinit TPool gPool;

// An account that held at least this much leaves enough free heap behind to hand back.
constexpr qint64 kReleaseFrom = qint64{1} << 20;

// Caps at the largest qint64 instead of wrapping, so a huge request still compares as over the
// limit; e.g. Held 100 plus the maximum gives the maximum.
qint64 SaturatedAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<qint64>::max() : sum;
}

#ifndef QV_SCRIPT_SANITIZER_HEAP
// The resident set from /proc/self/statm: opened each time, since an open file would go on naming
// the parent in a forked child.
qint64 ResidentBytes() {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char buffer[128];
    const ssize_t length = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (length <= 0) {
        return 0;
    }
    buffer[length] = '\0';
    long long size = 0;
    long long resident = 0;
    // The second field counts resident pages; any failure to open, read or parse gives 0.
    if (std::sscanf(buffer, "%lld %lld", &size, &resident) != 2) {
        return 0;
    }
    static const long kPageSize = sysconf(_SC_PAGESIZE);
    return qint64(resident) * kPageSize;
}
#endif

} // namespace

qint64 ScriptProcessMemory() {
#ifdef QV_SCRIPT_SANITIZER_HEAP
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return ResidentBytes();
#endif
}

qint64 ScriptMemoryPoolLimit() {
    return gPool.Limit.load(std::memory_order_relaxed);
}

void SetScriptMemoryPoolLimit(qint64 aBytes) {
    gPool.Limit.store(aBytes, std::memory_order_relaxed);
}

qint64 ScriptMemoryPoolInUse() {
    return gPool.Total.load(std::memory_order_relaxed);
}

TScriptMemoryAccount::~TScriptMemoryAccount() {
    if (fOpen) {
        Close();
    }
}

// Example: limit 100 and Held 30 leave 70, and a pool limit of 1000 with 980 in use leaves 20, so
// the result is 20; a pool already past its limit gives 0.
qint64 TScriptMemoryAccount::Available() const {
    const qint64 own = fLimit - Held();
    const qint64 pool =
        gPool.Limit.load(std::memory_order_relaxed) - gPool.Total.load(std::memory_order_relaxed);
    return std::max<qint64>(0, std::min(own, pool));
}

void TScriptMemoryAccount::Reserve(qint64 aBytes) const {
    if (aBytes <= 0) {
        return;
    }
    if (SaturatedAdd(Held(), aBytes) > fLimit ||
        SaturatedAdd(gPool.Total.load(std::memory_order_relaxed), aBytes) >
            gPool.Limit.load(std::memory_order_relaxed)) {
        ScriptRaiseOutOfMemory();
    }
}

void TScriptMemoryAccount::Check() const {
    if (Held() > fLimit ||
        gPool.Total.load(std::memory_order_relaxed) > gPool.Limit.load(std::memory_order_relaxed)) {
        ScriptRaiseOutOfMemory();
    }
}

void TScriptMemoryAccount::Charge(qint64 aBytes) noexcept {
    const qint64 held = fHeld.fetch_add(aBytes, std::memory_order_relaxed) + aBytes;
    gPool.Total.fetch_add(aBytes, std::memory_order_relaxed);
    // Only the charged thread raises it, so a plain store after the load keeps the most.
    if (held > fPeak.load(std::memory_order_relaxed)) {
        fPeak.store(held, std::memory_order_relaxed);
    }
}

void TScriptMemoryAccount::Open() {
    fHeld.store(0, std::memory_order_relaxed);
    fPeak.store(0, std::memory_order_relaxed);
    fOpen = true;
}

void TScriptMemoryAccount::Close() {
    fOpen = false;
    gPool.Total.fetch_sub(Held(), std::memory_order_relaxed);
    if (Peak() >= kReleaseFrom) {
        ScriptReleaseFreeHeap();
    }
}

TScriptMemoryScope::TScriptMemoryScope(TScriptMemoryAccount& aAccount)
    : fPrevious(ScriptChargedAccount())
    , fAccount(fPrevious) {
    if (fAccount == nullptr) {
        Q_ASSERT(!aAccount.IsOpen());
        aAccount.Open();
        fAccount = &aAccount;
        SetScriptChargedAccount(fAccount);
    }
}

// The thread's account is reset before Close, so frees during the heap trim charge no account;
// only the outermost scope, which had no previous account, closes it.
TScriptMemoryScope::~TScriptMemoryScope() {
    SetScriptChargedAccount(fPrevious);
    if (fPrevious == nullptr) {
        fAccount->Close();
    }
}
