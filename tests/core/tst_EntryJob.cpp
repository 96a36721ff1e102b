/*
 * Checks TEntryJob's state and its wait. A new job holds only its link, with no entry, data,
 * result or completion. WaitToComplete with a positive limit returns false after at least that
 * many milliseconds. A limit of 0 waits until another thread completes the job or the application
 * is flagged as terminating.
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
    EXPECT_FALSE(job.WaitToComplete(100));
    // Never before the limit has passed.
    EXPECT_GE(timer.elapsed(), 100);
}

TEST(EntryJob, WaitWithoutLimitSeesTheResultThatAnotherThreadWrote) {
    auto job = std::make_shared<TEntryJob>(QStringLiteral("https://example.com/"));
    // The data is filled before the worker starts; the worker reads it back, showing the list it
    // sees is the one written here.
    job->GetData() << QStringLiteral("name=Ann") << QStringLiteral("email=ann@example.com");
    std::thread worker([job] {
        EXPECT_EQ(job->GetData().value(0), "name=Ann");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        job->SetResult(QStringLiteral("sent"));
        job->SetIsComplete(true);
    });
    // A limit of 0 means no limit here, so the call returns only once the worker marks the job
    // complete about 200 ms later.
    EXPECT_TRUE(job->WaitToComplete(0));
    EXPECT_EQ(job->GetResult(), "sent");
    worker.join();
}

TEST(EntryJob, ACompletedJobAnswersAtOnceAndShutDownEndsAWait) {
    TEntryJob done(QStringLiteral("https://example.com/"));
    done.SetIsComplete(true);
    EXPECT_TRUE(done.WaitToComplete(1));

    TEntryJob pending(QStringLiteral("https://example.com/"));
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Setting the terminating flag ends a wait that has no limit, which then returns false.
        // The flag is cleared afterwards so that later tests can wait normally.
        SetApplicationTerminating(true);
    });
    EXPECT_FALSE(pending.WaitToComplete(0));
    closer.join();
    SetApplicationTerminating(false);
}
