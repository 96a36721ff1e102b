/*
 * Runs a function in a forked child and reports whether it returned, hung past a deadline or died
 * by a signal, along with its string result and how far its resident memory grew. The child
 * measures its own memory through /proc/self files and sends the growth and then the result back
 * through a pipe. The parent reads that pipe under poll until the deadline, then reaps the child.
 */
#include "ChildRun.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 when it cannot be read.
qint64 StatusBytes(const char* aField) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(aField) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            // A line such as "VmRSS:   1234 kB" gives the kilobytes after the colon, so 1234
            // becomes 1263616 bytes.
            return line.mid(prefix.size()).trimmed().split(' ').front().toLongLong() * 1024;
        }
    }
    return -1;
}

// Starts the peak of the resident set afresh at what the process holds now.
bool ResetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs sets VmHWM back to the current resident size, so the later peak
    // covers only the body.
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

void WriteAll(int aFd, const QByteArray& aData) {
    qsizetype written = 0;
    while (written < aData.size()) {
        const ssize_t n = write(aFd, aData.constData() + written, size_t(aData.size() - written));
        // A failed write stops quietly, and the parent then parses whatever part arrived.
        if (n <= 0) {
            return;
        }
        written += n;
    }
}

} // namespace

TChildRun RunInChild(const std::function<QString()>& aBody, std::chrono::milliseconds aPatience,
                     rlim_t aMemoryCap) {
    TChildRun outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        return outcome;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Sanitizer builds leave the cap off because their runtimes reserve very large address
        // ranges.
        if (aMemoryCap > 0) {
            const rlimit cap{aMemoryCap, aMemoryCap};
            setrlimit(RLIMIT_AS, &cap);
        }
#endif
        const bool reset = ResetPeak();
        const qint64 base = StatusBytes("VmRSS");
        const QString result = aBody();
        const qint64 peak = StatusBytes("VmHWM");
        // Growth is -1 whenever the reset or either reading failed.
        const qint64 growth = reset && base >= 0 && peak >= 0 ? peak - base : -1;
        // The growth first, on a line of its own, then the result.
        WriteAll(fds[1], QByteArray::number(growth) + '\n' + result.toUtf8());
        _exit(0);
    }
    // The parent closes its write end so that read sees end of file once the child is gone.
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return outcome;
    }
    QByteArray answer;
    const auto deadline = std::chrono::steady_clock::now() + aPatience;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{fds[0], POLLIN, 0};
        // A deadline that has already passed counts as a hang without polling.
        const int ready = left.count() > 0 ? poll(&fd, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            outcome.Hung = true;
            kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break; // the child closed its end: it returned or died
        }
        answer.append(buffer, n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // After a kill, Returned and Signal keep their defaults.
    if (!outcome.Hung) {
        outcome.Returned = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        outcome.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    if (outcome.Returned) {
        const qsizetype split = answer.indexOf('\n');
        outcome.PeakGrowth = answer.left(split).toLongLong();
        outcome.Result = QString::fromUtf8(answer.mid(split + 1));
    }
    return outcome;
}
