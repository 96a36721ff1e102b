// What the interpreter tests share: an environment with the Output routine the script host gives
// every script, and one call that compiles and runs a script and returns what it wrote.
#pragma once

#include "ResidentPeak.h"
#include "uScriptInterpreter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

inline std::shared_ptr<TScriptEnvironment> OutputEnvironment() {
    auto environment = std::make_shared<TScriptEnvironment>();
    environment->AddRoutine(QStringLiteral("procedure Output(const aText: string);"),
                            [](TScriptRun& aRun, const TScriptArgs& aArgs) {
                                aRun.AppendOutput(aArgs.String(0));
                                return TVariant();
                            });
    return environment;
}

// Compiles and runs aSource; compile and run-time errors pass out.
inline QString RunScript(const QString& aSource,
                         const std::shared_ptr<TScriptEnvironment>& aEnvironment = OutputEnvironment()) {
    TScriptRun run(ScriptCompile(aSource, aEnvironment));
    run.Execute();
    return run.Output();
}

inline std::ostream& operator<<(std::ostream& aOut, const QString& aText) {
    return aOut << aText.toStdString();
}

// Failed expectations show texts as text.
inline void PrintTo(const QString& aText, std::ostream* aOut) {
    *aOut << '"' << aText.toStdString() << '"';
}

// Whether the heap is a sanitizer's: what it holds is measured by its allocator (it keeps freed
// memory resident in its quarantine), not by the resident set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerHeap = true;
#else
constexpr bool kSanitizerHeap = false;
#endif

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 when it cannot be read.
inline qint64 StatusBytes(const char* aField) {
    return ProcessStatusBytes(aField);
}

// Starts the peak of the resident set afresh at what the process holds now.
inline bool ResetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// How a body run by RunIsolated ended: its result when it returned, else that it hung (and was
// killed), died of a signal or exited on its own with a code other than 0.
struct TIsolatedOutcome {
    bool Returned = false;
    bool Hung = false;
    int Signal = 0;
    int ExitCode = -1;
    QString Result;
};

// Runs aBody in a child process and waits for it at most aPatience: a fault that never returns from
// a host routine, where no stop check reaches, or that crashes, fails the one case instead of
// hanging or ending the whole test program. The child only computes and writes its result. With
// aMemoryCap, the child's address space is capped, so a fault that would take all memory fails
// there first (not in a sanitizer build, whose shadow memory needs more than any cap).
inline TIsolatedOutcome RunIsolated(const std::function<QString()>& aBody,
                                    std::chrono::milliseconds aPatience = std::chrono::seconds(20),
                                    rlim_t aMemoryCap = 0) {
    TIsolatedOutcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        return outcome;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        if (aMemoryCap > 0) {
            const rlimit cap{aMemoryCap, aMemoryCap};
            setrlimit(RLIMIT_AS, &cap);
        }
#endif
        const QByteArray result = aBody().toUtf8();
        qsizetype written = 0;
        while (written < result.size()) {
            const ssize_t n = write(fds[1], result.constData() + written, size_t(result.size() - written));
            if (n <= 0) {
                break;
            }
            written += n;
        }
        _exit(0);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return outcome;
    }
    QByteArray result;
    const auto deadline = std::chrono::steady_clock::now() + aPatience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{fds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&fd, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            outcome.Hung = true;
            kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break; // the child closed its end: it returned or died
        }
        result.append(buffer, n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!outcome.Hung) {
        outcome.Returned = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        outcome.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        outcome.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    outcome.Result = QString::fromUtf8(result);
    return outcome;
}
