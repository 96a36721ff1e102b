// The filter box, the kinds of results shown, favourites and deleting, in the program's window over
// a real Craigslist search against local sites: a typed query filters the list 700 ms after the
// last key and is kept as a bar until its close button; the kinds menu; favourites toggled and
// shown; deleted ads remembered so the next run of the search does not bring them back.
#include "MainWindowTestSupport.h"
#include "fPostsToDelete.h"
#include "uFilter.h"
#include "uFilterBar.h"
#include "uFilterPanel.h"
#include "uMainRibbon.h"
#include "uPreviewPane.h"
#include "uResultsColumns.h"
#include "uResultsListView.h"
#include "uResultsViews.h"
#include "uSelectionActions.h"
#include "uThumbnailsView.h"
#include "uVExtEdit.h"
#include "uViewHelper.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <functional>

using namespace mainwintest;

namespace {

class ResultsFilterGui : public MainWindowTestBase {
protected:
    // A search with the fixture's results, shown in the window.
    // aOmitIdenticalTitles false keeps the ads that both places list under the same title.
    std::shared_ptr<TSearch> RunSearch(bool aOmitIdenticalTitles = true) {
        Start();
        fSites.Serve(QStringLiteral("results.html"));
        auto search = AddSearch(QStringLiteral("Brooklyn"));
        fWindow->CriteriaPanels().OmitIdenticalTitlesBox()->setChecked(aOmitIdenticalTitles);
        fWindow->CopyPanelsInto(*search);
        RunAgain(search);
        return search;
    }
    void RunAgain(const std::shared_ptr<TSearch>& aSearch) {
        StartRunning(aSearch);
        EXPECT_TRUE(
            WaitFor([&] { return !aSearch->Searching() && Views().ViewHelper().ItemCount() > 0; }, 30s));
        WaitFor([] { return Synch().QueueCount() == 0; }, 60s);
        Bar().ExecuteFilter();
    }
    TResultsViews& Views() { return fWindow->ResultsViews(); }
    TFilterBar& Bar() { return fWindow->FilterBar(); }
    TSelectionActions& Actions() { return fWindow->SelectionActions(); }
    int Rows() { return Views().ViewHelper().ItemCount(); }
    QStringList Visible(TSearch& aSearch) {
        QStringList titles;
        const TVLock lock(aSearch.Filter().CriticalSection());
        for (const IEntryPtr& entry : aSearch.Filter().Results()) {
            titles << entry->GetName();
        }
        return titles;
    }
    QList<TFilterPanel*> Bars() { return Bar().pnlFilterBars->findChildren<TFilterPanel*>(); }
    void Type(const QString& aText) {
        Bar().edtFilter->SetRawText(QString());
        QTest::keyClicks(Bar().edtFilter, aText);
    }

