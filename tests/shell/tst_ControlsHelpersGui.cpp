// The coloured tab page, the status bar's one-text mode and the caption lookups.
#include "GuiTestSupport.h"
#include "uColoredTabSheet.h"
#include "uControlHelpers.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

inline void PrintTo(const QString& aText, std::ostream* aStream) {
    *aStream << '"' << aText.toStdString() << '"';
}

// A fresh sheet starts at cBtnFace, the colour that means no fill of its own.
TEST(ColoredTabSheetGui, APageFillsWithItsColourUnlessItIsTheButtonFace) {
    QTabWidget tabs;
    auto* plain = new TColoredTabSheet;
    auto* blue = new TColoredTabSheet;
    tabs.addTab(plain, QStringLiteral("Plain"));
    tabs.addTab(blue, QStringLiteral("Coloured"));
    tabs.resize(300, 200);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    EXPECT_EQ(plain->Color(), TColoredTabSheet::cBtnFace);

    // The wizard's light blue, $FFD2B0 as blue, green and red bytes.
    blue->SetColor(0xFFD2B0);
    tabs.setCurrentWidget(blue);
    // Pixel (10, 10) lies inside the page, clear of its frame, so it shows the fill and not an
    // edge.
    EXPECT_EQ(blue->grab().toImage().pixelColor(10, 10), QColor(0xB0, 0xD2, 0xFF));
    SaveScreenshot(tabs, QStringLiteral("ColoredTabSheet"));

    // Back to the button face: the page draws as any other page.
    blue->SetColor(TColoredTabSheet::cBtnFace);
    // The plain page's pixel is compared rather than a fixed colour, because the style decides
    // what an unfilled page looks like.
    EXPECT_EQ(blue->grab().toImage().pixelColor(10, 10), plain->grab().toImage().pixelColor(10, 10));
}

TEST(ControlHelpersGui, TheStatusBarMessageStandsAloneUntilCleared) {
    QStatusBar bar;
    auto* panel = new QLabel(QStringLiteral("Results: 12"));
    bar.addWidget(panel);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    ASSERT_TRUE(panel->isVisible());
    // QStatusBar hides its normal (non-permanent) widgets while a temporary message shows, so the
    // label goes now and comes back on clearMessage().
    ShowStatusBarMessage(bar, QStringLiteral("Searching..."));
    EXPECT_EQ(bar.currentMessage(), QStringLiteral("Searching..."));
    EXPECT_FALSE(panel->isVisible());
    bar.clearMessage();
    EXPECT_TRUE(panel->isVisible());
}

TEST(ControlHelpersGui, ActionsByCaptionAndCaptionsAsLabelsShowThem) {
    QAction start(QStringLiteral("&Start search"));
    QAction stop(QStringLiteral("S&top search"));
    QAction both(QStringLiteral("Save && close"));
    // The null entry is skipped. Both captions in the first lookup match, and &start comes back
    // because it is earlier in the action list, not because of the order of the names.
    const QList<QAction*> actions{nullptr, &start, &stop, &both};
    EXPECT_EQ(
        FindActionClientByCaption(actions, {QStringLiteral("Stop search"), QStringLiteral("Start search")}),
        &start);
    EXPECT_EQ(FindActionClientByCaption(actions, {QStringLiteral("Stop search")}), &stop);
    // Every "&" goes, the doubled ones too.
    EXPECT_EQ(FindActionClientByCaption(actions, {QStringLiteral("Save  close")}), &both);
    // Matching strips every "&" and is case-sensitive, so "Save & close" and the lowercase caption
    // find nothing.
    EXPECT_EQ(FindActionClientByCaption(actions, {QStringLiteral("Save & close")}), nullptr);
    EXPECT_EQ(FindActionClientByCaption(actions, {QStringLiteral("start search")}), nullptr);

    // Unlike the lookup, StripAccelChars turns "&&" into one "&", drops a single "&" and drops a
    // trailing "&". So "a&&&b" gives "a&b".
    const std::pair<const char*, const char*> captions[] = {
        {"having \"a&&b\" in caption", "having \"a&b\" in caption"},
        {"&File", "File"},
        {"a&&&b", "a&b"},
        {"end&", "end"},
        {"plain", "plain"},
    };
    for (const auto& [caption, shown] : captions) {
        // Streaming the caption names the failing row in the test output.
        EXPECT_EQ(StripAccelChars(QString::fromLatin1(caption)), QString::fromLatin1(shown)) << caption;
    }
}
