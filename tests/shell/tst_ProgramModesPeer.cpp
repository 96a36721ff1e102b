// The built program's process modes: the mode table, and the forward-proxy process serving a store
// whose path holds capitals and blanks through tinyproxy, its log beside the store, a second one
// while the port is taken, and its end by a stop signal or by the end of the program that started it.
#include "ForwardProxyPeers.h"
#include "HttpTestPeers.h"
#include "ProgramTestSupport.h"
#include "uForwardProxyMode.h"
#include "uSettings.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const QByteArray kToken = "program-modes-token-5c1e";

class ProgramModesPeer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(QFileInfo(StorePath()).absolutePath())); }
    void WriteStore(const std::vector<TStoredProxy>& aProxies = {}) {
        QString error;
        ASSERT_TRUE(WriteProxiesStore(StorePath(), aProxies, error)) << error.toStdString();
    }
    // Capitals and a blank: the path must reach the store exactly as given.
    QString StorePath() const { return fDir.filePath(QStringLiteral("Data Folder/Object_Storage.CUR")); }
    QString LogPath() const {
        return fDir.filePath(QStringLiteral("Data Folder/logs/forwardProxy-" QV_VERSION ".log"));
    }
    QString StoreArgument() const { return QStringLiteral("--proxiesFile=") + StorePath(); }
    // A proxy process that serves fPort; when another process took the port after it was found
    // free, on a new one.
    TProxyProcess StartProxy(const QStringList& aArguments) {
        TProxyProcess proxy = StartProxyProcess(aArguments, fPort, kToken);
        for (int retry = 0; retry < 3 && proxy->state() == QProcess::NotRunning &&
                            proxy->exitCode() == kForwardProxyExitPortInUse;
             ++retry) {
            fPort = FreeLoopbackPort();
            proxy = StartProxyProcess(aArguments, fPort, kToken);
        }
        return proxy;
    }
    std::string Control(const QByteArray& aToken) const {
        const std::string token = aToken.isEmpty() ? "" : "X-Control-Token: " + aToken.toStdString() + "\r\n";
        return RawExchange(fPort, "GET /setProxyTtl?60 HTTP/1.1\r\n" + token + "\r\n", 10000);
    }

    QTemporaryDir fDir;
    quint16 fPort = FreeLoopbackPort();
};

TEST_F(ProgramModesPeer, TheCommandLineChoosesTheMode) {
    WriteStore();
    struct TCase {
        QStringList Arguments;
        int ExitCode;
        QString StdErr;
        bool ProxyRan;
    };
    const TCase cases[] = {
        // The browser's sub-process wins over everything and does nothing here.
        {{QStringLiteral("--type=renderer"), QStringLiteral("--forwardProxy=yes"), StoreArgument()},
         0,
         {},
         false},
        {{QStringLiteral("--type=gpu-process")}, 0, {}, false},
        // The switch's name and value in any case.
        {{QStringLiteral("--FORWARDPROXY=YES"), StoreArgument(), QStringLiteral("--logLevel=0")},
         0,
         {},
         true},
        {{QStringLiteral("--forwardProxy=yes")},
         kForwardProxyExitFailed,
         QStringLiteral("Quorvane forward proxy: no proxies file was given (--proxiesFile=<store file>)."),
         false},
    };
    for (const TCase& c : cases) {
        const QString name = c.Arguments.join(QLatin1Char(' '));
        QFile::remove(LogPath());
        // Standard input ends at once: a proxy started like this ends as soon as it has started.
        // A "free" port can be taken by another process before the proxy binds it: then again on a
        // new one.
        TProgramRun run = RunProgram(c.Arguments, fPort);
        for (int retry = 0; retry < 3 && run.StdErr.contains(QStringLiteral("is already in use")); ++retry) {
            run = RunProgram(c.Arguments, FreeLoopbackPort());
        }
        ASSERT_TRUE(run.Finished) << name.toStdString();
        EXPECT_EQ(run.Status, QProcess::NormalExit) << name.toStdString();
        EXPECT_EQ(run.ExitCode, c.ExitCode) << name.toStdString() << ": " << run.StdErr.toStdString();
        EXPECT_EQ(run.StdErr.trimmed(), c.StdErr) << name.toStdString();
        EXPECT_TRUE(run.StdOut.isEmpty()) << name.toStdString();
        const QString log = ReadWholeFile(LogPath());
        EXPECT_EQ(log.contains(QStringLiteral("Forward proxy: STARTED")), c.ProxyRan) << name.toStdString();
        EXPECT_EQ(log.contains(QStringLiteral("Forward proxy: FINISH")), c.ProxyRan) << name.toStdString();
    }
}

