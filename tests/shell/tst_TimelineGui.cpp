// The timeline: the bars per calendar day of the visible results, and the chart window in the
// preview's tab with its perspective look, click zoom and zoom button, over a real search.
#include "GuiTestSupport.h"
#include "MapTestSupport.h"
#include "fTimeline.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QValueAxis>
#include <gtest/gtest.h>

namespace {

// Builds one entry per date text, each with a link numbered from 5000 by position. The entries
// belong to no search, since the weak pointer is empty.
std::deque<IEntryPtr> EntriesDated(const QStringList& aDates) {
    std::deque<IEntryPtr> entries;
    for (const QString& date : aDates) {
        TParsedEntry parsed;
        parsed.Name = QStringLiteral("Road bike");
        parsed.Date = date;
        parsed.Link = QStringLiteral("http://newyork.craigslist.org/bik/%1.html").arg(entries.size() + 5000);
        entries.push_back(std::make_shared<TEntry>(std::weak_ptr<TSearch>(), parsed));
    }
    return entries;
}

// Flattens each bar to "X label count", so whole bar lists compare as string lists.
QStringList Shown(const std::vector<TTimelineBar>& aBars) {
    QStringList shown;
    for (const TTimelineBar& bar : aBars) {
        shown << QStringLiteral("%1 %2 %3").arg(bar.X).arg(bar.Label).arg(bar.Count);
    }
    return shown;
}

} // namespace