    // Six ads whose dates run in another order than the one the search found them in. By date,
    // newest first: Steel bike, Red bike, Pine table, Blue couch, Green bike, Oak table.
    std::shared_ptr<TSearch> DatedAds(const QString& aName) {
        auto search = AddSearch(aName);
        const std::pair<const char*, int> ads[] = {{"Oak table", 10},  {"Red bike", 14},
                                                   {"Blue couch", 12}, {"Green bike", 11},
                                                   {"Steel bike", 15}, {"Pine table", 13}};
        for (const auto& [title, day] : ads) {
            const QDateTime at(QDate(2026, 1, day), QTime(12, 0));
            search->ProcessResult(ssCraigslist, QStringLiteral("http://auburn.craigslist.org/search/sss"),
                                  nullptr, QStringLiteral("Jan %1").arg(day), QString::fromLatin1(title),
                                  QStringLiteral("http://auburn.craigslist.org/bik/%1.html").arg(7000 + day),
                                  100, false, 0, 0, false, at, QString(), QString(), QString(), QString(),
                                  nullptr);
        }
        Bar().ExecuteFilter();
        return search;
    }
    // The titles of the rows, top to bottom.
    QStringList RowTitles() {
        QStringList titles;
        for (int row = 0; row < Views().Model().rowCount(); ++row) {
            titles << Views().Model().index(row, rcCaption).data().toString();
        }
        return titles;
    }
    QStringList SelectedTitles(const QAbstractItemView& aView) {
        QStringList titles;
        for (const QModelIndex& index : aView.selectionModel()->selectedIndexes()) {
            const QString title = Views().Model().index(index.row(), rcCaption).data().toString();
            if (!titles.contains(title)) {
                titles << title;
            }
        }
        return titles;
    }
    // A click into the check-mark box of the list's row that shows aTitle.
    void TickBox(const QString& aTitle) {
        TResultsListView& list = *Views().lvResults;
        const int row = static_cast<int>(RowTitles().indexOf(aTitle));
        ASSERT_GE(row, 0) << aTitle.toStdString();
        const QModelIndex index = Views().Model().index(row, 0);
        list.scrollTo(index);
        // The box lies between TResultsListView::cCheckAreaLeft and cCheckAreaRight of the list.
        const int x = (TResultsListView::cCheckAreaLeft + TResultsListView::cCheckAreaRight) / 2 -
                      list.viewport()->mapTo(&list, QPoint(0, 0)).x();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          QPoint(x, list.visualRect(index).center().y()));
    }
    QStringList TickedTitles(TSearch& aSearch) {
        QStringList titles;
        for (const IEntryPtr& entry : aSearch.SearchResults()) {
            if (entry->GetChecked()) {
                titles << entry->GetName();
            }
        }
        titles.sort();
        return titles;
    }
    // Types aText into the filter box (emptied first) and waits for its run.
    void Filter(const QString& aText) {
        QTest::mouseClick(Bar().edtFilter, Qt::LeftButton);
        Bar().edtFilter->SetRawText(QString());
        if (aText.isEmpty()) {
            QTest::keyClick(Bar().edtFilter, Qt::Key_Escape);
        } else {
            QTest::keyClicks(Bar().edtFilter, aText);
        }
        ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
    }
    // A click on row aRow of aView, away from the list's check-mark area.
    void ClickRow(QAbstractItemView& aView, int aRow) {
        const QModelIndex index = Views().Model().index(aRow, &aView == Views().lvResults ? rcCaption : 0);
        aView.scrollTo(index);
        QTest::mouseClick(aView.viewport(), Qt::LeftButton, {}, aView.visualRect(index).center());
    }
};

} // namespace

TEST_F(ResultsFilterGui, TypedQueryFiltersLiveAfterThePauseAndIsKeptAsABarUntilClosed) {
    const auto search = RunSearch();
    const int all = Rows();
    const int bikes =
        static_cast<int>(Visible(*search).filter(QStringLiteral("bike"), Qt::CaseInsensitive).size());
    ASSERT_GT(bikes, 0);
    ASSERT_LT(bikes, all);

    // Five quick keys: nothing yet, then one run 700 ms after the last.
    QElapsedTimer sinceLastKey;
    Type(QStringLiteral("BIKE,"));
    QTest::keyClick(Bar().edtFilter, Qt::Key_Backspace);
    sinceLastKey.start();
    QTest::qWait(300);
    EXPECT_EQ(Rows(), all);
    ASSERT_TRUE(WaitFor([&] { return Rows() == bikes; }, 5s));
    EXPECT_GE(sinceLastKey.elapsed(), TFilterBar::kLiveQueryDelayMs);
    EXPECT_EQ(Bar().edtFilter->palette().color(QPalette::Text), QColor(Qt::black));

    // Enter keeps it as a bar and empties the edit.
    QTest::keyClick(Bar().edtFilter, Qt::Key_Return);
    ASSERT_EQ(Bars().size(), 1);
    EXPECT_TRUE(Bars()[0]->CaptionLabel()->text().contains(QStringLiteral("bike")))
        << Bars()[0]->CaptionLabel()->text().toStdString();
    EXPECT_TRUE(Bar().edtFilter->IsEmpty());
    EXPECT_EQ(Bar().cbFilterBy->currentIndex(), 0);
    EXPECT_FALSE(search->Filter().HasTempQuery());
    WaitFor([] { return Synch().QueueCount() == 0; }, 60s);
    EXPECT_EQ(Rows(), bikes);

    // A query without matches turns the text red.
    Type(QStringLiteral("nothing-like-this"));
    ASSERT_TRUE(WaitFor([&] { return Rows() == 0; }, 5s));
    EXPECT_EQ(Bar().edtFilter->palette().color(QPalette::Text), QColor(Qt::red));
    QApplication::processEvents();
    SaveScreenshot(*fWindow, QStringLiteral("main-window-filter-bar"));
    // Escape clears the typed query; the kept one still applies.
    QTest::keyClick(Bar().edtFilter, Qt::Key_Escape);
    EXPECT_EQ(Rows(), bikes);

    // "does NOT contain" on "caption" inverts a query.
    Type(QStringLiteral("bike"));
    Bar().cbFilterBy->setCurrentIndex(fbCaption);
    QTest::mouseClick(Bar().cbFilterNOT, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Rows() == 0; }, 5s)); // bikes only, and no bikes
    QTest::keyClick(Bar().edtFilter, Qt::Key_Escape);

    // The bar's close button drops the query and the whole list comes back.
    QTest::mouseClick(Bars()[0]->Button(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Rows() == all; }, 5s));
    EXPECT_TRUE(Bars().isEmpty() || Bars()[0]->isHidden());
    EXPECT_TRUE(search->Filter().Queries().empty());
}

