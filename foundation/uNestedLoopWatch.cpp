/*
 * Watches the application thread's event dispatcher. On each wake-up, and each time the dispatcher
 * is about to block, Check asks whether this thread holds any of the program's critical sections.
 * It reports the held lock names to an installed handler, or logs each distinct set of names once.
 * The shared state sits in one static TWatch behind its mutex.
 */
#include "uNestedLoopWatch.h"

#include "uLogger.h"
#include "uVCriticalSection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <mutex>

namespace {

struct TWatch {
    std::mutex Mutex;
    TNestedLoopViolation Handler;
    QSet<QString> Logged;
    bool Installed = false;
};

TWatch& Watch() {
    static TWatch watch;
    return watch;
}

void LogOnce(const QStringList& aHeldLocks) {
    const QString names = aHeldLocks.join(QStringLiteral(", "));
    {
        auto& watch = Watch();
        const std::lock_guard lock(watch.Mutex);
        if (watch.Logged.contains(names)) {
            return;
        }
        watch.Logged.insert(names);
    }
    // Logged after the watch mutex is released, so logging, which takes its own lock, never runs
    // with the watch held.
    Logger().Debug(QStringLiteral("Events handled while the window thread holds: ") + names);
}

void Check() {
    if (!ThisThreadHoldsLocks()) {
        return;
    }
    const QStringList held = LocksHeldByThisThread();
    TNestedLoopViolation handler;
    {
        auto& watch = Watch();
        const std::lock_guard lock(watch.Mutex);
        // The handler is copied out and called after the mutex is released, so a handler can
        // itself install a new handler without deadlocking.
        handler = watch.Handler;
    }
    if (handler) {
        handler(held);
    } else {
        LogOnce(held);
    }
}

} // namespace

void WatchNestedLoops() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
    if (dispatcher == nullptr) {
        return;
    }
    {
        auto& watch = Watch();
        const std::lock_guard lock(watch.Mutex);
        // A second call connects nothing, so each dispatcher signal runs Check only once.
        if (watch.Installed) {
            return;
        }
        watch.Installed = true;
    }
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, &Check, Qt::DirectConnection);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, &Check,
                     Qt::DirectConnection);
}

void SetNestedLoopViolationHandler(TNestedLoopViolation aHandler) {
    auto& watch = Watch();
    const std::lock_guard lock(watch.Mutex);
    watch.Handler = std::move(aHandler);
}
