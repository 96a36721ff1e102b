// The windowed program's forward-proxy child: started from the program file with an argument list
// (read back from the process table), its token on standard input, its end with the program; and
// the check before the browser is pointed at it, against the child itself and against other
// listeners on the port.
#include "ForwardProxyPeers.h"
#include "ProgramTestSupport.h"
#include "uForwardProxy.h"
#include "uForwardProxyChild.h"
#include "uForwardProxyMode.h"
#include "uLogger.h"

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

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

TEST_F(ForwardProxyChildPeer, AnotherListenerOnThePortSendsTheBrowserDirect) {
    const QString direct = QStringLiteral("; web pages are loaded without the forward proxy.");
    const QString other =
        QStringLiteral("Another program answers on %1, not this program's forward proxy") + direct;
    // A forward proxy of an earlier run, with its own token.
    {
        TForwardProxySynapse stale(StorePath(), fSettings.Port, 60, NewControlToken());
        const TForwardProxyStart start = StartForwardProxyForBrowser(fSettings, 30s);
        EXPECT_TRUE(start.BrowserProxy.isEmpty());
        EXPECT_TRUE(LoggedWarning(other.arg(Address())));
        ASSERT_NE(start.Child, nullptr);
        EXPECT_TRUE(WaitFor([&] { return !start.Child->IsRunning(); }, 30s));
        EXPECT_EQ(start.Child->ExitCode(), kForwardProxyExitPortInUse);
    }
    // A listener that answers like the proxy to anything: only the child can say it holds the port.
    {
        TRawHttpPeer impostor([](const TRawHttpPeer::TRequest&) {
            return TRawHttpPeer::TReply{"HTTP/1.0 200\r\nContent-type: text/html\r\nContent-length: "
                                        "2\r\nproxy-Connection: close\r\n\r\nOK",
                                        true};
        });
        fSettings.Port = impostor.Port();
        const TForwardProxyStart start = StartForwardProxyForBrowser(fSettings, 30s);
        EXPECT_TRUE(start.BrowserProxy.isEmpty());
        EXPECT_TRUE(LoggedWarning(other.arg(Address())));
        EXPECT_TRUE(impostor.Requests().size() >= 1u);
    }
}

TEST_F(ForwardProxyChildPeer, AChildThatCannotServeSendsTheBrowserDirect) {
    const QString direct = QStringLiteral("; web pages are loaded without the forward proxy.");
    // The store is not there: the child ends before it listens.
    fSettings.ProxiesFile = fDir.filePath(QStringLiteral("Data Folder/missing.cur"));
    TForwardProxyStart start = StartForwardProxyForBrowser(fSettings, 30s);
    EXPECT_TRUE(start.BrowserProxy.isEmpty());
    EXPECT_TRUE(
        LoggedWarning(QStringLiteral("The forward proxy does not answer on %1").arg(Address()) + direct));
    ASSERT_NE(start.Child, nullptr);
    EXPECT_TRUE(WaitFor([&] { return !start.Child->IsRunning(); }, 30s));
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

} // namespace
