/*
 * Tests the synchronizator: a queue of named calls that run later on the UI thread, and blocking
 * calls that worker threads make into the UI thread. The fixture empties the queue before and
 * after each test and clears the terminating flag, so no call from one test can run in another.
 * Queued procedures append their argument to fRan, and each test pumps the UI thread through
 * WaitOnUiThread until the queue drains or a condition holds. The blocking tests check that the
 * procedure runs on the UI thread, that its exceptions reach the worker, and that a UI thread
 * waiting on a worker does not deadlock.
 */
#include "ThreadTestSupport.h"
#include "uExceptions.h"
#include "uShutdown.h"
#include "uSynchronizator.h"
#include "uThreads.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {
// Upper bound on every wait; a passing test returns as soon as its condition holds, so this size
// matters only when something hangs.
constexpr auto kGenerous = 30s;

// Each test starts and ends with an empty queue.
class SynchronizatorQueue : public ::testing::Test {
protected:
    // Drops anything an earlier test left queued, so it cannot run into this fixture's fRan.
    void SetUp() override { Synch().ClearQueue(); }
    // The lambdas capture this, so clearing here keeps a delayed call from writing into a
    // destroyed fixture.
    void TearDown() override {
        Synch().ClearQueue();
        // One test sets the flag; if it stayed set, every later test's calls would be dropped.
        SetApplicationTerminating(false);
    }

    // Queues a call that records its argument.
    void Queue(const QString& aName, const QString& aParams, qint64 aAfter, bool aPushToFront,
               bool aAddIfExists, bool aSearchFromBack, bool aRemoveIfExists) {
        // Arguments in order: name, procedure, params, delay in ms, push to front, add if exists,
        // search from back, remove if exists.
        Synch().SynchronizeNonBlocking(
            aName, [this](const QString& aRan) { fRan << aRan; }, aParams, aAfter, aPushToFront, aAddIfExists,
            aSearchFromBack, aRemoveIfExists);
    }
    // Calls leave the queue before they run (the last call in CallsRunOnePerTick sees a count of
    // 0), so some tests also wait on fRan to see the last call's effect.
    bool Drain() {
        return WaitOnUiThread([] { return Synch().QueueCount() == 0; }, kGenerous);
    }
    // Processes events for a while, so that anything wrongly left to run would run.
    static void Settle(std::chrono::milliseconds aFor = 150ms) {
        // The predicate never holds, so events are pumped for the whole period and the false
        // result is ignored.
        WaitOnUiThread([] { return false; }, aFor);
    }

    QStringList fRan;
};
} // namespace

// Trace: A "1" is added, then B. A "2" with add-if-exists false finds A queued and is dropped. "a"
// differs in case and is added, leaving 3 calls that run 1, b, 3.
TEST_F(SynchronizatorQueue, ACallOfANameAlreadyQueuedIsDroppedWhenNotToBeAdded) {
    Queue(QStringLiteral("A"), QStringLiteral("1"), 0, false, true, false, false);
    Queue(QStringLiteral("B"), QStringLiteral("b"), 0, false, false, false, false);
    Queue(QStringLiteral("A"), QStringLiteral("2"), 0, false, false, false, false);
    Queue(QStringLiteral("a"), QStringLiteral("3"), 0, false, false, false,
          false); // names are case-sensitive
    EXPECT_EQ(Synch().QueueCount(), 3);
    ASSERT_TRUE(Drain());
    EXPECT_EQ(fRan, (QStringList{QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("3")}));
}

