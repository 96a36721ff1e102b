// A search's alert: its defaults, its stored form read back through a fresh store handle (with the
// reading defaults that differ from a new alert's), saves that leave nothing behind, switching it
// off with replies queued, and which new results a run queues for an automatic answer.
#include "SearchTestSupport.h"
#include "uAlert.h"
#include "uAutoReplyThread.h"
#include "uEmailAccounts.h"
#include "uFilter.h"
#include "uOleDate.h"
#include "uProxy.h"
#include "uProxyContainer.h"
#include "uSearches.h"

#include <gtest/gtest.h>

using searchtest::TWorld;

namespace {
// Fixture whose services make real alerts and share one messaging object, the accounts list, the
// proxy container and fQueue. fCustomize is only applied by RebuildServices, so changes to these
// members reach searches made after the next rebuild.
class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        fWorld.fUser.SetEMail(QStringLiteral("me@example.com"));
        fMessaging->EmailAccounts = &fAccounts;
        // Captures this and reads fQueue.get() each time the services are rebuilt, not when the
        // lambda is assigned, so NewQueue's replacement is picked up.
        fWorld.fCustomize = [this](TSearchServices& aServices) {
            aServices.MakeAlert = AlertFactory();
            aServices.MessagingServices = fMessaging;
            aServices.ProxyContainer = &fProxies;
            aServices.AutoReplyThread = fQueue.get();
        };
        fWorld.RebuildServices();
        for (const qint32 id : {7, 8}) {
            auto account = std::make_shared<TEmailAccount>(fMessaging);
            account->SetID(id);
            account->SetFrom(QStringLiteral("sender%1@example.com").arg(id));
            fAccounts.Add(account);
        }
    }

    // A message with the accounts 8 and 7, in that order.
    IEmailMessageWithAccountsPtr Message(const QString& aSubject) {
        auto message = std::make_shared<TEmailMessageWithAccounts>(fMessaging);
        message->SetSubject(aSubject);
        message->SetBody(QStringLiteral("Is it still there?"));
        message->AddAccount(fAccounts.GetAccountByID(8));
        message->AddAccount(fAccounts.GetAccountByID(7));
        return message;
    }

    // An empty queue for the searches made from now on.
    void NewQueue() {
        // Resetting fQueue destroys the previous thread object. The rebuild is needed because the
        // services still hold the old raw pointer from the last rebuild.
        fQueue = std::make_unique<TAutoReplyThread>(false);
        fWorld.RebuildServices();
    }

    // Reopening the store makes the search come back through a fresh handle, not from anything the
    // open one holds. It is then built anew from its ID with the current services.
    TSearchPtr Reload(qint32 aID) {
        fWorld.ReopenStore();
        return TSearch::Create(fWorld.fServices, aID);
    }

    // Runs aSql on the world's SQLite database and returns its one integer. Tests use it for
    // count(*) over the objects and props tables.
    qint64 Scalar(const QString& aSql) { return storetest::ScalarInt(fWorld.fStorage->SQLLiteDB(), aSql); }

    // The alert object of a saved search, made by hand, with the given properties only.
    void StoreAlertByHand(qint32 aSearchID, const std::vector<std::pair<QString, QString>>& aProps) {
        // Deletes any alert objects stored under the search (recursively, by the true flag) before
        // adding one, so the alert read back has exactly aProps. An empty aProps leaves an alert
        // object with no properties.
        TObjectsStorage& storage = *fWorld.fStorage;
        storage.DeleteObjects(TAlert::ObjectType(), aSearchID, true);
        const qint32 alert = storage.AddObject(TAlert::ObjectType(), aSearchID, QString(), true);
        for (const auto& [name, value] : aProps) {
            storage.SetObjectProp(alert, name, value);
        }
    }

    TWorld fWorld;
    // Must stay declared before fAccounts, whose initializer uses it; members are built in
    // declaration order.
    std::shared_ptr<TMessagingServices> fMessaging = std::make_shared<TMessagingServices>();
    TEmailAccounts fAccounts{fMessaging};
    TProxyContainer fProxies;
    // Not started: queued replies stay in the queue for the test to look at.
    std::unique_ptr<TAutoReplyThread> fQueue = std::make_unique<TAutoReplyThread>(false);
};

