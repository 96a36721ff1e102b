// The auto-reply queue and its thread with results whose replies the test scripts: what each send
// result does to the queue, the pauses and warnings of failing sends, a result queued twice, a
// campaign cleared while its reply is being sent, pauses that end at shut-down, and the queue kept
// in the store across a restart.
#include "ManualClock.h"
#include "MessagingTestSupport.h"
#include "TestSupport.h"
#include "uAdReadFailures.h"
#include "uAlert.h"
#include "uAutoReplyThread.h"
#include "uEmailAccounts.h"
#include "uEmailReplyHistory.h"
#include "uObjectsStorage.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSearches.h"
#include "uSettings.h"
#include "uShutdown.h"
#include "uVSUser.h"

#include <condition_variable>
#include <mutex>
#include <optional>

using namespace messagingtest;
using namespace std::chrono_literals;

namespace {
constexpr auto kLongWait = 30s;

// One scripted answer of a result's reply.
struct TStep {
    TSendResult Result = srOK;
    // The contact error the result shows after this try ("captcha" makes an error final).
    QString ContactError{};
    // Raised instead of answering, when set.
    QString Raise{};
};

// A reply that could not read its ad (srNotRead), and why, as the reading would say.
TStep NotRead(const QString& aContactError = QString()) {
    return {srNotRead, aContactError};
}
const QString kReadFailure = QStringLiteral("its page could not be read (scripted)");

// What the thread did, in order, as the test sees it.
class TRecorder {
public:
    void Call(const QString& aLink) {
        const std::lock_guard lock(fMutex);
        fCalls << aLink;
    }
    // A list of its own: a copy that shared the recorded list's storage would be let go by the
    // test while the thread appends to it, which ThreadSanitizer cannot see as ordered (the
    // implicit sharing's reference count lives in uninstrumented Qt code).
    QStringList Calls() const {
        const std::lock_guard lock(fMutex);
        return QStringList(fCalls.cbegin(), fCalls.cend());
    }

private:
    mutable std::mutex fMutex;
    QStringList fCalls;
};

// A result whose reply answers as scripted (the last step repeats); a successful one marks it
// replied, as a real reply does. With a gate, each reply waits until the test opens it.
class TScriptedEntry : public TEntry {
public:
    TScriptedEntry(std::weak_ptr<TSearch> aSearch, const QString& aLink, std::vector<TStep> aSteps,
                   std::shared_ptr<TRecorder> aRecorder)
        : TEntry(std::move(aSearch), TParsedEntry{.Site = ssOodle, .Link = aLink})
        , fSteps(std::move(aSteps))
        , fRecorder(std::move(aRecorder)) {}

    TSendResult Reply(IEmailMessageWithAccounts&, bool aFromAutoReply) override {
        EXPECT_TRUE(aFromAutoReply);
        fRecorder->Call(GetLink());
        {
            std::unique_lock lock(fGateMutex);
            fInReply = true;
            fGateChanged.notify_all();
            fGateChanged.wait(lock, [this] { return fGateOpen; });
            fInReply = false;
        }
        const TStep step = fSteps[std::min(fCalls++, fSteps.size() - 1)];
        {
            const TVLock lock(EntryLock());
            fContactError = step.ContactError;
        }
        if (!step.Raise.isEmpty()) {
            throw Exception(step.Raise);
        }
        if (step.Result == srNotRead) {
            NoteAdReadFailed(kReadFailure);
        }
        if (step.Result == srOK) {
            SetReplied(true);
        }
        return step.Result;
    }
    QString GetEntryContactInfoLastError() const override {
        const TVLock lock(EntryLock());
        return fContactError;
    }

