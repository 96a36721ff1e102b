// Replies to ClassifiedAds ads through the program's reply-form sender with a real hidden page,
// against the local ad site whose contact forms record what they receive: the send route and an
// entry's reply, as a reply thread of the program runs them.
#include "HiddenBrowserTestSupport.h"
#include "uClassifiedAdsReplier.h"
#include "uEmailAccount.h"
#include "uEmailMessageWithAccounts.h"
#include "uEmailReplyHistory.h"
#include "uHiddenBrowsers.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSiteHosts.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Bounds how long OnReplyThread waits for one send. On timeout `finished` is false and the test
// fails, but `join` still blocks until the send returns.
constexpr std::chrono::seconds kSendTimeout(60);

class ReplyFormRouteBrowser : public ::testing::Test {
protected:
    // The order is needed. The hosts are overridden first, so that pages and links built from
    // fSite count as the ClassifiedAds site. Then the page is warmed up. Then the replier is
    // registered as the process instance before it is bound to that page. An ASSERT failing here
    // stops the test before its body runs.
    void SetUp() override {
        OverrideSiteHosts(ssClassifiedAds,
                          TSiteHosts{fSite.HostAndPort(), fSite.HostAndPort(), fSite.HostAndPort()});
        ASSERT_TRUE(fPage.WarmUp(fSite.Url(QStringLiteral("/ads/noform/0.htm"))));
        // The process's sender, as the route finds it.
        fReplier = TClassifiedAdsReplier::Create(ShortTimings());
        // UseInstance must accept this replier, because the route finds the sender through the
        // process instance, not through fReplier; TearDown's FreeInstance releases it.
        ASSERT_TRUE(TClassifiedAdsReplier::UseInstance(fReplier));
        BindHiddenBrowser(fReplier, fPage.Page());
        fServices->ReplyHistory = &fHistory;
        // A zero delay lets each send run at once, so the send finishes well inside kSendTimeout.
        fServices->SendDelay = [] { return std::chrono::milliseconds(0); };
        fAccount->SetSMTPHost(QStringLiteral("smtp.example.com"));
        fAccount->SetUsername(QStringLiteral("login@example.com"));
        fAccount->SetFrom(QStringLiteral("ann@example.com"));
        // The quotes and apostrophe check that the name reaches the form unchanged, as the first
        // test expects.
        fAccount->SetFromName(QStringLiteral("Ann \"Boats\" O'Neil"));
        fMessage.AddAccount(fAccount);
        // With the ad title kept out, the subject stays "Your boat", which the error log line in
        // the second test expects.
        fMessage.SetIncludeAdTitleInSubject(false);
        fMessage.SetSubject(QStringLiteral("Your boat"));
        fMessage.SetBody(QStringLiteral("Is it still there?\r\nThanks"));
    }
    void TearDown() override {
        // The instance is freed, with a five-second bound, before the replier is dropped. The site
        // hosts are then reset so later tests see the normal hosts.
        EXPECT_TRUE(TClassifiedAdsReplier::FreeInstance(std::chrono::seconds(5)));
        fReplier.reset();
        ResetSiteHosts();
    }

    // Runs aSend on a thread of its own, as the program's reply threads do, while this thread keeps
    // the browser going.
    TSendResult OnReplyThread(const std::function<TSendResult()>& aSend) {
        // `done` is atomic because the worker writes it while this thread polls it. `result` is
        // plain and is only read after `join`, which orders it after the worker's write.
        std::atomic<bool> done{false};
        TSendResult result = srWaiting;
        std::thread thread([&] {
            result = aSend();
            done = true;
        });
        const bool finished = WaitFor([&] { return done.load(); }, kSendTimeout);
        thread.join();
        EXPECT_TRUE(finished);
        return result;
    }

