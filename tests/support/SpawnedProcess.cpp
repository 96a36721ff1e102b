/*
 * Starts a child with posix_spawn in its own process group, with its standard streams redirected
 * to files, and tracks it by pid. Start stores the pid and clears the exit state. Running polls
 * waitpid without blocking; once the child has ended, it keeps the exit code or signal and marks
 * the child reaped, so that pid is not waited on again. WaitForFinished polls Running every 5 ms,
 * and Stop signals the whole group and then reaps. RunProgramToEnd combines these for a one-shot
 * run whose output and error output are read from files in a temporary folder afterwards.
 */
#include "SpawnedProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The child receives this process's environment as it stands at the moment of the spawn, including
// changes made with setenv.
extern char** environ;

namespace {
// posix_spawn's objects, released however the start ends.
struct TSpawnSetup {
    posix_spawn_file_actions_t Actions{};
    posix_spawnattr_t Attributes{};
    // Init runs in the constructor and destroy in the destructor, so every return path of Start
    // releases both. Copying is deleted so each object is destroyed exactly once.
    TSpawnSetup() {
        posix_spawn_file_actions_init(&Actions);
        posix_spawnattr_init(&Attributes);
    }
    ~TSpawnSetup() {
        posix_spawnattr_destroy(&Attributes);
        posix_spawn_file_actions_destroy(&Actions);
    }
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;
};

// Not O_CLOEXEC: these become the child's standard output and error, which the exec would close,
// and the peer's next sockets would then take their numbers and receive its log lines.
constexpr int kOutputFlags = O_WRONLY | O_CREAT | O_APPEND;
} // namespace

// Destroying the object ends the child's whole group and reaps it.
TSpawnedProcess::~TSpawnedProcess() {
    Stop();
}

bool TSpawnedProcess::Start(const QString& aProgram, const QStringList& aArguments,
                            const QString& aWorkingDir, const QString& aOutputFile, QString& aError,
                            const QString& aErrorFile) {
    // An earlier child is ended first, so one object tracks at most one process.
    Stop();
    const QByteArray program = QFile::encodeName(aProgram);
    const QByteArray directory = QFile::encodeName(aWorkingDir);
    const QByteArray output =
        aOutputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(aOutputFile);
    const QByteArray error = QFile::encodeName(aErrorFile);
    // argv[0] is the program path itself. argv points into the QByteArrays held in arguments, so
    // those must stay alive until posix_spawn returns.
    std::vector<QByteArray> arguments{program};
    for (const QString& argument : aArguments) {
        arguments.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    TSpawnSetup setup;
    // File actions run in the child in the order they are added, so the dup2 below copies the
    // output file that is already open.
    posix_spawn_file_actions_addopen(&setup.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.Actions, STDOUT_FILENO, output.constData(), kOutputFlags, 0600);
    if (error.isEmpty()) {
        // One open file for both, so their lines stay in the order written.
        posix_spawn_file_actions_adddup2(&setup.Actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&setup.Actions, STDERR_FILENO, error.constData(), kOutputFlags,
                                         0600);
    }
    // The chdir action is added after the opens, so relative output and error file names resolve
    // against this process's folder, not aWorkingDir.
    if (!directory.isEmpty()) {
        posix_spawn_file_actions_addchdir_np(&setup.Actions, directory.constData());
    }
    // A group of its own, so that stopping it ends every process it forked too. The ending signals
    // are left at their defaults whatever this process blocks or handles; what it ignores otherwise
    // (SIGPIPE) stays ignored, as a peer started from a shell or by QProcess would have it.
    sigset_t none;
    sigemptyset(&none);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGHUP);
    posix_spawnattr_setsigmask(&setup.Attributes, &none);
    posix_spawnattr_setsigdefault(&setup.Attributes, &ending);
    // A group id of 0 makes the child's group equal to its own pid, which is why Stop can signal
    // -fPid.
    posix_spawnattr_setpgroup(&setup.Attributes, 0);
    posix_spawnattr_setflags(&setup.Attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno, so that number goes straight
    // to strerror.
    const int result =
        posix_spawn(&pid, program.constData(), &setup.Actions, &setup.Attributes, argv.data(), environ);
    if (result != 0) {
        aError = QStringLiteral("Could not start ") + aProgram + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(result));
        return false;
    }
    fPid = pid;
    // Setting fReaped to false makes Running poll this new pid again.
    fReaped = false;
    fExitCode = -1;
    fSignal = 0;
    return true;
}

