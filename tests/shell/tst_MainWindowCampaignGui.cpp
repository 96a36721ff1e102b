// A campaign from start to end through the real main window, as a user makes it: typed and ticked in
// the criteria pane and its options grid, started from the window's command against the local
// Craigslist server, its results in the list, the window's exit saving everything, and the next
// start on the same data folder bringing the tab back with its criteria, options and results.
#include "MainWindowTestSupport.h"
#include "uLocationsTree.h"
#include "uMainRibbon.h"
#include "uResultsColumns.h"
#include "uResultsViews.h"
#include "uSearchOptionsGrid.h"
#include "uSitesList.h"
#include "uVExtEdit.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace mainwintest;

namespace {

class MainWindowCampaignGui : public MainWindowTestBase {
protected:
    TCriteriaPanels& Panels() { return fWindow->CriteriaPanels(); }
    QTreeWidget& Locations() { return *Panels().LocationsTree(); }
    QTreeWidget& Categories() { return *Panels().CategoriesTree(); }
    TTreeCheckState StateOf(QTreeWidget& aTree, const char* aName) {
        QTreeWidgetItem* node = FindNode(aTree, QString::fromLatin1(aName));
        EXPECT_NE(node, nullptr) << aName;
        return node != nullptr ? NodeState(node) : tcsUnticked;
    }
    QStringList ListedCaptions() {
        const QAbstractItemModel& model = fWindow->ResultsViews().Model();
        QStringList captions;
        for (int row = 0; row < model.rowCount(); ++row) {
            captions << model.index(row, rcCaption).data().toString();
        }
        return captions;
    }
    // Types into the option's value cell and presses Enter, as the user edits the grid.
    void TypeOption(const QString& aKey, const QString& aText) {
        TSearchOptionsGrid& grid = *Panels().OptionsGrid();
        const QModelIndex cell = grid.Model().index(grid.Model().RowOfKey(aKey), 1);
        ASSERT_TRUE(cell.isValid()) << aKey.toStdString();
        grid.scrollTo(cell);
        grid.setCurrentIndex(cell);
        if (grid.indexWidget(cell) == nullptr) {
            grid.edit(cell);
        }
        QApplication::processEvents();
        auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(cell));
        ASSERT_NE(editor, nullptr) << aKey.toStdString();
        editor->selectAll();
        QTest::keyClicks(editor, aText);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    // The command bar's button of an action.
    QToolButton* RibbonButton(QAction* aAction) {
        for (QToolButton* button : fWindow->Ribbon().findChildren<QToolButton*>()) {
            if (button->defaultAction() == aAction) {
                return button;
            }
        }
        return nullptr;
    }
    void Snap(const QString& aName) {
        QApplication::processEvents();
        QApplication::processEvents();
        SaveScreenshot(*fWindow, aName);
    }
};

} // namespace

