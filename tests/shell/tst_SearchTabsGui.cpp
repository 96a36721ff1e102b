// The search tabs of the main window over a real session: walking the tabs round, the tab order
// that survives a restart (dragged tabs too), deleting (the only tab ends the program, a running
// search ends its threads first), cloning with its name question, the searches combo box, and the
// tab pictures with the tray's new-results signal.
#include "MainWindowTestSupport.h"
#include "uSearchRunner.h"
#include "uSharedClients.h"
#include "uVHttpClient.h"

#include <QComboBox>
#include <QInputDialog>
#include <QTest>

using namespace mainwintest;

namespace {

class SearchTabsGui : public MainWindowTestBase {
protected:
    // The Craigslist pages' client hears no stop while a page comes, so a search stopped at a held
    // page still runs until the test lets the page go.
    void DeafToStopsDuringPages() {
        const auto client =
            std::dynamic_pointer_cast<TVHttpClient>(CurrentSharedHttpClients()->SiteClient(ssCraigslist));
        ASSERT_TRUE(client);
        client->SetAskActiveDuringTransfer(false);
    }
    // The names of the searches in the combo box, in row order.
    QStringList ComboRows() {
        QStringList rows;
        for (int i = 0; i < Tabs().rcbSearches->count(); ++i) {
            rows << Tabs().rcbSearches->itemText(i);
        }
        return rows;
    }
};

} // namespace

TEST_F(SearchTabsGui, NextAndPreviousWrapAroundAndTheTabLeftKeepsWhatThePanelsHeld) {
    Start();
    NameCurrent(QStringLiteral("One"));
    for (const char* name : {"Two", "Three", "Four", "Five"}) {
        AddSearch(QString::fromLatin1(name));
    }
    ASSERT_EQ(TabCaptions(), (QStringList{"One", "Two", "Three", "Four", "Five"}));
    ASSERT_EQ(Tabs().tcTabs->currentIndex(), 4);
    // Typed into the panels and left by "Next tab": the search keeps it.
    fWindow->CriteriaPanels().NameEdit()->setText(QStringLiteral("Five (typed)"));
    fWindow->actNextSearch->trigger();
    EXPECT_EQ(Tabs().tcTabs->currentIndex(), 0);
    EXPECT_EQ(Tabs().SearchOfTab(4)->Name(), QStringLiteral("Five (typed)"));
    EXPECT_EQ(fWindow->CriteriaPanels().NameEdit()->text(), QStringLiteral("One"));
    fWindow->actPreviousSearch->trigger();
    EXPECT_EQ(Tabs().tcTabs->currentIndex(), 4);
    EXPECT_EQ(fWindow->CriteriaPanels().NameEdit()->text(), QStringLiteral("Five (typed)"));
    // The combo box follows the selected tab, and selecting a row selects its tab.
    EXPECT_EQ(Tabs().rcbSearches->currentIndex(), 4);
    Tabs().rcbSearchesChange(1);
    EXPECT_EQ(Tabs().tcTabs->currentIndex(), 1);
    EXPECT_EQ(fWindow->GetCurrentSearch()->Name(), QStringLiteral("Two"));
    EXPECT_EQ(fWindow->CriteriaPanels().CurrentSearch(), fWindow->GetCurrentSearch().get());
}

TEST_F(SearchTabsGui, DraggedTabOrderSurvivesARestartAndTheComboFollowsTheDrag) {
    Start();
    NameCurrent(QStringLiteral("Cars"));
    AddSearch(QStringLiteral("Boats"));
    AddSearch(QStringLiteral("Bikes"));
    ASSERT_EQ(TabCaptions(), (QStringList{"Cars", "Boats", "Bikes"}));
    // The user drags the third tab to the front.
    Tabs().tcTabs->moveTab(2, 0);
    EXPECT_EQ(TabCaptions(), (QStringList{"Bikes", "Cars", "Boats"}));
    EXPECT_EQ(ComboRows(), (QStringList{"Bikes", "Cars", "Boats"}));
    EXPECT_EQ(Tabs().rcbSearches->currentIndex(), Tabs().tcTabs->currentIndex());
    Exit();

    Start();
    EXPECT_EQ(TabCaptions(), (QStringList{"Bikes", "Cars", "Boats"}));
    EXPECT_EQ(ComboRows(), (QStringList{"Bikes", "Cars", "Boats"}));
}