bool TSpawnedProcess::Running() {
    // Once a child is reaped, its pid may be reused by another process, so it is not polled again.
    if (fPid <= 0 || fReaped) {
        return false;
    }
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so that case falls through to
    // true.
    const pid_t done = ::waitpid(fPid, &status, WNOHANG);
    if (done == fPid) {
        fReaped = true;
        // For example, exit(3) gives ExitCode 3 and Signal 0, while SIGKILL gives ExitCode -1 and
        // Signal 9.
        fExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        fSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return false;
    }
    // ECHILD means there is no such child left to wait for, so the child counts as ended, with no
    // exit status kept. Other waitpid errors count as still running.
    if (done < 0 && errno == ECHILD) {
        fReaped = true;
        return false;
    }
    return true;
}

// The deadline is checked only while the child runs, so even a zero wait returns true for a child
// that has already ended.
bool TSpawnedProcess::WaitForFinished(std::chrono::milliseconds aWait) {
    const auto until = std::chrono::steady_clock::now() + aWait;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Signals go to -fPid, the whole group. aGrace bounds only the wait after SIGTERM; after SIGKILL
// the wait is capped at 5 s.
void TSpawnedProcess::Stop(std::chrono::milliseconds aGrace) {
    if (fPid <= 0) {
        return;
    }
    if (Running()) {
        ::kill(-fPid, SIGTERM);
        if (!WaitForFinished(aGrace)) {
            ::kill(-fPid, SIGKILL);
            WaitForFinished(std::chrono::milliseconds(5000));
        }
    }
    // Forked children that outlived their parent.
    ::kill(-fPid, SIGKILL);
    // With fPid at 0, later Stop and Running calls do nothing; ExitCode and Signal keep what
    // Running last recorded.
    fPid = 0;
    fReaped = true;
}

bool RunProgramToEnd(const QString& aProgram, const QStringList& aArguments, QByteArray& aOutput,
                     QString& aError, std::chrono::milliseconds aWait) {
    // The temporary folder, with its out and err files, is removed when dir goes out of scope,
    // after both files have been read below.
    const QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString err = dir.filePath(QStringLiteral("err"));
    TSpawnedProcess process;
    if (!dir.isValid()) {
        aError = QStringLiteral("No temporary folder for the output of ") + aProgram;
        return false;
    }
    // Separate files are used for output and error, so aOutput holds only standard output.
    if (!process.Start(aProgram, aArguments, QString(), out, aError, err)) {
        return false;
    }
    const bool ended = process.WaitForFinished(aWait);
    // Read before Stop, so a run that timed out is reported as not ending in time rather than by
    // the SIGTERM that Stop sends.
    const int exitCode = process.ExitCode();
    const int endSignal = process.Signal();
    process.Stop();
    QFile outFile(out);
    aOutput = outFile.open(QIODevice::ReadOnly) ? outFile.readAll() : QByteArray();
    if (!ended || exitCode != 0) {
        QFile errFile(err);
        // The timeout check comes first, because ExitCode is -1 in that case as well. A nonzero
        // exit code with Signal 0 is a plain failure: for example, exit 1 gives " failed:"
        // followed by the error file's text.
        const QString how = !ended           ? QStringLiteral(" did not end in time:\n")
                            : endSignal != 0 ? QStringLiteral(" ended by signal %1 (%2):\n")
                                                   .arg(endSignal)
                                                   .arg(QString::fromLocal8Bit(strsignal(endSignal)))
                                             : QStringLiteral(" failed:\n");
        aError = aProgram + QStringLiteral(" ") + aArguments.join(QLatin1Char(' ')) + how +
                 QString::fromUtf8(errFile.open(QIODevice::ReadOnly) ? errFile.readAll() : QByteArray());
        return false;
    }
    return true;
}
