// The second process of the one-copy lock tests: tries the lock of the product in the folders given
// (the user is the name the message falls back on) and says what came of it: "PROBE acquired=<0|1>",
// "PROBE refusal=<none|running|other-machine|unusable>", "PROBE machine=<name>" and
// "PROBE message=<text>". It holds the lock while it runs; with --hold it runs until its standard
// input closes. Each "--take-over <file>" names a lock file of another machine it may take over.
#include "uExceptions.h"
#include "uProgramMutex.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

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
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    bool hold = false;
    QStringList takeOver;
    while (!arguments.isEmpty() && arguments.first().startsWith(QStringLiteral("--"))) {
        const QString option = arguments.takeFirst();
        if (option == QStringLiteral("--hold")) {
            hold = true;
        } else if (option == QStringLiteral("--take-over") && !arguments.isEmpty()) {
            takeOver << arguments.takeFirst();
        } else {
            arguments.clear();
        }
    }
    if (arguments.size() < 3) {
        std::fprintf(stderr,
                     "usage: lock_probe [--hold] [--take-over <file>]... <product> <user> <folder>...\n");
        return 2;
    }
    try {
        const auto result = AssertProgramUserMutex(arguments[0], arguments[1], arguments.mid(2), takeOver);
        std::printf("PROBE acquired=%d\nPROBE refusal=%s\nPROBE machine=%s\nPROBE message=%s\n",
                    result.Acquired ? 1 : 0, RefusalName(result.Refusal), qPrintable(result.Machine),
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
