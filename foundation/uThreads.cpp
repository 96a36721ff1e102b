/*
 * Implements the thread base and its two simple kinds. StartBody launches a std::thread whose body
 * passes through Run_, which records the thread's id, logs any exception, then sets fFinished and
 * wakes every waiter. Terminate, the destroying flag set by EndThread, SleepUnlessTerminated and
 * WaitFor share one mutex and condition variable, so a stop request cuts a sleep short at once.
 * EndThread joins the thread, or detaches it when it runs on that thread. TSimpleThread gives
 * itself to StartBody as the keep-alive handle, and TThreadedTimer loops on its interval until
 * stopped.
 */
#include "uThreads.h"

#include "uExceptions.h"
#include "uLogger.h"
#include "uSynchronizator.h"

namespace {
// The TvThread whose body runs on each OS thread; Run_ sets it only for the body's duration, so
// elsewhere CurrentThread returns nullptr.
thread_local TvThread* tCurrentThread = nullptr;
// How often a paused timer (Interval 0 or less) checks its interval and the stop request again.
constexpr std::chrono::milliseconds kPausedTimerPoll(100);
} // namespace

TvThread::TvThread(const QString& aClassName)
    : fClassName(aClassName)
    , fThreadCriticalSection(aClassName + QStringLiteral(" CriticalSection")) {}

TvThread::~TvThread() {
    EndThread();
}

TvThread* TvThread::CurrentThread() {
    return tCurrentThread;
}

void TvThread::Start() {
    StartBody([this] { Execute(); });
}

void TvThread::StartBody(std::function<void()> aBody, std::shared_ptr<void> aKeepAlive) {
    const std::lock_guard lock(fJoinMutex);
    // exchange reads and sets the flag in one step, so two concurrent Start calls cannot both
    // launch a thread; the second throws.
    if (fStarted.exchange(true)) {
        throw Exception(QStringLiteral("The thread %1 was already started.").arg(fClassName));
    }
    const bool detach = aKeepAlive != nullptr;
    // The keep-alive handle moves into the lambda, so the running thread can hold the last
    // reference to the object.
    std::thread thread([this, body = std::move(aBody), keepAlive = std::move(aKeepAlive)]() mutable {
        Run_(body);
        // When this was the last handle, the object goes here, on its own thread.
        keepAlive.reset();
    });
    if (detach) {
        // A detached thread is never joined; WaitFor then relies on fFinished alone, as fThread
        // stays empty.
        thread.detach();
    } else {
        fThread = std::move(thread);
    }
}

// The thread boundary: nothing that the body throws may end the process.
void TvThread::Run_(const std::function<void()>& aBody) {
    // Stored before the body runs, so WaitFor and EndThread can tell that they were called on this
    // very thread.
    fThreadId = std::this_thread::get_id();
    tCurrentThread = this;
    try {
        aBody();
    } catch (...) {
        Logger().Error(QStringLiteral("The thread %1 ended with an exception: %2")
                           .arg(fClassName, CurrentExceptionMessage()));
    }
    tCurrentThread = nullptr;
    {
        // Set under the wake mutex so a waiter between its predicate check and its wait cannot
        // miss the notify below.
        const std::lock_guard lock(fWakeMutex);
        fFinished = true;
    }
    fWake.notify_all();
}

void TvThread::Terminate() {
    {
        const std::lock_guard lock(fWakeMutex);
        fIsTerminated = true;
    }
    fWake.notify_all();
}

bool TvThread::SleepUnlessTerminated(std::chrono::milliseconds aDuration) {
    std::unique_lock lock(fWakeMutex);
    // wait_for returns the predicate's value, so the result is true only when the time ran out
    // unstopped; a negative duration becomes zero, which returns at once.
    return !fWake.wait_for(lock, std::max(aDuration, std::chrono::milliseconds(0)),
                           [this] { return Terminated(); });
}

void TvThread::WaitFor() {
    if (!fStarted.load()) {
        return;
    }
    // A thread waiting for its own end would never return.
    if (fThreadId.load() == std::this_thread::get_id()) {
        throw Exception(QStringLiteral("The thread %1 cannot wait for itself.").arg(fClassName));
    }
    if (IsUiThread()) {
        // Waiting this way keeps UI-thread calls running, so a worker blocked on a UI-thread call
        // can still finish.
        WaitOnUiThread([this] { return fFinished.load(); });
    } else {
        std::unique_lock lock(fWakeMutex);
        fWake.wait(lock, [this] { return fFinished.load(); });
    }
    // Joined under fJoinMutex so this cannot race with StartBody storing fThread or with EndThread
    // detaching it.
    const std::lock_guard lock(fJoinMutex);
    if (fThread.joinable()) {
        fThread.join();
    }
}