TEST_F(ResultsFilterGui, KindsMenuShowsTheChosenKindsAndKeepsOneOfNewOldVisited) {
    const auto search = RunSearch();
    // Kinds by position: 0 new, 1 old, 2 old, visited and replied to.
    int counts[3] = {0, 0, 0};
    const std::vector<IEntryPtr> results = search->SearchResults();
    for (size_t i = 0; i < results.size(); ++i) {
        const int kind = static_cast<int>(i % 3);
        results[i]->SetNew(kind == 0);
        results[i]->SetVisited(kind == 2);
        results[i]->SetReplied(kind == 2);
        ++counts[kind];
    }
    struct TCase {
        bool New, Old, Visited, Replied, NotReplied;
        int Expected;
    };
    const TCase cases[] = {
        {true, true, true, false, false, counts[0] + counts[1] + counts[2]},
        {false, true, true, false, false, counts[1] + counts[2]},
        {true, false, true, false, false, counts[0] + counts[2]},
        {true, true, false, false, false, counts[0] + counts[1]},
        {false, false, true, false, false, counts[2]},
        {true, true, true, true, false, counts[2]},
        {true, true, true, false, true, counts[0] + counts[1]},
    };
    for (const TCase& c : cases) {
        Bar().pmiFilterShowNewResults->setChecked(c.New);
        Bar().pmiFilterShowOldResults->setChecked(c.Old);
        Bar().pmiFilterShowVisitedResults->setChecked(c.Visited);
        Bar().pmiShowOnlyRepliedToResults->setChecked(c.Replied);
        Bar().pmiShowOnlyNonRepliedResults->setChecked(c.NotReplied);
        Bar().pmiShowOnlyRepliedClick();
        EXPECT_EQ(Rows(), c.Expected) << c.New << c.Old << c.Visited << c.Replied << c.NotReplied;
    }
    // The menu counts what it hides.
    Bar().pmiShowOnlyNonRepliedResults->setChecked(false);
    Bar().pmiFilterShowNewResults->setChecked(false);
    Bar().pmiFilterShowResultsClick();
    EXPECT_EQ(Bar().pmiFilterShowNewResults->text(), QStringLiteral("Show new results (%1)").arg(counts[0]));
    EXPECT_EQ(Bar().pmiFilterShowOldResults->text(), QStringLiteral("Show old results "));

    // Through the menu's own items: unchecking the last of the three warns and checks it again.
    Bar().pmiFilterShowOldResults->trigger();
    EXPECT_EQ(Rows(), counts[2]);
    Bar().pmiFilterShowVisitedResults->trigger();
    EXPECT_EQ(fMainHooks->fShown.last(), QStringLiteral("warning: ") + TFilterBar::kAtLeastOneKind);
    EXPECT_TRUE(Bar().pmiFilterShowVisitedResults->isChecked());
    EXPECT_TRUE(search->Filter().ShowVisitedResults());
    EXPECT_EQ(Rows(), counts[2]);
}

