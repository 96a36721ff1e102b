// The criteria pane off-screen over the shipped places, categories and ZIP codes: the tri-state
// trees, the city and ZIP search, the keyword buttons, the date and page rules, the Craigslist flags,
// collapsing the pane, and a search made from nothing through the panels that comes back the same
// after it is saved and loaded from the store.
#include "CriteriaTestSupport.h"
#include "LogWatch.h"
#include "uBaseSiteSearch.h"
#include "uCriteriaPanels.h"
#include "uFastBaloonHints.h"
#include "uLocationsTree.h"
#include "uSearchOptionsGrid.h"
#include "uSettings.h"
#include "uSitesList.h"
#include "uVExtEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace criteriatest;

namespace {

// Builds one criteria pane per test over the shipped world data, with every message box replaced
// by the recording hooks, so the tests can read warnings and confirmations and set their answers.
class CriteriaPanelsGui : public ::testing::Test {
protected:
    void SetUp() override {
        // From here on, warnings, errors and confirmations are recorded as "kind: text" lines in
        // fHooks, and confirmations get fConfirmAnswer as their reply; Take returns the recorded
        // lines.
        fHooks = std::make_shared<TRecordingHooks>();
        SetUiHooks(fHooks);
        // Short hint durations let tests wait for the new-options balloon count to drop back to
        // zero within a few polls.
        fHints.SetDurations(50, 50);
        // The panels get raw pointers to fixture members; fPanels is declared last, so it is
        // destroyed before the objects it points into.
        TCriteriaServices services;
        services.Places = fWorld.fPlaces.get();
        services.Categories = fWorld.fCategories.get();
        services.ZIPCodes = fWorld.fZIPCodes.get();
        services.SearchOptions = &fWorld.fSearchOptions;
        services.Settings = &fSettings;
        services.Hints = &fHints;
        // SetUp can run a second time inside a test, and the new panels then replace the old ones.
        fPanels = std::make_unique<TCriteriaPanels>(services);
        fPanels->resize(330, 900);
        fPanels->show();
        // Without stopping it, the periodic copy would write the panels into the shown search
        // between test steps; the tests that need it start the timer themselves.
        fPanels->FillSearchTimer()->stop(); // the tests copy the panels themselves
    }
    void TearDown() override {
        // The panels are destroyed before the hooks are removed, so any message raised during
        // destruction is still recorded.
        fPanels.reset();
        SetUiHooks(nullptr);
    }

    // A picture once the layouts have settled.
    void Snap(const QString& aName) {
        // Events that are posted while the first pass runs are handled by the second pass.
        QApplication::processEvents();
        QApplication::processEvents();
        SaveScreenshot(*fPanels, aName);
    }
    // Returning the same pointer lets a test create and show a search in one line; the panels get
    // only a raw pointer, so the caller's TSearchPtr keeps the search alive.
    TSearchPtr Show(const TSearchPtr& aSearch) {
        fPanels->SetSearch(aSearch.get());
        return aSearch;
    }
    QTreeWidget& Locations() const { return *fPanels->LocationsTree(); }
    QTreeWidget& Categories() const { return *fPanels->CategoriesTree(); }
    TTreeCheckState StateOf(QTreeWidget& aTree, const char* aName) const {
        // A missing name records a test failure and reports the node as unticked, so the test goes
        // on without dereferencing null.
        QTreeWidgetItem* node = FindNode(aTree, QString::fromLatin1(aName));
        EXPECT_NE(node, nullptr) << aName;
        return node != nullptr ? NodeState(node) : tcsUnticked;
    }
    void TypeLocation(const QString& aText) const {
        TVExtEdit* box = fPanels->LocationSearchBox();
        // The box is focused and cleared before typing, so each keystroke goes through the same
        // text-change handling as a user's typing.
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, aText);
    }

    TCriteriaWorld fWorld;
    TSettings fSettings;
    TFastBaloonHints fHints;
    std::shared_ptr<TRecordingHooks> fHooks;
    std::unique_ptr<TCriteriaPanels> fPanels;
};

