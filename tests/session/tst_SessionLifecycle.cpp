// The session's life on real files: start-up reads the reference files and the user's data in
// order, finish saves what a new session gets back (also when the session is freed without a
// finish), a shut-down during start-up saves nothing and reports failure, a start-up error reaches
// the user, and the finish's waits keep the UI thread serving the thread's blocking calls.
#include "SessionTestSupport.h"
#include "uAlert.h"
#include "uAutoReplyThread.h"
#include "uContentTags.h"
#include "uCriticalSectionsManager.h"
#include "uEmailAccount.h"
#include "uEmailAccounts.h"
#include "uEmailReplyHistory.h"
#include "uPlaces.h"
#include "uSavedMessages.h"
#include "uScriptCollection.h"
#include "uSearchServices.h"
#include "uSearches.h"
#include "uThreads.h"
#include "uVSUser.h"
#include "uZipCodes.h"

#include <QCoreApplication>
#include <QTimer>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace sessiontest;

namespace {

// Ends the test binary when a wait hangs, instead of leaving it to the test run's time-out.
class TWatchdog {
public:
    // The thread starts in the member initializer and reads fMutex, fDone and fEnded at once. It
    // relies on fThread being declared last, so those members are built first. If the destructor
    // has not set fEnded within aLimit, it prints what hung and aborts the whole binary.
    explicit TWatchdog(std::chrono::seconds aLimit, const char* aWhat)
        : fThread([this, aLimit, aWhat] {
            std::unique_lock lock(fMutex);
            // The predicate form returns at once if fEnded was set before the wait began. It also
            // ignores spurious wakeups, so only a real time-out reaches the abort.
            if (!fDone.wait_for(lock, aLimit, [this] { return fEnded; })) {
                std::fprintf(stderr, "Hung: %s\n", aWhat);
                std::abort();
            }
        }) {}
    // fEnded is set under the lock before notifying, so the thread cannot check the flag and then
    // miss the notification. The join means the watchdog never outlives its scope.
    ~TWatchdog() {
        {
            const std::lock_guard lock(fMutex);
            fEnded = true;
        }
        fDone.notify_all();
        fThread.join();
    }

private:
    std::mutex fMutex;
    std::condition_variable fDone;
    bool fEnded = false;
    std::thread fThread;
};

// These are the start-up's step labels in the order the tests expect: the user, five reference
// files, the user's data, and then the ZIP codes last. The shut-down and error tests compare
// against prefixes of this list, taken with mid(0, n).
const QStringList kStartUpSteps = {
    "init:user",           "init:Places.cur",      "init:cats-bckpg.cur", "init:SearchOptions.cur",
    "init:Categories.cur", "init:GSMNetworks.cur", "init:user data",      "init:ZIPCodes.cur"};
const QStringList kFinishSteps = {"finish:start",  "finish:global data",    "finish:searches",
                                  "finish:vacuum", "finish:reference data", "finish:end"};

class SessionLifecycle : public SessionTestBase {
protected:
    // Counts the start-up reports and notes whether the session was initialized at the last one.
    void Watch(TSession& aSession) {
        // The report must come on the UI thread. fReports counts every report over the session's
        // life, and fInitializedAtReport keeps only the state at the most recent one.
        aSession.SetOnSessionInitialized([this](TSession& aSender) {
            EXPECT_TRUE(IsUiThread());
            ++fReports;
            fInitializedAtReport = aSender.Initialized();
        });
    }

