#include "uSynchronizator.h"

#include "uExceptions.h"
#include "uLogger.h"
#include "uShutdown.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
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
        fDrainer = new QObject();
        if (fDrainer->thread() != app->thread()) {
            fDrainer->moveToThread(app->thread());
        }
        qAddPostRoutine(&TSynchronizator::OnApplicationDestroyed);
    }
    return fDrainer;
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
    QObject* drainer = nullptr;
    std::deque<TSyncObject> dropped;
    std::deque<std::shared_ptr<TBlockingCall>> waiting;
    {
        const std::lock_guard lock(fMutex);
        drainer = fDrainer;
        fDrainer = nullptr;
        fTickScheduled = false;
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
    delete drainer;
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
        QMetaObject::invokeMethod(
            drainer, [this] { ProcessBlockingCalls(); }, Qt::QueuedConnection);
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
    TSyncObject call{aName, aProc, aParams, MonotonicMs(), std::max<qint64>(aAfterMiliseconds, 0)};
    if (aPushToFront) {
        fQueue.push_front(std::move(call));
    } else {
        fQueue.push_back(std::move(call));
    }
    ScheduleTick_();
}

void TSynchronizator::SynchronizeNonBlockingPushToBack(const QString& aName, const TSyncProcedure& aProc,
                                                       const QString& aParams, qint64 aAfterMiliseconds) {
    SynchronizeNonBlocking(aName, aProc, aParams, aAfterMiliseconds, false, true, true, false);
}

void TSynchronizator::ScheduleTick_() {
    if (fTickScheduled || fQueue.empty()) {
        return;
    }
    QObject* drainer = EnsureDrainer_();
    if (drainer == nullptr) {
        return;
    }
    fTickScheduled = true;
    QMetaObject::invokeMethod(
        drainer, [this] { Tick(); }, Qt::QueuedConnection);
}

// One tick on the UI thread: runs at most one due call. The next tick is armed before the call runs,
// so the queue keeps draining while a call runs an event loop of its own (a modal window); the
// timer stays off while the queue is empty.
void TSynchronizator::Tick() {
    const qint64 now = MonotonicMs();
    std::optional<TSyncObject> call;
    QObject* nextTickContext = nullptr;
    {
        const std::lock_guard lock(fMutex);
        fTickScheduled = false;
        const auto due = std::find_if(fQueue.begin(), fQueue.end(),
                                      [now](const TSyncObject& aCall) { return aCall.IsDue(now); });
        if (due != fQueue.end()) {
            call = std::move(*due);
            fQueue.erase(due);
        }
        if (!fQueue.empty() && fDrainer != nullptr) {
            fTickScheduled = true;
            nextTickContext = fDrainer;
        }
    }
    if (nextTickContext != nullptr) {
        QTimer::singleShot(kTickInterval, Qt::PreciseTimer, nextTickContext, [this] { Tick(); });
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

void TSynchronizator::ClearQueue() {
    std::deque<TSyncObject> dropped;
    const std::lock_guard lock(fMutex);
    dropped.swap(fQueue);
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