// Any other command line is the windowed program: it starts its session, shows its window and ends
// its run in order on a stop signal (as when the desktop session ends).
TEST_F(ProgramModesPeer, WithoutTheProxySwitchItIsTheWindowedProgram) {
    const QString log = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) +
                        QStringLiteral("/Quorvane/logs/log-" QV_VERSION ".log");
    // The first start goes straight to the main window, without the (modal) search wizard.
    {
        const auto settings = OpenSettingsKey();
        settings->setValue(SettingsKeyDef(TSettingsKey::ShowSearchWizzard).Name, 0);
        settings->sync();
    }
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--forwardProxy=no"), StoreArgument()}, QStringList{}}) {
        const std::string name = arguments.join(QLatin1Char(' ')).toStdString();
        QFile::remove(log);
        const auto program =
            StartProgram(ProgramPath(), arguments + QStringList{QStringLiteral("--logLevel=1")}, fPort);
        EXPECT_TRUE(WaitFor(
            [&] { return ReadWholeFile(log).contains(QStringLiteral("Quorvane " QV_VERSION " started")); },
            std::chrono::seconds(60)))
            << name;
        ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
        ASSERT_TRUE(program->waitForFinished(60000)) << name;
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(program->exitCode(), 0) << name << program->readAllStandardError().toStdString();
        EXPECT_TRUE(ReadWholeFile(log).contains(QStringLiteral("Quorvane ends (exit code 0)"))) << name;
        // The forward-proxy mode did not run.
        EXPECT_FALSE(ReadWholeFile(LogPath()).contains(QStringLiteral("Forward proxy: STARTED"))) << name;
    }
}

