#include "uProcessLaunch.h"

#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <climits>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

quint32 ExitCodeOf(const QProcess& aProcess) {
    if (aProcess.exitStatus() == QProcess::CrashExit) {
        // Killed by a signal: never reads as success.
        return 128 + static_cast<quint32>(aProcess.exitCode());
    }
    return static_cast<quint32>(aProcess.exitCode());
}

// A child that is left running is still reaped when it ends, so it leaves no zombie behind.
void ReapWhenEnded(pid_t aPid) {
    std::thread([aPid] {
        int status = 0;
        while (::waitpid(aPid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

quint32 ExecuteCommandAndRedirectStdOut(const QString& aProgram, const QStringList& aArguments, bool aWait,
                                        quint32 aTimeout, std::unique_ptr<QProcess>& aStdOut,
                                        const QByteArray& aStdInText, const std::function<bool()>& aStop) {
    aStdOut.reset();
    auto process = std::make_unique<QProcess>();
    process->setProgram(aProgram);
    process->setArguments(aArguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // A group of its own, so that a helper that overruns is ended with every process it started.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted(-1)) {
        return kProcessStartFailed;
    }
    const qint64 group = process->processId();
    if (!aStdInText.isEmpty()) {
        process->write(aStdInText);
        process->waitForBytesWritten(-1);
    }
    process->closeWriteChannel();

    quint32 result = kProcessStillActive;
    if (aWait) {
        // QProcess drains the output pipe while it waits, so a talkative child never blocks. With a
        // stop to ask, the wait goes in slices.
        constexpr qint64 kStopSliceMs = 100;
        QElapsedTimer waited;
        waited.start();
        bool finished = false;
        bool stopped = false;
        for (;;) {
            const qint64 left = static_cast<qint64>(aTimeout) - waited.elapsed();
            if (left <= 0) {
                break;
            }
            const qint64 slice = aStop ? std::min(left, kStopSliceMs) : std::min<qint64>(left, INT_MAX);
            if (process->waitForFinished(static_cast<int>(slice)) ||
                process->state() == QProcess::NotRunning) {
                finished = true;
                break;
            }
            if (aStop && aStop()) {
                stopped = true;
                break;
            }
        }
        if (finished) {
            result = ExitCodeOf(*process);
        } else {
            // The helper and every process it started: asked to end, then killed.
            ::kill(-static_cast<pid_t>(group), SIGTERM);
            process->waitForFinished(2000);
            ::kill(-static_cast<pid_t>(group), SIGKILL);
            process->waitForFinished(5000);
            result = stopped ? kProcessWaitStopped : kProcessStillActive;
        }
    } else if (process->state() == QProcess::NotRunning) {
        result = ExitCodeOf(*process);
    }
    aStdOut = std::move(process);
    return result;
}

TProcessHandle ExecuteCommandAndGetProcessHandle(const QString& aProgram, const QStringList& aArguments,
                                                 bool aShow) {
    Q_UNUSED(aShow);
    qint64 pid = 0;
    QProcess process;
    process.setProgram(aProgram);
    process.setArguments(aArguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached(&pid)) {
        return 0;
    }
    return pid;
}

bool IsProcessRunning(TProcessHandle aProcess) {
    return aProcess > 0 && (::kill(static_cast<pid_t>(aProcess), 0) == 0 || errno == EPERM);
}

void TerminateProcessHandle(TProcessHandle aProcess) {
    if (aProcess > 0) {
        ::kill(static_cast<pid_t>(aProcess), SIGTERM);
    }
}

qint64 ExecuteCommand(const QString& aProgram, const QStringList& aArguments, bool aWait, bool aShow,
                      quint32 aTimeout) {
    Q_UNUSED(aShow);
    std::vector<QByteArray> storage;
    storage.push_back(aProgram.toLocal8Bit());
    for (const QString& argument : aArguments) {
        storage.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& item : storage) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawnp(&pid, storage.front().constData(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    const auto ended = [pid](int& aStatus) {
        pid_t done = 0;
        do {
            done = ::waitpid(pid, &aStatus, WNOHANG);
        } while (done < 0 && errno == EINTR);
        return done == pid;
    };
    const auto exitCode = [](int aStatus) -> qint64 {
        return WIFEXITED(aStatus) ? WEXITSTATUS(aStatus) : -1;
    };
    int status = 0;
    if (!aWait) {
        if (ended(status)) {
            return exitCode(status);
        }
        ReapWhenEnded(pid);
        return kProcessStillActive;
    }
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (ended(status)) {
            return exitCode(status);
        }
        if (timer.elapsed() >= static_cast<qint64>(aTimeout)) {
            ReapWhenEnded(pid);
            return -1;
        }
        QThread::msleep(5);
    }
}
