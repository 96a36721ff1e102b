// What the two hidden-browser workers share: a thread that takes entry jobs one at a time from its
// queue once a browser is bound, loads each job's page, runs the page's callbacks on its own
// thread, and starts a poller per job that reads the page's source until the job is settled. The
// workers stop on their thread's flag and are waited for with a bounded wait at shut-down.
#pragma once

#include "uChromiumWrapper.h"
#include "uEntryJob.h"
#include "uSiteSearchEnum.h"
#include "uThreads.h"
#include "uWorkerInbox.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The random source and the time limits of a worker; tests shorten them.
struct TBrowserWorkerTimings {
    std::function<int(int aRange)> Random; // a whole number from 0 to aRange - 1; a uniform one when empty
    qint64 IdleMs = 200;                   // between two looks at an empty queue or an unbound browser
    qint64 PollIntervalMs = 200;           // between two source requests of a poller
    qint64 PollLimitMs = 0;                // a poller settles its job as "error" once this has passed
    qint64 JobWaitMs = 0;                  // the worker's wait for one job (the extractor adds its budget)
    qint64 FillDelayMs = 100;              // from a page's load end to the filling of its form
    qint64 CallerWaitMs = 0;               // how long the queuing caller waits for a job

    // The program's clock's monotonic milliseconds.
    qint64 NowMs() const;
    // 0 when aRange is 0 or less.
    int RandomBelow(qint64 aRange) const;
};

// Reads the bound page's source for one job every PollIntervalMs and hands each source to aExamine
// with whether the page still showed this job's ad (aOwnsPage, asked when the source was requested
// and again when it came) and the time since the poller started; aExamine answers whether it
// settled the job. The poller ends once its job is complete, when it is told to terminate, or at
// shut-down; it never changes any other job.
class TSourcePoller : public TvThread {
public:
    using TExamine = std::function<bool(const QString& aSource, bool aOwnPage, qint64 aElapsedMs)>;

    TSourcePoller(IEntryJobPtr aJob, std::shared_ptr<IChromiumWrapper> aBrowser,
                  TBrowserWorkerTimings aTimings, std::function<bool()> aOwnsPage, TExamine aExamine);
    ~TSourcePoller() override;

    const IEntryJobPtr& Job() const { return fJob; }

protected:
    void Execute() override;

private:
    IEntryJobPtr fJob;
    std::shared_ptr<IChromiumWrapper> fBrowser;
    TBrowserWorkerTimings fTimings;
    std::function<bool()> fOwnsPage;
    TExamine fExamine;
};

class TBrowserJobWorker : public TvThread {
public:
    ~TBrowserJobWorker() override;

    // Binds the browser the worker drives; a second call raises "Browser is already set!".
    void SetBrowser(std::shared_ptr<IChromiumWrapper> aBrowser);
    bool HasBrowser() const;
    // The job last taken from the queue (kept after it completes until the next is taken), or nothing.
    IEntryJobPtr GetCurrentJob() const;
    int QueueCount() const;
    const TBrowserWorkerTimings& Timings() const { return fTimings; }

    // The value of the header "Referrer" that a request of the bound page gets, or empty for none.
    // Asked on the browser's thread for every request the page makes.
    virtual QString GetReferrerFor(const QString& aRequestUrl) const = 0;

    // Tells the thread to end and waits at most aWait for it and its pollers (on the UI thread the
    // wait keeps the UI running). True when it has ended.
    bool Shutdown(std::chrono::milliseconds aWait);

protected:
    TBrowserJobWorker(const QString& aClassName, TBrowserWorkerTimings aTimings);

    // Appends aJob to the queue and logs aLogName + ": fJobQueue.Count = " + the queue's length.
    void Enqueue(const IEntryJobPtr& aJob, const QString& aLogName);
    // One job, on the worker's thread.
    virtual void WorkOn(const IEntryJobPtr& aJob) = 0;

    std::shared_ptr<IChromiumWrapper> Browser() const;
    // Whether aJob is the one the worker still works on; callbacks of a job that the worker has
    // given up on leave the page alone.
    bool IsActiveJob(const IEntryJobPtr& aJob) const { return aJob == fActiveJob; }
    bool StopRequested() const;