    void CloseGate() {
        const std::lock_guard lock(fGateMutex);
        fGateOpen = false;
    }
    bool WaitUntilInReply() {
        std::unique_lock lock(fGateMutex);
        return fGateChanged.wait_for(lock, kLongWait, [this] { return fInReply; });
    }
    void OpenGate() {
        const std::lock_guard lock(fGateMutex);
        fGateOpen = true;
        fGateChanged.notify_all();
    }

private:
    std::vector<TStep> fSteps;
    std::size_t fCalls = 0;
    std::shared_ptr<TRecorder> fRecorder;
    QString fContactError;
    std::mutex fGateMutex;
    std::condition_variable fGateChanged;
    bool fGateOpen = true;
    bool fInReply = false;
};

const QString kErrorWarning = QStringLiteral("There was a problem sending your auto-reply.");
const QString kBlockedWarning = QStringLiteral("The site refused to show the program the reply details of ");
const QString kNoAccountsWarning = QStringLiteral("There are no more email accounts available");

// The pauses the thread waited on the manual clock, and whether each was over before it began (its
// reply marked meanwhile).
std::vector<std::chrono::milliseconds> Pauses(const TManualClock& aClock) {
    std::vector<std::chrono::milliseconds> pauses;
    for (const TManualClock::TWait& wait : aClock.Waits()) {
        pauses.push_back(wait.Duration);
    }
    return pauses;
}
std::vector<bool> PausesCutShort(const TManualClock& aClock) {
    std::vector<bool> cutShort;
    for (const TManualClock::TWait& wait : aClock.Waits()) {
        cutShort.push_back(wait.CutShort);
    }
    return cutShort;
}

// A clock whose waits last until their stop condition holds, however short they were asked to be.
class TEndlessWaitsClock final : public IClock {
public:
    QDateTime Now() const override { return fSystem.Now(); }
    qint64 MonotonicMs() const override { return fSystem.MonotonicMs(); }
    bool Sleep(std::chrono::milliseconds, const std::function<bool()>& aStop) override {
        return SleepInterruptible(std::chrono::hours(1), aStop);
    }

private:
    TSystemClock fSystem;
};

std::vector<std::chrono::milliseconds> Seconds(std::initializer_list<int> aSeconds) {
    std::vector<std::chrono::milliseconds> pauses;
    for (const int seconds : aSeconds) {
        pauses.push_back(std::chrono::seconds(seconds));
    }
    return pauses;
}

class AutoReplyThreadTest : public ::testing::Test {
protected:
    std::shared_ptr<TScriptedEntry> Entry(const QString& aLink, std::vector<TStep> aSteps,
                                          const TSearchPtr& aSearch = nullptr) {
        return std::make_shared<TScriptedEntry>(aSearch ? aSearch : fSearch, aLink, std::move(aSteps),
                                                fRecorder);
    }
    // Starts the thread on what is queued and waits until the queue is empty and aReplied answers
    // were reported.
    void RunToEmpty(TAutoReplyThread& aThread, int aReplied) {
        aThread.Start();
        ASSERT_TRUE(WaitFor([&] { return aThread.GetCount() == 0 && fReplied == aReplied; }, kLongWait))
            << "queued " << aThread.GetCount() << ", answered " << fReplied.load();
    }
    // A fresh clock and record; a reply to "head" answering aSteps queued before one to "next" that
    // is sent; run until the queue is empty and aReplied answers were reported.
    std::unique_ptr<TAutoReplyThread> RunHeadThenNext(std::vector<TStep> aSteps, int aReplied) {
        fReplied = 0;
        fRecorder = std::make_shared<TRecorder>();
        fClock.reset();
        fClock.emplace();
        auto thread = NewThread();
        thread->Add(Entry(QStringLiteral("head"), std::move(aSteps)), fMessage);
        thread->Add(Entry(QStringLiteral("next"), {{srOK}}), fMessage);
        RunToEmpty(*thread, aReplied);
        return thread;
    }
    std::unique_ptr<TAutoReplyThread> NewThread() {
        auto thread = std::make_unique<TAutoReplyThread>(false);
        thread->SetOnEntryReplied([this](TEntryReply& aSender) {
            EXPECT_TRUE(aSender.Entry()->GetReplied());
            ++fReplied;
        });
        return thread;
    }

    // The retry pauses pass at once on it, and it records them.
    std::optional<TManualClockScope> fClock{std::in_place};
    std::shared_ptr<TRecorder> fRecorder = std::make_shared<TRecorder>();
    std::atomic<int> fReplied{0};
    TSearchPtr fSearch = TSearch::Create(nullptr);
    IEmailMessageWithAccountsPtr fMessage = std::make_shared<TEmailMessageWithAccounts>();
};
} // namespace