TEST_F(ResultsFilterGui, FavouritesAreToggledShownWithTheirNoteAndDeletedApart) {
    const auto search = RunSearch();
    const int all = Rows();
    Views().lvResults->setCurrentIndex(Views().Model().index(0, 2));
    const IEntryPtr first = Views().ViewHelper().GetSelectedEntry();
    ASSERT_TRUE(first);
    // The toggle: added, then removed, then added again.
    Actions().actAddToFavourites->trigger();
    EXPECT_TRUE(search->FavoriteExists(first->GetLink()));
    Actions().actAddToFavourites->trigger();
    EXPECT_FALSE(search->FavoriteExists(first->GetLink()));
    Actions().actAddToFavourites->trigger();
    ASSERT_EQ(search->Favourites().size(), 1u);

    Bar().pmiShowOnlyFavorites->trigger();
    EXPECT_TRUE(Bar().ShowingFavourites());
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(Bar().gbFavourites->isVisible());
    EXPECT_FALSE(Bar().pmiFilterShowNewResults->isEnabled());
    EXPECT_EQ(fWindow->Ribbon().PageCaption(1), QStringLiteral("Favorites"));
    EXPECT_TRUE(Views().lblResultsCount->text().startsWith(QStringLiteral("Favorites (1)")));
    Views().lvResults->setCurrentIndex(Views().Model().index(0, 2));
    QTest::keyClicks(Bar().memoFavouriteNote, QStringLiteral("call after 6"));
    EXPECT_EQ(search->Favourites()[0]->GetNote(), QStringLiteral("call after 6"));
    QApplication::processEvents();
    SaveScreenshot(*fWindow, QStringLiteral("main-window-favourites"));

    // Deleting while favourites are shown removes the favourite only.
    Actions().OnAskWhatToDelete = [](int, int) { return TSelectionActions::TDeleteAnswer{true, true, true}; };
    EXPECT_TRUE(Actions().DeleteSelectedResults());
    EXPECT_TRUE(search->Favourites().empty());
    EXPECT_EQ(Rows(), 0);
    Bar().pmiShowOnlyFavorites->trigger();
    EXPECT_EQ(fWindow->Ribbon().PageCaption(1), QStringLiteral("Results"));
    EXPECT_EQ(Rows(), all);
    EXPECT_EQ(search->DeletedResults().Count(), 0);
}

TEST_F(ResultsFilterGui, DeletedAdsAreRememberedSoTheNextRunDoesNotBringThemBack) {
    // Every ad of both places is kept, so one deleted is not replaced by its twin of the other place.
    const auto search = RunSearch(false);
    const int all = Rows();
    ASSERT_GE(all, 3);
    QStringList asked;
    TSelectionActions::TDeleteAnswer answer{false, false, true};
    Actions().OnAskWhatToDelete = [&](int aAll, int aSelected) {
        asked << QStringLiteral("%1/%2").arg(aAll).arg(aSelected);
        return answer;
    };
    // Exactly one checked: deleted and remembered without a question. A short title, so that no
    // other ad of the same title stands in for it when it comes back.
    const QStringList titles = Visible(*search);
    const int row = static_cast<int>(titles.indexOf(QRegularExpression(QStringLiteral("^Sunny.*"))));
    ASSERT_GE(row, 0) << titles.join(QLatin1Char('|')).toStdString();
    Views().lvResults->setCurrentIndex(Views().Model().index(row, 2));
    const IEntryPtr gone = Views().ViewHelper().GetSelectedEntry();
    ASSERT_EQ(Views().Selection().Count(), 1);
    Actions().actSelectionDelete->trigger();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(Rows(), all - 1);
    EXPECT_EQ(search->GetResultByLink(gone->GetLink()), nullptr);
    EXPECT_TRUE(Bar().pnlIgrnoredResults->isVisible());
    EXPECT_EQ(Bar().lblIgnoredResults->text(), QStringLiteral("1 results will be ignored due to deletion"));
    EXPECT_EQ(fWindow->Preview().CurrentPreviewURL(), QStringLiteral("about:blank"));

    // Two checked, the question cancelled: nothing goes.
    Views().Selection().Clear();
    const std::vector<IEntryPtr> left = search->SearchResults();
    Views().Selection().Add(left[0]);
    Views().Selection().Add(left[1]);
    EXPECT_FALSE(Actions().DeleteSelectedResults());
    EXPECT_EQ(asked, QStringList{QStringLiteral("%1/2").arg(all - 1)});
    EXPECT_EQ(Rows(), all - 1);
    // Only the selected, not remembered.
    answer = {true, false, false};
    EXPECT_TRUE(Actions().DeleteSelectedResults());
    EXPECT_EQ(Rows(), all - 3);
    EXPECT_EQ(search->DeletedResults().Count(), 1);

    // The next run finds the same ads: the remembered one stays away, the others come back.
    RunAgain(search);
    EXPECT_EQ(search->GetResultByLink(gone->GetLink()), nullptr);
    EXPECT_NE(search->GetResultByLink(left[0]->GetLink()), nullptr);
    EXPECT_NE(search->GetResultByLink(left[1]->GetLink()), nullptr);

    // "Remove ignore rule" forgets it: the run after brings it back.
    QTest::mouseClick(Bar().btnRemoveIgnoreRule, Qt::LeftButton);
    EXPECT_FALSE(Bar().pnlIgrnoredResults->isVisible());
    RunAgain(search);
    EXPECT_NE(search->GetResultByLink(gone->GetLink()), nullptr);
}

