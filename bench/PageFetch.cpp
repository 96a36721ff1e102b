// One page request through the page-fetch helper (one vireflow run with the arguments the page-fetch
// client gives it, from start to exit) for a small local page with a script, beside a minimal Qt
// WebEngine program (bench_minimal_page_load) that loads the same page, waits for the same end of the
// load and writes the same output file. The two take turns in the same run.
//
// Both sides are programs of their own, so the figures are wall times with the CPU time of the whole
// process tree beside them, and each run is cut into three phases seen from the outside:
//   start      from the start of the process to the page's request reaching the server
//              (the browser is up and the load has begun),
//   load       from there until the output file is closed (the page loaded, its scripts run, its
//              document taken and written),
//   write-out  from there until the process has ended (the browser shut down).
#include "HttpTestPeers.h"

#include "BenchSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <map>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

qint64 NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(TBenchClock::now().time_since_epoch())
        .count();
}

double MsBetween(qint64 aFromNs, qint64 aToNs) {
    return double(aToNs - aFromNs) / 1e6;
}

// CPU time (user and system) of the ended and reaped descendants of this process.
double ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& aTime) {
        return double(aTime.tv_sec) * 1e3 + double(aTime.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Waits until every descendant of this process has ended and reaps those left to it (the bench is
// their subreaper), so their CPU time counts and no browser process of one run overlaps the next.
bool ReapDescendants() {
    for (int i = 0; i < 3000; ++i) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid < 0 && errno == ECHILD) {
            return true;
        }
        if (pid == 0) {
            usleep(10000);
        }
    }
    return false;
}

// Notes when each file of a folder was last written (closed after writing, or moved or linked into
// place), on the same clock as the runs.
class TOutputWatcher {
public:
    explicit TOutputWatcher(const QString& aFolder)
        : fFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // A file may also come into place by a link of an unnamed one (O_TMPFILE), seen as its creation.
        inotify_add_watch(fFd, QFile::encodeName(aFolder).constData(),
                          IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
        fThread = std::thread([this] { Watch(); });
    }
    ~TOutputWatcher() {
        fStop = true;
        fThread.join();
        ::close(fFd);
    }
    TOutputWatcher(const TOutputWatcher&) = delete;
    TOutputWatcher& operator=(const TOutputWatcher&) = delete;

    // When aName was last written; 0 when it was not.
    qint64 WrittenAt(const QString& aName) {
        const QMutexLocker lock(&fMutex);
        const auto found = fWritten.find(aName);
        return found == fWritten.end() ? 0 : found->second;
    }
    void Forget(const QString& aName) {
        const QMutexLocker lock(&fMutex);
        fWritten.erase(aName);
    }

private:
    void Watch() {
        alignas(inotify_event) char buffer[4096];
        while (!fStop) {
            pollfd descriptor{fFd, POLLIN, 0};
            if (poll(&descriptor, 1, 20) <= 0) {
                continue;
            }
            const qint64 now = NowNs();
            const ssize_t length = ::read(fFd, buffer, sizeof buffer);
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if (event->len > 0) {
                    const QMutexLocker lock(&fMutex);
                    fWritten[QFile::decodeName(event->name)] = now;
                }
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    int fFd;
    std::atomic<bool> fStop{false};
    std::thread fThread;
    QMutex fMutex;
    std::map<QString, qint64> fWritten;
};

struct TRunTimes {
    double StartMs = 0;
    double LoadMs = 0;
    double WriteOutMs = 0;
    double TotalMs = 0;
    double CpuMs = 0;
};

class TPageFetchBench {
public:
    TPageFetchBench() {
        fServer.Server().Get("/page.html", [this](const httplib::Request&, httplib::Response& aResponse) {
            fRequestedAt = NowNs();
            aResponse.set_content(
                "<html><head><title>bench</title></head><body><ul id=\"list\"></ul><script>"
                "for (let i = 0; i < 50; ++i) { const li = document.createElement('li');"
                " li.textContent = 'item ' + i; document.getElementById('list').append(li); }"
                "</script></body></html>",
                "text/html; charset=utf-8");
        });
        fServer.Start();
    }

    QString Url() const { return fServer.Url(QStringLiteral("/page.html")); }
    QString Folder() const { return fFolder.path(); }

    // Runs aProgram once; false with aError set when it failed or its output lacks the scripted part.
    bool Run(const QString& aProgram, const QStringList& aArguments, const QString& aOutputName,
             TRunTimes& aTimes, std::string& aError) {
        // As the page-fetch client does, the output file is made empty before the program starts.
        const QString output = fFolder.filePath(aOutputName);
        QFile(output).open(QIODevice::WriteOnly | QIODevice::Truncate);
        fWatcher.Forget(aOutputName);
        fRequestedAt = 0;
        const double cpuBefore = ChildrenCpuMs();
        const qint64 startedAt = NowNs();
        QProcess process;
        process.start(aProgram, aArguments);
        process.closeWriteChannel(); // as the page-fetch client does without a proxy
        const bool finished = process.waitForFinished(120000);
        const qint64 endedAt = NowNs();
        if (!finished) {
            process.kill();
            process.waitForFinished();
            aError = aProgram.toStdString() + " did not end";
            return false;
        }
        if (!ReapDescendants()) {
            aError = aProgram.toStdString() + " left processes running";
            return false;
        }
        aTimes.CpuMs = ChildrenCpuMs() - cpuBefore;
        QFile file(output);
        if (process.exitCode() != 0 || !file.open(QIODevice::ReadOnly) ||
            !file.readAll().contains("item 49")) {
            aError = aProgram.toStdString() + " gave no page with its scripted content (exit code " +
                     std::to_string(process.exitCode()) + ")";
            return false;
        }
        const qint64 requestedAt = fRequestedAt;
        const qint64 writtenAt = fWatcher.WrittenAt(aOutputName);
        if (requestedAt == 0 || writtenAt == 0) {
            aError =
                requestedAt == 0 ? "the page's request was not seen" : "the written output file was not seen";
            return false;
        }
        aTimes.StartMs = MsBetween(startedAt, requestedAt);
        aTimes.LoadMs = MsBetween(requestedAt, writtenAt);
        aTimes.WriteOutMs = MsBetween(writtenAt, endedAt);
        aTimes.TotalMs = MsBetween(startedAt, endedAt);
        return true;
    }

private:
    std::atomic<qint64> fRequestedAt{0};
    TLocalHttpServer fServer;
    QTemporaryDir fFolder;
    TOutputWatcher fWatcher{fFolder.path()};
};

void BM_VireflowBesideMinimalWebEngine(benchmark::State& aState) {
    TPageFetchBench bench;
    const QString url = bench.Url();
    // The arguments the page-fetch client gives Vireflow: the address, a fresh output file, the cache folder.
    const QStringList helperArguments = {
        QStringLiteral("-url"),        url,
        QStringLiteral("-outputFile"), QDir(bench.Folder()).filePath(QStringLiteral("out-helper")),
        QStringLiteral("-cacheDir"),   QDir(bench.Folder()).filePath(QStringLiteral("cefCacheCC"))};
    const QStringList minimalArguments = {url, QDir(bench.Folder()).filePath(QStringLiteral("out-minimal"))};

    const std::string baseline =
        "a minimal Qt WebEngine program (bench_minimal_page_load) that loads the same page, "
        "waits for the end of its load, writes the document into the same output file "
        "and ends";
    TRatioReport report;
    report.Define("per_page", baseline + ": wall time from start to exit");
    report.Define("per_page_cpu", baseline + ": CPU time of the program and all its browser processes");
    report.Define("start", "the same program: from its start until the page's request reaches the server");
    report.Define("load", "the same program: from the page's request until the output file is written");
    report.Define("write_out", "the same program: from the written output file until the process ended");
    std::string error; // outlives the loop: the benchmark library may keep the pointer
    const auto runHelper = [&](TRunTimes& aTimes) {
        return bench.Run(QStringLiteral(QV_BUILD_DIR "/bin/vireflow"), helperArguments,
                         QStringLiteral("out-helper"), aTimes, error);
    };
    const auto runMinimal = [&](TRunTimes& aTimes) {
        return bench.Run(QStringLiteral(QV_MINIMAL_PAGE_LOAD), minimalArguments,
                         QStringLiteral("out-minimal"), aTimes, error);
    };
    // One untimed run of each side first: the first program to start after the build reads the
    // browser's libraries from the disk, and that would count against whichever side went first.
    TRunTimes warmUp;
    if (!runHelper(warmUp) || !runMinimal(warmUp)) {
        aState.SkipWithError(error.c_str());
        return;
    }
    int round = 0;
    for (auto _ : aState) {
        TRunTimes helper;
        TRunTimes minimal;
        // The sides take turns, and which goes first alternates, so neither always runs on a cache the
        // other just warmed.
        const bool ok = round++ % 2 == 0 ? runHelper(helper) && runMinimal(minimal)
                                         : runMinimal(minimal) && runHelper(helper);
        if (!ok) {
            aState.SkipWithError(error.c_str());
            break;
        }
        aState.SetIterationTime(helper.TotalMs / 1000.0);
        report.Add("per_page", helper.TotalMs, minimal.TotalMs);
        report.Add("per_page_cpu", helper.CpuMs, minimal.CpuMs);
        report.Add("start", helper.StartMs, minimal.StartMs);
        report.Add("load", helper.LoadMs, minimal.LoadMs);
        report.Add("write_out", helper.WriteOutMs, minimal.WriteOutMs);
    }
    report.Report(aState);
}
} // namespace

int main(int argc, char** argv) {
    // A private home, off-screen, without GPU and (for root) without the sandbox, as the tests run it;
    // both programs inherit it.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, home.path().toLocal8Bit());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // Browser processes that outlive the program they served come to the bench, which reaps them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("VireflowBesideMinimalWebEngine", BM_VireflowBesideMinimalWebEngine)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        // Whole programs on a loaded machine swing more than work inside one process: the ratio of
        // one round moves by a third or more, so the median needs six times the usual repetitions to
        // hold within a few hundredths from run to run.
        ->Iterations(6 * kBenchRepetitions);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
