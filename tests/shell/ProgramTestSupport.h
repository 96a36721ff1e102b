// The built program started as a user or the windowed program would start it: a whole run with its
// exit code and output, or a forward-proxy process that stays up, on a port of the test's own.
#pragma once

#include "TestSupport.h"
#include "uProcessMode.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <chrono>
#include <memory>

inline QString ProgramPath() {
    return QStringLiteral(QV_QUORVANE_PROGRAM);
}

struct TProgramRun {
    bool Finished = false;
    int ExitCode = -1;
    QProcess::ExitStatus Status = QProcess::NormalExit;
    QString StdOut;
    QString StdErr;
};

// Starts aProgram with aArguments, its forward-proxy port aPort (when not 0) in the environment.
inline std::unique_ptr<QProcess> StartProgram(const QString& aProgram, const QStringList& aArguments,
                                              quint16 aPort) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (aPort != 0) {
        environment.insert(QString::fromLatin1(kForwardProxyPortVariable), QString::number(aPort));
    }
    process->setProcessEnvironment(environment);
    process->start(aProgram, aArguments);
    process->waitForStarted(10000);
    return process;
}

// The whole run, with aStdIn as its whole standard input (closed after it).
inline TProgramRun RunProgram(const QStringList& aArguments, quint16 aPort, const QByteArray& aStdIn = {},
                              const QString& aProgram = ProgramPath()) {
    const auto process = StartProgram(aProgram, aArguments, aPort);
    process->write(aStdIn);
    process->closeWriteChannel();
    TProgramRun run;
    run.Finished = process->waitForFinished(60000);
    if (!run.Finished) {
        process->kill();
        process->waitForFinished();
    }
    run.ExitCode = process->exitCode();
    run.Status = process->exitStatus();
    run.StdOut = QString::fromUtf8(process->readAllStandardOutput());
    run.StdErr = QString::fromUtf8(process->readAllStandardError());
    return run;
}

inline bool IsAccepting(quint16 aPort) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), aPort);
    return socket.waitForConnected(200);
}

// A forward-proxy process whose standard input the test holds open, as the program does; it ends
// the process as the program's end would: by closing it.
class TProxyProcess {
public:
    explicit TProxyProcess(std::unique_ptr<QProcess> aProcess)
        : fProcess(std::move(aProcess)) {}
    ~TProxyProcess() {
        if (fProcess->state() != QProcess::NotRunning) {
            fProcess->closeWriteChannel();
            fProcess->waitForFinished(30000);
        }
    }
    TProxyProcess(const TProxyProcess&) = delete;
    TProxyProcess& operator=(const TProxyProcess&) = delete;
    QProcess* operator->() const { return fProcess.get(); }

private:
    std::unique_ptr<QProcess> fProcess;
};

// Started with aToken on its standard input; returned once it accepts connections or has ended.
inline TProxyProcess StartProxyProcess(const QStringList& aArguments, quint16 aPort,
                                       const QByteArray& aToken) {
    auto process = StartProgram(ProgramPath(), aArguments, aPort);
    process->write(aToken + '\n');
    process->waitForBytesWritten(5000);
    WaitFor([&] { return process->state() != QProcess::Running || IsAccepting(aPort); },
            std::chrono::seconds(30));
    return TProxyProcess(std::move(process));
}

inline QString ReadWholeFile(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