TEST_F(SearchTabsGui, DeletingAsksFirstAndTheOnlyTabGoingEndsTheProgram) {
    Start();
    const auto search = Tabs().GetCurrentSearch();
    fWindow->CriteriaPanels().NameEdit()->setText(QStringLiteral("Flats"));
    fWindow->CopyPanelsInto(*search);
    fMainHooks->fAnswer = false;
    fWindow->actCloseTab->trigger();
    EXPECT_EQ(fMainHooks->fShown.filter(QStringLiteral("confirm")),
              QStringList{
                  QStringLiteral("confirm: Are you sure you want to delete your campaign named \"Flats\"?\r\n"
                                 "All its data will be lost.")});
    EXPECT_EQ(Tabs().TabCount(), 1);
    EXPECT_FALSE(fWindow->Exitting());

    fMainHooks->fAnswer = true;
    fWindow->actCloseTab->trigger();
    EXPECT_EQ(Tabs().TabCount(), 0);
    EXPECT_EQ(fSession->MySearches().Count(), 0);
    EXPECT_TRUE(fWindow->Exitting());
    FinishExit();
}

TEST_F(SearchTabsGui, DeletingARunningSearchEndsItsThreadsBeforeItGoes) {
    Start();
    AddSearch(QStringLiteral("Keep"));
    auto running = AddSearch(QStringLiteral("Running"));
    DeafToStopsDuringPages();
    fSites.Hold();
    StartRunning(running);
    ASSERT_TRUE(WaitFor([this] { return fSites.Waiting() > 0; }, 60s));
    const std::weak_ptr<TSearch> weak = running;
    // The held request lets go once the delete waits for the search.
    bool releasedWhileRunning = false;
    const QObject context;
    QTimer::singleShot(0, &context, [&] {
        releasedWhileRunning = running->Searching();
        fSites.Release();
    });
    fWindow->actCloseTab->trigger();
    EXPECT_TRUE(releasedWhileRunning);
    EXPECT_EQ(TabCaptions(), (QStringList{"(Untitled)", "Keep"}));
    EXPECT_FALSE(running->Searching());
    EXPECT_FALSE(fSession->MySearches().Contains(running.get()));
    EXPECT_EQ(fWindow->GetCurrentSearch()->Name(), QStringLiteral("Keep"));
    // Nothing else keeps the deleted search: it is freed with the test's own handle.
    running.reset();
    EXPECT_TRUE(weak.expired());
}

// The delete waits for the running search with events running: a second delete asked for meanwhile
// (a double click on the button, the shortcut) does nothing rather than run inside the first.
TEST_F(SearchTabsGui, ADeleteAskedForWhileADeleteWaitsIsIgnored) {
    Start();
    AddSearch(QStringLiteral("Keep"));
    auto running = AddSearch(QStringLiteral("Running"));
    DeafToStopsDuringPages();
    fSites.Hold();
    StartRunning(running);
    ASSERT_TRUE(WaitFor([this] { return fSites.Waiting() > 0; }, 60s));
    // Asked again while the first delete waits for the held page; then the page lets go.
    bool askedWhileWaiting = false;
    const QObject context;
    QTimer::singleShot(0, &context, [&] {
        askedWhileWaiting = running->Searching();
        fWindow->actCloseTab->trigger();
        fSites.Release();
    });
    fWindow->actCloseTab->trigger();
    EXPECT_TRUE(askedWhileWaiting);
    EXPECT_EQ(fMainHooks->fShown.filter(QStringLiteral("confirm")).size(), 1);
    EXPECT_EQ(TabCaptions(), (QStringList{"(Untitled)", "Keep"}));
    EXPECT_FALSE(fSession->MySearches().Contains(running.get()));
    EXPECT_EQ(fSession->MySearches().Count(), 2);
    // Once the first delete has ended, the next one is asked again.
    fMainHooks->fAnswer = false;
    fWindow->actCloseTab->trigger();
    EXPECT_EQ(fMainHooks->fShown.filter(QStringLiteral("confirm")).size(), 2);
}