TEST_F(AutoReplyThreadTest, EachSendResultKeepsRetriesOrDropsTheReplyWhileTheNextWaits) {
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        int Calls;
        std::vector<std::chrono::milliseconds> Pauses{};
        int ErrorWarnings = 0;
        int NoAccountsWarnings = 0;
        int Errors = 0;
        int Replied = 1;
    };
    const QString compile = QStringLiteral("The script does not compile.");
    const std::vector<TCase> cases{
        {.Name = "error, then OK",
         .Steps = {{srError}, {srOK}},
         .Calls = 2,
         .Pauses = Seconds({1}),
         .ErrorWarnings = 1},
        {.Name = "no accounts three times",
         .Steps = {{srNoAccounts}, {srNoAccounts}, {srNoAccounts}, {srOK}},
         .Calls = 4,
         .Pauses = Seconds({10, 10, 10}),
         .NoAccountsWarnings = 3},
        {.Name = "skipped", .Steps = {{srSkipped}}, .Calls = 1, .Replied = 0},
        {.Name = "still waiting", .Steps = {{srWaiting}}, .Calls = 1, .Replied = 0},
        {.Name = "error from a captcha",
         .Steps = {{srError, QStringLiteral("captcha")}},
         .Calls = 1,
         .Replied = 0},
        {.Name = "an error other than a captcha",
         .Steps = {{srError, QStringLiteral("timeout")}, {srOK}},
         .Calls = 2,
         .Pauses = Seconds({1}),
         .ErrorWarnings = 1},
        {.Name = "an exception twice, then OK",
         .Steps = {{.Raise = compile}, {.Raise = compile}, {srOK}},
         .Calls = 3,
         .Pauses = Seconds({10, 10}),
         .Errors = 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TLogWatch log;
        const auto thread = RunHeadThenNext(c.Steps, c.Replied + 1);

        QStringList expected;
        for (int call = 0; call < c.Calls; ++call) {
            expected << QStringLiteral("head");
        }
        expected << QStringLiteral("next");
        EXPECT_EQ(fRecorder->Calls(), expected);
        EXPECT_EQ(Pauses(**fClock), c.Pauses);
        EXPECT_EQ(log.Messages(llWarning, kErrorWarning).size(), c.ErrorWarnings);
        const QStringList noAccounts = log.Messages(llWarning, kNoAccountsWarning);
        EXPECT_EQ(noAccounts.size(), c.NoAccountsWarnings);
        for (const QString& warning : noAccounts) {
            EXPECT_TRUE(warning.endsWith(
                QStringLiteral("\r\n\r\nCurrently there are 2 messages in the auto-reply queue.")))
                << warning.toStdString();
        }
        EXPECT_EQ(log.Messages(llError).size(), c.Errors);
    }
}

// An ad that cannot be read now (its site down, its page timing out) holds up no other reply: its
// reply goes behind the others and waits, longer at each failure, and after its last try it leaves
// the queue with a warning that names the ad and why. A site that refuses the program keeps the
// reply at the head with the pauses of a failing send, and a warning that blames the site.
TEST_F(AutoReplyThreadTest, AnAdThatCannotBeReadWaitsBehindTheOthersAndLeavesAfterItsLastTry) {
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
        QStringList Calls;
        std::vector<std::chrono::milliseconds> Pauses;
        int Replied;
        int DroppedWarnings = 0;
        int BlockedWarnings = 0;
    };
    const QString head = QStringLiteral("head");
    const QString next = QStringLiteral("next");
    const std::vector<TCase> cases{
        {.Name = "not read once, then sent",
         .Steps = {NotRead(), {srOK}},
         .Calls = {head, next, head},
         .Pauses = Seconds({60}),
         .Replied = 2},
        {.Name = "never read",
         .Steps = {NotRead()},
         .Calls = {head, next, head, head, head, head},
         .Pauses = Seconds({60, 120, 240, 480}),
         .Replied = 1,
         .DroppedWarnings = 1},
        {.Name = "the hidden browser timed out once",
         .Steps = {NotRead(QStringLiteral("timeout")), {srOK}},
         .Calls = {head, next, head},
         .Pauses = Seconds({60}),
         .Replied = 2},
        {.Name = "the site refuses the program twice",
         .Steps = {NotRead(QStringLiteral("blocked")), NotRead(QStringLiteral("blocked")), {srOK}},
         .Calls = {head, head, head, next},
         .Pauses = Seconds({1, 2}),
         .Replied = 2,
         .BlockedWarnings = 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TLogWatch log;
        const auto thread = RunHeadThenNext(c.Steps, c.Replied);

        EXPECT_EQ(fRecorder->Calls(), c.Calls);
        EXPECT_EQ(Pauses(**fClock), c.Pauses);
        // Neither blames the account.
        EXPECT_TRUE(log.Messages(llWarning, kErrorWarning).isEmpty());
        const QStringList dropped = log.Messages(llWarning, QStringLiteral("left the queue"));
        ASSERT_EQ(dropped.size(), c.DroppedWarnings);
        for (const QString& warning : dropped) {
            EXPECT_EQ(warning, QStringLiteral("The auto-reply to head was not sent and left the queue: ") +
                                   kReadFailure + QStringLiteral(" (5 tries)."));
        }
        const QStringList blocked = log.Messages(llWarning, kBlockedWarning);
        ASSERT_EQ(blocked.size(), c.BlockedWarnings);
        for (const QString& warning : blocked) {
            EXPECT_TRUE(warning.contains(QStringLiteral(" head ")));
            EXPECT_TRUE(
                warning.endsWith(QStringLiteral("Currently there are 2 messages in the auto-reply queue.")));
        }
    }
}

