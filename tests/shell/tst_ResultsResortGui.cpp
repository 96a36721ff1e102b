// The results views keep the highlight on the ads the user chose when the rows are re-sorted: in
// the list and in the grid, through the sort commands and a header click, with one and with two
// ads selected. The check marks and the details pane follow the highlight, so they agree.
#include "GuiTestSupport.h"
#include "ResultsTestSupport.h"
#include "uResultsColumns.h"
#include "uResultsListView.h"
#include "uResultsViews.h"
#include "uSettings.h"
#include "uThumbnailsView.h"

#include <QAction>
#include <QItemSelectionModel>
#include <gtest/gtest.h>

using resultstest::TAd;
using resultstest::TResultsWorld;

namespace {

class ResultsResortGui : public ::testing::Test {
protected:
    void SetUp() override {
        fSettings.SetResultsAsThumbnails(false);
        fViews = std::make_unique<TResultsViews>(&fSettings, nullptr);
        fViews->resize(1100, 420);
        fViews->show();
        for (const auto& [title, price] : {std::pair{"Couch", 950.0}, {"Bike", 300.0}, {"Table", 120.0}}) {
            TAd ad;
            ad.Title = QString::fromLatin1(title);
            ad.Price = price;
            ad.New = false;
            ad.Link = QStringLiteral("http://newyork.craigslist.org/brk/%1.html").arg(fNextId++);
            fWorld.Add(ad);
        }
        fWorld.Show();
        fViews->SetCurrentSearch(fWorld.Search);
        fViews->actSortByPrice->trigger(); // Couch, Bike, Table
    }
    void TearDown() override { fViews.reset(); }

    // Selects the rows aRows of aView as a user would (the first one current).
    void Select(QAbstractItemView& aView, const QList<int>& aRows) {
        aView.setCurrentIndex(fViews->Model().index(aRows.first(), rcCaption));
        QItemSelection selection;
        for (const int row : aRows) {
            selection.select(fViews->Model().index(row, 0), fViews->Model().index(row, rcCaption));
        }
        aView.selectionModel()->select(selection,
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QStringList SelectedCaptions(QAbstractItemView& aView) const {
        QList<int> rows;
        for (const QModelIndex& index : aView.selectionModel()->selectedIndexes()) {
            if (!rows.contains(index.row())) {
                rows << index.row();
            }
        }
        std::sort(rows.begin(), rows.end());
        QStringList captions;
        for (const int row : rows) {
            captions << fViews->Model().index(row, rcCaption).data().toString();
        }
        return captions;
    }
    QString CurrentCaption(QAbstractItemView& aView) const {
        return fViews->Model().index(aView.currentIndex().row(), rcCaption).data().toString();
    }

    int fNextId = 5001;
    TSettings fSettings;
    TResultsWorld fWorld{QDate(2026, 1, 15), nullptr};
    std::unique_ptr<TResultsViews> fViews;
};

} // namespace

TEST_F(ResultsResortGui, TheHighlightStaysOnTheChosenAdsInTheList) {
    QAbstractItemView& list = *fViews->lvResults;
    Select(list, {0}); // Couch
    ASSERT_EQ(fViews->ViewHelper().GetSelectedEntry()->GetName(), "Couch");
    fViews->actSortOrderAscending->trigger(); // Table, Bike, Couch
    EXPECT_EQ(SelectedCaptions(list), QStringList({"Couch"}));
    EXPECT_EQ(list.selectionModel()->selectedRows().value(0).row(), 2);
    EXPECT_EQ(CurrentCaption(list), "Couch");
    EXPECT_EQ(fViews->ViewHelper().GetSelectedEntry()->GetName(), "Couch");
    EXPECT_TRUE(fWorld.Entries[0]->GetChecked());
    EXPECT_FALSE(fWorld.Entries[2]->GetChecked());

    // Two ads, then a header click that sorts by caption: Bike, Couch, Table.
    Select(list, {0, 1}); // Table, Bike
    fViews->HeaderClick(rcCaption);
    fViews->HeaderClick(rcCaption); // ascending
    EXPECT_EQ(SelectedCaptions(list), QStringList({"Bike", "Table"}));
    EXPECT_EQ(CurrentCaption(list), "Table");
    EXPECT_EQ(fViews->Selection().Count(), 2);
}

TEST_F(ResultsResortGui, TheHighlightStaysOnTheChosenAdInTheGrid) {
    fViews->ShowThumbnails(true);
    QAbstractItemView& grid = *fViews->rkvThumbnailedResults;
    grid.setCurrentIndex(fViews->Model().index(2, 0)); // Table
    grid.selectionModel()->select(fViews->Model().index(2, 0), QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(fViews->ViewHelper().GetSelectedEntry()->GetName(), "Table");
    fViews->actSortOrderAscending->trigger(); // Table first
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(SelectedCaptions(grid), QStringList({"Table"}));
    EXPECT_EQ(fViews->ViewHelper().GetSelectedEntry()->GetName(), "Table");
}