    // A search with three results, the first queued for an automatic answer (by a message without
    // accounts, so it waits in the queue), an account, a saved message, a content tag, a script and a
    // sent reply.
    static void AddUserData(TSession& aSession) {
        // Three results are added with prices of 100, 200 and 300, each of which must report
        // pprAdded. Result 1 is then queued with the alert's message.
        const TSearchPtr search = aSession.MySearches().AddNewSearch();
        search->SetName(QStringLiteral("bikes"));
        TAlert& alert = AlertOf(*search);
        alert.SetEnabled(true);
        alert.SetAutoReply(true);
        alert.SetAutoReplyMessage(std::make_shared<TEmailMessageWithAccounts>(aSession.MessagingServices()));
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(search->ProcessResult(ssOodle, QStringLiteral("http://h.example/search?q=bike"),
                                            nullptr, QString(), QStringLiteral("bike %1").arg(i),
                                            QStringLiteral("http://h.example/ad/%1.html").arg(i), 100 * i,
                                            false, 0, 0, false, QDateTime(), QString(),
                                            QStringLiteral("seller@example.com"), QString(), QString(),
                                            nullptr),
                      pprAdded);
        }
        // Only the one reply the test queues.
        aSession.AutoReplyThread().ClearQueuedRepliesForCampaign(nullptr);
        aSession.AutoReplyThread().Add(search->GetResultByLink(QStringLiteral("http://h.example/ad/1.html")),
                                       alert.AutoReplyMessage());
        auto account = std::make_shared<TEmailAccount>(aSession.MessagingServices());
        account->SetSMTPHost(QStringLiteral("smtp.example"));
        account->SetUsername(QStringLiteral("joe"));
        aSession.EmailAccounts().Add(account);
        auto message = std::make_unique<TEmailMessageTemplate>();
        message->SetTemplateName(QStringLiteral("hello"));
        message->SetSubject(QStringLiteral("Is it still for sale?"));
        aSession.SavedMessages().Add(std::move(message));
        auto tag = std::make_shared<TContentTag>();
        tag->SetName(QStringLiteral("greeting"));
        tag->SetValues({QStringLiteral("Hi"), QStringLiteral("Hello")});
        aSession.ContentTags().Add(tag);
        const TScriptCollectionItemPtr script = aSession.Scripts().Add();
        script->SetName(QStringLiteral("count"));
        script->SetScript(QStringLiteral("Output(IntToStr(Posts.Count))"));
        // The reply is tied to the search "bikes" and the link of ad 1, the same link the queued
        // reply uses.
        aSession.EmailReplyHistory().Add(
            QDateTime(QDate(2026, 6, 1), QTime(9, 0)), QStringLiteral("me@example.com"),
            QStringLiteral("you@example.com"), QStringLiteral("Is it still for sale?"),
            QStringLiteral("body"), QStringLiteral("bikes"), QStringLiteral("http://h.example/ad/1.html"));
    }

    static void ExpectUserData(TSession& aSession) {
        ASSERT_EQ(aSession.MySearches().Count(), 1);
        const TSearchPtr search = aSession.MySearches().AllSearches().front();
        EXPECT_EQ(search->Name(), QStringLiteral("bikes"));
        EXPECT_EQ(search->ResultsCount(), 3);
        EXPECT_NE(search->GetResultByLink(QStringLiteral("http://h.example/ad/2.html")), nullptr);
        ASSERT_EQ(aSession.EmailAccounts().Count(), 1);
        EXPECT_EQ(aSession.EmailAccounts().GetAccounts().front()->GetUsername(), QStringLiteral("joe"));
        ASSERT_EQ(aSession.SavedMessages().Count(), 1);
        EXPECT_EQ((*aSession.SavedMessages().begin())->TemplateName(), QStringLiteral("hello"));
        ASSERT_NE(aSession.ContentTags().GetTagByName(QStringLiteral("greeting")), nullptr);
        EXPECT_EQ(aSession.ContentTags().GetTagByName(QStringLiteral("greeting"))->GetValuesCount(), 2);
        EXPECT_EQ(aSession.EmailReplyHistory().Count(), 1);
        QStringList userScripts;
        // Predefined scripts are skipped so that only the user's script is compared. The total
        // count below checks that reloading does not duplicate the predefined ones.
        for (const TScriptCollectionItemPtr& script : aSession.Scripts().Items()) {
            if (!script->IsPredefined()) {
                userScripts << script->Name() + QStringLiteral(": ") + script->Script();
            }
        }
        EXPECT_EQ(userScripts, QStringList({"count: Output(IntToStr(Posts.Count))"}));
        EXPECT_EQ(aSession.Scripts().Count(), int(PredefinedScripts().size()) + 1);
        QStringList queued;
        for (const auto& reply : aSession.AutoReplyThread().QueuedReplies()) {
            // Replies marked for removal are left out, so only the reply still waiting is counted,
            // and it must be the one for ad 1.
            if (!reply->RemoveFromQueue()) {
                queued << reply->Entry()->GetLink();
            }
        }
        EXPECT_EQ(queued, QStringList({"http://h.example/ad/1.html"}));
        // The search services must point at this session's reply thread, not at a thread from the
        // session freed before.
        EXPECT_EQ(aSession.SearchServices()->AutoReplyThread, &aSession.AutoReplyThread());
    }