void TvThread::EndThread() noexcept {
    {
        const std::lock_guard lock(fWakeMutex);
        // Makes Terminated true, so an Execute loop ends without a Terminate call.
        fDestroying = true;
    }
    fWake.notify_all();
    if (!fStarted.load()) {
        return;
    }
    if (fThreadId.load() == std::this_thread::get_id()) {
        // The last owner let go on the thread itself; it is ending already.
        const std::lock_guard lock(fJoinMutex);
        if (fThread.joinable()) {
            fThread.detach();
        }
        return;
    }
    try {
        // EndThread is noexcept and runs from destructors, so a failed wait is logged instead of
        // thrown.
        WaitFor();
    } catch (...) {
        Logger().Error(QStringLiteral("Waiting for the thread %1 failed: %2")
                           .arg(fClassName, CurrentExceptionMessage()));
    }
}

// ---- TSimpleThread

std::shared_ptr<TSimpleThread> TSimpleThread::Create() {
    // The private tag lets only Create construct, so every instance lives in a shared_ptr, as
    // shared_from_this in Start needs.
    return std::make_shared<TSimpleThread>(TPrivate{});
}

TSimpleThread::TSimpleThread(TPrivate)
    : TvThread(QStringLiteral("TSimpleThread")) {}

TSimpleThread::~TSimpleThread() {
    // Ends the thread before the fields its Execute uses are destroyed; the base destructor's
    // second call then finds it already ended.
    EndThread();
}

void TSimpleThread::Start() {
    StartBody([this] { Execute(); }, shared_from_this());
}

void TSimpleThread::Execute() {
    try {
        if (fExecuteMethod) {
            fExecuteMethod(fParams);
        }
    } catch (...) {
        QString message = CurrentExceptionMessage();
        if (message.isEmpty()) {
            // An empty value would read as "no exception".
            message = QStringLiteral("Unknown exception");
        }
        fParams.SetValue(QStringLiteral("exception"), message);
    }
    if (fOnFinishedMethod) {
        // Blocks until the UI thread has run it, so the async finisher comes after it.
        Synch().SynchronizeBlocking(fOnFinishedMethod);
    }
    if (fOnFinishedMethodAsync) {
        fOnFinishedMethodAsync(fParams);
    }
}

// ---- TThreadedTimer

TThreadedTimer::TThreadedTimer()
    : TvThread(QStringLiteral("TThreadedTimer")) {}

TThreadedTimer::~TThreadedTimer() {
    EndThread();
}

int TThreadedTimer::Interval() const {
    // The interval and the event are set from other threads while Execute reads them, so both go
    // through the thread's lock.
    const TVLock lock(ThreadCriticalSection());
    return fInterval;
}

void TThreadedTimer::SetInterval(int aInterval) {
    const TVLock lock(ThreadCriticalSection());
    fInterval = aInterval;
}

TThreadedTimer::TOnTimer TThreadedTimer::OnTimer() const {
    const TVLock lock(ThreadCriticalSection());
    return fOnTimer;
}

void TThreadedTimer::SetOnTimer(TOnTimer aOnTimer) {
    const TVLock lock(ThreadCriticalSection());
    fOnTimer = std::move(aOnTimer);
}

void TThreadedTimer::Execute() {
    while (!Terminated()) {
        // Read anew each round, so SetInterval takes effect from the next tick.
        const int interval = Interval();
        if (interval <= 0) {
            SleepUnlessTerminated(kPausedTimerPoll);
            continue;
        }
        // Copied under the lock and called after it is released, so the event does not hold the
        // lock and a replaced callback stays alive for this call.
        const TOnTimer onTimer = OnTimer();
        if (onTimer && !Terminated()) {
            try {
                onTimer(*this);
            } catch (...) {
                Logger().Error(QStringLiteral("The timer event failed: %1").arg(CurrentExceptionMessage()));
            }
        }
        // The interval counts from the end of the event: with 1000 ms and a 200 ms event, events
        // start about 1200 ms apart.
        SleepUnlessTerminated(std::chrono::milliseconds(interval));
    }
}
