// The busy dialog and its shadow, driven through their real widgets off-screen.
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "fInfo.h"
#include "fShadow.h"
#include "uShellUiHooks.h"
#include "uSynchronizator.h"
#include "uThreads.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;

// Counts how often a widget is shown.
class TShowCounter : public QObject {
public:
    // The filter only counts Show events and returns false, so the dialog still gets every event
    // as usual; a second Execute that reuses an already-shown window adds nothing to Shows.
    explicit TShowCounter(QWidget& aWidget) { aWidget.installEventFilter(this); }
    int Shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::Show) {
            ++Shows;
        }
        return false;
    }
};

class BusyDialogGui : public ::testing::Test {
protected:
    // Finishing here closes the dialog and its shadow for tests that end with them still shown,
    // such as the marquee check and the second-Execute test.
    void TearDown() override { Info().Finish(); }

    TfrmInfo& Info() { return fHooks.FrmInfo(); }
    TformShadow& Shadow() { return fHooks.FormShadow(); }
    // A QProgressBar whose minimum and maximum are both zero draws a busy indicator instead of a
    // percentage, which is how a fresh Execute starts.
    bool Marquee() { return Info().ProgressBar->minimum() == 0 && Info().ProgressBar->maximum() == 0; }

    TShellUiHooks fHooks;
};

} // namespace

// Each case is a tie at the half: 0.125 gives 12.5 and expects 12, 0.135 gives 13.5 and expects
// 14, 0.005 gives 0.5 and expects 0, so the bar and label both round halves to even.
TEST_F(BusyDialogGui, ProgressRoundsHalvesToEvenOnBarAndLabel) {
    struct TCase {
        double Progress;
        int Position;
        const char* Label;
    };
    const TCase cases[] = {{0.5, 50, "50%"},   {1, 100, "100%"}, {0.125, 12, "12%"},
                           {0.135, 14, "14%"}, {0.005, 0, "0%"}, {0, 0, "0%"}};
    for (const TCase& c : cases) {
        // Every case starts from a new Execute and checks the marquee and hidden label first, so
        // the first report is what switches the range to 0..100 and shows the label.
        Info().Execute(false, false, {});
        ASSERT_TRUE(Marquee());
        ASSERT_TRUE(Info().lblPercents->isHidden());
        Info().ReportProgress(c.Progress);
        EXPECT_EQ(Info().ProgressBar->maximum(), 100) << c.Progress;
        EXPECT_EQ(Info().ProgressBar->value(), c.Position) << c.Progress;
        EXPECT_EQ(Info().lblPercents->text(), QString::fromLatin1(c.Label)) << c.Progress;
        EXPECT_TRUE(Info().lblPercents->isVisible()) << c.Progress;
        Info().Finish();
    }
}

// With a cancel callback offered, the dialog is shown at its full 258 by 105 size with an enabled
// cancel button that never takes keyboard focus.
TEST_F(BusyDialogGui, ShowsShadowFirstAndCancelButtonOnlyWhenOffered) {
    Info().Execute(false, true, [] {});
    EXPECT_TRUE(Shadow().isVisible());
    EXPECT_TRUE(Info().isVisible());
    EXPECT_EQ(Info().size(), QSize(258, 105));
    EXPECT_EQ(Info().Label5->text(), QStringLiteral("Please wait..."));
    EXPECT_EQ(Info().btnCancel->text(), QStringLiteral("cancel"));
    EXPECT_TRUE(Info().btnCancel->isVisible());
    EXPECT_TRUE(Info().btnCancel->isEnabled());
    EXPECT_EQ(Info().btnCancel->focusPolicy(), Qt::NoFocus);
    // The shadow covers the work area.
    EXPECT_EQ(Shadow().geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    Info().ReportProgress(0.42);
    SaveScreenshot(Info(), QStringLiteral("busy-dialog-cancel-progress"));
    SaveScreenshot(Shadow(), QStringLiteral("busy-shadow"));
    Info().Finish();
    EXPECT_FALSE(Info().isVisible());
    EXPECT_FALSE(Shadow().isVisible());

    // Without a callback the height drops by 25 to 80, the button row's share.
    Info().Execute(false, false, {});
    EXPECT_FALSE(Info().btnCancel->isVisible());
    // The button row is cut off.
    EXPECT_EQ(Info().height(), 80);
    SaveScreenshot(Info(), QStringLiteral("busy-dialog-marquee"));
}

// A second Execute while the dialog is already shown does not show it again and keeps its
// progress, but it resets the button row and replaces the callback, so only the latest callback
// runs on a click.
TEST_F(BusyDialogGui, SecondExecuteWhileShownChangesOnlyButtonHeightAndCallback) {
    int firstCalls = 0;
    int secondCalls = 0;
    TShowCounter shows(Info());
    Info().Execute(false, true, [&] { ++firstCalls; });
    Info().ReportProgress(0.3);
    Info().Execute(false, false, {});
    EXPECT_EQ(shows.Shows, 1);
    EXPECT_FALSE(Info().btnCancel->isVisible());
    EXPECT_EQ(Info().height(), 80);
    // Still the same showing: the progress stays.
    EXPECT_EQ(Info().ProgressBar->value(), 30);
    EXPECT_TRUE(Info().lblPercents->isVisible());

    Info().Execute(false, true, [&] { ++secondCalls; });
    EXPECT_EQ(shows.Shows, 1);
    EXPECT_EQ(Info().height(), 105);
    QTest::mouseClick(Info().btnCancel, Qt::LeftButton);
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);
}