// Feeds one result to the search as found on ssOodle, dated "Jun 14", with the given title and
// link and 10 as its number; every other argument is empty, zero, false or null. The return value
// tells whether it was added or discarded, e.g. as a duplicate.
TProcessPostResult Report(TSearch& aSearch, const QString& aTitle, const QString& aLink) {
    return aSearch.ProcessResult(ssOodle, QString(), nullptr, QStringLiteral("Jun 14"), aTitle, aLink, 10,
                                 false, 0, 0, false, QDateTime(), QString(), QString(), QString(), QString(),
                                 nullptr);
}

// Collects, in queue order, the links of queued replies whose RemoveFromQueue flag equals aMarked.
// true lists the replies marked to be dropped, false those still due.
QStringList QueuedLinks(const TAutoReplyThread& aQueue, bool aMarked) {
    QStringList links;
    for (const auto& reply : aQueue.QueuedReplies()) {
        if (reply->RemoveFromQueue() == aMarked) {
            links << reply->Entry()->GetLink();
        }
    }
    return links;
}
} // namespace

// First checks every value of a fresh alert, then sets each one to a non-default and reads it back
// through a reopened store.
TEST_F(AlertTest, ANewAlertHasTheCreationDefaultsAndEveryValueSurvivesTheStore) {
    const TSearchPtr search = fWorld.NewSearch();
    TAlert& alert = AlertOf(*search);
    EXPECT_EQ(&alert.Search(), search.get());
    EXPECT_FALSE(alert.Enabled());
    EXPECT_FALSE(alert.IncludeResults());
    EXPECT_FALSE(alert.SendToEmail());
    EXPECT_TRUE(alert.ImageThumbsInEmail());
    EXPECT_EQ(alert.Email(), QStringLiteral("me@example.com"));
    EXPECT_FALSE(alert.SendToSMS());
    EXPECT_EQ(alert.HowOften(), hoInstantly);
    // SendAt and CheckTime both start at the clock's current time; LastSearchedAt stays invalid
    // until set.
    EXPECT_EQ(alert.SendAt(), fWorld.fClock->Now());
    EXPECT_EQ(alert.MessageLength(), 0);
    EXPECT_TRUE(alert.IsCheckIntervalMinutes());
    EXPECT_EQ(alert.IntervalMinutes(), 15);
    EXPECT_EQ(alert.CheckTime(), fWorld.fClock->Now());
    EXPECT_FALSE(alert.LastSearchedAt().isValid());
    EXPECT_FALSE(alert.AutoReply());
    EXPECT_EQ(alert.AutoReplyMessage(), nullptr);
    EXPECT_EQ(alert.SmtpEmailAccount(), nullptr);

    // Registered in the container so the SMTP account's proxy can be stored and found again on
    // reload.
    auto proxy = std::make_shared<TProxy>();
    proxy->SetHost(QStringLiteral("proxy.example"));
    proxy->SetPort(3128);
    fProxies.Add(proxy);
    const auto smtp = std::make_shared<TEmailAccount>(fMessaging);
    smtp->SetSMTPHost(QStringLiteral("smtp.example"));
    smtp->SetSMTPPort(587);
    smtp->SetUsername(QStringLiteral("digest"));
    // Holds both quote characters, so a stored form that broke on quoting would not read back
    // equal. It also serves as the text searched for at the end.
    smtp->SetPassword(QStringLiteral("pa'ss\"word"));
    smtp->SetProxy(proxy);
    // One usage timestamp, which must come back as a count of 1.
    smtp->GetUsageHistory().AddCurrentTimestamp();
    const IEmailMessageWithAccountsPtr message = Message(QStringLiteral("About your ad"));

    const QDateTime sendAt(QDate(2026, 1, 2), QTime(18, 0));
    const QDateTime checkTime(QDate(2026, 1, 3), QTime(6, 30));
    const QDateTime lastSearched(QDate(2026, 6, 14), QTime(6, 30, 15));
    alert.SetEnabled(true);
    alert.SetIncludeResults(true);
    alert.SetSendToEmail(true);
    alert.SetImageThumbsInEmail(false);
    alert.SetEmail(QStringLiteral("a@example.com, b@example.com"));
    alert.SetSendToSMS(true);
    alert.SetHowOften(hoWhenSearchCompletes);
    alert.SetSendAt(sendAt);
    alert.SetMessageLength(25);
    // Daily mode. Loading keeps the stored LastSearchedAt only in this mode (see the next test),
    // so lastSearched can be compared as is.
    alert.SetIsCheckIntervalMinutes(false);
    alert.SetIntervalMinutes(40);
    alert.SetCheckTime(checkTime);
    alert.SetLastSearchedAt(lastSearched);
    alert.SetAutoReply(true);
    alert.SetAutoReplyMessage(message);
    alert.SetSmtpEmailAccount(smtp);
    search->SaveToDB();

    // Where the stored account finds its proxy after a fresh start.
    auto sameProxy = std::make_shared<TProxy>();
    // A new proxy object with the old one's ID replaces it in the container. The reloaded account
    // then holding sameProxy shows the proxy is found again by ID in the container.
    sameProxy->SetId(proxy->Id());
    fProxies.Remove(proxy);
    fProxies.Add(sameProxy);
    const TSearchPtr reloaded = Reload(search->ID());
    const TAlert& loaded = AlertOf(*reloaded);
    EXPECT_TRUE(loaded.Enabled());
    EXPECT_TRUE(loaded.IncludeResults());
    EXPECT_TRUE(loaded.SendToEmail());
    EXPECT_FALSE(loaded.ImageThumbsInEmail());
    EXPECT_EQ(loaded.Email(), QStringLiteral("a@example.com, b@example.com"));
    EXPECT_TRUE(loaded.SendToSMS());
    EXPECT_EQ(loaded.HowOften(), hoWhenSearchCompletes);
    EXPECT_EQ(loaded.SendAt(), sendAt);
    EXPECT_EQ(loaded.MessageLength(), 25);
    EXPECT_FALSE(loaded.IsCheckIntervalMinutes());
    EXPECT_EQ(loaded.IntervalMinutes(), 40);
    EXPECT_EQ(loaded.CheckTime(), checkTime);
    EXPECT_EQ(loaded.LastSearchedAt(), lastSearched);
    EXPECT_TRUE(loaded.AutoReply());

    // The message comes back with its ID, subject and the accounts in their added order, 8 then 7.
    const IEmailMessageWithAccountsPtr loadedMessage = loaded.AutoReplyMessage();
    ASSERT_NE(loadedMessage, nullptr);
    EXPECT_EQ(loadedMessage->GetId(), message->GetId());
    EXPECT_EQ(loadedMessage->GetSubject(), QStringLiteral("About your ad"));
    EXPECT_EQ(loadedMessage->GetAccounts(),
              (std::vector<IEmailAccountPtr>{fAccounts.GetAccountByID(8), fAccounts.GetAccountByID(7)}));
    const IEmailAccountPtr loadedSmtp = loaded.SmtpEmailAccount();
    ASSERT_NE(loadedSmtp, nullptr);
    EXPECT_EQ(loadedSmtp->GetSMTPHost(), QStringLiteral("smtp.example"));
    EXPECT_EQ(loadedSmtp->GetSMTPPort(), 587);
    EXPECT_EQ(loadedSmtp->GetUsername(), QStringLiteral("digest"));
    EXPECT_EQ(loadedSmtp->GetPassword(), QStringLiteral("pa'ss\"word"));
    EXPECT_EQ(loadedSmtp->GetProxy(), sameProxy);
    EXPECT_EQ(loadedSmtp->GetUsageHistory().GetCount(), 1);
    // The password is never stored as typed.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from props where value like '%ss\"word%'")), 0);
}