// A reply waiting for its next try does not keep a reply added meanwhile waiting with it.
TEST_F(AutoReplyThreadTest, AReplyAddedWhileAnUnreadOneWaitsIsSentAtOnce) {
    // Waits far longer than any test: only their stop conditions can end them.
    fClock.reset();
    const TTestClockScope<TEndlessWaitsClock> endless;
    const auto thread = NewThread();
    thread->Add(Entry(QStringLiteral("unread"), {NotRead()}), fMessage);
    thread->Start();
    ASSERT_TRUE(WaitFor([&] { return fRecorder->Calls().size() == 1; }, kLongWait));
    thread->Add(Entry(QStringLiteral("late"), {{srOK}}), fMessage);
    ASSERT_TRUE(WaitFor([&] { return fReplied.load() == 1; }, kLongWait));
    EXPECT_EQ(fRecorder->Calls(), (QStringList{QStringLiteral("unread"), QStringLiteral("late")}));
    EXPECT_EQ(thread->GetCount(), 1);
    thread->Terminate();
    EXPECT_TRUE(WaitFor([&] { return thread->Finished(); }, kLongWait));
}

TEST_F(AutoReplyThreadTest, AFailingSendIsTriedLessAndLessOftenWithOneWarningPerPause) {
    const TLogWatch log;
    const auto thread = NewThread();
    std::vector<TStep> steps(12, TStep{srError});
    steps.push_back({srOK});
    thread->Add(Entry(QStringLiteral("failing"), steps), fMessage);
    // After a success the pauses start again from one second.
    thread->Add(Entry(QStringLiteral("later"), {{srError}, {srOK}}), fMessage);
    RunToEmpty(*thread, 2);

    EXPECT_EQ(Pauses(**fClock), Seconds({1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300, 300, 1}));
    const QStringList warnings = log.Messages(llWarning, kErrorWarning);
    // Once per pause length of the failing reply, once for the later one.
    ASSERT_EQ(warnings.size(), 11);
    EXPECT_TRUE(
        warnings[0].endsWith(QStringLiteral("Currently there are 2 messages in the auto-reply queue.")));
    EXPECT_TRUE(
        warnings[10].endsWith(QStringLiteral("Currently there are 1 messages in the auto-reply queue.")));
}