    int fReports = 0;
    bool fInitializedAtReport = false;
};

TEST_F(SessionLifecycle, StartUpThenFinishSavesWhatANewSessionGetsBack) {
    auto session = NewSession();
    Watch(*session);
    // A full start-up reports exactly once, with the session already initialized at that report.
    // The user is named free_user with ID -1.
    StartAndWait(*session);
    EXPECT_EQ(Steps(QStringLiteral("init:")), kStartUpSteps);
    EXPECT_EQ(fReports, 1);
    EXPECT_TRUE(fInitializedAtReport);
    EXPECT_TRUE(session->Online());
    EXPECT_TRUE(session->Initialized());
    EXPECT_TRUE(session->IsLive());
    ASSERT_NE(session->CurrentUser(), nullptr);
    EXPECT_EQ(session->CurrentUser()->Name(), QStringLiteral("free_user"));
    EXPECT_EQ(session->CurrentUser()->ID(), -1);
    // The real reference files, and the searches see them.
    ASSERT_NE(session->Places(), nullptr);
    EXPECT_NE(session->Places()->UnitedStates(), nullptr);
    ASSERT_NE(session->ZIPCodes(), nullptr);
    EXPECT_GT(session->ZIPCodes()->GetCount(), 40000);
    EXPECT_NE(session->BackpageCategories(), nullptr);
    EXPECT_NE(session->SearchOptions(), nullptr);
    EXPECT_NE(session->GSMNetworks(), nullptr);
    EXPECT_EQ(session->SearchServices()->Places, session->Places());
    EXPECT_EQ(session->SearchServices()->Categories, session->Categories());
    EXPECT_EQ(session->SearchServices()->ZIPCodes, session->ZIPCodes());
    EXPECT_EQ(session->SearchServices()->CurrentUser, session->CurrentUser());

    AddUserData(*session);
    {
        // Without progress the UI thread waits, serving the thread's blocking calls meanwhile.
        const TWatchdog watchdog(std::chrono::seconds(120), "FinishSession(false, false)");
        session->FinishSession(false, false);
    }
    EXPECT_FALSE(session->Finishing());
    EXPECT_EQ(Steps(QStringLiteral("finish:")), kFinishSteps);
    EXPECT_EQ(session->Status(), TSession::kStatusIdle);
    EXPECT_FALSE(session->Online());
    EXPECT_FALSE(session->Initialized());
    // The finish's stop of the start-up reports once more, as failed.
    EXPECT_EQ(fReports, 2);
    EXPECT_FALSE(fInitializedAtReport);
    // The finish drops the reference data and the user and clears the search services' pointers
    // too. A fresh session then has to read everything back from the saved files.
    EXPECT_EQ(session->Places(), nullptr);
    EXPECT_EQ(session->Categories(), nullptr);
    EXPECT_EQ(session->CurrentUser(), nullptr);
    EXPECT_EQ(session->SearchServices()->Places, nullptr);
    EXPECT_EQ(fHooks->Shown(), QStringList());
    session.reset();

    session = NewSession();
    StartAndWait(*session);
    ExpectUserData(*session);
}