TEST_F(ResultsFilterGui, ClearResultsWithNothingCheckedThenCancelledLeavesEveryResultUnchecked) {
    const auto search = RunSearch();
    const int all = Rows();
    Views().Selection().Clear();
    int asked = 0;
    Actions().OnAskWhatToDelete = [&](int aAll, int aSelected) {
        ++asked;
        EXPECT_EQ(aAll, all);
        EXPECT_EQ(aSelected, all);
        return TSelectionActions::TDeleteAnswer{false, true, true};
    };
    Actions().actEraseResults->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Rows(), all);
    for (const IEntryPtr& entry : search->SearchResults()) {
        EXPECT_FALSE(entry->GetChecked());
    }
    // Confirmed for all: the list is empty, every link remembered.
    Actions().OnAskWhatToDelete = [](int, int) { return TSelectionActions::TDeleteAnswer{true, true, true}; };
    Actions().actEraseResults->trigger();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(search->DeletedResults().Count(), all);

    // "Mark all as old" asks first.
    fMainHooks->fAnswer = false;
    fWindow->actMarkAllAsOld->trigger();
    EXPECT_EQ(fMainHooks->fShown.last(),
              QStringLiteral("confirm: ") + TSelectionActions::kMarkAllAsOldQuestion);
}

TEST_F(ResultsFilterGui, SelectAllAndNoneCheckTheVisibleResults) {
    const auto search = RunSearch();
    Actions().actSelectAll->trigger();
    EXPECT_EQ(Views().Selection().Count(), Rows());
    for (const IEntryPtr& entry : search->SearchResults()) {
        EXPECT_TRUE(entry->GetChecked());
    }
    Actions().actSelectionClear->trigger();
    EXPECT_EQ(Views().Selection().Count(), 0);
    for (const IEntryPtr& entry : search->SearchResults()) {
        EXPECT_FALSE(entry->GetChecked());
    }
    // The Selection page holds the commands that work.
    TMainRibbon& ribbon = fWindow->Ribbon();
    ASSERT_EQ(ribbon.PageCaption(2), QStringLiteral("Selection"));
    QStringList groups;
    for (TRibbonGroup* group : ribbon.Groups(2)) {
        groups << group->Caption();
    }
    EXPECT_EQ(groups, (QStringList{"Manage", "Email", "Flag"}));
}

