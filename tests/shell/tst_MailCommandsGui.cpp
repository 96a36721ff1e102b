// The script and mail commands of the main window's ribbon: the auto-run choice, the script run over
// a search's results with its results window (also at the end of a run), the reply history and the
// import of external addresses into the results; a script run by hand that never ends, stopped from
// the busy dialog while the window keeps answering.
#include "MainWindowTestSupport.h"
#include "fAutorunScripts.h"
#include "fEmailReplyHistory.h"
#include "fImportEmailAddresses.h"
#include "fInfo.h"
#include "fScript.h"
#include "fScriptResults.h"
#include "uEmailReplyHistory.h"
#include "uFilter.h"
#include "uMailWindows.h"
#include "uMainRibbon.h"
#include "uResultsViews.h"
#include "uScriptCollection.h"
#include "uSearch.h"
#include "uSession.h"
#include "uSettings.h"
#include "uViewHelper.h"

#include <QAction>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace mainwintest;

namespace {

class MailCommandsGui : public MainWindowTestBase {
protected:
    QAction* Command(const char* aName) {
        auto* action = fWindow->findChild<QAction*>(QString::fromLatin1(aName));
        EXPECT_NE(action, nullptr) << aName;
        return action;
    }
    // A search that found the fixture's results and is shown.
    std::shared_ptr<TSearch> SearchWithResults() {
        fSites.Serve(QStringLiteral("results.html"));
        const auto search = AddSearch(QStringLiteral("Road bikes"));
        StartRunning(search);
        EXPECT_TRUE(
            WaitFor([&] { return !search->Searching() && search->Filter().ResultsCount() > 0; }, 20s));
        WaitFor([] { return Synch().QueueCount() == 0; }, 60s);
        return search;
    }
    // The script results window once it shows, or null when it did not within 30 seconds.
    TformScriptResults* WaitForScriptResults() {
        TformScriptResults* results = nullptr;
        WaitFor(
            [&] {
                results = fWindow->findChild<TformScriptResults*>(QStringLiteral("formScriptResults"));
                return results != nullptr && results->isVisible();
            },
            30s);
        return results != nullptr && results->isVisible() ? results : nullptr;
    }
    TScriptCollectionItemPtr AddScript(const QString& aName, const QString& aText) {
        const TScriptCollectionItemPtr script = fSession->Scripts().Add();
        script->SetName(aName);
        script->SetScript(aText);
        return script;
    }
};

} // namespace

TEST_F(MailCommandsGui, TheRibbonHoldsTheScriptAndHistoryCommands) {
    Start();
    TMainRibbon& ribbon = fWindow->Ribbon();
    QStringList groups;
    for (TRibbonGroup* group : ribbon.Groups(1)) {
        groups << group->Caption();
    }
    EXPECT_EQ(groups.last(), QStringLiteral("Scripts"));
    QStringList commands;
    for (QAction* action : ribbon.Commands()) {
        commands << action->text();
    }
    for (const char* text :
         {"Execute", "Autorun scripts", "Show results", "Email reply history", "Third-party emails"}) {
        EXPECT_TRUE(commands.contains(QString::fromLatin1(text))) << text;
    }
}

TEST_F(MailCommandsGui, AutorunScriptsRunOverTheResultsAndShowTheirOutputs) {
    Start();
    const auto search = SearchWithResults();
    const int shown = search->Filter().ResultsCount();
    AddScript(QStringLiteral("count"), QStringLiteral("Output(IntToStr(Posts.Count));"));
    AddScript(QStringLiteral("drop one"),
              QStringLiteral("if DeletePost(Posts[0]) then Output('deleted') else Output('kept');"));

    // No auto-run scripts yet.
    Command("actShowAutorunScriptResults")->trigger();
    EXPECT_EQ(fMainHooks->fShown,
              QStringList{
                  QStringLiteral("information: You have no auto-run scripts set for this search campaign.")});

    // Choose both in the auto-run window.
    QTimer::singleShot(0, fWindow.get(), [this] {
        auto* window = fWindow->findChild<TformAutorunScripts*>(QStringLiteral("formAutorunScripts"));
        ASSERT_NE(window, nullptr);
        for (int row = 0; row < window->lvScripts->count(); ++row) {
            const QString name = window->lvScripts->item(row)->text();
            if (name == QStringLiteral("count") || name == QStringLiteral("drop one")) {
                window->lvScripts->item(row)->setCheckState(Qt::Checked);
            }
        }
        window->btnOk->click();
    });
    Command("actAutorunScripts")->trigger();
    EXPECT_EQ(search->AutoScriptNames(), (QStringList{QStringLiteral("count"), QStringLiteral("drop one")}));

    fMainHooks->fShown.clear();
    Command("actShowAutorunScriptResults")->trigger();
    TformScriptResults* const results = WaitForScriptResults();
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->lvScriptResults->topLevelItemCount(), 2);
    EXPECT_EQ(results->lvScriptResults->topLevelItem(0)->text(1), QString::number(shown));
    EXPECT_EQ(results->lvScriptResults->topLevelItem(1)->text(1), QStringLiteral("deleted"));
    // The deleted result left the filter and the rows.
    EXPECT_EQ(search->Filter().ResultsCount(), shown - 1);
    EXPECT_EQ(fWindow->ResultsViews().ViewHelper().ItemCount(), shown - 1);
    EXPECT_FALSE(fMainHooks->BusyVisible());

    // Asked again while it is shown: the information first, then the run.
    Command("actShowAutorunScriptResults")->trigger();
    EXPECT_EQ(fMainHooks->fShown, QStringList{QStringLiteral(
                                      "information: The autorun script results screen is already visible.")});
    ASSERT_TRUE(WaitFor([&] { return !fMainHooks->BusyVisible(); }, 30s));
    ASSERT_TRUE(WaitFor(
        [&] {
            return results->lvScriptResults->topLevelItemCount() == 2 &&
                   results->lvScriptResults->topLevelItem(0)->text(1) == QString::number(shown - 1);
        },
        30s));
}

