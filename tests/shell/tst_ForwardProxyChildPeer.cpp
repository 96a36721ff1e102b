// The windowed program's forward-proxy child: started from the program file with an argument list
// (read back from the process table), its token on standard input, its end with the program; the
// check before the browser is pointed at it; a free port when another copy (or another listener)
// holds the one asked for; the reaping of a child that ended; and what it is given of the
// program's descriptors.
#include "ForwardProxyPeers.h"
#include "HeldDescriptors.h"
#include "ProgramTestSupport.h"
#include "uForwardProxy.h"
#include "uForwardProxyChild.h"
#include "uForwardProxyMode.h"
#include "uLogger.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>

namespace {

using namespace std::chrono_literals;

QStringList ProcessTableArguments(qint64 aPid) {
    // The kernel makes the file up as it is read; it has no size for QFile to go by.
    std::ifstream file("/proc/" + std::to_string(aPid) + "/cmdline", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    QStringList arguments;
    for (const QByteArray& argument : QByteArray::fromStdString(text).split('\0')) {
        arguments << QString::fromLocal8Bit(argument);
    }
    arguments.removeLast(); // after the last argument's terminator
    return arguments;
}

bool ProcessExists(qint64 aPid) {
    return ::kill(static_cast<pid_t>(aPid), 0) == 0 || errno != ESRCH;
}

bool LoggedWarning(const QString& aText) {
    const TVLock lock(Logger().CriticalSection());
    for (const auto& event : Logger().LogEvents()) {
        if (event->LogLevel() == llWarning && event->LogMessage() == aText) {
            return true;
        }
    }
    return false;
}

class ForwardProxyChildPeer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(fDir.filePath(QStringLiteral("Data Folder"))));
        QString error;
        ASSERT_TRUE(WriteProxiesStore(StorePath(), {}, error)) << error.toStdString();
        fSettings.Program = ProgramPath();
        fSettings.ProxiesFile = StorePath();
        fSettings.ProxyTtlSeconds = 77;
        fSettings.Port = FreeLoopbackPort();
    }
    QString StorePath() const { return fDir.filePath(QStringLiteral("Data Folder/Object_Storage.CUR")); }
    std::string Control(const std::string& aToken) const {
        const std::string token = aToken.empty() ? "" : "X-Control-Token: " + aToken + "\r\n";
        return RawExchange(fSettings.Port, "GET /enable HTTP/1.1\r\n" + token + "\r\n", 10000);
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(fSettings.Port); }

    QTemporaryDir fDir;
    TForwardProxyChildSettings fSettings;
};

TEST_F(ForwardProxyChildPeer, StartsTheProgramFileWithAnArgumentListAndItsTokenOnStandardInput) {
    const QString token = NewControlToken();
    EXPECT_EQ(token.size(), 64);
    EXPECT_NE(token, NewControlToken());
    // The child is given the store's absolute name, whatever name the program knows it by.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(fDir.path()));
    fSettings.ProxiesFile = QStringLiteral("Data Folder/Object_Storage.CUR");
    auto child = std::make_unique<TForwardProxyChild>(fSettings, token);
    QDir::setCurrent(previous);
    const qint64 pid = child->Pid();

    // Once it answers, its program has surely been loaded with its arguments.
    ASSERT_EQ(CheckForwardProxyAnswers(*child, 30s), TForwardProxyAnswer::OwnChild);
    EXPECT_EQ(ProcessTableArguments(pid),
              QStringList({ProgramPath(), QStringLiteral("--forwardProxy=yes"),
                           QStringLiteral("--proxiesFile=") + QFileInfo(StorePath()).absoluteFilePath(),
                           QStringLiteral("--proxyTtl=77")}));
    EXPECT_TRUE(Control(token.toStdString()).starts_with("HTTP/1.0 200\r\n"));
    EXPECT_TRUE(Control("").starts_with("HTTP/1.0 403\r\n"));
    EXPECT_TRUE(Control(NewControlToken().toStdString()).starts_with("HTTP/1.0 403\r\n"));

    // It ends with the program, by itself: nothing had to be stopped.
    child.reset();
    EXPECT_FALSE(ProcessExists(pid));
    EXPECT_FALSE(IsAccepting(fSettings.Port));
    EXPECT_FALSE(
        LoggedWarning(QStringLiteral("The forward proxy did not end with the program; it is stopped.")));
}

TEST_F(ForwardProxyChildPeer, TheBrowserGoesThroughTheChildOnlyWhenTheChildAnswers) {
    const TForwardProxyStart start = StartForwardProxyForBrowser(fSettings, 30s);
    ASSERT_NE(start.Child, nullptr);
    EXPECT_EQ(start.BrowserProxy, Address());
    EXPECT_TRUE(start.Child->IsRunning());
    // The program ends it this way when asked to (--debug), with a clean end.
    EXPECT_TRUE(start.Child->Terminate(30s));
    EXPECT_EQ(start.Child->ExitCode(), kForwardProxyExitOk);
}

