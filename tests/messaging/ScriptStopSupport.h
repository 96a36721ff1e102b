// Runs of a script on the program's own executor (the factory's, with its extensions), each in a
// child process, stopped while a host routine works: by a cancel from a timer thread a while after
// the script says it is ready, or by the run's time limit. What is measured: how the run ended, how
// long after the stop (on the clock and in the script thread's processor time), the longest the
// script thread worked without a stop check meanwhile, and the most memory the process held above
// what it held when the run started. A child that never returns is killed, so a routine that holds
// its stop fails its case rather than the whole test program; one whose files grow far past
// anything a run may write (a download that goes on past its maximum) ends at that limit
// (FileSizeLimit.h).
#pragma once

#include "tst_ScriptSupport.h"
#include "uScriptExtensions.h"

#include <QString>
#include <chrono>
#include <functional>

namespace scriptstop {

constexpr qint64 kMiB = qint64{1} << 20;

// How many times the script thread's processor time a sanitizer's checks multiply, as measured on
// the routine table on a loaded machine: ThreadSanitizer records every memory access in its shadow
// memory and its allocator is slower (a copy of a long text, what a run frees as it ends, take ten
// times as long and more); AddressSanitizer checks less, but its allocator too copies a block that
// grows, onto fresh memory.
#if defined(__SANITIZE_THREAD__)
constexpr int kSanitizerSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 4;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

// A stop is heard within this much; the assertions add kMachineMargin on the clock for a busy
// machine (everything runs at once in CI, and under the sanitizers), which the old code's 15 s and
// more still fail. The script thread's processor time after the stop has no such excuse, but for a
// sanitizer's own cost (kHeardWithinCpu).
constexpr std::chrono::milliseconds kHeardWithin{1000};
constexpr std::chrono::milliseconds kMachineMargin{kSanitizerHeap ? 8000 : 2000};
constexpr std::chrono::milliseconds kHeardWithinCpu{kHeardWithin * kSanitizerSlowdown};

// What the process may hold past a run's budget: the values built between two measures of the run
// and the allocator's rounding (as the memory tests allow), and the code and tables the first call
// of a routine brings in (ICU's collation data, libcurl's buffers, the timer thread's stack), about
// 3 MiB as measured.
constexpr qint64 kPeakAllowance = 16 * kMiB;

enum class TStop { Cancel, TimeLimit };

struct TStopRun {
    // Builds its arguments, calls "procedure Ready;" and then calls the routine under test for as
    // long as it is let.
    QString Script;
    qint64 Budget = 64 * kMiB;
    TStop Stop = TStop::Cancel;
    // Cancel: how long after Ready the cancel comes. TimeLimit: the limit (whole seconds).
    std::chrono::milliseconds After{100};
    // Adjusts the services in the child (a relay, a page reader ...); by default the run has the
    // session's named locks, a real second for Sleep and the system download.
    std::function<void(TScriptServices&)> Services;
    // The child's longest life: only reached when a stop is not heard at all.
    std::chrono::seconds Patience{60};
};

struct TStopOutcome {
    // "aborted", "time limit", "success: " and the output, "error: " and the run's error,
    // "never returned", "died of signal N" or FileSizeLimitMessage.
    QString End;
    // Whether the script got as far as Ready, and whether the stop came before it ended.
    bool Ready = false;
    bool Stopped = false;
    // From the stop to the run's end, on the clock and in the script thread's processor time.
    qint64 WallMs = -1;
    qint64 CpuMs = -1;
    // The longest stretch of the script thread's processor time without a stop check
    // (TScriptRun::CheckAbort), from Ready to the stop: a stretch still open at the stop counts up to
    // it. A run not stopped counts its stretches up to its last check. And their mean.
    qint64 LongestGapUs = -1;
    qint64 MeanGapUs = -1;
    // Above what the process held when the run started: its resident set's peak, or with a
    // sanitizer the heap its allocator held (its shadow memory and quarantine are resident too).
    qint64 PeakBytes = -1;

    QString Describe() const;
};

TStopOutcome RunStopped(const TStopRun& aRun);

// The script of a stop run: aDeclarations, then aSetup, "Ready;" and aCall for ever.
inline QString LoopScript(const QString& aDeclarations, const char* aSetup, const char* aCall) {
    return aDeclarations + QStringLiteral("begin\n  ") + QString::fromLatin1(aSetup) +
           QStringLiteral("\n  Ready;\n  while True do begin\n    ") + QString::fromLatin1(aCall) +
           QStringLiteral("\n  end;\nend.");
}

} // namespace scriptstop
