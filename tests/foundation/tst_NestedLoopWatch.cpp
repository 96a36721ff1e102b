// The watch on the application thread's event loop: every lock that thread holds when the loop wakes
// up or is about to sleep is reported, outermost first; a loop run with no lock held, or while only
// another thread holds one, reports nothing.
#include "uNestedLoopWatch.h"
#include "uVCriticalSection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <array>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Watches the loop for one test and keeps what it reports; the default report comes back after.
class TReports {
public:
    TReports() {
        WatchNestedLoops();
        SetNestedLoopViolationHandler([this](const QStringList& aHeld) { fReports.push_back(aHeld); });
    }
    ~TReports() { SetNestedLoopViolationHandler(nullptr); }
    TReports(const TReports&) = delete;
    TReports& operator=(const TReports&) = delete;

    // Only the watched thread reports, and the test runs on it.
    std::vector<QStringList> fReports;
};

// Holds aLock on a thread of its own for the life of the object.
class THeldElsewhere {
public:
    explicit THeldElsewhere(TVCriticalSection& aLock)
        : fThread([this, &aLock] {
            const TVLock lock(aLock);
            std::unique_lock wait(fMutex);
            fHeld = true;
            fChanged.notify_all();
            fChanged.wait(wait, [this] { return fDone; });
        }) {
        std::unique_lock wait(fMutex);
        fChanged.wait(wait, [this] { return fHeld; });
    }
    ~THeldElsewhere() {
        {
            const std::lock_guard lock(fMutex);
            fDone = true;
        }
        fChanged.notify_all();
        fThread.join();
    }
    THeldElsewhere(const THeldElsewhere&) = delete;
    THeldElsewhere& operator=(const THeldElsewhere&) = delete;

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fHeld = false;
    bool fDone = false;
    std::thread fThread;
};
} // namespace

// The loop handles what is there and goes on without sleeping: it only wakes up.
TEST(NestedLoopWatch, LocksHeldWhenTheLoopWakesAreReported) {
    TReports reports;
    TVCriticalSection outer(QStringLiteral("outer"));
    TVCriticalSection inner(QStringLiteral("inner"));
    {
        const TVLock first(outer);
        const TVLock second(inner);
        const TVLock again(outer);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(reports.fReports.empty());
    for (const QStringList& held : reports.fReports) {
        EXPECT_EQ(held, (QStringList{outer.Name(), inner.Name()}));
    }

    reports.fReports.clear();
    QCoreApplication::processEvents();
    {
        const THeldElsewhere elsewhere(outer);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(reports.fReports, std::vector<QStringList>());
}

namespace {
// A pipe whose notifier, when a byte has been written into it, lets go of a lock if the thread
// holds it: what wakes the loop up lets go of the lock.
class TReleasingPipe {
public:
    explicit TReleasingPipe(TVCriticalSection& aLock) {
        EXPECT_EQ(::pipe(fEnds.data()), 0);
        fNotifier = std::make_unique<QSocketNotifier>(fEnds[0], QSocketNotifier::Read);
        QObject::connect(fNotifier.get(), &QSocketNotifier::activated, [this, &aLock] {
            char byte = 0;
            EXPECT_EQ(::read(fEnds[0], &byte, 1), 1);
            if (aLock.IsHeldByCurrentThread()) {
                aLock.Release();
            }
            if (fLoop != nullptr) {
                fLoop->quit();
            }
        });
    }
    ~TReleasingPipe() {
        fNotifier.reset();
        ::close(fEnds[0]);
        ::close(fEnds[1]);
    }
    TReleasingPipe(const TReleasingPipe&) = delete;
    TReleasingPipe& operator=(const TReleasingPipe&) = delete;

    void Write() { EXPECT_EQ(::write(fEnds[1], "x", 1), 1); }
    // The loop the notifier ends as well, if any.
    void SetLoop(QEventLoop* aLoop) { fLoop = aLoop; }

private:
    std::array<int, 2> fEnds{-1, -1};
    std::unique_ptr<QSocketNotifier> fNotifier;
    QEventLoop* fLoop = nullptr;
};
} // namespace

// Held when the loop goes to sleep and let go by what wakes it, so no wake-up comes while it is
// held. The event dispatchers of Qt tell of these two moments in different orders (glib's: going
// to sleep, then awake after handling what woke it; the plain one: awake, the posted events, then
// going to sleep), so the lock is held that way twice: taken before the loop runs, and taken by a
// posted event the loop handles before it sleeps.
TEST(NestedLoopWatch, ALockHeldWhenTheLoopGoesToSleepIsReported) {
    TReports reports;
    TVCriticalSection lock(QStringLiteral("held through a sleep"));
    TReleasingPipe pipe(lock);

    lock.Acquire();
    pipe.Write();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    ASSERT_FALSE(reports.fReports.empty());
    for (const QStringList& held : reports.fReports) {
        EXPECT_EQ(held, QStringList{lock.Name()});
    }

    reports.fReports.clear();
    QEventLoop loop;
    pipe.SetLoop(&loop);
    QMetaObject::invokeMethod(
        &loop,
        [&] {
            lock.Acquire();
            pipe.Write();
        },
        Qt::QueuedConnection);
    loop.exec();
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    ASSERT_FALSE(reports.fReports.empty());
    for (const QStringList& held : reports.fReports) {
        EXPECT_EQ(held, QStringList{lock.Name()});
    }

    // The same loop without the lock reports nothing.
    reports.fReports.clear();
    QMetaObject::invokeMethod(
        &loop, [&pipe] { pipe.Write(); }, Qt::QueuedConnection);
    loop.exec();
    EXPECT_EQ(reports.fReports, std::vector<QStringList>());
}
