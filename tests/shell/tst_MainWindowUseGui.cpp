// The main window used as a user uses it: the wizard's "Start the search campaign" at the first start
// and for a new campaign, "Change orientation" keeping the checks, the selected result and the scroll
// position, the first start laid out as a restart and a round trip lay the window out, the preview's
// tabs keeping the splitter where it was, the filter box shown whole on the window as the program
// shows it, whatever its size and orientation, "Highlight keywords" kept, and the start hints; the
// saved-query bars shown whole after "Save query", a tab change and a close.
#include "MainWindowTestSupport.h"
#include "fFirstRun.h"
#include "fSearchWizzard.h"
#include "fSettings.h"
#include "uBaloonHint.h"
#include "uFastBaloonHints.h"
#include "uFilter.h"
#include "uFilterBar.h"
#include "uFilterPanel.h"
#include "uLVSelection.h"
#include "uMainPreviews.h"
#include "uMainSettings.h"
#include "uMainTools.h"
#include "uPreviewPane.h"
#include "uResultsListView.h"
#include "uResultsViews.h"
#include "uSelectionActions.h"
#include "uSettings.h"
#include "uVExtEdit.h"
#include "uViewHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>

using namespace mainwintest;

namespace {

class MainWindowUseGui : public MainWindowTestBase {
protected:
    // The wizard for a new campaign: a place and a category ticked, Finish, with aStart as the
    // "Start the search campaign" box.
    std::function<void(QWidget&)> FinishWizard(bool aStart, QStringList& aSeen) {
        return [aStart, &aSeen](QWidget& aDialog) {
            auto* wizard = qobject_cast<TformSearchWizzard*>(&aDialog);
            if (wizard == nullptr) {
                aSeen << aDialog.objectName();
                aDialog.close();
                return;
            }
            aSeen << QStringLiteral("wizard");
            ClickTick(*wizard->tvLocations, wizard->tvLocations->topLevelItem(0)->child(0));
            ClickTick(*wizard->tvCategories, wizard->tvCategories->topLevelItem(0)->child(0));
            wizard->TimerTimer();
            wizard->cbSetupAlerts->setChecked(false);
            wizard->cbStartSearch->setChecked(aStart);
            wizard->btnFinish->click();
            if (wizard->isVisible()) {
                aSeen << QStringLiteral("wizard not finished");
                wizard->reject();
            }
        };
    }
    static void WizardOn() {
        const auto settings = OpenSettingsKey();
        settings->setValue(SettingsKeyDef(TSettingsKey::ShowSearchWizzard).Name, 1);
        settings->sync();
    }
    // Adds aCount ads to aSearch as its site threads do, and shows them as the end of a run does.
    void AddAds(TSearch& aSearch, int aCount) {
        for (int i = 0; i < aCount; ++i) {
            aSearch.ProcessResult(ssCraigslist, QStringLiteral("http://auburn.craigslist.org/search/sss"),
                                  nullptr, QString(), QStringLiteral("Ad number %1").arg(i),
                                  QStringLiteral("http://auburn.craigslist.org/bik/%1.html").arg(6000 + i),
                                  100 + i, false, 0, 0, false, QDateTime(), QString(), QString(), QString(),
                                  QString(), nullptr);
        }
        fWindow->FilterBar().ExecuteFilter();
        ASSERT_EQ(aSearch.Filter().ResultsCount(), aCount);
        ASSERT_TRUE(WaitOnUiThread(
            [&] {
                return fWindow->ResultsViews().ViewHelper().ItemCount() == aSearch.Filter().ResultsCount();
            },
            10s));
    }
    TResultsListView& List() { return *fWindow->ResultsViews().lvResults; }
    int TopRow() { return List().indexAt(QPoint(List().viewport()->width() / 2, 2)).row(); }
    // The box with its query edit, "Filter by" and "does NOT contain" shown whole, not squeezed.
    void ExpectFilterBoxWhole(const char* aWhen) {
        QApplication::processEvents();
        QApplication::processEvents();
        TFilterBar& bar = fWindow->FilterBar();
        const int needed = bar.gbFilter->sizeHint().height();
        EXPECT_GE(bar.sbFilter->height(), needed) << aWhen;
        EXPECT_GE(bar.sbFilter->viewport()->height(), bar.gbFilter->height()) << aWhen;
        for (QWidget* control : {static_cast<QWidget*>(bar.edtFilter), static_cast<QWidget*>(bar.cbFilterBy),
                                 static_cast<QWidget*>(bar.cbFilterNOT)}) {
            EXPECT_TRUE(control->isVisible()) << aWhen << " " << control->objectName().toStdString();
            const QRect inWindow(control->mapTo(fWindow.get(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(fWindow->rect().contains(inWindow))
                << aWhen << " " << control->objectName().toStdString();
            EXPECT_EQ(control->visibleRegion().boundingRect().size(), control->size())
                << aWhen << " " << control->objectName().toStdString();
        }
    }
    // The filter box exactly as high as its content, with aBars saved-query bars, each shown whole
    // without a scroll bar.
    void ExpectBarsWhole(const char* aWhen, int aBars) {
        TFilterBar& bar = fWindow->FilterBar();
        // The new bars are shown and laid out by posted events.
        QTest::qWait(200);
        QList<TFilterPanel*> shown;
        for (TFilterPanel* panel : bar.pnlFilterBars->findChildren<TFilterPanel*>()) {
            if (panel->isVisible()) {
                shown << panel;
            }
        }
        ASSERT_EQ(shown.size(), aBars) << aWhen;
        for (TFilterPanel* panel : shown) {
            EXPECT_EQ(panel->height(), TFilterPanel::cHeight) << aWhen;
            EXPECT_EQ(panel->visibleRegion().boundingRect().size(), panel->size())
                << aWhen << ": " << panel->visibleRegion().boundingRect().height() << " of "
                << panel->height() << " shown, box " << bar.sbFilter->height() << ", content "
                << bar.gbFilter->height();
        }
        EXPECT_FALSE(bar.sbFilter->verticalScrollBar()->isVisible()) << aWhen;
        EXPECT_EQ(bar.sbFilter->height(), bar.gbFilter->sizeHint().height() + 2 * bar.sbFilter->frameWidth())
            << aWhen;
    }
    // Runs this binary's test aTest as a program of its own on an off-screen screen of aScreen
    // ("1400x900") pixels, the window starting in the orientation given.
    static void RunOnScreen(const char* aTest, const char* aScreen, bool aLandscape) {
        QTemporaryDir folder;
        const QString width = QString::fromLatin1(aScreen).section(QLatin1Char('x'), 0, 0);
        const QString height = QString::fromLatin1(aScreen).section(QLatin1Char('x'), 1);
        const QString config = folder.filePath(QStringLiteral("screen.json"));
        {
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, )"
                                      R"("height": %2, "logicalDpi": 96, "dpr": 1}]})")
                           .arg(width, height)
                           .toUtf8());
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + config);
        environment.insert(QStringLiteral("QV_TEST_SCREEN"), QString::fromLatin1(aScreen));
        environment.insert(QStringLiteral("QV_TEST_LANDSCAPE"),
                           aLandscape ? QStringLiteral("1") : QStringLiteral("0"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=MainWindowUseGui.") + QString::fromLatin1(aTest)});
        ASSERT_TRUE(child.waitForFinished(240000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0)
            << aScreen << (aLandscape ? " landscape\n" : " portrait\n") << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
    // What the window's panes measure, the results list among them.
    std::string PaneSizes() {
        return QStringLiteral("criteria %1, results %2x%3, list %4x%5 with columns %6 wide (caption %7), "
                              "preview %8x%9")
            .arg(fWindow->CriteriaPanels().width())
            .arg(fWindow->ResultsGroup()->width())
            .arg(fWindow->ResultsGroup()->height())
            .arg(List().width())
            .arg(List().height())
            .arg(List().header()->length())
            .arg(List().header()->sectionSize(3))
            .arg(fWindow->PreviewPages()->width())
            .arg(fWindow->PreviewPages()->height())
            .toStdString();
    }
    // Waits until the window fills the screen as a maximised window does, and its layout has run.
    void WaitUntilMaximised() {
        ASSERT_TRUE(WaitFor(
            [&] { return fWindow->frameGeometry() == QApplication::primaryScreen()->availableGeometry(); },
            5s));
        QApplication::processEvents();
    }
    // "Change orientation" as the user runs it: the first-run window stores the other orientation.
    void ChangeOrientation() {
        fOnFirstRunWindow = [this](bool aLandscape, bool) {
            fSession->Settings().SetOrentationLandscape(!aLandscape);
            fSession->Settings().SaveSettings();
        };
        fWindow->actChangeOrientation->trigger();
        ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
        QApplication::processEvents();
        fOnFirstRunWindow = nullptr;
    }
};

} // namespace

TEST_F(MainWindowUseGui, WizardFinishedWithStartTickedStartsTheSearchAtTheFirstStartAndForANewCampaign) {
    fSites.Serve(QStringLiteral("results.html"));
    fSites.Hold(); // the runs stay running, so "started" is seen for certain
    WizardOn();
    QStringList seen;
    {
        // The first start: the first-run window, then the wizard for the first campaign.
        TModalAnswerer answerer(FinishWizard(true, seen));
        Start();
    }
    EXPECT_EQ(seen, QStringList{QStringLiteral("wizard")});
    ASSERT_EQ(Tabs().TabCount(), 1);
    const auto first = Tabs().GetCurrentSearch();
    EXPECT_TRUE(WaitFor([&] { return first->Searching(); }, 10s));
    EXPECT_EQ(fWindow->Runner().SearchCommandState(), 1);

    // A new campaign, box ticked: it starts too.
    seen.clear();
    {
        TModalAnswerer answerer(FinishWizard(true, seen));
        fWindow->actNewTab->trigger();
    }
    EXPECT_EQ(seen, QStringList{QStringLiteral("wizard")});
    ASSERT_EQ(Tabs().TabCount(), 2);
    const auto second = Tabs().GetCurrentSearch();
    ASSERT_NE(second, first);
    EXPECT_TRUE(WaitFor([&] { return second->Searching(); }, 10s));

    // Unticked: made, not started.
    seen.clear();
    {
        TModalAnswerer answerer(FinishWizard(false, seen));
        fWindow->actNewTab->trigger();
    }
    ASSERT_EQ(Tabs().TabCount(), 3);
    const auto third = Tabs().GetCurrentSearch();
    QTest::qWait(200);
    EXPECT_FALSE(third->Searching());
    EXPECT_EQ(fWindow->Runner().SearchCommandState(), 0);
    fSites.Release();
}

TEST_F(MainWindowUseGui, ChangeOrientationKeepsTheChecksTheSelectedResultAndTheScrollPosition) {
    Start();
    const auto search = AddSearch(QStringLiteral("Bikes"));
    fWindow->ResultsViews().ShowThumbnails(false);
    AddAds(*search, 200);
    QItemSelectionModel& selection = *List().selectionModel();
    const QModelIndex model = List().model()->index(0, 0);
    // Three results checked (selected rows are the checked ones), the last one current.
    for (const int row : {40, 41, 45}) {
        selection.select(model.siblingAtRow(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    selection.setCurrentIndex(model.siblingAtRow(45), QItemSelectionModel::NoUpdate);
    List().scrollTo(model.siblingAtRow(40), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    const int top = TopRow();
    ASSERT_GT(top, 30);
    const auto checked = [&search] {
        QList<int> rows;
        const TVLock lock(search->Filter().CriticalSection());
        const auto& results = search->Filter().Results();
        for (int i = 0; i < static_cast<int>(results.size()); ++i) {
            if (results[static_cast<std::size_t>(i)]->GetChecked()) {
                rows << i;
            }
        }
        return rows;
    };
    ASSERT_EQ(checked(), (QList<int>{40, 41, 45}));
    const IEntryPtr selected = fWindow->ResultsViews().ViewHelper().GetSelectedEntry();
    ASSERT_TRUE(selected);

    for (int turn = 0; turn < 2; ++turn) {
        const bool landscapeBefore = fWindow->OrientationLandscape();
        ChangeOrientation();
        ASSERT_NE(fWindow->OrientationLandscape(), landscapeBefore);
        EXPECT_EQ(checked(), (QList<int>{40, 41, 45})) << "turn " << turn;
        EXPECT_EQ(fWindow->ResultsViews().ViewHelper().GetSelectedEntry(), selected) << "turn " << turn;
        EXPECT_EQ(List().currentIndex().row(), 45) << "turn " << turn;
        EXPECT_EQ(TopRow(), top) << "turn " << turn;
    }
}

// The ignore rules are counted twice, in the criteria pane and under the list: both show the
// search's own count after a delete during a run and after "Remove ignore rule" in either place.
TEST_F(MainWindowUseGui, BothIgnoredResultsNoticesCountTheIgnoreRulesDuringARunningSearch) {
    fSites.Serve(QStringLiteral("results.html"));
    fSites.Hold(); // the run stays running
    Start();
    const auto search = AddSearch(QStringLiteral("Bikes"));
    fWindow->ResultsViews().ShowThumbnails(false);
    AddAds(*search, 10);
    // Three rules from an earlier session: the campaign is shown again with them.
    for (int i = 0; i < 3; ++i) {
        search->DeletedResults().Add(
            QStringLiteral("http://auburn.craigslist.org/bik/%1.html").arg(5000 + i));
    }
    AddSearch(QStringLiteral("Boats"));
    Tabs().actPreviousSearchExecute();
    ASSERT_EQ(Tabs().GetCurrentSearch(), search);
    const auto notices = [this] {
        const auto notice = [](const QWidget& aPanel, const QLabel& aLabel) {
            return aPanel.isHidden() ? QStringLiteral("hidden") : aLabel.text();
        };
        TCriteriaPanels& criteria = fWindow->CriteriaPanels();
        TFilterBar& bar = fWindow->FilterBar();
        return QStringList{notice(*criteria.IgnoredResultsPanel(), *criteria.IgnoredResultsLabel()),
                           notice(*bar.pnlIgrnoredResults, *bar.lblIgnoredResults)};
    };
    const auto both = [](const QString& aNotice) { return QStringList{aNotice, aNotice}; };
    const QString three = QStringLiteral("3 results will be ignored due to deletion");
    const QString four = QStringLiteral("4 results will be ignored due to deletion");
    ASSERT_EQ(notices(), both(three));
    StartRunning(search);
    // One result checked and deleted (remembered, as for a single one), while the run goes on.
    const auto deleteOne = [&] {
        List().selectionModel()->select(List().model()->index(2, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_EQ(fWindow->ResultsViews().Selection().Count(), 1);
        fWindow->SelectionActions().actSelectionDelete->trigger();
        ASSERT_TRUE(search->Searching());
    };

    deleteOne();
    EXPECT_EQ(search->DeletedResults().Count(), 4);
    EXPECT_EQ(notices(), both(four));
    SaveScreenshot(*fWindow, QStringLiteral("main-window-ignored-results-while-searching"));
    QTest::mouseClick(
        fWindow->CriteriaPanels().findChild<QPushButton*>(QStringLiteral("btnRemoveIgnoreRule")),
        Qt::LeftButton);
    EXPECT_EQ(search->DeletedResults().Count(), 0);
    EXPECT_EQ(notices(), both(QStringLiteral("hidden")));

    deleteOne();
    EXPECT_EQ(notices(), both(QStringLiteral("1 results will be ignored due to deletion")));
    QTest::mouseClick(fWindow->FilterBar().btnRemoveIgnoreRule, Qt::LeftButton);
    EXPECT_EQ(search->DeletedResults().Count(), 0);
    EXPECT_EQ(notices(), both(QStringLiteral("hidden")));
    EXPECT_TRUE(search->Searching());
    fSites.Release();
}

TEST_F(MainWindowUseGui, ThePreviewTabsKeepTheSplitterWhereTheUserLeftIt) {
    Start();
    AddSearch(QStringLiteral("Bikes"));
    TPreviewPane& preview = fWindow->Preview();
    TMainPreviews& previews = fWindow->Previews();
    QSplitter& splitter = *fWindow->SplitterPreview();
    for (const bool landscape : {true, false}) {
        if (fWindow->OrientationLandscape() != landscape) {
            ChangeOrientation();
        }
        const QList<int> left = splitter.sizes();
        // A user's own split: the results wide, the preview narrow.
        const int total = left.value(0) + left.value(1);
        splitter.setSizes({total * 3 / 4, total - total * 3 / 4});
        QApplication::processEvents();
        const QList<int> sizes = splitter.sizes();
        for (QWidget* page : {previews.tsMapPreview.data(), previews.tsTimelinePreview.data()}) {
            preview.setCurrentWidget(page);
            QApplication::processEvents();
            QApplication::processEvents();
            EXPECT_EQ(splitter.sizes(), sizes)
                << (landscape ? "landscape " : "portrait ") << page->objectName().toStdString();
        }
        preview.setCurrentIndex(0);
        QApplication::processEvents();
        EXPECT_EQ(splitter.sizes(), sizes);
    }
}

// Run by the test below, once for each screen and orientation, as a program of its own: the
// off-screen platform takes its screen from the command line's configuration file.
TEST_F(MainWindowUseGui, FilterBoxOnTheScreenGiven) {
    const QString screen = qEnvironmentVariable("QV_TEST_SCREEN");
    if (screen.isEmpty()) {
        GTEST_SKIP() << "run by FilterBoxShowsWholeOnEveryScreenInBothOrientations on a screen of its own";
    }
    const bool landscape = qEnvironmentVariable("QV_TEST_LANDSCAPE") == QStringLiteral("1");
    {
        const auto settings = OpenSettingsKey();
        settings->setValue(SettingsKeyDef(TSettingsKey::OrentationLandscape).Name, landscape ? 1 : 0);
        settings->sync();
    }
    fSites.Serve(QStringLiteral("results.html"));
    Start();
    ASSERT_EQ(fWindow->OrientationLandscape(), landscape);
    ASSERT_EQ(QApplication::primaryScreen()->size(), QSize(screen.section(QLatin1Char('x'), 0, 0).toInt(),
                                                           screen.section(QLatin1Char('x'), 1).toInt()));
    ASSERT_TRUE(fWindow->isMaximized());
    ASSERT_TRUE(WaitFor(
        [&] { return fWindow->frameGeometry() == QApplication::primaryScreen()->availableGeometry(); }, 5s))
        << fWindow->frameGeometry().width() << "x" << fWindow->frameGeometry().height();
    ExpectFilterBoxWhole("maximised");
    SaveScreenshot(*fWindow,
                   QStringLiteral("main-window-filter-%1-%2")
                       .arg(screen, landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")));

    // A query typed into the box filters the list.
    const auto search = Tabs().GetCurrentSearch();
    StartRunning(search);
    ASSERT_TRUE(WaitOnUiThread([&] { return !search->Searching(); }, 30s));
    ASSERT_TRUE(WaitFor([&] { return fWindow->ResultsViews().ViewHelper().ItemCount() > 1; }, 10s));
    const int all = fWindow->ResultsViews().ViewHelper().ItemCount();
    TFilterBar& bar = fWindow->FilterBar();
    bar.edtFilter->setFocus();
    QTest::keyClicks(bar.edtFilter, QStringLiteral("couch"));
    ASSERT_TRUE(WaitFor([&] { return fWindow->ResultsViews().ViewHelper().ItemCount() < all; }, 10s));
    EXPECT_GT(fWindow->ResultsViews().ViewHelper().ItemCount(), 0);

    fWindow->showNormal();
    fWindow->resize(fWindow->minimumSize());
    ASSERT_TRUE(WaitFor([&] { return fWindow->size() == fWindow->minimumSize(); }, 5s));
    ExpectFilterBoxWhole("smallest");
    ChangeOrientation();
    ExpectFilterBoxWhole("smallest, turned");
    fWindow->showMaximized();
    ASSERT_TRUE(WaitFor(
        [&] { return fWindow->frameGeometry() == QApplication::primaryScreen()->availableGeometry(); }, 5s));
    ExpectFilterBoxWhole("maximised, turned");
}

TEST_F(MainWindowUseGui, FilterBoxShowsWholeOnEveryScreenInBothOrientations) {
    for (const char* screen : {"1400x900", "1920x1080"}) {
        for (const bool landscape : {false, true}) {
            RunOnScreen("FilterBoxOnTheScreenGiven", screen, landscape);
        }
    }
}

// Run by the test below, on a screen of its own as the test above.
TEST_F(MainWindowUseGui, SavedQueryBarsOnTheScreenGiven) {
    const QString screen = qEnvironmentVariable("QV_TEST_SCREEN");
    if (screen.isEmpty()) {
        GTEST_SKIP() << "run by SavedQueryBarsShowWholeAfterSaveQueryAndATabChange on a screen of its own";
    }
    const bool landscape = qEnvironmentVariable("QV_TEST_LANDSCAPE") == QStringLiteral("1");
    {
        const auto settings = OpenSettingsKey();
        settings->setValue(SettingsKeyDef(TSettingsKey::OrentationLandscape).Name, landscape ? 1 : 0);
        settings->sync();
    }
    Start();
    ASSERT_TRUE(fWindow->isMaximized());
    ASSERT_TRUE(WaitFor(
        [&] { return fWindow->frameGeometry() == QApplication::primaryScreen()->availableGeometry(); }, 5s));
    fWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow.get()));
    const auto first = AddSearch(QStringLiteral("Bikes"));
    AddAds(*first, 20);
    ExpectBarsWhole("no saved query", 0);

    // "Save query".
    TFilterBar& bar = fWindow->FilterBar();
    QTest::mouseClick(bar.edtFilter, Qt::LeftButton);
    QTest::keyClicks(bar.edtFilter, QStringLiteral("number 1"));
    QTest::mouseClick(bar.btnFilter, Qt::LeftButton);
    ASSERT_EQ(first->Filter().Queries().size(), 1u);
    ExpectBarsWhole("after Save query", 1);
    SaveScreenshot(*fWindow,
                   QStringLiteral("main-window-saved-query-%1-%2")
                       .arg(screen, landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")));

    // A campaign that comes with a saved query (as an imported one does) and one without; the
    // tabs changed so that bars are added, replaced and removed.
    const auto second = AddSearch(QStringLiteral("Couches"));
    second->Filter().TempQuery().SetText(QStringLiteral("leather sofa"));
    second->Filter().PostTempQuery(true);
    const auto third = AddSearch(QStringLiteral("Tables"));
    ExpectBarsWhole("a tab without saved queries", 0);
    const int thirdTab = Tabs().tcTabs->currentIndex();
    struct TTabChange {
        const char* What;
        int Tab;
        std::shared_ptr<TSearch> Search;
        int Bars;
    };
    const TTabChange changes[] = {
        {"the imported campaign's tab", thirdTab - 1, second, 1},
        {"the first campaign's tab", thirdTab - 2, first, 1},
        {"the tab without saved queries", thirdTab, third, 0},
        {"the imported campaign's tab again", thirdTab - 1, second, 1},
        {"back to the first campaign's tab", thirdTab - 2, first, 1},
    };
    for (const TTabChange& change : changes) {
        Tabs().tcTabs->setCurrentIndex(change.Tab);
        ASSERT_EQ(Tabs().GetCurrentSearch(), change.Search) << change.What;
        ExpectBarsWhole(change.What, change.Bars);
        if (change.Search == second) {
            SaveScreenshot(*fWindow, QStringLiteral("main-window-imported-saved-query-%1-%2")
                                         .arg(screen, landscape ? QStringLiteral("landscape")
                                                                : QStringLiteral("portrait")));
        }
    }

    // The bar's close button: the box gives the room back.
    const QList<TFilterPanel*> bars = bar.pnlFilterBars->findChildren<TFilterPanel*>();
    ASSERT_EQ(bars.size(), 1);
    QTest::mouseClick(bars[0]->Button(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
    ExpectBarsWhole("the bar closed", 0);
}

TEST_F(MainWindowUseGui, SavedQueryBarsShowWholeAfterSaveQueryAndATabChange) {
    for (const bool landscape : {false, true}) {
        RunOnScreen("SavedQueryBarsOnTheScreenGiven", "1400x900", landscape);
    }
}

// Run by the test below as a program of its own, on the screen given.
TEST_F(MainWindowUseGui, OrientationRoundTripOnTheScreenGiven) {
    const QString screen = qEnvironmentVariable("QV_TEST_SCREEN");
    if (screen.isEmpty()) {
        GTEST_SKIP() << "run by ChangeOrientationThereAndBackKeepsEveryPaneSize on a screen of its own";
    }
    const bool landscape = qEnvironmentVariable("QV_TEST_LANDSCAPE") == QStringLiteral("1");
    {
        const auto settings = OpenSettingsKey();
        settings->setValue(SettingsKeyDef(TSettingsKey::OrentationLandscape).Name, landscape ? 1 : 0);
        settings->sync();
    }
    Start();
    AddSearch(QStringLiteral("Bikes"));
    ASSERT_EQ(fWindow->OrientationLandscape(), landscape);
    ASSERT_TRUE(WaitFor(
        [&] { return fWindow->frameGeometry() == QApplication::primaryScreen()->availableGeometry(); }, 5s));
    QApplication::processEvents();
    const auto panes = [this] { return PaneSizes(); };
    // The caption column takes the room the other columns leave, down to its smallest width.
    const auto expectColumnsFill = [this](const char* aWhen, int aRound) {
        const QHeaderView& columns = *List().header();
        const int room = List().viewport()->width() - (columns.length() - columns.sectionSize(3));
        EXPECT_EQ(columns.sectionSize(3), std::max(room, 250)) << aWhen << ", round " << aRound;
    };
    expectColumnsFill("start", 0);
    const std::string start = panes();
    const QString orientation = landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
    SaveScreenshot(*fWindow, QStringLiteral("main-window-turn-%1-%2-start").arg(screen, orientation));
    std::string turned;
    // Twice there and back: the first round trip and a later one.
    for (int round = 1; round <= 2; ++round) {
        ChangeOrientation();
        ASSERT_NE(fWindow->OrientationLandscape(), landscape);
        expectColumnsFill("turned", round);
        if (round == 1) {
            turned = panes();
            SaveScreenshot(*fWindow,
                           QStringLiteral("main-window-turn-%1-%2-turned").arg(screen, orientation));
        } else {
            EXPECT_EQ(panes(), turned) << "round " << round << ", turned";
        }
        ChangeOrientation();
        ASSERT_EQ(fWindow->OrientationLandscape(), landscape);
        expectColumnsFill("back", round);
        EXPECT_EQ(panes(), start) << "round " << round << ", back";
        SaveScreenshot(*fWindow,
                       QStringLiteral("main-window-turn-%1-%2-back-%3").arg(screen, orientation).arg(round));
    }
}

TEST_F(MainWindowUseGui, ChangeOrientationThereAndBackKeepsEveryPaneSize) {
    for (const bool landscape : {true, false}) {
        RunOnScreen("OrientationRoundTripOnTheScreenGiven", "1400x900", landscape);
    }
}

// Run by the test below as a program of its own, on the screen given: a first start on a fresh data
// folder as the user meets it (the first-run window, where the orientation is chosen, and then the
// wizard for the first campaign, cancelled; both before the window is shown), a restart on the same
// settings, and a round trip of "Change orientation".
TEST_F(MainWindowUseGui, FirstStartRestartAndRoundTripOnTheScreenGiven) {
    const QString screen = qEnvironmentVariable("QV_TEST_SCREEN");
    if (screen.isEmpty()) {
        GTEST_SKIP()
            << "run by TheFirstStartLaysTheWindowOutAsARestartAndARoundTripDo on a screen of its own";
    }
    const bool landscape = qEnvironmentVariable("QV_TEST_LANDSCAPE") == QStringLiteral("1");
    const QString orientation = landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
    WizardOn();
    fOnFirstRunWindow = [this](bool aLandscape, bool aThumbnails) {
        TformFirstRun window(fSession->Settings(), fWindow.get());
        window.Execute(aLandscape, aThumbnails);
    };
    QStringList seen;
    {
        TModalAnswerer answerer([&](QWidget& aDialog) {
            if (auto* firstRun = qobject_cast<TformFirstRun*>(&aDialog)) {
                seen << QStringLiteral("first run");
                (landscape ? firstRun->rbLandscape : firstRun->rbPortrait)->click();
                QTest::mouseClick(firstRun->btnOk, Qt::LeftButton);
            } else if (qobject_cast<TformSearchWizzard*>(&aDialog) != nullptr) {
                seen << QStringLiteral("wizard");
                // A user reads it for a while: the start's queued calls all run meanwhile.
                EXPECT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
                QTest::keyClick(&aDialog, Qt::Key_Escape);
            } else {
                seen << aDialog.objectName();
                aDialog.close();
            }
        });
        Start();
    }
    ASSERT_EQ(seen, (QStringList{QStringLiteral("first run"), QStringLiteral("wizard")}));
    ASSERT_EQ(fWindow->OrientationLandscape(), landscape);
    WaitUntilMaximised();
    const std::string firstStart = PaneSizes();
    SaveScreenshot(*fWindow, QStringLiteral("main-window-first-start-%1").arg(orientation));
    fOnFirstRunWindow = nullptr;
    Exit();

    // The restart: no first-run window, no wizard; the campaign of the first start is its tab.
    seen.clear();
    {
        TModalAnswerer answerer([&](QWidget& aDialog) {
            seen << aDialog.objectName();
            aDialog.close();
        });
        Start();
    }
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(fWindow->OrientationLandscape(), landscape);
    WaitUntilMaximised();
    EXPECT_EQ(PaneSizes(), firstStart) << "restart";
    SaveScreenshot(*fWindow, QStringLiteral("main-window-restart-%1").arg(orientation));

    // A round trip of "Change orientation".
    ChangeOrientation();
    ChangeOrientation();
    ASSERT_EQ(fWindow->OrientationLandscape(), landscape);
    EXPECT_EQ(PaneSizes(), firstStart) << "round trip";
}

TEST_F(MainWindowUseGui, TheFirstStartLaysTheWindowOutAsARestartAndARoundTripDo) {
    for (const bool landscape : {true, false}) {
        RunOnScreen("FirstStartRestartAndRoundTripOnTheScreenGiven", "1400x900", landscape);
    }
}

TEST_F(MainWindowUseGui,
       HighlightKeywordsIsReadAtStartWrittenWhenClickedAndTickedAgainAfterPreferencesSaves) {
    Start();
    QCheckBox& box = *fWindow->Preview().cbHighlightkeywords;
    // The setting is on by default, and so is the box.
    EXPECT_TRUE(box.isChecked());
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
    EXPECT_FALSE(box.isChecked());
    EXPECT_FALSE(fSession->Settings().HighlightKeywords());
    Exit();

    Start();
    QCheckBox& again = *fWindow->Preview().cbHighlightkeywords;
    EXPECT_FALSE(again.isChecked());
    EXPECT_EQ(OpenSettingsKey()->value(SettingsKeyDef(TSettingsKey::HighlightKeywords).Name).toInt(), 0);
    // Preferences' "Save" puts the box back from the settings.
    fSession->Settings().SetHighlightKeywords(true);
    {
        TModalAnswerer answerer([](QWidget& aDialog) {
            if (auto* settings = qobject_cast<TformSettings*>(&aDialog)) {
                QTest::mouseClick(settings->Button1, Qt::LeftButton);
            } else {
                aDialog.close();
            }
        });
        fWindow->SettingsCommands().actSettings->trigger();
    }
    EXPECT_TRUE(again.isChecked());
}

TEST_F(MainWindowUseGui, StartHintsLeadANewUserFromTheLocationsToTheCategories) {
    Start();
    // (The start's own hint has had its four seconds while the start's queued calls ran.)
    fWindow->Hints().SetDurations(60000, 2000);
    const auto hint = [this] {
        const TBaloonHintHandle* handle = fWindow->Hints().FastBaloonHintHandle();
        return handle != nullptr && handle->Handle() != nullptr && handle->Handle()->isVisible()
                   ? handle->Hint()
                   : QString();
    };
    // No place ticked yet.
    fWindow->ShowStartHints(true);
    EXPECT_EQ(hint(), QStringLiteral("Choose some locations to search in..."));
    TCriteriaPanels& panels = fWindow->CriteriaPanels();
    panels.ExpandSection(TCriteriaPanels::csLocations);
    ClickTick(*panels.LocationsTree(), FindNode(*panels.LocationsTree(), QStringLiteral("Brooklyn")));
    EXPECT_TRUE(WaitFor(
        [&] { return hint() == QStringLiteral("And then choose the categories to be searched..."); }, 5s))
        << hint().toStdString();
    panels.ExpandSection(TCriteriaPanels::csCategories);
    ClickTick(*panels.CategoriesTree(), panels.CategoriesTree()->topLevelItem(0));
    EXPECT_TRUE(WaitFor([&] { return hint().isEmpty(); }, 5s)) << hint().toStdString();
}
