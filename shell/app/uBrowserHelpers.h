// The browser's helper processes (Qt WebEngine's QtWebEngineProcess) below this one, and how the
// program's exit ends them.
#pragma once

#include <chrono>
#include <sys/types.h>
#include <vector>

struct TBrowserHelper {
    pid_t Pid = 0;
    // A zygote the browser started, a child of this process: it ends only when the channel to this
    // process closes, that is when this process has ended.
    bool Zygote = false;
};

// The helpers below aRoot that still run; a zombie (ended, not yet reaped) is not one.
std::vector<TBrowserHelper> RunningBrowserHelpers(pid_t aRoot);

// After the application object, and with it the browser's pages and profiles, has gone. A helper
// of a page ends with its page: one still running after aGrace was left by something that kept its
// page, and is named on the error output and stopped. The zygotes are stopped at once, without a
// word: they would only end with this process.
void EndBrowserHelperProcesses(std::chrono::milliseconds aGrace);
