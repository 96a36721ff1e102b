// The second process of the one-copy lock tests: tries the lock of the product in the folders given
// (the user is the name the message falls back on) and says what came of it: "PROBE rule=<local|
// network|none>" (the lock rule it runs under, see lock_rule.cpp), "PROBE acquired=<0|1>",
// "PROBE refusal=<none|running|other-machine|unusable>", "PROBE machine=<name>" and
// "PROBE message=<text>". It holds the lock while it runs; with --hold it runs until its standard
// input closes. Each "--take-over <file>" names a lock file of another machine it may take over.
// "--uid <n>" runs it as account n (user and group n, no other groups; the caller is root), and
// "--barrier-fd <n>" makes it say "PROBE waiting" and wait until descriptor n, a pipe's end that
// other probes wait on too, reads its end, so that they all try the lock at once.
#include "uExceptions.h"
#include "uProgramMutex.h"

#include <QCoreApplication>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <grp.h>
#include <unistd.h>

namespace {
const char* RefusalName(TProgramMutexRefusal aRefusal) {
    switch (aRefusal) {
    case TProgramMutexRefusal::None:
        return "none";
    case TProgramMutexRefusal::Running:
        return "running";
    case TProgramMutexRefusal::OtherMachine:
        return "other-machine";
    case TProgramMutexRefusal::Unusable:
        return "unusable";
    }
    return "?";
}

// The lock rule the preloaded lock_rule library applies; "local" without it.
const char* LockRule() {
    using TRuleName = const char* (*)();
    const auto name = reinterpret_cast<TRuleName>(::dlsym(RTLD_DEFAULT, "qv_lock_rule"));
    return name != nullptr ? name() : "local";
}

// Becomes account aUid, group aUid, with no other groups.
bool RunAs(uint aUid) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(static_cast<gid_t>(aUid)) == 0 &&
           ::setuid(static_cast<uid_t>(aUid)) == 0;
}

// Waits until the pipe's writing end is closed.
void WaitAtBarrier(int aFd) {
    std::printf("PROBE waiting\n");
    std::fflush(stdout);
    char byte = 0;
    ssize_t read = 0;
    do {
        read = ::read(aFd, &byte, 1);
    } while (read > 0 || (read < 0 && errno == EINTR));
    ::close(aFd);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    bool hold = false;
    QStringList takeOver;
    int barrier = -1;
    bool valid = true;
    while (valid && !arguments.isEmpty() && arguments.first().startsWith(QStringLiteral("--"))) {
        const QString option = arguments.takeFirst();
        bool isNumber = true;
        if (option == QStringLiteral("--hold")) {
            hold = true;
        } else if (option == QStringLiteral("--take-over") && !arguments.isEmpty()) {
            takeOver << arguments.takeFirst();
        } else if (option == QStringLiteral("--uid") && !arguments.isEmpty()) {
            const uint uid = arguments.takeFirst().toUInt(&isNumber);
            if (isNumber && !RunAs(uid)) {
                std::perror("lock_probe: cannot change the account");
                return 2;
            }
        } else if (option == QStringLiteral("--barrier-fd") && !arguments.isEmpty()) {
            barrier = arguments.takeFirst().toInt(&isNumber);
        } else {
            valid = false;
        }
        valid = valid && isNumber;
    }
    if (!valid || arguments.size() < 3) {
        std::fprintf(stderr,
                     "usage: lock_probe [--hold] [--take-over <file>]... [--uid <n>] [--barrier-fd <n>] "
                     "<product> <user> <folder>...\n");
        return 2;
    }
    if (barrier >= 0) {
        WaitAtBarrier(barrier);
    }
    try {
        const auto result = AssertProgramUserMutex(arguments[0], arguments[1], arguments.mid(2), takeOver);
        std::printf(
            "PROBE rule=%s\nPROBE acquired=%d\nPROBE refusal=%s\nPROBE machine=%s\nPROBE message=%s\n",
            LockRule(), result.Acquired ? 1 : 0, RefusalName(result.Refusal), qPrintable(result.Machine),
            qPrintable(result.Message));
        std::fflush(stdout);
        if (hold) {
            while (std::fgetc(stdin) != EOF) {
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(ExceptionMessage(e)));
        return 1;
    }
    return 0;
}
