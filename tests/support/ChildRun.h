// Runs a piece of a test in a child process of its own, for a test that must see how much memory
// the piece takes (the child's resident peak is its own, not the test program's) or must survive a
// piece that would take all memory or never return.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <sys/resource.h>

// How the piece ended: its result when it returned, else that it hung (and was killed) or died of a
// signal; and the most the child's resident set grew above what it held when the piece began.
struct TChildRun {
    bool Returned = false;
    bool Hung = false;
    int Signal = 0;
    QString Result;
    qint64 PeakGrowth = -1; // bytes; -1 when it could not be measured
};

// Runs aBody in a forked child and waits for it at most aPatience (a safety net far above its own
// time). With aMemoryCap the child's address space is capped, so a fault that would take all memory
// fails there (not in a sanitizer build, whose shadow memory needs more than any cap). The child
// only runs aBody: threads of the test program do not run in it.
TChildRun RunInChild(const std::function<QString()>& aBody, std::chrono::milliseconds aPatience,
                     rlim_t aMemoryCap = 0);
