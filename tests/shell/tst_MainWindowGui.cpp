// The main window over a real session on a temporary data folder: the first start's order, one tab
// without saved searches, a second copy refused before it touches anything, the two-stage exit
// while searches run, the hourly save's guards, closing with alerts on, the restore request,
// the window in both orientations, and a change of orientation queued as the window goes.
#include "MainWindowTestSupport.h"
#include "uAlert.h"
#include "uGuiMode.h"
#include "uMainLayout.h"
#include "uMainRibbon.h"
#include "uMainTools.h"
#include "uProgramMutex.h"
#include "uSearch.h"
#include "uSearches.h"
#include "uSelectionActions.h"
#include "uSettings.h"
#include "uSingleInstance.h"

#include "uResultsListView.h"
#include "uResultsModel.h"
#include "uResultsViews.h"
#include "uViewHelper.h"
#include <QMenu>
#include <QSplitter>

using namespace mainwintest;

namespace {

class MainWindowGui : public MainWindowTestBase {};

} // namespace

TEST_F(MainWindowGui, FirstStartBuildsOneTabThenAsksTheFirstRunQuestionsAndRemembersTheVersion) {
    ASSERT_FALSE(OpenSettingsKey()->contains(QStringLiteral("first_run")));
    Start();
    // Tabs first, then the first-run window (portrait until then), the window shown last.
    EXPECT_EQ(fSteps, (QStringList{QStringLiteral("tabs"), QStringLiteral("first run"),
                                   QStringLiteral("first run window"), QStringLiteral("shown")}));
    EXPECT_EQ(fFirstRuns, QStringList{QStringLiteral("portrait")});
    EXPECT_EQ(TabCaptions(), QStringList{QStringLiteral("(Untitled)")});
    EXPECT_EQ(fSession->MySearches().Count(), 1);
    EXPECT_TRUE(fWindow->isVisible());
    EXPECT_TRUE(fWindow->isMaximized());
    EXPECT_EQ(fWindow->windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_EQ(fWindow->Ribbon().Caption(), QStringLiteral("Quorvane, version " QV_VERSION));
    EXPECT_EQ(OpenSettingsKey()->value(QStringLiteral("first_run")).toString(), QStringLiteral(QV_VERSION));
    EXPECT_TRUE(Tabs().AnimationRunning());
    Tabs().GetCurrentSearch()->SetName(QStringLiteral("Bikes"));
    fWindow->CriteriaPanels().NameEdit()->setText(QStringLiteral("Bikes"));
    Exit();

    // The next start: no first-run window, the saved search is the one tab.
    fSteps.clear();
    Start();
    EXPECT_TRUE(fFirstRuns.size() == 1) << fFirstRuns.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(fSteps.contains(QStringLiteral("first run")));
    EXPECT_EQ(TabCaptions(), QStringList{QStringLiteral("Bikes")});
}

TEST_F(MainWindowGui, SecondCopyWhileTheLockIsHeldTellsTheUserAndTouchesNothing) {
    // A first run seeds the data folder and leaves its store and backup.
    Start();
    Exit();
    const QByteArray store = sessiontest::FileHash(StorePath());
    const QByteArray backup = sessiontest::FileHash(BackupPath());
    ASSERT_FALSE(store.isEmpty());
    QDir(fData).mkpath(QStringLiteral("cefCache"));

    // The running copy holds the data folder's lock (this process took it).
    const TProgramUserMutexResult running = AssertSingleInstance(TformMain::kProductName, fData);
    ASSERT_TRUE(running.Acquired);
    TAnsweredDialogs dialogs;
    TModalAnswerer answerer(dialogs.Answer());
    bool windowMade = false;
    TGuiModeOptions options;
    options.DataFolder = fData;
    options.TemplatesFolder = QStringLiteral(QV_BUILD_DIR "/data");
    options.StartForwardProxy = false;
    options.CheckForUpdateAtStart = false;
    options.OnWindowCreated = [&windowMade](TformMain&) { windowMade = true; };
    EXPECT_EQ(RunGui(options), kGuiExitAlreadyRunning);
    EXPECT_FALSE(windowMade);
    ASSERT_EQ(dialogs.Boxes.size(), 1);
    EXPECT_TRUE(dialogs.Boxes[0].startsWith(
        QStringLiteral("information: There is already a running instance of Quorvane")))
        << dialogs.Boxes[0].toStdString();
    EXPECT_EQ(sessiontest::FileHash(StorePath()), store);
    EXPECT_EQ(sessiontest::FileHash(BackupPath()), backup);
    EXPECT_TRUE(QDir(fData + QStringLiteral("cefCache")).exists());
}

TEST_F(MainWindowGui, HourlySaveKeepsToItsGuards) {
    Start();
    auto search = Tabs().GetCurrentSearch();
    // A save gives the new search its store id; each row below must leave it unsaved.
    struct TGuard {
        const char* Name;
        std::function<void()> Set;
        std::function<void()> Reset;
    };
    const std::vector<TGuard> guards = {
        {"autosave off", [this] { fSession->Settings().SetAutoSaveSearches(false); },
         [this] { fSession->Settings().SetAutoSaveSearches(true); }},
        {"busy dialog shown", [this] { fMainHooks->BusyExecute(false, false, nullptr); },
         [this] { fMainHooks->BusyFinish(); }},
    };
    fSession->Settings().SetAutoSaveSearches(true);
    for (const TGuard& guard : guards) {
        guard.Set();
        fWindow->TimerSaveSearchesTimer();
        EXPECT_FALSE(search->Saved()) << guard.Name;
        guard.Reset();
    }
    EXPECT_TRUE(fMainHooks->fShown.filter(QStringLiteral("confirm")).isEmpty());
    // No guard: saved, without a question (the timer has no sender).
    fWindow->TimerSaveSearchesTimer();
    EXPECT_TRUE(search->Saved());
    EXPECT_TRUE(fMainHooks->fShown.filter(QStringLiteral("confirm")).isEmpty());
    // The command asks first; No saves nothing.
    fMainHooks->fAnswer = false;
    Tabs().actNewTabExecute();
    fWindow->actSaveMySearches->trigger();
    EXPECT_EQ(fMainHooks->fShown.filter(QStringLiteral("confirm")),
              QStringList{QStringLiteral("confirm: ") + TformMain::kSaveQuestion});
    EXPECT_FALSE(Tabs().GetCurrentSearch()->Saved());
    fMainHooks->fAnswer = true;
    fWindow->actSaveMySearches->trigger();
    EXPECT_TRUE(Tabs().GetCurrentSearch()->Saved());
}

TEST_F(MainWindowGui, ClosingWithAnAlertOnAsksAndNoKeepsEverythingRunning) {
    Start();
    AlertOf(*Tabs().GetCurrentSearch()).SetEnabled(true);
    fMainHooks->fAnswer = false;
    EXPECT_FALSE(fWindow->close());
    EXPECT_EQ(fMainHooks->fShown.filter(QStringLiteral("confirm")),
              QStringList{QStringLiteral("confirm: ") + TformMain::kExitQuestion});
    EXPECT_FALSE(fWindow->Exitting());
    EXPECT_TRUE(fWindow->isVisible());
    // Yes: the exit runs through the window's close path.
    fMainHooks->fAnswer = true;
    fWindow->close();
    EXPECT_TRUE(fWindow->Exitting());
    FinishExit();
}

TEST_F(MainWindowGui, TheRestoreRequestOfASecondCopyBringsTheWindowBack) {
    TformMainOptions options;
    fSession = NewSession();
    options.RestoreFolder = fData;
    fWindow = std::make_unique<TformMain>(*fSession, options);
    fMainHooks->SetMainWindow(fWindow.get());
    ASSERT_TRUE(fWindow->Init());
    ASSERT_TRUE(fWindow->Login());
    ASSERT_NE(fWindow->RestoreServer(), nullptr);
    ASSERT_TRUE(fWindow->RestoreServer()->Listening());
    fWindow->hide();
    ASSERT_FALSE(fWindow->isVisible());
    EXPECT_TRUE(SendBringToFront(fData));
    EXPECT_TRUE(WaitFor([this] { return fWindow->isVisible(); }, 10s));
    EXPECT_TRUE(fWindow->isMaximized());
    EXPECT_FALSE(SendBringToFront(fData + QStringLiteral("-another"), 200));
}

TEST_F(MainWindowGui, RibbonHoldsThePagesGroupsAndOnlyCommandsThatWork) {
    Start();
    TMainRibbon& ribbon = fWindow->Ribbon();
    QStringList pages;
    for (int i = 0; i < ribbon.PageCount(); ++i) {
        pages << ribbon.PageCaption(i);
    }
    EXPECT_EQ(pages,
              (QStringList{QStringLiteral("Campaigns"), QStringLiteral("Results"),
                           QStringLiteral("Selection"), QStringLiteral("Tools"), QStringLiteral("Help")}));
    QStringList groups;
    for (TRibbonGroup* group : ribbon.Groups(0)) {
        groups << group->Caption();
    }
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Provisioning"), QStringLiteral("Navigation"),
                                   QStringLiteral("Misc"), QStringLiteral("Execution")}));
    // Commands whose windows are not in the program yet are not on it (no dead buttons).
    QStringList commands;
    for (QAction* action : ribbon.Commands()) {
        commands << action->text();
    }
    // The alerts window opens from the "Misc" group, the "Tools" page and the application menu.
    EXPECT_EQ(ribbon.Groups(0)[2]->Commands().value(0), fWindow->Tools().actManageAlerts);
    EXPECT_EQ(ribbon.Groups(3)[0]->Commands().value(0), fWindow->Tools().actManageAlerts);
    EXPECT_TRUE(ribbon.ApplicationMenu()->actions().contains(fWindow->Tools().actManageAlerts));
    EXPECT_EQ(fWindow->Tools().actManageAlerts->text(), QStringLiteral("Alerts && auto-reply"));
    EXPECT_TRUE(commands.contains(QStringLiteral("Settings")));
    EXPECT_TRUE(commands.contains(QStringLiteral("New campaign")));
    EXPECT_TRUE(commands.contains(TSearchRunner::kStartSearch));
    for (const char* mail :
         {"Reply by Email", "Forward to Email", "Clear auto-reply queue", "Execute", "Show results"}) {
        EXPECT_TRUE(commands.contains(QString::fromLatin1(mail))) << mail;
    }
    // The shortcuts of the Part's table that belong to commands of this window.
    EXPECT_EQ(fWindow->actNewTab->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(fWindow->actCloseTab->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_EQ(fWindow->actPreviousSearch->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    EXPECT_EQ(fWindow->actNextSearch->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    EXPECT_EQ(fWindow->actExit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Q));
    EXPECT_EQ(fWindow->actSaveMySearches->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    EXPECT_EQ(fWindow->actMarkAllAsOld->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(fWindow->Runner().actSearchExecute->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(commands.contains(QStringLiteral("Export to Excel")));
    EXPECT_TRUE(commands.contains(QStringLiteral("Clear results")));
    EXPECT_EQ(fWindow->SelectionActions().actAddToFavourites->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(fWindow->SelectionActions().actEraseResults->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(fWindow->SelectionActions().actSelectionDelete->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // "Collapse the toolbar" minimises the ribbon and the idle update names the way back.
    fWindow->actHideToolbar->trigger();
    EXPECT_TRUE(ribbon.Minimized());
    EXPECT_EQ(fWindow->actHideToolbar->text(), QStringLiteral("Expand the toolbar"));
    fWindow->actHideToolbar->trigger();
    EXPECT_FALSE(ribbon.Minimized());
}

TEST_F(MainWindowGui, BothOrientationsLayTheResultsAndPreviewOutAndTheLayoutIsKeptAtExit) {
    Start();
    // A search that found something, with a result selected, so the pictures show a window in use.
    fSites.Serve(QStringLiteral("results.html"));
    const auto search = AddSearch(QStringLiteral("Road bikes"));
    StartRunning(search);
    ASSERT_TRUE(WaitFor(
        [&] { return !search->Searching() && fWindow->ResultsViews().ViewHelper().ItemCount() > 0; }, 20s));
    fWindow->ResultsViews().lvResults->setCurrentIndex(fWindow->ResultsViews().Model().index(1, 2));
    fWindow->ActionList1Update();
    fWindow->SetOrientation(false);
    ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
    EXPECT_FALSE(fWindow->OrientationLandscape());
    EXPECT_EQ(fWindow->SplitterPreview()->orientation(), Qt::Vertical);
    QApplication::processEvents();
    SaveScreenshot(*fWindow, QStringLiteral("main-window-portrait"));

    fWindow->SetOrientation(true);
    ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
    EXPECT_EQ(fWindow->SplitterPreview()->orientation(), Qt::Horizontal);
    const QList<int> sizes = fWindow->SplitterPreview()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_GT(sizes[0], 0);
    EXPECT_GT(sizes[1], 0);
    QApplication::processEvents();
    SaveScreenshot(*fWindow, QStringLiteral("main-window-landscape"));

    // The criteria splitter: below 317 refused, 400 kept in the settings.
    EXPECT_FALSE(fWindow->splitterCriteriaCanResize(300));
    EXPECT_TRUE(fWindow->splitterCriteriaCanResize(400));
    EXPECT_EQ(fSession->Settings().CriteriaPanelWidth(), 400);
    // The preview splitter keeps the width in landscape.
    EXPECT_TRUE(fWindow->splitterPreviewCanResize(333));
    EXPECT_EQ(fSession->Settings().PreviewPanelWidth(), 333);

    const int width = fWindow->ResultsGroup()->width();
    Exit();
    EXPECT_EQ(OpenSettingsKey()->value(QStringLiteral("gbResultsWidth")).toInt(), width);
    EXPECT_FALSE(OpenSettingsKey()->contains(QStringLiteral("gbResultsHeight")));
}

// The window's queued calls hold a guard of it: a change of orientation queued just before the
// window goes runs after it has gone without reaching it.
TEST_F(MainWindowGui, AnOrientationQueuedBeforeTheWindowGoesDoesNotReachIt) {
    Start();
    fWindow->actExitExecute();
    ASSERT_TRUE(
        WaitOnUiThread([this] { return fWindow->ContinuingWithExit() && !fSession->Finishing(); }, 60s));
    EXPECT_TRUE(EndHiddenBrowserWorkers(5s));
    fMainHooks->SetMainWindow(nullptr);
    // Nothing runs the queue from here until the window has gone.
    fWindow->SetOrientation(!fWindow->OrientationLandscape());
    ASSERT_GE(Synch().QueueCount(), 1);
    fWindow.reset();
    // The queue runs the call now, on a window that is gone.
    EXPECT_TRUE(WaitOnUiThread([] { return Synch().QueueCount() == 0; }, 60s));
    fSession.reset();
}

TEST_F(MainWindowGui, ExitWithTwoRunningSearchesWaitsForBothAndRunsItsSecondHalfOnce) {
    Start();
    const auto first = Tabs().GetCurrentSearch();
    const auto second = AddSearch(QStringLiteral("Second"));
    fSites.Hold();
    StartRunning(first);
    StartRunning(second);
    // One request at a time per site client: the other search waits behind the held one.
    ASSERT_TRUE(WaitFor([this] { return fSites.Waiting() >= 1; }, 10s));
    ASSERT_TRUE(first->Searching() && second->Searching());

    fWindow->actExitExecute();
    EXPECT_TRUE(fWindow->Exitting());
    EXPECT_TRUE(fMainHooks->BusyVisible());
    // While either search still runs, the second half waits for it. (On a loaded machine the stop
    // can end a held request before this line, so only the invariant is checked here.)
    QApplication::processEvents();
    EXPECT_TRUE(!fWindow->ContinuingWithExit() || (!first->Searching() && !second->Searching()));
    // A second "Exit" changes nothing.
    const bool continuing = fWindow->ContinuingWithExit();
    fWindow->actExitExecute();
    EXPECT_EQ(fWindow->ContinuingWithExit(), continuing);

    bool bothStoppedFirst = true;
    QObject::connect(&fWindow->SearchTabs().TimerAnimateSynch(), &QTimer::timeout, [&] {
        if (fWindow && fWindow->ContinuingWithExit() && (first->Searching() || second->Searching())) {
            bothStoppedFirst = false;
        }
    });
    fSites.Release();
    ASSERT_TRUE(
        WaitOnUiThread([this] { return fWindow->ContinuingWithExit() && !fSession->Finishing(); }, 60s));
    EXPECT_TRUE(bothStoppedFirst);
    EXPECT_FALSE(first->Searching());
    EXPECT_FALSE(second->Searching());
    // The animation thread ended with the exit; the searches were saved with their tab order.
    EXPECT_FALSE(fWindow->SearchTabs().AnimationRunning());
    EXPECT_TRUE(first->Saved());
    EXPECT_TRUE(second->Saved());
    EXPECT_EQ(first->Order(), 0);
    EXPECT_EQ(second->Order(), 1);
    fMainHooks->SetMainWindow(nullptr);
    fWindow.reset();
    fSession.reset();
}

TEST_F(MainWindowGui, CriteriaSplitterClickCollapsesThePaneAndAnotherBringsItBack) {
    Start();
    QApplication::processEvents();
    const int expanded = fWindow->SplitterCriteria()->sizes().value(0);
    ASSERT_GE(expanded, kMinCriteriaPanelWidth);
    fWindow->CriteriaPanels().CriteriaHideShowNow();
    EXPECT_TRUE(fWindow->CriteriaPanels().IsCollapsed());
    EXPECT_LT(fWindow->SplitterCriteria()->sizes().value(0), 60);
    // While collapsed the splitter refuses any width.
    EXPECT_FALSE(fWindow->splitterCriteriaCanResize(400));
    fWindow->CriteriaPanels().CriteriaHideShowNow();
    EXPECT_FALSE(fWindow->CriteriaPanels().IsCollapsed());
    EXPECT_GE(fWindow->SplitterCriteria()->sizes().value(0), kMinCriteriaPanelWidth);
}