TEST_F(AutoReplyThreadTest, WithTheOnlyAccountAtItsLimitTheHeadWaitsInTenSecondStepsAndTheOthersBehindIt) {
    // The pauses move the manual clock that the account's hourly limit reads.
    const QDateTime start = (*fClock)->Now();
    TSettings settings;
    settings.SetEmailAccountsUsageLimit(1);
    auto services = std::make_shared<TMessagingServices>();
    services->Settings = &settings;
    services->SendDelay = [] { return 0ms; };
    std::vector<std::pair<QString, QDateTime>> sent;
    services->RunSendJob = [&](IEmailAccount&, std::unique_ptr<TEmailMessageWithDestination> aMessage,
                               const TMessagingServices&) {
        sent.emplace_back(aMessage->Destination(), Clock()->Now());
        return srOK;
    };
    auto message = std::make_shared<TEmailMessageWithAccounts>(services);
    message->AddAccount(std::make_shared<TEmailAccount>(services));
    const TLogWatch log;
    TAutoReplyThread thread(false);
    for (int seller = 1; seller <= 3; ++seller) {
        const auto entry = std::make_shared<TEntry>(
            fSearch,
            TParsedEntry{.Site = ssOodle, .Link = QStringLiteral("http://ads.example/%1").arg(seller)});
        entry->SetEntryTextIfEmpty(QStringLiteral("Mail seller%1@example.com").arg(seller));
        thread.Add(entry, message);
    }
    thread.Start();
    ASSERT_TRUE(WaitFor([&] { return thread.GetCount() == 0; }, kLongWait));

    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], std::make_pair(QStringLiteral("seller1@example.com"), start));
    EXPECT_EQ(sent[1], std::make_pair(QStringLiteral("seller2@example.com"), start.addSecs(3600)));
    EXPECT_EQ(sent[2], std::make_pair(QStringLiteral("seller3@example.com"), start.addSecs(7200)));
    const auto pauses = Pauses(**fClock);
    EXPECT_EQ(pauses.size(), 720u);
    EXPECT_TRUE(std::all_of(pauses.begin(), pauses.end(), [](auto aPause) { return aPause == 10s; }));
    const QStringList warnings = log.Messages(llWarning, kNoAccountsWarning);
    ASSERT_EQ(warnings.size(), 720);
    EXPECT_TRUE(
        warnings.first().endsWith(QStringLiteral("Currently there are 2 messages in the auto-reply queue.")));
    EXPECT_TRUE(
        warnings.last().endsWith(QStringLiteral("Currently there are 1 messages in the auto-reply queue.")));
}

TEST_F(AutoReplyThreadTest, AResultQueuedTwiceIsAnsweredOnce) {
    const auto thread = NewThread();
    const auto entry = Entry(QStringLiteral("twice"), {{srOK}});
    thread->Add(entry, fMessage);
    thread->Add(entry, fMessage);
    thread->Add(Entry(QStringLiteral("other"), {{srOK}}), fMessage);
    RunToEmpty(*thread, 2);
    EXPECT_EQ(fRecorder->Calls(), (QStringList{QStringLiteral("twice"), QStringLiteral("other")}));
}

TEST_F(AutoReplyThreadTest, ACampaignImportedFromElsewhereIsNotAnsweredUntilTheUserTrustsIt) {
    const TSearchPtr imported = TSearch::Create(nullptr);
    imported->SetTrusted(false);
    const auto thread = NewThread();
    thread->Add(Entry(QStringLiteral("imported/1"), {{srOK}}, imported), fMessage);
    thread->Add(Entry(QStringLiteral("own/1"), {{srOK}}), fMessage);
    RunToEmpty(*thread, 1);
    imported->SetTrusted(true);
    thread->Add(Entry(QStringLiteral("imported/2"), {{srOK}}, imported), fMessage);
    ASSERT_TRUE(WaitFor([&] { return fReplied == 2 && thread->GetCount() == 0; }, kLongWait));
    EXPECT_EQ(fRecorder->Calls(), (QStringList{QStringLiteral("own/1"), QStringLiteral("imported/2")}));
}