// Two copies of the program on two data folders start their forward proxies for one port: the
// second finds it taken, listens on a free loopback port instead and says which, and its browser is
// pointed there; each relays pages on its own port. A port held by a forward proxy of an earlier
// run, or by another program that answers like one, is passed by the same way.
TEST_F(ForwardProxyChildPeer, ASecondCopysForwardProxyServesOnAFreePortWhenThePortIsTaken) {
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest& aRequest) {
        return TRawHttpPeer::Ok("origin saw " + aRequest.RequestLine());
    });
    const auto relays = [&origin](quint16 aPort, const std::string& aPath) {
        const std::string answer =
            RawExchange(aPort,
                        "GET http://127.0.0.1:" + std::to_string(origin.Port()) + aPath +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                        10000);
        return answer.starts_with("HTTP/1.1 200") &&
               answer.find("origin saw GET " + aPath + " HTTP/1.1") != std::string::npos;
    };
    // The second copy's store, in its own data folder.
    const QString secondStore = fDir.filePath(QStringLiteral("Second/object_storage.cur"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(secondStore).absolutePath()));
    QString error;
    ASSERT_TRUE(WriteProxiesStore(secondStore, {}, error)) << error.toStdString();

    struct TCase {
        const char* Name;
        // Takes a port and keeps it while the returned holder lives; the port is written to aPort.
        std::function<std::shared_ptr<void>(quint16& aPort)> Hold;
        // Whatever holds the port still relays pages there (a forward proxy does).
        bool HolderRelays;
    };
    const TCase cases[] = {
        {"the first copy's forward proxy",
         [this](quint16& aPort) -> std::shared_ptr<void> {
             auto first = std::make_shared<TForwardProxyStart>(StartForwardProxyForBrowser(fSettings, 30s));
             EXPECT_EQ(first->BrowserProxy, Address());
             aPort = fSettings.Port;
             return first;
         },
         true},
        {"a forward proxy of an earlier run",
         [this](quint16& aPort) -> std::shared_ptr<void> {
             auto stale = std::make_shared<TForwardProxySynapse>(StorePath(), 0, 60, NewControlToken());
             aPort = stale->Port();
             return stale;
         },
         true},
        {"another program that answers like the proxy to anything",
         [](quint16& aPort) -> std::shared_ptr<void> {
             auto impostor = std::make_shared<TRawHttpPeer>([](const TRawHttpPeer::TRequest&) {
                 return TRawHttpPeer::TReply{"HTTP/1.0 200\r\nContent-type: text/html\r\nContent-length: "
                                             "2\r\nproxy-Connection: close\r\n\r\nOK",
                                             true};
             });
             aPort = impostor->Port();
             return impostor;
         },
         false},
    };
    for (const TCase& c : cases) {
        quint16 taken = 0;
        const std::shared_ptr<void> holder = c.Hold(taken);
        ASSERT_NE(taken, 0) << c.Name;
        TForwardProxyChildSettings second = fSettings;
        second.ProxiesFile = secondStore;
        second.Port = taken;
        const TForwardProxyStart start = StartForwardProxyForBrowser(second, 30s);
        ASSERT_NE(start.Child, nullptr) << c.Name;
        const quint16 own = start.Child->Port();
        EXPECT_NE(own, taken) << c.Name;
        EXPECT_EQ(start.BrowserProxy, QStringLiteral("127.0.0.1:%1").arg(own)) << c.Name;
        EXPECT_TRUE(start.Problem.isEmpty()) << c.Name << ": " << start.Problem.toStdString();
        EXPECT_TRUE(start.Child->IsRunning()) << c.Name;
        EXPECT_TRUE(relays(own, "/second")) << c.Name;
        EXPECT_EQ(relays(taken, "/first"), c.HolderRelays) << c.Name;
        // Its control requests reach it on its own port.
        EXPECT_TRUE(RawExchange(own,
                                "GET /enable HTTP/1.1\r\nX-Control-Token: " +
                                    start.Child->ControlToken().toStdString() + "\r\n\r\n",
                                10000)
                        .starts_with("HTTP/1.0 200\r\n"))
            << c.Name;
    }
}

