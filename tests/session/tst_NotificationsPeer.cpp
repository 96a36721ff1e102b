// New-results notifications against real peers: the maker's mail relay as a local script that
// records every post, and the alert's own account on a real SMTP server (aiosmtpd) that can refuse
// messages. The clock is the test's, so daily alerts are tried at the minutes that matter.
#include "LogWatch.h"
#include "NotificationTestSupport.h"
#include "RelayTestStub.h"
#include "SmtpTestPeer.h"
#include "uAlert.h"
#include "uEmailAccount.h"
#include "uEmailReplyHistory.h"
#include "uGSMNetworks.h"
#include "uNotifications.h"
#include "uSearchWindow.h"
#include "uSettings.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

using notifytest::MarkedLinks;
using notifytest::Report;
using notifytest::ReportMany;
using searchtest::TWorld;
using namespace std::chrono_literals;

namespace {
// The ampersand in the name lets the tests see it raw in subjects and as "&amp;" in HTML bodies.
const QString kSearchName = QStringLiteral("Bikes & more");
// The same credentials go to each SMTP test peer and to NewAccount's account, so logins succeed;
// one test checks the login seen by the peer.
const QString kUser = QStringLiteral("notify-user");
const QString kPassword = QStringLiteral("N0tify-Pa55");

// Looks up a decoded form field of a relay post. It returns an empty string when the field is
// absent, so a missing field fails the comparison rather than the lookup.
std::string Field(const TRelayPost& aPost, const char* aName) {
    const auto found = aPost.Fields.find(aName);
    return found == aPost.Fields.end() ? std::string() : found->second;
}

QString FieldText(const TRelayPost& aPost, const char* aName) {
    return QString::fromStdString(Field(aPost, aName));
}

// The field names of the raw body, in the order they were sent.
QStringList FieldNames(const TRelayPost& aPost) {
    QStringList names;
    for (const QString& pair : QString::fromStdString(aPost.Body).split(QLatin1Char('&'))) {
        names << pair.section(QLatin1Char('='), 0, 0);
    }
    return names;
}

// The message field holds base64 of UTF-8; decoding it gives the HTML body or the SMS text.
QString Message(const TRelayPost& aPost) {
    return QString::fromUtf8(QByteArray::fromBase64(QByteArray::fromStdString(Field(aPost, "message"))));
}

// "taken of count" of every "Listing 1 - taken of count." line in aBodies.
QStringList Listings(const QStringList& aBodies) {
    // Each match yields, for example, "10 of 25" from "<p>Listing 1 - 10 of 25.</p>". Matches are
    // collected body by body, in order, so one list shows the batch sequence. The expression is
    // static, so it is compiled once.
    static const QRegularExpression listing(QStringLiteral("<p>Listing 1 - (\\d+) of (\\d+)\\.</p>"));
    QStringList found;
    for (const QString& body : aBodies) {
        for (const auto& match : listing.globalMatch(body)) {
            found << match.captured(1) + QStringLiteral(" of ") + match.captured(2);
        }
    }
    return found;
}

// Whether a thread other than the caller's could take aLock right now.
bool FreeForOthers(TVCriticalSection& aLock) {
    // The try runs on a new thread, and .get() waits for it. The lock is recursive, so a try from
    // the calling thread would succeed even while the caller holds it. TryAcquire does not wait,
    // and a successful try is released at once.
    return std::async(std::launch::async,
                      [&aLock] {
                          if (!aLock.TryAcquire()) {
                              return false;
                          }
                          aLock.Release();
                          return true;
                      })
        .get();
}

// A view that shows no search, handed to Search() by the run tests.
class TTestView : public ISearchResultsView {
public:
    bool ShowsSearch(const TSearch&) const override { return false; }
};

class NotificationsPeer : public ::testing::Test {
protected:
    // The relay server starts before its host and port go into the settings. The customizing hook
    // is set before RebuildServices so the rebuilt services carry the alert factory, the notifier,
    // the settings, the networks and the messaging.
    void SetUp() override {
        fRelayServer.Start();
        fSettings.SetRelayHost(fRelayServer.HostAndPort());
        fSettings.SetRelaySenderAccount(QStringLiteral("alerts@maker.example"));
        fSettings.SetPlaceholderPictureUrl(QStringLiteral("https://maker.example/empty.png"));
        // Network ids used below, such as 1 and 3, are looked up in this file to find SMS gateway
        // domains.
        fNetworks = TGSMNetworks::CreateFromFile(QStringLiteral(QV_BUILD_DIR "/data/GSMNetworks.cur"));
        auto messaging = std::make_shared<TMessagingServices>();
        messaging->ReplyHistory = &fHistory;
        messaging->SmtpConnectTimeoutMs = 10000;
        messaging->SmtpReadTimeoutMs = 10000;
        fMessaging = messaging;
        fWorld.fCustomize = [this](TSearchServices& aServices) {
            aServices.MakeAlert = AlertFactory();
            aServices.NewResultsNotifications = SendNewResultsNotifications;
            aServices.Settings = &fSettings;
            aServices.GSMNetworks = fNetworks.get();
            aServices.MessagingServices = fMessaging;
            // Called between batches of a running search. It records whether another thread could
            // take the search lock at that moment, and the tests expect true every time.
            aServices.NotificationFollowUpPause = [this] {
                const bool free = FreeForOthers(fSearch->CriticalSection());
                const std::lock_guard lock(fMutex);
                fPausesLockFree << free;
            };
        };
        fWorld.RebuildServices();
        // Each relay post records the same check, made from the relay's thread.
        fRelay.SetOnPost([this](const TRelayPost&) {
            // The relay's thread is not the notifier's: the lock must be free for it.
            const bool free = fSearch && FreeForOthers(fSearch->CriticalSection());
            const std::lock_guard lock(fMutex);
            fPostsLockFree << free;
        });
        // SetUp ends with a ready alert search; tests that need a fresh one replace it.
        fSearch = NewAlertSearch();
    }