// With LastSearchedAt stored at 9:15 on June 1 and the clock moved on one hour, a reload in
// interval mode reads the clock's time, while in daily mode it reads 9:15 unchanged.
TEST_F(AlertTest, LoadingSetsLastSearchedAtByTheMode) {
    const QDateTime stored(QDate(2026, 6, 1), QTime(9, 15));
    for (const bool interval : {true, false}) {
        SCOPED_TRACE(interval ? "interval" : "daily");
        const TSearchPtr search = fWorld.NewSearch();
        AlertOf(*search).SetIsCheckIntervalMinutes(interval);
        AlertOf(*search).SetLastSearchedAt(stored);
        search->SaveToDB();
        // The first automatic run after a start comes one interval after the start.
        fWorld.fClock->Advance(std::chrono::hours(1));
        // Computed after the clock advance, so in interval mode it is the reload time, one hour
        // after the save.
        const QDateTime expected = interval ? fWorld.fClock->Now() : stored;
        EXPECT_EQ(AlertOf(*Reload(search->ID())).LastSearchedAt(), expected);
    }
}

TEST_F(AlertTest, ValuesMissingFromTheStoreReadAsTheReadingDefaults) {
    const TSearchPtr search = fWorld.NewSearch();
    search->SaveToDB();
    // A search stored without an alert keeps a new alert's defaults.
    EXPECT_TRUE(AlertOf(*Reload(search->ID())).ImageThumbsInEmail());

    // The store keeps values as text. "-1" reads as enabled, "0" as daily rather than interval
    // checking, and "1" as hoDaily. Everything else is left out on purpose.
    StoreAlertByHand(search->ID(), {{QStringLiteral("enabled"), QStringLiteral("-1")},
                                    {QStringLiteral("is_interval"), QStringLiteral("0")},
                                    {QStringLiteral("how_often"), QStringLiteral("1")}});
    const TSearchPtr loaded = Reload(search->ID());
    const TAlert& alert = AlertOf(*loaded);
    EXPECT_TRUE(alert.Enabled());
    EXPECT_EQ(alert.HowOften(), hoDaily);
    // Unlike a new alert, thumbnails are off when the store does not say.
    EXPECT_FALSE(alert.ImageThumbsInEmail());
    // Missing values fall back: Email to the user's address, 15 minutes, a message length of 0,
    // SendAt and CheckTime to the current time, and no LastSearchedAt.
    EXPECT_EQ(alert.Email(), QStringLiteral("me@example.com"));
    EXPECT_EQ(alert.IntervalMinutes(), 15);
    EXPECT_EQ(alert.MessageLength(), 0);
    EXPECT_EQ(alert.SendAt(), fWorld.fClock->Now());
    EXPECT_EQ(alert.CheckTime(), fWorld.fClock->Now());
    EXPECT_FALSE(alert.LastSearchedAt().isValid());

    // An alert object with no properties at all reads as interval mode. The earlier interval-off
    // result came only from the stored "0".
    StoreAlertByHand(search->ID(), {});
    EXPECT_TRUE(AlertOf(*Reload(search->ID())).IsCheckIntervalMinutes());
}

