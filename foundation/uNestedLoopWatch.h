// The window thread never handles events (a modal window, the busy dialog, a processEvents loop)
// while it holds a lock: a worker that waits for that lock would stall, and if the window thread then
// waits for something that worker holds, the program freezes. This watch sees the application's
// event loop wake up or go to sleep on its thread and reports any lock that thread holds then.
#pragma once

#include <QStringList>
#include <functional>

// Called on the watched thread with the names of the locks it holds, outermost first.
using TNestedLoopViolation = std::function<void(const QStringList& aHeldLocks)>;

// Starts watching the application's own thread (its event dispatcher must exist). Once is enough;
// later calls change nothing.
void WatchNestedLoops();
// Replaces what a violation does (by default: one log line for each set of locks). Empty restores it.
void SetNestedLoopViolationHandler(TNestedLoopViolation aHandler);
