// The reply-form sender with a real hidden page against a local ad site that records the posts of
// its contact form.
#include "HiddenBrowserTestSupport.h"
#include "uClassifiedAdsReplier.h"
#include "uHiddenBrowsers.h"
#include "uSiteHosts.h"

#include <gtest/gtest.h>

namespace {

constexpr std::chrono::seconds kJobTimeout(30);

// Fixture for the reply-form tests. SetUp points the ClassifiedAds hosts at the local ad site, and
// each test then calls MakeReplier. The members are built in their listed order, so debug logging
// is already on while the site, the page and the replier start.
class ClassifiedAdsReplierBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        // All three ClassifiedAds host entries are set to the local site's host and port. TearDown
        // puts them back with ResetSiteHosts.
        OverrideSiteHosts(ssClassifiedAds,
                          TSiteHosts{fSite.HostAndPort(), fSite.HostAndPort(), fSite.HostAndPort()});
    }
    void TearDown() override {
        // Only a test that called MakeReplier has a replier. Its shutdown must end within 5
        // seconds, and it runs while the fixture's page and site still exist.
        if (fReplier) {
            EXPECT_TRUE(fReplier->Shutdown(std::chrono::seconds(5)));
        }
        fReplier.reset();
        ResetSiteHosts();
    }
    void MakeReplier(TBrowserWorkerTimings aTimings) {
        fReplier = TClassifiedAdsReplier::Create(std::move(aTimings));
        // The replier runs its jobs on the fixture's hidden page, so every test shares that one
        // page.
        BindHiddenBrowser(fReplier, fPage.Page());
    }
    // A job as the reply-form route makes it.
    IEntryJobPtr NewJob(const QString& aPath, const QString& aName = QStringLiteral("Ann"),
                        const QString& aEmail = QStringLiteral("ann@example.com"),
                        const QString& aMessage = QStringLiteral("Is it still there?")) {
        const QString link = fSite.Url(aPath);
        // The entry carries kSearchUrl as the search it was found by. The first test checks that
        // the ad page was requested with this address as its Referrer.
        auto job = std::make_shared<TEntryJob>(ClassifiedAdsEntry(link, kSearchUrl), link);
        // The form values go to the worker as "key=value" lines in the job's data: name, then
        // email, then message.
        job->GetData() << QStringLiteral("name=") + aName << QStringLiteral("email=") + aEmail
                       << QStringLiteral("message=") + aMessage;
        return job;
    }
    IEntryJobPtr Reply(const QString& aPath) {
        IEntryJobPtr job = NewJob(aPath);
        fReplier->Reply(job);
        return job;
    }

    const QString kSearchUrl = QStringLiteral("http://search.example/search?q=boat");
    TDebugLogScope fDebugLog;
    TAdSite fSite;
    THiddenPage fPage;
    std::shared_ptr<TClassifiedAdsReplier> fReplier;
};

TEST_F(ClassifiedAdsReplierBrowser, TheFormGetsEveryValueAsItWasGiven) {
    MakeReplier(ShortTimings());
    struct TCase {
        QString Name;
        QString Message;
        // Case 2 sends a bare "\n" and expects CR LF back. Case 3 holds backslashes, quotes, "\\n"
        // as plain text, "</script>" and a non-ASCII letter, all of which must arrive unchanged.
        QString Received; // the form writes every line break as CR LF
    };
    const TCase cases[] = {
        {QStringLiteral("Ann \"Quote\" O'Neil"), QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
        // A lone line break once made the fill fail silently while the empty form was still sent.
        {QStringLiteral("Bob"), QStringLiteral("line one\nline two"), QStringLiteral("line one\r\nline two")},
        {QStringLiteral("back\\slash \\\" end"),
         QStringLiteral("say \"hi\"; \\n is not a break \\\\ </script> caf\u00e9"),
         QStringLiteral("say \"hi\"; \\n is not a break \\\\ </script> caf\u00e9")},
    };
    // Ids 1, 2, 3 give each case its own ad. Posts add up across cases, so posts.size() == id
    // proves each case sent exactly one post.
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        const QString path = QStringLiteral("/ads/form/%1.htm").arg(++id);
        const IEntryJobPtr job =
            NewJob(path, c.Name, QStringLiteral("ann+%1@example.com").arg(id), c.Message);
        fReplier->Reply(job);
        ASSERT_TRUE(WaitForJob(job, kJobTimeout));
        EXPECT_EQ(job->GetResult(), "success");
        const std::vector<TFormPost> posts = fSite.Posts();
        ASSERT_EQ(posts.size(), size_t(id));
        EXPECT_EQ(posts.back().Id, QString::number(id));
        EXPECT_EQ(posts.back().Name, c.Name);
        EXPECT_EQ(posts.back().Email, QStringLiteral("ann+%1@example.com").arg(id));
        EXPECT_EQ(posts.back().Message, c.Received);
        EXPECT_EQ(fSite.Referrer(path), kSearchUrl);
    }
    // Each of the three jobs was queued alone (a queue count of 1 when added), and each was loaded
    // and filled exactly once.
    EXPECT_EQ(fDebugLog.Count(QStringLiteral("TClassifiedAdsReplier.ExtractInfo: fJobQueue.Count = 1")), 3);
    EXPECT_EQ(fDebugLog.Count(QStringLiteral("TClassifiedAdsReplier.NavigateEntryUrl.LoadEnd")), 3);
    EXPECT_EQ(fDebugLog.Count(QStringLiteral("TClassifiedAdsReplier.FillAndSubmitForm")), 3);
}

