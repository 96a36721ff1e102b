// The search wizard driven page by page through its real widgets: it makes the search the criteria
// pane makes for the same choices, keeps what it does not show, and cancels without a trace.
#include "CriteriaTestSupport.h"
#include "fKeywordPatterns.h"
#include "fSearchWizzard.h"
#include "uCriteriaPanels.h"
#include "uFastBaloonHints.h"
#include "uLocationsTree.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace criteriatest;

namespace {

// A click on a check box's own box (its middle may lie beyond its text).
void ClickBox(QCheckBox* aBox) {
    // A plain left click with no modifiers; for a box 20 pixels high it lands at (8, 10), over the
    // indicator on the left rather than at the box's centre.
    QTest::mouseClick(aBox, Qt::LeftButton, {}, QPoint(8, aBox->height() / 2));
}

// Each test gets a fresh wizard built on the world's places and categories and on the fixture's
// own settings. The recording hooks are in place before the wizard exists and are removed only
// after it is gone.
class SearchWizardGui : public ::testing::Test {
protected:
    void SetUp() override {
        fHooks = std::make_shared<TRecordingHooks>();
        SetUiHooks(fHooks);
        TSearchWizardServices services;
        services.SearchServices = fWorld.fServices;
        services.Places = fWorld.fPlaces.get();
        services.Categories = fWorld.fCategories.get();
        services.Settings = &fSettings;
        // The lambda returns a copy of fSearches as it stands at each call, so the wizard sees the
        // list as it is when it asks. The tests here leave it empty.
        services.AllSearches = [this] { return fSearches; };
        fWizard = std::make_unique<TformSearchWizzard>(services);
    }
    void TearDown() override {
        // The wizard is destroyed before the hooks are cleared, so anything it shows while closing
        // down is still recorded.
        fWizard.reset();
        SetUiHooks(nullptr);
    }
    // A missing name is reported as a non-fatal failure carrying that name, and FindNode's result
    // is returned as it is.
    QTreeWidgetItem* Node(QTreeWidget& aTree, const char* aName) {
        QTreeWidgetItem* node = FindNode(aTree, QString::fromLatin1(aName));
        EXPECT_NE(node, nullptr) << aName;
        return node;
    }
    void Snap(const QString& aName) {
        // Pending events are handled first, so the picture shows the state that the last clicks
        // and key presses left.
        QApplication::processEvents();
        SaveScreenshot(*fWizard, aName);
    }

    TCriteriaWorld fWorld;
    TSettings fSettings;
    std::shared_ptr<TRecordingHooks> fHooks;
    std::unique_ptr<TformSearchWizzard> fWizard;
    std::vector<TSearchPtr> fSearches;
};

} // namespace

