// The contact extractor with a real hidden page against a local ad site whose reply button
// reveals its panel by script after a delay.
#include "HiddenBrowserTestSupport.h"
#include "uClReplyInfoExtractorCef.h"
#include "uHiddenBrowsers.h"
#include "uSettings.h"
#include "uSiteHosts.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr std::chrono::seconds kJobTimeout(30);
const QString kSearchUrl = QStringLiteral("http://search.example/sfc/search/cta?query=van");

class ReplyInfoExtractorBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        fSettings.SetContactInfoExtractionSeconds(0);
        // The ad links are Craigslist links only when they are on the Craigslist domain.
        OverrideSiteHosts(ssCraigslist,
                          TSiteHosts{fSite.HostAndPort(), fSite.HostAndPort(), fSite.HostAndPort()});
    }
    void TearDown() override {
        if (fExtractor) {
            EXPECT_TRUE(fExtractor->Shutdown(std::chrono::seconds(5)));
        }
        fExtractor.reset();
        ResetSiteHosts();
    }
    void MakeExtractor(TBrowserWorkerTimings aTimings, bool aBind = true) {
        fExtractor = TClReplyInfoExtractorCef::Create(std::move(aTimings));
        fExtractor->SetSettings(&fSettings);
        if (aBind) {
            BindHiddenBrowser(fExtractor, fPage.Page());
        }
    }
    IEntryJobPtr Extract(const QString& aPath, const QString& aSearchUrl = QString()) {
        const QString link = fSite.Url(aPath);
        auto job = std::make_shared<TEntryJob>(CraigslistEntry(link, aSearchUrl), link);
        fExtractor->ExtractInfo(job);
        return job;
    }

    TDebugLogScope fDebugLog;
    TAdSite fSite;
    THiddenPage fPage;
    TSettings fSettings;
    std::shared_ptr<TClReplyInfoExtractorCef> fExtractor;
};

TEST_F(ReplyInfoExtractorBrowser, TheWholeSourceOnceTheReplyPanelAppears) {
    MakeExtractor(ShortTimings());
    const IEntryJobPtr job = Extract(QStringLiteral("/p/ok/41.html"), kSearchUrl);
    ASSERT_TRUE(WaitForJob(job, kJobTimeout));
    EXPECT_TRUE(job->GetResult().contains(QStringLiteral("<div class=\"reply_options\">contact of 41</div>")))
        << job->GetResult().toStdString();
    EXPECT_TRUE(job->GetResult().contains(QStringLiteral("<h2>ad 41</h2>")));
    // The ad page went out with the search's address in the header the site expects.
    EXPECT_EQ(fSite.Referrer(QStringLiteral("/p/ok/41.html")), kSearchUrl);
    EXPECT_EQ(fSite.Requests(QStringLiteral("/p/ok/41.html")), 1);
    EXPECT_EQ(fDebugLog.Count(QStringLiteral("TClReplyInfoExtractorCef.NavigateEntryUrl.LoadEnd")), 1);
    // A hidden page runs its timers at full speed only while it counts as visible.
    EXPECT_EQ(fPage.Evaluate(QStringLiteral("document.visibilityState")), "visible");
}

TEST_F(ReplyInfoExtractorBrowser, TheSiteMarkersDecideTheResult) {
    MakeExtractor(ShortTimings());
    struct TCase {
        QString Kind;
        QString Result;
        QString LogLine;
    };
    const TCase cases[] = {
        {QStringLiteral("blocked"), QStringLiteral("blocked"),
         QStringLiteral("ClickEntryReplyButton: IP blocked")},
        {QStringLiteral("captcha"), QStringLiteral("captcha"),
         QStringLiteral("ClickEntryReplyButton: recaptcha detected")},
        {QStringLiteral("below"), QString(),
         QStringLiteral("ClickEntryReplyButton: No reply info (reply below) for this post")},
        {QStringLiteral("nobutton"), QString(),
         QStringLiteral("ClickEntryReplyButton: No reply button for this post")},
        // The panel never appears: the poller gives up after its (shortened) limit.
        {QStringLiteral("never"), QStringLiteral("error"), QString()},
    };
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind.toStdString());
        const IEntryJobPtr job = Extract(QStringLiteral("/p/%1/%2.html").arg(c.Kind).arg(++id));
        ASSERT_TRUE(WaitForJob(job, kJobTimeout));
        EXPECT_EQ(job->GetResult(), c.Result);
        if (!c.LogLine.isEmpty()) {
            EXPECT_EQ(fDebugLog.Count(c.LogLine), 1);
        }
    }
}