TEST_F(AutoReplyThreadTest, ACampaignClearedWhileItsHeadIsSentLosesAllItsRepliesAndOthersKeepTheirOrder) {
    const TSearchPtr cleared = TSearch::Create(nullptr);
    const TSearchPtr kept = TSearch::Create(nullptr);
    const auto thread = NewThread();
    // The head would be retried after its error, had its campaign not been cleared meanwhile.
    const auto head = Entry(QStringLiteral("cleared/1"), {{srError}, {srOK}}, cleared);
    head->CloseGate();
    thread->Add(head, fMessage);
    thread->Add(Entry(QStringLiteral("kept/1"), {{srOK}}, kept), fMessage);
    thread->Add(Entry(QStringLiteral("cleared/2"), {{srOK}}, cleared), fMessage);
    thread->Add(Entry(QStringLiteral("kept/2"), {{srOK}}, kept), fMessage);
    // Its search is gone: only emptying the whole queue drops it.
    thread->Add(Entry(QStringLiteral("orphan"), {{srOK}}, TSearch::Create(nullptr)), fMessage);
    thread->Start();
    ASSERT_TRUE(head->WaitUntilInReply());

    thread->ClearQueuedRepliesForCampaign(cleared.get());
    EXPECT_EQ(thread->GetCount(), 5);
    head->OpenGate();
    ASSERT_TRUE(WaitFor([&] { return thread->GetCount() == 0; }, kLongWait));
    EXPECT_EQ(fRecorder->Calls(), (QStringList{QStringLiteral("cleared/1"), QStringLiteral("kept/1"),
                                               QStringLiteral("kept/2"), QStringLiteral("orphan")}));
    // The pause after the head's error ended at once, as the head was marked.
    EXPECT_EQ(PausesCutShort(**fClock), std::vector<bool>{true});

    const auto orphan = Entry(QStringLiteral("orphan/2"), {{srOK}}, TSearch::Create(nullptr));
    const auto blocker = Entry(QStringLiteral("kept/3"), {{srOK}}, kept);
    blocker->CloseGate();
    thread->Add(blocker, fMessage);
    ASSERT_TRUE(blocker->WaitUntilInReply());
    thread->Add(orphan, fMessage);
    thread->ClearQueuedRepliesForCampaign(cleared.get());
    thread->ClearQueuedRepliesForCampaign(kept.get());
    const auto marks = [&] {
        std::vector<bool> result;
        for (const auto& reply : thread->QueuedReplies()) {
            result.push_back(reply->RemoveFromQueue());
        }
        return result;
    };
    EXPECT_EQ(marks(), (std::vector<bool>{true, false}));
    thread->ClearQueuedRepliesForCampaign(nullptr);
    EXPECT_EQ(marks(), (std::vector<bool>{true, true}));
    blocker->OpenGate();
    ASSERT_TRUE(WaitFor([&] { return thread->GetCount() == 0; }, kLongWait));
    EXPECT_FALSE(fRecorder->Calls().contains(QStringLiteral("orphan/2")));
}

TEST_F(AutoReplyThreadTest, PausesEndWhenTheirReplyIsMarkedAtShutDownAndWhenTheThreadStops) {
    // Pauses far longer than any test: only their stop conditions can end them.
    fClock.reset();
    const TTestClockScope<TEndlessWaitsClock> endless;
    {
        TAutoReplyThread thread;
        const auto held = Entry(QStringLiteral("no accounts"), {{srNoAccounts}});
        thread.Add(held, fMessage);
        ASSERT_TRUE(WaitFor([&] { return fRecorder->Calls().size() == 1; }, kLongWait));
        thread.ClearQueuedRepliesForCampaign(fSearch.get());
        ASSERT_TRUE(WaitFor([&] { return thread.GetCount() == 0; }, kLongWait));

        thread.Add(Entry(QStringLiteral("error"), {{srError}}), fMessage);
        ASSERT_TRUE(WaitFor([&] { return fRecorder->Calls().size() == 2; }, kLongWait));
        thread.Terminate();
        ASSERT_TRUE(WaitFor([&] { return thread.Finished(); }, kLongWait));
        // A stopped thread takes nothing new.
        thread.Add(Entry(QStringLiteral("late"), {{srOK}}), fMessage);
        EXPECT_EQ(thread.GetCount(), 1);
    }
    {
        TAutoReplyThread thread;
        thread.Add(Entry(QStringLiteral("exception"), {{.Raise = QStringLiteral("no")}}), fMessage);
        ASSERT_TRUE(WaitFor([&] { return fRecorder->Calls().size() == 3; }, kLongWait));
        SetApplicationTerminating(true);
        const bool finished = WaitFor([&] { return thread.Finished(); }, kLongWait);
        SetApplicationTerminating(false);
        EXPECT_TRUE(finished);
        // Shut-down ended the loop rather than letting it retry without pauses.
        EXPECT_EQ(fRecorder->Calls().size(), 3);
    }
}

// ---- The stored queue

