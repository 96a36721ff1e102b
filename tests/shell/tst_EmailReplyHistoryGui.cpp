// The reply history window over a real history: newest first, the day and campaign filter, the
// selected mail's body, and deleting records.
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "fEmailReplyHistory.h"
#include "uEmailReplyHistory.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QDate kDay(2026, 3, 10);

// Reads column 3 of each top-level row, top to bottom. Tests compare the result with expected
// lists to check both which records are shown and their order.
QStringList Subjects(const TformEmailReplyHistory& aWindow) {
    QStringList subjects;
    for (int row = 0; row < aWindow.lvHistory->topLevelItemCount(); ++row) {
        subjects << aWindow.lvHistory->topLevelItem(row)->text(3);
    }
    return subjects;
}

// The body is always "Body of " plus the subject, which lets a test derive the expected body from
// the subject alone. Sender and recipient are fixed, and campaign and ad URL default to "Bikes"
// and one URL.
void Add(TEmailReplyHistory& aHistory, const QDateTime& aTime, const QString& aSubject,
         const QString& aCampaign = QStringLiteral("Bikes"),
         const QString& aAdUrl = QStringLiteral("http://ad.example/1")) {
    aHistory.Add(aTime, QStringLiteral("me@example.com"), QStringLiteral("seller@example.com"), aSubject,
                 QStringLiteral("Body of ") + aSubject, aCampaign, aAdUrl);
}

} // namespace

// 10001 records are made, one second apart from 01:00. Only 10000 are expected, newest first: row
// 0 is "10000" and row 9999 is "1", so the oldest record "0" is the one left out.
TEST(EmailReplyHistoryGui, ShowsTheTenThousandNewestOfMoreNewestFirst) {
    TEmailReplyHistory history;
    const QDateTime start(kDay, QTime(1, 0));
    // The `<=` is what makes 10001 records, one more than the list is expected to hold.
    for (int i = 0; i <= 10000; ++i) {
        Add(history, start.addSecs(i), QString::number(i));
    }
    TformEmailReplyHistory window(nullptr, history);
    // Prepare at 23:00 on the same day. With records present, the from-date box is expected to be
    // checked and set to that day.
    window.Prepare(QDateTime(kDay, QTime(23, 0)));
    EXPECT_TRUE(window.cbFromDate->isChecked());
    EXPECT_EQ(window.dtpFromDate->date(), kDay);
    ASSERT_EQ(window.lvHistory->topLevelItemCount(), 10000);
    EXPECT_EQ(window.gbMessages->title(), QStringLiteral("Messages (10000)"));
    EXPECT_EQ(window.lvHistory->topLevelItem(0)->text(3), QStringLiteral("10000"));
    EXPECT_EQ(window.lvHistory->topLevelItem(9999)->text(3), QStringLiteral("1"));
    // Columns 1, 4 and 5 are expected to hold the sender, campaign and ad URL.
    EXPECT_EQ(window.lvHistory->topLevelItem(0)->text(1), QStringLiteral("me@example.com"));
    EXPECT_EQ(window.lvHistory->topLevelItem(0)->text(4), QStringLiteral("Bikes"));
    EXPECT_EQ(window.lvHistory->topLevelItem(0)->text(5), QStringLiteral("http://ad.example/1"));
    // Select all needs rows to act on; delete stays disabled because no row is selected yet.
    EXPECT_TRUE(window.actSelectAll->isEnabled());
    EXPECT_FALSE(window.actDeleteSelection->isEnabled());
}

TEST(EmailReplyHistoryGui, AnEmptyHistoryOpensFromTodayUnchecked) {
    TEmailReplyHistory history;
    TformEmailReplyHistory window(nullptr, history);
    const QDateTime now(kDay, QTime(15, 30));
    // Unlike the filled history, an empty one leaves the from-date box unchecked, though its date
    // is still today. The to-date is checked and set to exactly the given time.
    window.Prepare(now);
    EXPECT_FALSE(window.cbFromDate->isChecked());
    EXPECT_EQ(window.dtpFromDate->date(), kDay);
    EXPECT_TRUE(window.cbToDate->isChecked());
    EXPECT_EQ(window.dtpToDate->dateTime(), now);
    EXPECT_EQ(window.gbMessages->title(), QStringLiteral("Messages (0)"));
    EXPECT_FALSE(window.actSelectAll->isEnabled());
    EXPECT_FALSE(window.actOpenInBrowser->isEnabled());
}

