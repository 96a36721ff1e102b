#include "uForwardProxyChild.h"

#include "uExceptions.h"
#include "uForwardProxy.h"
#include "uForwardProxyMode.h"
#include "uForwardProxySocket.h"
#include "uLogger.h"
#include "uProcessLaunch.h"
#include "uProcessMode.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
using namespace std::chrono_literals;

// After its standard input closes the child stops at once; this is only for one that hangs.
constexpr auto kEndWait = 5s;
constexpr auto kPollStep = 20ms;
// The control answer after the child has said it listens, or to see who else holds the port.
constexpr auto kLastAnswerWait = 2s;

QString ErrnoText(int aErrno) {
    return QString::fromLocal8Bit(std::strerror(aErrno));
}

// The argument or environment strings of a new process, as the array of pointers it is given.
class TCStrings {
public:
    void Add(const QByteArray& aValue) { fStorage.push_back(aValue); }
    char* const* Pointers() {
        fPointers.clear();
        for (QByteArray& value : fStorage) {
            fPointers.push_back(value.data());
        }
        fPointers.push_back(nullptr);
        return fPointers.data();
    }

private:
    std::vector<QByteArray> fStorage;
    std::vector<char*> fPointers;
};

// The child inherits the program's environment, with the port variable saying which port it takes.
TCStrings ChildEnvironment(quint16 aPort) {
    TCStrings environment;
    const QByteArray portPrefix = QByteArray(kForwardProxyPortVariable) + '=';
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!QByteArray(*entry).startsWith(portPrefix)) {
            environment.Add(QByteArray(*entry));
        }
    }
    if (aPort != kForwardProxyPort) {
        environment.Add(portPrefix + QByteArray::number(aPort));
    }
    return environment;
}

enum class TExchange { Refused, Ok, Other };

// One control request to 127.0.0.1:aPort: no connection, the proxy's "OK", or any other answer
// (including none before aDeadline).
TExchange ControlExchange(quint16 aPort, const std::string& aRequest, TDeadline aDeadline) {
    const TStopSignal stop;
    TProxySocket socket(stop);
    try {
        socket.Connect(
            "127.0.0.1", aPort,
            std::max(std::chrono::duration_cast<std::chrono::milliseconds>(aDeadline - TProxyClock::now()),
                     std::chrono::milliseconds(1)));
    } catch (const EProxySocketError&) {
        return TExchange::Refused;
    }
    std::string answer;
    try {
        socket.SendAll(aRequest, aDeadline);
        std::array<char, 1024> buffer{};
        // The proxy closes the connection after its answer, which is small.
        while (answer.size() < 65536) {
            const std::size_t n = socket.ReadSome(buffer.data(), buffer.size(), aDeadline);
            if (n == 0) {
                break;
            }
            answer.append(buffer.data(), n);
        }
    } catch (const EProxySocketError&) {
        // Reset, or nothing in time: whatever listens there is not the proxy we started.
    }
    return answer.starts_with("HTTP/1.0 200\r\n") && answer.ends_with("\r\n\r\nOK") ? TExchange::Ok
                                                                                    : TExchange::Other;
}
} // namespace

QString NewControlToken() {
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words.data()), static_cast<qsizetype>(sizeof(words)))
            .toHex());
}