// A child that cannot serve (its store is not there) sends the browser nowhere: it is reaped before
// the start goes on, not left a zombie until the program ends, and the problem says why.
TEST_F(ForwardProxyChildPeer, AChildThatCannotServeIsReapedAndSaysWhy) {
    const QString direct = QStringLiteral("; web pages are loaded without the forward proxy.");
    fSettings.ProxiesFile = fDir.filePath(QStringLiteral("Data Folder/missing.cur"));
    TForwardProxyStart start = StartForwardProxyForBrowser(fSettings, 30s);
    EXPECT_TRUE(start.BrowserProxy.isEmpty());
    ASSERT_NE(start.Child, nullptr);
    EXPECT_FALSE(ProcessExists(start.Child->Pid())) << "a zombie is left";
    const QString problem =
        QStringLiteral("The forward proxy does not answer on %1 (it ended with exit code %2)")
            .arg(Address())
            .arg(kForwardProxyExitFailed);
    EXPECT_EQ(start.Problem, problem);
    EXPECT_TRUE(LoggedWarning(problem + direct));
    EXPECT_EQ(start.Child->ExitCode(), kForwardProxyExitFailed);

    // The program file is not there.
    fSettings.Program = fDir.filePath(QStringLiteral("no-such-program"));
    start = StartForwardProxyForBrowser(fSettings, 30s);
    EXPECT_EQ(start.Child, nullptr);
    EXPECT_TRUE(start.BrowserProxy.isEmpty());
    EXPECT_TRUE(
        LoggedWarning(QStringLiteral("The forward proxy %1 cannot be started: No such file or directory")
                          .arg(fSettings.Program) +
                      direct));
}

// A child that ends while the program runs (it crashed, someone stopped it) is reaped at once and
// the program is told, with its exit code.
TEST_F(ForwardProxyChildPeer, AChildThatEndsWhileTheProgramRunsIsReapedAndReported) {
    struct TCase {
        const char* Name;
        int Signal;
        int ExitCode;
    };
    const TCase cases[] = {
        {"killed", SIGKILL, 128 + SIGKILL},
        {"stopped", SIGTERM, kForwardProxyExitOk},
    };
    for (const TCase& c : cases) {
        fSettings.Port = FreeLoopbackPort();
        const TForwardProxyStart start = StartForwardProxyForBrowser(fSettings, 30s);
        ASSERT_FALSE(start.BrowserProxy.isEmpty()) << c.Name;
        const qint64 pid = start.Child->Pid();
        QObject context;
        std::optional<int> ended;
        start.Child->WatchEnd(&context, [&ended](int aExitCode) { ended = aExitCode; });
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), c.Signal), 0) << c.Name;
        ASSERT_TRUE(WaitFor([&] { return ended.has_value(); }, 30s)) << c.Name;
        EXPECT_EQ(*ended, c.ExitCode) << c.Name;
        EXPECT_FALSE(ProcessExists(pid)) << c.Name << ": a zombie is left";
        EXPECT_TRUE(LoggedWarning(QStringLiteral("The forward proxy on %1 has ended (exit code %2)")
                                      .arg(Address())
                                      .arg(c.ExitCode)))
            << c.Name;
    }
}

// The child gets its control socket as its standard input, its standard output and error, and
// nothing else of the program: not a connection to a site, not an open file. (The fake page-fetch
// helper stands in for the program file: it records the descriptors it was started with and ends.)
TEST_F(ForwardProxyChildPeer, TheChildGetsOnlyItsControlSocketAndStandardStreams) {
    const QString record = fDir.filePath(QStringLiteral("runs.jsonl"));
    qputenv("FAKE_PAGEFETCH_RECORD", QFile::encodeName(record));
    qputenv("FAKE_PAGEFETCH_LIST_FDS", "1");
    qputenv("FAKE_PAGEFETCH_MODE", "record");
    const auto unset = qScopeGuard([] {
        qunsetenv("FAKE_PAGEFETCH_RECORD");
        qunsetenv("FAKE_PAGEFETCH_LIST_FDS");
        qunsetenv("FAKE_PAGEFETCH_MODE");
    });
    const THeldDescriptors held(fDir.filePath(QStringLiteral("held.txt")));
    ASSERT_TRUE(held.Held());
    fSettings.Program = QStringLiteral(QV_FAKE_PAGEFETCH);
    const qint64 pid = TForwardProxyChild(fSettings, NewControlToken()).Pid();
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(record).contains(QLatin1Char('\n')); }, 30s));
    const QJsonObject run =
        QJsonDocument::fromJson(ReadWholeFile(record).section(QLatin1Char('\n'), 0, 0).toUtf8()).object();
    EXPECT_EQ(run.value(QStringLiteral("pid")).toInteger(), pid);
    QStringList fds;
    for (const auto& value : run.value(QStringLiteral("fds")).toArray()) {
        fds << value.toString();
    }
    EXPECT_EQ(DescriptorNumbers(fds),
              (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}))
        << fds.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(fds.value(0).startsWith(QStringLiteral("0 -> socket:"))) << fds.value(0).toStdString();
}

} // namespace
