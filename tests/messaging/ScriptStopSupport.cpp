#include "ScriptStopSupport.h"

#include "FileSizeLimit.h"
#include "ResidentPeak.h"
#include "uCriticalSectionsManager.h"
#include "uDownload.h"
#include "uScriptExecutor.h"
#include "uScriptLimits.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator statistics (sanitizer/allocator_interface.h, which GCC does not ship).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace scriptstop {

namespace {

using TClock = std::chrono::steady_clock;

// Starts the peak of the resident set afresh at what the process holds now.
bool ResetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

qint64 HeapBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return -1;
#endif
}

qint64 CpuMs(clockid_t aClock) {
    timespec time{};
    clock_gettime(aClock, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

qint64 CpuNs(clockid_t aClock) {
    timespec time{};
    clock_gettime(aClock, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The script thread's stop checks from Ready on, in its processor time: when the last was, and the
// stretches between two up to the stop (the longest, how many and how long together). One run a
// child process; only the script thread writes, but for the stop.
struct TCheckGaps {
    std::atomic<bool> Armed{false};
    pthread_t Thread{};
    qint64 LastNs = 0;
    qint64 LongestNs = 0;
    qint64 Stretches = 0;
    qint64 TotalNs = 0;
    // The script thread's processor time at the stop; none yet: the largest.
    std::atomic<qint64> StopNs{std::numeric_limits<qint64>::max()};

    // A stretch from the last check to aNowNs, cut at the stop.
    void Close(qint64 aNowNs) {
        const qint64 end = std::min(aNowNs, StopNs.load());
        if (end > LastNs) {
            LongestNs = std::max(LongestNs, end - LastNs);
            ++Stretches;
            TotalNs += end - LastNs;
        }
        LastNs = aNowNs;
    }
};
TCheckGaps gGaps;

void OnStopCheck() {
    if (gGaps.Armed.load() && pthread_equal(gGaps.Thread, pthread_self()) != 0) {
        gGaps.Close(CpuNs(CLOCK_THREAD_CPUTIME_ID));
    }
}

qint64 Ms(TClock::duration aDuration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(aDuration).count();
}

// Tells the parent at once (a child that never returns says nothing else).
void Tell(int aFd, const char* aWhat) {
    if (aFd >= 0) {
        [[maybe_unused]] const ssize_t written = write(aFd, aWhat, std::strlen(aWhat));
    }
}

// What the run and the timer thread share.
struct TShared {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Ready = false;
    bool Ended = false;
    TClock::time_point ReadyAt;
};

// "procedure Ready;": the script's arguments are built, the routine under test comes next.
class TReadyListener : public TScriptExecutorListener {
public:
    TReadyListener(TShared& aShared, int aProgress)
        : fShared(aShared)
        , fProgress(aProgress) {}
    void OnScriptCompile(TScriptEnvironment& aEnvironment) override {
        aEnvironment.AddRoutine(QStringLiteral("procedure Ready;"), [this](TScriptRun&, const TScriptArgs&) {
            const std::lock_guard lock(fShared.Mutex);
            if (!fShared.Ready) {
                gGaps.Thread = pthread_self();
                gGaps.LastNs = CpuNs(CLOCK_THREAD_CPUTIME_ID);
                gGaps.Armed.store(true);
                Tell(fProgress, "ready\n");
                fShared.Ready = true;
                fShared.ReadyAt = TClock::now();
                fShared.Changed.notify_all();
            }
            return TVariant();
        });
    }
    void OnScriptExecute(TScriptRun&) override {}

private:
    TShared& fShared;
    int fProgress;
};

// The child's side: runs the script and describes how it went, one value a line. aProgress hears
// "ready" and "stopped" as they happen.
QString RunInChild(const TStopRun& aRun, const QString& aDownloadFolder, int aProgress) {
    SetDownloadDataFolder(aDownloadFolder);
    TCriticalSectionsManager locks;
    auto services = std::make_shared<TScriptServices>();
    services->CriticalSections = &locks;
    if (aRun.Services) {
        aRun.Services(*services);
    }
    const IScriptExecutorPtr executor = TQuorvaneScriptExtensionsExecutorFactory(services).GetExecutor();
    auto* const own = dynamic_cast<TScriptExecutor*>(executor.get());
    if (!own) {
        return QStringLiteral("not the program's executor");
    }
    own->SetMemoryBudget(aRun.Budget);
    own->SetTimeLimit(aRun.Stop == TStop::TimeLimit ? aRun.After : std::chrono::milliseconds(0));
    TShared shared;
    executor->AddListener(std::make_unique<TReadyListener>(shared, aProgress));
    TScriptRun::SetStopCheckObserver(OnStopCheck);

    clockid_t scriptClock{};
    pthread_getcpuclockid(pthread_self(), &scriptClock);
    bool stopped = false;
    TClock::time_point stopAt;
    qint64 stopCpu = -1;
    qint64 heapPeak = HeapBytes();
    TClock::time_point startAt;
    // The timer thread: the cancel (or the note of when the time limit passed), and the heap's
    // samples in a sanitizer build. It is joined before the child returns.
    std::thread timer([&] {
        std::unique_lock lock(shared.Mutex);
        const auto sample = [&] { heapPeak = std::max(heapPeak, HeapBytes()); };
        const auto waitUntil = [&](const std::function<bool()>& aDone, TClock::time_point aEnd) {
            while (!aDone() && TClock::now() < aEnd) {
                shared.Changed.wait_until(
                    lock,
                    kSanitizerHeap ? std::min(aEnd, TClock::now() + std::chrono::milliseconds(1)) : aEnd);
                sample();
            }
            return aDone();
        };
        const auto far = TClock::now() + aRun.Patience;
        if (!waitUntil([&] { return shared.Ready || shared.Ended; }, far) || shared.Ended) {
            return;
        }
        const auto stopTime = aRun.Stop == TStop::Cancel ? shared.ReadyAt + aRun.After : startAt + aRun.After;
        if (waitUntil([&] { return shared.Ended; }, stopTime)) {
            return;
        }
        stopAt = TClock::now();
        gGaps.StopNs.store(CpuNs(scriptClock));
        stopCpu = CpuMs(scriptClock);
        stopped = true;
        Tell(aProgress, "stopped\n");
        if (aRun.Stop == TStop::Cancel) {
            executor->RequestAbort();
        }
        waitUntil([&] { return shared.Ended; }, far);
    });

    const bool reset = ResetPeak();
    const qint64 base = kSanitizerHeap ? HeapBytes() : ProcessStatusBytes("VmRSS");
    QString end;
    {
        const std::lock_guard lock(shared.Mutex);
        startAt = TClock::now();
    }
    try {
        end = QStringLiteral("success: ") + executor->Execute(aRun.Script);
    } catch (const EScriptAborted&) {
        end = QStringLiteral("aborted");
    } catch (const ECouldNotExecuteScript& e) {
        end = e.Message().contains(QStringLiteral("longer than its time limit"))
                  ? QStringLiteral("time limit")
                  : QStringLiteral("error: ") + e.Message();
    } catch (const Exception& e) {
        end = QStringLiteral("error: ") + e.Message();
    }
    const TClock::time_point endAt = TClock::now();
    const qint64 endCpu = CpuMs(scriptClock);
    {
        const std::lock_guard lock(shared.Mutex);
        shared.Ended = true;
        shared.Changed.notify_all();
    }
    timer.join();
    TScriptRun::SetStopCheckObserver(nullptr);
    // A stretch still open at the stop counts up to it.
    if (stopped && gGaps.Armed.load()) {
        gGaps.Close(gGaps.StopNs.load());
    }
    const bool armed = gGaps.Armed.load();
    const qint64 longestGapUs = armed ? gGaps.LongestNs / 1000 : -1;
    const qint64 meanGapUs = armed && gGaps.Stretches > 0 ? gGaps.TotalNs / gGaps.Stretches / 1000 : -1;
    qint64 peak = -1;
    if (kSanitizerHeap) {
        peak = std::max<qint64>(std::max(heapPeak, HeapBytes()) - base, 0);
    } else if (reset && base >= 0) {
        peak = ProcessStatusBytes("VmHWM") - base;
    }
    // The end may be long (an error that quotes an argument): only its start is needed.
    return QStringList{end.left(300).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                       QString::number(shared.Ready ? 1 : 0),
                       QString::number(stopped ? 1 : 0),
                       QString::number(stopped ? Ms(endAt - stopAt) : -1),
                       QString::number(stopped ? endCpu - stopCpu : -1),
                       QString::number(longestGapUs),
                       QString::number(meanGapUs),
                       QString::number(peak)}
        .join(QLatin1Char('\n'));
}

} // namespace

QString TStopOutcome::Describe() const {
    return QStringLiteral("%1; ready %2, stopped %3, %4 ms after the stop (%5 ms of processor time), "
                          "at most %6 ms of processor time between two stop checks (%7 ms on average), "
                          "peak %8 MiB above the start")
        .arg(End)
        .arg(Ready)
        .arg(Stopped)
        .arg(WallMs)
        .arg(CpuMs)
        .arg(double(LongestGapUs) / 1000.0, 0, 'f', 1)
        .arg(double(MeanGapUs) / 1000.0, 0, 'f', 2)
        .arg(double(PeakBytes) / double(kMiB), 0, 'f', 1);
}

TStopOutcome RunStopped(const TStopRun& aRun) {
    const QTemporaryDir downloads;
    const QString folder = downloads.path();
    // The child's files stay far below what would hurt the machine, and far above what a case
    // writes: a page a run downloads is at most a third of its budget and never past the limit of a
    // string. A download that went on past its maximum ends the child there.
    const qint64 fileSizeLimit = std::min(aRun.Budget / 3, kScriptMaxStringLength) + kFileSizeSlack;
    // What the child got to, read once it is gone: the few bytes wait in the pipe meanwhile.
    int progress[2] = {-1, -1};
    if (pipe2(progress, O_CLOEXEC | O_NONBLOCK) != 0) {
        progress[0] = progress[1] = -1;
    }
    const TIsolatedOutcome isolated = RunIsolated(
        [&aRun, &folder, &progress, fileSizeLimit] {
            if (!EndAtFileSizeLimit(fileSizeLimit)) {
                return QStringLiteral("the file-size limit could not be set");
            }
            return RunInChild(aRun, folder, progress[1]);
        },
        aRun.Patience + std::chrono::seconds(10));
    QByteArray told;
    if (progress[0] >= 0) {
        close(progress[1]);
        char buffer[256];
        for (ssize_t n = read(progress[0], buffer, sizeof buffer); n > 0;
             n = read(progress[0], buffer, sizeof buffer)) {
            told.append(buffer, n);
        }
        close(progress[0]);
    }
    TStopOutcome outcome;
    if (!isolated.Returned) {
        outcome.End = isolated.Hung ? QStringLiteral("never returned")
                      : isolated.ExitCode == kFileSizeLimitExitCode
                          ? FileSizeLimitMessage(fileSizeLimit)
                          : QStringLiteral("died of signal %1").arg(isolated.Signal);
        outcome.Ready = told.contains("ready");
        outcome.Stopped = told.contains("stopped");
        return outcome;
    }
    const QStringList lines = isolated.Result.split(QLatin1Char('\n'));
    if (lines.size() != 8) {
        outcome.End = isolated.Result;
        return outcome;
    }
    outcome.End = lines[0];
    outcome.Ready = lines[1] == QLatin1String("1");
    outcome.Stopped = lines[2] == QLatin1String("1");
    outcome.WallMs = lines[3].toLongLong();
    outcome.CpuMs = lines[4].toLongLong();
    outcome.LongestGapUs = lines[5].toLongLong();
    outcome.MeanGapUs = lines[6].toLongLong();
    outcome.PeakBytes = lines[7].toLongLong();
    return outcome;
}

} // namespace scriptstop
