/*
 * Checks the job that passes one entry link, its data lines and a result between threads. A new
 * job starts empty. WaitToComplete(limit) returns true once another thread marks the job complete,
 * and false when the limit passes or the process-wide terminating flag is set; a limit of 0 means
 * no time limit. Abandon and BeginIrreversibleStep exclude each other: whichever succeeds first
 * makes the other fail for good. A job used from a second thread is held by shared_ptr, so that
 * thread's copy keeps it alive.
 */
#include "uEntryJob.h"
#include "uShutdown.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

TEST(EntryJob, StartsEmptyForALink) {
    TEntryJob job(QStringLiteral("https://example.com/contact"));
    EXPECT_EQ(job.GetEntry(), nullptr);
    EXPECT_EQ(job.GetEntryLink(), "https://example.com/contact");
    EXPECT_TRUE(job.GetData().isEmpty());
    EXPECT_FALSE(job.GetIsComplete());
    EXPECT_EQ(job.GetResult(), QString());
}

TEST(EntryJob, WaitWithATimeOutEndsFalseWhenNothingCompletesIt) {
    TEntryJob job(QStringLiteral("https://example.com/"));
    QElapsedTimer timer;
    timer.start();
    // Nothing marks the job complete, so the wait returns false. The elapsed check shows it waits
    // out the whole 100 ms rather than returning early.
    EXPECT_FALSE(job.WaitToComplete(100));
    // Never before the limit has passed.
    EXPECT_GE(timer.elapsed(), 100);
}

TEST(EntryJob, WaitWithoutLimitSeesTheResultThatAnotherThreadWrote) {
    auto job = std::make_shared<TEntryJob>(QStringLiteral("https://example.com/"));
    job->GetData() << QStringLiteral("name=Ann") << QStringLiteral("email=ann@example.com");
    std::thread worker([job] {
        EXPECT_EQ(job->GetData().value(0), "name=Ann");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The result is written before the flag, so the waiting thread can read it as soon as its
        // wait ends.
        job->SetResult(QStringLiteral("sent"));
        job->SetIsComplete(true);
    });
    // With a limit of 0 this call returns only after the worker's 200 ms sleep and its
    // SetIsComplete call.
    EXPECT_TRUE(job->WaitToComplete(0));
    EXPECT_EQ(job->GetResult(), "sent");
    worker.join();
}

TEST(EntryJob, ACompletedJobAnswersAtOnceAndShutDownEndsAWait) {
    TEntryJob done(QStringLiteral("https://example.com/"));
    done.SetIsComplete(true);
    // An already complete job returns true at once, even with a 1 ms limit.
    EXPECT_TRUE(done.WaitToComplete(1));

    TEntryJob pending(QStringLiteral("https://example.com/"));
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SetApplicationTerminating(true);
    });
    EXPECT_FALSE(pending.WaitToComplete(0));
    closer.join();
    // The terminating flag is process-wide, so it is cleared here; otherwise waits in later tests
    // would end at once.
    SetApplicationTerminating(false);
}

TEST(EntryJob, GivingUpAndTheIrreversibleStepExcludeEachOther) {
    TEntryJob givenUp(QStringLiteral("https://example.com/"));
    EXPECT_FALSE(givenUp.GetAbandoned());
    EXPECT_TRUE(givenUp.Abandon());
    EXPECT_TRUE(givenUp.Abandon()); // asking again changes nothing
    EXPECT_TRUE(givenUp.GetAbandoned());
    EXPECT_FALSE(givenUp.BeginIrreversibleStep());

    TEntryJob sending(QStringLiteral("https://example.com/"));
    EXPECT_TRUE(sending.BeginIrreversibleStep());
    EXPECT_FALSE(sending.Abandon());
    EXPECT_FALSE(sending.GetAbandoned());
    EXPECT_TRUE(sending.BeginIrreversibleStep());

    // Raced from two threads, exactly one side wins every time.
    for (int round = 0; round < 200; ++round) {
        auto job = std::make_shared<TEntryJob>(QStringLiteral("https://example.com/"));
        bool abandoned = false;
        bool committed = false;
        std::thread caller([&] { abandoned = job->Abandon(); });
        std::thread worker([&] { committed = job->BeginIrreversibleStep(); });
        caller.join();
        worker.join();
        EXPECT_NE(abandoned, committed);
    }
}
