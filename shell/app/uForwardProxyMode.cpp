#include "uForwardProxyMode.h"

#include "uExceptions.h"
#include "uForwardProxy.h"
#include "uLogger.h"
#include "uProcessMode.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The program writes the token as soon as the process exists; a longer wait means it never will.
constexpr std::chrono::seconds kControlTokenWait{5};
constexpr qsizetype kMaxControlTokenLength = 1024;

// An early end: the reason goes to the log and to standard error, where the program that started
// the process (or the user at a terminal) sees it.
int Fail(int aExitCode, const QString& aMessage) {
    Logger().Error(QStringLiteral("Forward proxy: ") + aMessage);
    std::fprintf(stderr, "Quorvane forward proxy: %s\n", aMessage.toLocal8Bit().constData());
    return aExitCode;
}

QString BindFailure(const EForwardProxyBindError& aError, quint16 aPort) {
    const QString where = ForwardProxyAddress(aPort);
    if (aError.Errno() == EADDRINUSE) {
        return QStringLiteral("%1 is already in use (another forward proxy may be running).").arg(where);
    }
    return QStringLiteral("cannot listen on %1: %2.")
        .arg(where, QString::fromLocal8Bit(std::strerror(aError.Errno())));
}

// Standard input that the starting program holds open: its end of the stream comes when that
// program ends, however it ends.
bool IsPipeOrSocket(int aFd) {
    struct stat info {};
    return ::fstat(aFd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

// Standard input is the socket the program hands over (a pipe or a terminal cannot carry a reply):
// the process can tell the program which port it listens on.
bool TellsStarterItsPort() {
    struct stat info {};
    return ::fstat(STDIN_FILENO, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Tells the program that started it that this process holds the port.
void ReportListening(quint16 aPort) {
    if (!TellsStarterItsPort()) {
        return;
    }
    const QByteArray line = kForwardProxyListeningLine + QByteArray::number(aPort) + '\n';
    if (::send(STDIN_FILENO, line.constData(), static_cast<std::size_t>(line.size()), MSG_NOSIGNAL) < 0) {
        Logger().Debug(
            QStringLiteral("Forward proxy: the program that started it cannot be told that it listens"));
    }
}
} // namespace

QByteArray ReadControlTokenLine(int aFd, std::chrono::milliseconds aTimeout) {
    QByteArray line;
    if (::isatty(aFd)) {
        return line;
    }
    const auto deadline = std::chrono::steady_clock::now() + aTimeout;
    // One byte at a time, so nothing after the line is taken from the stream.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd item{aFd, POLLIN, 0};
        const int ready = ::poll(&item, 1, static_cast<int>(std::min<qint64>(left.count(), INT_MAX)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        char c = 0;
        const ssize_t n = ::read(aFd, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0 || c == '\n' || line.size() >= kMaxControlTokenLength) {
            break;
        }
        line.append(c);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

int RunForwardProxyMode(char* aProgramPath) {
    // Blocked before any thread exists, so every thread inherits the mask: the stop signals are
    // read from a descriptor on the main loop, never handled inside a thread that holds a lock.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const TForwardProxyModeOptions options = ReadForwardProxyModeOptions();
    if (options.ProxiesFile.isEmpty()) {
        return Fail(kForwardProxyExitFailed,
                    QStringLiteral("no proxies file was given (--proxiesFile=<store file>)."));
    }
    // Only the program name reaches Qt: the proxy's own switches are not Qt's to read.
    int qtArgc = 1;
    char* qtArgv[] = {aProgramPath, nullptr};
    QCoreApplication app(qtArgc, qtArgv);

    Logger().SetFilename(ForwardProxyLogFileName(options.ProxiesFile));
    Logger().Debug(QStringLiteral("Forward proxy: START"));
    Logger().Debug(QStringLiteral("Forward proxy: TTL=") + QString::number(options.ProxyTtlSeconds));
    const bool watchStarter = IsPipeOrSocket(STDIN_FILENO);
    const QByteArray token = ReadControlTokenLine(STDIN_FILENO, kControlTokenWait);
    if (token.isEmpty()) {
        Logger().Warning(
            QStringLiteral("Forward proxy: no control token was given; every control request is refused."));
    }
    const auto start = [&options, &token](quint16 aPort) {
        return std::make_unique<TForwardProxySynapse>(options.ProxiesFile, aPort, options.ProxyTtlSeconds,
                                                      QString::fromUtf8(token));
    };
    std::unique_ptr<TForwardProxySynapse> proxy;
    try {
        try {
            proxy = start(options.Port);
        } catch (const EForwardProxyBindError& e) {
            // Another copy of the program (on another data folder) serves its own browser there. A
            // free port serves this one as well, when the program that started this process hears
            // which one it is; nobody else would.
            if (e.Errno() != EADDRINUSE || !TellsStarterItsPort()) {
                throw;
            }
            proxy = start(0);
            Logger().Info(QStringLiteral("Forward proxy: %1 is in use; listening on %2 instead")
                              .arg(ForwardProxyAddress(options.Port), ForwardProxyAddress(proxy->Port())));
        }
    } catch (const EForwardProxyBindError& e) {
        return Fail(kForwardProxyExitPortInUse, BindFailure(e, options.Port));
    } catch (const std::exception& e) {
        return Fail(kForwardProxyExitFailed, QStringLiteral("cannot start: ") + ExceptionMessage(e));
    }
    Logger().Debug(QStringLiteral("Forward proxy: STARTED"));
    ReportListening(proxy->Port());

    const auto stop = [&proxy, &app](const QString& aReason) {
        Logger().Debug(QStringLiteral("Forward proxy: stopping: ") + aReason);
        proxy->RequestStop();
        app.quit();
    };
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        return Fail(kForwardProxyExitFailed, QStringLiteral("cannot watch for stop signals: ") +
                                                 QString::fromLocal8Bit(std::strerror(errno)));
    }
    QSocketNotifier onSignal(signalFd, QSocketNotifier::Read);
    QObject::connect(&onSignal, &QSocketNotifier::activated, &app, [&stop, signalFd] {
        signalfd_siginfo info{};
        if (::read(signalFd, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) {
            stop(QStringLiteral("signal ") + QString::number(info.ssi_signo));
        }
    });
    std::unique_ptr<QSocketNotifier> onStarterEnded;
    if (watchStarter) {
        onStarterEnded = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(onStarterEnded.get(), &QSocketNotifier::activated, &app, [&stop, &onStarterEnded] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                onStarterEnded->setEnabled(false);
                stop(QStringLiteral("the program that started it has ended"));
            }
        });
    }
    app.exec();
    Logger().Debug(QStringLiteral("Forward proxy: FINISH"));
    onStarterEnded.reset();
    onSignal.setEnabled(false);
    ::close(signalFd);
    proxy.reset();
    return kForwardProxyExitOk;
}