TEST_F(MailCommandsGui, ReplyHistoryAndImportedAddresses) {
    Start();
    const auto search = AddSearch(QStringLiteral("Contacts"));
    fSession->EmailReplyHistory().Add(QDateTime::currentDateTime(), QStringLiteral("me@example.com"),
                                      QStringLiteral("seller@example.com"),
                                      QStringLiteral("Is it available?"), QStringLiteral("Hello"),
                                      QStringLiteral("Contacts"), QStringLiteral("http://ad.example/1"));
    int rows = -1;
    QTimer::singleShot(0, fWindow.get(), [&] {
        auto* window = fWindow->findChild<TformEmailReplyHistory*>(QStringLiteral("formEmailReplyHistory"));
        ASSERT_NE(window, nullptr);
        rows = window->lvHistory->topLevelItemCount();
        window->reject();
    });
    Command("actEmailReplyHistory")->trigger();
    EXPECT_EQ(rows, 1);

    QTimer::singleShot(0, fWindow.get(), [&] {
        auto* window =
            fWindow->findChild<TformImportEmailAddresses*>(QStringLiteral("formImportEmailAddresses"));
        ASSERT_NE(window, nullptr);
        window->memoEmails->setPlainText(QStringLiteral("one@example.com\ntwo@example.com"));
        window->btnImportEmails->click();
    });
    Command("actImportEmails")->trigger();
    EXPECT_EQ(search->ResultsCount(), 2);
    EXPECT_EQ(search->Filter().ResultsCount(), 2);
    EXPECT_EQ(fWindow->ResultsViews().ViewHelper().ItemCount(), 2);
}

TEST_F(MailCommandsGui, AScriptRunByHandThatNeverEndsStopsAtOnceFromTheBusyDialog) {
    Start();
    // A limit far beyond this test's waits: only the cancel button can end the script in time.
    fSession->Settings().SetScriptTimeLimitSeconds(90);
    const auto search = SearchWithResults();
    AddScript(QStringLiteral("forever"), QStringLiteral("while True do ;"));

    // Chosen and run from the script window, as the user does.
    QTimer::singleShot(0, fWindow.get(), [this] {
        auto* window = fWindow->findChild<TformScript*>(QStringLiteral("formScript"));
        ASSERT_NE(window, nullptr);
        const auto rows = window->lvScripts->findItems(QStringLiteral("forever"), Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        window->lvScripts->setCurrentItem(rows[0]);
        window->btnRunScript->click();
    });
    Command("actResultsScriptSetup")->trigger();
    TMailActions& actions = fWindow->MailActions();
    TfrmInfo& busy = fMainHooks->FrmInfo();
    ASSERT_TRUE(actions.ScriptsRunning());
    ASSERT_TRUE(busy.isVisible());
    ASSERT_TRUE(busy.btnCancel->isVisible());
    SaveScreenshot(busy, QStringLiteral("script-run-busy-with-stop"));

    // While the script runs the window keeps answering: its timers (the criteria copy, the idle
    // update, the call queue) run, and it paints the rows of the search the script reads.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 50; }, 30s));
    fWindow->ActionList1Update();
    fWindow->grab();
    ASSERT_TRUE(WaitFor([&] { return ticks >= 60; }, 30s));
    EXPECT_TRUE(actions.ScriptsRunning());
    ASSERT_TRUE(search->CriticalSection().TryAcquire());
    search->CriticalSection().Leave();

    QTest::mouseClick(busy.btnCancel, Qt::LeftButton);
    TformScriptResults* const results = WaitForScriptResults();
    ASSERT_NE(results, nullptr);
    EXPECT_FALSE(actions.ScriptsRunning());
    EXPECT_FALSE(fMainHooks->BusyVisible());
    ASSERT_EQ(results->lvScriptResults->topLevelItemCount(), 1);
    EXPECT_EQ(results->lvScriptResults->topLevelItem(0)->text(0), QStringLiteral("forever"));
    // Ended by the stop, not by its time limit.
    EXPECT_EQ(results->lvScriptResults->topLevelItem(0)->text(1), QStringLiteral("The script was stopped."));
    ASSERT_TRUE(search->CriticalSection().TryAcquire());
    search->CriticalSection().Leave();
}
