/*
 * Exercises the thread layer through its public calls. A TvThread subclass runs Execute on a
 * worker until Terminate sets its flag, WaitFor blocks until the body has returned, and destroying
 * a running thread stops its loop. TSimpleThread objects come from Create and take an execute
 * callable plus two finishers, one run on the UI thread and one off it. A thrown exception from
 * the callable is reported into their name/value params. TThreadedTimer calls its handler at a
 * millisecond interval, where zero pauses it, and Terminate ends even a day-long wait. The last
 * test shows TCriticalSectionsManager handing out one shared lock per case-sensitive name.
 */
#include "ThreadTestSupport.h"
#include "uCriticalSectionsManager.h"
#include "uExceptions.h"
#include "uSynchronizator.h"
#include "uThreads.h"

#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {
// Upper bound for the waits on the UI thread; a passing run returns as soon as its condition
// holds, so only a failing one waits this long.
constexpr auto kGenerous = 30s;

// Minimal TvThread body: it records which object CurrentThread reports inside Execute, then either
// throws at once or loops until Terminate is asked.
class TLoopingThread : public TvThread {
public:
    explicit TLoopingThread(bool aThrow = false)
        : TvThread(QStringLiteral("TLoopingThread"))
        , fThrow(aThrow) {}
    // Ends the worker from the derived destructor, while fThrow and fCurrent still exist for the
    // body that may still be running.
    ~TLoopingThread() override { EndThread(); }
    // Atomic because the worker writes it and the test thread reads it after WaitFor.
    std::atomic<TvThread*> fCurrent{nullptr};

protected:
    void Execute() override {
        fCurrent = CurrentThread();
        if (fThrow) {
            throw Exception(QStringLiteral("thread body boom"));
        }
        while (!Terminated()) {
            // The loop rechecks Terminated after each 10 ms step, so a stop request is seen within
            // about one step.
            SleepUnlessTerminated(10ms);
        }
    }

private:
    bool fThrow;
};
} // namespace

TEST(vThread, TerminateEndsTheLoopAndWaitForReturnsOnceItEnded) {
    TLoopingThread thread;
    // The thread's own lock is named after the thread plus a unique suffix, the same rule every
    // named lock follows.
    EXPECT_TRUE(
        thread.ThreadCriticalSection().Name().startsWith(QStringLiteral("TLoopingThread CriticalSection-")));
    thread.WaitFor(); // never started: returns at once
    EXPECT_FALSE(thread.Terminated());
    thread.Start();
    // A second Start on a running thread raises instead of launching another worker.
    EXPECT_THROW(thread.Start(), Exception);
    EXPECT_FALSE(thread.Terminated());
    thread.Terminate();
    EXPECT_TRUE(thread.Terminated());
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    // Inside Execute, CurrentThread returned this object; on the test thread, which is no
    // TvThread, it returns null.
    EXPECT_EQ(thread.fCurrent.load(), &thread);
    EXPECT_EQ(TvThread::CurrentThread(), nullptr);
}

TEST(vThread, DestroyingARunningThreadStopsItAndAThrowingBodyIsLogged) {
    auto running = std::make_unique<TLoopingThread>();
    running->Start();
    running.reset(); // would hang if destruction did not stop the loop

    // A body that throws still leaves the thread finished, and the exception's message goes to the
    // log instead of escaping the worker.
    TLoopingThread throwing(true);
    throwing.Start();
    throwing.WaitFor();
    EXPECT_TRUE(throwing.Finished());
    EXPECT_TRUE(LogContains(QStringLiteral("thread body boom")));
}

TEST(SimpleThread, AThrowingProcedureIsReportedInParamsAndBothFinishersRun) {
    std::atomic<bool> uiFinisherOnUi{false};
    std::atomic<bool> asyncFinisherOffUi{false};
    std::atomic<bool> asyncDone{false};
    QStringList uiSaw;
    QStringList asyncSaw;
    auto thread = TSimpleThread::Create();
    // Captured raw because the test's own shared_ptr is reset right after Start; the UI finisher
    // reaches the object through this pointer while the thread keeps itself alive.
    TSimpleThread* raw = thread.get();
    thread->Params().AddPair(QStringLiteral("input"), QStringLiteral("x"));
    thread->Params().AddPair(QStringLiteral("Exception"), QStringLiteral("stale"));
    thread->SetExecuteMethod([](TNameValueList& aParams) {
        // INPUT is looked up though the key was added as input; the expected seen=x shows that
        // lookups ignore case.
        aParams.SetValue(QStringLiteral("seen"), aParams.Values(QStringLiteral("INPUT")));
        throw Exception(QStringLiteral("boom"));
    });
    thread->SetOnFinishedMethod([&] {
        uiFinisherOnUi = IsUiThread();
        uiSaw = raw->Params().Lines();
    });
    thread->SetOnFinishedMethodAsync([&](TNameValueList& aParams) {
        asyncFinisherOffUi = !IsUiThread();
        asyncSaw = aParams.Lines();
        asyncDone = true;
    });
    // Lets the test see the object destroyed without itself keeping it alive.
    const std::weak_ptr<TSimpleThread> weak = thread;
    thread->Start();
    // Drops the test's only reference while the worker may still run.
    thread.reset();
    // The thread frees itself once both finishers ran.
    ASSERT_TRUE(WaitOnUiThread([&] { return asyncDone && weak.expired(); }, kGenerous));
    // The stale Exception entry keeps its second place but now reads exception=boom, though the
    // throw came after seen was set: an existing key is overwritten in place.
    const QStringList expected{QStringLiteral("input=x"), QStringLiteral("exception=boom"),
                               QStringLiteral("seen=x")};
    EXPECT_EQ(asyncSaw, expected);
    EXPECT_EQ(uiSaw, expected);
    EXPECT_TRUE(uiFinisherOnUi);
    EXPECT_TRUE(asyncFinisherOffUi);
}