    // A search with its alert on, mailing the digest to me@example.com through the relay.
    TSearchPtr NewAlertSearch() {
        TSearchPtr search = notifytest::NewSearch(fWorld, kSearchName);
        TAlert& alert = AlertOf(*search);
        alert.SetEnabled(true);
        alert.SetSendToEmail(true);
        alert.SetEmail(QStringLiteral("me@example.com"));
        // Thumbnails are off, so each result's link appears once per table. The batch test depends
        // on this when it counts hrefs.
        alert.SetImageThumbsInEmail(false);
        return search;
    }

    // A plain-SMTP account on the local peer, with the credentials the peer expects. Its sender
    // address is what the history item later shows as From.
    std::shared_ptr<TEmailAccount> NewAccount(const TSmtpTestPeer& aSmtp) {
        auto account = std::make_shared<TEmailAccount>(fMessaging);
        account->SetSMTPHost(QStringLiteral("127.0.0.1"));
        account->SetSMTPPort(aSmtp.Port());
        account->SetUsername(kUser);
        account->SetPassword(kPassword);
        account->SetUseSSL(false);
        account->SetFrom(QStringLiteral("notices@example.com"));
        return account;
    }

    // As the end of a run and the periodic notice call it: with the search's lock taken once.
    void Notify(TNotifySource aSource = nsSearchFinished) {
        // The single hold tests the common case: the send must still run with the lock free for
        // other threads.
        const TVLock lock(fSearch->CriticalSection());
        fSearch->NotifyForNewResults(aSource, true, true, true, false);
    }

    // The relay's posts from aFirst on.
    std::vector<TRelayPost> PostsFrom(std::size_t aFirst) {
        const std::vector<TRelayPost> posts = fRelay.Posts();
        // aFirst is clamped to the size, so an index past the end gives an empty vector instead of
        // an invalid range.
        return {posts.begin() + static_cast<std::ptrdiff_t>(std::min(aFirst, posts.size())), posts.end()};
    }
    static QStringList Messages(const std::vector<TRelayPost>& aPosts) {
        QStringList messages;
        for (const TRelayPost& post : aPosts) {
            messages << Message(post);
        }
        return messages;
    }
    // Returns a copy taken under fMutex, because the relay and pause callbacks append from other
    // threads.
    QList<bool> PostsLockFree() {
        const std::lock_guard lock(fMutex);
        return fPostsLockFree;
    }
    QList<bool> PausesLockFree() {
        const std::lock_guard lock(fMutex);
        return fPausesLockFree;
    }

