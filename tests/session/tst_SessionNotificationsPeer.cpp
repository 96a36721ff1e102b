// New-results notices of a started session: a search's alert mails its digest and its SMS through
// the relay that the session's settings name, the SMS to the gateway of the user's mobile network
// from the session's reference data; a running search's follow-up pause ends when the session goes
// down.
#include "ManualClock.h"
#include "RelayTestStub.h"
#include "SessionTestSupport.h"
#include "uAlert.h"
#include "uSearchServices.h"
#include "uSearches.h"
#include "uShutdown.h"
#include "uVSUser.h"

#include <atomic>
#include <future>
#include <thread>

using namespace sessiontest;

namespace {

QString FieldText(const TRelayPost& aPost, const char* aName) {
    const auto found = aPost.Fields.find(aName);
    return found == aPost.Fields.end() ? QString() : QString::fromStdString(found->second);
}

class SessionNotificationsPeer : public SessionTestBase {
protected:
    void SetUp() override {
        SessionTestBase::SetUp();
        fRelayServer.Start();
    }

    // A search of the session with three new results and its alert on, by e-mail and SMS.
    static TSearchPtr AlertSearchWithResults(TSession& aSession) {
        const TSearchPtr search = aSession.MySearches().AddNewSearch();
        search->SetName(QStringLiteral("bikes"));
        TAlert& alert = AlertOf(*search);
        alert.SetEnabled(true);
        alert.SetSendToEmail(true);
        alert.SetEmail(QStringLiteral("me@example.com"));
        alert.SetImageThumbsInEmail(false);
        alert.SetSendToSMS(true);
        alert.SetIncludeResults(false);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(search->ProcessResult(ssOodle, QStringLiteral("http://h.example/search?q=bike"),
                                            nullptr, QString(), QStringLiteral("bike %1").arg(i),
                                            QStringLiteral("http://h.example/ad/%1.html").arg(i), 100 * i,
                                            false, 0, 0, false, QDateTime(), QString(), QString(), QString(),
                                            QString(), nullptr),
                      pprAdded);
        }
        return search;
    }

    // As the end of a run calls it: with the search's lock taken once.
    static void Notify(TSearch& aSearch) {
        const TVLock lock(aSearch.CriticalSection());
        aSearch.NotifyForNewResults(nsSearchFinished, true, true, true, false);
    }

    TLocalHttpServer fRelayServer;
    TRelayStub fRelay{fRelayServer};
};

TEST_F(SessionNotificationsPeer, AlertsSendThroughTheSettingsRelayToTheGatewayOfTheUsersNetwork) {
    auto session = NewSession();
    session->Settings().SetRelayHost(fRelayServer.HostAndPort());
    session->Settings().SetRelaySenderAccount(QStringLiteral("alerts@maker.example"));
    session->Settings().SetGSMNetworkID(1);
    StartAndWait(*session);
    ASSERT_NE(session->GSMNetworks(), nullptr);
    EXPECT_EQ(session->SearchServices()->GSMNetworks, session->GSMNetworks());
    session->CurrentUser()->SetPhone(QStringLiteral("+1 (555) 010-9999"));

    const TSearchPtr search = AlertSearchWithResults(*session);
    Notify(*search);
    const std::vector<TRelayPost> posts = fRelay.Posts();
    ASSERT_EQ(posts.size(), 2u);
    // The SMS first, to the gateway of network 1 in the real networks file, then the digest.
    EXPECT_EQ(FieldText(posts[0], "to"), QStringLiteral("15550109999@txt.att.net"));
    EXPECT_EQ(FieldText(posts[0], "isPlainTextOnly"), QStringLiteral("yes"));
    EXPECT_EQ(FieldText(posts[1], "to"), QStringLiteral("me@example.com"));
    for (const TRelayPost& post : posts) {
        EXPECT_EQ(FieldText(post, "account"), QStringLiteral("alerts@maker.example"));
        EXPECT_TRUE(FieldText(post, "subject").contains(QStringLiteral("bikes")));
    }
    const QString digest = QString::fromUtf8(
        QByteArray::fromBase64(QByteArray::fromStdString(FieldText(posts[1], "message").toStdString())));
    EXPECT_TRUE(digest.contains(QStringLiteral("<p>Listing 1 - 3 of 3.</p>"))) << digest.toStdString();

    // A finished session has freed its user and networks: the searches no longer see them.
    session->FinishSession(false, false);
    EXPECT_EQ(session->SearchServices()->GSMNetworks, nullptr);
    EXPECT_EQ(session->SearchServices()->CurrentUser, nullptr);
}

TEST_F(SessionNotificationsPeer, AFollowUpPauseEndsWhenTheSessionGoesDown) {
    TSessionOptions options = Options();
    options.NotificationFollowUpPause = std::chrono::hours(1);
    auto session = std::make_unique<TSession>(options);
    StartAndWait(*session);
    const auto& pause = session->SearchServices()->NotificationFollowUpPause;
    ASSERT_TRUE(pause);
    auto waiting = std::async(std::launch::async, [&pause] { pause(); });
    // Live, the pause lasts.
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    session->FinishSession(false, false);
    EXPECT_EQ(waiting.wait_for(60s), std::future_status::ready);
    // Not live, a pause does not wait at all.
    EXPECT_EQ(std::async(std::launch::async, [&pause] { pause(); }).wait_for(60s), std::future_status::ready);
}

TEST_F(SessionNotificationsPeer, TheFinishWaitsForAPeriodicNoticeBeforeTheReferenceDataGoes) {
    // A search's first notice is due five minutes after the clock's start: the manual clock starts an
    // hour in.
    const TManualClockScope clock;
    auto session = NewSession();
    StartAndWait(*session);
    // The notice holds on for a while, as a slow mail server would.
    std::atomic<bool> noticeEnded{false};
    session->SearchServices()->NotifyForNewResults = [&noticeEnded](TSearch&, TNotifySource, bool, bool, bool,
                                                                    bool) {
        std::this_thread::sleep_for(300ms);
        noticeEnded = true;
    };
    std::atomic<bool> endedBeforeReferenceData{false};
    fOnStep = [&](const QString& aStep) {
        if (aStep == QStringLiteral("finish:reference data")) {
            endedBeforeReferenceData = noticeEnded.load();
        }
    };
    const TSearchPtr search = AlertSearchWithResults(*session);
    search->StartNewResultsNoticeIfDue();
    session->FinishSession(false, false);
    EXPECT_TRUE(endedBeforeReferenceData);
}

} // namespace
