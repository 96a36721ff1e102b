/*
 * Tests the conversion between OLE dates, counted in days from 1899-12-30 with the time of day as
 * the fraction, and QDateTime, and the usage history: a queue of stamps counted over a window of
 * one or twenty-four hours chosen by a callback, saved as one number per line in an object store
 * property. A manual clock fixes the current time, so each TClock must exist before stamps are
 * added.
 */
#include "ManualClock.h"
#include "StoreTestSupport.h"
#include "uObjectsStorage.h"
#include "uOleDate.h"
#include "uUsageHistory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
const QDateTime kStart(QDate(2024, 3, 5), QTime(10, 0), Qt::LocalTime);

// The program's clock at kStart; the tests set its time.
struct TClock {
    TManualClockScope scope{kStart};
    void Set(const QDateTime& aNow) { scope->SetNow(aNow); }
};
} // namespace

// The case -1.25 shows the fraction counts forward from the whole day even below zero: day -1 is
// 1899-12-29, and 0.25 of a day added to it gives 06:00.
TEST(OleDate, DayCountsAndFractions) {
    const struct {
        double ole;
        QDateTime dateTime;
    } cases[] = {
        {0, QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime)},
        {2.5, QDateTime(QDate(1900, 1, 1), QTime(12, 0), Qt::LocalTime)},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::LocalTime)},
        {45356.4166666667, QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::LocalTime)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OleDateToDateTime(c.ole), c.dateTime) << c.ole;
        EXPECT_NEAR(DateTimeToOleDate(c.dateTime), c.ole, 1e-9) << c.ole;
    }
    const QDateTime precise(QDate(2024, 3, 5), QTime(23, 59, 59, 999), Qt::LocalTime);
    EXPECT_EQ(OleDateToDateTime(DateTimeToOleDate(precise)), precise);
    // Values far beyond the date range and NaN give an invalid QDateTime instead of a date.
    EXPECT_FALSE(OleDateToDateTime(1e12).isValid());
    EXPECT_FALSE(OleDateToDateTime(std::nan("")).isValid());
}

// Stamps are taken at kStart and one minute later; a stamp counts only while its age is below the
// window, so at exactly 60 minutes the first drops and at 61 both do, and the daily cases repeat
// this at 1440 minutes.
TEST(UsageHistory, AStampCountsForTheWholeWindowAndNoLonger) {
    const struct {
        bool daily;
        int minutesLater;
        int expected;
    } cases[] = {
        {false, 59, 2}, // both inside the hour
        {false, 60, 1}, // the first is 60 minutes old: dropped
        {false, 61, 0}, // the second is now 60 minutes old too
        {true, 60, 2},  {true, 24 * 60 - 1, 2}, {true, 24 * 60, 1},
    };
    for (const auto& c : cases) {
        TClock clock;
        TUsageHistory history([&c] { return c.daily; });
        EXPECT_EQ(history.WindowHours(), c.daily ? 24 : 1);
        history.AddCurrentTimestamp();
        clock.Set(kStart.addSecs(60));
        history.AddCurrentTimestamp();
        clock.Set(kStart.addSecs(60LL * c.minutesLater));
        EXPECT_EQ(history.GetCount(), c.expected) << c.daily << " " << c.minutesLater;
    }
}

// The two-hour-old stamp counts under the daily window and drops as soon as the callback answers
// hourly, with no new stamp added.
TEST(UsageHistory, TheWindowIsReadAtEveryCheckAndClearEmptiesIt) {
    TClock clock;
    bool daily = true;
    TUsageHistory history([&daily] { return daily; });
    history.AddCurrentTimestamp();
    clock.Set(kStart.addSecs(2 * 3600));
    EXPECT_EQ(history.GetCount(), 1);
    daily = false;
    EXPECT_EQ(history.GetCount(), 0);
    history.AddCurrentTimestamp();
    history.AddCurrentTimestamp();
    EXPECT_EQ(history.GetCount(), 2);
    history.Clear();
    EXPECT_EQ(history.GetCount(), 0);
}

class UsageHistoryStore : public ::testing::Test {
protected:
    // Each test gets its own copy of the template store in a temporary folder and a fresh account
    // object whose id holds the usageHistory property.
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        const QString path = fDir.filePath(QStringLiteral("store.cur"));
        storetest::CopyTemplateStore(path);
        fStore = std::make_unique<TObjectsStorage>(path);
        fAccountId = fStore->AddObject(QStringLiteral("account"), 1, QString(), true);
    }
    QTemporaryDir fDir;
    std::unique_ptr<TObjectsStorage> fStore;
    qint32 fAccountId = 0;
};

TEST_F(UsageHistoryStore, SavedStampsLoadBackToTheMillisecond) {
    TClock clock;
    TUsageHistory saved;
    saved.AddCurrentTimestamp();
    clock.Set(kStart.addMSecs(61 * 1000 + 7));
    saved.AddCurrentTimestamp();
    saved.Save(*fStore, fAccountId);
    const QString text = fStore->GetObjectPropText(fAccountId, QStringLiteral("usageHistory"));
    // Exactly two lines means "\r\n" separates the stamps with none after the last one.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    EXPECT_NEAR(lines[0].toDouble(), DateTimeToOleDate(kStart), 1e-9);

    TUsageHistory loaded;
    loaded.Load(*fStore, fAccountId);
    EXPECT_EQ(loaded.Timestamps(), saved.Timestamps());
    EXPECT_EQ(loaded.GetCount(), 2);
}

TEST_F(UsageHistoryStore, LoadingAppendsReadsEitherSeparatorAndDropsBadLinesAtTheNextCheck) {
    TClock clock;
    const double now = DateTimeToOleDate(kStart);
    // The stored text holds a junk line, a stamp 0.01 day (14.4 minutes) old written with a comma
    // and padded with spaces, a blank line, and a stamp 0.001 day old ended by a bare "\n".
    const QString recent = QString::number(now - 0.01, 'f', 10).replace(QLatin1Char('.'), QLatin1Char(','));
    fStore->SetObjectProp(
        fAccountId, QStringLiteral("usageHistory"),
        QStringLiteral("junk\r\n  %1  \r\n\r\n%2\n").arg(recent).arg(now - 0.001, 0, 'f', 10));
    TUsageHistory history;
    history.AddCurrentTimestamp(); // loading does not empty the queue
    history.Load(*fStore, fAccountId);
    const QList<QDateTime> stamps = history.Timestamps();
    // Four stamps: the one added before loading, then the junk line read as OLE day 0, then the
    // two real stamps; the blank line adds nothing.
    ASSERT_EQ(stamps.size(), 4);
    EXPECT_EQ(stamps[1], QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(stamps[2], OleDateToDateTime(now - 0.01));
    // The stamp of now stays at the head, so nothing behind it drops yet; after Clear and a reload
    // the bad line goes at once.
    history.Clear();
    history.Load(*fStore, fAccountId);
    // The two real stamps, 14.4 and 1.44 minutes old, still count, while the day-0 stamp left by
    // the junk line drops.
    EXPECT_EQ(history.GetCount(), 2);
}