TEST_F(AlertTest, TheMessageIsKeptOnlyWithTheAutoReplyOn) {
    const TSearchPtr search = fWorld.NewSearch();
    TAlert& alert = AlertOf(*search);
    // Counts every stored auto-reply message object; one search exists here, so it counts this
    // alert's message.
    const QString children = QStringLiteral("select count(*) from objects where type = 'auto_reply_message'");

    // On, but no message.
    alert.SetAutoReply(true);
    // Auto-reply on with no message set: nothing is stored.
    search->SaveToDB();
    EXPECT_EQ(Scalar(children), 0);

    // A message, but the auto-reply is off.
    alert.SetAutoReply(false);
    alert.SetAutoReplyMessage(Message(QStringLiteral("Hello")));
    // A message set with auto-reply off: still nothing is stored.
    search->SaveToDB();
    EXPECT_EQ(Scalar(children), 0);

    // Stored by an earlier save but switched off since: not read.
    alert.SetAutoReply(true);
    // Both on: the message is stored once.
    search->SaveToDB();
    EXPECT_EQ(Scalar(children), 1);
    // Turns off the stored auto_reply flag directly and leaves the message object in place. The
    // null message after reload shows that reading checks the flag before taking the message.
    fWorld.fStorage->SetObjectProp(fWorld.fStorage->GetObject(TAlert::ObjectType(), search->ID())->ID(),
                                   QStringLiteral("auto_reply"), false);
    EXPECT_EQ(AlertOf(*Reload(search->ID())).AutoReplyMessage(), nullptr);
}

