#include "uSynchronizator.h"

#include "uExceptions.h"
#include "uLogger.h"
#include "uShutdown.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <thread>

namespace {
constexpr std::chrono::milliseconds kTickInterval(1);
constexpr std::chrono::milliseconds kWaitStep(2);

std::mutex gInstanceMutex;
// Never freed: detached worker threads may still reach it while the process ends. What it holds
// on the UI thread goes with the application object.
TSynchronizator* gInstance = nullptr;
} // namespace

TSynchronizator& TSynchronizator::GetInstance() {
    const std::lock_guard lock(gInstanceMutex);
    if (gInstance == nullptr) {
        gInstance = new TSynchronizator();
        const std::lock_guard queueLock(gInstance->fMutex);
        gInstance->EnsureDrainer_();
    }
    return *gInstance;
}

TSynchronizator& Synch() {
    return TSynchronizator::GetInstance();
}
TSynchronizator& Synchronizator() {
    return TSynchronizator::GetInstance();
}

bool IsUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

QObject* TSynchronizator::EnsureDrainer_() {
    if (fDrainer == nullptr) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            return nullptr;
        }
        // Made on whatever thread asks first, then handed to the UI thread, which runs it.
        fDrainer = std::make_unique<QObject>();
        fTimer = new QTimer(fDrainer.get()); // owned by the drainer
        fTimer->setSingleShot(true);
        fTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(fTimer, &QTimer::timeout, fDrainer.get(), [this] { Tick(); });
        if (fDrainer->thread() != app->thread()) {
            fDrainer->moveToThread(app->thread());
        }
        qAddPostRoutine(&TSynchronizator::OnApplicationDestroyed);
    }
    return fDrainer.get();
}

void TSynchronizator::OnApplicationDestroyed() {
    TSynchronizator* instance = nullptr;
    {
        const std::lock_guard lock(gInstanceMutex);
        instance = gInstance;
    }
    if (instance != nullptr) {
        instance->ApplicationDestroyed();
    }
}

// The UI thread is going: queued calls can no longer run, and workers still waiting for a blocking
// call get an error instead of waiting for ever.
void TSynchronizator::ApplicationDestroyed() {
    std::unique_ptr<QObject> drainer;
    std::deque<TSyncObject> dropped;
    std::deque<std::shared_ptr<TBlockingCall>> waiting;
    {
        const std::lock_guard lock(fMutex);
        drainer = std::move(fDrainer);
        fTimer = nullptr;
        fNextTickAt = -1;
        dropped.swap(fQueue);
        waiting.swap(fBlockingCalls);
        const auto error = std::make_exception_ptr(
            Exception(QStringLiteral("The user interface thread ended before the call could run.")));
        for (const auto& call : waiting) {
            call->Error = error;
            call->Done = true;
        }
    }
    fBlockingDone.notify_all();
}

void TSynchronizator::SynchronizeBlocking(const TSyncProcedure& aProc, const QString& aParams) {
    SynchronizeBlocking(std::function<void()>([&aProc, &aParams] { aProc(aParams); }));
}

