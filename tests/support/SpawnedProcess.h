// A helper program started with posix_spawn in a process group of its own, its standard input
// /dev/null and its output appended to a file, so nothing has to be read while it runs. The tests
// start their peers this way rather than through QProcess: QProcess forks through Qt's own child
// code, after which ThreadSanitizer no longer follows the starting thread's locks and reports races
// that are not there. The whole group is ended and the child reaped when the object goes.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <sys/types.h>

class TSpawnedProcess {
public:
    TSpawnedProcess() = default;
    ~TSpawnedProcess();
    TSpawnedProcess(const TSpawnedProcess&) = delete;
    TSpawnedProcess& operator=(const TSpawnedProcess&) = delete;

    // Starts aProgram (a path) with aArguments in aWorkingDir (empty: this process's), its standard
    // output appended to aOutputFile (empty: discarded) and its standard error to aErrorFile (empty:
    // the output file). False with aError set when it could not be started.
    bool Start(const QString& aProgram, const QStringList& aArguments, const QString& aWorkingDir,
               const QString& aOutputFile, QString& aError, const QString& aErrorFile = QString());
    pid_t Pid() const { return fPid; }
    // Still running (a child that ended is reaped here and its exit kept).
    bool Running();
    // Waits until it ended; false when it still runs after aWait.
    bool WaitForFinished(std::chrono::milliseconds aWait);
    // The exit code of a child that exited by itself; -1 when it was ended by a signal or runs.
    int ExitCode() const { return fExitCode; }
    // The signal that ended a child; 0 when it exited by itself or runs.
    int Signal() const { return fSignal; }
    // SIGTERM to the whole group, then SIGKILL after aGrace; reaps the child.
    void Stop(std::chrono::milliseconds aGrace = std::chrono::milliseconds(3000));

private:
    pid_t fPid = 0;
    bool fReaped = true;
    int fExitCode = -1;
    int fSignal = 0;
};

// Runs aProgram to its end (at most aWait); its standard output in aOutput. False with aError
// holding its error output (or why it did not run) when it failed, ended on a signal (named there)
// or took too long.
bool RunProgramToEnd(const QString& aProgram, const QStringList& aArguments, QByteArray& aOutput,
                     QString& aError, std::chrono::milliseconds aWait = std::chrono::milliseconds(60000));