    TLocalHttpServer fRelayServer;
    // Built from fRelayServer, so it must be declared after it.
    TRelayStub fRelay{fRelayServer};
    TSettings fSettings;
    std::unique_ptr<TGSMNetworks> fNetworks;
    TEmailReplyHistory fHistory;
    TMessagingServicesPtr fMessaging;
    TWorld fWorld{false};
    TSearchPtr fSearch;
    // Guards fPostsLockFree and fPausesLockFree.
    std::mutex fMutex;
    QList<bool> fPostsLockFree;
    QList<bool> fPausesLockFree;
};

// The bodies of the mails aiosmtpd received, as a mail program reads them.
QStringList DeliveredBodies(const TSmtpTestPeer& aSmtp) {
    // Takes the text of each delivery's first part. A parse error fails the check, but an empty
    // string is still appended, so the indexes stay aligned with the deliveries.
    QStringList bodies;
    for (const TSmtpDelivery& delivery : aSmtp.Deliveries()) {
        QString error;
        const QJsonObject mail = TSmtpTestPeer::ParseMail(delivery.EmlPath, error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        bodies << mail.value(QStringLiteral("parts"))
                      .toArray()
                      .at(0)
                      .toObject()
                      .value(QStringLiteral("text"))
                      .toString();
    }
    return bodies;
}
} // namespace

// Each later message lists what is left. With 25 marked and limit 10, the mails read 10 of 25, 10
// of 15 and 5 of 5. Limit 0 sends everything in one mail.
TEST_F(NotificationsPeer, LimitBatchesGoOutOneAfterAnotherThroughTheRelay) {
    struct TCase {
        int limit;
        int marked;
        QStringList listings;
    };
    const TCase cases[] = {
        {10, 25, {"10 of 25", "10 of 15", "5 of 5"}},
        {10, 3, {"3 of 3"}},
        {0, 4, {"4 of 4"}},
        {3, 6, {"3 of 6", "3 of 3"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", marked " << c.marked);
        // A fresh search per case, so results from earlier cases neither count nor wait.
        fSearch = NewAlertSearch();
        AlertOf(*fSearch).SetMessageLength(c.limit);
        ReportMany(*fSearch, QStringLiteral("bike"), c.marked);
        const std::size_t before = fRelay.Posts().size();
        Notify();
        const std::vector<TRelayPost> posts = PostsFrom(before);
        const QStringList messages = Messages(posts);
        EXPECT_EQ(Listings(messages), c.listings);
        // Every result went out exactly once, and none waits any more.
        for (int i = 1; i <= c.marked; ++i) {
            const QString href = QStringLiteral("<a href=\"http://h.example/bike/%1.html\">").arg(i);
            EXPECT_EQ(messages.join(QString()).count(href), 1) << href.toStdString();
        }
        EXPECT_TRUE(MarkedLinks(*fSearch).isEmpty());
    }

    // The form of every post, field by field.
    const std::vector<TRelayPost> posts = fRelay.Posts();
    ASSERT_FALSE(posts.empty());
    for (const TRelayPost& post : posts) {
        // The fields must come in this exact order.
        EXPECT_EQ(FieldNames(post),
                  (QStringList{"auth", "account", "to", "subject", "content", "from", "message"}));
        EXPECT_EQ(FieldText(post, "auth"), QStringLiteral("tavrel"));
        EXPECT_EQ(FieldText(post, "account"), QStringLiteral("alerts@maker.example"));
        EXPECT_EQ(FieldText(post, "to"), QStringLiteral("me@example.com"));
        EXPECT_EQ(FieldText(post, "subject"), QStringLiteral("New results available for Bikes & more"));
        EXPECT_EQ(FieldText(post, "content"), QStringLiteral("Content-type: text/html; charset=utf-8"));
        EXPECT_EQ(FieldText(post, "from"), QStringLiteral("Quorvane <alerts@maker.example>"));
        EXPECT_TRUE(Message(post).startsWith(QStringLiteral(
            "<p>There are new results available for your search named <b>Bikes &amp; more</b>.</p>")));
    }
    // Nothing of this waits while the relay works, and a finished run's follow-ups do not pause.
    EXPECT_EQ(PostsLockFree(), QList<bool>(static_cast<qsizetype>(posts.size()), true));
    EXPECT_TRUE(PausesLockFree().isEmpty());
}

// A running search (nsSearching) with 5 marked and limit 2 sends three mails and pauses twice
// between them. The search lock is free at every pause and at every post.
TEST_F(NotificationsPeer, FollowUpsOfARunningSearchPauseWithoutHoldingTheSearch) {
    AlertOf(*fSearch).SetMessageLength(2);
    ReportMany(*fSearch, QStringLiteral("bike"), 5);
    Notify(nsSearching);
    EXPECT_EQ(Listings(Messages(fRelay.Posts())), (QStringList{"2 of 5", "2 of 3", "1 of 1"}));
    EXPECT_EQ(PausesLockFree(), (QList<bool>{true, true}));
    EXPECT_EQ(PostsLockFree(), (QList<bool>{true, true, true}));
}

TEST_F(NotificationsPeer, AlertTimingGates) {
    TAlert& alert = AlertOf(*fSearch);
    // Daily at 18:00: only the time of the send-at value matters for the steps below.
    alert.SetHowOften(hoDaily);
    alert.SetSendAt(QDateTime(QDate(2020, 1, 1), QTime(18, 0)));
    alert.SetMessageLength(2);
    ReportMany(*fSearch, QStringLiteral("bike"), 3);
    const QDate today(2026, 6, 15);
    struct TStep {
        const char* what;
        std::function<void()> set;
        QDateTime now;
        TNotifySource source;
        QStringList listings; // of the messages this step sends
        bool stamped;         // the pass counts as the day's (or the latest) notice
    };
    // Three marked, limit 2. The 18:00 pass sends 2 of 3, and the daily gate holds back the
    // follow-up. The next day nothing goes out before 18:00, and at 23:00 the last result goes
    // out, even while the search runs. Each sending step moves the stamp to its own now.
    const TStep steps[] = {
        {"daily, before its time", {}, QDateTime(today, QTime(17, 59, 59)), nsSearchFinished, {}, false},
        // One message a day: the daily gate stops the follow-up batch too.
        {"daily, at its time", {}, QDateTime(today, QTime(18, 0)), nsSearchFinished, {"2 of 3"}, true},
        {"daily, later that day", {}, QDateTime(today, QTime(18, 30)), nsSearchFinished, {}, false},
        {"daily, the next day early",
         {},
         QDateTime(today.addDays(1), QTime(9, 0)),
         nsSearchFinished,
         {},
         false},
        {"daily, the next day late",
         {},
         QDateTime(today.addDays(1), QTime(23, 0)),
         nsSearching,
         {"1 of 1"},
         true},
        {"when the search completes, while it runs",
         [&] {
             alert.SetHowOften(hoWhenSearchCompletes);
             ReportMany(*fSearch, QStringLiteral("trike"), 1);
         },
         QDateTime(today.addDays(1), QTime(23, 5)),
         nsSearching,
         {},
         false},
        {"when the search completes, at its end",
         {},
         QDateTime(today.addDays(1), QTime(23, 6)),
         nsSearchFinished,
         {"1 of 1"},
         true},
        {"switched off",
         [&] {
             alert.SetHowOften(hoInstantly);
             alert.SetEnabled(false);
             ReportMany(*fSearch, QStringLiteral("scooter"), 1);
         },
         QDateTime(today.addDays(1), QTime(23, 7)),
         nsSearchFinished,
         {},
         false},
    };
    // Steps share the search, so each step sees the marks and the stamp its predecessors left.
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.set) {
            step.set();
        }
        fWorld.fClock->SetNow(step.now);
        const QDateTime stampBefore = fSearch->NotificationsWereSentAt();
        const std::size_t before = fRelay.Posts().size();
        Notify(step.source);
        EXPECT_EQ(Listings(Messages(PostsFrom(before))), step.listings);
        // A step that sends nothing leaves the stamp as it was.
        EXPECT_EQ(fSearch->NotificationsWereSentAt(), step.stamped ? step.now : stampBefore);
    }
    // The disabled alert sent nothing, so only its new result still waits.
    EXPECT_EQ(MarkedLinks(*fSearch), QStringList{QStringLiteral("http://h.example/scooter/1.html")});
}

