/*
 * Keeps a copy of the process arguments behind a mutex, with a counter that is raised on each
 * replacement. Switch and value lookups work on a fresh copy each time.
 */
#include "uCommandLine.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex gArgsMutex;
std::atomic<quint64> gArgsGeneration{1};
QStringList& Args() {
    static QStringList args;
    return args;
}
} // namespace

void SetCommandLineArgs(int argc, const char* const* argv) {
    QStringList args;
    // The loop starts at 1 to drop the program name. Arguments are decoded with the local 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    SetCommandLineArgs(args);
}

void SetCommandLineArgs(const QStringList& aArgs) {
    const std::lock_guard lock(gArgsMutex);
    Args() = aArgs;
    // The counter is raised under the same lock as the copy, so a reader that sees the new number
    // will read the new arguments.
    gArgsGeneration.fetch_add(1);
}

quint64 CommandLineGeneration() {
    return gArgsGeneration.load();
}

QStringList CommandLineArgs() {
    const std::lock_guard lock(gArgsMutex);
    return Args();
}

bool IsCommandLineSwitchAvailable(const QString& aSwitch, bool aIgnoreCase) {
    const Qt::CaseSensitivity cs = aIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const QString& arg : CommandLineArgs()) {
        if (arg.compare(aSwitch, cs) == 0) {
            return true;
        }
    }
    return false;
}

bool GetCommandLineParamValue(const QString& aName, bool aIgnoreCase, const QString& aSeparator,
                              QString& aValue) {
    aValue.clear();
    const Qt::CaseSensitivity cs = aIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QStringList args = CommandLineArgs();
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // With separator " ", the value is the next argument: "dataFile store.cur" gives
        // "store.cur". With "=", the argument "name=a=b" gives "a=b", because only the first
        // separator is cut off.
        if (aSeparator == QLatin1String(" ")) {
            if (arg.compare(aName, cs) == 0 && i + 1 < args.size()) {
                aValue = args.at(i + 1);
                return true;
            }
        } else if (arg.startsWith(aName + aSeparator, cs)) {
            aValue = arg.mid(aName.size() + aSeparator.size());
            return true;
        }
    }
    return false;
}

QString GetCommandLineParamValue(const QString& aName, bool aIgnoreCase, const QString& aSeparator) {
    QString value;
    GetCommandLineParamValue(aName, aIgnoreCase, aSeparator, value);
    return value;
}