// EvalText replaces each script block with what it outputs: 120.5 times 2 prints as 241, and the
// last block outputs nothing. That block takes and frees a named lock and sets cancel, which stays
// readable afterwards. A name that was never set reads as an invalid QVariant.
TEST_F(SessionLifecycle, RepliesEvaluateTheirScriptBlocksWithTheProgramsFunctions) {
    auto session = NewSession();
    ASSERT_TRUE(session->SearchServices()->MakeReplyScriptHost);
    const auto host = session->SearchServices()->MakeReplyScriptHost();
    ASSERT_NE(host, nullptr);
    host->SetLocalVar(QStringLiteral("caption"), QStringLiteral("red bike"));
    host->SetLocalVar(QStringLiteral("price"), 120.5);
    host->SetLocalVar(QStringLiteral("cancel"), false);
    EXPECT_EQ(
        host->EvalText(QStringLiteral("About your <?tolvex Output(GetVar('caption')) ?> for "
                                      "<?tolvex Output(FloatToStr(GetVar('price') * 2)) ?>"
                                      "<?tolvex GlobalCriticalSectionEnter('replies'); "
                                      "GlobalCriticalSectionLeave('replies'); SetVar('cancel', True) ?>")),
        QStringLiteral("About your red bike for 241"));
    EXPECT_EQ(host->GetLocalVar(QStringLiteral("cancel")), QVariant(true));
    EXPECT_EQ(host->GetLocalVar(QStringLiteral("never set")), QVariant());
    // The named lock is the session's.
    TVCriticalSection& lock =
        session->CriticalSectionsManager().GetCriticalSectionInstance(QStringLiteral("replies"));
    // TryAcquire succeeding shows the script left the session's "replies" lock released.
    EXPECT_TRUE(lock.TryAcquire());
    lock.Release();
    // Each reply gets its own variables.
    EXPECT_EQ(session->SearchServices()->MakeReplyScriptHost()->GetLocalVar(QStringLiteral("caption")),
              QVariant());
}

// Freeing a started session without calling the finish still runs every finish step. The steps are
// cleared first so that only the finish's labels are compared, and the data added here must come
// back in a new session.
TEST_F(SessionLifecycle, FreeingAStartedSessionFinishesItFirst) {
    auto session = NewSession();
    StartAndWait(*session);
    AddUserData(*session);
    ClearSteps();
    {
        const TWatchdog watchdog(std::chrono::seconds(120), "freeing a started session");
        session.reset();
    }
    EXPECT_EQ(Steps(QStringLiteral("finish:")), kFinishSteps);

    session = NewSession();
    StartAndWait(*session);
    ExpectUserData(*session);
}

