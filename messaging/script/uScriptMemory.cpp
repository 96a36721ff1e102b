#include "uScriptMemory.h"

#include "uScriptErrors.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SCRIPT_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SCRIPT_SANITIZER_HEAP 1
#endif

#ifdef QV_SCRIPT_SANITIZER_HEAP
// The sanitizers' allocator statistics (sanitizer/allocator_interface.h, which GCC does not ship).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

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

void TScriptMemoryBudget::Start() {
    fBase = ScriptProcessMemory();
    fMeasured = 0;
    fUnmeasured = 0;
    fPeak = 0;
}

void TScriptMemoryBudget::Measure() {
    fMeasured = std::max<qint64>(0, ScriptProcessMemory() - fBase);
    fUnmeasured = 0;
    fPeak = std::max(fPeak, fMeasured);
}

qint64 TScriptMemoryBudget::InUse() {
    if (!Started()) {
        return 0;
    }
    Measure();
    return fMeasured;
}

void TScriptMemoryBudget::Reserve(qint64 aBytes) {
    if (!Started() || aBytes <= 0) {
        return;
    }
    fUnmeasured = SaturatedAdd(fUnmeasured, aBytes);
    // What was measured plus everything reserved since is at least what the run holds of it, so
    // while that stays within the budget, so does the run: no need to measure yet.
    if (fUnmeasured < kMeasureEvery && SaturatedAdd(fMeasured, fUnmeasured) <= fLimit) {
        return;
    }
    Measure();
    if (SaturatedAdd(fMeasured, aBytes) > fLimit) {
        ScriptRaiseOutOfMemory();
    }
    // The value is built next: it counts until the next measure sees it.
    fUnmeasured = aBytes;
}

void TScriptMemoryBudget::Check() {
    if (!Started()) {
        return;
    }
    Measure();
    if (fMeasured > fLimit) {
        ScriptRaiseOutOfMemory();
    }
}