TEST_F(ProgramModesPeer, ServesAStoreWithCapitalsInItsPathThroughTinyproxy) {
    TPeerProcess tinyproxy;
    QString error;
    ASSERT_TRUE(StartTinyproxy(tinyproxy, QStringLiteral("alice"), QStringLiteral("s3cr3t"), error))
        << error.toStdString();
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest& aRequest) {
        return TRawHttpPeer::Ok("origin saw " + aRequest.RequestLine());
    });
    WriteStore({{ptHttp, tinyproxy.Port(), QStringLiteral("alice"), QStringLiteral("s3cr3t")}});
    const auto proxy = StartProxy({QStringLiteral("--forwardProxy=yes"), StoreArgument(),
                                   QStringLiteral("--proxyTtl=abc"), QStringLiteral("--logLevel=0")});
    ASSERT_EQ(proxy->state(), QProcess::Running) << proxy->readAllStandardError().toStdString();

    const std::string url = "http://127.0.0.1:" + std::to_string(origin.Port()) + "/through-tinyproxy";
    const std::string answer =
        RawExchange(fPort, "GET " + url + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 10000);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.find("origin saw GET /through-tinyproxy HTTP/1.1"), std::string::npos) << answer;
    EXPECT_TRUE(WaitFor([&] { return tinyproxy.Log().contains(QStringLiteral("/through-tinyproxy")); },
                        std::chrono::seconds(10)))
        << tinyproxy.Log().toStdString();

    // The token came on standard input: control requests need it.
    EXPECT_TRUE(Control(kToken).starts_with("HTTP/1.0 200\r\n"));
    EXPECT_TRUE(Control({}).starts_with("HTTP/1.0 403\r\n"));
    EXPECT_TRUE(Control("a-guess").starts_with("HTTP/1.0 403\r\n"));

    // Its log lies beside the store and holds the TTL the unreadable value fell back to.
    const QString log = ReadWholeFile(LogPath());
    for (const char* line : {"Forward proxy: START", "Forward proxy: TTL=60", "Forward proxy: STARTED"}) {
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line << "\n" << log.toStdString();
    }
    // Nothing but the store and its log folder: no lower-cased twin of the store was made.
    EXPECT_EQ(
        QDir(fDir.filePath(QStringLiteral("Data Folder"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList({QStringLiteral("logs"), QStringLiteral("Object_Storage.CUR")}));
    EXPECT_FALSE(QFileInfo::exists(fDir.filePath(QStringLiteral("data folder"))));
}

TEST_F(ProgramModesPeer, ASecondProxyWhileThePortIsTakenEndsAtOnceAndTheFirstServesOn) {
    WriteStore();
    const auto first = StartProxy({QStringLiteral("--forwardProxy=yes"), StoreArgument()});
    ASSERT_EQ(first->state(), QProcess::Running);

    const TProgramRun second =
        RunProgram({QStringLiteral("--forwardProxy=yes"), StoreArgument()}, fPort, "other-token\n");
    ASSERT_TRUE(second.Finished);
    EXPECT_EQ(second.ExitCode, kForwardProxyExitPortInUse);
    EXPECT_EQ(
        second.StdErr.trimmed(),
        QStringLiteral(
            "Quorvane forward proxy: 127.0.0.1:%1 is already in use (another forward proxy may be running).")
            .arg(fPort));
    EXPECT_TRUE(ReadWholeFile(LogPath()).contains(QStringLiteral("is already in use")))
        << "the reason is logged too";

    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(Control(kToken).starts_with("HTTP/1.0 200\r\n"));
}

TEST_F(ProgramModesPeer, AStoreThatIsNotThereIsNeitherMadeNorServed) {
    // The same name in lower case exists; the one asked for does not.
    const QString lowerCase = fDir.filePath(QStringLiteral("Data Folder/object_storage.cur"));
    QString error;
    ASSERT_TRUE(WriteProxiesStore(lowerCase, {}, error)) << error.toStdString();

    const TProgramRun run =
        RunProgram({QStringLiteral("--forwardProxy=yes"), StoreArgument()}, fPort, kToken + '\n');
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, kForwardProxyExitFailed);
    EXPECT_TRUE(run.StdErr.contains(StorePath())) << run.StdErr.toStdString();
    EXPECT_FALSE(QFileInfo::exists(StorePath()));
    EXPECT_FALSE(IsAccepting(fPort));
}

TEST_F(ProgramModesPeer, AStopSignalEndsItCleanly) {
    WriteStore();
    for (const int signal : {SIGTERM, SIGINT}) {
        QFile::remove(LogPath());
        const auto proxy = StartProxy(
            {QStringLiteral("--forwardProxy=yes"), StoreArgument(), QStringLiteral("--logLevel=0")});
        ASSERT_EQ(proxy->state(), QProcess::Running);
        // A connection left open must not hold the end up.
        QTcpSocket idle;
        idle.connectToHost(QStringLiteral("127.0.0.1"), fPort);
        ASSERT_TRUE(idle.waitForConnected(5000));

        ::kill(static_cast<pid_t>(proxy->processId()), signal);
        ASSERT_TRUE(proxy->waitForFinished(30000)) << "signal " << signal;
        EXPECT_EQ(proxy->exitStatus(), QProcess::NormalExit) << "signal " << signal;
        EXPECT_EQ(proxy->exitCode(), kForwardProxyExitOk) << "signal " << signal;
        const QString log = ReadWholeFile(LogPath());
        EXPECT_TRUE(log.contains(QStringLiteral("Forward proxy: stopping: signal %1").arg(signal)))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Forward proxy: FINISH"))) << log.toStdString();
        EXPECT_FALSE(IsAccepting(fPort));
    }
}

TEST_F(ProgramModesPeer, EndsWhenTheProgramThatStartedItEnds) {
    WriteStore();
    const auto proxy =
        StartProxy({QStringLiteral("--forwardProxy=yes"), StoreArgument(), QStringLiteral("--logLevel=0")});
    ASSERT_EQ(proxy->state(), QProcess::Running);
    ASSERT_TRUE(Control(kToken).starts_with("HTTP/1.0 200\r\n"));

    // The end of its standard input is what it sees when the program that holds it open ends.
    proxy->closeWriteChannel();
    ASSERT_TRUE(proxy->waitForFinished(30000));
    EXPECT_EQ(proxy->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proxy->exitCode(), kForwardProxyExitOk);
    EXPECT_TRUE(ReadWholeFile(LogPath()).contains(
        QStringLiteral("Forward proxy: stopping: the program that started it has ended")));
}

} // namespace