namespace {
class AutoReplyStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        fMessaging->EmailAccounts = &fAccounts;
        auto account = std::make_shared<TEmailAccount>(fMessaging);
        account->SetID(3);
        fAccounts.Add(account);
        Reconnect();
    }
    // Services over the current store handle; searches made afterwards use them.
    void Reconnect() {
        auto services = std::make_shared<TSearchServices>();
        services->Storage = fStorage.get();
        services->CurrentUser = &fUser;
        services->MessagingServices = fMessaging;
        services->MakeAlert = AlertFactory();
        services->AutoReplyThread = &fQueue;
        fServices = services;
    }
    // A search with its alert answering with a message of its own and the results aLinks.
    TSearchPtr AnsweringSearch(TSearches& aSearches, const QStringList& aLinks) {
        const TSearchPtr search = aSearches.AddNewSearch();
        TAlert& alert = AlertOf(*search);
        alert.SetEnabled(true);
        alert.SetAutoReply(true);
        auto message = std::make_shared<TEmailMessageWithAccounts>(fMessaging);
        message->AddAccount(fAccounts.GetAccountByID(3));
        alert.SetAutoReplyMessage(message);
        for (const QString& link : aLinks) {
            EXPECT_EQ(search->ProcessResult(ssOodle, QString(), nullptr, QString(), link, link, 1, false, 0,
                                            -1, false, QDateTime(), QString(), QString(), QString(),
                                            QString(), nullptr),
                      pprAdded);
        }
        return search;
    }
    // The links and message ids of a queue that was loaded from the store.
    static QStringList Queue(const TAutoReplyThread& aQueue) {
        QStringList rows;
        for (const auto& reply : aQueue.QueuedReplies()) {
            rows << reply->Entry()->GetLink() + QLatin1Char(' ') + reply->Entry()->GetCampaign()->Name();
        }
        return rows;
    }

    TVSUser fUser;
    std::shared_ptr<TMessagingServices> fMessaging = std::make_shared<TMessagingServices>();
    TEmailAccounts fAccounts{fMessaging};
    TAutoReplyThread fQueue{false};
    std::shared_ptr<const TSearchServices> fServices;
};
} // namespace

TEST_F(AutoReplyStoreTest, ASavedQueueComesBackInOrderWithoutWhatWasCancelledOrNoLongerAnswers) {
    const QString quoted = QStringLiteral("http://ads.example/it's \"new\"");
    {
        TSearches searches(fServices);
        const TSearchPtr bikes = AnsweringSearch(searches, {QStringLiteral("http://ads.example/bike")});
        bikes->SetName(QStringLiteral("bikes"));
        const TSearchPtr cars = AnsweringSearch(searches, {QStringLiteral("http://ads.example/car"), quoted});
        cars->SetName(QStringLiteral("cars"));
        const TSearchPtr boats = AnsweringSearch(searches, {QStringLiteral("http://ads.example/boat")});
        boats->SetName(QStringLiteral("boats"));
        searches.SaveMySearches();
        const auto queue = [&](const TSearchPtr& aSearch, const QString& aLink) {
            fQueue.Add(aSearch->GetResultByLink(aLink), AlertOf(*aSearch).AutoReplyMessage());
        };
        queue(cars, quoted);
        queue(bikes, QStringLiteral("http://ads.example/bike"));
        queue(boats, QStringLiteral("http://ads.example/boat"));
        queue(cars, QStringLiteral("http://ads.example/car"));
        // Emptied by the user: gone for good, even though its alert still answers.
        fQueue.ClearQueuedRepliesForCampaign(boats.get());
        fQueue.Save(Storage(), fUser.ID());
        // Another user's rows are neither replaced nor read.
        TSQLiteStatement other = Storage().SQLLiteDB().Prepare(QStringLiteral(
            "insert into auto_reply (userId, searchId, entryUrl, messageId) values (5, ?1, 'x', ?2)"));
        other.BindInt(1, cars->ID()).BindText(2, AlertOf(*cars).AutoReplyMessage()->GetId());
        other.Exec();
        fQueue.Save(Storage(), fUser.ID());
    }
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from auto_reply")), 4);
    // Quotes are kept in the store's escaped form.
    EXPECT_EQ(
        Scalar(QStringLiteral("select count(*) from auto_reply where entryUrl = "
                              "'http://ads.example/it' || char(1) || 's ' || char(2) || 'new' || char(2)")),
        1);

    Reopen();
    Reconnect();
    TSearches searches(fServices);
    searches.LoadSearches(fUser.ID(), false);
    {
        TAutoReplyThread loaded(false);
        loaded.Load(Storage(), fUser.ID(), searches);
        EXPECT_EQ(Queue(loaded), (QStringList{quoted + QStringLiteral(" cars"),
                                              QStringLiteral("http://ads.example/bike bikes"),
                                              QStringLiteral("http://ads.example/car cars")}));
        const auto replies = loaded.QueuedReplies();
        EXPECT_EQ(replies[0]->Entry(), searches.AllSearches()[1]->GetResultByLink(quoted));
        EXPECT_EQ(replies[0]->Msg(), AlertOf(*searches.AllSearches()[1]).AutoReplyMessage());
        EXPECT_EQ(replies[0]->Msg()->GetAccounts(),
                  std::vector<IEmailAccountPtr>{fAccounts.GetAccountByID(3)});
    }

    // Rows whose alert stopped answering or whose message was replaced.
    AlertOf(*searches.AllSearches()[0]).SetEnabled(false);
    AlertOf(*searches.AllSearches()[1]).SetAutoReplyMessage(std::make_shared<TEmailMessageWithAccounts>());
    TAutoReplyThread loaded(false);
    loaded.Load(Storage(), fUser.ID(), searches);
    EXPECT_EQ(loaded.GetCount(), 0);
}

