#include "uProcessLaunch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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

// Starts aProgram (looked up on the search path when it names no folder) with aArguments and the
// standard streams of this process, or, aDetached, in a session of its own reading nothing; 0 when
// it could not be started.
pid_t SpawnProgram(const QString& aProgram, const QStringList& aArguments, bool aDetached) {
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(aProgram));
    for (const QString& argument : aArguments) {
        storage.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& item : storage) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (aDetached) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    }
    KeepOnlyStandardStreams(actions);
    pid_t pid = 0;
    const int started =
        ::posix_spawnp(&pid, storage.front().constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : 0;
}

} // namespace

void KeepOnlyStandardStreamsAtExec() {
    // Close-on-exec rather than closed: the starter's own pipe that reports a failed exec stays
    // open until the exec.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    // A kernel without it (before 5.11): each descriptor in turn.
    rlimit limit{};
    const rlim_t end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                           ? std::min<rlim_t>(limit.rlim_cur, INT_MAX)
                           : 65536;
    for (int fd = 3; static_cast<rlim_t>(fd) < end; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
}

void KeepOnlyStandardStreams(posix_spawn_file_actions_t& aActions) {
    posix_spawn_file_actions_addclosefrom_np(&aActions, 3);
}

quint32 ExecuteCommandAndRedirectStdOut(const QString& aProgram, const QStringList& aArguments, bool aWait,
                                        quint32 aTimeout, std::unique_ptr<QProcess>& aStdOut,
                                        const QByteArray& aStdInText, const std::function<bool()>& aStop,
                                        qint64 aMaxOutput) {
    aStdOut.reset();
    auto process = std::make_unique<QProcess>();
    process->setProgram(aProgram);
    process->setArguments(aArguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // What nobody reads is not kept, so that it cannot grow without end while the child runs.
    const bool bounded = aWait && aMaxOutput >= 0;
    if (bounded) {
        process->setStandardErrorFile(QProcess::nullDevice());
        if (aMaxOutput == 0) {
            process->setStandardOutputFile(QProcess::nullDevice());
        }
    }
    // A group of its own, so that a helper that overruns is ended with every process it started.
    process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        KeepOnlyStandardStreamsAtExec();
    });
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
        bool tooLarge = false;
        // With a limit, the wait wakes at each piece of output (a pipe's worth at most), so that
        // the output is checked before it grows much past the limit.
        const bool watchOutput = bounded && aMaxOutput > 0;
        for (;;) {
            const qint64 left = static_cast<qint64>(aTimeout) - waited.elapsed();
            if (left <= 0) {
                break;
            }
            const qint64 slice =
                aStop || watchOutput ? std::min(left, kStopSliceMs) : std::min<qint64>(left, INT_MAX);
            const bool ended = watchOutput ? (process->waitForReadyRead(static_cast<int>(slice)),
                                              process->state() == QProcess::NotRunning)
                                           : process->waitForFinished(static_cast<int>(slice)) ||
                                                 process->state() == QProcess::NotRunning;
            if (watchOutput && process->bytesAvailable() > aMaxOutput) {
                tooLarge = true;
                break;
            }
            if (ended) {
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
            result = tooLarge ? kProcessOutputTooLarge : stopped ? kProcessWaitStopped : kProcessStillActive;
        }
        if (tooLarge) {
            // Nothing of an output past the limit is handed on.
            process->readAllStandardOutput();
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
    const pid_t pid = SpawnProgram(aProgram, aArguments, true);
    if (pid <= 0) {
        return 0;
    }
    ReapWhenEnded(pid);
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
    const pid_t pid = SpawnProgram(aProgram, aArguments, false);
    if (pid <= 0) {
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
