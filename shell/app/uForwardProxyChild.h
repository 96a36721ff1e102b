// The windowed program's forward-proxy child: started from the program's own file with an argument
// list, handed the per-run control token on its standard input, which stays open for the life of
// the program so that the child ends when the program does; and the check that the proxy answering
// on the port is this child before the browser is pointed at it.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QSocketNotifier;

struct TForwardProxyChildSettings {
    // The program file to start; the running program's own when empty.
    QString Program;
    // The store file whose proxies the child serves; made absolute.
    QString ProxiesFile;
    quint32 ProxyTtlSeconds = 60;
    // 0: ForwardProxyPort(). Another port reaches the child through QV_FORWARD_PROXY_PORT.
    quint16 Port = 0;
};

// A new random control token: 32 random bytes from the system's source, in hex.
QString NewControlToken();

class TForwardProxyChild {
public:
    // Starts the child and writes aControlToken to its standard input; raises when it cannot start.
    TForwardProxyChild(const TForwardProxyChildSettings& aSettings, const QString& aControlToken);
    // Closes the child's standard input, which ends it; waits a little for it, then ends it.
    ~TForwardProxyChild();
    TForwardProxyChild(const TForwardProxyChild&) = delete;
    TForwardProxyChild& operator=(const TForwardProxyChild&) = delete;

    qint64 Pid() const { return fPid; }
    // The port asked for until the child says where it listens: there, or on the free port it took
    // because another copy of the program holds the one asked for.
    quint16 Port() const { return fPort; }
    quint32 ProxyTtlSeconds() const { return fProxyTtlSeconds; }
    // The token the program's control requests carry in "X-Control-Token".
    const QString& ControlToken() const { return fControlToken; }
    // The arguments it was started with, after the program file.
    const QStringList& Arguments() const { return fArguments; }

    // Waits until the child says it listens, and on which port (so no other process holds it);
    // false when it ends first or aDeadline passes.
    bool WaitUntilListening(std::chrono::steady_clock::time_point aDeadline);
    // Once it listens: when the child ends later (it crashed, someone stopped it), it is reaped at
    // once and aOnEnded gets its exit code, on this thread's event loop, while aContext lives.
    void WatchEnd(QObject* aContext, std::function<void(int aExitCode)> aOnEnded);
    bool IsRunning();
    // The exit code once it has ended by itself (128 + the signal when a signal ended it).
    std::optional<int> ExitCode();
    // Asks it to end (SIGTERM) and waits up to aTimeout; true when it has ended.
    bool Terminate(std::chrono::milliseconds aTimeout);

private:
    // Reaps the child when it has ended; true then.
    bool Reap(bool aWait);
    bool WaitEnded(std::chrono::milliseconds aTimeout);

    qint64 fPid = 0;
    int fStdIn = -1;
    quint16 fPort = 0;
    quint32 fProxyTtlSeconds = 0;
    QString fControlToken;
    QStringList fArguments;
    QByteArray fReplied; // what the child wrote back on its standard input so far
    bool fListening = false;
    std::optional<int> fExitCode;
    std::unique_ptr<QSocketNotifier> fEndWatch;
};

enum class TForwardProxyAnswer {
    OwnChild,      // the child answered a control request with its token
    OtherListener, // something else holds the port
    NoListener     // nothing listens: the child ended, or it did not listen in time
};

// Waits up to aTimeout until the child says it listens, then sends the control request
// "/setProxyTtl?<its TTL>" (which changes nothing) with the child's token: the child's own proxy
// has bound the port and answers "OK".
TForwardProxyAnswer CheckForwardProxyAnswers(TForwardProxyChild& aChild, std::chrono::milliseconds aTimeout);

struct TForwardProxyStart {
    // Kept for the life of the program; empty when it could not be started.
    std::unique_ptr<TForwardProxyChild> Child;
    // "127.0.0.1:<port>" when the child answers; empty when the browser has no forward proxy.
    QString BrowserProxy;
    // Why it has none.
    QString Problem;
};

// The program's start-up step: starts the child with a new token and checks that it answers (on
// the port asked for, or on a free one when another copy holds that). When it does not, the child
// is ended and reaped, and a warning says why the browser has no forward proxy.
TForwardProxyStart StartForwardProxyForBrowser(const TForwardProxyChildSettings& aSettings,
                                               std::chrono::milliseconds aTimeout = std::chrono::seconds(10));