TEST_F(SynchronizatorQueue, RemoveIfExistsReplacesOneCallFromTheFrontOrTheBack) {
    struct Case {
        bool searchFromBack;
        bool addIfExists;
        bool pushToFront;
        QStringList expected;
    };
    // Each case starts from A1, B, A2 and then queues A3 with remove-if-exists. From the back it
    // replaces A2 and runs 1, b, 3. From the front it removes A1 and runs b, 2, 3. Pushed to the
    // front, A3 goes first and runs 3, b, 2. The count stays 3 because one call is removed and one
    // added.
    const Case cases[] = {
        {true, true, false, {"1", "b", "3"}},
        {false, true, false, {"b", "2", "3"}},
        // Replacing always adds, whatever aAddIfExists says.
        {true, false, false, {"1", "b", "3"}},
        {false, false, true, {"3", "b", "2"}},
    };
    for (const Case& c : cases) {
        fRan.clear();
        Queue(QStringLiteral("A"), QStringLiteral("1"), 0, false, true, false, false);
        Queue(QStringLiteral("B"), QStringLiteral("b"), 0, false, true, false, false);
        Queue(QStringLiteral("A"), QStringLiteral("2"), 0, false, true, false, false);
        Queue(QStringLiteral("A"), QStringLiteral("3"), 0, c.pushToFront, c.addIfExists, c.searchFromBack,
              true);
        EXPECT_EQ(Synch().QueueCount(), 3);
        // Draining between cases means each case starts from the same three calls.
        ASSERT_TRUE(Drain());
        EXPECT_EQ(fRan, c.expected) << "from back " << c.searchFromBack << ", add " << c.addIfExists;
    }
    // Nothing of that name queued: the call is simply added.
    fRan.clear();
    // Nothing named C is queued, so remove-if-exists removes nothing and the call is still added,
    // even though add-if-exists is false.
    Queue(QStringLiteral("C"), QStringLiteral("c"), 0, false, false, true, true);
    ASSERT_TRUE(Drain());
    EXPECT_EQ(fRan, QStringList{QStringLiteral("c")});
}

TEST_F(SynchronizatorQueue, ADebouncedCallRunsOnceItsDelayAfterTheLastRequest) {
    qint64 ranAt = 0;
    const auto queue = [&ranAt](const QString& aParams) {
        // Each request has a 300 ms delay and replaces any queued call of that name, so only the
        // last request runs.
        Synch().SynchronizeNonBlocking(
            QStringLiteral("TformMain.FilterEdit"),
            [&ranAt](const QString& aRan) {
                EXPECT_EQ(aRan, QStringLiteral("second"));
                // Fails if the procedure runs twice; the first EXPECT shows "first" never ran.
                EXPECT_EQ(ranAt, 0);
                ranAt = MonotonicMs();
            },
            aParams, 300, true, true, false, true);
    };
    queue(QStringLiteral("first"));
    Settle(100ms);
    const qint64 secondQueuedAt = MonotonicMs();
    queue(QStringLiteral("second"));
    ASSERT_TRUE(WaitOnUiThread([&ranAt] { return ranAt != 0; }, kGenerous));
    // The delay counts from the second request, about 400 ms after the first, not from the first
    // request.
    EXPECT_GE(ranAt - secondQueuedAt, 300);
    Settle();
    // A debounced call is removed once it has run.
    EXPECT_EQ(Synch().QueueCount(), 0);
}

TEST_F(SynchronizatorQueue, ADelayedCallDoesNotHoldBackADueCallBehindIt) {
    // The 60 s call sits ahead of "now" but must not delay it; afterwards the queue count of 1 is
    // "late" still waiting.
    Queue(QStringLiteral("late"), QStringLiteral("late"), 60000, false, true, false, false);
    Queue(QStringLiteral("now"), QStringLiteral("now"), 0, false, true, false, false);
    ASSERT_TRUE(WaitOnUiThread([this] { return !fRan.isEmpty(); }, kGenerous));
    EXPECT_EQ(fRan, QStringList{QStringLiteral("now")});
    EXPECT_EQ(Synch().QueueCount(), 1);
    // Also once the queue has settled on waiting for the delayed call.
    Settle(50ms);
    Queue(QStringLiteral("now"), QStringLiteral("again"), 0, false, true, false, false);
    ASSERT_TRUE(WaitOnUiThread([this] { return fRan.size() == 2; }, kGenerous));
    EXPECT_EQ(fRan.last(), QStringLiteral("again"));
    EXPECT_EQ(Synch().QueueCount(), 1);
}

