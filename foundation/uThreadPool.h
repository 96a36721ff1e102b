// A thread pool: one dispatcher thread hands queued jobs to worker threads, one job per worker at
// a time. Workers and the dispatcher run from their creation. Lock order: the pool's lock before a
// worker's lock, never the reverse.
#pragma once

#include "uThreads.h"

#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TPoolThread;
class TPoolJob;

using TOnPoolJobDone = std::function<void(TPoolJob& aJob)>;

// Base of every job: Work runs on a worker thread; OnDone follows on that thread when Work returned
// normally; then the job is freed.
class TPoolJob {
public:
    TPoolJob(std::any aData, TOnPoolJobDone aOnDone);
    virtual ~TPoolJob();
    TPoolJob(const TPoolJob&) = delete;
    TPoolJob& operator=(const TPoolJob&) = delete;

    virtual void Work(TPoolThread& aWorker) = 0;

    // A value of the job's creator that the job does not look at.
    const std::any& Data() const { return fData; }
    const TOnPoolJobDone& OnDone() const { return fOnDone; }
    // The worker that runs the job, once it was handed out.
    TPoolThread* Thread() const { return fThread; }

private:
    friend class TPoolThread;

    std::any fData;
    TOnPoolJobDone fOnDone;
    TPoolThread* fThread = nullptr;
};

// A worker: polls for its job, runs it, frees it. Runs from creation. A worker is ended (Terminate,
// WaitFor) before it is freed; its pool does this.
class TPoolThread : public TvThread {
public:
    TPoolThread();
    ~TPoolThread() override;

    // The job being run, or nullptr when the worker is idle.
    TPoolJob* Job() const;
    // Hands a job to an idle worker; raises when the worker still has one.
    void SetJob(std::unique_ptr<TPoolJob> aJob);

protected:
    // For subclasses: the worker's lock is named after aClassName.
    explicit TPoolThread(const QString& aClassName);
    void Execute() final;

private:
    std::unique_ptr<TPoolJob> fJob;
};

class TThreadPool : public TvThread {
public:
    // Starts the dispatcher with aThreadCount plain workers; a subclass may pass 0 and AddThread
    // workers of its own class.
    explicit TThreadPool(int aThreadCount);
    // Ends the dispatcher and every worker, then frees the workers and the jobs still queued.
    ~TThreadPool() override;

    void AddThread(std::unique_ptr<TPoolThread> aThread);
    void AddThreads(int aThreadCount);
    // Queues a job: at the head with aPushToFront, else at the tail.
    void AddJob(std::unique_ptr<TPoolJob> aJob, bool aPushToFront);
    // Drops every queued job without running it.
    void ClearJobs();
    int JobCount() const;
    int GetBusyThreadsCount() const;
    int ThreadCount() const;
    // Returns when every worker is idle. Holds the pool's lock meanwhile, so nothing is handed out;
    // a job must therefore not queue further jobs (AddJob) while someone waits here.
    void WaitForWorkers();

    // A paused pool hands out no jobs; running jobs go on.
    bool Paused() const { return fPaused.load(); }
    void SetPaused(bool aPaused) { fPaused = aPaused; }

protected:
    TThreadPool(int aThreadCount, const QString& aClassName);
    void Execute() final;

private:
    bool DispatchOne_();

    std::atomic<bool> fPaused{false};
    std::vector<std::unique_ptr<TPoolThread>> fThreads;
    std::deque<std::unique_ptr<TPoolJob>> fJobs;
};