TEST(EmailReplyHistoryGui, FiltersByWholeDaysAndCampaignName) {
    TEmailReplyHistory history;
    // Records sit at both edges of kDay, plus one a second before it and one a second after it, so
    // day boundaries are tested from both sides.
    Add(history, QDateTime(kDay.addDays(-1), QTime(23, 59, 59)), QStringLiteral("day before"));
    Add(history, QDateTime(kDay, QTime(0, 0)), QStringLiteral("midnight"), QStringLiteral("Old Cars"));
    Add(history, QDateTime(kDay, QTime(9, 0)), QStringLiteral("morning"), QStringLiteral("Boats"));
    Add(history, QDateTime(kDay, QTime(23, 59, 59)), QStringLiteral("late"),
        QStringLiteral("cars and trucks"));
    Add(history, QDateTime(kDay.addDays(1), QTime(0, 0, 1)), QStringLiteral("day after"));
    struct TCase {
        const char* Name;
        bool From;
        bool To;
        QString Campaign;
        QStringList Shown;
    };
    // Both pickers are set to 10:00, yet "from-at-ten" keeps "midnight" and "to-at-ten" keeps
    // "late" at 23:59:59. So the filter compares whole days and ignores the time. " CARS " matches
    // "Old Cars" and "cars and trucks", so the campaign text is trimmed and matched in any case as
    // part of the name.
    const TCase cases[] = {
        {"from-at-ten",
         true,
         false,
         QString(),
         {QStringLiteral("day after"), QStringLiteral("late"), QStringLiteral("morning"),
          QStringLiteral("midnight")}},
        {"to-at-ten",
         false,
         true,
         QString(),
         {QStringLiteral("late"), QStringLiteral("morning"), QStringLiteral("midnight"),
          QStringLiteral("day before")}},
        {"one-day",
         true,
         true,
         QString(),
         {QStringLiteral("late"), QStringLiteral("morning"), QStringLiteral("midnight")}},
        {"campaign-any-case",
         false,
         false,
         QStringLiteral(" CARS "),
         {QStringLiteral("late"), QStringLiteral("midnight")}},
        {"nothing",
         false,
         false,
         QString(),
         {QStringLiteral("day after"), QStringLiteral("late"), QStringLiteral("morning"),
          QStringLiteral("midnight"), QStringLiteral("day before")}},
    };
    TformEmailReplyHistory window(nullptr, history);
    window.show();
    for (const TCase& c : cases) {
        // Every input is set anew on each pass, so no filter state carries over from the previous
        // case.
        window.cbFromDate->setChecked(c.From);
        window.dtpFromDate->setDateTime(QDateTime(kDay, QTime(10, 0)));
        window.cbToDate->setChecked(c.To);
        window.dtpToDate->setDateTime(QDateTime(kDay, QTime(10, 0)));
        window.edtCampaignName->setText(c.Campaign);
        // The list changes only when the filter is applied, here by clicking the button.
        QTest::mouseClick(window.btnFilter, Qt::LeftButton);
        EXPECT_EQ(Subjects(window), c.Shown) << c.Name;
        EXPECT_EQ(window.gbMessages->title(), QStringLiteral("Messages (%1)").arg(c.Shown.size())) << c.Name;
    }
    // Enter in the campaign box applies the filter too.
    window.edtCampaignName->setText(QStringLiteral("boat"));
    // "boat" matches only "Boats", and pressing Return applies it without the button.
    QTest::keyClick(window.edtCampaignName, Qt::Key_Return);
    EXPECT_EQ(Subjects(window), QStringList{QStringLiteral("morning")});
    SaveScreenshot(window, QStringLiteral("email-reply-history"));
}

TEST(EmailReplyHistoryGui, SelectingShowsTheBodyAndDeletingRemovesTheRecords) {
    TEmailReplyHistory history;
    for (int i = 0; i < 5; ++i) {
        // Records run from m0 at 08:00 to m4 at 12:00. Only m2 gets an empty ad URL.
        Add(history, QDateTime(kDay, QTime(8 + i, 0)), QStringLiteral("m%1").arg(i), QStringLiteral("Bikes"),
            i == 2 ? QString() : QStringLiteral("http://ad.example/%1").arg(i));
    }
    TformEmailReplyHistory window(nullptr, history);
    window.Prepare(QDateTime(kDay, QTime(20, 0)));
    window.show();
    ASSERT_EQ(Subjects(window), (QStringList{QStringLiteral("m4"), QStringLiteral("m3"), QStringLiteral("m2"),
                                             QStringLiteral("m1"), QStringLiteral("m0")}));
    // Row 1 is m3. Making it current fills the body, and its URL enables opening in the browser.
    window.lvHistory->setCurrentItem(window.lvHistory->topLevelItem(1));
    EXPECT_EQ(window.memoBody->toPlainText(), QStringLiteral("Body of m3"));
    EXPECT_TRUE(window.actOpenInBrowser->isEnabled());
    window.lvHistory->setCurrentItem(window.lvHistory->topLevelItem(2));
    // m2 has no ad URL, so opening in the browser is disabled.
    EXPECT_FALSE(window.actOpenInBrowser->isEnabled());
    // Rows 0 and 4 (m4 and m0) are added to the selection, which still holds the current row m2.
    // All three go, so 5 - 3 = 2 records remain: m3 and m1.
    window.lvHistory->topLevelItem(0)->setSelected(true);
    window.lvHistory->topLevelItem(4)->setSelected(true);
    EXPECT_TRUE(window.actDeleteSelection->isEnabled());
    window.actDeleteSelection->trigger();
    EXPECT_EQ(Subjects(window), (QStringList{QStringLiteral("m3"), QStringLiteral("m1")}));
    EXPECT_EQ(window.gbMessages->title(), QStringLiteral("Messages (2)"));
    EXPECT_EQ(history.Count(), 2);
    // ListData follows the display order, so index 1 is m1.
    EXPECT_EQ(window.ListData().size(), 2u);
    EXPECT_EQ(window.ListData()[1]->GetMsgSubject(), QStringLiteral("m1"));
    window.actSelectAll->trigger();
    // After select all and delete, the history is empty and the body is cleared.
    window.actDeleteSelection->trigger();
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(window.gbMessages->title(), QStringLiteral("Messages (0)"));
    EXPECT_TRUE(window.memoBody->toPlainText().isEmpty());
}
