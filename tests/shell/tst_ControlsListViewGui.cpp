// The report list that reports column resizing: a real header drag off-screen, and the rules that
// turn a header notification into (column, width).
#include "GuiTestSupport.h"
#include "uVExtListView.h"

#include <QFrame>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// (event, column, width) as the list reported them.
struct TResizeLog {
    // One "name column width" string per call, in the order the list made the calls.
    QStringList Events;
    TLVColumnResizeEvent Note(const QString& aName) {
        // Each handler captures the log by pointer and tags its lines with aName, so begin, track
        // and end calls can be told apart.
        return [this, aName](QObject*, int aColumn, int aWidth) {
            Events << QStringLiteral("%1 %2 %3").arg(aName).arg(aColumn).arg(aWidth);
        };
    }
};

class VExtListViewGui : public ::testing::Test {
protected:
    void SetUp() override {
        fModel.setHorizontalHeaderLabels(
            {QStringLiteral("Date"), QStringLiteral("Title"), QStringLiteral("Price")});
        for (int row = 0; row < 4; ++row) {
            fModel.appendRow({new TVExtListItem(QStringLiteral("2024-05-0%1").arg(row + 1)),
                              new TVExtListItem(QStringLiteral("Item %1").arg(row)),
                              new TVExtListItem(QStringLiteral("$%1").arg(row * 100))});
        }
        fList.setObjectName(QStringLiteral("lvResults"));
        fList.setModel(&fModel);
        fList.resize(420, 160);
        // With widths of 100, 150 and 80, the dividers sit at x 100, 250 and 330 in header
        // coordinates.
        fList.header()->resizeSection(0, 100);
        fList.header()->resizeSection(1, 150);
        fList.header()->resizeSection(2, 80);
        fList.SetOnBeginColumnResize(fLog.Note(QStringLiteral("begin")));
        fList.SetOnColumnResize(fLog.Note(QStringLiteral("track")));
        fList.SetOnEndColumnResize(fLog.Note(QStringLiteral("end")));
        fList.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fList));
    }

    // QHeaderView is a scroll area, so its mouse events arrive on the viewport; the tests press
    // and move there.
    QWidget* HeaderArea() { return fList.header()->viewport(); }
    // The line drawn during a drag is found by its object name; the test only expects it once a
    // move has happened.
    QFrame* Line() { return fList.findChild<QFrame*>(QStringLiteral("resizeLine")); }

    QStandardItemModel fModel;
    TVExtListView fList;
    TResizeLog fLog;
};

} // namespace

TEST_F(VExtListViewGui, DividerDragMovesALineAndResizesOnceAtTheEnd) {
    const int y = fList.header()->height() / 2;
    // The divider at the end of "Title" (100 + 150).
    const int divider = 248;
    // x 248 is two pixels short of 250 and still counts as the handle of section 1.
    ASSERT_EQ(fList.ExtHeader()->SectionHandleAt(divider), 1);
    QTest::mousePress(HeaderArea(), Qt::LeftButton, {}, QPoint(divider, y));
    // A move of 30 proposes 150 + 30 = 180; this is logged as "track 1 180" while the section
    // itself stays 150.
    QTest::mouseMove(HeaderArea(), QPoint(divider + 30, y));
    // The column keeps its width while the line follows the pointer.
    EXPECT_EQ(fList.header()->sectionSize(1), 150);
    ASSERT_NE(Line(), nullptr);
    EXPECT_TRUE(Line()->isVisible());
    SaveScreenshot(fList, QStringLiteral("VExtListView-dragging"));
    QTest::mouseMove(HeaderArea(), QPoint(divider + 50, y));
    QTest::mouseRelease(HeaderArea(), Qt::LeftButton, {}, QPoint(divider + 50, y));

    // Only the release applies the width: 150 + 50 = 200. The release at the same point as the
    // last move adds no extra track line.
    EXPECT_EQ(fList.header()->sectionSize(1), 200);
    EXPECT_FALSE(Line()->isVisible());
    EXPECT_EQ(fLog.Events, QStringList({"begin 1 150", "track 1 180", "track 1 200", "end 1 200"}));

    // A drag to the left stops at the header's smallest section.
    fLog.Events.clear();
    const int minimum = fList.header()->minimumSectionSize();
    QTest::mousePress(HeaderArea(), Qt::LeftButton, {}, QPoint(98, y));
    // Released at x 0 with no move in between, the width would be 100 - 98 = 2. It is clamped to
    // minimumSectionSize, and no track line is logged.
    QTest::mouseRelease(HeaderArea(), Qt::LeftButton, {}, QPoint(0, y));
    EXPECT_EQ(fLog.Events,
              QStringList({QStringLiteral("begin 0 100"), QStringLiteral("end 0 %1").arg(minimum)}));
}