TEST_F(MainWindowCampaignGui, ACampaignMadeRunAndSavedThroughTheWindowComesBackAfterARestart) {
    fSites.Serve(QStringLiteral("results.html"));
    Start();
    ASSERT_EQ(TabCaptions(), QStringList{QStringLiteral("(Untitled)")});
    // The window copies the panels itself: the idle copy would only race the steps below.
    Panels().FillSearchTimer()->stop();

    // Name and keywords, typed.
    QTest::keyClicks(Panels().NameEdit(), QStringLiteral("Road bikes"));
    Panels().KeywordsBox()->setFocus();
    QTest::keyClicks(Panels().KeywordsBox(), QStringLiteral("road bike -kids"));

    // Two places ticked, a ZIP code found through the location box and a range.
    Panels().ExpandSection(TCriteriaPanels::csLocations);
    ClickTick(Locations(), FindNode(Locations(), QStringLiteral("Brooklyn")));
    ClickTick(Locations(), FindNode(Locations(), QStringLiteral("Birmingham")));
    TVExtEdit* locationBox = Panels().LocationSearchBox();
    locationBox->setFocus();
    QTest::keyClicks(locationBox, QStringLiteral("3310"));
    QTreeWidget& zip = *Panels().ZipList();
    ASSERT_GT(zip.topLevelItemCount(), 2);
    const QString zipCode = zip.topLevelItem(1)->text(0);
    zip.setCurrentItem(zip.topLevelItem(1));
    Panels().RangeBox()->setValue(50);
    EXPECT_EQ(Panels().RangeTrackBar()->value(), 50);

    // A category, a second site, and a Craigslist option changed in the grid.
    Panels().ExpandSection(TCriteriaPanels::csCategories);
    ClickTick(Categories(), FindNode(Categories(), QStringLiteral("for sale/wanted")));
    Panels().SitesList()->SetSiteChecked(ssClassifiedAds, true);
    EXPECT_TRUE(Panels().SitesList()->IsSiteChecked(ssCraigslist));
    Panels().ExpandSection(TCriteriaPanels::csMoreOptions);
    TypeOption(QStringLiteral("price_max"), QStringLiteral("750"));
    EXPECT_EQ(Panels().OptionsGrid()->CellText(QStringLiteral("price_max")), "750");

    // Started from the command bar; the run ends with its results in the list.
    QToolButton* start = RibbonButton(fWindow->Runner().actSearchExecute);
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(WaitFor([&] { return start->isEnabled(); }, 10s));
    const auto search = Tabs().GetCurrentSearch();
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(fMainHooks->fShown.isEmpty()) << fMainHooks->fShown.join(" | ").toStdString();
    ASSERT_TRUE(WaitOnUiThread(
        [&] {
            return !search->Searching() && !search->View() && fWindow->Runner().SearchCommandState() == 0;
        },
        30s));
    ASSERT_GT(search->ResultsCount(), 0);
    ASSERT_TRUE(WaitFor([&] { return ListedCaptions().size() == search->ResultsCount(); }, 10s));
    const QStringList listed = ListedCaptions();
    EXPECT_EQ(TabCaptions(), QStringList{QStringLiteral("Road bikes")});
    EXPECT_EQ(search->Name(), "Road bikes");
    EXPECT_EQ(search->NonValidatedKeywords(), "road bike -kids");
    EXPECT_EQ(search->CompressedLocations().size(), 2u);
    EXPECT_EQ(search->ZIPCode(), zipCode);
    EXPECT_EQ(search->Distance(), 50);
    Snap(QStringLiteral("campaign-after-run"));

    // The window's exit saves it all.
    fWindow->actExit->trigger();
    FinishExit();

    // The next start on the same data folder.
    Start();
    ASSERT_EQ(TabCaptions(), QStringList{QStringLiteral("Road bikes")});
    const auto loaded = Tabs().GetCurrentSearch();
    EXPECT_EQ(Panels().NameEdit()->text(), "Road bikes");
    EXPECT_EQ(Panels().KeywordsBox()->toPlainText(), "road bike -kids");
    EXPECT_EQ(StateOf(Locations(), "Brooklyn"), tcsTicked);
    EXPECT_EQ(StateOf(Locations(), "Birmingham"), tcsTicked);
    EXPECT_EQ(StateOf(Categories(), "for sale/wanted"), tcsTicked);
    EXPECT_EQ(loaded->ZIPCode(), zipCode);
    EXPECT_EQ(loaded->Distance(), 50);
    EXPECT_EQ(Panels().RangeTrackBar()->value(), 50);
    EXPECT_TRUE(Panels().SitesList()->IsSiteChecked(ssCraigslist));
    EXPECT_EQ(Panels().OptionsGrid()->CellText(QStringLiteral("price_max")), "750");
    EXPECT_EQ(loaded->ResultsCount(), listed.size());
    // The loaded results are listed before any new run.
    EXPECT_TRUE(WaitFor([&] { return ListedCaptions().size() == listed.size(); }, 10s));
    // The second site's tick is kept with the search, as its engine is there.
    EXPECT_TRUE(Panels().SitesList()->IsSiteChecked(ssClassifiedAds));
    Snap(QStringLiteral("campaign-after-restart"));

    // The pane's own button starts the search and, while it runs, stops it.
    QPushButton* paneButton = Panels().StartSearchButton();
    fSites.Hold();
    QTest::mouseClick(paneButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return fSites.Waiting() > 0; }, 30s));
    EXPECT_TRUE(loaded->Searching());
    EXPECT_TRUE(WaitFor([&] { return paneButton->text() == QStringLiteral("Stop search"); }, 10s));
    QTest::mouseClick(paneButton, Qt::LeftButton);
    fSites.Release();
    ASSERT_TRUE(WaitOnUiThread(
        [&] { return !loaded->Searching() && fWindow->Runner().SearchCommandState() == 0; }, 30s));
    EXPECT_EQ(paneButton->text(), QStringLiteral("Start search"));
    EXPECT_EQ(loaded->ResultsCount(), listed.size());
}