// The first click runs the callback once and disables the button while leaving it and the dialog
// shown; the second click on the disabled button does nothing.
TEST_F(BusyDialogGui, CancelOnceThenCloseRequestFinishes) {
    int calls = 0;
    Info().Execute(false, true, [&] { ++calls; });
    QTest::mouseClick(Info().btnCancel, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Info().btnCancel->isVisible());
    EXPECT_FALSE(Info().btnCancel->isEnabled());
    QTest::mouseClick(Info().btnCancel, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Info().isVisible());

    // The button is disabled now, so a close request finishes the dialog and its shadow.
    Info().close();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Info().isVisible());
    EXPECT_FALSE(Shadow().isVisible());
    EXPECT_TRUE(Info().btnCancel->isHidden());
}

// While cancel is still enabled, a close request and Escape both go the cancel path: the callback
// runs once, the dialog hides and the button is disabled, but the shadow stays until Finish.
TEST_F(BusyDialogGui, CloseRequestWithCancelOfferedCancelsAndHides) {
    struct TCase {
        const char* Name;
        std::function<void(TfrmInfo&)> Request;
    };
    const TCase cases[] = {
        {"close", [](TfrmInfo& aInfo) { aInfo.close(); }},
        {"escape", [](TfrmInfo& aInfo) { QTest::keyClick(&aInfo, Qt::Key_Escape); }},
    };
    for (const TCase& c : cases) {
        int calls = 0;
        Info().Execute(false, true, [&] { ++calls; });
        c.Request(Info());
        EXPECT_EQ(calls, 1) << c.Name;
        EXPECT_FALSE(Info().isVisible()) << c.Name;
        EXPECT_FALSE(Info().btnCancel->isEnabled()) << c.Name;
        // The work's end step closes the shadow.
        EXPECT_TRUE(Shadow().isVisible()) << c.Name;
        Info().Finish();
        EXPECT_FALSE(Shadow().isVisible()) << c.Name;
    }
}

// A modal Execute blocks in its own loop and returns only after the worker's finished method calls
// Finish.
TEST_F(BusyDialogGui, ModalExecuteReturnsWhenWorkersEndStepFinishes) {
    std::atomic<bool> release{false};
    const std::shared_ptr<TSimpleThread> worker = TSimpleThread::Create();
    worker->SetExecuteMethod([&](TNameValueList&) {
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
    });
    worker->SetOnFinishedMethod([this] { Info().Finish(); });
    // Lets the worker end only once the modal loop runs.
    const QObject context;
    // A zero-delay single shot fires only once an event loop runs, here the modal one, so the
    // worker is released only after the dialog is visible; the context object ties the timer to
    // this test.
    QTimer::singleShot(0, &context, [&] {
        EXPECT_TRUE(Info().isVisible());
        release = true;
    });
    worker->Start();
    Info().Execute(true, false, {});
    // True here shows the timer ran inside the modal loop before Execute returned.
    EXPECT_TRUE(release);
    EXPECT_FALSE(Info().isVisible());
    EXPECT_FALSE(Shadow().isVisible());
}

// A Finish followed by a new Execute drops the earlier 75% state and starts over as a marquee with
// the label hidden.
TEST_F(BusyDialogGui, NextExecuteHidesPercentageAndStartsAsMarquee) {
    Info().Execute(false, false, {});
    Info().ReportProgress(0.75);
    ASSERT_FALSE(Marquee());
    Info().Finish();
    Info().Execute(false, false, {});
    EXPECT_TRUE(Marquee());
    EXPECT_TRUE(Info().lblPercents->isHidden());
}

// The core IUiHooks calls reach the same dialog: 0.25 reported through them shows as 25%, and
// BusyFinish hides both the dialog and its shadow.
TEST_F(BusyDialogGui, ReachedThroughTheCoreHooks) {
    IUiHooks& hooks = fHooks;
    int calls = 0;
    hooks.BusyExecute(false, true, [&] { ++calls; });
    EXPECT_TRUE(hooks.BusyVisible());
    hooks.BusyReportProgress(0.25);
    EXPECT_EQ(Info().lblPercents->text(), QStringLiteral("25%"));
    QTest::mouseClick(Info().btnCancel, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    hooks.BusyFinish();
    EXPECT_FALSE(hooks.BusyVisible());
    EXPECT_FALSE(Shadow().isVisible());
}
