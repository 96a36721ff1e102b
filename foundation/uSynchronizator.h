// The UI-thread call queue. Worker threads never touch windows: they either run a procedure on
// the UI thread and wait for it (a blocking call), or post a named call that the UI thread runs
// from a short timer; the name lets a sender drop or replace a call still waiting. There is one
// queue per process, reached through Synch(). Also the one wait that the UI thread uses for
// anything a worker must finish: it keeps running blocking calls while it waits.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class QTimer;

using TSyncProcedure = std::function<void(const QString& aParams)>;

// One queued call.
struct TSyncObject {
    QString Name; // compared exactly, case-sensitive
    TSyncProcedure Proc;
    QString Params;
    qint64 TickCount = 0;        // monotonic milliseconds when it was queued
    qint64 AfterMiliseconds = 0; // due this long after TickCount; 0 means at once

    bool IsDue(qint64 aNow) const { return AfterMiliseconds == 0 || aNow >= TickCount + AfterMiliseconds; }
};

class TSynchronizator {
public:
    static TSynchronizator& GetInstance();

    TSynchronizator(const TSynchronizator&) = delete;
    TSynchronizator& operator=(const TSynchronizator&) = delete;

    // Runs aProc(aParams) on the UI thread and returns when it has run; on the UI thread itself it
    // runs at once. An exception of aProc is raised again in the caller. Without an application
    // object there is no UI thread and the call runs on the calling thread.
    void SynchronizeBlocking(const TSyncProcedure& aProc, const QString& aParams);
    void SynchronizeBlocking(const std::function<void()>& aProc);

    // Queues a named call and returns at once. With aRemoveIfExists the first call of that name
    // (from the tail when aSearchFromBack) is dropped and the new one always added; otherwise,
    // with aAddIfExists false, the new call is dropped when one of that name is waiting.
    // A negative delay counts as 0.
    void SynchronizeNonBlocking(const QString& aName, const TSyncProcedure& aProc, const QString& aParams,
                                qint64 aAfterMiliseconds, bool aPushToFront, bool aAddIfExists,
                                bool aSearchFromBack, bool aRemoveIfExists);
    // Always appends.
    void SynchronizeNonBlockingPushToBack(const QString& aName, const TSyncProcedure& aProc,
                                          const QString& aParams, qint64 aAfterMiliseconds);

    // Drops every queued call without running it; the names of the calls dropped, in queue order.
    QStringList ClearQueue();
    int QueueCount() const;

    // Runs, on the UI thread, the blocking calls that workers are waiting for. The UI thread's
    // waits call it; elsewhere it does nothing.
    void ProcessBlockingCalls();
    // Sleeps until a worker posts a blocking call or aTimeout passes.
    void WaitForBlockingCall(std::chrono::milliseconds aTimeout);

private:
    struct TBlockingCall {
        std::function<void()> Proc;
        std::exception_ptr Error;
        bool Done = false;
    };

    TSynchronizator() = default;
    QObject* EnsureDrainer_(); // under fMutex
    // Under fMutex: makes sure a tick comes no later than aDueAt (monotonic ms).
    void ScheduleTick_(qint64 aDueAt);
    // Under fMutex: the delay until the next tick, or -1 when the queue is empty.
    qint64 NextTickDelay_(qint64 aNow);
    void Rearm();
    void Tick();
    void ApplicationDestroyed();
    static void OnApplicationDestroyed();

    mutable std::mutex fMutex;
    std::deque<TSyncObject> fQueue;
    qint64 fNextTickAt = -1; // when the armed tick fires; -1 while the timer is off
    std::deque<std::shared_ptr<TBlockingCall>> fBlockingCalls;
    std::condition_variable fBlockingPosted;
    std::condition_variable fBlockingDone;
    // Live on the UI thread: the context of the posted calls, and the drain timer, which is
    // armed for the next due call and off while the queue is empty.
    std::unique_ptr<QObject> fDrainer;
    QTimer* fTimer = nullptr;
};

TSynchronizator& Synch();
TSynchronizator& Synchronizator();

// True on the thread of the application object.
bool IsUiThread();

// Waits until aCondition holds (true) or aTimeout passes (false; no time-out when none is given).
// On the UI thread it keeps running the blocking calls of workers and processing events, so a UI
// thread waiting for a worker that is itself inside a blocking call does not deadlock; on any other
// thread it sleeps between tests.
bool WaitOnUiThread(const std::function<bool()>& aCondition,
                    std::optional<std::chrono::milliseconds> aTimeout = std::nullopt);