TForwardProxyChild::TForwardProxyChild(const TForwardProxyChildSettings& aSettings,
                                       const QString& aControlToken)
    : fPort(aSettings.Port != 0 ? aSettings.Port : ForwardProxyPort())
    , fProxyTtlSeconds(aSettings.ProxyTtlSeconds)
    , fControlToken(aControlToken) {
    // The program's own file, never a name looked up on the search path.
    const QString program =
        aSettings.Program.isEmpty() ? QCoreApplication::applicationFilePath() : aSettings.Program;
    fArguments = {QStringLiteral("--forwardProxy=yes"),
                  QStringLiteral("--proxiesFile=") + QFileInfo(aSettings.ProxiesFile).absoluteFilePath(),
                  QStringLiteral("--proxyTtl=") + QString::number(aSettings.ProxyTtlSeconds)};
    const auto fail = [&program](int aErrno) {
        return Exception(
            QStringLiteral("The forward proxy %1 cannot be started: %2").arg(program, ErrnoText(aErrno)));
    };

    // A socket pair rather than a pipe: writing to a child that has ended must not raise SIGPIPE here.
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        throw fail(errno);
    }
    TCStrings arguments;
    arguments.Add(program.toLocal8Bit());
    for (const QString& argument : fArguments) {
        arguments.Add(argument.toLocal8Bit());
    }
    TCStrings environment = ChildEnvironment(fPort);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    // Its control socket and nothing else of this process: not the browser's, not a site's.
    KeepOnlyStandardStreams(actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Whatever this program blocks or ignores, the child can be stopped by a signal.
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigaddset(&signalSet, SIGTERM);
    sigaddset(&signalSet, SIGINT);
    sigaddset(&signalSet, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    char* const* argv = arguments.Pointers();
    const int result = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv, environment.Pointers());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (result != 0) {
        ::close(ends[0]);
        throw fail(result);
    }
    fPid = pid;
    fStdIn = ends[0];
    const QByteArray line = aControlToken.toUtf8() + '\n';
    // A child that has ended already is found by the check that follows.
    if (::send(fStdIn, line.constData(), static_cast<std::size_t>(line.size()), MSG_NOSIGNAL) < 0) {
        Logger().Warning(QStringLiteral("The forward proxy's control token could not be handed over: ") +
                         ErrnoText(errno));
    }
}

TForwardProxyChild::~TForwardProxyChild() {
    fEndWatch.reset();
    if (fStdIn >= 0) {
        ::close(fStdIn);
    }
    if (fPid <= 0 || WaitEnded(kEndWait)) {
        return;
    }
    Logger().Warning(QStringLiteral("The forward proxy did not end with the program; it is stopped."));
    if (!Terminate(2s)) {
        ::kill(static_cast<pid_t>(fPid), SIGKILL);
        Reap(true);
    }
}

