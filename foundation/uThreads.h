// Thread base and the two simple thread kinds built on it: a one-shot thread that runs one
// procedure and frees itself, and a timer thread that raises an event at an interval. Every
// thread body catches what it throws and logs it; a wait on the UI thread keeps the UI-thread
// call queue running, so a worker inside a blocking call can still finish.
#pragma once

#include "uNameValueList.h"
#include "uVCriticalSection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TvThread {
public:
    // aClassName names the thread's lock (aClassName + " CriticalSection") and its log lines.
    // The thread is created suspended: Start runs Execute on a new thread.
    explicit TvThread(const QString& aClassName);
    // Asks the thread to end and waits for it. A subclass whose Execute uses its own fields
    // calls EndThread() first in its destructor, before those fields go.
    virtual ~TvThread();
    TvThread(const TvThread&) = delete;
    TvThread& operator=(const TvThread&) = delete;

    virtual void Start();
    // Sets the thread's own stop request; loops test Terminated. Wakes SleepUnlessTerminated.
    void Terminate();
    // True after Terminate, or once the owner has started to destroy the thread.
    bool Terminated() const { return fIsTerminated.load() || fDestroying.load(); }
    // Returns when the thread has ended (at once when it never started). On the UI thread it keeps
    // the UI-thread call queue running while it waits.
    void WaitFor();
    bool Started() const { return fStarted.load(); }
    bool Finished() const { return fFinished.load(); }

    const QString& ClassName() const { return fClassName; }
    TVCriticalSection& ThreadCriticalSection() const { return fThreadCriticalSection; }

    // The TvThread whose body runs on the calling thread, or nullptr.
    static TvThread* CurrentThread();

protected:
    virtual void Execute() = 0;

    // Sleeps aDuration or until the thread is asked to stop; true when the whole time passed.
    bool SleepUnlessTerminated(std::chrono::milliseconds aDuration);
    // Sets the destroying stop request and waits for the thread; safe to call more than once.
    void EndThread() noexcept;
    // Starts aBody in place of Execute. Classes that run from their constructor pass a body that
    // makes no virtual call, as their subclasses are not built yet. Given aKeepAlive (a handle of
    // this object), the thread is detached and holds the handle until it has ended, so the object
    // frees itself when nobody else holds it.
    void StartBody(std::function<void()> aBody, std::shared_ptr<void> aKeepAlive = nullptr);

private:
    void Run_(const std::function<void()>& aBody);

    QString fClassName;
    mutable TVCriticalSection fThreadCriticalSection;
    std::atomic<bool> fIsTerminated{false};
    std::atomic<bool> fDestroying{false};
    std::atomic<bool> fStarted{false};
    std::atomic<bool> fFinished{false};
    std::atomic<std::thread::id> fThreadId{};
    std::mutex fWakeMutex;
    std::condition_variable fWake;
    std::mutex fJoinMutex;
    std::thread fThread;
};

// The name=value lines of a one-shot thread: its arguments in, its results out.
using TProcWithParams = std::function<void(TNameValueList& aParams)>;

// A one-shot thread: runs ExecuteMethod(Params), then OnFinishedMethod on the UI thread (and waits
// for it), then OnFinishedMethodAsync(Params) on its own thread. An exception of ExecuteMethod is
// kept as the "exception" value of Params and the finishers still run. The thread frees itself
// when it ends: it is reached only through the shared handle, which its body holds while it runs.
class TSimpleThread : public TvThread, public std::enable_shared_from_this<TSimpleThread> {
    struct TPrivate {};

public:
    static std::shared_ptr<TSimpleThread> Create();
    explicit TSimpleThread(TPrivate);
    ~TSimpleThread() override;

    // Fill these before Start.
    TNameValueList& Params() { return fParams; }
    const TProcWithParams& ExecuteMethod() const { return fExecuteMethod; }
    void SetExecuteMethod(TProcWithParams aMethod) { fExecuteMethod = std::move(aMethod); }
    const std::function<void()>& OnFinishedMethod() const { return fOnFinishedMethod; }
    void SetOnFinishedMethod(std::function<void()> aMethod) { fOnFinishedMethod = std::move(aMethod); }
    const TProcWithParams& OnFinishedMethodAsync() const { return fOnFinishedMethodAsync; }
    void SetOnFinishedMethodAsync(TProcWithParams aMethod) { fOnFinishedMethodAsync = std::move(aMethod); }

    // Starts the thread once; it holds itself until it ends.
    void Start() override;

protected:
    void Execute() override;

private:
    TNameValueList fParams;
    TProcWithParams fExecuteMethod;
    std::function<void()> fOnFinishedMethod;
    TProcWithParams fOnFinishedMethodAsync;
};

// Calls OnTimer on its own thread every Interval milliseconds (plus the time the event takes);
// an Interval of 0 or less pauses it. Owned by its creator, which starts it and later terminates,
// waits for and frees it. Exceptions of the event are logged and the timer goes on.
class TThreadedTimer : public TvThread {
public:
    using TOnTimer = std::function<void(TThreadedTimer& aSender)>;

    TThreadedTimer();
    ~TThreadedTimer() override;

    int Interval() const;
    void SetInterval(int aInterval);
    TOnTimer OnTimer() const;
    void SetOnTimer(TOnTimer aOnTimer);

protected:
    void Execute() override;

private:
    int fInterval = 0;
    TOnTimer fOnTimer;
};
