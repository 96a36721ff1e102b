/*
 * Runs jobs on a set of worker threads fed by a dispatcher: TThreadPool is itself a TvThread whose
 * loop moves the head of its job queue to an idle TPoolThread, and each worker polls its single
 * job slot, runs the job's Work and then its OnDone, logs any failure and frees the job. The
 * pool's ThreadCriticalSection guards the queue and the worker list, each worker's guards its
 * slot, and the pool takes a worker's lock while holding its own. The pool owns its workers and
 * queued jobs; a worker owns the job it holds from SetJob until it finishes.
 */
#include "uThreadPool.h"

#include "uExceptions.h"
#include "uLogger.h"
#include "uSynchronizator.h"

namespace {
// A job queued while everything sleeps waits about one idle poll for the dispatcher and one for
// the worker, roughly 40 ms, before Work starts.
constexpr std::chrono::milliseconds kIdlePoll(20);
constexpr std::chrono::milliseconds kPausedPoll(100);
constexpr std::chrono::milliseconds kWorkersPoll(100);
} // namespace

// ---- TPoolJob

TPoolJob::TPoolJob(std::any aData, TOnPoolJobDone aOnDone)
    : fData(std::move(aData))
    , fOnDone(std::move(aOnDone)) {}

TPoolJob::~TPoolJob() = default;

// ---- TPoolThread

TPoolThread::TPoolThread()
    : TPoolThread(QStringLiteral("TPoolThread")) {}

TPoolThread::TPoolThread(const QString& aClassName)
    : TvThread(aClassName) {
    // The loop is this class's own (Execute is final), so it may run before a subclass is built.
    StartBody([this] { TPoolThread::Execute(); });
}

TPoolThread::~TPoolThread() {
    EndThread();
}

TPoolJob* TPoolThread::Job() const {
    // The pointer stays valid only until this worker's Execute frees the finished job.
    const TVLock lock(ThreadCriticalSection());
    return fJob.get();
}

void TPoolThread::SetJob(std::unique_ptr<TPoolJob> aJob) {
    const TVLock lock(ThreadCriticalSection());
    // Refuses to replace a job the worker is running, since only Execute frees it. The
    // back-pointer lets the job reach its worker.
    if (fJob) {
        throw Exception(
            QStringLiteral("The worker %1 is still running a job.").arg(ThreadCriticalSection().Name()));
    }
    if (aJob) {
        aJob->fThread = this;
    }
    fJob = std::move(aJob);
}

void TPoolThread::Execute() {
    while (!Terminated()) {
        try {
            TPoolJob* job = Job();
            if (job == nullptr) {
                SleepUnlessTerminated(kIdlePoll);
                continue;
            }
            // Only this thread clears the job, so it stays valid while it runs.
            try {
                job->Work(*this);
                // OnDone runs on the worker thread and only after Work returned normally; the
                // worker still counts as busy until its slot is cleared.
                if (job->OnDone()) {
                    job->OnDone()(*job);
                }
            } catch (...) {
                Logger().Error(
                    QStringLiteral("A job of %1 failed: %2").arg(ClassName(), CurrentExceptionMessage()));
            }
            // The slot is cleared even after a failure, so the worker becomes idle again.
            std::unique_ptr<TPoolJob> finished;
            {
                const TVLock lock(ThreadCriticalSection());
                finished = std::move(fJob);
            }
            // Freed outside the worker's lock: a job's destructor may reach the pool.
            finished.reset();
        } catch (...) {
            // Any other failure is logged and the loop goes on.
            Logger().Error(
                QStringLiteral("The worker %1 failed: %2").arg(ClassName(), CurrentExceptionMessage()));
        }
    }
}

// ---- TThreadPool

TThreadPool::TThreadPool(int aThreadCount)
    : TThreadPool(aThreadCount, QStringLiteral("TThreadPool")) {}

TThreadPool::TThreadPool(int aThreadCount, const QString& aClassName)
    : TvThread(aClassName) {
    // The workers exist before the dispatcher loop starts.
    AddThreads(aThreadCount);
    StartBody([this] { TThreadPool::Execute(); });
}