// Ads the filter hides lose their ticks, whichever way they got them, so "Delete" and the other
// actions on the ticked ads never reach an ad out of sight; ads still shown keep theirs.
TEST_F(ResultsFilterGui, AdsTheFilterHidesAreUntickedAndTheShownOnesKeepTheirTicks) {
    Start();
    fWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow.get()));
    const auto search = DatedAds(QStringLiteral("Ticks"));
    Views().actSortByDate->trigger();
    ASSERT_EQ(RowTitles(),
              (QStringList{"Steel bike", "Red bike", "Pine table", "Blue couch", "Green bike", "Oak table"}));
    const auto label = [this] { return Views().lblResultsCount->text(); };

    // Steel bike chosen by its row, the two tables ticked by their boxes.
    ClickRow(*Views().lvResults, 0);
    TickBox(QStringLiteral("Pine table"));
    TickBox(QStringLiteral("Oak table"));
    ASSERT_EQ(TickedTitles(*search), (QStringList{"Oak table", "Pine table", "Steel bike"}));
    ASSERT_EQ(label(), QStringLiteral("Results (6) (3 selected) "));

    // A word that hides the tables: their ticks go, the chosen row keeps its own.
    Filter(QStringLiteral("bike"));
    ASSERT_EQ(RowTitles(), (QStringList{"Steel bike", "Red bike", "Green bike"}));
    EXPECT_EQ(TickedTitles(*search), QStringList{"Steel bike"});
    EXPECT_EQ(Views().Selection().Count(), 1);
    EXPECT_EQ(label(), QStringLiteral("Results (3) (1 selected) "));
    EXPECT_EQ(Views().ViewHelper().GetSelectedEntry()->GetName(), QStringLiteral("Steel bike"));

    // "Delete" with Red bike ticked as well: the question counts the two the user sees, and only
    // they go.
    TickBox(QStringLiteral("Red bike"));
    EXPECT_EQ(label(), QStringLiteral("Results (3) (2 selected) "));
    QStringList offered;
    {
        TModalAnswerer answerer([&offered](QWidget& aDialog) {
            if (auto* what = qobject_cast<TformPostsToDelete*>(&aDialog)) {
                offered << what->rbAllPosts->text() << what->rbSelectedPosts->text();
                EXPECT_TRUE(what->rbSelectedPosts->isEnabled() && what->rbSelectedPosts->isChecked());
                what->cbAddToIgnoreList->setChecked(false);
                QTest::mouseClick(what->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                                  Qt::LeftButton);
            }
        });
        Actions().actSelectionDelete->trigger();
    }
    EXPECT_EQ(offered, (QStringList{"All the posts (6)", "Only selected posts (2)"}));
    QStringList left;
    for (const IEntryPtr& entry : search->SearchResults()) {
        left << entry->GetName();
    }
    left.sort();
    EXPECT_EQ(left, (QStringList{"Blue couch", "Green bike", "Oak table", "Pine table"}));

    // The other way round: the word hides the chosen row, and the ad ticked by its box stays ticked.
    Filter(QString());
    ASSERT_EQ(RowTitles(), (QStringList{"Pine table", "Blue couch", "Green bike", "Oak table"}));
    ClickRow(*Views().lvResults, 1);
    TickBox(QStringLiteral("Green bike"));
    ASSERT_EQ(TickedTitles(*search), (QStringList{"Blue couch", "Green bike"}));
    ASSERT_EQ(fWindow->Preview().GetCurrentEntry()->GetName(), QStringLiteral("Blue couch"));
    Filter(QStringLiteral("bike"));
    ASSERT_EQ(RowTitles(), QStringList{"Green bike"});
    EXPECT_EQ(TickedTitles(*search), QStringList{"Green bike"});
    EXPECT_EQ(Views().Selection().Count(), 1);
    EXPECT_EQ(label(), QStringLiteral("Results (1) (1 selected) "));
    EXPECT_EQ(Views().ViewHelper().GetSelectedEntry(), nullptr);
    // The preview no longer shows the hidden ad.
    EXPECT_EQ(fWindow->Preview().GetCurrentEntry(), nullptr);
    // Favourites shown: every result is out of sight, and none stays ticked.
    Bar().pmiShowOnlyFavorites->trigger();
    ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
    EXPECT_EQ(TickedTitles(*search), QStringList());
    EXPECT_EQ(label(), QStringLiteral("Favorites (0) "));
}