void TSynchronizator::SynchronizeBlocking(const std::function<void()>& aProc) {
    if (IsUiThread()) {
        aProc();
        return;
    }
    auto call = std::make_shared<TBlockingCall>();
    call->Proc = aProc;
    {
        std::unique_lock lock(fMutex);
        QObject* drainer = EnsureDrainer_();
        if (drainer == nullptr) {
            lock.unlock();
            aProc();
            return;
        }
        fBlockingCalls.push_back(call);
        // The posted calls capture nothing: what they hold is written here and read on the window
        // thread behind Qt's own queue lock, which the thread checker cannot see; the instance is
        // found again there under a lock it does see.
        QMetaObject::invokeMethod(
            drainer, [] { Synch().ProcessBlockingCalls(); }, Qt::QueuedConnection);
    }
    fBlockingPosted.notify_all();
    std::exception_ptr error;
    {
        std::unique_lock lock(fMutex);
        fBlockingDone.wait(lock, [&call] { return call->Done; });
        error = std::move(call->Error);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

void TSynchronizator::ProcessBlockingCalls() {
    if (!IsUiThread()) {
        return;
    }
    for (;;) {
        std::shared_ptr<TBlockingCall> call;
        {
            const std::lock_guard lock(fMutex);
            if (fBlockingCalls.empty()) {
                return;
            }
            call = std::move(fBlockingCalls.front());
            fBlockingCalls.pop_front();
        }
        std::exception_ptr error;
        try {
            call->Proc();
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(fMutex);
            call->Error = std::move(error);
            call->Done = true;
        }
        fBlockingDone.notify_all();
    }
}

void TSynchronizator::WaitForBlockingCall(std::chrono::milliseconds aTimeout) {
    std::unique_lock lock(fMutex);
    fBlockingPosted.wait_for(lock, std::max(aTimeout, std::chrono::milliseconds(0)),
                             [this] { return !fBlockingCalls.empty(); });
}

void TSynchronizator::SynchronizeNonBlocking(const QString& aName, const TSyncProcedure& aProc,
                                             const QString& aParams, qint64 aAfterMiliseconds,
                                             bool aPushToFront, bool aAddIfExists, bool aSearchFromBack,
                                             bool aRemoveIfExists) {
    // A replaced call is destroyed after the lock is left: what it captured may queue or log.
    std::optional<TSyncObject> removed;
    const auto sameName = [&aName](const TSyncObject& aCall) { return aCall.Name == aName; };
    const std::lock_guard lock(fMutex);
    if (aRemoveIfExists) {
        if (aSearchFromBack) {
            const auto found = std::find_if(fQueue.rbegin(), fQueue.rend(), sameName);
            if (found != fQueue.rend()) {
                removed = std::move(*found);
                fQueue.erase(std::next(found).base());
            }
        } else {
            const auto found = std::find_if(fQueue.begin(), fQueue.end(), sameName);
            if (found != fQueue.end()) {
                removed = std::move(*found);
                fQueue.erase(found);
            }
        }
    } else if (!aAddIfExists && std::any_of(fQueue.begin(), fQueue.end(), sameName)) {
        return;
    }
    const qint64 now = MonotonicMs();
    const qint64 after = std::max<qint64>(aAfterMiliseconds, 0);
    TSyncObject call{aName, aProc, aParams, now, after};
    if (aPushToFront) {
        fQueue.push_front(std::move(call));
    } else {
        fQueue.push_back(std::move(call));
    }
    ScheduleTick_(now + after);
}

void TSynchronizator::SynchronizeNonBlockingPushToBack(const QString& aName, const TSyncProcedure& aProc,
                                                       const QString& aParams, qint64 aAfterMiliseconds) {
    SynchronizeNonBlocking(aName, aProc, aParams, aAfterMiliseconds, false, true, true, false);
}

void TSynchronizator::ScheduleTick_(qint64 aDueAt) {
    if (fNextTickAt >= 0 && fNextTickAt <= aDueAt) {
        return;
    }
    QObject* drainer = EnsureDrainer_();
    if (drainer == nullptr) {
        return;
    }
    // Only a call due before the armed tick needs the timer moved, so a burst of calls posts once.
    fNextTickAt = aDueAt;
    // Captures nothing, as the blocking calls' post does.
    QMetaObject::invokeMethod(
        drainer, [] { Synch().Rearm(); }, Qt::QueuedConnection);
}

qint64 TSynchronizator::NextTickDelay_(qint64 aNow) {
    if (fQueue.empty()) {
        fNextTickAt = -1;
        return -1;
    }
    qint64 firstDue = std::numeric_limits<qint64>::max();
    for (const TSyncObject& call : fQueue) {
        firstDue = std::min(firstDue, call.AfterMiliseconds == 0 ? call.TickCount
                                                                 : call.TickCount + call.AfterMiliseconds);
    }
    const qint64 delay = std::max<qint64>(firstDue - aNow, 0);
    fNextTickAt = aNow + delay;
    return delay;
}

// On the UI thread: arms the timer for the first due call after a sooner call was queued.
void TSynchronizator::Rearm() {
    QTimer* timer = nullptr;
    qint64 delay = -1;
    {
        const std::lock_guard lock(fMutex);
        timer = fTimer;
        delay = NextTickDelay_(MonotonicMs());
    }
    if (timer == nullptr) {
        return;
    }
    if (delay < 0) {
        timer->stop();
    } else {
        timer->start(std::chrono::milliseconds(delay));
    }
}

// One tick on the UI thread: runs at most one due call. The timer is armed again before the call
// runs (a new timer registration), so the queue keeps draining while a call runs an event loop of
// its own, such as a modal window.
void TSynchronizator::Tick() {
    const qint64 now = MonotonicMs();
    std::optional<TSyncObject> call;
    QTimer* timer = nullptr;
    qint64 delay = -1;
    {
        const std::lock_guard lock(fMutex);
        const auto due = std::find_if(fQueue.begin(), fQueue.end(),
                                      [now](const TSyncObject& aCall) { return aCall.IsDue(now); });
        if (due != fQueue.end()) {
            call = std::move(*due);
            fQueue.erase(due);
        }
        timer = fTimer;
        delay = NextTickDelay_(now);
        if (delay >= 0) {
            // Never two calls in one tick, however many are due.
            delay = std::max<qint64>(delay, kTickInterval.count());
            fNextTickAt = now + delay;
        }
    }
    if (timer != nullptr) {
        if (delay < 0) {
            timer->stop();
        } else {
            timer->start(std::chrono::milliseconds(delay));
        }
    }
    if (!call || IsApplicationTerminating()) {
        return;
    }
    try {
        call->Proc(call->Params);
    } catch (...) {
        Logger().Error(
            QStringLiteral("The queued call %1 failed: %2").arg(call->Name, CurrentExceptionMessage()));
    }
}

QStringList TSynchronizator::ClearQueue() {
    // Destroyed after the lock is left: what the calls captured may queue or log as it goes.
    std::deque<TSyncObject> dropped;
    {
        const std::lock_guard lock(fMutex);
        dropped.swap(fQueue);
    }
    QStringList names;
    names.reserve(static_cast<qsizetype>(dropped.size()));
    for (const TSyncObject& call : dropped) {
        names << call.Name;
    }
    return names;
}

int TSynchronizator::QueueCount() const {
    const std::lock_guard lock(fMutex);
    return static_cast<int>(fQueue.size());
}

bool WaitOnUiThread(const std::function<bool()>& aCondition,
                    std::optional<std::chrono::milliseconds> aTimeout) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const auto remaining = [&]() -> milliseconds {
        if (!aTimeout) {
            return kWaitStep;
        }
        return std::max(duration_cast<milliseconds>(*aTimeout - (steady_clock::now() - start)),
                        milliseconds(0));
    };
    const bool onUiThread = IsUiThread();
    for (;;) {
        if (aCondition()) {
            return true;
        }
        if (aTimeout && steady_clock::now() - start >= *aTimeout) {
            return false;
        }
        const milliseconds step = std::min(kWaitStep, remaining());
        if (onUiThread) {
            TSynchronizator& synch = Synch();
            synch.ProcessBlockingCalls();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (aCondition()) {
                return true;
            }
            synch.WaitForBlockingCall(step);
        } else {
            std::this_thread::sleep_for(step);
        }
    }
}
