// The second process of the one-copy lock tests: tries the lock of the product in the folders given
// (the user is the name the message falls back on) and says what came of it: "PROBE acquired=<0|1>"
// and "PROBE message=<text>". It holds the lock while it runs; with --hold it runs until its
// standard input closes.
#include "uExceptions.h"
#include "uProgramMutex.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool hold = !arguments.isEmpty() && arguments.first() == QStringLiteral("--hold");
    if (hold) {
        arguments.removeFirst();
    }
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: lock_probe [--hold] <product> <user> <folder>...\n");
        return 2;
    }
    try {
        const auto result = AssertProgramUserMutex(arguments[0], arguments[1], arguments.mid(2));
        std::printf("PROBE acquired=%d\nPROBE message=%s\n", result.Acquired ? 1 : 0,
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
