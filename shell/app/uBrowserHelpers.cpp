/*
 * Finds QtWebEngineProcess helpers below a root process by reading /proc, and ends them at exit.
 * RunningBrowserHelpers maps each pid to its parent from /proc/<pid>/stat and walks each process's
 * ancestors up to the root. EndBrowserHelperProcesses polls it every 20 ms until only zygotes
 * remain or the grace period runs out. It then sends SIGKILL to what is left.
 */
#include "uBrowserHelpers.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

std::vector<TBrowserHelper> RunningBrowserHelpers(pid_t aRoot) {
    QMap<pid_t, pid_t> parents;
    QMap<pid_t, QByteArray> commands;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(name.toInt(&number));
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        QFile command(QStringLiteral("/proc/") + name + QStringLiteral("/cmdline"));
        if (!stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces and brackets, the last ')' ends it.
        const QByteArray line = stat.readAll();
        // Skipping ')' and the space after it leaves the state as fields[0] and the parent pid as
        // fields[1]. Example: "12 (a) b) S 1 ..." becomes "S 1 ...", so the parent is 1.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) {
            parents.insert(pid, static_cast<pid_t>(fields[1].toInt()));
            // A zombie's command line is empty.
            commands.insert(pid, command.readAll());
        }
    }
    std::vector<TBrowserHelper> helpers;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        pid_t up = it.value();
        // At most 16 steps up. The walk stops at pid 1, at a pid missing from the map (value's
        // default of 0) or at the root, so deeper descendants are not counted.
        for (int depth = 0; depth < 16 && up > 1 && up != aRoot; ++depth) {
            up = parents.value(up, 0);
        }
        const QByteArray& command = commands[it.key()];
        if (up == aRoot && command.contains("QtWebEngineProcess")) {
            // A renderer forked by a zygote keeps the zygote's command line: only the zygote is the
            // root's own child.
            helpers.push_back({it.key(), it.value() == aRoot && command.contains("--type=zygote")});
        }
    }
    return helpers;
}

void EndBrowserHelperProcesses(std::chrono::milliseconds aGrace) {
    const pid_t self = ::getpid();
    const auto until = std::chrono::steady_clock::now() + aGrace;
    std::vector<TBrowserHelper> helpers = RunningBrowserHelpers(self);
    // The others first: a renderer whose zygote is stopped leaves this process's tree.
    for (;;) {
        const bool others = std::any_of(helpers.cbegin(), helpers.cend(),
                                        [](const TBrowserHelper& aHelper) { return !aHelper.Zygote; });
        if (!others) {
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            for (const TBrowserHelper& helper : helpers) {
                // Only the non-zygote helpers still running past the deadline are named and
                // stopped.
                if (!helper.Zygote) {
                    std::fprintf(stderr,
                                 "Quorvane: a browser helper process (%d) did not end, it is stopped\n",
                                 static_cast<int>(helper.Pid));
                    ::kill(helper.Pid, SIGKILL);
                }
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        helpers = RunningBrowserHelpers(self);
    }
    // Zygotes are stopped whether the loop ended at the deadline or because no other helpers
    // remained.
    for (const TBrowserHelper& helper : helpers) {
        if (helper.Zygote) {
            ::kill(helper.Pid, SIGKILL);
        }
    }
}