// A page that did not load has no reply button either: the browser's own page for a site it cannot
// reach, or a site's error page, is a failed reading, never "no reply button"; an ad its site says
// is not there is gone. None of them is clicked.
TEST_F(ReplyInfoExtractorBrowser, APageThatDidNotLoadIsAFailureAndOneThatIsNotThereIsGone) {
    MakeExtractor(ShortTimings());
    const TClosedLoopbackPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    struct TCase {
        const char* Name;
        QString Link;
        int Status;
        QString Result;
        QString LogLine;
    };
    const TCase cases[] = {
        {"refused", QStringLiteral("http://127.0.0.1:%1/p/ok/61.html").arg(refusing.Port()), 200,
         QStringLiteral("error"), QStringLiteral("ClickEntryReplyButton: the post's page did not load")},
        {"500", fSite.Url(QStringLiteral("/p/ok/62.html")), 500, QStringLiteral("error"),
         QStringLiteral("ClickEntryReplyButton: the post's page answered HTTP 500")},
        {"503", fSite.Url(QStringLiteral("/p/ok/63.html")), 503, QStringLiteral("error"),
         QStringLiteral("ClickEntryReplyButton: the post's page answered HTTP 503")},
        {"404", fSite.Url(QStringLiteral("/p/ok/64.html")), 404, kContactPageGone,
         QStringLiteral("ClickEntryReplyButton: the post is gone (HTTP 404)")},
        {"410", fSite.Url(QStringLiteral("/p/ok/65.html")), 410, kContactPageGone,
         QStringLiteral("ClickEntryReplyButton: the post is gone (HTTP 410)")},
        // The limit: a page that loads is read as before.
        {"200", fSite.Url(QStringLiteral("/p/ok/66.html")), 200, QString(), QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fSite.SetStatus(c.Link.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0), c.Status);
        auto job = std::make_shared<TEntryJob>(CraigslistEntry(c.Link), c.Link);
        fExtractor->ExtractInfo(job);
        ASSERT_TRUE(WaitForJob(job, kJobTimeout));
        if (c.Result.isEmpty()) {
            EXPECT_TRUE(job->GetResult().contains(QStringLiteral("Pat Seller 66")))
                << job->GetResult().toStdString();
        } else {
            EXPECT_EQ(job->GetResult(), c.Result);
            EXPECT_EQ(fDebugLog.Count(c.LogLine), 1);
        }
    }
    EXPECT_EQ(fDebugLog.Count(QStringLiteral("No reply button for this post")), 0);
}

TEST_F(ReplyInfoExtractorBrowser, AServerThatNeverAnswersIsStoppedAfterTheBudget) {
    TBrowserWorkerTimings timings = ShortTimings();
    timings.JobWaitMs = 1500;
    MakeExtractor(timings);
    const IEntryJobPtr hanging = Extract(QStringLiteral("/hang/1.html"));
    const IEntryJobPtr next = Extract(QStringLiteral("/p/ok/2.html"));
    // The worker gives the silent page up after its budget and goes on with the next ad.
    ASSERT_TRUE(WaitForJob(next, kJobTimeout));
    EXPECT_TRUE(next->GetResult().contains(QStringLiteral("contact of 2")));
    EXPECT_EQ(fSite.Requests(QStringLiteral("/hang/1.html")), 1);
    EXPECT_FALSE(hanging->GetIsComplete());
    EXPECT_EQ(hanging->GetResult(), QString());
}

TEST_F(ReplyInfoExtractorBrowser, AJobQueuedBeforeTheBrowserIsBoundRunsAfterIt) {
    MakeExtractor(ShortTimings(), false);
    const IEntryJobPtr job = Extract(QStringLiteral("/p/ok/7.html"));
    WaitFor([] { return false; }, std::chrono::milliseconds(10 * ShortTimings().IdleMs));
    EXPECT_EQ(fSite.Requests(QStringLiteral("/p/ok/7.html")), 0);
    EXPECT_FALSE(job->GetIsComplete());

    BindHiddenBrowser(fExtractor, fPage.Page());
    ASSERT_TRUE(WaitForJob(job, kJobTimeout));
    EXPECT_TRUE(job->GetResult().contains(QStringLiteral("contact of 7")));
    // A page holds one worker: a second binding is refused.
    EXPECT_THROW(BindHiddenBrowser(fExtractor, fPage.Page()), Exception);
}

TEST_F(ReplyInfoExtractorBrowser, ALatePollerNeverTouchesTheNextJob) {
    TBrowserWorkerTimings timings = ShortTimings();
    timings.JobWaitMs = 2500;
    timings.PollLimitMs = 5000;
    ASSERT_TRUE(fPage.WarmUp(fSite.Url(QStringLiteral("/p/ok/1.html"))));
    MakeExtractor(timings);

    // The worker gives the first ad up while its poller still runs, and takes the second, whose
    // panel appears long before the first poller's limit.
    const IEntryJobPtr late = Extract(QStringLiteral("/p/never/2.html"));
    const IEntryJobPtr next = Extract(QStringLiteral("/p/ok/3.html"));
    ASSERT_TRUE(WaitForJob(next, kJobTimeout));
    EXPECT_TRUE(next->GetResult().contains(QStringLiteral("contact of 3")));
    ASSERT_TRUE(WaitForJob(late, kJobTimeout));
    // The first poller saw the second ad's panel but kept to its own job, which found nothing.
    EXPECT_EQ(late->GetResult(), "error");
    EXPECT_TRUE(next->GetResult().contains(QStringLiteral("contact of 3")));
}

} // namespace
