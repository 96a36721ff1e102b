// The map and timeline pages of the main window's preview over a campaign that ran: the tabs, the
// windows shown inside them for the current campaign, the refresh timer, and "Show map preview".
#include "MainWindowTestSupport.h"
#include "uFilter.h"
#include "uMainPreviews.h"
#include "uMainRibbon.h"
#include "uPreviewPane.h"
#include "uResultsViews.h"
#include "uViewHelper.h"

#include <QAction>
#include <QLabel>
#include <QSplitter>
#include <QTest>

using namespace mainwintest;

namespace {
class MainPreviewsGui : public MainWindowTestBase {};
} // namespace

TEST_F(MainPreviewsGui, TheMapAndTimelineTabsShowTheCurrentCampaign) {
    Start();
    fSites.Serve(QStringLiteral("results.html"));
    const auto search = AddSearch(QStringLiteral("Road bikes"));
    StartRunning(search);
    ASSERT_TRUE(WaitFor(
        [&] { return !search->Searching() && fWindow->ResultsViews().ViewHelper().ItemCount() > 0; }, 20s));
    const int visible = search->Filter().ResultsCount();
    ASSERT_GT(visible, 0);

    TPreviewPane& preview = fWindow->Preview();
    QStringList tabs;
    for (int i = 0; i < preview.count(); ++i) {
        tabs << preview.tabText(i);
    }
    EXPECT_EQ(tabs.mid(1), QStringList({"Map Preview", "Timeline Preview"}));
    TMainPreviews& previews = fWindow->Previews();
    fWindow->ActionList1Update();
    EXPECT_TRUE(previews.actMap->isEnabled());
    QStringList commands;
    for (QAction* action : fWindow->Ribbon().Commands()) {
        commands << action->text();
    }
    EXPECT_TRUE(commands.contains(QStringLiteral("Select locations by map")));
    // "Show map overlay" beside the count opens the map of the results as a window of its own.
    QString opened;
    {
        TModalAnswerer answer([&](QWidget& aWindow) {
            opened = aWindow.windowTitle();
            aWindow.close();
        });
        QTest::mouseClick(fWindow->ResultsViews().lblShowMapOverlay, Qt::LeftButton);
    }
    EXPECT_EQ(opened, QStringLiteral("Map overlay of results"));

    fWindow->SetOrientation(false);
    ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
    QApplication::processEvents();
    const QList<int> split = fWindow->SplitterPreview()->sizes();
    preview.setCurrentWidget(previews.tsMapPreview);
    QApplication::processEvents();
    ASSERT_TRUE(previews.FormMap().isVisible());
    EXPECT_EQ(previews.FormMap().parentWidget(), previews.tsMapPreview.data());
    // The map fits the page as it is: the split between results and preview stays.
    EXPECT_EQ(fWindow->SplitterPreview()->sizes(), split);
    previews.timerRefreshPreviewsTimer();
    EXPECT_EQ(previews.TimerRefreshPreviews().interval(),
              std::max(visible, TMainPreviews::kFastestRefreshMs));
    ASSERT_EQ(previews.FormMap().CurrentMap()->Counts().size(), 1u);
    EXPECT_EQ(previews.FormMap().CurrentMap()->Counts()[0].Item->Hint, "Alabama");
    EXPECT_EQ(previews.FormMap().CurrentMap()->Counts()[0].Text, QStringLiteral(" %1 ").arg(visible));
    QApplication::processEvents();
    SaveScreenshot(*fWindow, QStringLiteral("main-window-map"));

    preview.setCurrentWidget(previews.tsTimelinePreview);
    ASSERT_TRUE(previews.FormTimeline().isVisible());
    EXPECT_FALSE(previews.FormTimeline().Bars().empty());
    previews.timerRefreshPreviewsTimer();
    QTest::qWait(1200);
    SaveScreenshot(*fWindow, QStringLiteral("main-window-timeline"));

    // Back on the web page the timer refreshes nothing.
    preview.setCurrentIndex(0);
    EXPECT_FALSE(previews.FormMap().isVisible());
    Exit();
}