TEST(TimelineBars, OneBarPerDayBetweenTheFirstAndLastDayWithResults) {
    struct TCase {
        QStringList Dates;
        QStringList Bars; // "X label count"
    };
    // "Mar 6, Mar 3" gives four bars from Mar-3 to Mar-6: input order does not matter, empty days
    // count 0, and X counts from 1. "Feb 28, Mar 1" also yields Feb-29, so days are laid out in a
    // year that has it. No dates gives no bars.
    const TCase cases[] = {
        {{"Mar 6", "Mar 3"}, {"1 Mar-3 1", "2 Mar-4 0", "3 Mar-5 0", "4 Mar-6 1"}},
        {{"Feb 28", "Mar 1", "Mar 1"}, {"1 Feb-28 1", "2 Feb-29 0", "3 Mar-1 2"}},
        {{"Jul 4"}, {"1 Jul-4 1"}},
        {{}, {}},
        // No date text: passed over.
        {{"", "Apr 30"}, {"1 Apr-30 1"}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Dates.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(Shown(TimelineBars(EntriesDated(row.Dates))), row.Bars);
    }
}

TEST(TimelineBars, DecemberAndJanuaryTogetherPutJanuaryFirst) {
    // Jan 2 is day 2 and Dec 30 is day 365 of a 366-day year, so there are 365 − 2 + 1 = 364 bars.
    // Index 58 is day 60, Feb 29, and the two Dec 30 entries make a count of 2.
    const std::vector<TTimelineBar> bars = TimelineBars(EntriesDated({"Dec 30", "Jan 2", "Dec 30"}));
    // Jan 2 to Dec 30 of a year with Feb 29: every day a bar.
    ASSERT_EQ(bars.size(), 364u);
    EXPECT_EQ(Shown({bars.front()}), QStringList({"1 Jan-2 1"}));
    EXPECT_EQ(Shown({bars[58]}), QStringList({"59 Feb-29 0"}));
    EXPECT_EQ(Shown({bars.back()}), QStringList({"364 Dec-30 2"}));
}

class TimelineGui : public ::testing::Test {
protected:
    // The x-axis day labels, one per bar.
    QStringList Categories() const { return fForm.fAxisX->categories(); }
    // The bar heights read back from the results set, in the same order as the categories.
    QList<qreal> Values() const {
        QList<qreal> values;
        for (int i = 0; i < fForm.fResultsSet->count(); ++i) {
            values << fForm.fResultsSet->at(i);
        }
        return values;
    }

    // The preview's tab page; it goes after the window it holds.
    QWidget fTab;
    TformTimeline fForm;
};

TEST_F(TimelineGui, EmbeddedWithoutResultsHasNoBars) {
    QWidget& tab = fTab;
    tab.resize(600, 357);
    tab.show();
    EXPECT_EQ(fForm.windowTitle(), "Timeline preview");
    EXPECT_EQ(fForm.Chart()->title(), "Results vs Time");
    // The first Execute on the tab succeeds; a second one while it is embedded is refused.
    ASSERT_TRUE(fForm.Execute(nullptr, &tab));
    EXPECT_FALSE(fForm.Execute(nullptr, &tab));
    EXPECT_EQ(fForm.RefreshResults(2), 1000);
    EXPECT_EQ(fForm.fResultsSet->count(), 0);
    EXPECT_EQ(fForm.chartTimeline->cursor().hotSpot(), QPoint(7, 7));
    EXPECT_EQ(fForm.fResultsSet->label(), "Results");
    EXPECT_TRUE(fForm.cbPerspective->isChecked());
    // Turning perspective off switches the results bars to a flat colour.
    fForm.cbPerspective->setChecked(false);
    EXPECT_EQ(fForm.fResultsSet->color(), QColor(140, 181, 225));
}

TEST_F(TimelineGui, ARealSearchsResultsZoomedByClickAndButton) {
    maptest::TSearchedCampaign campaign({{QStringLiteral("New York City"), 9},
                                         {QStringLiteral("Chicago"), 6},
                                         {QStringLiteral("Houston"), 4},
                                         {QStringLiteral("Denver"), 3}});
    const int visible = campaign.Search->Filter().ResultsCount();
    // 9 + 6 + 4 + 3 results across the four cities, all visible through the search's filter.
    ASSERT_EQ(visible, 22);
    QWidget& tab = fTab;
    tab.resize(600, 357);
    tab.show();
    ASSERT_TRUE(fForm.Execute(campaign.Search, &tab));
    EXPECT_EQ(fForm.RefreshResults(2), visible);
    ASSERT_FALSE(Categories().isEmpty());
    // One category per bar, and the bar counts add up to every visible result.
    EXPECT_EQ(Categories().size(), static_cast<int>(fForm.Bars().size()));
    int total = 0;
    for (const TTimelineBar& bar : fForm.Bars()) {
        total += bar.Count;
    }
    EXPECT_EQ(total, visible);
    EXPECT_TRUE(Categories().first().startsWith(QStringLiteral("Mar-")));
    EXPECT_GT(Values().first(), 0);
    EXPECT_GT(Values().last(), 0);
    QTest::qWait(1200); // the bars' animation
    SaveScreenshot(tab, QStringLiteral("timeline"));

    // Without perspective the chart drops its shadow and the bars use a solid brush; turning it
    // back on restores the gradient brush.
    fForm.cbPerspective->setChecked(false);
    EXPECT_FALSE(fForm.Chart()->isDropShadowEnabled());
    EXPECT_EQ(fForm.fResultsSet->brush().style(), Qt::SolidPattern);
    QTest::qWait(50);
    SaveScreenshot(tab, QStringLiteral("timeline-orthogonal"));
    fForm.cbPerspective->setChecked(true);
    EXPECT_EQ(fForm.fResultsSet->brush().style(), Qt::LinearGradientPattern);

    // A click zooms into the rectangle around it: half the chart's width and height.
    EXPECT_FALSE(fForm.Chart()->isZoomed());
    // The y span before zooming, to compare against after the click and again after the button.
    const qreal before = fForm.fAxisY->max() - fForm.fAxisY->min();
    const QPoint middle = fForm.chartTimeline->mapFromScene(fForm.Chart()->plotArea().center());
    QTest::mouseClick(fForm.chartTimeline->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_TRUE(fForm.Chart()->isZoomed());
    const qreal after = fForm.fAxisY->max() - fForm.fAxisY->min();
    EXPECT_LT(after, before);
    // The zoom button zooms further; a new Execute starts unzoomed.
    fForm.btnZoom->click();
    EXPECT_LT(fForm.fAxisY->max() - fForm.fAxisY->min(), after);
    tab.hide();
    // Hiding the tab and executing again must reset the zoom.
    ASSERT_TRUE(fForm.Execute(campaign.Search, &tab));
    EXPECT_FALSE(fForm.Chart()->isZoomed());
}