TEST_F(SearchWizardGui, ThreePagesMakeTheSearchTheCriteriaPaneMakes) {
    TformSearchWizzard& w = *fWizard;
    QStringList seen;
    // Execute runs a modal loop and does not return until the wizard closes, so the whole page
    // walk is queued to run inside that loop. The Finish click at its end makes Execute return
    // true.
    QTimer::singleShot(0, &w, [&] {
        QApplication::processEvents(); // the layouts settle
        EXPECT_EQ(w.windowTitle(), QStringLiteral("New search campaign"));
        EXPECT_EQ(w.lbSteps->count(), 3);
        EXPECT_EQ(w.lbSteps->item(1)->text(), QStringLiteral("2. Locations & Categories"));
        EXPECT_EQ(w.btnPrevious->text(), QStringLiteral("Cancel"));
        // The name is typed with blanks around it. The name check against the pane's "Road bikes"
        // further down holds only if the wizard trims them.
        QTest::keyClicks(w.edtName, QStringLiteral(" Road bikes "));
        QTest::keyClicks(w.memoKeywords, QStringLiteral("road bike"));
        ClickBox(w.cbHasImage);
        Snap(QStringLiteral("search-wizard-keywords"));
        QTest::mouseClick(w.btnNext, Qt::LeftButton);
        // TimerTimer is called by hand before each look at the buttons, rather than waiting for
        // the wizard's timer to fire.
        w.TimerTimer();
        // Nothing ticked: Next warns and stays, Finish stays off.
        EXPECT_FALSE(w.btnFinish->isEnabled());
        // The first Next moved to the locations page. This one, with no location ticked, records
        // the first warning and leaves the page where it is.
        QTest::mouseClick(w.btnNext, Qt::LeftButton);
        EXPECT_EQ(w.pcPages->currentIndex(), TformSearchWizzard::wpLocations);
        ClickTick(*w.tvLocations, Node(*w.tvLocations, "Brooklyn"));
        // Brooklyn plus the first place under Alabama are ticked. Because Brooklyn is only part of
        // New York, New York ends up partly ticked.
        ClickTick(*w.tvLocations, Node(*w.tvLocations, "Alabama")->child(0));
        w.TimerTimer();
        EXPECT_FALSE(w.btnFinish->isEnabled());
        // Locations are ticked but no category is, so the second warning is recorded and the page
        // still does not change.
        QTest::mouseClick(w.btnNext, Qt::LeftButton);
        EXPECT_EQ(w.pcPages->currentIndex(), TformSearchWizzard::wpLocations);
        // This is the first child of the first top-level category; once it is ticked, Finish turns
        // on.
        QTreeWidgetItem* category = w.tvCategories->topLevelItem(0)->child(0);
        ClickTick(*w.tvCategories, category);
        w.TimerTimer();
        EXPECT_TRUE(w.btnFinish->isEnabled());
        EXPECT_EQ(NodeState(Node(*w.tvLocations, "New York")), tcsPartlyTicked);
        Snap(QStringLiteral("search-wizard-locations"));
        QTest::mouseClick(w.btnNext, Qt::LeftButton);
        w.TimerTimer();
        EXPECT_EQ(w.pcPages->currentIndex(), TformSearchWizzard::wpOptions);
        // The options page is the last one, so Next is off there.
        EXPECT_FALSE(w.btnNext->isEnabled());
        w.sePages->setValue(4);
        ClickBox(w.cbLastDays);
        w.seLastDays->setValue(7);
        ClickBox(w.cbOmitIdentical);
        Snap(QStringLiteral("search-wizard-options"));
        QTest::mouseClick(w.btnFinish, Qt::LeftButton);
    });
    // A null search means a new campaign, hence the title checked first.
    ASSERT_TRUE(w.Execute(nullptr));
    // Take returns the recorded messages in order: exactly the two warnings from the refused Next
    // clicks.
    EXPECT_EQ(fHooks->Take(), (QStringList{QStringLiteral("warning: There are no locations selected."),
                                           QStringLiteral("warning: There are no categories selected.")}));
    const TSearchPtr made = w.Search();
    ASSERT_TRUE(made);

    // The same choices in the criteria pane.
    TFastBaloonHints hints;
    TCriteriaServices services;
    services.Places = fWorld.fPlaces.get();
    services.Categories = fWorld.fCategories.get();
    services.ZIPCodes = fWorld.fZIPCodes.get();
    services.SearchOptions = &fWorld.fSearchOptions;
    services.Settings = &fSettings;
    services.Hints = &hints;
    TCriteriaPanels pane(services);
    pane.resize(330, 900);
    pane.show();
    // The fill timer is stopped so the pane writes into the reference search only at the explicit
    // FillSearch call below.
    pane.FillSearchTimer()->stop();
    const TSearchPtr reference = fWorld.NewSearch();
    pane.SetSearch(reference.get());
    pane.NameEdit()->setText(QStringLiteral("Road bikes"));
    pane.KeywordsBox()->setPlainText(QStringLiteral("road bike"));
    pane.HasImageBox()->setChecked(true);
    pane.ExpandSection(TCriteriaPanels::csLocations);
    ClickTick(*pane.LocationsTree(), FindNode(*pane.LocationsTree(), QStringLiteral("Brooklyn")));
    ClickTick(*pane.LocationsTree(), FindNode(*pane.LocationsTree(), QStringLiteral("Alabama"))->child(0));
    pane.ExpandSection(TCriteriaPanels::csCategories);
    ClickTick(*pane.CategoriesTree(), pane.CategoriesTree()->topLevelItem(0)->child(0));
    // The wizard's click turned the new search's setting round; so does the pane's.
    pane.OmitIdenticalTitlesBox()->setChecked(!pane.OmitIdenticalTitlesBox()->isChecked());
    pane.FillSearch(reference.get(), true);

    EXPECT_EQ(made->Name(), reference->Name());
    EXPECT_EQ(made->Keywords(), reference->Keywords());
    EXPECT_EQ(made->HasImage(), reference->HasImage());
    EXPECT_EQ(made->OnlySearchTitles(), reference->OnlySearchTitles());
    EXPECT_EQ(made->CompressedLocations(), reference->CompressedLocations());
    EXPECT_EQ(made->LocationsChanged(), reference->LocationsChanged());
    EXPECT_EQ(made->Categories(), reference->Categories());
    EXPECT_EQ(made->ZIPCode(), reference->ZIPCode());
    EXPECT_EQ(made->OmitResultsWithIdenticalTitles(), reference->OmitResultsWithIdenticalTitles());
    EXPECT_EQ(made->ClearOldResults(), reference->ClearOldResults());
    // For every site, both searches must either have a site search or both lack one. Where they
    // have one, whether that site is searched must agree.
    for (int site = 0; site < kSiteCount; ++site) {
        const auto* a = made->SiteSearch(static_cast<TSiteSearchEnum>(site));
        const auto* b = reference->SiteSearch(static_cast<TSiteSearchEnum>(site));
        ASSERT_EQ(a != nullptr, b != nullptr);
        if (a != nullptr) {
            EXPECT_EQ(a->DoSearch(), b->DoSearch()) << site;
        }
    }
    // What only the wizard's last page set.
    EXPECT_EQ(made->PagesCount(), 4);
    EXPECT_TRUE(made->DoSearchLastDays());
    EXPECT_EQ(made->NumberOfLastDaysToSearch(), 7);
}