// A page with no form at all ends as "skipped". A form missing its message field ends as "error".
// Neither one posts anything.
TEST_F(ClassifiedAdsReplierBrowser, APageWithoutTheFormIsSkippedAndAFormLackingAFieldIsNeverSent) {
    MakeReplier(ShortTimings());
    const IEntryJobPtr noForm = Reply(QStringLiteral("/ads/noform/1.htm"));
    const IEntryJobPtr noField = Reply(QStringLiteral("/ads/nofields/2.htm"));
    ASSERT_TRUE(WaitForJob(noForm, kJobTimeout));
    EXPECT_EQ(noForm->GetResult(), "skipped");
    ASSERT_TRUE(WaitForJob(noField, kJobTimeout));
    EXPECT_EQ(noField->GetResult(), "error");
    EXPECT_TRUE(fSite.Posts().empty());
}

TEST_F(ClassifiedAdsReplierBrowser, ANeverConfirmedJobEndsInErrorAloneAndTheNextSucceeds) {
    TBrowserWorkerTimings timings = ShortTimings();
    // The job wait (3000) is shorter than the poll limit (4500). The worker stops waiting on the
    // silent job after 3 s, but that job's polling goes on into the time the next ad shows
    // "Message sent".
    timings.JobWaitMs = 3000;
    timings.PollLimitMs = 4500;
    ASSERT_TRUE(fPage.WarmUp(fSite.Url(QStringLiteral("/ads/form/1.htm"))));
    MakeReplier(timings);

    const IEntryJobPtr silent = Reply(QStringLiteral("/ads/silent/2.htm"));
    const IEntryJobPtr next = Reply(QStringLiteral("/ads/form/3.htm"));
    ASSERT_TRUE(WaitForJob(next, kJobTimeout));
    EXPECT_EQ(next->GetResult(), "success");
    // The silent job's poller outlived the worker's wait and saw the next ad's confirmation, which
    // is not its own.
    ASSERT_TRUE(WaitForJob(silent, kJobTimeout));
    EXPECT_EQ(silent->GetResult(), "error");
    EXPECT_EQ(next->GetResult(), "success");
    // Both forms were sent: the silent ad's post (id 2) came first, then the next ad's (id 3).
    ASSERT_EQ(fSite.Posts().size(), 2u);
    EXPECT_EQ(fSite.Posts()[0].Id, "2");
}

TEST_F(ClassifiedAdsReplierBrowser, AnAbandonedJobIsNeverSubmitted) {
    MakeReplier(ShortTimings());
    const IEntryJobPtr queued = NewJob(QStringLiteral("/ads/form/1.htm"));
    // This job is abandoned before it is ever queued. The check below shows that its page is never
    // requested.
    ASSERT_TRUE(queued->Abandon());
    fReplier->Reply(queued);
    const IEntryJobPtr slow = Reply(QStringLiteral("/ads/slow/2.htm"));
    const IEntryJobPtr next = Reply(QStringLiteral("/ads/form/3.htm"));
    // The caller of the slow ad gives up while its page still loads.
    ASSERT_TRUE(WaitFor([&] { return fReplier->GetCurrentJob() == slow; }, kJobTimeout));
    ASSERT_TRUE(slow->Abandon());

    ASSERT_TRUE(WaitForJob(next, kJobTimeout));
    EXPECT_EQ(next->GetResult(), "success");
    EXPECT_EQ(fSite.Requests(QStringLiteral("/ads/form/1.htm")), 0);
    // A job abandoned while in progress is left incomplete rather than given a result.
    EXPECT_FALSE(slow->GetIsComplete());
    // Once the worker began to send a form, its caller can no longer give the job up.
    EXPECT_FALSE(next->Abandon());
    ASSERT_EQ(fSite.Posts().size(), 1u);
    EXPECT_EQ(fSite.Posts()[0].Id, "3");
}

} // namespace