TEST_F(VExtListViewGui, PressesAwayFromADividerOrOnAFixedColumnReportNothing) {
    const int y = fList.header()->height() / 2;
    // The middle of "Title".
    QTest::mouseClick(HeaderArea(), Qt::LeftButton, {}, QPoint(170, y));
    fList.header()->setSectionResizeMode(0, QHeaderView::Fixed);
    // Column 0 is Fixed, so a press on its divider and a drag of 42 pixels report nothing and
    // leave the width at 100.
    QTest::mousePress(HeaderArea(), Qt::LeftButton, {}, QPoint(98, y));
    QTest::mouseRelease(HeaderArea(), Qt::LeftButton, {}, QPoint(140, y));
    EXPECT_TRUE(fLog.Events.isEmpty()) << fLog.Events.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(fList.header()->sectionSize(0), 100);
}

TEST_F(VExtListViewGui, NotificationsWithoutWidthOrWithAStrangeItem) {
    struct TCase {
        THeaderNotification Notification;
        const char* Expected;
    };
    const TCase cases[] = {
        {{THeaderNotifyCode::BeginTrack, 2, std::nullopt}, "begin 2 -1"},
        {{THeaderNotifyCode::Track, 0, 77}, "track 0 77"},
        {{THeaderNotifyCode::EndTrack, 1, std::nullopt}, "end 1 -1"},
        // An item the list does not have: no column.
        {{THeaderNotifyCode::EndTrack, 7, 40}, "end -1 40"},
    };
    for (const TCase& c : cases) {
        fLog.Events.clear();
        fList.HeaderNotify(c.Notification);
        EXPECT_EQ(fLog.Events, QStringList(QString::fromLatin1(c.Expected)));
    }

    // Two columns with one caption: the notified one is taken, not the first.
    fModel.setHorizontalHeaderItem(2, new QStandardItem(QStringLiteral("Date")));
    fLog.Events.clear();
    // Columns 0 and 2 now share the caption "Date". Item 2 still reports column 2.
    fList.HeaderNotify({THeaderNotifyCode::Track, 2, 10});
    EXPECT_EQ(fLog.Events, QStringList(QStringLiteral("track 2 10")));

    // A caption longer than the text the header hands out matches no column.
    fModel.setHorizontalHeaderItem(1, new QStandardItem(QString(300, QLatin1Char('x'))));
    fLog.Events.clear();
    fList.HeaderNotify({THeaderNotifyCode::Track, 1, 10});
    EXPECT_EQ(fLog.Events, QStringList(QStringLiteral("track -1 10")));
}

TEST_F(VExtListViewGui, ColumnsByCaptionAndItemsWithTheirCompanion) {
    // The caption lookup ignores case, and -1 means no column has that caption.
    EXPECT_EQ(GetListViewColumnByCaption(fList, QStringLiteral("price")), 2);
    EXPECT_EQ(GetListViewColumnByCaption(fList, QStringLiteral("TITLE")), 1);
    EXPECT_EQ(GetListViewColumnByCaption(fList, QStringLiteral("Location")), -1);

    auto companion = std::make_shared<int>(42);
    const TVExtListItem item(QStringLiteral("row"), companion);
    // The item holds one reference to the companion, so the count is 2. The clone shares the same
    // companion, which gives 3 and the same IntfData().
    EXPECT_EQ(companion.use_count(), 2);
    // The clone is in no model, so the unique_ptr owns it.
    std::unique_ptr<QStandardItem> copy(item.clone());
    auto* extCopy = dynamic_cast<TVExtListItem*>(copy.get());
    ASSERT_NE(extCopy, nullptr);
    EXPECT_EQ(extCopy->text(), QStringLiteral("row"));
    EXPECT_EQ(extCopy->IntfData(), item.IntfData());
    EXPECT_EQ(companion.use_count(), 3);
}