bool TForwardProxyChild::Reap(bool aWait) {
    if (fExitCode) {
        return true;
    }
    int status = 0;
    pid_t done = 0;
    do {
        done = ::waitpid(static_cast<pid_t>(fPid), &status, aWait ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) {
        return false;
    }
    if (done < 0) {
        // Not our child to wait for any more: it has gone all the same.
        fExitCode = -1;
    } else {
        fExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return true;
}

bool TForwardProxyChild::WaitEnded(std::chrono::milliseconds aTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + aTimeout;
    while (!Reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

bool TForwardProxyChild::WaitUntilListening(std::chrono::steady_clock::time_point aDeadline) {
    while (!fListening && fStdIn >= 0) {
        const qsizetype end = fReplied.indexOf('\n');
        if (end >= 0) {
            // The port it asked for, or the free one it took because another copy holds that.
            const QByteArray line = fReplied.left(end);
            fReplied.remove(0, end + 1);
            bool isNumber = false;
            const uint port =
                line.startsWith(kForwardProxyListeningLine)
                    ? line.mid(qsizetype(sizeof(kForwardProxyListeningLine) - 1)).toUInt(&isNumber)
                    : 0;
            if (isNumber && port > 0 && port <= 65535) {
                fPort = static_cast<quint16>(port);
                fListening = true;
            }
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            aDeadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || fReplied.size() > 1024) {
            return false;
        }
        pollfd item{fStdIn, POLLIN, 0};
        const int ready = ::poll(&item, 1, static_cast<int>(std::min<qint64>(left.count(), INT_MAX)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        std::array<char, 256> buffer{};
        const ssize_t n = ::recv(fStdIn, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The child has ended without listening.
            return false;
        }
        fReplied.append(buffer.data(), n);
    }
    return fListening;
}

void TForwardProxyChild::WatchEnd(QObject* aContext, std::function<void(int aExitCode)> aOnEnded) {
    if (fStdIn < 0 || fExitCode) {
        return;
    }
    // The child never writes after it said it listens: what comes now is the end of the stream,
    // when its process has ended (however it ended).
    fEndWatch = std::make_unique<QSocketNotifier>(fStdIn, QSocketNotifier::Read);
    QObject::connect(fEndWatch.get(), &QSocketNotifier::activated, aContext,
                     [this, onEnded = std::move(aOnEnded)] {
                         std::array<char, 256> buffer{};
                         const ssize_t n = ::recv(fStdIn, buffer.data(), buffer.size(), MSG_DONTWAIT);
                         if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN))) {
                             return;
                         }
                         fEndWatch->setEnabled(false);
                         // Its socket closes as its process ends: reaped at once, no zombie is left.
                         WaitEnded(kEndWait);
                         const int exitCode = fExitCode.value_or(-1);
                         Logger().Warning(QStringLiteral("The forward proxy on %1 has ended (exit code %2)")
                                              .arg(ForwardProxyAddress(fPort))
                                              .arg(exitCode));
                         onEnded(exitCode);
                     });
}

bool TForwardProxyChild::IsRunning() {
    return !Reap(false);
}

std::optional<int> TForwardProxyChild::ExitCode() {
    Reap(false);
    return fExitCode;
}

bool TForwardProxyChild::Terminate(std::chrono::milliseconds aTimeout) {
    if (Reap(false)) {
        return true;
    }
    ::kill(static_cast<pid_t>(fPid), SIGTERM);
    return WaitEnded(aTimeout);
}

TForwardProxyAnswer CheckForwardProxyAnswers(TForwardProxyChild& aChild, std::chrono::milliseconds aTimeout) {
    const TDeadline deadline = DeadlineIn(aTimeout);
    const bool listening = aChild.WaitUntilListening(deadline);
    const std::string request = "GET /setProxyTtl?" + std::to_string(aChild.ProxyTtlSeconds()) +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kControlTokenHeader + ": " +
                                aChild.ControlToken().toStdString() + "\r\n\r\n";
    // Even without the child's word something may answer: then another process holds the port.
    switch (ControlExchange(aChild.Port(), request, std::max(deadline, DeadlineIn(kLastAnswerWait)))) {
    case TExchange::Ok:
        return listening ? TForwardProxyAnswer::OwnChild : TForwardProxyAnswer::OtherListener;
    case TExchange::Other:
        return TForwardProxyAnswer::OtherListener;
    case TExchange::Refused:
        break;
    }
    return TForwardProxyAnswer::NoListener;
}

TForwardProxyStart StartForwardProxyForBrowser(const TForwardProxyChildSettings& aSettings,
                                               std::chrono::milliseconds aTimeout) {
    TForwardProxyStart start;
    const QString direct = QStringLiteral("; web pages are loaded without the forward proxy.");
    try {
        start.Child = std::make_unique<TForwardProxyChild>(aSettings, NewControlToken());
    } catch (const std::exception& e) {
        start.Problem = ExceptionMessage(e);
        Logger().Warning(start.Problem + direct);
        return start;
    }
    TForwardProxyChild& child = *start.Child;
    switch (CheckForwardProxyAnswers(child, aTimeout)) {
    case TForwardProxyAnswer::OwnChild:
        start.BrowserProxy = ForwardProxyAddress(child.Port());
        Logger().Info(QStringLiteral("Forward proxy: the program's own forward proxy answers on ") +
                      start.BrowserProxy);
        return start;
    case TForwardProxyAnswer::OtherListener:
        start.Problem = QStringLiteral("Another program answers on %1, not this program's forward proxy")
                            .arg(ForwardProxyAddress(child.Port()));
        break;
    case TForwardProxyAnswer::NoListener:
        start.Problem =
            QStringLiteral("The forward proxy does not answer on %1").arg(ForwardProxyAddress(child.Port()));
        break;
    }
    // A child that serves nobody is ended and reaped now, not left a zombie until the program ends.
    if (!child.Terminate(kEndWait)) {
        ::kill(static_cast<pid_t>(child.Pid()), SIGKILL);
        child.Terminate(kEndWait);
    }
    if (const std::optional<int> exitCode = child.ExitCode(); exitCode && *exitCode != 128 + SIGTERM) {
        start.Problem += QStringLiteral(" (it ended with exit code %1)").arg(*exitCode);
    }
    Logger().Warning(start.Problem + direct);
    return start;
}
