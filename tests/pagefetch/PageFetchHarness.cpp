#include "PageFetchHarness.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QUuid>
#include <csignal>
#include <unistd.h>

TLocalWebServer::TLocalWebServer() {
    fPort = fServer.bind_to_any_port("127.0.0.1");
}

void TLocalWebServer::Start() {
    fThread = std::thread([this] { fServer.listen_after_bind(); });
    // The socket already listens (bind_to_any_port), so early connections wait in its queue.
}

TLocalWebServer::~TLocalWebServer() {
    fStopping = true;
    fServer.stop();
    if (fThread.joinable()) {
        fThread.join();
    }
}

QString TLocalWebServer::Url(const QString& aPath) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(fPort).arg(aPath);
}

QString HelperPath(const QString& aName) {
    return QStringLiteral(QV_BUILD_DIR "/bin/") + aName;
}

QString NewMarker() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QProcessEnvironment HelperEnvironment(const QString& aMarker, const QString& aExtraChromiumFlags) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (::geteuid() == 0) {
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    }
    QString flags = QStringLiteral("--disable-gpu");
    if (!aExtraChromiumFlags.isEmpty()) {
        flags += QLatin1Char(' ') + aExtraChromiumFlags;
    }
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), flags);
    environment.insert(QStringLiteral("QV_PAGEFETCH_TEST_MARKER"), aMarker);
    return environment;
}

QList<qint64> ProcessesWithMarker(const QString& aMarker) {
    const QByteArray needle = "QV_PAGEFETCH_TEST_MARKER=" + aMarker.toLatin1();
    QList<qint64> found;
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self) {
            continue;
        }
        QFile environ(QStringLiteral("/proc/") + entry + QStringLiteral("/environ"));
        if (!environ.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> variables = environ.readAll().split('\0');
        if (variables.contains(needle)) {
            found << pid;
        }
    }
    return found;
}

THelperRun RunHelper(const THelperRequest& aRequest, const QString& aMarker) {
    THelperRun run;
    QTemporaryDir outputDir;
    // The main program hands the helper a fresh, empty "out" file in its data folder.
    QTemporaryFile outputFile(outputDir.path() + QStringLiteral("/outXXXXXX"));
    outputFile.setAutoRemove(false);
    if (!outputDir.isValid() || !outputFile.open()) {
        return run;
    }
    const QString outputPath = outputFile.fileName();
    outputFile.close();

    QStringList arguments{QStringLiteral("-url"), aRequest.Url};
    if (aRequest.SingleProcess) {
        arguments << QStringLiteral("-singleProcess") << QStringLiteral("true");
    }
    if (aRequest.UseProxy) {
        arguments << QStringLiteral("-proxyHost") << aRequest.ProxyHost << QStringLiteral("-proxyPort")
                  << aRequest.ProxyPort << QStringLiteral("-proxyUser") << aRequest.ProxyUser;
    }
    arguments << QStringLiteral("-outputFile") << outputPath;
    if (!aRequest.CacheDir.isEmpty()) {
        arguments << QStringLiteral("-cacheDir") << aRequest.CacheDir;
    }

    QProcess process;
    process.setProcessEnvironment(HelperEnvironment(aMarker, aRequest.ExtraChromiumFlags));
    process.start(aRequest.Program, arguments);
    if (!process.waitForStarted(30000)) {
        return run;
    }
    run.Pid = process.processId();
    if (aRequest.UseProxy) {
        process.write((aRequest.ProxyPassword + QLatin1Char('\n')).toUtf8());
    }
    process.closeWriteChannel();
    run.Finished = process.waitForFinished(aRequest.TimeoutMs);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(10000);
        for (const qint64 pid : ProcessesWithMarker(aMarker)) {
            ::kill(pid_t(pid), SIGKILL);
        }
    }
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.StdErr = process.readAllStandardError();
    QFile output(outputPath);
    if (output.open(QIODevice::ReadOnly)) {
        run.OutputBytes = output.readAll();
        QByteArray text = run.OutputBytes;
        if (text.startsWith("\xEF\xBB\xBF")) {
            text.remove(0, 3);
        }
        run.Output = QString::fromUtf8(text);
    }
    return run;
}

TTinyProxy::TTinyProxy(const QString& aUser, const QString& aPassword) {
    const QString program = FindProgram(QStringLiteral("tinyproxy"));
    if (program.isEmpty()) {
        fError = QStringLiteral("tinyproxy is not installed (Debian package tinyproxy)");
        return;
    }
    fPort = FreeLoopbackPort();
    QString config = QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nMaxClients 50\nAllow 127.0.0.1\n"
                                    "LogLevel Info\nLogFile \"%2\"\n")
                         .arg(fPort)
                         .arg(fDir.filePath(QStringLiteral("tinyproxy.log")));
    if (!aUser.isEmpty()) {
        config += QStringLiteral("BasicAuth %1 %2\n").arg(aUser, aPassword);
    }
    QFile file(fDir.filePath(QStringLiteral("tinyproxy.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        fError = QStringLiteral("Could not write the tinyproxy configuration");
        return;
    }
    file.close();
    fProcess.setProcessChannelMode(QProcess::MergedChannels);
    fProcess.start(program, {QStringLiteral("-d"), QStringLiteral("-c"), file.fileName()});
    if (!fProcess.waitForStarted(10000)) {
        fError = QStringLiteral("tinyproxy did not start: ") + fProcess.errorString();
        return;
    }
    fStarted = WaitFor(
        [this] {
            if (fProcess.state() != QProcess::Running) {
                return true;
            }
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(fPort));
            return socket.waitForConnected(200);
        },
        std::chrono::seconds(20));
    if (fProcess.state() != QProcess::Running) {
        fStarted = false;
        fError = QStringLiteral("tinyproxy ended at once: ") + QString::fromLocal8Bit(fProcess.readAll());
    } else if (!fStarted) {
        fError = QStringLiteral("tinyproxy does not accept connections");
    }
}

TTinyProxy::~TTinyProxy() {
    if (fProcess.state() != QProcess::NotRunning) {
        fProcess.terminate();
        if (!fProcess.waitForFinished(5000)) {
            fProcess.kill();
            fProcess.waitForFinished(5000);
        }
    }
}

QString TTinyProxy::Log() const {
    QFile file(fDir.filePath(QStringLiteral("tinyproxy.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
