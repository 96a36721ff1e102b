// The results views driven through their real widgets off-screen: the shared model under the
// model tester while rows grow, shrink and sort; the row texts; header clicks and sort actions;
// hiding and showing columns through the dialog; row colours; the check marks that follow the
// selection, the check-mark area, Space and the Delete key; the count label; and opening a result.
#include "GuiTestSupport.h"
#include "ResultsTestSupport.h"
#include "TestSupport.h"
#include "fVisibleColumns.h"
#include "uColorSettings.h"
#include "uExternalUrl.h"
#include "uResultsColumns.h"
#include "uResultsListView.h"
#include "uResultsViews.h"
#include "uSettings.h"
#include "uTextUtils.h"
#include "uThumbnailsView.h"
#include "uVExtListView.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <thread>

using resultstest::TAd;
using resultstest::TResultsWorld;

namespace {
using namespace std::chrono_literals;

// Collects what the model tester reports (it writes "FAIL! ..." warnings).
class TModelTesterFailures {
public:
    // Clears what an earlier collector kept, then sends every Qt message to Handler and keeps the
    // previous handler so the destructor can put it back. Build one before the model tester so the
    // tester's first checks are caught.
    TModelTesterFailures() {
        Failures().clear();
        fPrevious = qInstallMessageHandler(&TModelTesterFailures::Handler);
    }
    // Puts back the handler saved at construction; the failures list stays as it is until the next
    // collector clears it.
    ~TModelTesterFailures() { qInstallMessageHandler(fPrevious); }
    // A function-local static, because the handler is a plain function pointer with no object to
    // reach; every collector shares this one list.
    static QStringList& Failures() {
        static QStringList failures;
        return failures;
    }

private:
    // Keeps only messages containing "FAIL"; every other message is dropped here and is not passed
    // on to the previous handler.
    static void Handler(QtMsgType, const QMessageLogContext&, const QString& aMessage) {
        if (aMessage.contains(QLatin1String("FAIL"))) {
            Failures() << aMessage;
        }
    }
    QtMessageHandler fPrevious = nullptr;
};

// The links the views hand to the window.
class TRecordingWindow : public ISearchWindow {
public:
    // Keeps each address in call order instead of opening it, so tests can compare Opened with the
    // links they expect.
    void OpenUrl(const QString& aURL) override { Opened << aURL; }
    QStringList Opened;
};

// Records the addresses the desktop is asked to open.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    QStringList Opened;
public slots:
    // A slot, because QDesktopServices::setUrlHandler calls it by name with the address; storing
    // the text lets tests count and compare the calls.
    void Open(const QUrl& aUrl) { Opened << aUrl.toString(); }
};

class ResultsViewsGui : public ::testing::Test {
protected:
    // Resets visible columns, view mode, stored widths and colours to their defaults so one test's
    // changes cannot reach the next, then builds and shows the views. The widgets need real
    // geometry for the clicks and header positions the tests compute.
    void SetUp() override {
        fSettings.SetVisibleColumns(SettingsKeyDef(TSettingsKey::VisibleColumns).Default.toString());
        fSettings.SetResultsAsThumbnails(false);
        fSettings.ColumnsSettings().Clear();
        fSettings.ColorSettings().RestoreDefaults();
        fViews = std::make_unique<TResultsViews>(&fSettings, nullptr);
        fViews->resize(1100, 420);
        fViews->show();
    }
    // Drops the views first, while the settings and window they were given still exist.
    void TearDown() override { fViews.reset(); }

    // Three old ads, each its own title, price and date.
    void AddThree() {
        // Each ad gets its own link from a rising number: Couch 5001, Bike 5002, Table 5003. New
        // is false, so none of these rows takes the new-entry colour.
        int id = 5001;
        for (const auto& [title, price] : {std::pair{"Couch", 950.0}, {"Bike", 300.0}, {"Table", 120.0}}) {
            TAd ad;
            ad.Title = QString::fromLatin1(title);
            ad.Price = price;
            ad.New = false;
            ad.Link = QStringLiteral("http://newyork.craigslist.org/brk/%1.html").arg(id++);
            fWorld.Add(ad);
        }
    }
    // The world's list is made visible before the views are pointed at the search, so the model
    // counts the rows from the start.
    void Show() {
        fWorld.Show();
        fViews->SetCurrentSearch(fWorld.Search);
    }
    // Reads the display text through the shared model, the same text both views show.
    QString Text(int aRow, int aColumn) const {
        return fViews->Model().index(aRow, aColumn).data().toString();
    }
    // Row order as the model gives it, used to check sorting.
    QStringList Captions() const {
        QStringList captions;
        for (int row = 0; row < fViews->Model().rowCount(); ++row) {
            captions << Text(row, rcCaption);
        }
        return captions;
    }
    QHeaderView& Header() const { return *fViews->lvResults->header(); }
    // Clicks the middle of the section. sectionViewportPosition already allows for horizontal
    // scrolling, so the point lands on the right column in viewport coordinates.
    void ClickHeader(int aColumn) {
        const QPoint centre(Header().sectionViewportPosition(aColumn) + Header().sectionSize(aColumn) / 2,
                            Header().height() / 2);
        QTest::mouseClick(Header().viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }
    // Centre of the cell in the list's viewport coordinates, which is where mouse events must be
    // sent.
    QPoint RowPoint(int aRow, int aColumn) const {
        return fViews->lvResults->visualRect(fViews->Model().index(aRow, aColumn)).center();
    }
    void ClickRow(int aRow, Qt::KeyboardModifiers aModifiers = Qt::NoModifier) {
        QTest::mouseClick(fViews->lvResults->viewport(), Qt::LeftButton, aModifiers,
                          RowPoint(aRow, rcCaption));
    }
    // Whether the header shows a sort picture on aColumn.
    bool HasSortPicture(int aColumn) const {
        // A valid decoration counts as the arrow; it is read through the model, not from the
        // painted header.
        return fViews->Model().headerData(aColumn, Qt::Horizontal, Qt::DecorationRole).isValid();
    }

    TSettings fSettings;
    TRecordingWindow fWindow;
    // A fixed date keeps date texts and sorting the same on every run; the window records the
    // links the views open.
    TResultsWorld fWorld{QDate(2026, 1, 15), &fWindow};
    std::unique_ptr<TResultsViews> fViews;
};

} // namespace