TEST_F(CriteriaPanelsGui, TickingPlacesFollowsTheTriStateRulesAndIsKeptPerSearch) {
    const TSearchPtr search = Show(fWorld.NewSearch());
    // The section is expanded so that the tree is laid out and can take clicks.
    fPanels->ExpandSection(TCriteriaPanels::csLocations);
    QTreeWidgetItem* alabama = FindNode(Locations(), QStringLiteral("Alabama"));
    ASSERT_NE(alabama, nullptr);
    // At least three children are needed, because child(2) is used for the click beside the box
    // below.
    ASSERT_GE(alabama->childCount(), 3);

    ClickTick(Locations(), alabama->child(0));
    EXPECT_EQ(NodeState(alabama->child(0)), tcsTicked);
    EXPECT_EQ(NodeState(alabama), tcsPartlyTicked);
    EXPECT_EQ(StateOf(Locations(), "united states"), tcsPartlyTicked);
    // The tick reached the search at once, in compressed form.
    EXPECT_EQ(search->CompressedLocations(), std::vector<TPlace*>{NodePlace(alabama->child(0))});
    // Besides the list itself, the search is flagged as having changed locations.
    EXPECT_TRUE(search->LocationsChanged());

    // The rest, with the space key.
    for (int i = 1; i < alabama->childCount(); ++i) {
        // The space key on the current row is the keyboard way of ticking, checked alongside the
        // mouse.
        Locations().setCurrentItem(alabama->child(i));
        QTest::keyClick(&Locations(), Qt::Key_Space);
    }
    EXPECT_EQ(NodeState(alabama), tcsTicked);
    // Once every child is ticked, the compressed list holds Alabama alone instead of its children.
    EXPECT_EQ(search->CompressedLocations(), std::vector<TPlace*>{NodePlace(alabama)});
    ClickTick(Locations(), alabama->child(1));
    EXPECT_EQ(NodeState(alabama), tcsPartlyTicked);
    // Unticking every child that is still ticked must take Alabama and the country back to
    // unticked.
    for (int i = 0; i < alabama->childCount(); ++i) {
        if (NodeState(alabama->child(i)) == tcsTicked) {
            ClickTick(Locations(), alabama->child(i));
        }
    }
    EXPECT_EQ(NodeState(alabama), tcsUnticked);
    EXPECT_EQ(StateOf(Locations(), "united states"), tcsUnticked);
    // The kept state for this search is empty once nothing is ticked.
    EXPECT_TRUE(fPanels->LocationsTreeHash(search.get())->isEmpty());

    // Ticking a parent ticks everything below it; a click beside the box does nothing.
    ClickTick(Locations(), alabama);
    EXPECT_EQ(NodeState(alabama->child(2)), tcsTicked);
    const QRect text = Locations().visualItemRect(alabama->child(2));
    // The click lands 40 px right of the row's centre, on the text, which must leave the tick as
    // it is.
    QTest::mouseClick(Locations().viewport(), Qt::LeftButton, Qt::NoModifier, text.center() + QPoint(40, 0));
    EXPECT_EQ(NodeState(alabama->child(2)), tcsTicked);

    // Another search shows its own ticks; back again, the states come from the kept hash.
    const TSearchPtr other = fWorld.NewSearch();
    // The second search is given its places only through the compressed list, which the tree
    // expands into its states when the search is shown.
    other->SetCompressedLocations({fWorld.PlaceNamed(QStringLiteral("Brooklyn"))});
    Show(other);
    EXPECT_EQ(NodeState(alabama), tcsUnticked);
    EXPECT_EQ(StateOf(Locations(), "Brooklyn"), tcsTicked);
    EXPECT_EQ(StateOf(Locations(), "New York"), tcsPartlyTicked);
    // Going back restores Alabama's tick from the hash kept for the first search and clears
    // Brooklyn, which belonged only to the other search.
    Show(search);
    EXPECT_EQ(NodeState(alabama), tcsTicked);
    EXPECT_EQ(StateOf(Locations(), "Brooklyn"), tcsUnticked);
    Snap(QStringLiteral("criteria-locations"));
}