TEST_F(SessionLifecycle, ShutDownDuringStartUpSavesNothingAndReportsFailure) {
    auto session = NewSession();
    Watch(*session);
    // The store's hash is taken before the start-up, so that any save during the shut-down would
    // show as a change.
    const QByteArray before = FileHash(StorePath());
    // The start-up thread is held in its second file until it has been told to stop.
    std::atomic<bool> held{false};
    fOnStep = [&](const QString& aStep) {
        if (aStep != QStringLiteral("init:cats-bckpg.cur")) {
            return;
        }
        held = true;
        TvThread* thread = TvThread::CurrentThread();
        ASSERT_NE(thread, nullptr);
        // The hook polls for up to 30000 one-millisecond sleeps and returns early once the thread
        // is told to terminate.
        for (int i = 0; i < 30000 && !thread->Terminated(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
    };
    session->InitSession(QStringLiteral("test_user"), QString(), false);
    ASSERT_TRUE(WaitOnUiThread([&] { return held.load(); }, 60s));
    {
        const TWatchdog watchdog(std::chrono::seconds(120), "FinishSession during start-up");
        session->FinishSession(false, false);
    }
    EXPECT_FALSE(session->Starting());
    // Only the first three start-up steps ran, and the finish skipped its saving steps. The places
    // and Backpage categories already read stay in the session, while the search options were
    // never read.
    EXPECT_EQ(Steps(QStringLiteral("init:")), kStartUpSteps.mid(0, 3));
    EXPECT_EQ(Steps(QStringLiteral("finish:")), QStringList({"finish:start", "finish:end"}));
    EXPECT_EQ(session->Status(), TSession::kStatusIdle);
    EXPECT_FALSE(session->Online());
    EXPECT_FALSE(session->Initialized());
    // One report, the failure; the start-up's own end reports nothing.
    EXPECT_EQ(fReports, 1);
    EXPECT_FALSE(fInitializedAtReport);
    EXPECT_EQ(fHooks->Shown(), QStringList());
    // What was read stays; nothing was saved.
    EXPECT_NE(session->Places(), nullptr);
    EXPECT_NE(session->BackpageCategories(), nullptr);
    EXPECT_EQ(session->SearchOptions(), nullptr);
    EXPECT_EQ(FileHash(StorePath()), before);
}

TEST_F(SessionLifecycle, StopInitializeOnTheUiThreadReportsFailureOnceAndFreeingEndsTheThread) {
    auto session = NewSession();
    Watch(*session);
    std::atomic<bool> held{false};
    fOnStep = [&](const QString& aStep) {
        // The hook holds the thread at the second step, Places.cur.
        if (aStep == QStringLiteral("init:Places.cur")) {
            held = true;
            TvThread* thread = TvThread::CurrentThread();
            for (int i = 0; i < 30000 && !thread->Terminated(); ++i) {
                std::this_thread::sleep_for(1ms);
            }
        }
    };
    session->InitSession(QStringLiteral("test_user"), QString(), false);
    ASSERT_TRUE(WaitOnUiThread([&] { return held.load(); }, 60s));
    // StopInitialize takes effect at once on the UI thread: the status is idle, the session is
    // offline, and the failure is reported synchronously. The second check of fReports, after the
    // thread ends, shows the thread's end adds no report.
    session->StopInitialize();
    EXPECT_EQ(session->Status(), TSession::kStatusIdle);
    EXPECT_FALSE(session->Online());
    EXPECT_EQ(fReports, 1);
    ASSERT_TRUE(WaitOnUiThread([&] { return !session->Starting(); }, 60s));
    EXPECT_EQ(fReports, 1);
    EXPECT_FALSE(session->Initialized());
    EXPECT_EQ(Steps(QStringLiteral("init:")), kStartUpSteps.mid(0, 2));

    // A session freed while its start-up runs ends the thread before anything goes.
    ClearSteps();
    fOnStep = [&](const QString& aStep) {
        if (aStep == QStringLiteral("init:SearchOptions.cur")) {
            TvThread* thread = TvThread::CurrentThread();
            for (int i = 0; i < 30000 && !thread->Terminated(); ++i) {
                std::this_thread::sleep_for(1ms);
            }
        }
    };
    // The same session is started again, and this time it is held at the fourth step.
    session->InitSession(QStringLiteral("test_user"), QString(), false);
    ASSERT_TRUE(WaitOnUiThread([&] { return Steps(QStringLiteral("init:SearchOptions")).size() == 1; }, 60s));
    {
        const TWatchdog watchdog(std::chrono::seconds(120), "freeing a starting session");
        session.reset();
    }
    // Freeing the session ends the thread after its four steps and runs none of the finish, unlike
    // freeing a started session.
    EXPECT_EQ(Steps(QStringLiteral("init:")), kStartUpSteps.mid(0, 4));
    EXPECT_EQ(Steps(QStringLiteral("finish:")), QStringList());
}

TEST_F(SessionLifecycle, AStartUpErrorIsShownAndTheSessionStaysOffline) {
    // A Categories.cur that is cut short makes the fifth start-up step fail.
    WriteFile(fData + QStringLiteral("Categories.cur"), "<categories><place id=");
    auto session = NewSession();
    Watch(*session);
    StartAndWait(*session);
    const QStringList shown = fHooks->Shown();
    // The user sees two things: a warning with the fixed start-up error text, then an error window
    // whose text names the file that failed. Debug information is also recorded.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("warning: ") + TSession::kInitError);
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("error window: "))) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].contains(QStringLiteral("Categories.cur"))) << shown[1].toStdString();
    EXPECT_FALSE(fHooks->LastDebugInfo().isEmpty());
    EXPECT_EQ(fReports, 1);
    EXPECT_FALSE(fInitializedAtReport);
    EXPECT_FALSE(session->Online());
    EXPECT_FALSE(session->Initialized());
    EXPECT_EQ(Steps(QStringLiteral("init:")), kStartUpSteps.mid(0, 5));
    // What was read before the error stays in the session.
    EXPECT_NE(session->Places(), nullptr);
    EXPECT_NE(session->SearchOptions(), nullptr);
    EXPECT_EQ(session->Categories(), nullptr);

    const QByteArray before = FileHash(StorePath());
    // A finish after a failed start-up skips every saving step, so the store's hash is unchanged.
    session->FinishSession(false, false);
    EXPECT_EQ(Steps(QStringLiteral("finish:")), QStringList({"finish:start", "finish:end"}));
    EXPECT_EQ(FileHash(StorePath()), before);
}

