// The program's process launchers: a helper run with its standard streams redirected and a
// time-out, a started child whose handle the caller keeps, and a run that may wait for the exit
// code. Programs always get an argument list, never a command line for a shell.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <spawn.h>

// A started program gets its standard streams and what it is meant to have, never the other
// descriptors of this process (its connections to sites, its files): every start here sees to it.
// For a child of its own between fork and exec (a QProcess child modifier): every descriptor above
// the standard three is closed at exec. Only calls that are safe there.
void KeepOnlyStandardStreamsAtExec();
// For a posix_spawn start: adds the closing of every descriptor above the standard three, after
// the actions already in aActions (which may put what the child is meant to have on 0 to 2).
void KeepOnlyStandardStreams(posix_spawn_file_actions_t& aActions);

// Result codes of ExecuteCommandAndRedirectStdOut besides the child's own exit code.
inline constexpr quint32 kProcessStartFailed = 1;
inline constexpr quint32 kProcessStillActive = 259;
inline constexpr quint32 kProcessWaitStopped = 260;
inline constexpr quint32 kProcessOutputTooLarge = 261;

// Starts aProgram with aArguments in a process group of its own, writes aStdInText (when not
// empty) to its standard input and closes it. aStdOut receives the process, from which the
// caller reads the standard output after the call (nothing when the start failed).
// With aWait: waits up to aTimeout ms and returns the exit code (128 + the signal for a child
// killed by a signal); when the child has not ended by then, its whole process group is ended
// and 259 is returned. aStop (when given) is asked about ten times a second while it waits: once it
// answers true the child's process group is ended the same way and 260 is returned. Without aWait:
// 259 while it runs, else its exit code. 1 when it could not be started.
// aMaxOutput (with aWait), for a child whose output is not to be trusted: the most bytes of its
// standard output kept; past it the child's group is ended and 261 returned. 0: its standard output
// is not wanted and goes nowhere. With either, its standard error goes nowhere. -1: no limit.
quint32 ExecuteCommandAndRedirectStdOut(const QString& aProgram, const QStringList& aArguments, bool aWait,
                                        quint32 aTimeout, std::unique_ptr<QProcess>& aStdOut,
                                        const QByteArray& aStdInText, const std::function<bool()>& aStop = {},
                                        qint64 aMaxOutput = -1);

// A started program's process id; 0 is none.
using TProcessHandle = qint64;

// Starts aProgram detached (in a session of its own, reading nothing: it is not ended with this
// process) and returns its handle, 0 when it could not be started. It is reaped when it ends.
// aShow has no meaning here: programs have no window of their own to hide.
TProcessHandle ExecuteCommandAndGetProcessHandle(const QString& aProgram, const QStringList& aArguments,
                                                 bool aShow);
bool IsProcessRunning(TProcessHandle aProcess);
// Asks the program to end (SIGTERM).
void TerminateProcessHandle(TProcessHandle aProcess);

// Starts aProgram (found on the search path when it names no folder). With aWait: waits up to
// aTimeout ms and returns the exit code, or -1 when it has not ended by then (it goes on running)
// or ended without one. Without aWait: its exit code when it has already ended, else 259.
// -1 when it could not be started.
qint64 ExecuteCommand(const QString& aProgram, const QStringList& aArguments, bool aWait, bool aShow,
                      quint32 aTimeout);