TThreadPool::~TThreadPool() {
    // Every loop is flagged to stop before any wait. Workers are waited for outside the pool's
    // lock, so a job that reaches the pool while finishing can still take it; then the workers and
    // any jobs never handed out are freed.
    Terminate();
    std::vector<TPoolThread*> workers;
    {
        const TVLock lock(ThreadCriticalSection());
        for (const auto& worker : fThreads) {
            worker->Terminate();
            workers.push_back(worker.get());
        }
    }
    EndThread();
    for (TPoolThread* worker : workers) {
        worker->WaitFor();
    }
    const TVLock lock(ThreadCriticalSection());
    fThreads.clear();
    fJobs.clear();
}

void TThreadPool::AddThread(std::unique_ptr<TPoolThread> aThread) {
    const TVLock lock(ThreadCriticalSection());
    fThreads.push_back(std::move(aThread));
}

void TThreadPool::AddThreads(int aThreadCount) {
    for (int i = 0; i < aThreadCount; ++i) {
        AddThread(std::make_unique<TPoolThread>());
    }
}

// Nothing is woken: the dispatcher picks the job up on its next round, within one idle poll.
// aPushToFront lets a job overtake those already queued.
void TThreadPool::AddJob(std::unique_ptr<TPoolJob> aJob, bool aPushToFront) {
    const TVLock lock(ThreadCriticalSection());
    if (aPushToFront) {
        fJobs.push_front(std::move(aJob));
    } else {
        fJobs.push_back(std::move(aJob));
    }
}

void TThreadPool::ClearJobs() {
    std::deque<std::unique_ptr<TPoolJob>> dropped;
    {
        const TVLock lock(ThreadCriticalSection());
        // The jobs are freed when dropped goes out of scope, after the lock is released; jobs
        // already handed to workers keep running.
        dropped.swap(fJobs);
    }
}

int TThreadPool::JobCount() const {
    const TVLock lock(ThreadCriticalSection());
    return static_cast<int>(fJobs.size());
}

int TThreadPool::ThreadCount() const {
    const TVLock lock(ThreadCriticalSection());
    return static_cast<int>(fThreads.size());
}

int TThreadPool::GetBusyThreadsCount() const {
    // Takes each worker's lock inside the pool's; a worker counts as busy through both Work and
    // OnDone.
    const TVLock lock(ThreadCriticalSection());
    int busy = 0;
    for (const auto& worker : fThreads) {
        if (worker->Job() != nullptr) {
            ++busy;
        }
    }
    return busy;
}

void TThreadPool::WaitForWorkers() {
    // The pool's lock is held throughout, so the dispatcher hands out nothing meanwhile: this
    // waits only for jobs already running, queued ones stay, and AddJob calls from other threads
    // wait until it returns.
    const TVLock lock(ThreadCriticalSection());
    for (const auto& worker : fThreads) {
        if (IsUiThread()) {
            WaitOnUiThread([&worker] { return worker->Job() == nullptr; });
        } else {
            while (worker->Job() != nullptr) {
                std::this_thread::sleep_for(kWorkersPoll);
            }
        }
    }
}

// Hands the head job to the last idle worker in list order.
bool TThreadPool::DispatchOne_() {
    const TVLock lock(ThreadCriticalSection());
    if (fJobs.empty()) {
        return false;
    }
    TPoolThread* idle = nullptr;
    // idle is overwritten on each hit, so with workers A, B and C where A and C are idle, C gets
    // the job. Returns false when the queue is empty or every worker is busy.
    for (const auto& worker : fThreads) {
        if (worker->Job() == nullptr) {
            idle = worker.get();
        }
    }
    if (idle == nullptr) {
        return false;
    }
    std::unique_ptr<TPoolJob> job = std::move(fJobs.front());
    fJobs.pop_front();
    idle->SetJob(std::move(job));
    return true;
}

void TThreadPool::Execute() {
    while (!Terminated()) {
        try {
            // While paused, queued jobs wait and the loop checks again every 100 ms.
            if (Paused()) {
                SleepUnlessTerminated(kPausedPoll);
                continue;
            }
            // After a hand-out the next job goes out at once; only an idle round pauses.
            if (!DispatchOne_()) {
                SleepUnlessTerminated(kIdlePoll);
            }
        } catch (...) {
            // An exception, such as one from SetJob, is logged and the dispatcher keeps running.
            Logger().Error(QStringLiteral("The dispatcher of %1 failed: %2")
                               .arg(ClassName(), CurrentExceptionMessage()));
        }
    }
}