// Checks that the shared model stays consistent while rows are added, counts grow and shrink, and
// the search goes away.
TEST_F(ResultsViewsGui, OneModelUnderTheModelTesterWhileRowsGrowShrinkAndSort) {
    // Built before the tester, so the tester's checks at construction already go to the collector.
    // Warning mode makes the tester report through messages instead of aborting.
    const TModelTesterFailures failures;
    QAbstractItemModelTester tester(&fViews->Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    AddThree();
    Show();
    // Both views use the one model, so row counts and order seen in one hold for the other.
    EXPECT_EQ(fViews->lvResults->model(), fViews->rkvThumbnailedResults->model());
    EXPECT_EQ(fViews->Model().rowCount(), 3);

    // A search thread adds results at the top: the rows stay until the idle update grows them.
    for (int i = 0; i < 4; ++i) {
        TAd ad;
        ad.Title = QStringLiteral("New %1").arg(i);
        ad.Link = QStringLiteral("http://newyork.craigslist.org/brk/%1.html").arg(6000 + i);
        // Entries go straight into the filter at positions 0 to 3, so New 0 ends up first; the
        // model is not told of them yet.
        fWorld.Search->Filter().TryAddEntry(resultstest::MakeEntry(ad, fWorld.Search), i);
    }
    // The count lags, but the text is read live: row 0 already shows New 0 while only 3 rows are
    // reported.
    EXPECT_EQ(fViews->Model().rowCount(), 3);
    EXPECT_EQ(Text(0, rcCaption), "New 0");
    // The first call grows 3 rows to 7 and returns true; the second has nothing to add and returns
    // false.
    EXPECT_TRUE(fViews->GrowItemCount());
    EXPECT_FALSE(fViews->GrowItemCount());
    EXPECT_EQ(fViews->Model().rowCount(), 7);
    EXPECT_EQ(fViews->lblResultsCount->text(), "Results (7) ");

    // A first click on a column sorts it descending, so in text order Table comes first and Bike
    // last.
    fViews->HeaderClick(rcCaption);
    EXPECT_EQ(Captions(), QStringList({"Table", "New 3", "New 2", "New 1", "New 0", "Couch", "Bike"}));
    // The visible list shrinks (a filter ran): rows beyond the live count read as blank.
    fWorld.Entries.resize(2);
    // Only 2 entries stay live while the model still reports 7 rows. Rows 2 to 6 must then read as
    // empty or invalid, with no failure.
    fWorld.Show();
    EXPECT_EQ(fViews->Model().rowCount(), 7);
    EXPECT_EQ(Text(2, rcCaption), QString());
    EXPECT_FALSE(fViews->Model().index(6, rcPrice).data().isValid());
    // Setting the count from the filter is what makes the model drop the stale rows.
    fViews->ViewHelper().SetItemCount(fWorld.Search->Filter().ResultsCount());
    EXPECT_EQ(fViews->Model().rowCount(), 2);
    // With no search, the model has no rows.
    fViews->SetCurrentSearch(nullptr);
    EXPECT_EQ(fViews->Model().rowCount(), 0);
    // Joins every collected message, so a failure shows what the tester complained about.
    EXPECT_TRUE(TModelTesterFailures::Failures().isEmpty())
        << TModelTesterFailures::Failures().join('\n').toStdString();
}

TEST_F(ResultsViewsGui, RowTexts) {
    // A default-constructed QLocale copies the current default, kept here so it can be restored
    // later.
    const QLocale saved;
    // The German default is set while the rows are made and again while they are read. This shows
    // prices are formatted at read time, with whatever default is in force then.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TAd free;
    free.Title = QStringLiteral("Free couch");
    free.Price = 0;
    free.Date = QStringLiteral("Jan 4");
    TAd half = free;
    half.Title = QStringLiteral("Lamp");
    half.Price = 12.5;
    half.ImageUrl = QStringLiteral("http://127.0.0.1/lamp.jpg");
    TAd car = free;
    car.Title = QStringLiteral("Sedan");
    car.Price = 1234567;
    car.Location = QStringLiteral("Queens");
    car.Category = QStringLiteral("cars & trucks");
    // The checks below read Sedan at row 0, Lamp at row 1 and the free couch at row 2.
    const IEntryPtr sedan = fWorld.Add(car);
    fWorld.Add(half);
    fWorld.Add(free);
    for (const auto& [key, value] : {std::pair{"mileage", "120000"},
                                     {"color", "red"},
                                     {"seller", "owner"},
                                     {"zip", "11201"},
                                     {"stock_number", "A-7"}}) {
        // These properties fill the last columns for the Sedan row only; the free couch has none,
        // so its mileage reads empty.
        sedan->GetEntryProperties()->SetPropValue(QString::fromLatin1(key), QString::fromLatin1(value));
    }
    Show();
    QLocale::setDefault(saved);

    // One text per column, in column order. The large price appears without group separators, even
    // under the German locale.
    const QStringList expectedSedan = {
        "",           "-",      "Jan 4", "Sedan", "1234567", "Queens", "cars & trucks",
        "Craigslist", "120000", "red",   "owner", "11201",   "A-7"};
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (int column = 0; column < cResultsColumnCount; ++column) {
        EXPECT_EQ(Text(0, column), expectedSedan[column]) << column;
    }
    // Under the German locale 12.5 reads with a comma. An ad with an image address reads "yes" in
    // the image column.
    EXPECT_EQ(Text(1, rcPrice), "12,5");
    EXPECT_EQ(Text(1, rcImage), "yes");
    // A zero price reads "---", as does a negative price given to PriceText below.
    EXPECT_EQ(Text(2, rcPrice), "---");
    EXPECT_EQ(Text(2, rcMileage), "");
    QLocale::setDefault(saved);
    // The same cell read after the locale is restored uses a point, so the text is not kept from
    // an earlier read.
    EXPECT_EQ(Text(1, rcPrice), "12.5");
    // PriceText keeps small fractions: 0.001 is not rounded to zero.
    EXPECT_EQ(PriceText(1e-3, QLocale::c()), "0.001");
    EXPECT_EQ(PriceText(-5, QLocale::c()), "---");

    // An entry that is missing from the list fills the row with the error texts.
    fWorld.Search->Filter().ReorderResults([](std::deque<IEntryPtr>& aResults) { aResults[1] = nullptr; });
    // Only the icons column names the error; columns 1 to 11 read "-" and the stock number reads
    // empty.
    EXPECT_EQ(Text(1, rcIcons), "---ERROR---");
    for (int column = 1; column <= 11; ++column) {
        EXPECT_EQ(Text(1, column), "-") << column;
    }
    EXPECT_EQ(Text(1, rcStockNumber), "");
    // Nothing is read while the session is not live, or once the window is closing.
    fWorld.Live->store(false);
    // With the session flag false, every cell reads empty and there is no selected entry; setting
    // it back brings the text back.
    EXPECT_EQ(Text(0, rcCaption), "");
    EXPECT_FALSE(fViews->ViewHelper().GetSelectedEntry());
    fWorld.Live->store(true);
    EXPECT_EQ(Text(0, rcCaption), "Sedan");
    // SetExitting blanks the cells in the same way for as long as it is set.
    fViews->SetExitting(true);
    EXPECT_EQ(Text(0, rcCaption), "");
    fViews->SetExitting(false);
    // Columns as captioned, with their alignments.
    EXPECT_EQ(fViews->Model().headerData(rcZip, Qt::Horizontal).toString(), "ZIP code");
    // Prices are right-aligned and vertically centred.
    EXPECT_EQ(fViews->Model().index(0, rcPrice).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    // The caption lookup ignores letter case; an unknown caption gives -1.
    EXPECT_EQ(GetListViewColumnByCaption(QStringLiteral("found ON")), rcFoundOn);
    EXPECT_EQ(GetListViewColumnByCaption(QStringLiteral("Nothing")), -1);
}

// Each header click is traced against the expected sort column, direction, row order, and the
// single column that carries the arrow.
TEST_F(ResultsViewsGui, HeaderClicksSortDescendingFirstThenFlip) {
    AddThree();
    Show();
    // A freshly shown search is sorted by date, descending, with the arrow on the date column.
    EXPECT_EQ(fViews->SortIndex(), rcDate);
    EXPECT_FALSE(fViews->SortAscending());
    EXPECT_TRUE(HasSortPicture(rcDate));

    // Clicks run in order, and each depends on the state the one before left. A new column starts
    // descending, the same column again flips direction, and a click on found-on leaves the
    // caption sort as it was.
    const struct {
        int Column;
        int SortIndex;
        bool Ascending;
        QStringList Captions;
    } clicks[] = {
        {rcCaption, rcCaption, false, {"Table", "Couch", "Bike"}},
        {rcCaption, rcCaption, true, {"Bike", "Couch", "Table"}},
        {rcCaption, rcCaption, false, {"Table", "Couch", "Bike"}},
        {rcFoundOn, rcCaption, false, {"Table", "Couch", "Bike"}},
        {rcPrice, rcPrice, false, {"Couch", "Bike", "Table"}},
    };
    for (const auto& click : clicks) {
        ClickHeader(click.Column);
        EXPECT_EQ(fViews->SortIndex(), click.SortIndex) << click.Column;
        EXPECT_EQ(fViews->SortAscending(), click.Ascending) << click.Column;
        EXPECT_EQ(Captions(), click.Captions) << click.Column;
        for (int column = 0; column < cResultsColumnCount; ++column) {
            // Exactly the sort column has an arrow; after the found-on click it stays on caption.
            EXPECT_EQ(HasSortPicture(column), column == click.SortIndex) << click.Column << " " << column;
        }
    }
    // Another click on price flips it to ascending. The two arrows must differ as images, not
    // merely both be present.
    const QPixmap descending =
        fViews->Model().headerData(rcPrice, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>();
    ClickHeader(rcPrice);
    const QPixmap ascending =
        fViews->Model().headerData(rcPrice, Qt::Horizontal, Qt::DecorationRole).value<QPixmap>();
    EXPECT_NE(descending.toImage(), ascending.toImage());
}

// Sort menu actions sort the rows and stay checked as a radio set.
TEST_F(ResultsViewsGui, SortActionsCheckExactlyOneAndSort) {
    AddThree();
    Show();
    // Price descending: 950, 300 and 120 give Couch, Bike, Table.
    fViews->actSortByPrice->trigger();
    EXPECT_EQ(Captions(), QStringList({"Couch", "Bike", "Table"}));
    // Changing only the direction re-sorts by the same column.
    fViews->actSortOrderAscending->trigger();
    EXPECT_EQ(Captions(), QStringList({"Table", "Bike", "Couch"}));
    const QList<QAction*> sortBy = {fViews->actSortByDate, fViews->actSortByCaption, fViews->actSortByPrice,
                                    fViews->actSortByLocation, fViews->actSortByCategory};
    // Exactly one sort-by action is checked at a time.
    EXPECT_EQ(std::count_if(sortBy.begin(), sortBy.end(), [](QAction* a) { return a->isChecked(); }), 1);
    EXPECT_TRUE(fViews->actSortByPrice->isChecked());
    EXPECT_TRUE(fViews->actSortOrderAscending->isChecked());
    EXPECT_FALSE(fViews->actSortOrderDescending->isChecked());
    // A search loaded into the window starts sorted by date, descending: only the state changes.
    fViews->SetSort(rcDate, false);
    EXPECT_TRUE(fViews->actSortByDate->isChecked());
    EXPECT_TRUE(fViews->actSortOrderDescending->isChecked());
    EXPECT_EQ(Captions(), QStringList({"Table", "Bike", "Couch"}));
    // Without a search only the state changes.
    fViews->SetCurrentSearch(nullptr);
    fViews->actSortByCaption->trigger();
    EXPECT_EQ(fViews->SortIndex(), rcCaption);
}

// The visible-columns dialog, driven through its check boxes, changes which header sections show
// and what is stored in the settings.
TEST_F(ResultsViewsGui, HidingAColumnAndShowingItAgainThroughTheDialog) {
    AddThree();
    Show();
    // The stored default shows the first columns; the last five start hidden.
    EXPECT_FALSE(Header().isSectionHidden(rcPrice));
    EXPECT_EQ(Header().sectionSize(rcPrice), 60);
    EXPECT_TRUE(Header().isSectionHidden(rcMileage));
    EXPECT_TRUE(Header().isSectionHidden(rcStockNumber));

    // The answerer's callback gets the modal dialog the action opens, applies aChange and closes
    // it. Answered counts the dialogs it handled, so 1 shows the action opened exactly one.
    const auto answerWith = [this](std::function<void(TformVisibleColumns&)> aChange) {
        TModalAnswerer answerer([aChange](QWidget& aDialog) {
            auto* dialog = qobject_cast<TformVisibleColumns*>(&aDialog);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Visible columns");
            aChange(*dialog);
            // Closing with the close button is what applies and stores the choice.
            dialog->btnClose->click();
        });
        fViews->actEditVisibleColumns->trigger();
        EXPECT_EQ(answerer.Answered(), 1);
    };
    answerWith([](TformVisibleColumns& aDialog) {
        EXPECT_TRUE(aDialog.CheckBox("cbPrice")->isChecked());
        EXPECT_FALSE(aDialog.CheckBox("cbMileage")->isChecked());
        // The caption box cannot be changed, so the caption column cannot be hidden.
        EXPECT_FALSE(aDialog.CheckBox("cbCaption")->isEnabled());
        aDialog.CheckBox("cbPrice")->setChecked(false);
        aDialog.CheckBox("cbMileage")->setChecked(true);
    });
    // A hidden column reports size 0; the newly shown mileage column opens at 75.
    EXPECT_TRUE(Header().isSectionHidden(rcPrice));
    EXPECT_EQ(Header().sectionSize(rcPrice), 0);
    EXPECT_FALSE(Header().isSectionHidden(rcMileage));
    EXPECT_EQ(Header().sectionSize(rcMileage), 75);
    // The setting is a list of name=true lines. An unticked box has no line, and the caption line
    // stays.
    const QStringList stored = SplitTextLines(fSettings.VisibleColumns());
    EXPECT_FALSE(stored.contains("cbPrice=true"));
    EXPECT_TRUE(stored.contains("cbMileage=true"));
    EXPECT_TRUE(stored.contains("cbCaption=true"));
    // The setting was saved: a fresh read of the settings has it.
    EXPECT_EQ(TSettings().VisibleColumns(), fSettings.VisibleColumns());

    answerWith([](TformVisibleColumns& aDialog) {
        EXPECT_FALSE(aDialog.CheckBox("cbPrice")->isChecked());
        aDialog.CheckBox("cbPrice")->setChecked(true);
    });
    // Shown again, price returns to its width of 60.
    EXPECT_FALSE(Header().isSectionHidden(rcPrice));
    EXPECT_EQ(Header().sectionSize(rcPrice), 60);
    // Shown again, the column has lost its maximum and keeps its minimum.
    Header().resizeSection(rcPrice, 90);
    EXPECT_EQ(Header().sectionSize(rcPrice), 90);
    Header().resizeSection(rcPrice, 20);
    // A request of 20 is raised to 60.
    EXPECT_EQ(Header().sectionSize(rcPrice), 60);

    // An empty stored list ticks every box; unknown lines stay.
    TformVisibleColumns dialog;
    dialog.FillFrom({});
    for (const QCheckBox* box : dialog.CheckBoxes()) {
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    // Lines are matched by box name regardless of case: both price lines go once the box is
    // unticked, while a line the dialog does not know is kept.
    QStringList lines = {"cbPrice=true", "other=1", "cbPRICE=yes"};
    dialog.CheckBox("cbPrice")->setChecked(false);
    dialog.WriteTo(lines);
    EXPECT_FALSE(lines.contains("cbPrice=true"));
    EXPECT_FALSE(lines.contains("cbPRICE=yes"));
    EXPECT_TRUE(lines.contains("other=1"));
    // Boxes still ticked by FillFrom({}) are written out, so the stock-number line is added.
    EXPECT_TRUE(lines.contains("cbStockNumber=true"));
}

// Column limits: location has a minimum of 75, icons a fixed 40, and caption a minimum of 250 that
// holds even in a narrow window.
TEST_F(ResultsViewsGui, ColumnLimitsAndStoredWidths) {
    AddThree();
    Show();
    Header().resizeSection(rcLocation, 30);
    EXPECT_EQ(Header().sectionSize(rcLocation), 75);
    Header().resizeSection(rcLocation, 300);
    EXPECT_EQ(Header().sectionSize(rcLocation), 300);
    EXPECT_EQ(Header().sectionResizeMode(rcIcons), QHeaderView::Fixed);
    EXPECT_EQ(Header().sectionSize(rcIcons), 40);
    EXPECT_GE(Header().sectionSize(rcCaption), 250);
    // Narrowing the window to 500 pushes the caption column down to its floor; processEvents lets
    // the resize and layout run.
    fViews->resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(Header().sectionSize(rcCaption), 250);

    // StoreColumnWidth writes to the settings under the list's name, so a fresh TSettings reads
    // 210.
    fViews->StoreColumnWidth(rcLocation, 210);
    EXPECT_EQ(TSettings().ColumnsSettings().GetColumnWidth(kResultsListName, rcLocation), 210);
    Header().resizeSection(rcLocation, 100);
    // Restoring puts the stored width over the 100 set just before.
    fViews->RestoreColumnWidths();
    EXPECT_EQ(Header().sectionSize(rcLocation), 210);
}

// The user's divider drags: the width is kept once, at the end of the drag, within the column's
// limits; a width set by the program (a restore, a clamp) is not stored.
TEST_F(ResultsViewsGui, ADividerDragStoresTheColumnWidthAtItsEnd) {
    // A real drag on the header: press on the divider, move halfway, release at the full distance.
    AddThree();
    Show();
    // Waits until the window is on screen, so the header has its final geometry and mouse events
    // reach it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fViews.get()));
    // The cast gives access to SectionHandleAt, which tells which column's divider a pixel belongs
    // to.
    auto* header = qobject_cast<TVExtHeaderView*>(&Header());
    ASSERT_NE(header, nullptr);
    const auto stored = [](int aColumn) {
        return TSettings().ColumnsSettings().GetColumnWidth(kResultsListName, aColumn);
    };
    // Every press, move and release is at half the header's height.
    const int y = Header().height() / 2;
    struct TCase {
        int Column;
        int Move;     // pixels the divider is dragged
        int Expected; // the width kept
    };
    const int location = Header().sectionSize(rcLocation);
    const int price = Header().sectionSize(rcPrice);
    // The cases run in order on one header. Location grows by 40, then shrinks by 500 from that
    // width and stops at its minimum of 75, then price grows by 25.
    for (const TCase& c : {TCase{rcLocation, 40, location + 40}, TCase{rcLocation, -500, 75},
                           TCase{rcPrice, 25, price + 25}}) {
        // The last pixel of the section, which must be the grab handle of this column and not of
        // the next.
        const int divider = Header().sectionViewportPosition(c.Column) + Header().sectionSize(c.Column) - 1;
        ASSERT_EQ(header->SectionHandleAt(divider), c.Column);
        QTest::mousePress(Header().viewport(), Qt::LeftButton, {}, QPoint(divider, y));
        QTest::mouseMove(Header().viewport(), QPoint(divider + c.Move / 2, y));
        // Nothing is kept while the drag goes on.
        EXPECT_NE(stored(c.Column), c.Expected);
        // The release point sets the final size, and that size is what gets stored.
        QTest::mouseRelease(Header().viewport(), Qt::LeftButton, {}, QPoint(divider + c.Move, y));
        EXPECT_EQ(Header().sectionSize(c.Column), c.Expected) << c.Column << " " << c.Move;
        EXPECT_EQ(stored(c.Column), c.Expected) << c.Column << " " << c.Move;
    }
    // A width set by code afterwards is applied but not stored: the stored width stays the 75 left
    // by the second case.
    Header().resizeSection(rcLocation, 260);
    EXPECT_EQ(stored(rcLocation), 75);
}

TEST_F(ResultsViewsGui, RowColoursOfNewAndVisitedEntries) {
    // TAd's other fields keep their defaults; only the fields set here differ between the three
    // rows.
    TAd ad;
    ad.Title = QStringLiteral("new");
    fWorld.Add(ad);
    ad.Title = QStringLiteral("visited");
    // The visited row keeps the same New value as the first row, so its visited colour shows that
    // visited wins over new.
    ad.Visited = true;
    fWorld.Add(ad);
    ad.Title = QStringLiteral("old");
    ad.Visited = false;
    ad.New = false;
    fWorld.Add(ad);
    Show();
    // Returns an invalid colour when the row has no background brush, as for the old row.
    const auto background = [this](int aRow) {
        const QVariant brush = fViews->Model().index(aRow, rcCaption).data(Qt::BackgroundRole);
        return brush.isValid() ? brush.value<QBrush>().color() : QColor();
    };
    EXPECT_EQ(background(0), ColorToQColor(cDefaultNewBackgroundColor));
    EXPECT_EQ(background(1), ColorToQColor(cDefaultVisitedBackgroundColor));
    EXPECT_FALSE(background(2).isValid());

    // The font colour of a visited row: the highlight colour unless hot or selected with focus.
    class TExposedDelegate : public TResultsListDelegate {
    public:
        using TResultsListDelegate::initStyleOption;
        using TResultsListDelegate::TResultsListDelegate;
    };
    // The subclass only makes the protected initStyleOption callable; it draws nothing here.
    TExposedDelegate delegate(*fViews->lvResults);
    const QColor highlighted = ColorToQColor(cDefaultHighlightedFontColor);
    // Row 1 is visited and row 0 is new. The visited font colour applies with no state, or when
    // selected without focus. It does not apply under the mouse, when selected in a focused list,
    // or to the new row.
    const struct {
        int Row;
        QStyle::State State;
        bool Focused;
        bool Highlighted;
    } cases[] = {
        {1, QStyle::State_None, false, true},     {1, QStyle::State_MouseOver, false, false},
        {1, QStyle::State_Selected, true, false}, {1, QStyle::State_Selected, false, true},
        {0, QStyle::State_None, false, false},
    };
    for (const auto& c : cases) {
        if (c.Focused) {
            fViews->lvResults->activateWindow();
            fViews->lvResults->setFocus();
            // Focus arrives through the window system, so the test waits for it instead of
            // assuming it at once.
            ASSERT_TRUE(WaitFor([this] { return fViews->lvResults->hasFocus(); }, 2s));
        } else {
            fViews->lvResults->clearFocus();
        }
        // initFrom takes the list's palette; the state is then forced before the delegate fills in
        // the rest for the cell.
        QStyleOptionViewItem option;
        option.initFrom(fViews->lvResults);
        option.state = c.State;
        delegate.initStyleOption(&option, fViews->Model().index(c.Row, rcCaption));
        EXPECT_EQ(option.palette.color(QPalette::Text) == highlighted, c.Highlighted)
            << c.Row << " " << c.State;
    }
}

TEST_F(ResultsViewsGui, SelectionChecksEntriesAndTheLabelCountsThem) {
    AddThree();
    Show();
    EXPECT_EQ(fViews->lblResultsCount->text(), "Results (3) ");
    // Counts ResultSelected signals; every click here must ask for focus.
    int previews = 0;
    QObject::connect(fViews.get(), &TResultsViews::ResultSelected, [&previews](bool aTakeFocus) {
        EXPECT_TRUE(aTakeFocus);
        ++previews;
    });
    // A plain click selects the row and checks its entry; the label adds the selected count.
    ClickRow(0);
    EXPECT_TRUE(fWorld.Entries[0]->GetChecked());
    EXPECT_EQ(fViews->lblResultsCount->text(), "Results (3) (1 selected) ");
    // Ctrl+click adds row 2 and keeps row 0, giving two marks.
    ClickRow(2, Qt::ControlModifier);
    EXPECT_TRUE(fWorld.Entries[0]->GetChecked());
    EXPECT_TRUE(fWorld.Entries[2]->GetChecked());
    EXPECT_EQ(fViews->Selection().Count(), 2);
    EXPECT_EQ(fViews->lblResultsCount->text(), "Results (3) (2 selected) ");
    // The selected entry stays row 0, the first one chosen, not the row clicked last.
    EXPECT_EQ(fViews->ViewHelper().GetSelectedEntry(), fWorld.Entries[0]);
    // At least one signal per click; more are allowed.
    EXPECT_GE(previews, 2);
    // Another row alone: the others lose their marks.
    ClickRow(1);
    EXPECT_FALSE(fWorld.Entries[0]->GetChecked());
    EXPECT_TRUE(fWorld.Entries[1]->GetChecked());
    EXPECT_FALSE(fWorld.Entries[2]->GetChecked());
    // The last selected entry is the row of the latest plain click.
    EXPECT_EQ(fViews->Selection().GetLastSelected(), fWorld.Entries[1]);
    // The favourites view says so.
    fViews->SetShowingFavourites(true);
    EXPECT_EQ(fViews->lblResultsCount->text(), "Favorites (3) (1 selected) ");
}

// Clicks in the check-mark area toggle one entry's mark without changing which rows are selected;
// Space does the same for the current row.
TEST_F(ResultsViewsGui, CheckAreaAndSpaceToggleTheMark) {
    AddThree();
    Show();
    ClickRow(0);
    ASSERT_TRUE(fWorld.Entries[0]->GetChecked());
    // The check-mark area, 5 to 19 pixels from the list's left edge: the mark alone changes.
    const int rowY = RowPoint(2, rcIcons).y();
    const auto clickAt = [this, rowY](int aFromLeft) {
        const QPoint inList(aFromLeft, 0);
        // x is given from the list's left edge and mapped into the viewport, whose origin is inset
        // by the frame.
        const int x = fViews->lvResults->viewport()->mapFrom(fViews->lvResults, inList).x();
        QTest::mouseClick(fViews->lvResults->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, rowY));
    };
    // 12 is inside the area: row 2 gets a mark while row 0 keeps its own, and the model reports it
    // through CheckedRole.
    clickAt(12);
    EXPECT_TRUE(fWorld.Entries[2]->GetChecked());
    EXPECT_TRUE(fWorld.Entries[0]->GetChecked());
    EXPECT_EQ(fViews->lblResultsCount->text(), "Results (3) (2 selected) ");
    EXPECT_TRUE(fViews->Model().index(2, rcIcons).data(TResultsModel::CheckedRole).toBool());
    // 19 is still inside the area, so a second click there removes the mark.
    clickAt(19);
    EXPECT_FALSE(fWorld.Entries[2]->GetChecked());
    EXPECT_EQ(fViews->Selection().Count(), 1);
    // Outside the area the click selects the row.
    clickAt(30);
    EXPECT_TRUE(fWorld.Entries[2]->GetChecked());
    EXPECT_FALSE(fWorld.Entries[0]->GetChecked());

    // Space on the selected row toggles its mark and previews without taking the focus.
    bool tookFocus = true;
    // tookFocus starts true, so only a signal carrying false lets the check below pass.
    QObject::connect(fViews.get(), &TResultsViews::ResultSelected,
                     [&tookFocus](bool aTakeFocus) { tookFocus = aTakeFocus; });
    fViews->lvResults->setFocus();
    // Space removes row 2's mark while the list still selects the row, so the mark count and the
    // view's selection now differ.
    QTest::keyClick(fViews->lvResults, Qt::Key_Space);
    EXPECT_FALSE(fWorld.Entries[2]->GetChecked());
    EXPECT_FALSE(tookFocus);
    EXPECT_EQ(fViews->Selection().Count(), 0);
    EXPECT_EQ(fViews->lvResults->selectionModel()->selectedRows().size(), 1);
    // A second Space puts the mark back.
    QTest::keyClick(fViews->lvResults, Qt::Key_Space);
    EXPECT_TRUE(fWorld.Entries[2]->GetChecked());
    // With Ctrl, Space is the list's own selection key: the row leaves the selection and so loses
    // its mark, once, not twice.
    QTest::keyClick(fViews->lvResults, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(fViews->lvResults->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(fWorld.Entries[2]->GetChecked());
    EXPECT_EQ(fViews->Selection().Count(), 0);
}

TEST_F(ResultsViewsGui, DeleteKeyChecksTheRowThatTakesTheDeletedOnesPlace) {
    AddThree();
    Show();
    // The delete action of the selection: the one checked entry leaves the search and the list.
    int deletes = 0;
    // Under the search's lock, each checked entry is deleted from the search and erased from the
    // world's list. The list is then shown again and the row count cut to the filter's count;
    // returning true reports the delete as done.
    fViews->SetDeleteAction([this, &deletes] {
        ++deletes;
        const TVLock lock(fWorld.Search->CriticalSection());
        std::erase_if(fWorld.Entries, [this](const IEntryPtr& aEntry) {
            if (aEntry->GetChecked()) {
                fWorld.Search->DeleteResult(aEntry, true);
                return true;
            }
            return false;
        });
        fWorld.Show();
        fViews->ViewHelper().SetItemCount(fWorld.Search->Filter().ResultsCount());
        return true;
    });
    // Kept before the delete, since row indices shift once Bike goes.
    const IEntryPtr bike = fWorld.Entries[1];
    const IEntryPtr table = fWorld.Entries[2];
    ClickRow(1);
    ASSERT_TRUE(bike->GetChecked());
    fViews->lvResults->setFocus();
    // Delete calls the action once; Table moves up into row 1, Bike's place.
    QTest::keyClick(fViews->lvResults, Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(Captions(), QStringList({"Couch", "Table"}));
    EXPECT_TRUE(fWorld.Search->DeletedResults().Contains(bike->GetLink()));
    // The queued step posts Space to the list: the row now in the deleted one's place is checked.
    EXPECT_TRUE(WaitFor([&table] { return table->GetChecked(); }, 5s));
    // Only Table is marked afterwards; Couch stays unmarked.
    EXPECT_EQ(fViews->Selection().Count(), 1);
    EXPECT_EQ(fViews->lblResultsCount->text(), "Results (2) (1 selected) ");
    EXPECT_FALSE(fWorld.Entries[0]->GetChecked());

    // Two checked rows deleted: nothing is checked afterwards.
    ClickRow(0);
    // Ctrl+click leaves both rows marked, so the action removes both.
    ClickRow(1, Qt::ControlModifier);
    QTest::keyClick(fViews->lvResults, Qt::Key_Delete);
    EXPECT_EQ(fViews->Model().rowCount(), 0);
    // Gives any queued step time to run; with no row left, nothing may end up marked.
    QTest::qWait(50);
    EXPECT_EQ(fViews->Selection().Count(), 0);
}

// Opening results by double-click, in the list and in the grid.
TEST_F(ResultsViewsGui, DoubleClickOpensTheResultAndMarksItVisited) {
    AddThree();
    TAd local;
    local.Title = QStringLiteral("Local file");
    // A file: link, which the views must not pass on to the window.
    local.Link = QStringLiteral("file:///etc/passwd");
    fWorld.Add(local);
    Show();
    int opened = 0;
    // ResultOpened fires for each result actually opened.
    QObject::connect(fViews.get(), &TResultsViews::ResultOpened, [&opened] { ++opened; });
    // A double-click on row 1 opens its link through the window, marks the entry visited and emits
    // once.
    QTest::mouseDClick(fViews->lvResults->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(1, rcCaption));
    EXPECT_EQ(fWindow.Opened, QStringList({fWorld.Entries[1]->GetLink()}));
    EXPECT_TRUE(fWorld.Entries[1]->GetVisited());
    EXPECT_EQ(opened, 1);
    // An ad's link that is not a web address is never handed on.
    QTest::mouseDClick(fViews->lvResults->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(3, rcCaption));
    // Row 3, the file: link, adds nothing.
    EXPECT_EQ(fWindow.Opened.size(), 1);
    // The grid opens its current cell.
    fViews->ShowThumbnails(true);
    // The grid has one column, so index(0, 0) is the first result.
    const QModelIndex first = fViews->Model().index(0, 0);
    // Making it current first ensures the double-click opens row 0.
    fViews->rkvThumbnailedResults->setCurrentIndex(first);
    QTest::mouseDClick(fViews->rkvThumbnailedResults->viewport(), Qt::LeftButton, Qt::NoModifier,
                       fViews->rkvThumbnailedResults->visualRect(first).center());
    EXPECT_EQ(fWindow.Opened.size(), 2);
    EXPECT_TRUE(fWorld.Entries[0]->GetVisited());
    // Once the window closes nothing happens.
    fViews->SetExitting(true);
    // While exiting, the same double-click opens nothing.
    QTest::mouseDClick(fViews->rkvThumbnailedResults->viewport(), Qt::LeftButton, Qt::NoModifier,
                       fViews->rkvThumbnailedResults->visualRect(first).center());
    EXPECT_EQ(fWindow.Opened.size(), 2);
}

// Switching between list and grid.
TEST_F(ResultsViewsGui, ViewSwitchIsRememberedAndClearsTheSelection) {
    AddThree();
    Show();
    ClickRow(0);
    // The thumbnails action shows the grid, hides the list and stores the choice. It also empties
    // the list's selection along with every mark.
    fViews->actResultsViewAsThumbs->trigger();
    EXPECT_TRUE(fViews->rkvThumbnailedResults->isVisible());
    EXPECT_FALSE(fViews->lvResults->isVisible());
    EXPECT_TRUE(fSettings.ResultsAsThumbnails());
    EXPECT_TRUE(TSettings().ResultsAsThumbnails());
    EXPECT_TRUE(fViews->lvResults->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(fWorld.Entries[0]->GetChecked());
    // Grid selection: the selected cells are checked, the current cell is the selected entry.
    QTest::mouseClick(fViews->rkvThumbnailedResults->viewport(), Qt::LeftButton, Qt::NoModifier,
                      fViews->rkvThumbnailedResults->visualRect(fViews->Model().index(1, 0)).center());
    // A grid click checks the clicked cell's entry and makes it the selected entry.
    EXPECT_TRUE(fWorld.Entries[1]->GetChecked());
    EXPECT_EQ(fViews->ViewHelper().GetSelectedEntry(), fWorld.Entries[1]);
    EXPECT_TRUE(fViews->ViewHelper().HasSelected());
    // Ctrl+click adds row 2, giving two marks.
    QTest::mouseClick(fViews->rkvThumbnailedResults->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      fViews->rkvThumbnailedResults->visualRect(fViews->Model().index(2, 0)).center());
    EXPECT_EQ(fViews->Selection().Count(), 2);
    // Keeps only the last clicked entry, row 2, checked.
    fViews->ViewHelper().LeaveOnlyLastSelectedInSelection();
    EXPECT_EQ(fViews->Selection().Count(), 1);
    EXPECT_TRUE(fWorld.Entries[2]->GetChecked());
    // The helper reports the width of the view now shown.
    EXPECT_EQ(fViews->ViewHelper().Width(), fViews->rkvThumbnailedResults->width());

    // Back to the list; the setting follows.
    fViews->actResultsViewAsList->trigger();
    EXPECT_TRUE(fViews->lvResults->isVisible());
    EXPECT_FALSE(fSettings.ResultsAsThumbnails());
    // A new window starts with the view the setting names.
    fSettings.SetResultsAsThumbnails(true);
    // A new views object that is never shown; isHidden is used because isVisible is false for any
    // widget not yet shown.
    TResultsViews again(&fSettings, nullptr);
    EXPECT_FALSE(again.rkvThumbnailedResults->isHidden());
    EXPECT_TRUE(again.lvResults->isHidden());
    EXPECT_TRUE(again.actResultsViewAsThumbs->isChecked());
}

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
    // Counts every paint event of aWidget from the moment it is built.
    explicit TPaintCounter(QWidget& aWidget) { aWidget.installEventFilter(this); }
    int Paints = 0;

protected:
    // Returns false, so the widget still paints as usual.
    bool eventFilter(QObject*, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::Paint) {
            ++Paints;
        }
        return false;
    }
};

TEST_F(ResultsViewsGui, AReplySentFromAnotherThreadRepaintsTheViewShown) {
    AddThree();
    Show();
    // Flushes paints left over from showing, so only paints after the reply are counted.
    QApplication::processEvents();
    TPaintCounter paints(*fViews->lvResults->viewport());
    // OnEntryReplied runs on another thread, which is joined before waiting; the repaint must then
    // arrive through the event loop within 5 seconds.
    std::thread replier([this] { fViews->OnEntryReplied(); });
    replier.join();
    EXPECT_TRUE(WaitFor([&paints] { return paints.Paints > 0; }, 5s));
}

TEST_F(ResultsViewsGui, ViewHelperAnswersWhichSearchItShows) {
    AddThree();
    Show();
    // A search never given to the views.
    const auto other = TSearch::Create(nullptr);
    // True only for the search being shown.
    EXPECT_TRUE(fViews->ViewHelper().ShowsSearch(*fWorld.Search));
    EXPECT_FALSE(fViews->ViewHelper().ShowsSearch(*other));
    // Searches keep the helper after the views are gone and may still ask.
    const std::shared_ptr<TViewHelper> kept = fViews->ViewHelperPtr();
    // The views are destroyed while the helper lives on through the shared pointer. It then
    // answers false for every search, including the one it showed.
    fViews.reset();
    EXPECT_FALSE(kept->ShowsSearch(*other));
    EXPECT_FALSE(kept->ShowsSearch(*fWorld.Search));
}

// The list draws its cell texts from layouts it keeps. Each must give exactly the pixels that
// QPainter::drawText gives the text elided to its cell: for every alignment, at its own width, one
// pixel short of it and in no room at all, when drawn again from the store, after the font changes,
// and once the store has been emptied at its limit. Texts of more than one line, with tabs or
// written right to left take drawText itself.
TEST(ResultsCellTexts, DrawTheSamePixelsAsDrawText) {
    // Long enough to be elided in narrow cells; its full width gives the exact-fit and one-short
    // cases.
    const QString caption = QStringLiteral("2003 Honda Civic LX, one owner, clean title #12345");
    QFont font = QApplication::font();
    const int captionWidth = QFontMetrics(font).horizontalAdvance(caption);
    constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
    constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
    struct TCase {
        const char* Name;
        QString Text;
        Qt::Alignment Alignment;
        int Width;
        int Height;
    };
    // Cells cover each alignment, odd heights, elision, exact fit, zero width and a cell lower
    // than a line. Texts cover several scripts, right-to-left, a tab and a line separator.
    const TCase cases[] = {
        {"left", QStringLiteral("Boston - Back Bay"), kLeft, 200, 20},
        {"right, an odd height", QStringLiteral("1,250.25"), kRight, 80, 19},
        {"centred", QStringLiteral("yes"), kCentre, 41, 20},
        {"elided", caption, kLeft, 90, 20},
        {"elided, right", caption, kRight, 90, 20},
        {"exactly its width", caption, kLeft, captionWidth, 20},
        {"one pixel short", caption, kLeft, captionWidth - 1, 20},
        {"no room", caption, kLeft, 0, 20},
        {"lower than its line", caption, kLeft, 400, 6},
        {"empty", QString(), kLeft, 50, 20},
        {"trailing spaces", QStringLiteral("Lamp   "), kRight, 100, 20},
        {"several scripts", QStringLiteral("Sofa \u2013 \u0434\u0438\u0432\u0430\u043d \u6c99\u53d1"), kLeft,
         150, 20},
        {"right to left", QStringLiteral("\u05e1\u05e4\u05d4 \u05dc\u05de\u05db\u05d9\u05e8\u05d4"), kLeft,
         120, 20},
        {"a tab", QStringLiteral("Bike\tred"), kLeft, 100, 20},
        {"two lines", QStringLiteral("Bike") + QChar(QChar::LineSeparator) + QStringLiteral("red"), kLeft,
         100, 20},
    };
    // Draws onto a fresh white 460x40 image, large enough for every cell, so two images can be
    // compared pixel for pixel.
    const auto paint = [](const auto& aDraw) {
        QImage image(460, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        aDraw(painter);
        return image;
    };
    // One store serves every check, so texts laid out earlier, in other fonts or sizes, are in it
    // when a later check draws.
    TCellTexts texts;
    const auto check = [&](const TCase& c, const QFont& aFont, const char* aWhen) {
        // The cell is offset from the image's corner, so any position rounding shows in the
        // comparison.
        const QRect cell(7, 5, c.Width, c.Height);
        const QImage expected = paint([&](QPainter& aPainter) {
            aPainter.setFont(aFont);
            aPainter.setPen(Qt::darkBlue);
            // The reference: elide to the cell width, then draw as a single line with the cell's
            // alignment.
            aPainter.drawText(cell, static_cast<int>(c.Alignment) | Qt::TextSingleLine,
                              aPainter.fontMetrics().elidedText(c.Text, Qt::ElideRight, cell.width()));
        });
        const QImage drawn = paint([&](QPainter& aPainter) {
            aPainter.setFont(aFont);
            aPainter.setPen(Qt::darkBlue);
            // The same text drawn through the store, with the same font metrics and elide mode.
            texts.Draw(aPainter, cell, c.Alignment, c.Text, aPainter.fontMetrics(), Qt::ElideRight);
        });
        EXPECT_EQ(drawn, expected) << c.Name << ", " << aWhen;
    };
    for (const TCase& c : cases) {
        // The first draw adds the layout to the store; the second must come from it and still
        // match.
        check(c, font, "first");
        check(c, font, "from the store");
    }
    // Other sizes give lines of a fractional height and width, which drawText does not round.
    const auto otherFont = [&](qreal aPointSize, bool aBold, bool aItalic) {
        QFont other = QApplication::font();
        other.setPointSizeF(aPointSize);
        other.setBold(aBold);
        other.setItalic(aItalic);
        return other;
    };
    // Sizes of 8.5 and 13.25 points, and italic and bold variants, meet texts already stored under
    // the default font; a layout reused across fonts would give other pixels.
    for (const QFont& other :
         {otherFont(8.5, false, false), otherFont(11, false, true), otherFont(13.25, true, false)}) {
        for (const TCase& c : cases) {
            check(c, other, "in another font");
        }
    }
    // The font is made bold and 3 points larger, then the same texts are checked again.
    font.setBold(true);
    font.setPointSize(font.pointSize() + 3);
    for (const TCase& c : cases) {
        check(c, font, "in another font");
    }
    QImage scratch(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    painter.setFont(font);
    // Five more distinct texts than the store holds, drawn into a scratch image, push the store
    // past its limit.
    for (int i = 0; i < TCellTexts::cMaxTexts + 5; ++i) {
        texts.Draw(painter, QRect(0, 0, 10, 10), kLeft, QString::number(i), painter.fontMetrics(),
                   Qt::ElideRight);
    }
    // The store never holds more than its limit.
    EXPECT_LE(texts.Count(), TCellTexts::cMaxTexts);
    // Drawing must still match once the store has been emptied and refilled.
    for (const TCase& c : cases) {
        check(c, font, "past the store's limit");
    }
}

// Only web addresses, and mail links when allowed, reach the desktop.
TEST(ExternalUrlGui, OnlyWebAddressesAndAllowedMailReachTheDesktop) {
    TUrlRecorder recorder;
    for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "ftp"}) {
        // Every scheme tried goes to the recorder, so nothing reaches a real browser or mail
        // program and each call is counted.
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "Open");
    }
    // Uppercase schemes are accepted. A scheme with no host, a relative path, and file, javascript
    // and ftp links are refused; mailto passes only when AllowMail is set.
    const struct {
        const char* Url;
        bool AllowMail;
        bool Opened;
    } cases[] = {
        {"http://newyork.craigslist.org/brk/5001.html", false, true},
        {"HTTPS://example.org/a?b=c", false, true},
        {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},
        {"ftp://example.org/x", false, false},
        {"http://", false, false},
        {"mailto:someone@example.org", false, false},
        {"mailto:someone@example.org", true, true},
        {"/brk/5001.html", false, false},
    };
    for (const auto& c : cases) {
        const qsizetype before = recorder.Opened.size();
        // The return value must say whether the address was handed on, and the recorder must see
        // exactly one call when it was.
        EXPECT_EQ(OpenExternalUrl(QString::fromLatin1(c.Url), c.AllowMail), c.Opened) << c.Url;
        EXPECT_EQ(recorder.Opened.size() - before, c.Opened ? 1 : 0) << c.Url;
    }
    // The handlers are removed, so later tests see the desktop's own behaviour.
    for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "ftp"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

#include "tst_ResultsViewsGui.moc"
