/*
 * Exercises TThreadPool: which worker gets each queued job, in what order jobs run, and how jobs
 * are finished or freed. TTestJob records its start, its OnDone and its destruction in a shared
 * JobLog under the log's mutex. In Work it waits until the test opens its name or '*', so the test
 * decides when each job ends. The test thread polls the log through WaitOnUiThread. With a
 * predicate that is never true, the same call lets the pool run for a fixed time. Pausing the pool
 * holds jobs in the queue, so counts and order can be checked before any job starts.
 */
#include "ThreadTestSupport.h"
#include "uExceptions.h"
#include "uSynchronizator.h"
#include "uThreadPool.h"

#include <QList>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {
// Upper bound for waits on conditions that are expected to come true.
constexpr auto kGenerous = 30s;

// A worker carrying an index, so the log can show which worker took each job.
class TIndexedWorker : public TPoolThread {
public:
    explicit TIndexedWorker(int aIndex)
        : TPoolThread(QStringLiteral("TIndexedWorker"))
        , fIndex(aIndex) {}
    ~TIndexedWorker() override { EndThread(); }
    const int fIndex;
};

// What the jobs of one test did, shared by the jobs and the test.
struct JobLog {
    // Guards the lists and the set; doneOffUi is atomic and is read without it.
    std::mutex mutex;
    QStringList started; // "job@worker index" (-1 for a plain worker), as they started
    QStringList done;    // OnDone, in order
    QStringList freed;   // destructors, in order
    QSet<QString> open;  // jobs allowed to finish
    // Starts true and is and-ed in every OnDone, so a single OnDone on the UI thread leaves it
    // false.
    std::atomic<bool> doneOffUi{true};

    // Called from the test thread while workers poll IsOpen, hence the lock.
    void Open(const QString& aName) {
        const std::lock_guard lock(mutex);
        open.insert(aName);
    }
    bool IsOpen(const QString& aName) {
        const std::lock_guard lock(mutex);
        return open.contains(aName);
    }
    int StartedCount() {
        const std::lock_guard lock(mutex);
        return started.size();
    }
    int FreedCount() {
        const std::lock_guard lock(mutex);
        return freed.size();
    }
};

class TTestJob : public TPoolJob {
public:
    // OnDone reads the job's name back from Data() as a QString, the value handed to TPoolJob
    // here; std::any_cast throws if the type differs.
    TTestJob(JobLog& aLog, const QString& aName, bool aThrow = false)
        : TPoolJob(aName,
                   [&aLog](TPoolJob& aJob) {
                       aLog.doneOffUi = aLog.doneOffUi && !IsUiThread();
                       const std::lock_guard lock(aLog.mutex);
                       aLog.done << std::any_cast<QString>(aJob.Data());
                   })
        , fLog(aLog)
        , fName(aName)
        , fThrow(aThrow) {}
    ~TTestJob() override {
        const std::lock_guard lock(fLog.mutex);
        fLog.freed << fName;
    }
    // Thread() must name the worker running the job. The start is logged before the wait, so the
    // test sees a job as started while it is still busy.
    void Work(TPoolThread& aWorker) override {
        EXPECT_EQ(Thread(), &aWorker);
        const auto* indexed = dynamic_cast<TIndexedWorker*>(&aWorker);
        {
            const std::lock_guard lock(fLog.mutex);
            fLog.started << QStringLiteral("%1@%2").arg(fName).arg(indexed ? indexed->fIndex : -1);
        }
        // Polls every millisecond until the test opens this job or all jobs.
        while (!fLog.IsOpen(fName) && !fLog.IsOpen(QStringLiteral("*"))) {
            std::this_thread::sleep_for(1ms);
        }
        // The throw comes after the wait, so the test controls when the failure happens.
        if (fThrow) {
            throw Exception(QStringLiteral("job %1 failed on purpose").arg(fName));
        }
    }

private:
    JobLog& fLog;
    QString fName;
    bool fThrow;
};

std::unique_ptr<TPoolJob> Job(JobLog& aLog, const QString& aName, bool aThrow = false) {
    return std::make_unique<TTestJob>(aLog, aName, aThrow);
}
} // namespace

TEST(ThreadPool, TheLastIdleWorkerGetsTheHeadJobAndAFurtherJobWaitsForAFreeWorker) {
    JobLog log;
    // The pool starts with no workers of its own; three indexed ones are added while it is paused,
    // so none can take a job early.
    TThreadPool pool(0);
    pool.SetPaused(true);
    for (int i = 0; i < 3; ++i) {
        pool.AddThread(std::make_unique<TIndexedWorker>(i));
    }
    pool.AddJob(Job(log, QStringLiteral("j0")), false);
    pool.AddJob(Job(log, QStringLiteral("j1")), false);
    pool.AddJob(Job(log, QStringLiteral("j2")), false);
    // A paused pool hands out nothing.
    WaitOnUiThread([] { return false; }, 150ms);
    EXPECT_EQ(pool.JobCount(), 3);
    EXPECT_EQ(pool.GetBusyThreadsCount(), 0);

    pool.SetPaused(false);
    // Each of the three jobs went to a different idle worker, in the order j0 to 2, j1 to 1, j2 to
    // 0.
    ASSERT_TRUE(WaitOnUiThread([&log] { return log.StartedCount() == 3; }, kGenerous));
    {
        // Workers start their jobs in any order; which job went to which worker is what counts.
        const std::lock_guard lock(log.mutex);
        QStringList started = log.started;
        started.sort();
        EXPECT_EQ(started,
                  (QStringList{QStringLiteral("j0@2"), QStringLiteral("j1@1"), QStringLiteral("j2@0")}));
    }
    // With all three workers busy, j3 stays queued.
    pool.AddJob(Job(log, QStringLiteral("j3")), false);
    WaitOnUiThread([] { return false; }, 150ms);
    EXPECT_EQ(pool.JobCount(), 1);
    EXPECT_EQ(pool.GetBusyThreadsCount(), 3);

    // Opening j1 frees worker 1, which takes j3; by the time j3 starts, j1's OnDone and destructor
    // have both run.
    log.Open(QStringLiteral("j1"));
    ASSERT_TRUE(WaitOnUiThread([&log] { return log.StartedCount() == 4; }, kGenerous));
    {
        const std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.started.last(), QStringLiteral("j3@1"));
        EXPECT_EQ(log.done, QStringList{QStringLiteral("j1")});
        EXPECT_EQ(log.freed, QStringList{QStringLiteral("j1")});
    }
    // Opening '*' lets every job finish; each OnDone must have run off the UI thread.
    log.Open(QStringLiteral("*"));
    ASSERT_TRUE(WaitOnUiThread([&log] { return log.FreedCount() == 4; }, kGenerous));
    EXPECT_TRUE(log.doneOffUi);
    EXPECT_EQ(pool.GetBusyThreadsCount(), 0);
    pool.Terminate();
    pool.WaitFor();
}