TEST(SimpleThread, WithoutAnExceptionParamsCarryOnlyTheResults) {
    auto thread = TSimpleThread::Create();
    thread->SetExecuteMethod(
        [](TNameValueList& aParams) { aParams.SetValue(QStringLiteral("result"), QStringLiteral("42")); });
    thread->Start();
    thread->WaitFor();
    // On success no exception entry is added; only what the procedure set is left.
    EXPECT_EQ(thread->Params().Lines(), QStringList{QStringLiteral("result=42")});
}

TEST(SimpleThread, APollerRunsUntilItsHandleTerminatesIt) {
    auto thread = TSimpleThread::Create();
    std::atomic<int> polls{0};
    thread->SetExecuteMethod([&polls](TNameValueList&) {
        // Inside the procedure CurrentThread gives the TSimpleThread's worker object, so the loop
        // can watch its own terminate flag.
        TvThread* self = TvThread::CurrentThread();
        while (!self->Terminated()) {
            ++polls;
            std::this_thread::sleep_for(5ms);
        }
    });
    thread->Start();
    // Waits for at least one poll, so Terminate hits a running loop rather than one not yet
    // started.
    ASSERT_TRUE(WaitOnUiThread([&polls] { return polls > 0; }, kGenerous));
    thread->Terminate();
    thread->WaitFor();
    EXPECT_TRUE(thread->Finished());
}

// A new timer has interval 0: started, it makes no call in 300 ms, and setting 5 ms starts the
// calls without another Start.
TEST(ThreadedTimer, AnIntervalOfZeroPausesItAndSettingOneStartsTheCalls) {
    TThreadedTimer timer;
    std::atomic<int> calls{0};
    std::atomic<bool> senderIsTimer{true};
    timer.SetOnTimer([&](TThreadedTimer& aSender) {
        // Stays true only if every call passed this very timer as sender.
        senderIsTimer = senderIsTimer && &aSender == &timer;
        if (++calls == 1) {
            throw Exception(QStringLiteral("timer event boom"));
        }
    });
    timer.Start();
    // A predicate that is never true makes this a plain 300 ms wait.
    WaitOnUiThread([] { return false; }, 300ms);
    EXPECT_EQ(calls, 0);
    timer.SetInterval(5);
    // The first event threw; the timer went on.
    ASSERT_TRUE(WaitOnUiThread([&calls] { return calls >= 3; }, kGenerous));
    EXPECT_TRUE(senderIsTimer);
    EXPECT_TRUE(LogContains(QStringLiteral("timer event boom")));
    timer.Terminate();
    timer.WaitFor();
    const int afterStop = calls;
    // After WaitFor no further call arrives; 50 ms spans ten 5 ms intervals.
    WaitOnUiThread([] { return false; }, 50ms);
    EXPECT_EQ(calls, afterStop);
}

TEST(ThreadedTimer, TerminateCutsALongIntervalShort) {
    auto timer = std::make_unique<TThreadedTimer>();
    std::atomic<int> calls{0};
    timer->SetOnTimer([&calls](TThreadedTimer&) { ++calls; });
    // 24 * 3600 * 1000 = 86,400,000 ms, one day; the first call still comes right after Start,
    // before any wait.
    timer->SetInterval(24 * 3600 * 1000);
    timer->Start();
    ASSERT_TRUE(WaitOnUiThread([&calls] { return calls == 1; }, kGenerous));
    // The day-long sleep ends with the request; the test would hang otherwise.
    timer->Terminate();
    timer->WaitFor();
    EXPECT_EQ(calls, 1);
}

// Names are compared case-sensitively, so Lock and lock are two locks; each lock is named after
// the asked name plus a hyphen and a suffix, so an empty name gives one starting with a hyphen.
TEST(CriticalSectionsManager, OneLockPerExactName) {
    TCriticalSectionsManager manager;
    TVCriticalSection& first = manager.GetCriticalSectionInstance(QStringLiteral("Lock"));
    TVCriticalSection& again = manager.GetCriticalSectionInstance(QStringLiteral("Lock"));
    TVCriticalSection& other = manager.GetCriticalSectionInstance(QStringLiteral("lock"));
    EXPECT_EQ(&first, &again);
    EXPECT_NE(&first, &other);
    EXPECT_TRUE(first.Name().startsWith(QStringLiteral("Lock-")));
    EXPECT_TRUE(manager.GetCriticalSectionInstance(QString()).Name().startsWith(QStringLiteral("-")));

    // Two threads asking for the same name share one lock, so they exclude each other.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // The lock is looked up again on every round and released through a second lookup;
                // the count reaches 4 × 2000 = 8000 only if both lookups return the same object.
                TVCriticalSection& cs = manager.GetCriticalSectionInstance(QStringLiteral("Counter"));
                cs.Acquire();
                ++counter;
                manager.GetCriticalSectionInstance(QStringLiteral("Counter")).Release();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 8000);
}