    // Loads the job's page; aOnLoadEnd runs on this thread at the main frame's load end, while the
    // worker still works on the job. A link that is not http or https settles the job as "error".
    void Navigate(const IEntryJobPtr& aJob, std::function<void(qint32 aHttpStatusCode)> aOnLoadEnd);
    // Runs the page's callbacks until aJob is complete (true), aGiveUp holds, aTimeoutMs passes or
    // the worker is stopped (false).
    bool WaitForJob(const IEntryJobPtr& aJob, qint64 aTimeoutMs, const std::function<bool()>& aGiveUp = {});
    // Runs the page's callbacks for aMs.
    void Pause(qint64 aMs);
    // Starts a poller for aJob (finished pollers are let go first). The page counts as the job's
    // own while the job is the worker's current one: once the worker has taken the next job, the
    // page shows another ad, which says nothing about this job.
    void StartPoller(const IEntryJobPtr& aJob, TSourcePoller::TExamine aExamine);
    // aCallback wrapped to run on this worker's thread.
    template <typename... TArgs>
    std::function<void(TArgs...)> OnWorker(std::type_identity_t<std::function<void(TArgs...)>> aCallback) {
        return fInbox->Bind<TArgs...>(std::move(aCallback));
    }

    // The referrer rule of both workers: the entry's search address, for a request of the current,
    // incomplete job's own page (equal to its link, holding aExtension and aSite's domain) when the
    // job's entry is of aSite and has a search address.
    QString JobReferrer(const QString& aRequestUrl, TSiteSearchEnum aSite, const QString& aExtension) const;

    // Settles aJob: the result first, then the completion mark.
    static void Complete(const IEntryJobPtr& aJob, const QString& aResult);
    // A name=value value of the job's data.
    static QString DataValue(const IEntryJobPtr& aJob, const QString& aName);

private:
    void Execute() override;
    void StopPollers();

    TBrowserWorkerTimings fTimings;
    std::shared_ptr<TWorkerInbox> fInbox;
    std::shared_ptr<IChromiumWrapper> fBrowser;           // under the thread's lock
    std::deque<IEntryJobPtr> fJobQueue;                   // under the thread's lock
    IEntryJobPtr fCurrentJob;                             // under the thread's lock
    IEntryJobPtr fActiveJob;                              // the worker's thread only
    std::vector<std::unique_ptr<TSourcePoller>> fPollers; // the worker's thread only
};

// A worker class T with one instance per process, made and started by the first GetInstance with
// T::DefaultTimings(). T's constructor takes (TPrivate, timings), so only Create makes one.
template <class T> class TSingletonBrowserWorker : public TBrowserJobWorker {
public:
    static std::shared_ptr<T> GetInstance() {
        TSlot& slot = Slot();
        const std::lock_guard lock(slot.Mutex);
        if (!slot.Instance) {
            slot.Instance = Create(T::DefaultTimings());
        }
        return slot.Instance;
    }
    static bool HasInstance() {
        TSlot& slot = Slot();
        const std::lock_guard lock(slot.Mutex);
        return slot.Instance != nullptr;
    }
    // Makes aInstance the process's one when there is none yet (tests install theirs with
    // shortened limits); false when one exists.
    static bool UseInstance(std::shared_ptr<T> aInstance) {
        TSlot& slot = Slot();
        const std::lock_guard lock(slot.Mutex);
        if (slot.Instance) {
            return false;
        }
        slot.Instance = std::move(aInstance);
        return true;
    }
    // Ends the process's instance, waiting at most aWait, and lets it go. One that did not end in
    // time is kept (it has been told to stop) rather than freed under its running thread. True when
    // none is left.
    static bool FreeInstance(std::chrono::milliseconds aWait) {
        TSlot& slot = Slot();
        std::shared_ptr<T> instance;
        {
            const std::lock_guard lock(slot.Mutex);
            instance = slot.Instance;
        }
        if (!instance) {
            return true;
        }
        const bool ended = instance->Shutdown(aWait);
        const std::lock_guard lock(slot.Mutex);
        if (ended && slot.Instance == instance) {
            slot.Instance.reset();
        }
        return ended;
    }

    // A started worker of its own, outside the process's instance.
    static std::shared_ptr<T> Create(TBrowserWorkerTimings aTimings) {
        auto worker = std::make_shared<T>(TPrivate{}, std::move(aTimings));
        worker->Start();
        return worker;
    }

protected:
    struct TPrivate {};
    using TBrowserJobWorker::TBrowserJobWorker;

private:
    struct TSlot {
        std::mutex Mutex;
        std::shared_ptr<T> Instance;
    };
    static TSlot& Slot() {
        static TSlot slot;
        return slot;
    }
};