TEST_F(SearchWizardGui, ModifyKeepsPagesClearsZipAndCancelChangesNothing) {
    const TSearchPtr search = fWorld.NewSearch();
    search->SetName(QStringLiteral("Boats"));
    search->SetPagesCount(5);
    search->SetZIPCode(QStringLiteral("10001"));
    search->SetCompressedLocations({fWorld.PlaceNamed(QStringLiteral("Brooklyn"))});
    search->SetCategories({fWorld.fCategories->MainCategories().front()});
    TformSearchWizzard& w = *fWizard;

    // Cancel on the first page asks; "No" keeps the wizard open, "Yes" closes it.
    QStringList states;
    // This runs inside Execute's loop. Escape with the confirmation answered No must leave the
    // wizard visible; then close() with Yes ends it, so two identical confirmations are recorded.
    QTimer::singleShot(0, &w, [&] {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Modify search campaign"));
        EXPECT_EQ(w.sePages->value(), 5);
        w.edtName->setText(QStringLiteral("changed"));
        fHooks->fConfirmAnswer = false;
        QTest::keyClick(&w, Qt::Key_Escape);
        states << (w.isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
        fHooks->fConfirmAnswer = true;
        w.close();
    });
    // The wizard was cancelled, so Execute returns false and the name typed in the wizard never
    // reaches the search: it stays "Boats" and keeps its ZIP code.
    EXPECT_FALSE(w.Execute(search));
    EXPECT_EQ(states, QStringList{QStringLiteral("open")});
    EXPECT_EQ(fHooks->Take(), (QStringList{QStringLiteral("confirm: Exit campaign wizard?"),
                                           QStringLiteral("confirm: Exit campaign wizard?")}));
    EXPECT_EQ(search->Name(), QStringLiteral("Boats"));
    EXPECT_EQ(search->ZIPCode(), QStringLiteral("10001"));

    // The trees show the search's places; Finish keeps 5 pages and clears the ZIP code.
    QTimer::singleShot(0, &w, [&] {
        EXPECT_EQ(NodeState(FindNode(*w.tvLocations, QStringLiteral("Brooklyn"))), tcsTicked);
        EXPECT_EQ(NodeState(w.tvCategories->topLevelItem(0)), tcsTicked);
        // The search already has a location and a category, so after the state update Finish can
        // be clicked straight from the first page.
        w.TimerTimer();
        QTest::mouseClick(w.btnFinish, Qt::LeftButton);
    });
    ASSERT_TRUE(w.Execute(search));
    // Modifying works on the search passed in: the wizard hands back the same pointer, changed in
    // place.
    EXPECT_EQ(w.Search(), search);
    EXPECT_EQ(search->PagesCount(), 5);
    EXPECT_EQ(search->ZIPCode(), QString());
    EXPECT_EQ(search->CompressedLocations(),
              std::vector<TPlace*>{fWorld.PlaceNamed(QStringLiteral("Brooklyn"))});

    // A new campaign cancelled leaves no search.
    QTimer::singleShot(0, &w, [&] { QTest::mouseClick(w.btnPrevious, Qt::LeftButton); });
    EXPECT_FALSE(w.Execute(nullptr));
    EXPECT_FALSE(w.Search());
}

TEST_F(SearchWizardGui, PatternsFillTheKeywordsAndAreStoredOnFinish) {
    const TSearchPtr search = fWorld.NewSearch();
    search->SetCompressedLocations({fWorld.PlaceNamed(QStringLiteral("Brooklyn"))});
    search->SetCategories({fWorld.fCategories->MainCategories().front()});
    TformSearchWizzard& w = *fWizard;
    QTimer::singleShot(0, &w, [&] {
        QApplication::processEvents(); // the layouts settle
        // The button click below opens the patterns window modally and blocks. The filling and the
        // OK click are therefore queued beforehand, to run inside that window's loop.
        TformKeywordPatterns* patterns = w.KeywordPatterns();
        QTimer::singleShot(0, patterns, [patterns] {
            patterns->edtAllThese->setText(QStringLiteral("red car"));
            patterns->edtOR1->setText(QStringLiteral("\"a b\""));
            patterns->edtOR2->setText(QStringLiteral("c"));
            QTest::mouseClick(patterns->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(w.btnKeywordPatterns, Qt::LeftButton);
        // The all-these words come first, then the two alternatives, each in parentheses, joined
        // by "|" inside an outer pair.
        EXPECT_EQ(w.memoKeywords->toPlainText(), QStringLiteral("red car ((\"a b\") | (c))"));
        // "Only search in category listings" turns the keyword controls off.
        ClickBox(w.cbOnlyCatListings);
        EXPECT_FALSE(w.memoKeywords->isEnabled());
        EXPECT_FALSE(w.cbHasImage->isEnabled());
        // Clicking the box twice leaves it as it started, so the keywords are still stored at
        // Finish.
        ClickBox(w.cbOnlyCatListings);
        EXPECT_TRUE(w.memoKeywords->isEnabled());
        w.TimerTimer();
        QTest::mouseClick(w.btnFinish, Qt::LeftButton);
    });
    ASSERT_TRUE(w.Execute(search));
    EXPECT_EQ(search->AllThese(), QStringLiteral("red car"));
    // The quoted phrase typed into the first alternative is stored with parentheses instead of
    // quotes. The memo's combined text is kept exactly as it was shown.
    EXPECT_EQ(search->OR1(), QStringLiteral("(a b)"));
    EXPECT_EQ(search->OR2(), QStringLiteral("c"));
    EXPECT_EQ(search->NonValidatedKeywords(), QStringLiteral("red car ((\"a b\") | (c))"));
}