// Runs started by the user send nothing and leave marks and stamp alone. A later alert run sends
// what waited.
TEST_F(NotificationsPeer, RunsTheUserStartedSendNothingAndTheEndOfAnAlertRunSends) {
    ReportMany(*fSearch, QStringLiteral("bike"), 3);
    const QStringList marked = MarkedLinks(*fSearch);
    ASSERT_EQ(marked.size(), 3);

    // A run of the user's (no site is searched, so it ends at once).
    fSearch->Search(std::make_shared<TTestView>(), true, false);
    ASSERT_FALSE(fSearch->Searching());
    ASSERT_TRUE(fSearch->CalledFromUser());
    // What it finds is not for the digest.
    Report(*fSearch, QStringLiteral("found by hand"), QStringLiteral("http://h.example/hand/1.html"));
    Notify(nsSearchFinished);
    Notify(nsSearching);
    EXPECT_TRUE(fRelay.Posts().empty());
    EXPECT_EQ(MarkedLinks(*fSearch), marked);
    // No notice was ever sent, so the stamp is still invalid.
    EXPECT_FALSE(fSearch->NotificationsWereSentAt().isValid());

    // The alert's run: its end sends the digest of what waits.
    fSearch->Search(std::make_shared<TTestView>(), false, false);
    ASSERT_FALSE(fSearch->Searching());
    // Only the three earlier results go out, in one mail.
    EXPECT_EQ(Listings(Messages(fRelay.Posts())), QStringList{"3 of 3"});
    EXPECT_TRUE(MarkedLinks(*fSearch).isEmpty());
    EXPECT_EQ(fSearch->NotificationsWereSentAt(), fWorld.fClock->Now());
}

