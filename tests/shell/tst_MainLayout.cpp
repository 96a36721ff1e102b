// The main window's rules that need no window: the pane sizes at start and on a turn, the criteria
// splitter's limits, the kept column width, the browser's switches and the ribbon's captions.
#include "uGuiMode.h"
#include "uMainLayout.h"
#include "uMainRibbon.h"

#include <gtest/gtest.h>

// The screen height less the other two arguments, halved with integer division: 1080 - 25 - 30 =
// 1025 gives 512, and 1920 - 340 - 16 = 1564 gives 782.
TEST(MainLayout, DefaultResultsSizeIsHalfOfWhatTheScreenLeaves) {
    EXPECT_EQ(DefaultResultsSize(1080, 25, 30), 512);
    EXPECT_EQ(DefaultResultsSize(1081, 25, 30), 513); // integer halves: 1026 / 2
    EXPECT_EQ(DefaultResultsSize(1920, 340, 16), 782);
}

TEST(MainLayout, PreviewKeepsItsStoredSizeUpToNineTenthsOfTheMainPanel) {
    struct TCase {
        int Stored;
        int Main;
        int Expected;
    };
    // A stored size above zero and at most nine tenths of the main panel stays (900 of 1000).
    // Anything else, such as 901, 0 or a negative size, gives half the panel rounded half to even:
    // 1001 gives 500.5 and so 500, and 1003 gives 501.5 and so 502.
    for (const TCase& c :
         {TCase{300, 1000, 300}, TCase{900, 1000, 900}, TCase{901, 1000, 500}, TCase{0, 1000, 500},
          TCase{-5, 1000, 500}, TCase{0, 1001, 500}, TCase{0, 1003, 502}}) {
        // The streamed values name the failing case, since the loop would otherwise report only
        // the expression.
        EXPECT_EQ(PreviewSizeFor(c.Stored, c.Main), c.Expected) << c.Stored << " of " << c.Main;
    }
}

TEST(MainLayout, TurningKeepsThePreviewsShareOfTheMainPanel) {
    // The preview keeps its fraction of the old main size on the new one: 300 of 600 is a half, so
    // it becomes 500 of 1000.
    EXPECT_EQ(ProportionalPreviewSize(300, 600, 1000), 500);
    EXPECT_EQ(ProportionalPreviewSize(250, 1000, 802), 200); // 200.5 rounds to even
    EXPECT_EQ(ProportionalPreviewSize(250, 0, 802), 401);    // nothing to measure: half
}

TEST(MainLayout, CriteriaSplitterRefusesNarrowWidthsAndACollapsedPane) {
    // Widths up to 316 are refused and 317 is the first one accepted. A collapsed pane, the second
    // argument, is refused at any width.
    EXPECT_FALSE(CriteriaWidthAccepted(300, false));
    EXPECT_FALSE(CriteriaWidthAccepted(316, false));
    EXPECT_TRUE(CriteriaWidthAccepted(317, false));
    EXPECT_TRUE(CriteriaWidthAccepted(400, false));
    EXPECT_FALSE(CriteriaWidthAccepted(400, true));
}

TEST(MainLayout, StoredColumnWidthNarrowerThanTheColumnIsIgnored) {
    // A stored width is kept only when it is at least the column's own width; a missing stored
    // value also gives nothing to restore.
    EXPECT_EQ(RestoredColumnWidth(90, 120), std::nullopt);
    EXPECT_EQ(RestoredColumnWidth(120, 120), std::optional<int>(120));
    EXPECT_EQ(RestoredColumnWidth(200, 120), std::optional<int>(200));
    EXPECT_EQ(RestoredColumnWidth(std::nullopt, 120), std::nullopt);
}

TEST(MainLayout, BrowserSwitchesFollowTheSwitchTheSettingAndTheChildsAnswer) {
    const QString proxy = QStringLiteral("127.0.0.1:8542");
    EXPECT_EQ(BrowserChromiumFlags(QString(), false, proxy, false, false),
              QStringLiteral("--proxy-server=127.0.0.1:8542"));
    // "--noCefProxy=yes", the setting against proxies for previews, or no answering child: direct.
    EXPECT_EQ(BrowserChromiumFlags(QString(), false, proxy, true, false), QString());
    EXPECT_EQ(BrowserChromiumFlags(QString(), false, proxy, false, true), QString());
    EXPECT_EQ(BrowserChromiumFlags(QString(), false, QString(), false, false), QString());
    // The second argument appends --single-process after the given switches unless they already
    // hold it, as the next case shows. The proxy switch always comes last.
    EXPECT_EQ(BrowserChromiumFlags(QStringLiteral("--disable-gpu"), true, proxy, false, false),
              QStringLiteral("--disable-gpu --single-process --proxy-server=127.0.0.1:8542"));
    EXPECT_EQ(BrowserChromiumFlags(QStringLiteral("--single-process"), true, QString(), false, false),
              QStringLiteral("--single-process"));
}

TEST(MainLayout, RibbonCaptionsReadTheirDoubledAmpersandOnce) {
    // Each doubled ampersand reads as one, so four become two. A single ampersand, the accelerator
    // mark, stays as it is.
    EXPECT_EQ(RibbonCaption(QStringLiteral("&Alerts &&&& auto-reply")),
              QStringLiteral("&Alerts && auto-reply"));
    EXPECT_EQ(RibbonCaption(QStringLiteral("C&lone")), QStringLiteral("C&lone"));
}