    TAdSite fSite;
    THiddenPage fPage;
    std::shared_ptr<TClassifiedAdsReplier> fReplier;
    TEmailReplyHistory fHistory;
    // Members are built in declaration order, so fServices must come before fAccount and fMessage,
    // which are constructed from it.
    std::shared_ptr<TMessagingServices> fServices = std::make_shared<TMessagingServices>();
    std::shared_ptr<TEmailAccount> fAccount = std::make_shared<TEmailAccount>(fServices);
    TEmailMessageWithAccounts fMessage{fServices};
};

} // namespace

TEST_F(ReplyFormRouteBrowser, AnEntrysReplyFillsItsAdsFormInTheSendersName) {
    const auto search = TSearch::Create(std::make_shared<TSearchServices>());
    search->SetName(QStringLiteral("Boats"));
    const QString link = fSite.Url(QStringLiteral("/ads/form/7.htm"));
    const auto entry = std::make_shared<TEntry>(
        search, TParsedEntry{.Site = ssClassifiedAds, .Name = QStringLiteral("Blue boat"), .Link = link});

    // The reply runs on its own thread while the test thread drives the hidden page; srOK is
    // required before the site's posts are inspected.
    ASSERT_EQ(OnReplyThread([&] { return entry->Reply(fMessage, false); }), srOK);

    const std::vector<TFormPost> posts = fSite.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Id, QStringLiteral("7"));
    EXPECT_EQ(posts[0].Name, QStringLiteral("Ann \"Boats\" O'Neil"));
    EXPECT_EQ(posts[0].Email, QStringLiteral("ann@example.com"));
    EXPECT_EQ(posts[0].Message, QStringLiteral("Is it still there?\r\nThanks"));
    EXPECT_TRUE(entry->GetReplied());
    // The ad's link, not an email address, is what lands in the search's ignored list and in the
    // history record's destination.
    EXPECT_TRUE(search->IgnoredEmailAddresses().Contains(link));
    EXPECT_EQ(fAccount->GetUsageHistory().GetCount(), 1);
    ASSERT_EQ(fHistory.Count(), 1);
    // The history is read under its own critical section, held for the rest of the test.
    const TVLock lock(fHistory.CriticalSection());
    const auto& record = fHistory.History().front();
    EXPECT_EQ(record->GetFrom(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(record->GetDest(), link);
    // The record keeps a fixed "Reply Form" subject rather than the message's own subject.
    EXPECT_EQ(record->GetMsgSubject(), QStringLiteral("Reply Form"));
    // The campaign name comes from the search name set at the top of the test.
    EXPECT_EQ(record->GetCampaignName(), QStringLiteral("Boats"));
}

TEST_F(ReplyFormRouteBrowser, NoFormIsASkipAndAnUnconfirmedFormAnError) {
    const auto send = [this](const QString& aPath) {
        const QString link = fSite.Url(aPath);
        return OnReplyThread([&] {
            return fAccount->SendMessage(fMessage, link, QStringLiteral("Boats"), link,
                                         QStringLiteral("Boat"));
        });
    };
    // A page without a form is skipped and nothing is posted.
    EXPECT_EQ(send(QStringLiteral("/ads/noform/8.htm")), srSkipped);
    EXPECT_TRUE(fSite.Posts().empty());

    // The log scope starts only here, so it counts just the failure on the silent page.
    const TDebugLogScope log;
    // The silent page takes the post, which shows as one recorded post, but gives no confirmation,
    // so the send ends in srError.
    EXPECT_EQ(send(QStringLiteral("/ads/silent/9.htm")), srError);
    ASSERT_EQ(fSite.Posts().size(), 1u);
    EXPECT_EQ(
        log.Count(QStringLiteral("There was a problem submitting the reply form.\r\n\r\nPost URL: \r\n") +
                  fSite.Url(QStringLiteral("/ads/silent/9.htm")) +
                  QStringLiteral("\r\n\r\nMessage subject: \r\nYour boat\r\n\r\nError was: \r\nerror")),
        1);
    // The failure leaves the account in a warning state, and neither the skip nor the error adds a
    // history record.
    EXPECT_EQ(fAccount->GetStatus(), asWarning);
    EXPECT_EQ(fHistory.Count(), 0);
}