TEST_F(SearchTabsGui, CloneProposesANameAndRefusesAnEmptyOne) {
    Start();
    NameCurrent(QStringLiteral("Boats"));
    QString proposed;
    QString answer;
    TModalAnswerer answerer([&](QWidget& aDialog) {
        if (auto* input = qobject_cast<QInputDialog*>(&aDialog)) {
            proposed = input->textValue();
            input->setTextValue(answer);
            input->accept();
        }
    });
    answer = QStringLiteral("   ");
    fWindow->actClone->trigger();
    EXPECT_EQ(proposed, QStringLiteral("Boats (Cloned search)"));
    EXPECT_EQ(fMainHooks->fShown.filter(QStringLiteral("warning")),
              QStringList{QStringLiteral("warning: No campaign name entered")});
    EXPECT_EQ(Tabs().TabCount(), 1);

    answer = QStringLiteral("  Sail boats ");
    fWindow->actClone->trigger();
    EXPECT_EQ(TabCaptions(), (QStringList{"Boats", "Sail boats"}));
    EXPECT_EQ(fSession->MySearches().Count(), 2);
    EXPECT_EQ(Tabs().tcTabs->currentIndex(), 1);
}

TEST_F(SearchTabsGui, RunningTabCyclesItsFramesAndNewResultsLightTheTabAndTheTrayOnce) {
    Start();
    const auto other = Tabs().GetCurrentSearch();
    const auto running = AddSearch(QStringLiteral("Running"));
    // The test ticks the UI side itself; the thread goes on writing its snapshot.
    Tabs().TimerAnimateSynch().stop();
    fSites.Hold();
    StartRunning(running);
    const auto snapshotSays = [this](const TSearch* aSearch, bool aSearching) {
        return WaitFor(
            [&] {
                const TVLock lock(Tabs().AnimateData().CriticalSection());
                const TAnimatedTab* tab = Tabs().AnimateData().FindTab(aSearch);
                return tab != nullptr && tab->fSearching == aSearching;
            },
            10s);
    };
    ASSERT_TRUE(snapshotSays(running.get(), true));
    // Each tick that gets the tab lock moves the picture one frame on: 0 to 30, then round again.
    QList<int> frames{Tabs().TabImage(1)};
    ASSERT_TRUE(WaitFor(
        [&] {
            Tabs().TimerAnimateSynchTimer();
            if (Tabs().TabImage(1) != frames.last()) {
                frames << Tabs().TabImage(1);
            }
            return frames.size() > 40;
        },
        10s));
    EXPECT_EQ(frames[1], 0);
    for (int i = 2; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i], (frames[i - 1] + 1) % TSearchTabs::kFrameCount) << i;
    }
    EXPECT_TRUE(frames.contains(30));
    EXPECT_EQ(Tabs().TabImage(0), TSearchTabs::kImageIdle);
    fSites.Release();
    ASSERT_TRUE(WaitFor([&] { return !running->Searching(); }, 20s));
    ASSERT_TRUE(snapshotSays(running.get(), false));
    EXPECT_TRUE(WaitFor(
        [&] {
            Tabs().TimerAnimateSynchTimer();
            return Tabs().TabImage(1) == TSearchTabs::kImageIdle;
        },
        5s));

    // New results on the tab not shown: its picture, the tray's signal once over ten ticks.
    other->SetNewResultsAvailable({true, 1});
    ASSERT_TRUE(WaitFor(
        [&] {
            const TVLock lock(Tabs().AnimateData().CriticalSection());
            return Tabs().AnimateData().NewResultsAvailable();
        },
        10s));
    ASSERT_TRUE(WaitFor(
        [&] {
            Tabs().TimerAnimateSynchTimer();
            return Tabs().TabImage(0) == TSearchTabs::kImageNewResults;
        },
        5s));
    for (int tick = 0; tick < 10; ++tick) {
        Tabs().TimerAnimateSynchTimer();
    }
    EXPECT_TRUE(fWindow->TrayShowsNewResults());
    EXPECT_EQ(fWindow->NewResultsSignals(), 1);
    // Showing the tab clears the flag; the signal goes at the next ticks.
    fWindow->actPreviousSearch->trigger();
    EXPECT_FALSE(other->NewResultsAvailable().Available);
    ASSERT_TRUE(WaitFor(
        [&] {
            Tabs().TimerAnimateSynchTimer();
            return !fWindow->TrayShowsNewResults();
        },
        10s));
    EXPECT_TRUE(WaitFor(
        [&] {
            Tabs().TimerAnimateSynchTimer();
            return Tabs().TabImage(0) == TSearchTabs::kImageIdle;
        },
        5s));
    EXPECT_EQ(fWindow->NewResultsSignals(), 1);
}