TEST_F(SynchronizatorQueue, TheQueueKeepsDrainingWhileACallRunsAnEventLoopOfItsOwn) {
    bool modalDone = false;
    // While running, Modal queues Inner and spins its own event loop. Behind was queued earlier,
    // so both calls must run inside that nested loop, Behind first.
    Synch().SynchronizeNonBlockingPushToBack(
        QStringLiteral("Modal"),
        [&](const QString&) {
            // As a modal window would: an event loop that ends once the later calls have run.
            QEventLoop loop;
            // Ends the nested loop even if the later calls never run, so the test fails instead of
            // hanging.
            QTimer::singleShot(kGenerous, &loop, &QEventLoop::quit);
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (fRan.size() == 2) {
                    loop.quit();
                }
            });
            // Polls every millisecond for both later calls having run.
            poll.start(1);
            Queue(QStringLiteral("Inner"), QStringLiteral("inner"), 0, false, true, false, false);
            loop.exec();
            modalDone = true;
        },
        {}, 0);
    Queue(QStringLiteral("Behind"), QStringLiteral("behind"), 0, false, true, false, false);
    ASSERT_TRUE(WaitOnUiThread([&modalDone] { return modalDone; }, kGenerous));
    EXPECT_EQ(fRan, (QStringList{QStringLiteral("behind"), QStringLiteral("inner")}));
}

TEST_F(SynchronizatorQueue, ANegativeDelayCountsAsNone) {
    // A delay of -1000 ms is treated as zero, so the call runs at once.
    Queue(QStringLiteral("A"), QStringLiteral("a"), -1000, false, true, false, false);
    ASSERT_TRUE(Drain());
    EXPECT_EQ(fRan, QStringList{QStringLiteral("a")});
}