TEST_F(SessionLifecycle, FinishWithProgressShowsTheBusyDialogAndEndsTheProgram) {
    TRecordingMainWindow window;
    window.fLayout = {.Portrait = true, .ResultsHeight = 321, .ResultsWidth = 654, .ResultsColumn3Width = 77};
    fHooks->fMainWindow = &window;
    fHooks->fHasBusyDialog = true;
    auto session = NewSession();
    StartAndWait(*session);
    AddUserData(*session);
    {
        // The finish runs from the event loop, which the end of the finish ends.
        const TWatchdog watchdog(std::chrono::seconds(120), "the event loop after FinishSession(true, true)");
        // The context object ties the queued call to this scope, and exec returns 0 only because
        // the finish with progress ends the event loop.
        const QObject context;
        QTimer::singleShot(0, &context, [&] {
            session->FinishSession(true, true);
            // While the finish runs, the busy dialog is shown non-modal and without a cancel
            // button. Its close shows up as "busy: finish" after the loop ends.
            EXPECT_EQ(fHooks->Shown(), QStringList({"busy: modal=0 cancel=0"}));
        });
        EXPECT_EQ(QCoreApplication::exec(), 0);
    }
    EXPECT_EQ(fHooks->Shown(), QStringList({"busy: modal=0 cancel=0", "busy: finish"}));
    // The main window's timers are stopped once by the finish with progress. The layout test shows
    // that a finish without progress stops none.
    EXPECT_EQ(window.fTimersStopped, 1);
    EXPECT_FALSE(session->Initialized());
    // Finishing can still be true when exec returns, so the test waits before comparing the finish
    // steps.
    ASSERT_TRUE(WaitOnUiThread([&] { return !session->Finishing(); }, 60s));
    EXPECT_EQ(Steps(QStringLiteral("finish:")), kFinishSteps);
    session.reset();

    session = NewSession();
    StartAndWait(*session);
    ExpectUserData(*session);
}

// Only the results size that matches the current orientation is written: the height in portrait
// and the width in landscape. The third column's width is written in both. The finish here runs on
// a session that never started and still stores the layout.
TEST_F(SessionLifecycle, FinishStoresTheResultsLayoutOfTheOrientation) {
    struct TCase {
        bool Portrait;
        QStringList Written;
    };
    const TCase cases[] = {
        {true, {"gbResultsHeight", "lvResultsColumn3Width"}},
        {false, {"gbResultsWidth", "lvResultsColumn3Width"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Portrait ? "portrait" : "landscape");
        // The settings key is cleared so that a value written by the previous case cannot count as
        // written by this one.
        OpenSettingsKey()->clear();
        TRecordingMainWindow window;
        window.fLayout = {
            .Portrait = c.Portrait, .ResultsHeight = 321, .ResultsWidth = 654, .ResultsColumn3Width = 77};
        fHooks->fMainWindow = &window;
        auto session = NewSession();
        session->FinishSession(false, false);
        EXPECT_EQ(window.fTimersStopped, 0);
        const auto registry = OpenSettingsKey();
        QStringList written;
        for (const QString& name : {QStringLiteral("gbResultsHeight"), QStringLiteral("gbResultsWidth"),
                                    QStringLiteral("lvResultsColumn3Width")}) {
            if (registry->contains(name)) {
                written << name;
            }
        }
        EXPECT_EQ(written, c.Written);
        EXPECT_EQ(registry->value(QStringLiteral("lvResultsColumn3Width")).toInt(), 77);
        EXPECT_EQ(
            registry->value(c.Portrait ? QStringLiteral("gbResultsHeight") : QStringLiteral("gbResultsWidth"))
                .toInt(),
            c.Portrait ? 321 : 654);
        session.reset();
        // The window is local to the loop body, so the hooks must stop pointing at it before it is
        // destroyed.
        fHooks->fMainWindow = nullptr;
    }
}

} // namespace