// Ticks need not come through the selection list: "Clear results" ticks every result before it asks,
// and a favourite keeps the tick it was made with. A run of the filter takes them from every ad it
// does not show, results and favourites alike, and leaves those of the ads it shows.
TEST_F(ResultsFilterGui, AdsTheFilterHidesLoseTicksThatTheSelectionListDoesNotHold) {
    Start();
    const auto search = DatedAds(QStringLiteral("Ticks outside the list"));
    const auto result = [&search](const QString& aTitle) {
        for (const IEntryPtr& entry : search->SearchResults()) {
            if (entry->GetName() == aTitle) {
                return entry;
            }
        }
        ADD_FAILURE() << aTitle.toStdString();
        return IEntryPtr();
    };
    // A favourite, out of sight while the results are shown.
    const auto favourite =
        std::make_shared<TFavourite>(search, *result(QStringLiteral("Oak table")), QString());
    search->AddFavourite(favourite);
    for (const IEntryPtr& entry :
         {result(QStringLiteral("Pine table")), result(QStringLiteral("Red bike")), IEntryPtr(favourite)}) {
        entry->SetChecked(true);
    }
    ASSERT_EQ(Views().Selection().Count(), 0);

    Filter(QStringLiteral("bike"));
    QStringList shown = Visible(*search);
    shown.sort();
    ASSERT_EQ(shown, (QStringList{"Green bike", "Red bike", "Steel bike"}));
    EXPECT_EQ(TickedTitles(*search), QStringList{"Red bike"});
    EXPECT_FALSE(favourite->GetChecked());
    // The hidden table ticked once more: the next run takes it again, with the word gone the table is
    // shown and keeps it.
    result(QStringLiteral("Pine table"))->SetChecked(true);
    Filter(QStringLiteral("bike"));
    EXPECT_EQ(TickedTitles(*search), QStringList{"Red bike"});
    result(QStringLiteral("Pine table"))->SetChecked(true);
    Filter(QString());
    EXPECT_EQ(TickedTitles(*search), (QStringList{"Pine table", "Red bike"}));
}