// A single worker runs 'bad', then 'good'. The bad job's exception message is logged and the job
// is freed without OnDone, and 'good' still runs.
TEST(ThreadPool, AJobThatThrowsIsFreedWithoutOnDoneAndTheWorkerGoesOn) {
    JobLog log;
    log.Open(QStringLiteral("*"));
    TThreadPool pool(1);
    pool.AddJob(Job(log, QStringLiteral("bad"), true), false);
    pool.AddJob(Job(log, QStringLiteral("good")), false);
    ASSERT_TRUE(WaitOnUiThread([&log] { return log.FreedCount() == 2; }, kGenerous));
    const std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.freed, (QStringList{QStringLiteral("bad"), QStringLiteral("good")}));
    EXPECT_EQ(log.done, QStringList{QStringLiteral("good")});
    EXPECT_TRUE(LogContains(QStringLiteral("job bad failed on purpose")));
}

// 'c' is pushed to the front while the pool is paused, so the single worker runs it before 'a' and
// 'b'.
TEST(ThreadPool, PushToFrontQueuesAtTheHead) {
    JobLog log;
    log.Open(QStringLiteral("*"));
    TThreadPool pool(1);
    pool.SetPaused(true);
    pool.AddJob(Job(log, QStringLiteral("a")), false);
    pool.AddJob(Job(log, QStringLiteral("b")), false);
    pool.AddJob(Job(log, QStringLiteral("c")), true);
    EXPECT_EQ(pool.JobCount(), 3);
    pool.SetPaused(false);
    ASSERT_TRUE(WaitOnUiThread([&log] { return log.FreedCount() == 3; }, kGenerous));
    const std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.done, (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
}

// ClearJobs frees queued jobs at once. Jobs still queued at Terminate are freed by the time the
// pool is destroyed, and none of the four ever starts.
TEST(ThreadPool, ClearedAndLeftOverJobsAreFreedWithoutRunning) {
    JobLog log;
    log.Open(QStringLiteral("*"));
    {
        TThreadPool pool(2);
        pool.SetPaused(true);
        pool.AddJob(Job(log, QStringLiteral("cleared1")), false);
        pool.AddJob(Job(log, QStringLiteral("cleared2")), false);
        pool.ClearJobs();
        EXPECT_EQ(pool.JobCount(), 0);
        EXPECT_EQ(log.FreedCount(), 2);
        pool.AddJob(Job(log, QStringLiteral("left1")), false);
        pool.AddJob(Job(log, QStringLiteral("left2")), false);
        pool.Terminate();
        pool.WaitFor();
    }
    const std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.freed.size(), 4);
    EXPECT_TRUE(log.started.isEmpty());
}

namespace {
// Enters Work and then, after a delay, makes a blocking call onto the UI thread through Synch(),
// recording whether the call really ran there.
class TBlockingCallJob : public TPoolJob {
public:
    TBlockingCallJob(std::atomic<bool>& aEntered, std::atomic<bool>& aRanOnUi)
        : TPoolJob({}, {})
        , fEntered(aEntered)
        , fRanOnUi(aRanOnUi) {}
    void Work(TPoolThread&) override {
        fEntered = true;
        // The delay gives the test thread time to reach WaitForWorkers before the blocking call is
        // made.
        std::this_thread::sleep_for(50ms);
        Synch().SynchronizeBlocking([this] { fRanOnUi = IsUiThread(); });
    }

private:
    std::atomic<bool>& fEntered;
    std::atomic<bool>& fRanOnUi;
};
} // namespace

// WaitForWorkers runs on the UI thread while a worker blocks on that same thread, so it must serve
// the call rather than just wait; otherwise each would wait on the other.
TEST(ThreadPool, WaitForWorkersOnTheUiThreadLetsAJobFinishItsBlockingCall) {
    std::atomic<bool> entered{false};
    std::atomic<bool> ranOnUi{false};
    TThreadPool pool(2);
    pool.AddJob(std::make_unique<TBlockingCallJob>(entered, ranOnUi), false);
    // Waits until the job is inside Work, so WaitForWorkers meets a busy worker.
    while (!entered) {
        std::this_thread::sleep_for(1ms);
    }
    pool.WaitForWorkers();
    EXPECT_TRUE(ranOnUi);
    EXPECT_EQ(pool.GetBusyThreadsCount(), 0);
}