TEST_F(AlertTest, SavingAgainAndAgainLeavesNothingOfEarlierSavesBehind) {
    const TSearchPtr search = fWorld.NewSearch();
    TAlert& alert = AlertOf(*search);
    alert.SetEnabled(true);
    alert.SetAutoReply(true);
    alert.SetAutoReplyMessage(Message(QStringLiteral("Hello")));
    const auto smtp = std::make_shared<TEmailAccount>(fMessaging);
    smtp->SetSMTPHost(QStringLiteral("smtp.example"));
    smtp->GetUsageHistory().AddCurrentTimestamp();
    smtp->GetUsageHistory().AddCurrentTimestamp();
    alert.SetSmtpEmailAccount(smtp);

    const QString objects = QStringLiteral("select count(*) from objects");
    const QString props = QStringLiteral("select count(*) from props");
    // The counts after the first save are the baseline. Saves 2 and 3 must match it exactly, so
    // each save replaces the earlier tree instead of adding to it.
    search->SaveToDB();
    const qint64 objectsAfterFirst = Scalar(objects);
    const qint64 propsAfterFirst = Scalar(props);
    for (int save = 2; save <= 3; ++save) {
        search->SaveToDB();
        EXPECT_EQ(Scalar(objects), objectsAfterFirst) << "save " << save;
        EXPECT_EQ(Scalar(props), propsAfterFirst) << "save " << save;
    }
    // One stored message. Its two accounts (8 and 7) give two acc_id objects, and the SMTP account
    // is the one account object; its two usage timestamps add no objects of these types.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from objects where type = 'message'")), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from objects where type = 'acc_id'")), 2);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from objects where type = 'account'")), 1);

    // Without message and account, their trees go entirely.
    alert.SetAutoReply(false);
    alert.SetSmtpEmailAccount(nullptr);
    search->SaveToDB();
    // Every type of the message and account trees, each counted separately so a failure names the
    // one left behind.
    for (const char* type : {"auto_reply_message", "message", "accounts", "acc_id", "account"}) {
        EXPECT_EQ(
            Scalar(QStringLiteral("select count(*) from objects where type = '%1'").arg(QLatin1String(type))),
            0)
            << type;
    }
    // No property may outlive its object after the trees are removed.
    EXPECT_EQ(
        Scalar(QStringLiteral("select count(*) from props where object_id not in (select id from objects)")),
        0);
}