TEST_F(CriteriaPanelsGui, TheLocationBoxFindsPlacesAndListsZipCodes) {
    const TSearchPtr search = fWorld.NewSearch();
    const std::vector<const TZipCode*> codes = fWorld.fZIPCodes->FindCodesStartingWith(QStringLiteral("33"));
    // More than 150 matches are needed so that index 40 exists and the list reaches its row limit.
    ASSERT_GT(codes.size(), 150u);
    // The search has a ZIP code and no places, which makes the box show the code when the search
    // is shown.
    search->SetZIPCode(codes.at(40)->Code());
    Show(search);
    // Without ticked places the box shows the ZIP code and its row is selected.
    EXPECT_EQ(fPanels->LocationSearchBox()->text(), codes.at(40)->Code());
    EXPECT_FALSE(fPanels->ZipList()->isHidden());
    ASSERT_NE(fPanels->GetSelectedZipCode(), nullptr);
    EXPECT_EQ(fPanels->GetSelectedZipCode()->Code(), codes.at(40)->Code());

    fPanels->ExpandSection(TCriteriaPanels::csLocations);
    TypeLocation(QStringLiteral("33"));
    QTreeWidget& zip = *fPanels->ZipList();
    // With more matches than fit, the list shows 101 code rows and a "more..." row as row 101;
    // each row holds the code, the city and the state name in columns 0 to 2.
    ASSERT_EQ(zip.topLevelItemCount(), 102);
    EXPECT_EQ(zip.topLevelItem(0)->text(0), codes.at(0)->Code());
    EXPECT_EQ(zip.topLevelItem(0)->text(1), codes.at(0)->City());
    EXPECT_EQ(zip.topLevelItem(0)->text(2), codes.at(0)->StateName());
    EXPECT_EQ(zip.topLevelItem(101)->text(0), "more...");
    // The search's code is still the current row after typing, because the first 101 rows include
    // it at index 40.
    EXPECT_EQ(zip.currentItem(), zip.topLevelItem(40));
    // While the ZIP list is shown, the places tree is hidden.
    EXPECT_TRUE(Locations().parentWidget()->isHidden());

    // Picking another row shows its details and sets the search's ZIP record.
    zip.setCurrentItem(zip.topLevelItem(3));
    EXPECT_FALSE(fPanels->ZipDetails()->isHidden());
    // The label holds the code followed by a trailing space.
    EXPECT_EQ(fPanels->findChild<QLabel*>(QStringLiteral("lblZipCode"))->text(), codes.at(3)->Code() + " ");
    // The search's ZIP record follows the picked row at once; the code text is checked only after
    // FillSearch has copied the panels.
    EXPECT_EQ(search->ZIPCodeObject(), codes.at(3));
    fPanels->FillSearch(search.get(), false);
    EXPECT_EQ(search->ZIPCode(), codes.at(3)->Code());
    Snap(QStringLiteral("criteria-zip-codes"));

    TypeLocation(QStringLiteral("770"));
    // "770" has fewer matches than the limit, so every match is listed and no "more..." row is
    // added.
    EXPECT_EQ(zip.topLevelItemCount(),
              static_cast<int>(fWorld.fZIPCodes->FindCodesStartingWith(QStringLiteral("770")).size()));
    EXPECT_NE(zip.topLevelItem(zip.topLevelItemCount() - 1)->text(0), "more...");

    // A name selects the first place that contains it; an unknown one turns the text red.
    TypeLocation(QStringLiteral("Bos"));
    EXPECT_TRUE(zip.parentWidget()->isHidden());
    ASSERT_NE(Locations().currentItem(), nullptr);
    EXPECT_TRUE(Locations().currentItem()->text(0).contains(QStringLiteral("Bos")));
    EXPECT_EQ(fPanels->LocationSearchBox()->palette().color(QPalette::Text), QColor(Qt::black));
    TypeLocation(QStringLiteral("Qqqzz"));
    // No place contains the text, so the box turns its text red.
    EXPECT_EQ(fPanels->LocationSearchBox()->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(CriteriaPanelsGui, AZipCodeDoesNotLeakIntoTheNextTabsSearch) {
    const TSearchPtr zipSearch = fWorld.NewSearch();
    zipSearch->SetZIPCode(QStringLiteral("33101"));
    const TSearchPtr placesSearch = fWorld.NewSearch();
    placesSearch->SetCompressedLocations({fWorld.PlaceNamed(QStringLiteral("Brooklyn"))});
    Show(zipSearch);
    ASSERT_NE(fPanels->GetSelectedZipCode(), nullptr);
    // The places search has ticked places, so the box shows nothing, which leaves no ZIP code to
    // copy.
    Show(placesSearch);
    EXPECT_TRUE(fPanels->LocationSearchBox()->IsEmpty());
    // What the 300 ms copy does.
    fPanels->FillSearchTimer()->start(1);
    QTest::qWait(30); // the timer runs a few times
    fPanels->FillSearchTimer()->stop();
    // The previous search's ZIP code did not reach the places search.
    EXPECT_EQ(placesSearch->ZIPCode(), "");
    Show(zipSearch);
    // Copying into the ZIP search, with the box showing its code, keeps that code.
    fPanels->FillSearch(zipSearch.get(), true);
    EXPECT_EQ(zipSearch->ZIPCode(), "33101");
}

TEST_F(CriteriaPanelsGui, KeywordButtonsEditTheSelection) {
    Show(fWorld.NewSearch());
    QPlainTextEdit& box = *fPanels->KeywordsBox();
    struct TCase {
        const char* Button;
        const char* Text;
        int From;
        int To;
        const char* Expected;
        int Caret;
    };
    // From and To select a range before the button is pressed, and Caret is the expected cursor
    // position afterwards; for example OR on all of "  red car  " trims the text and joins the
    // words with " | " into "red | car" with the caret at 9, while PHRASE on an empty selection at
    // 2 of "x " inserts a pair of quotes and puts the caret between them at 3.
    const TCase cases[] = {
        {"OR", "  red car  ", 0, 11, "red | car", 9},
        {"OR", "honda toyota nissan", 0, 19, "honda | toyota | nissan", 23},
        {"OR", "ab", 2, 2, "ab | ", 5},
        {"NOT", "bike kids", 5, 9, "bike -kids", 10},
        {"PHRASE", "mountain bike", 0, 13, "\"mountain bike\"", 15},
        {"PHRASE", "x ", 2, 2, "x \"\"", 3},
        {"GROUP", "red blue", 0, 8, "(red blue)", 10},
        {"GROUP", "", 0, 0, "()", 1},
    };
    for (const TCase& test : cases) {
        box.setPlainText(QString::fromLatin1(test.Text));
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(test.From);
        // KeepAnchor turns the two positions into a selection; with From equal to To there is only
        // a caret.
        cursor.setPosition(test.To, QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
        // Buttons are found by their caption.
        QTest::mouseClick(fPanels->KeywordButton(QString::fromLatin1(test.Button)), Qt::LeftButton);
        EXPECT_EQ(box.toPlainText(), QString::fromLatin1(test.Expected)) << test.Button << " " << test.Text;
        EXPECT_EQ(box.textCursor().position(), test.Caret) << test.Button << " " << test.Text;
    }
}

TEST_F(CriteriaPanelsGui, DateAndPageRulesCorrectWithTheirMessages) {
    const TSearchPtr search = Show(fWorld.NewSearch());
    fPanels->ExpandSection(TCriteriaPanels::csMisc);
    const QDateTime lastWeek = QDateTime::currentDateTime().addDays(-7);
    fPanels->ToDateBox()->click();
    fPanels->ToDatePicker()->setDateTime(lastWeek);
    // Ticking "From date" while a past "To date" is set starts the From picker at the To date and
    // turns off the last-days edit.
    fPanels->FromDateBox()->click();
    // Ticking "From date" with a past "To date" starts from that date.
    EXPECT_EQ(fPanels->FromDatePicker()->date(), lastWeek.date());
    EXPECT_TRUE(fPanels->FromDatePicker()->isEnabled());
    EXPECT_FALSE(fPanels->LastDaysEdit()->isEnabled());

    // A From date two days after the To date is refused with a warning and put back to the To
    // date.
    fPanels->FromDatePicker()->setDateTime(lastWeek.addDays(2));
    EXPECT_EQ(fHooks->Take(), QStringList{QStringLiteral(
                                  "warning: The \"From Date\" value can not be after the \"To Date\" value. "
                                  "Please fix it.")});
    EXPECT_EQ(fPanels->FromDatePicker()->date(), lastWeek.date());
    // From is set to 10 days ago, then To to 12 days ago, which is before From; To is corrected to
    // From's date.
    fPanels->FromDatePicker()->setDateTime(lastWeek.addDays(-3));
    fPanels->ToDatePicker()->setDateTime(lastWeek.addDays(-5));
    EXPECT_EQ(fHooks->Take(), QStringList{QStringLiteral(
                                  "warning: The \"To Date\" value can not be before the \"From Date\" value. "
                                  "Please fix it.")});
    EXPECT_EQ(fPanels->ToDatePicker()->date(), lastWeek.addDays(-3).date());
    fPanels->ToDateBox()->click(); // unticked: only the future check is left
    // Three days ahead is in the future, so From is set back to today.
    fPanels->FromDatePicker()->setDateTime(QDateTime::currentDateTime().addDays(3));
    EXPECT_EQ(fHooks->Take(),
              QStringList{QStringLiteral(
                  "warning: The \"From Date\" value can not be in the future. Please fix it.")});
    EXPECT_EQ(fPanels->FromDatePicker()->date(), QDate::currentDate());

    // "Search within the last" and "Only posts exactly" each untick the others.
    fPanels->LastDaysBox()->click();
    EXPECT_FALSE(fPanels->FromDateBox()->isChecked());
    fPanels->LastDaysEdit()->setValue(4);
    fPanels->DaysOldBox()->click();
    EXPECT_FALSE(fPanels->LastDaysBox()->isChecked());
    fPanels->DaysOldEdit()->setValue(6);
    // After the copy, the From date is invalid and the last-days flag is off, yet both day counts,
    // 4 and 6, are still stored.
    fPanels->FillSearch(search.get(), false);
    EXPECT_FALSE(search->DateFrom().isValid());
    EXPECT_FALSE(search->DoSearchLastDays());
    EXPECT_EQ(search->NumberOfLastDaysToSearch(), 4);
    EXPECT_EQ(search->NumberOfDaysOldToSearch(), 6);

    // Pages: 30 is refused and the box goes back; 7 is kept.
    QSpinBox& pages = *fPanels->PagesEdit();
    pages.setFocus();
    pages.selectAll();
    // Typing 30 and pressing Return is refused with an error, and the box shows 1.
    QTest::keyClicks(&pages, QStringLiteral("30"));
    QTest::keyClick(&pages, Qt::Key_Return);
    EXPECT_EQ(fHooks->Take(), QStringList{QStringLiteral("error: The page count must be between 1 and 25.")});
    EXPECT_EQ(pages.value(), 1);
    pages.selectAll();
    QTest::keyClicks(&pages, QStringLiteral("7"));
    QTest::keyClick(&pages, Qt::Key_Return);
    // A valid count adds no message.
    EXPECT_TRUE(fHooks->Take().isEmpty());
    fPanels->FillSearch(search.get(), false);
    EXPECT_EQ(search->PagesCount(), 7);
    // A step of the arrows counts at once, before the typing ends; not past 25.
    QTest::keyClick(&pages, Qt::Key_Up);
    fPanels->FillSearch(search.get(), false);
    EXPECT_EQ(search->PagesCount(), 8);
    pages.setValue(25);
    // At the top value of 25 the up arrow does nothing, and no message is added.
    QTest::keyClick(&pages, Qt::Key_Up);
    fPanels->FillSearch(search.get(), false);
    EXPECT_EQ(search->PagesCount(), 25);
    EXPECT_TRUE(fHooks->Take().isEmpty());
    Snap(QStringLiteral("criteria-misc"));
}

// The periodic copy of the panels that fails is tried again at every tick; the log gets the
// failure once rather than at every tick, and again once it has worked in between.
TEST_F(CriteriaPanelsGui, AFailingPeriodicCopyIsLoggedOnce) {
    const TSearchPtr search = Show(fWorld.NewSearch());
    bool fail = true;
    // Throwing from the caption callback makes every periodic copy fail while fail is true.
    fPanels->OnUpdateTabCaption = [&fail](TSearch&, const QString&) {
        if (fail) {
            throw Exception(QStringLiteral("The tab is gone."));
        }
    };
    const QString logged =
        QStringLiteral("The search panels could not be copied into the search: The tab is gone.");
    // The watch collects log messages during its lifetime, so only this test's messages are
    // compared.
    const TLogWatch log;
    QTimer& timer = *fPanels->FillSearchTimer();
    // Each call of ticks() waits ten times 5 ms, which gives a 1 ms timer many runs.
    timer.setInterval(1);
    timer.start();
    const auto ticks = [&] {
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(5);
        }
    };
    ticks();
    // Many failing runs still produce one error line.
    EXPECT_EQ(log.Messages(llError), QStringList{logged});
    // A successful run between the two failing phases allows the failure to be logged again, once,
    // which makes two lines in all.
    fail = false;
    ticks();
    fail = true;
    ticks();
    timer.stop();
    EXPECT_EQ(log.Messages(llError), (QStringList{logged, logged}));
}

TEST_F(CriteriaPanelsGui, CraigslistFlagsAskFirstAndBrowsingSetsAsideTheKeywords) {
    const TSearchPtr search = fWorld.NewSearch();
    search->SetKeywords(QStringLiteral("road bike"));
    Show(search);
    // A declined confirmation leaves the box unticked and records exactly one message.
    fHooks->fConfirmAnswer = false;
    fPanels->HasImageBox()->click();
    EXPECT_FALSE(fPanels->HasImageBox()->isChecked());
    ASSERT_EQ(fHooks->Take().size(), 1);
    fHooks->fConfirmAnswer = true;
    fPanels->OnlyTitlesBox()->click();
    EXPECT_TRUE(fPanels->OnlyTitlesBox()->isChecked());
    EXPECT_TRUE(fHooks->Take().first().startsWith(QStringLiteral("confirm: Searching only posting titles")));

    // Raw category browsing asks first, then disables the keyword controls and the titles-only
    // box, puts a notice in place of the keywords and hides the more-options section.
    fPanels->BrowseCategoriesBox()->click();
    EXPECT_TRUE(
        fHooks->Take().first().startsWith(QStringLiteral("confirm: Using the \"Raw category search\"")));
    EXPECT_FALSE(fPanels->KeywordsBox()->isEnabled());
    EXPECT_FALSE(fPanels->KeywordButton(QStringLiteral("OR"))->isEnabled());
    EXPECT_FALSE(fPanels->OnlyTitlesBox()->isEnabled());
    EXPECT_TRUE(
        fPanels->KeywordsBox()->toPlainText().startsWith(QStringLiteral("Your keywords won't be used")));
    EXPECT_TRUE(fPanels->SectionWidget(TCriteriaPanels::csMoreOptions)->isHidden());
    fPanels->FillSearch(search.get(), false);
    // The copy keeps the search's own keywords, not the notice text.
    EXPECT_EQ(search->NonValidatedKeywords(), "road bike");
    EXPECT_TRUE(search->OnlyCatListings());
    // Unticking browsing brings back the saved keywords and the section.
    fPanels->BrowseCategoriesBox()->click();
    EXPECT_EQ(fPanels->KeywordsBox()->toPlainText(), "road bike");
    EXPECT_FALSE(fPanels->SectionWidget(TCriteriaPanels::csMoreOptions)->isHidden());

    // Showing a search with the flags set asks nothing.
    search->SetHasImage(true);
    Show(search);
    EXPECT_TRUE(fPanels->HasImageBox()->isChecked());
    EXPECT_TRUE(fHooks->Take().isEmpty());
}

TEST_F(CriteriaPanelsGui, ThePaneCollapsesToAStripAndComesBack) {
    Show(fWorld.NewSearch());
    QList<int> widths;
    // Every width the pane reports is recorded, to check that collapsing and restoring each report
    // exactly once.
    fPanels->OnPaneWidth = [&](int aWidth) { widths << aWidth; };
    fPanels->resize(40, 800);
    QTest::mouseClick(fPanels->CollapseButton(), Qt::LeftButton);
    // Collapsing is not finished when the click returns, so the test polls until it is.
    ASSERT_TRUE(WaitFor([&] { return fPanels->IsCollapsed(); }));
    EXPECT_EQ(fPanels->width(), 34);
    EXPECT_FALSE(fPanels->ShortcutStrip()->isHidden());
    // The collapsed state is saved in the settings.
    EXPECT_TRUE(fSettings.CriteriaHidden());
    Snap(QStringLiteral("criteria-collapsed"));

    // The strip's "Categories" tab brings the pane back with that section open.
    const QRect tab = fPanels->ShortcutStrip()->tabRect(2);
    QTest::mouseClick(fPanels->ShortcutStrip(), Qt::LeftButton, Qt::NoModifier, tab.center());
    ASSERT_TRUE(WaitFor([&] { return !fPanels->IsCollapsed(); }));
    EXPECT_EQ(fPanels->width(), 317);
    // Exactly two widths were reported: 34 on collapse and 317 on restore.
    EXPECT_EQ(widths, (QList<int>{34, 317}));
    EXPECT_FALSE(fSettings.CriteriaHidden());
    EXPECT_TRUE(fPanels->IsSectionExpanded(TCriteriaPanels::csCategories));
    EXPECT_FALSE(fPanels->IsSectionExpanded(TCriteriaPanels::csKeywords));
    EXPECT_TRUE(fPanels->IsSectionExpanded(TCriteriaPanels::csWebsites));
    EXPECT_TRUE(fPanels->ShortcutStrip()->isHidden());

    // The accordion keeps "Websites to search" open beside the section opened.
    fPanels->ExpandSection(TCriteriaPanels::csMisc);
    EXPECT_FALSE(fPanels->IsSectionExpanded(TCriteriaPanels::csCategories));
    EXPECT_TRUE(fPanels->IsSectionExpanded(TCriteriaPanels::csWebsites));
}

TEST_F(CriteriaPanelsGui, SitesAndCategoriesDecideTheOptionsShown) {
    const TSearchPtr search = Show(fWorld.NewSearch());
    TSearchOptionsGrid& grid = *fPanels->OptionsGrid();
    // With Craigslist unticked and no category ticked, the grid has no rows; the note takes its
    // place and the grid is hidden.
    fPanels->SitesList()->SetSiteChecked(ssCraigslist, false);
    EXPECT_TRUE(grid.IsEmpty());
    EXPECT_FALSE(fPanels->EmptyOptionsNote()->isHidden());
    EXPECT_TRUE(grid.isHidden());

    fPanels->ExpandSection(TCriteriaPanels::csCategories);
    // Ticking housing adds its generic option rows and shows one new-options balloon.
    ClickTick(Categories(), FindNode(Categories(), QStringLiteral("housing")));
    for (const char* key : {"price_min", "price_max", "cats", "dogs", "bedrooms"}) {
        // A null cell text means the grid has no such row, and "undefined" means a row with no
        // value.
        EXPECT_FALSE(grid.CellText(QString::fromLatin1(key)).isNull()) << key;
    }
    EXPECT_EQ(fHints.NewOptionsBalloonCount(), 1);
    EXPECT_TRUE(fPanels->EmptyOptionsNote()->isHidden());
    EXPECT_EQ(search->Categories().size(), 1u);

    // Ticking a site brings its group; the same ticks again bring nothing new and no balloon.
    fPanels->SitesList()->SetSiteChecked(ssClassifiedAds, true);
    EXPECT_EQ(grid.CellText(QStringLiteral("classifiedads_keywords")), "undefined");
    // The balloon goes away after the short hint durations set in SetUp.
    ASSERT_TRUE(WaitFor([&] { return fHints.NewOptionsBalloonCount() == 0; }));
    // A refresh with unchanged ticks adds no rows, so no balloon comes back.
    fPanels->RefreshCustomOptionsAndHints();
    EXPECT_EQ(fHints.NewOptionsBalloonCount(), 0);

    // The ticked sub-category brings the options of the search-options file for Craigslist.
    fPanels->SitesList()->SetSiteChecked(ssCraigslist, true);
    QTreeWidgetItem* apartments = FindNode(Categories(), QStringLiteral("apts / housing"));
    ClickTick(Categories(), apartments);
    EXPECT_EQ(StateOf(Categories(), "housing"), tcsPartlyTicked);
    // With housing fully ticked the grid has no housingType row; after apartments is clicked
    // again, housing is partly ticked and the row appears.
    ClickTick(Categories(), FindNode(Categories(), QStringLiteral("housing")));
    EXPECT_TRUE(grid.CellText(QStringLiteral("craigslist_housingType")).isNull());
    ClickTick(Categories(), apartments);
    EXPECT_EQ(StateOf(Categories(), "housing"), tcsPartlyTicked);
    EXPECT_FALSE(grid.CellText(QStringLiteral("craigslist_housingType")).isNull());
    EXPECT_FALSE(grid.CellText(QStringLiteral("craigslist_rss")).isNull());

    // Unticking housing takes its options away.
    ClickTick(Categories(), FindNode(Categories(), QStringLiteral("housing")));
    EXPECT_EQ(StateOf(Categories(), "housing"), tcsUnticked);
    EXPECT_TRUE(grid.CellText(QStringLiteral("cats")).isNull());
    EXPECT_FALSE(grid.CellText(QStringLiteral("craigslist_rss")).isNull());
}

// A search made from nothing through the panels, saved, and loaded again through a new connection to
// the store, as the next start of the program does: the panels show it as it was made.
TEST_F(CriteriaPanelsGui, ASearchMadeThroughThePanelsComesBackFromTheStore) {
    const TSearchPtr search = Show(fWorld.NewSearch());
    QTest::keyClicks(fPanels->NameEdit(), QStringLiteral("Bikes near the coast"));
    fPanels->KeywordsBox()->setFocus();
    QTest::keyClicks(fPanels->KeywordsBox(), QStringLiteral("road bike -kids"));

    fPanels->ExpandSection(TCriteriaPanels::csLocations);
    ClickTick(Locations(), FindNode(Locations(), QStringLiteral("Brooklyn")));
    ClickTick(Locations(), FindNode(Locations(), QStringLiteral("Birmingham")));
    // Typing "3310" shows the ZIP list; row 1 is picked and its code is kept for the checks after
    // reloading.
    TypeLocation(QStringLiteral("3310"));
    QTreeWidget& zip = *fPanels->ZipList();
    ASSERT_GT(zip.topLevelItemCount(), 2);
    const QString zipCode = zip.topLevelItem(1)->text(0);
    zip.setCurrentItem(zip.topLevelItem(1));
    // The spin box, the slider and the group title must all show the same range.
    fPanels->RangeBox()->setValue(50);
    EXPECT_EQ(fPanels->RangeTrackBar()->value(), 50);
    EXPECT_EQ(fPanels->RangeGroup()->title(), "Include places in the range of 50 miles");

    fPanels->ExpandSection(TCriteriaPanels::csCategories);
    ClickTick(Categories(), FindNode(Categories(), QStringLiteral("for sale/wanted")));
    fPanels->SitesList()->SetSiteChecked(ssClassifiedAds, true);

    fPanels->ExpandSection(TCriteriaPanels::csMoreOptions);
    TSearchOptionsGrid& grid = *fPanels->OptionsGrid();
    // CommitValue returns true when the grid accepts the value for that key.
    EXPECT_TRUE(grid.CommitValue(QStringLiteral("price_max"), QStringLiteral("750")));
    EXPECT_TRUE(grid.CommitValue(QStringLiteral("classifiedads_keywords"), QStringLiteral("carbon frame")));
    EXPECT_TRUE(grid.CommitValue(QStringLiteral("craigslist_rss"), QStringLiteral("yes")));
    Snap(QStringLiteral("criteria-more-options"));

    fPanels->ExpandSection(TCriteriaPanels::csMisc);
    fPanels->LastDaysBox()->click();
    fPanels->LastDaysEdit()->setValue(3);
    fPanels->OmitIdenticalTitlesBox()->click();
    fPanels->ClearResultsBeforeSearching()->click();
    // The panels are copied into the search before it is saved.
    fPanels->FillSearch(search.get(), true);
    fPanels->SetSearchZipCode(*search, QString());
    Snap(QStringLiteral("criteria-misc-filled"));

    EXPECT_EQ(search->Name(), "Bikes near the coast");
    EXPECT_EQ(search->NonValidatedKeywords(), "road bike -kids");
    EXPECT_EQ(search->CompressedLocations().size(), 2u);
    EXPECT_EQ(search->ZIPCode(), zipCode);
    ASSERT_NE(search->ZIPCodeObject(), nullptr);
    EXPECT_EQ(search->Distance(), 50);

    // Saving gives the search the ID that is used to load it back.
    search->SaveToDB();
    const qint32 id = search->ID();
    // The panels let go of the search before the store connection is replaced.
    fPanels->SetSearch(nullptr);
    fWorld.ReopenStore();
    const TSearchPtr loaded = TSearch::Create(fWorld.fServices, id);
    // A fresh pane, as after a restart.
    fPanels.reset();
    // Waiting for the old balloon to expire makes the zero-balloon check after reloading
    // meaningful.
    ASSERT_TRUE(WaitFor([&] { return fHints.NewOptionsBalloonCount() == 0; }));
    // SetUp builds new panels and new recording hooks over the same world, settings and hints.
    SetUp();
    Show(loaded);

    EXPECT_EQ(fPanels->NameEdit()->text(), "Bikes near the coast");
    EXPECT_EQ(fPanels->KeywordsBox()->toPlainText(), "road bike -kids");
    EXPECT_EQ(StateOf(Locations(), "Brooklyn"), tcsTicked);
    EXPECT_EQ(StateOf(Locations(), "Birmingham"), tcsTicked);
    // Alabama is partly ticked because Birmingham, one of its places, is ticked.
    EXPECT_EQ(StateOf(Locations(), "Alabama"), tcsPartlyTicked);
    // With places ticked the box stays empty; the search keeps its ZIP code.
    EXPECT_TRUE(fPanels->LocationSearchBox()->IsEmpty());
    EXPECT_EQ(loaded->ZIPCode(), zipCode);
    EXPECT_EQ(fPanels->RangeTrackBar()->value(), 50);
    EXPECT_EQ(StateOf(Categories(), "for sale/wanted"), tcsTicked);
    EXPECT_TRUE(fPanels->SitesList()->IsSiteChecked(ssCraigslist));
    EXPECT_TRUE(fPanels->SitesList()->IsSiteChecked(ssClassifiedAds));
    EXPECT_FALSE(fPanels->SitesList()->IsSiteChecked(ssOodle));
    EXPECT_TRUE(fPanels->LastDaysBox()->isChecked());
    EXPECT_EQ(fPanels->LastDaysEdit()->value(), 3);
    // The single click made on it above is expected to leave it unticked after reloading.
    EXPECT_FALSE(fPanels->OmitIdenticalTitlesBox()->isChecked());
    EXPECT_TRUE(fPanels->ClearResultsBeforeSearching()->isChecked());
    TSearchOptionsGrid& loadedGrid = *fPanels->OptionsGrid();
    EXPECT_EQ(loadedGrid.CellText(QStringLiteral("price_max")), "750");
    // price_min was never given a value, so it comes back as undefined.
    EXPECT_EQ(loadedGrid.CellText(QStringLiteral("price_min")), "undefined");
    EXPECT_EQ(loadedGrid.CellText(QStringLiteral("classifiedads_keywords")), "carbon frame");
    EXPECT_EQ(loadedGrid.CellText(QStringLiteral("craigslist_rss")), "yes");
    // Showing a stored search offers its options without the new-options balloon.
    EXPECT_EQ(fHints.NewOptionsBalloonCount(), 0);

    // Copying the panels back changes nothing.
    const TSearchPtr copy = fWorld.NewSearch();
    // Copying the reloaded panels into a new search must reproduce every field compared below,
    // including each site's search flag.
    fPanels->FillSearch(copy.get(), true);
    EXPECT_EQ(copy->Name(), loaded->Name());
    EXPECT_EQ(copy->CompressedLocations(), loaded->CompressedLocations());
    EXPECT_EQ(copy->Categories(), loaded->Categories());
    EXPECT_EQ(copy->Distance(), loaded->Distance());
    EXPECT_EQ(copy->NumberOfLastDaysToSearch(), loaded->NumberOfLastDaysToSearch());
    EXPECT_EQ(copy->PagesCount(), loaded->PagesCount());
    for (int site = 0; site < kSiteCount; ++site) {
        EXPECT_EQ(copy->SiteSearch(static_cast<TSiteSearchEnum>(site))->DoSearch(),
                  loaded->SiteSearch(static_cast<TSiteSearchEnum>(site))->DoSearch())
            << site;
    }
    // The copy into the search shown keeps its ZIP code, which the box leaves out.
    fPanels->FillSearch(loaded.get(), true);
    EXPECT_EQ(loaded->ZIPCode(), zipCode);
    // The search's ZIP record still matches the picked code after this call.
    fPanels->SetSearchZipCode(*loaded, QString());
    ASSERT_NE(loaded->ZIPCodeObject(), nullptr);
    EXPECT_EQ(loaded->ZIPCodeObject()->Code(), zipCode);
    fPanels->ExpandSection(TCriteriaPanels::csKeywords);
    Snap(QStringLiteral("criteria-keywords"));
}

TEST_F(CriteriaPanelsGui, ClearAllFieldsEmptiesThePanelsAndTheNextCopyTakesIt) {
    const TSearchPtr search = fWorld.NewSearch();
    search->SetKeywords(QStringLiteral("sofa"));
    search->SetCompressedLocations({fWorld.PlaceNamed(QStringLiteral("Brooklyn"))});
    search->SetCategories({fWorld.fCategories->GetCategoryByID(20)});
    Show(search);
    bool hasLocations = false;
    bool hasCategories = false;
    // Only the return value is checked here; the two output flags are not.
    EXPECT_TRUE(fPanels->CheckLocationsAndCategories(search.get(), hasLocations, hasCategories));
    // The menu action clears the panels only; the search keeps its values until the next copy.
    fPanels->ClearAllFieldsAction()->trigger();
    EXPECT_TRUE(fPanels->KeywordsBox()->toPlainText().isEmpty());
    EXPECT_EQ(StateOf(Locations(), "Brooklyn"), tcsUnticked);
    EXPECT_EQ(StateOf(Categories(), "housing"), tcsUnticked);
    EXPECT_FALSE(fPanels->HasSelectedLocationsAndCategories());
    // The next copy takes the empty panels into the search, clearing its places, categories and
    // keywords.
    fPanels->FillSearch(search.get(), true);
    EXPECT_TRUE(search->CompressedLocations().empty());
    EXPECT_TRUE(search->Categories().empty());
    EXPECT_EQ(search->NonValidatedKeywords(), "");
}

} // namespace

namespace {

TEST_F(CriteriaPanelsGui, IgnoredResultsAndTheKeywordsPanelFollowTheSearchAndTheFocus) {
    const TSearchPtr search = fWorld.NewSearch();
    // Two deleted results make the label say "2".
    search->DeletedResults().Add(QStringLiteral("http://newyork.craigslist.org/bik/1.html"));
    search->DeletedResults().Add(QStringLiteral("http://newyork.craigslist.org/bik/2.html"));
    TSearch* removed = nullptr;
    // The remove-rule button passes the shown search to this callback.
    fPanels->OnRemoveIgnoreRule = [&](TSearch& aSearch) { removed = &aSearch; };
    Show(search);
    EXPECT_FALSE(fPanels->IgnoredResultsPanel()->isHidden());
    EXPECT_EQ(fPanels->IgnoredResultsLabel()->text(), "2 results will be ignored due to deletion");
    QTest::mouseClick(fPanels->findChild<QPushButton*>(QStringLiteral("btnRemoveIgnoreRule")),
                      Qt::LeftButton);
    EXPECT_EQ(removed, search.get());
    // A search without deleted results hides the panel.
    Show(fWorld.NewSearch());
    EXPECT_TRUE(fPanels->IgnoredResultsPanel()->isHidden());

    // The keywords panel grows while the box has the focus and shrinks after it leaves.
    QWidget* body = fPanels->KeywordsBox()->parentWidget()->parentWidget();
    fPanels->ExpandSection(TCriteriaPanels::csKeywords);
    // The expanded keywords body is 285 px high without focus and grows to 400 px while the box
    // has focus.
    EXPECT_EQ(body->height(), 285);
    // Focus changes take effect only in the active window, so the pane is activated first.
    fPanels->activateWindow();
    fPanels->KeywordsBox()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return body->height() == 400; }));
    fPanels->NameEdit()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return body->height() == 285; }));
}

} // namespace