TEST_F(SynchronizatorQueue, CallsRunOnePerTickInQueueOrderAndPushToFrontGoesFirst) {
    QList<int> countsSeen;
    const auto record = [&](const QString& aRan) {
        // Every call must run on the UI thread.
        EXPECT_TRUE(IsUiThread());
        fRan << aRan;
        // Records the queue count inside each call; 2, 1, 0 shows one call is taken off per tick,
        // before it runs.
        countsSeen << Synch().QueueCount();
    };
    Synch().SynchronizeNonBlockingPushToBack(QStringLiteral("B"), record, QStringLiteral("b"), 0);
    Synch().SynchronizeNonBlockingPushToBack(QStringLiteral("C"), record, QStringLiteral("c"), 0);
    // Queued last but pushed to the front, so "a" runs first.
    Synch().SynchronizeNonBlocking(QStringLiteral("A"), record, QStringLiteral("a"), 0, true, true, false,
                                   false);
    ASSERT_TRUE(Drain());
    ASSERT_TRUE(WaitOnUiThread([this] { return fRan.size() == 3; }, kGenerous));
    EXPECT_EQ(fRan, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Each tick takes exactly one call off the queue.
    EXPECT_EQ(countsSeen, (QList<int>{2, 1, 0}));
}

TEST_F(SynchronizatorQueue, AThrowingCallLeavesTheQueueWorking) {
    Synch().SynchronizeNonBlockingPushToBack(
        QStringLiteral("Bad"), [](const QString&) { throw Exception(QStringLiteral("queued boom")); }, {}, 0);
    Queue(QStringLiteral("Good"), QStringLiteral("good"), 0, false, true, false, false);
    ASSERT_TRUE(Drain());
    ASSERT_TRUE(WaitOnUiThread([this] { return !fRan.isEmpty(); }, kGenerous));
    EXPECT_EQ(fRan, QStringList{QStringLiteral("good")});
    // The exception is logged, and the call behind it still runs.
    EXPECT_TRUE(LogContains(QStringLiteral("queued boom")));
}

TEST_F(SynchronizatorQueue, ARunningCallMayQueueItsOwnName) {
    // A std::function lets the lambda queue itself by reference.
    std::function<void(const QString&)> again = [&](const QString& aRan) {
        fRan << aRan;
        if (fRan.size() < 5) {
            // Add-if-exists is false, so this re-queue is kept only because the running call is no
            // longer in the queue; five runs prove it.
            Synch().SynchronizeNonBlocking(QStringLiteral("Again"), again, aRan, 0, false, false, false,
                                           false);
        }
    };
    Synch().SynchronizeNonBlocking(QStringLiteral("Again"), again, QStringLiteral("x"), 0, false, false,
                                   false, false);
    ASSERT_TRUE(WaitOnUiThread([this] { return fRan.size() == 5; }, kGenerous));
}

// What it dropped is named, in queue order (the caller reports what would have run).
TEST_F(SynchronizatorQueue, ClearQueueDropsEveryCallUnrunAndNamesThem) {
    // An empty queue yields an empty list.
    EXPECT_EQ(Synch().ClearQueue(), QStringList());
    for (int i = 0; i < 3; ++i) {
        Queue(QStringLiteral("A%1").arg(i), QString::number(i), 0, false, true, false, false);
    }
    // Pushed to the front, so it is named first.
    Queue(QStringLiteral("First"), QString(), 0, true, true, false, false);
    // A second A0 with add-if-exists true is appended at the back, so A0 appears twice. Settle
    // then confirms that none of the calls, including the delayed one, runs after the clear.
    Queue(QStringLiteral("A0"), QString(), 60000, false, true, false, false);
    EXPECT_EQ(Synch().ClearQueue(),
              (QStringList{QStringLiteral("First"), QStringLiteral("A0"), QStringLiteral("A1"),
                           QStringLiteral("A2"), QStringLiteral("A0")}));
    EXPECT_EQ(Synch().QueueCount(), 0);
    Settle();
    EXPECT_TRUE(fRan.isEmpty());
}

TEST_F(SynchronizatorQueue, CallsFoundDueWhileTheApplicationTerminatesAreDropped) {
    // The call still leaves the queue when due, which is what Drain sees, but it never runs.
    SetApplicationTerminating(true);
    Queue(QStringLiteral("A"), QStringLiteral("a"), 0, false, true, false, false);
    ASSERT_TRUE(Drain());
    Settle();
    EXPECT_TRUE(fRan.isEmpty());
}

TEST_F(SynchronizatorQueue, WorkersQueueFromManyThreadsAndEveryCallRunsOnTheUiThread) {
    std::atomic<int> ran{0};
    std::atomic<int> offUi{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            // Four threads queue 50 calls each, 200 in all, pushed to the back so none is dropped
            // as a duplicate.
            for (int i = 0; i < 50; ++i) {
                Synch().SynchronizeNonBlockingPushToBack(
                    QStringLiteral("Work"),
                    [&](const QString&) {
                        offUi += IsUiThread() ? 0 : 1;
                        ++ran;
                    },
                    {}, 0);
            }
        });
    }
    for (auto& worker : workers) {
        // Joining first guarantees all 200 calls are queued before the count is awaited.
        worker.join();
    }
    ASSERT_TRUE(WaitOnUiThread([&ran] { return ran == 200; }, kGenerous));
    EXPECT_EQ(offUi, 0);
}

