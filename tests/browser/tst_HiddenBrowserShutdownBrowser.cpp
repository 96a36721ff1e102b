// The program's shut-down of both hidden-browser workers while their pages are busy.
#include "HiddenBrowserTestSupport.h"
#include "uClReplyInfoExtractorCef.h"
#include "uClassifiedAdsReplier.h"
#include "uHiddenBrowsers.h"

#include <gtest/gtest.h>

namespace {

TEST(HiddenBrowserShutdownBrowser, EndsBothWorkersWhileJobsAreLoadingAndLeavesNoThread) {
    const TDebugLogScope debugLog;
    TAdSite site;
    THiddenPage replyInfoPage;
    THiddenPage replyFormPage;
    // The browser starts its own threads on its first load; only the program's are counted.
    ASSERT_TRUE(replyInfoPage.WarmUp(site.Url(QStringLiteral("/p/ok/0.html"))));
    ASSERT_TRUE(replyFormPage.WarmUp(site.Url(QStringLiteral("/p/ok/0.html"))));
    const int threadsBefore = ProgramThreadCount();

    ASSERT_TRUE(TClReplyInfoExtractorCef::UseInstance(TClReplyInfoExtractorCef::Create(ShortTimings())));
    ASSERT_TRUE(TClassifiedAdsReplier::UseInstance(TClassifiedAdsReplier::Create(ShortTimings())));
    BindHiddenBrowser(TClReplyInfoExtractorCef::GetInstance(), replyInfoPage.Page());
    BindHiddenBrowser(TClassifiedAdsReplier::GetInstance(), replyFormPage.Page());

    // The contact page loads and is polled for a panel that never comes; the form page never loads.
    const QString pollLink = site.Url(QStringLiteral("/p/never/1.html"));
    const auto polled = std::make_shared<TEntryJob>(pollLink);
    TClReplyInfoExtractorCef::GetInstance()->ExtractInfo(polled);
    const QString hangLink = site.Url(QStringLiteral("/hang/2.html"));
    const auto loading = std::make_shared<TEntryJob>(hangLink);
    TClassifiedAdsReplier::GetInstance()->Reply(loading);
    ASSERT_TRUE(WaitFor(
        [&] {
            return debugLog.Count(QStringLiteral("TClReplyInfoExtractorCef.NavigateEntryUrl.LoadEnd")) == 1 &&
                   site.Requests(QStringLiteral("/hang/2.html")) == 1;
        },
        std::chrono::seconds(30)));
    EXPECT_GT(ProgramThreadCount(), threadsBefore);

    EXPECT_TRUE(EndHiddenBrowserWorkers(std::chrono::seconds(5)));
    EXPECT_FALSE(TClassifiedAdsReplier::HasInstance());
    EXPECT_FALSE(TClReplyInfoExtractorCef::HasInstance());
    EXPECT_EQ(ProgramThreadCount(), threadsBefore);
    EXPECT_FALSE(polled->GetIsComplete());
    EXPECT_FALSE(loading->GetIsComplete());
    // The pages outlive the workers and the UI thread goes on unharmed.
    EXPECT_EQ(replyInfoPage.Evaluate(QStringLiteral("1 + 1")), "2");
}

} // namespace