TEST_F(ResultsFilterGui, AClickIntoTheEmptyBoxRunsNothingAndEveryRunKeepsTheHeadersOrderAndTheChosenAd) {
    Start();
    fWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow.get()));
    const QStringList byDate = {"Steel bike", "Red bike",   "Pine table",
                                "Blue couch", "Green bike", "Oak table"};
    // Both views show the one model.
    for (const bool thumbnails : {false, true}) {
        SCOPED_TRACE(thumbnails ? "thumbnails" : "list");
        Views().ShowThumbnails(thumbnails);
        QAbstractItemView& view =
            thumbnails ? static_cast<QAbstractItemView&>(*Views().rkvThumbnailedResults) : *Views().lvResults;
        const auto search = DatedAds(thumbnails ? QStringLiteral("Grid") : QStringLiteral("List"));
        QStringList found;
        for (const IEntryPtr& entry : search->SearchResults()) {
            found << entry->GetName();
        }
        // The filter lists them in this order, which the header's contradicts.
        ASSERT_EQ(found, (QStringList{"Oak table", "Red bike", "Blue couch", "Green bike", "Steel bike",
                                      "Pine table"}));
        Views().actSortByDate->trigger();
        ASSERT_EQ(Views().SortIndex(), rcDate);
        ASSERT_FALSE(Views().SortAscending());
        ASSERT_EQ(RowTitles(), byDate);
        // Replied-to ads hidden; then the user reads Green bike, which the search found fourth.
        Bar().pmiShowOnlyNonRepliedResults->trigger();
        ASSERT_TRUE(search->Filter().ShowOnlyNotRepliedToResults());
        ClickRow(view, 4);
        const IEntryPtr green = Views().ViewHelper().GetSelectedEntry();
        ASSERT_TRUE(green);
        ASSERT_EQ(green->GetName(), QStringLiteral("Green bike"));
        ASSERT_EQ(fWindow->Preview().GetCurrentEntry(), green);
        // Red bike answered meanwhile (by the auto-reply, say): it stays listed until the filter
        // runs again.
        const IEntryPtr red = search->SearchResults()[1];
        ASSERT_EQ(red->GetName(), QStringLiteral("Red bike"));
        red->SetReplied(true);

        const auto expectChosen = [&](const char* aWhen, const QStringList& aRows) {
            EXPECT_EQ(RowTitles(), aRows) << aWhen;
            EXPECT_EQ(SelectedTitles(view), QStringList{QStringLiteral("Green bike")}) << aWhen;
            EXPECT_EQ(Views().ViewHelper().GetSelectedEntry(), green) << aWhen;
            EXPECT_TRUE(green->GetChecked()) << aWhen;
            EXPECT_TRUE(Views().lblResultsCount->text().contains(QStringLiteral("(1 selected)")))
                << aWhen << " " << Views().lblResultsCount->text().toStdString();
            EXPECT_EQ(fWindow->Preview().GetCurrentEntry(), green) << aWhen;
        };
        // Into the empty box and out again, each time longer than a typed query waits: the hint
        // comes and goes, and nothing runs (a run would hide Red bike).
        QTest::mouseClick(Bar().edtFilter, Qt::LeftButton);
        ASSERT_TRUE(Bar().edtFilter->hasFocus());
        QTest::qWait(TFilterBar::kLiveQueryDelayMs + 300);
        expectChosen("in the box", byDate);
        QTest::keyClick(Bar().edtFilter, Qt::Key_Tab);
        ASSERT_FALSE(Bar().edtFilter->hasFocus());
        ASSERT_TRUE(Bar().edtFilter->ShowsSuggestion());
        QTest::qWait(TFilterBar::kLiveQueryDelayMs + 300);
        expectChosen("out of the box", byDate);

        // Every run of the filter.
        QTest::mouseClick(Bar().edtFilter, Qt::LeftButton);
        struct TRun {
            const char* What;
            std::function<void()> Do;
            QStringList Rows;
        };
        const TRun runs[] = {
            {"a typed query",
             [&] { QTest::keyClicks(Bar().edtFilter, QStringLiteral("bike")); },
             {"Steel bike", "Green bike"}},
            {"the query saved",
             [&] { QTest::keyClick(Bar().edtFilter, Qt::Key_Return); },
             {"Steel bike", "Green bike"}},
            {"replied-to ads shown again",
             [&] { Bar().pmiShowOnlyNonRepliedResults->trigger(); },
             {"Steel bike", "Red bike", "Green bike"}},
            // Typed straight after the save, into the box that kept the focus.
            {"the next query",
             [&] { QTest::keyClicks(Bar().edtFilter, QStringLiteral("e")); },
             {"Steel bike", "Red bike", "Green bike"}},
            {"the saved query closed", [&] { QTest::mouseClick(Bars().value(0)->Button(), Qt::LeftButton); },
             byDate},
            {"the typed query dropped", [&] { QTest::keyClick(Bar().edtFilter, Qt::Key_Escape); }, byDate},
        };
        for (const TRun& run : runs) {
            run.Do();
            ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s)) << run.What;
            expectChosen(run.What, run.Rows);
        }
        EXPECT_TRUE(Bars().isEmpty() || Bars()[0]->isHidden());

        // A query that hides the chosen ad: nothing is selected, so nothing acts on an ad out of
        // sight, and the preview no longer shows it.
        QTest::mouseClick(Bar().edtFilter, Qt::LeftButton);
        QTest::keyClicks(Bar().edtFilter, QStringLiteral("table"));
        ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
        EXPECT_EQ(RowTitles(), (QStringList{"Pine table", "Oak table"}));
        EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
        EXPECT_FALSE(view.currentIndex().isValid());
        EXPECT_EQ(Views().ViewHelper().GetSelectedEntry(), nullptr);
        EXPECT_FALSE(green->GetChecked());
        EXPECT_EQ(Views().Selection().Count(), 0);
        EXPECT_FALSE(Views().lblResultsCount->text().contains(QStringLiteral("selected")));
        EXPECT_EQ(fWindow->Preview().GetCurrentEntry(), nullptr);
        EXPECT_EQ(fWindow->Preview().CurrentPreviewURL(), QStringLiteral("about:blank"));
        // Listed again, it is not chosen again behind the user's back.
        QTest::keyClick(Bar().edtFilter, Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
        EXPECT_EQ(RowTitles(), byDate);
        EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
        EXPECT_FALSE(green->GetChecked());
    }
}