TEST_F(AlertTest, SwitchingOffForgetsTheMessageAndDropsOnlyThisSearchsQueuedReplies) {
    struct TCase {
        const char* Name;
        std::function<void(TAlert&)> SwitchOff;
    };
    // Both ways of switching off must clear the message and mark only this search's replies.
    const std::vector<TCase> cases{
        {"alert off", [](TAlert& aAlert) { aAlert.SetEnabled(false); }},
        {"auto-reply off", [](TAlert& aAlert) { aAlert.SetAutoReply(false); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh queue for each case, so the first case's four replies do not count in the
        // second.
        NewQueue();
        const TSearchPtr mine = fWorld.NewSearch();
        const TSearchPtr other = fWorld.NewSearch();
        // One message shared by both searches, so clearing it on one alert must not touch the
        // other.
        const IEmailMessageWithAccountsPtr message = Message(QStringLiteral("Hi"));
        for (const TSearchPtr& search : {mine, other}) {
            AlertOf(*search).SetEnabled(true);
            AlertOf(*search).SetAutoReply(true);
            AlertOf(*search).SetAutoReplyMessage(message);
        }
        // Queues a reply straight on fQueue for an entry of aSearch with the given link, bypassing
        // any run.
        const auto queue = [&](const TSearchPtr& aSearch, const QString& aLink) {
            fQueue->Add(std::make_shared<TEntry>(aSearch, TParsedEntry{.Site = ssOodle, .Link = aLink}),
                        message);
        };
        // Interleaved, mine/other/mine/mine: the marked list must keep queue order and skip
        // other's reply in between.
        queue(mine, QStringLiteral("mine/1"));
        queue(other, QStringLiteral("other/1"));
        queue(mine, QStringLiteral("mine/2"));
        queue(mine, QStringLiteral("mine/3"));

        // Expected afterwards: mine has no message, other keeps it, mine's three replies are
        // marked and other's one is not.
        c.SwitchOff(AlertOf(*mine));
        EXPECT_EQ(AlertOf(*mine).AutoReplyMessage(), nullptr);
        EXPECT_EQ(AlertOf(*other).AutoReplyMessage(), message);
        EXPECT_EQ(QueuedLinks(*fQueue, true), (QStringList{QStringLiteral("mine/1"), QStringLiteral("mine/2"),
                                                           QStringLiteral("mine/3")}));
        EXPECT_EQ(QueuedLinks(*fQueue, false), QStringList{QStringLiteral("other/1")});
        // Marked replies count until the thread drops them.
        EXPECT_EQ(fQueue->GetCount(), 4);
    }
}

TEST_F(AlertTest, ARunQueuesNewResultsOnlyWhenItAndTheAlertAskAndNoQueryHidesThem) {
    // The defaults make the "all asked" case. Each other case changes one condition and states in
    // Queued whether the new result should be queued.
    struct TCase {
        const char* Name;
        bool CanAutoReply = true;
        bool Enabled = true;
        bool AutoReply = true;
        bool HasMessage = true;
        bool QueryHides = false;
        bool OnlyOldShown = false;
        bool Queued = true;
    };
    const std::vector<TCase> cases{
        {.Name = "all asked"},
        {.Name = "the run may not answer", .CanAutoReply = false, .Queued = false},
        {.Name = "alert off", .Enabled = false, .Queued = false},
        {.Name = "auto-reply off", .AutoReply = false, .Queued = false},
        {.Name = "no message", .HasMessage = false, .Queued = false},
        {.Name = "a query hides it", .QueryHides = true, .Queued = false},
        // Only the queries count: a new result is answered even while new results are hidden.
        {.Name = "new results hidden", .OnlyOldShown = true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh queue per case, so the count checked below is this case's alone.
        NewQueue();
        const TSearchPtr search = fWorld.NewSearch();
        search->SetCategories({fWorld.Category(52)});
        for (TBaseSiteSearch* site : search->SiteSearches()) {
            site->SetDoSearch(false);
        }
        // A run without sites ends at once but keeps its may-answer flag.
        search->Search(nullptr, true, c.CanAutoReply);
        TAlert& alert = AlertOf(*search);
        alert.SetAutoReply(c.AutoReply);
        if (c.HasMessage) {
            alert.SetAutoReplyMessage(Message(QStringLiteral("Hi")));
        }
        alert.SetEnabled(c.Enabled);
        // A caption filter for "bicycle", which "Red car" does not match, so the result is hidden
        // by a query.
        if (c.QueryHides) {
            TFilterQuery& query = search->Filter().TempQuery();
            query.SetFilterBy(fbCaption);
            query.SetText(QStringLiteral("bicycle"));
            search->Filter().PostTempQuery(true);
        }
        // OnlyOldShown turns off showing new results. The last case expects the reply to be queued
        // anyway.
        search->Filter().SetShowNewResults(!c.OnlyOldShown);

        ASSERT_EQ(Report(*search, QStringLiteral("Red car"), QStringLiteral("http://ads.example/1")),
                  pprAdded);
        // The same ad again is not a new result.
        ASSERT_EQ(Report(*search, QStringLiteral("Red car"), QStringLiteral("http://ads.example/1")),
                  pprDiscardedAlreadyExists);
        // Taken after both reports, so a count of 1 also shows the duplicate was not queued a
        // second time.
        const auto queued = fQueue->QueuedReplies();
        ASSERT_EQ(fQueue->GetCount(), c.Queued ? 1 : 0);
        if (c.Queued) {
            // The queued reply points at the very entry the search holds for that link, and
            // carries the alert's current message.
            EXPECT_EQ(queued.back()->Entry(),
                      search->GetResultByLink(QStringLiteral("http://ads.example/1")));
            EXPECT_EQ(queued.back()->Msg(), alert.AutoReplyMessage());
        }
    }
}

// False with no searches and with two searches whose alerts are off; true as soon as one of them
// is enabled.
TEST_F(AlertTest, TheSearchesListKnowsWhetherAnyAlertIsOn) {
    TSearches searches(fWorld.fServices);
    EXPECT_FALSE(searches.HasEnabledAlerts());
    searches.AddNewSearch();
    const TSearchPtr second = searches.AddNewSearch();
    EXPECT_FALSE(searches.HasEnabledAlerts());
    AlertOf(*second).SetEnabled(true);
    EXPECT_TRUE(searches.HasEnabledAlerts());
}
