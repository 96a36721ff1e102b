// Answering new results automatically, end to end: a search run against a local site whose alert
// answers with a message through an account on a real SMTP server (aiosmtpd). The ads' pages give
// the posters' addresses; every new result is answered once, the reply history keeps each answer,
// and a later run answers only what is new.
#include "HttpTestPeers.h"
#include "SearchTestSupport.h"
#include "SmtpTestPeer.h"
#include "uAlert.h"
#include "uAutoReplyThread.h"
#include "uEmailReplyHistory.h"
#include "uSearchWindow.h"
#include "uSharedClients.h"
#include "uSynchronizator.h"
#include "uVHttpClient.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

using searchtest::TestSite;
using searchtest::TWorld;
using namespace std::chrono_literals;

namespace {
// Upper bound for every WaitFor in this file.
constexpr auto kLongWait = 60s;
// The SMTP peer is started with these credentials and the account logs in with the same pair. Each
// delivery's Login is later checked against kUser.
const QString kUser = QStringLiteral("replies");
const QString kPassword = QStringLiteral("Rep1y-Pa55");

// The site: the result list of the current run and one page per ad naming its poster's address.
class TAdSite {
public:
    TAdSite() {
        fServer.Server().Get("/list", [this](const httplib::Request&, httplib::Response& aResponse) {
            const std::lock_guard lock(fMutex);
            aResponse.set_content(fList, "text/plain");
        });
        fServer.Server().Get(R"(/ad/(\d+)\.html)",
                             [](const httplib::Request& aRequest, httplib::Response& aResponse) {
                                 const std::string number = aRequest.matches[1];
                                 aResponse.set_content("<html><body><p>Write to <b>seller" + number +
                                                           "@example.com</b></p></body></html>",
                                                       "text/html");
                             });
        fServer.Start();
    }
    // One ad per number, titled and dated for the search's window.
    void SetAds(std::initializer_list<int> aNumbers) {
        // One line per number, e.g. for 3: "ad|Jun 14|Bicycle number 3|/ad/3.html|103". The list
        // is built outside the lock and only swapped in under it.
        std::string list;
        for (const int number : aNumbers) {
            list += "ad|Jun 14|Bicycle number " + std::to_string(number) + "|/ad/" + std::to_string(number) +
                    ".html|" + std::to_string(100 + number) + "\n";
        }
        const std::lock_guard lock(fMutex);
        fList = list;
    }
    QString HostAndPort() const { return fServer.HostAndPort(); }

private:
    TLocalHttpServer fServer;
    std::mutex fMutex;
    std::string fList;
};

// Reports that it shows no search.
class TTestView : public ISearchResultsView {
public:
    bool ShowsSearch(const TSearch&) const override { return false; }
};

// Joins every delivery's recipients and sorts them, so the comparison does not depend on the order
// the queue sent them in.
QStringList Recipients(const std::vector<TSmtpDelivery>& aDeliveries) {
    QStringList recipients;
    for (const TSmtpDelivery& delivery : aDeliveries) {
        recipients << delivery.RcptTos;
    }
    recipients.sort();
    return recipients;
}
} // namespace

