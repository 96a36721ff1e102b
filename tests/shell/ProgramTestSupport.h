// The built program started as a user or the windowed program would start it: a whole run with its
// exit code and output, or a forward-proxy process that stays up, on a port of the test's own.
#pragma once

#include "TestSupport.h"
#include "uProcessMode.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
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
    ~TProxyProcess() { End(); }
    TProxyProcess(TProxyProcess&&) noexcept = default;
    TProxyProcess& operator=(TProxyProcess&& aOther) noexcept {
        End();
        fProcess = std::move(aOther.fProcess);
        return *this;
    }
    QProcess* operator->() const { return fProcess.get(); }

private:
    void End() {
        if (fProcess != nullptr && fProcess->state() != QProcess::NotRunning) {
            fProcess->closeWriteChannel();
            fProcess->waitForFinished(30000);
        }
    }

    std::unique_ptr<QProcess> fProcess;
};

// Started with aToken on its standard input; returned once it listens on aPort itself or has ended
// (a port found free may have been taken by another process since: then it ends with "in use").
inline TProxyProcess StartProxyProcess(const QStringList& aArguments, quint16 aPort,
                                       const QByteArray& aToken) {
    auto process = StartProgram(ProgramPath(), aArguments, aPort);
    process->write(aToken + '\n');
    process->waitForBytesWritten(5000);
    WaitFor(
        [&] {
            return process->state() != QProcess::Running || ProcessListensOn(process->processId(), aPort);
        },
        std::chrono::seconds(30));
    return TProxyProcess(std::move(process));
}

inline QString ReadWholeFile(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A home folder for one run of the program on aDisplay, and the environment that points it there;
// empty when the folder could not be prepared. The first start goes straight to the main window,
// without the (modal) search wizard or first-run window; the browser runs without a GPU.
inline QProcessEnvironment ProgramEnvironment(const QTemporaryDir& aHome, const QString& aDisplay) {
    for (const char* sub : {"data", "config", "runtime"}) {
        QDir().mkpath(aHome.filePath(QString::fromLatin1(sub)));
    }
    QFile::setPermissions(aHome.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No first-run window either, and the maker's service is a closed local port.
    QDir().mkpath(aHome.filePath(QStringLiteral("config/TolvexSolutions")));
    QFile settings(aHome.filePath(QStringLiteral("config/TolvexSolutions/Quorvane.conf")));
    const QByteArray values = "[General]\nShowSearchWizzard=0\nfirst_run=" QV_VERSION
                              "\nServiceBaseUrl=http://127.0.0.1:" +
                              QByteArray::number(FreeLoopbackPort()) + "/service/\n";
    if (!settings.open(QIODevice::WriteOnly) || settings.write(values) < 0) {
        return {};
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), aDisplay);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), aHome.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), aHome.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), aHome.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), aHome.filePath(QStringLiteral("runtime")));
    environment.insert(QString::fromLatin1(kForwardProxyPortVariable), QString::number(FreeLoopbackPort()));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    return environment;
}