// A reply that went out is in the store at once: after a crash before the next full save it is
// neither queued again nor unanswered in the results, and its history record is kept.
TEST_F(AutoReplyStoreTest, ASentReplyIsRecordedInTheStoreWhenItIsSent) {
    const QString sent = QStringLiteral("http://ads.example/sent");
    const QString waiting = QStringLiteral("http://ads.example/waiting");
    TSearches searches(fServices);
    const TSearchPtr bikes = AnsweringSearch(searches, {sent, waiting});
    searches.SaveMySearches();
    const IEmailMessageWithAccountsPtr message = AlertOf(*bikes).AutoReplyMessage();
    fQueue.Add(bikes->GetResultByLink(sent), message);
    fQueue.Add(bikes->GetResultByLink(waiting), message);
    fQueue.Save(Storage(), fUser.ID()); // as the hourly save leaves it

    // The send route's record of the answer, and an older one of another ad.
    TEmailReplyHistory history;
    history.Add(QDateTime::currentDateTime().addDays(-1), QStringLiteral("me@example.com"),
                QStringLiteral("old@example.com"), QStringLiteral("Old"), QStringLiteral("Old body"),
                bikes->Name(), waiting);
    history.Add(QDateTime::currentDateTime(), QStringLiteral("me@example.com"),
                QStringLiteral("seller@example.com"), QStringLiteral("Bike?"), QStringLiteral("Still there?"),
                bikes->Name(), sent);

    const auto recorder = std::make_shared<TRecorder>();
    std::atomic<bool> replied{false};
    const TManualClockScope clock;
    TAutoReplyThread thread(false);
    thread.SetOnEntryReplied([&](TEntryReply&) { replied = true; });
    thread.SetRecordStore(&Storage(), fUser.ID(), &history);
    thread.Add(std::make_shared<TScriptedEntry>(bikes, sent, std::vector<TStep>{{srOK}}, recorder), message);
    thread.Start();
    ASSERT_TRUE(WaitFor([&] { return replied.load(); }, kLongWait));
    thread.Terminate();
    thread.WaitFor();

    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from auto_reply where entryUrl = '") + sent +
                     QStringLiteral("'")),
              0);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from auto_reply where entryUrl = '") + waiting +
                     QStringLiteral("'")),
              1);
    const QString replied1 = QStringLiteral("select count(*) from entries where replied = '") +
                             StoreBoolToStr(true) + QStringLiteral("' and link = '");
    EXPECT_EQ(Scalar(replied1 + sent + QStringLiteral("'")), 1);
    EXPECT_EQ(Scalar(replied1 + waiting + QStringLiteral("'")), 0);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from email_reply_history where ad_url = '") + sent +
                     QStringLiteral("' and msg_body = 'Still there?'")),
              1);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from email_reply_history")), 1);

    // The full save later replaces the history rows rather than adding to them.
    history.Save(Storage(), fUser.ID());
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from email_reply_history")), 2);
}