TEST(AutoReplyPeer, EveryNewResultOfARunIsAnsweredOnceThroughTheAlertsMessage) {
    TSmtpTestPeer smtp;
    QString error;
    // The SMTP peer needs a login with this user and password; on failure its error text is
    // printed.
    ASSERT_TRUE(smtp.Start({.User = kUser, .Password = kPassword}, error)) << error.toStdString();

    TAdSite site;
    // All three of ssOodle's hosts point at the local ad site.
    OverrideSiteHosts(ssOodle, {site.HostAndPort(), site.HostAndPort(), site.HostAndPort()});
    auto clients = std::make_shared<TSharedHttpClients>();
    clients->SetSiteClient(ssOodle, std::make_shared<TVHttpClient>(nullptr, false, false, 1, 30000));
    // Installed for the whole test and removed at the end, so later tests do not reach the local
    // site.
    SetCurrentSharedHttpClients(clients);

    TEmailReplyHistory history;
    auto messaging = std::make_shared<TMessagingServices>();
    messaging->ReplyHistory = &history;
    // No delay between sends and 10-second SMTP timeouts, so the four replies go out within
    // kLongWait.
    messaging->SendDelay = [] { return 0ms; };
    messaging->SmtpConnectTimeoutMs = 10000;
    messaging->SmtpReadTimeoutMs = 10000;
    std::atomic<int> answered{0};
    TAutoReplyThread queue;
    // Counts each replied entry. Together with an empty queue, this count is what the waits below
    // rely on.
    queue.SetOnEntryReplied([&answered](TEntryReply&) { ++answered; });

    TWorld world;
    world.fCustomize = [&](TSearchServices& aServices) {
        aServices.MakeAlert = AlertFactory();
        aServices.MessagingServices = messaging;
        aServices.AutoReplyThread = &queue;
    };
    // Applies the hook before the search is made, so the search gets the alert factory, this
    // messaging object and this queue.
    world.RebuildServices();
    const TSearchPtr search = world.NewSearch();
    search->SetName(QStringLiteral("Bicycles"));
    search->SetCategories({world.Category(52)});
    for (TBaseSiteSearch* siteSearch : search->SiteSearches()) {
        siteSearch->SetDoSearch(siteSearch->Site() == ssOodle);
    }
    TestSite(*search, ssOodle).Paths = {QStringLiteral("/list?q=bikes")};

    auto account = std::make_shared<TEmailAccount>(messaging);
    account->SetSMTPHost(QStringLiteral("127.0.0.1"));
    account->SetSMTPPort(smtp.Port());
    account->SetUsername(kUser);
    account->SetPassword(kPassword);
    account->SetUseSSL(false);
    account->SetFrom(QStringLiteral("buyer@example.com"));
    auto message = std::make_shared<TEmailMessageWithAccounts>(messaging);
    message->SetSubject(QStringLiteral("Still for sale?"));
    message->SetBody(QStringLiteral("Hello, is it still for sale?"));
    message->AddAccount(account);
    TAlert& alert = AlertOf(*search);
    alert.SetEnabled(true);
    alert.SetAutoReply(true);
    alert.SetAutoReplyMessage(message);

    std::atomic<int> stopped{0};
    search->OnSearchStopped = [&stopped](TSearch*) { ++stopped; };
    // Notes the stop count before starting and waits until it grows, so a stop left over from an
    // earlier run does not end the wait. It then waits for the site searches to finish.
    const auto run = [&] {
        const int before = stopped;
        // As the alert timer starts it: not by the user, answers allowed.
        search->Search(std::make_shared<TTestView>(), false, true);
        ASSERT_TRUE(WaitFor([&] { return stopped > before; }, kLongWait));
        search->WaitForSiteSearches();
    };

    site.SetAds({1, 2, 3});
    run();
    ASSERT_EQ(search->ResultsCount(), 3);
    // Waits for both three answers and an empty queue. On timeout it prints the counts and the
    // account's exception text.
    ASSERT_TRUE(WaitFor([&] { return answered == 3 && queue.GetCount() == 0; }, kLongWait))
        << "answered " << answered.load() << ", queued " << queue.GetCount() << "\n"
        << account->GetExceptionText().toStdString();
    EXPECT_EQ(Recipients(smtp.Deliveries()),
              (QStringList{QStringLiteral("seller1@example.com"), QStringLiteral("seller2@example.com"),
                           QStringLiteral("seller3@example.com")}));
    for (const TSmtpDelivery& delivery : smtp.Deliveries()) {
        EXPECT_EQ(delivery.MailFrom, QStringLiteral("buyer@example.com"));
        EXPECT_EQ(delivery.Login, kUser);
    }
    // Every result of the run is marked as replied.
    for (const IEntryPtr& entry : search->SearchResults()) {
        EXPECT_TRUE(entry->GetReplied()) << entry->GetLink().toStdString();
    }
    {
        // Read under the history's own lock.
        const TVLock lock(history.CriticalSection());
        ASSERT_EQ(history.History().size(), 3u);
        QStringList ads;
        for (const IEmailReplyHistoryItemPtr& item : history.History()) {
            EXPECT_EQ(item->GetCampaignName(), QStringLiteral("Bicycles"));
            EXPECT_EQ(item->GetFrom(), QStringLiteral("buyer@example.com"));
            const QString number =
                QRegularExpression(QStringLiteral("/ad/(\\d+)\\.html$")).match(item->GetAdURL()).captured(1);
            EXPECT_EQ(item->GetDest(), QStringLiteral("seller%1@example.com").arg(number));
            ads << item->GetAdURL();
        }
        ads.sort();
        EXPECT_EQ(ads, (QStringList{QStringLiteral("http://%1/ad/1.html").arg(site.HostAndPort()),
                                    QStringLiteral("http://%1/ad/2.html").arg(site.HostAndPort()),
                                    QStringLiteral("http://%1/ad/3.html").arg(site.HostAndPort())}));
    }

    // The next run finds the three again and one new ad: only the new one is answered.
    site.SetAds({1, 2, 3, 4});
    // Ads 1 to 3 come back with ad 4 added; the results grow from 3 to 4.
    run();
    ASSERT_EQ(search->ResultsCount(), 4);
    // The answered total reaches 4, one more than after the first run.
    ASSERT_TRUE(WaitFor([&] { return answered == 4 && queue.GetCount() == 0; }, kLongWait));
    // Deliveries are cumulative: exactly four recipients means ads 1 to 3 were not written to
    // again.
    EXPECT_EQ(Recipients(smtp.Deliveries()),
              (QStringList{QStringLiteral("seller1@example.com"), QStringLiteral("seller2@example.com"),
                           QStringLiteral("seller3@example.com"), QStringLiteral("seller4@example.com")}));
    EXPECT_EQ(history.Count(), 4);

    // Undoes the global client and host overrides made at the start.
    SetCurrentSharedHttpClients(nullptr);
    ResetSiteHosts();
}
