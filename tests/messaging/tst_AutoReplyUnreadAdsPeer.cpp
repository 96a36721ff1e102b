// The auto-reply queue answering real ads, read from a local site, through an account to an SMTP
// server (aiosmtpd): an ad whose page is gone, or whose site keeps failing, holds up none of the
// replies behind it.
#include "HttpTestPeers.h"
#include "LogWatch.h"
#include "ManualClock.h"
#include "MessagingTestSupport.h"
#include "SmtpTestPeer.h"
#include "TestSupport.h"
#include "uAutoReplyThread.h"
#include "uEmailReplyHistory.h"
#include "uEntry.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSettings.h"

#include <atomic>
#include <mutex>

using namespace messagingtest;
using namespace std::chrono_literals;

namespace {

// Three ads: the first answers as the case says, the two others with a page holding the seller's
// address. Every request is counted.
class TThreeAdsSite {
public:
    explicit TThreeAdsSite(int aFirstStatus) {
        fServer.Server().Get(R"(/ad/(\d)\.html)", [this, aFirstStatus](const httplib::Request& aRequest,
                                                                       httplib::Response& aResponse) {
            const std::string ad = aRequest.matches[1];
            {
                const std::lock_guard lock(fMutex);
                ++fRequests[QString::fromStdString(ad)];
            }
            aResponse.status = ad == "1" ? aFirstStatus : 200;
            aResponse.set_content("<html><head><title>Bike</title></head><body><p>A bike in good order, new "
                                  "tyres and brakes. Mail seller" +
                                      ad + "@example.com</p></body></html>",
                                  "text/html");
        });
        fServer.Start();
    }
    QString Link(int aAd) const { return fServer.Url(QStringLiteral("/ad/%1.html").arg(aAd)); }
    int Requests(int aAd) const {
        const std::lock_guard lock(fMutex);
        return fRequests.value(QString::number(aAd));
    }

private:
    mutable std::mutex fMutex;
    QHash<QString, int> fRequests;
    TLocalHttpServer fServer; // last, so it stops before the members its handler uses
};

} // namespace

TEST(AutoReplyUnreadAdsPeer, TheRepliesBehindAnAdThatIsGoneOrWhoseSiteIsDownGoOutBeforeAnyPause) {
    const struct {
        const char* Name;
        int FirstStatus;
        bool Gone;
    } cases[] = {{"the ad was deleted: 404", 404, true},
                 {"the ad was deleted: 410", 410, true},
                 {"its site is down: 503", 503, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The pauses pass at once, and are recorded.
        const TManualClockScope clock;
        const TLogWatch log;
        TSmtpTestPeer peer;
        QString error;
        ASSERT_TRUE(peer.Start({}, error)) << error.toStdString();
        const TThreeAdsSite site(c.FirstStatus);

        TSettings settings;
        settings.SetEmailAccountsUsageLimit(0);
        TEmailReplyHistory history;
        const TMessagingServicesPtr services = PeerServices(&settings, &history);
        auto message = std::make_shared<TEmailMessageWithAccounts>(services);
        message->AddAccount(
            PeerAccount(services, peer.Port(), QString(), QString(), QStringLiteral("me@example.com")));
        message->SetSubject(QStringLiteral("Question"));
        message->SetBody(QStringLiteral("Is it still there?"));
        const auto search = TSearch::Create(std::make_shared<TSearchServices>());
        std::vector<std::shared_ptr<TEntry>> ads;
        for (int ad = 1; ad <= 3; ++ad) {
            ads.push_back(std::make_shared<TEntry>(
                search,
                TParsedEntry{.Site = ssOodle, .Name = QStringLiteral("Bike"), .Link = site.Link(ad)}));
        }

        TAutoReplyThread thread(false);
        std::mutex sentMutex;
        // The pauses the thread had taken when each reply went out.
        std::vector<std::size_t> pausesAtSend;
        thread.SetOnEntryReplied([&](TEntryReply&) {
            const std::lock_guard lock(sentMutex);
            pausesAtSend.push_back(clock->Waits().size());
        });
        for (const auto& ad : ads) {
            thread.Add(ad, message);
        }
        thread.Start();
        const bool done = WaitFor(
            [&] {
                const std::lock_guard lock(sentMutex);
                return pausesAtSend.size() == 2 && thread.GetCount() == 0;
            },
            60s);
        ASSERT_TRUE(done) << log.Messages(llDebug).join(QLatin1Char('\n')).toStdString();
        thread.Terminate();
        thread.WaitFor();

        const auto deliveries = peer.Deliveries();
        ASSERT_EQ(deliveries.size(), 2u);
        EXPECT_EQ(deliveries[0].RcptTos, QStringList{QStringLiteral("seller2@example.com")});
        EXPECT_EQ(deliveries[1].RcptTos, QStringList{QStringLiteral("seller3@example.com")});
        EXPECT_EQ(pausesAtSend, (std::vector<std::size_t>{0, 0}));
        EXPECT_FALSE(ads[0]->GetReplied());
        EXPECT_TRUE(
            log.Messages(llWarning, QStringLiteral("The email account used returned an error")).isEmpty());
        const QStringList dropped = log.Messages(llWarning, QStringLiteral("left the queue"));
        if (c.Gone) {
            // Skipped: an ad without an address, read once and not again.
            EXPECT_TRUE(ads[0]->GetNoContact());
            EXPECT_EQ(site.Requests(1), 1);
            EXPECT_TRUE(dropped.isEmpty());
            EXPECT_TRUE(clock->Waits().empty());
            const TEntryText page = ads[0]->ReadEntryText();
            EXPECT_TRUE(page.Read);
            EXPECT_EQ(site.Requests(1), 1);
        } else {
            // Tried again after the others, less and less often, then given up with a word.
            EXPECT_FALSE(ads[0]->GetNoContact());
            EXPECT_EQ(site.Requests(1), TAutoReplyThread::kReadTries);
            ASSERT_EQ(dropped.size(), 1);
            EXPECT_EQ(dropped[0], QStringLiteral("The auto-reply to ") + site.Link(1) +
                                      QStringLiteral(" was not sent and left the queue: its page could not "
                                                     "be read (5 tries)."));
            std::vector<std::chrono::milliseconds> pauses;
            for (const TManualClock::TWait& wait : clock->Waits()) {
                pauses.push_back(wait.Duration);
            }
            EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{1min, 2min, 4min, 8min}));
        }
    }
}