TEST(SynchronizatorBlocking, RunsOnTheUiThreadAndReturnsAfterIt) {
    EXPECT_EQ(&Synch(), &Synchronizator());
    // On the UI thread itself the call runs at once.
    bool inline_ = false;
    // On the UI thread the result is checked right after return without pumping events, so the
    // call must have run inline.
    Synch().SynchronizeBlocking(
        [&inline_](const QString& aParams) { inline_ = aParams == QStringLiteral("p"); },
        QStringLiteral("p"));
    EXPECT_TRUE(inline_);

    std::atomic<bool> ranOnUi{false};
    std::atomic<bool> sawResultAfterReturn{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        bool result = false;
        Synch().SynchronizeBlocking(
            [&](const QString& aParams) {
                ranOnUi = IsUiThread();
                result = aParams == QStringLiteral("arg");
            },
            QStringLiteral("arg"));
        // The result was written on the UI thread and read here only after return, so a true value
        // shows the call returned after running.
        sawResultAfterReturn = result;
        done = true;
    });
    // The worker blocks until the UI thread pumps events, which this wait does.
    const bool finished = WaitOnUiThread([&done] { return done.load(); }, kGenerous);
    // Joined before the ASSERT, because leaving the test with a joinable std::thread calls
    // std::terminate.
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(ranOnUi);
    EXPECT_TRUE(sawResultAfterReturn);
}

TEST(SynchronizatorBlocking, AnExceptionOfTheProcedureReachesTheWorker) {
    QString caught;
    bool stdCaught = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            // The procedure takes no parameter here.
            Synch().SynchronizeBlocking([] { throw Exception(QStringLiteral("boom on the UI thread")); });
        } catch (const Exception& e) {
            caught = e.Message();
        }
        try {
            Synch().SynchronizeBlocking([] { throw std::runtime_error("plain"); });
        } catch (const std::runtime_error& e) {
            stdCaught = std::string(e.what()) == "plain";
        }
        done = true;
    });
    const bool finished = WaitOnUiThread([&done] { return done.load(); }, kGenerous);
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(caught, QStringLiteral("boom on the UI thread"));
    EXPECT_TRUE(stdCaught);
}

namespace {
// A worker that, after a moment, makes a blocking call into the UI thread.
class TBlockingWorker : public TvThread {
public:
    TBlockingWorker()
        : TvThread(QStringLiteral("TBlockingWorker")) {}
    // Destruction ends the thread, which the destroy-to-wait half of the deadlock test relies on.
    ~TBlockingWorker() override { EndThread(); }
    std::atomic<bool> fEntered{false};
    std::atomic<bool> fRan{false};
    std::atomic<bool> fReturned{false};

protected:
    void Execute() override {
        fEntered = true;
        // The delay lets the UI thread start waiting before the blocking call arrives.
        std::this_thread::sleep_for(50ms);
        Synch().SynchronizeBlocking([this] { fRan = IsUiThread(); });
        fReturned = true;
    }
};
} // namespace

TEST(SynchronizatorBlocking, TheUiThreadWaitingForAWorkerInABlockingCallDoesNotDeadlock) {
    // Waiting explicitly.
    {
        TBlockingWorker worker;
        worker.Start();
        while (!worker.fEntered) {
            std::this_thread::sleep_for(1ms);
        }
        // The UI thread waits while the worker is blocked on it, so the wait must still let that
        // call run.
        worker.WaitFor();
        EXPECT_TRUE(worker.Finished());
        EXPECT_TRUE(worker.fRan);
        EXPECT_TRUE(worker.fReturned);
    }
    // Waiting by destroying it.
    auto worker = std::make_unique<TBlockingWorker>();
    worker->Start();
    while (!worker->fEntered) {
        std::this_thread::sleep_for(1ms);
    }
    // Destroying the worker while its blocking call is pending must return; reaching SUCCEED is
    // the check.
    worker.reset();
    SUCCEED();
}

TEST(SynchronizatorBlocking, TheWaitHelperReportsATimeOut) {
    EXPECT_FALSE(WaitOnUiThread([] { return false; }, 20ms));
    // With a zero timeout a condition that already holds still reports true.
    EXPECT_TRUE(WaitOnUiThread([] { return true; }, 0ms));
    // Off the UI thread it waits too.
    std::atomic<bool> flag{false};
    bool result = false;
    // Off the UI thread it simply waits until the flag, set 20 ms later, holds.
    std::thread waiter([&] { result = WaitOnUiThread([&flag] { return flag.load(); }, kGenerous); });
    std::this_thread::sleep_for(20ms);
    flag = true;
    waiter.join();
    EXPECT_TRUE(result);
}
