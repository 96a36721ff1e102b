// The second process of the one-copy-per-user lock tests: tries the lock of the product and user
// given as its two arguments, in the runtime folder of its environment, and says what came of it:
// "PROBE acquired=<0|1>" and "PROBE message=<text>". It holds the lock only while it runs.
#include "uExceptions.h"
#include "uProgramMutex.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: lock_probe <product> <user>\n");
        return 2;
    }
    try {
        const auto result =
            AssertProgramUserMutex(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
        std::printf("PROBE acquired=%d\nPROBE message=%s\n", result.Acquired ? 1 : 0,
                    qPrintable(result.Message));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(ExceptionMessage(e)));
        return 1;
    }
    return 0;
}