// A campaign that is not trusted (imported from someone else's file) tells nobody by itself, by
// any route and from either caller: its marked results wait, and a daily alert's day is not used
// up. Once trusted, what waited goes out.
TEST_F(NotificationsPeer, AnUntrustedCampaignSendsNothingAndItsResultsWait) {
    // Needed only for the own-account cases, but started once for all of them.
    TSmtpTestPeer smtp;
    QString error;
    ASSERT_TRUE(smtp.Start({.User = kUser, .Password = kPassword}, error)) << error.toStdString();
    // A phone and a network, so the SMS route has a gateway.
    fWorld.fUser.SetPhone(QStringLiteral("+1 (555) 010-9999"));
    fSettings.SetGSMNetworkID(1);
    struct TCase {
        const char* what;
        bool ownAccount;
        TNotifySource source;
        std::size_t posts;      // of the relay, once trusted
        std::size_t deliveries; // of the SMTP server, once trusted
    };
    // Once trusted, the relay carries the mail and the SMS (2 posts), or only the SMS when the
    // alert mails through its own account (1 post plus 1 delivery).
    const TCase cases[] = {
        {"relay e-mail and SMS at the end of a run", false, nsSearchFinished, 2, 0},
        {"relay e-mail and SMS while it runs", false, nsSearching, 2, 0},
        {"its own account and the SMS at the end of a run", true, nsSearchFinished, 1, 1},
        {"its own account and the SMS while it runs", true, nsSearching, 1, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        fSearch = NewAlertSearch();
        TAlert& alert = AlertOf(*fSearch);
        alert.SetSendToSMS(true);
        if (c.ownAccount) {
            alert.SetSmtpEmailAccount(NewAccount(smtp));
        }
        ReportMany(*fSearch, QStringLiteral("bike"), 2);
        const QStringList marked = MarkedLinks(*fSearch);
        ASSERT_EQ(marked.size(), 2);
        const std::size_t postsBefore = fRelay.Posts().size();
        const std::size_t deliveriesBefore = smtp.Deliveries().size();

        fSearch->SetTrusted(false);
        Notify(c.source);
        EXPECT_TRUE(PostsFrom(postsBefore).empty());
        EXPECT_EQ(smtp.Deliveries().size(), deliveriesBefore);
        EXPECT_EQ(MarkedLinks(*fSearch), marked);
        // No send, so no stamp: a daily alert keeps its day.
        EXPECT_FALSE(fSearch->NotificationsWereSentAt().isValid());

        fSearch->SetTrusted(true);
        Notify(c.source);
        EXPECT_EQ(PostsFrom(postsBefore).size(), c.posts);
        EXPECT_EQ(smtp.Deliveries().size(), deliveriesBefore + c.deliveries);
        EXPECT_TRUE(MarkedLinks(*fSearch).isEmpty());
    }
}

// The lock is recursive: however many levels the caller holds, the send goes out with none of
// them (an automatic run that starts no site search notifies from inside its own hold), and the
// caller holds as many again afterwards.
TEST_F(NotificationsPeer, EveryLevelOfTheSearchLockIsLetGoAroundTheSend) {
    // The alert's own run with no site to search: it ends at once and sends what waits.
    ReportMany(*fSearch, QStringLiteral("bike"), 2);
    // The alert's run ends at once and notifies while it still holds its own lock, yet the post
    // sees the lock free.
    fSearch->Search(std::make_shared<TTestView>(), false, false);
    ASSERT_FALSE(fSearch->Searching());
    EXPECT_EQ(Listings(Messages(fRelay.Posts())), QStringList{"2 of 2"});
    EXPECT_EQ(PostsLockFree(), QList<bool>{true});

    // For 1 to 3 held levels, the send must see the lock free, and afterwards the thread must hold
    // it at every level again.
    for (const int levels : {1, 2, 3}) {
        fSearch = NewAlertSearch();
        ReportMany(*fSearch, QStringLiteral("car%1").arg(levels), 1);
        const std::size_t first = fRelay.Posts().size();
        TVCriticalSection& lock = fSearch->CriticalSection();
        for (int level = 0; level < levels; ++level) {
            lock.Acquire();
        }
        fSearch->NotifyForNewResults(nsSearchFinished, true, true, true, false);
        for (int level = 0; level < levels; ++level) {
            EXPECT_TRUE(lock.IsHeldByCurrentThread()) << levels;
            lock.Release();
        }
        EXPECT_FALSE(lock.IsHeldByCurrentThread()) << levels;
        EXPECT_EQ(PostsFrom(first).size(), 1u) << levels;
        // Exactly one post was added to the record, so its last entry belongs to this send.
        EXPECT_EQ(PostsLockFree().size(), static_cast<qsizetype>(first + 1)) << levels;
        EXPECT_TRUE(PostsLockFree().back()) << levels;
    }
}

TEST_F(NotificationsPeer, SmsGoesThroughTheRelayToTheNetworksGateway) {
    QStringList titles;
    for (int i = 0; i < 5; ++i) {
        // "N bicycle " is 10 characters, plus 90 letters, makes 100. With newlines the totals are
        // 101, 202 and 303, so three titles are sent.
        titles << QStringLiteral("%1 bicycle ").arg(i) + QString(90, QChar(u'a' + i));
    }
    struct TCase {
        const char* what;
        QString phone;
        bool sendToSms;
        bool includeResults;
        int networkId;
        QString typedGateway; // used instead of the network when set
        QString to;           // empty: no SMS
        QString message;
    };
    const QString threeTitles = titles.mid(0, 3).join(QLatin1Char('\n')) + QLatin1Char('\n');
    // The gateway address is the phone's digits at the network's domain, or at the typed gateway
    // when one is set, even with no network chosen. No phone, SMS switched off, no network or an
    // unknown one gives no post.
    const TCase cases[] = {
        {"titles", "+1 (555) 010-9999", true, true, 1, {}, "15550109999@txt.att.net", threeTitles},
        {"search name",
         "+1 (555) 010-9999",
         true,
         false,
         3,
         {},
         "15550109999@tmomail.net",
         "New results available for:Bikes &amp; more"},
        {"typed gateway", "555 0100", true, false, -1, "sms.example.org", "5550100@sms.example.org",
         "New results available for:Bikes &amp; more"},
        {"no phone", "", true, true, 1, {}, {}, {}},
        {"not asked for", "+1 (555) 010-9999", false, true, 1, {}, {}, {}},
        {"no network chosen", "+1 (555) 010-9999", true, true, -1, {}, {}, {}},
        {"unknown network", "+1 (555) 010-9999", true, true, 9999, {}, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        fWorld.fUser.SetPhone(c.phone);
        fSettings.SetGSMNetworkID(c.networkId);
        fSettings.SetUseAlternativeGSMNetwork(!c.typedGateway.isEmpty());
        fSettings.SetAlternativeGSMNetwork(c.typedGateway);
        fSearch = NewAlertSearch();
        TAlert& alert = AlertOf(*fSearch);
        alert.SetSendToEmail(false);
        alert.SetSendToSMS(c.sendToSms);
        alert.SetIncludeResults(c.includeResults);
        for (int i = 0; i < titles.size(); ++i) {
            Report(*fSearch, titles[i], QStringLiteral("http://h.example/sms/%1.html").arg(i));
        }
        const std::size_t before = fRelay.Posts().size();
        Notify();
        const std::vector<TRelayPost> posts = PostsFrom(before);
        // Either way the digest was made: the results do not wait for another notice.
        EXPECT_TRUE(MarkedLinks(*fSearch).isEmpty());
        if (c.to.isEmpty()) {
            EXPECT_TRUE(posts.empty());
            continue;
        }
        ASSERT_EQ(posts.size(), 1u);
        const TRelayPost& sms = posts[0];
        // Unlike the mail post, there is no content field, and isPlainTextOnly comes before the
        // message.
        EXPECT_EQ(FieldNames(sms),
                  (QStringList{"auth", "account", "to", "subject", "from", "isPlainTextOnly", "message"}));
        EXPECT_EQ(FieldText(sms, "to"), c.to);
        EXPECT_EQ(FieldText(sms, "subject"), kSearchName);
        EXPECT_EQ(FieldText(sms, "from"), QStringLiteral("Quorvane <alerts@maker.example>"));
        EXPECT_EQ(FieldText(sms, "isPlainTextOnly"), QStringLiteral("yes"));
        EXPECT_EQ(Message(sms), c.message);
    }
}

TEST_F(NotificationsPeer, AlertAccountMailsTheDigestUnderItsSendLock) {
    TSmtpTestPeer smtp;
    QString error;
    ASSERT_TRUE(smtp.Start({.User = kUser, .Password = kPassword}, error)) << error.toStdString();
    const auto account = NewAccount(smtp);
    // An earlier failure left on the account; a successful send must reset both the status and the
    // text.
    account->SetStatus(asWarning);
    account->SetExceptionText(QStringLiteral("an earlier failure"));
    TAlert& alert = AlertOf(*fSearch);
    alert.SetSmtpEmailAccount(account);
    // A display name and two addresses become exactly two recipients.
    alert.SetEmail(QStringLiteral("Ann <ann@example.com>, bob@example.com"));
    // With thumbnails on, the first result's link appears twice, on its picture and on its
    // caption.
    alert.SetImageThumbsInEmail(true);
    Report(*fSearch, QStringLiteral("Bike <b>bold</b>"),
           QStringLiteral("http://h.example/ad/1.html?x=\"><script>alert(1)</script>"), 250,
           QStringLiteral("http://img.example/1.jpg"));
    Report(*fSearch, QStringLiteral("Bike without picture"), QStringLiteral("http://h.example/ad/2.html"));

    {
        // Another send of the account is under way: the notice waits for it, without holding the
        // search meanwhile.
        std::unique_lock sendLock(account->GetSendCriticalSection());
        // The notifier runs on its own thread while this thread holds the account's send lock.
        std::thread notifier([this] { Notify(); });
        // No SMTP session may start within 500 ms while the send lock is held.
        EXPECT_FALSE(WaitFor([&] { return smtp.Sessions() > 0; }, 500ms));
        // While the notifier waits, another thread can still take the search lock.
        EXPECT_TRUE(FreeForOthers(fSearch->CriticalSection()));
        // Releasing the send lock lets the notice go out; join waits for it.
        sendLock.unlock();
        notifier.join();
    }

    const std::vector<TSmtpDelivery> deliveries = smtp.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].RcptTos, (QStringList{"ann@example.com", "bob@example.com"}));
    EXPECT_EQ(deliveries[0].Login, kUser);
    const QJsonObject mail = TSmtpTestPeer::ParseMail(deliveries[0].EmlPath, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(mail.value(QStringLiteral("content_type")).toString(), QStringLiteral("text/html"));
    EXPECT_EQ(mail.value(QStringLiteral("subject")).toString(),
              QStringLiteral("New results available for Bikes & more"));
    const QString body = DeliveredBodies(smtp).value(0);
    EXPECT_TRUE(body.contains(QStringLiteral("<p>Listing 1 - 2 of 2.</p>")));
    EXPECT_FALSE(body.contains(QStringLiteral("<script>")));
    EXPECT_EQ(body.count(QStringLiteral(
                  "<a href=\"http://h.example/ad/1.html?x=&quot;&gt;&lt;script&gt;alert(1)&lt;/"
                  "script&gt;\">")),
              2);
    EXPECT_TRUE(body.contains(QStringLiteral("<img src=\"http://img.example/1.jpg\" />")));
    EXPECT_TRUE(body.contains(QStringLiteral("<img src=\"https://maker.example/empty.png\" />")));
    EXPECT_TRUE(body.contains(QStringLiteral("Bike &lt;b&gt;bold&lt;/b&gt;")));

    // Recorded as the user's mail; the account is well again.
    ASSERT_EQ(fHistory.Count(), 1);
    {
        const TVLock lock(fHistory.CriticalSection());
        const IEmailReplyHistoryItemPtr& item = fHistory.History().front();
        EXPECT_EQ(item->GetCampaignName(), kSearchName);
        EXPECT_EQ(item->GetAdURL(), QString());
        EXPECT_EQ(item->GetFrom(), QStringLiteral("notices@example.com"));
        EXPECT_TRUE(item->GetDest().contains(QStringLiteral("ann@example.com")));
        EXPECT_TRUE(item->GetDest().contains(QStringLiteral("bob@example.com")));
        EXPECT_EQ(item->GetMsgSubject(), QStringLiteral("New results available for Bikes & more"));
        EXPECT_EQ(item->GetTimeStamp(), fWorld.fClock->Now());
    }
    EXPECT_EQ(account->GetStatus(), asOk);
    EXPECT_EQ(account->GetExceptionText(), QString());
    EXPECT_FALSE(account->GetSending());
    // When an account is set, it replaces the relay for mail.
    EXPECT_TRUE(fRelay.Posts().empty());
    EXPECT_TRUE(MarkedLinks(*fSearch).isEmpty());
}

TEST_F(NotificationsPeer, RefusedMailIsRetriedOnceAndOnlyItsResultsWaitAgain) {
    TSmtpTestPeer smtp;
    QString error;
    // The peer refuses the first three messages it receives.
    ASSERT_TRUE(smtp.Start({.User = kUser, .Password = kPassword, .RefuseMessages = 3}, error))
        << error.toStdString();
    const auto account = NewAccount(smtp);
    TAlert& alert = AlertOf(*fSearch);
    alert.SetSmtpEmailAccount(account);
    alert.SetMessageLength(2);
    ReportMany(*fSearch, QStringLiteral("sent"), 2);
    // The two earlier results are unmarked, so only the three bikes wait.
    for (const IEntryPtr& entry : fSearch->SearchResults()) {
        entry->SetIncludeInEmailDigest(false); // mailed by an earlier notice
    }
    ReportMany(*fSearch, QStringLiteral("bike"), 3);
    const QStringList waiting = MarkedLinks(*fSearch);

    // Refused, and refused again on the retry: the notice gives up until the next one, with the
    // two results of the refused message waiting again beside the one it never took.
    const TLogWatch log;
    // First notice: the first try and one retry are both refused, so there are two sessions and no
    // delivery. The two refused results are marked again, beside the third, which was never taken.
    Notify();
    EXPECT_EQ(smtp.Sessions(), 2);
    EXPECT_TRUE(smtp.Deliveries().empty());
    EXPECT_EQ(MarkedLinks(*fSearch), waiting);
    EXPECT_EQ(account->GetStatus(), asWarning);
    // The account keeps the server's refusal code in its text.
    EXPECT_TRUE(account->GetExceptionText().contains(QStringLiteral("550")))
        << account->GetExceptionText().toStdString();
    EXPECT_FALSE(account->GetSending());
    const QStringList errors =
        log.Messages(llError, QStringLiteral("Error sending email notification message with: "));
    ASSERT_EQ(errors.size(), 2);
    // Each logged error begins with the account's user name.
    EXPECT_TRUE(errors[0].startsWith(
        QStringLiteral("Error sending email notification message with: notify-user\r\n\r\n")));
    EXPECT_EQ(fHistory.Count(), 0);
    EXPECT_TRUE(fRelay.Posts().empty()); // no relay in place of the account

    // The next notice: refused once more, then the retry and the follow-up batch go through.
    Notify();
    // Second notice: one more refusal (session 3), then the retry and the follow-up go through
    // (sessions 4 and 5), as 2 of 3 and then 1 of 1.
    EXPECT_EQ(smtp.Sessions(), 5);
    EXPECT_EQ(Listings(DeliveredBodies(smtp)), (QStringList{"2 of 3", "1 of 1"}));
    EXPECT_TRUE(MarkedLinks(*fSearch).isEmpty());
    EXPECT_EQ(account->GetStatus(), asOk);
    EXPECT_EQ(account->GetExceptionText(), QString());
    // The third refusal adds one more error, three in all, and each delivered message adds one
    // history item.
    EXPECT_EQ(log.Messages(llError, QStringLiteral("Error sending email notification message with: ")).size(),
              3);
    EXPECT_EQ(fHistory.Count(), 2);
}
