// The splitter decorator on a real splitter off-screen: drags, clicks, hover and painting.
#include "GuiTestSupport.h"
#include "uWhisperSplitter.h"

#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The gradient's end colour and the hover colour; the paint and hover tests compare pixels and
// colours against these.
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);
const QColor kHighlight(0x30, 0x8C, 0xC6);

// Auto-fill with the Window role makes each panel paint its own colour, so the two panels are
// distinguishable in screenshots.
QFrame* MakePanel(const QString& aName, const QColor& aColour) {
    auto* panel = new QFrame;
    panel->setObjectName(aName);
    panel->setAutoFillBackground(true);
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, aColour);
    panel->setPalette(colours);
    return panel;
}

// A window with a splitter of two panels; the decorator sizes one of them.
class WhisperSplitterGui : public ::testing::Test {
protected:
    // The window is shown and the sizes are set to 200/400 before the decorator is made. The
    // decorator therefore starts with PanelSize and RestoreSize of 200, as MinimizeAndRestore
    // checks.
    void Build(Qt::Orientation aOrientation, bool aDecorateSecond, bool aHideOnClick) {
        fSplitter = new QSplitter(aOrientation, &fWindow);
        fSplitter->setObjectName(QStringLiteral("splitter"));
        fSplitter->setHandleWidth(10);
        fFirst = MakePanel(QStringLiteral("first"), QColor(0xF5, 0xF9, 0xFA));
        fSecond = MakePanel(QStringLiteral("second"), QColor(0xFF, 0xFF, 0xFF));
        fSplitter->addWidget(fFirst);
        fSplitter->addWidget(fSecond);
        auto* layout = new QHBoxLayout(&fWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(fSplitter);
        // Horizontally, 610 = 200 + the 10-pixel handle + 400.
        fWindow.resize(610, 410);
        fWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fWindow));
        fSplitter->setSizes({200, 400});
        fDecorator =
            std::make_unique<TWhisperSplitter>(fSplitter, aHideOnClick, aDecorateSecond ? fSecond : fFirst);
        fDecorator->SetGradientEndColor(kSkyBlue);
        fDecorator->SetHighlightColor(kHighlight);
    }

    QSplitterHandle* Handle() { return fDecorator->Handle(); }
    // Drags the handle by aDelta pixels along the splitter, in steps, and lets the decorator finish.
    void Drag(int aDelta) {
        const bool across = fSplitter->orientation() == Qt::Horizontal;
        const QPoint start = Handle()->rect().center();
        // The handle moves during the drag, so the path is kept in splitter coordinates and each
        // point is mapped back into the handle's current position.
        const QPoint startInSplitter = Handle()->mapTo(fSplitter, start);
        QTest::mousePress(Handle(), Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step) {
            // With aDelta -60, the steps land at -15, -30, -45 and -60.
            const int moved = aDelta * step / 4;
            const QPoint target = startInSplitter + (across ? QPoint(moved, 0) : QPoint(0, moved));
            QTest::mouseMove(Handle(), Handle()->mapFrom(fSplitter, target));
        }
        const QPoint end = startInSplitter + (across ? QPoint(aDelta, 0) : QPoint(0, aDelta));
        QTest::mouseRelease(Handle(), Qt::LeftButton, {}, Handle()->mapFrom(fSplitter, end));
        // Lets the decorator finish any work queued by the release before the test reads sizes.
        QCoreApplication::processEvents();
    }
    void Click() {
        QTest::mouseClick(Handle(), Qt::LeftButton, {}, Handle()->rect().center());
        QCoreApplication::processEvents();
    }
    void Hover(bool aEnter) {
        if (aEnter) {
            // Enter and leave are sent directly, so hover does not depend on where the real
            // pointer is.
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), Handle()->mapToGlobal(QPointF(1, 1)));
            QCoreApplication::sendEvent(Handle(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(Handle(), &leave);
        }
    }

    QWidget fWindow;
    QSplitter* fSplitter = nullptr;
    QFrame* fFirst = nullptr;
    QFrame* fSecond = nullptr;
    std::unique_ptr<TWhisperSplitter> fDecorator;
};

} // namespace

TEST_F(WhisperSplitterGui, MinimizeAndRestore) {
    Build(Qt::Horizontal, false, false);
    ASSERT_EQ(fDecorator->CurrentPanelSize(), 200);
    EXPECT_EQ(fDecorator->PanelSize(), 200);
    EXPECT_EQ(fDecorator->RestoreSize(), 200);

    fDecorator->Minimize();
    // Minimize shrinks the panel to cDefaultMinSize and keeps 200 as the size to restore.
    EXPECT_EQ(fDecorator->CurrentPanelSize(), TWhisperSplitter::cDefaultMinSize);
    EXPECT_TRUE(fDecorator->Minimized());
    // Minimizing again changes nothing: the panel is at its minimum already.
    fDecorator->Minimize();
    EXPECT_EQ(fDecorator->RestoreSize(), 200);

    fDecorator->Restore();
    EXPECT_EQ(fDecorator->CurrentPanelSize(), 200);
    EXPECT_FALSE(fDecorator->Minimized());
    // A panel above its minimum is not restored.
    fSplitter->setSizes({250, 350});
    fDecorator->Restore();
    EXPECT_EQ(fDecorator->CurrentPanelSize(), 250);
}

TEST_F(WhisperSplitterGui, DragsKeepTheNewSizeAndAPanelAfterTheHandleKeepsItsOuterEdge) {
    Build(Qt::Vertical, true, false);
    // The decorated panel is the second, below the handle. Dragging the handle up 60 grows it by
    // 60, and its bottom edge stays where it was.
    ASSERT_FALSE(fDecorator->PanelBeforeHandle());
    ASSERT_TRUE(fDecorator->IsHorizontalBar());
    const int bottom = fSecond->geometry().bottom();
    const int before = fDecorator->CurrentPanelSize();

    Drag(-60);
    EXPECT_EQ(fDecorator->CurrentPanelSize(), before + 60);
    EXPECT_EQ(fDecorator->PanelSize(), before + 60);
    EXPECT_EQ(fSecond->geometry().bottom(), bottom);
    EXPECT_FALSE(fDecorator->Minimized());

    fDecorator->Minimize();
    EXPECT_EQ(fDecorator->CurrentPanelSize(), TWhisperSplitter::cDefaultMinSize);
    EXPECT_EQ(fSecond->geometry().bottom(), bottom);
    EXPECT_EQ(fDecorator->RestoreSize(), before + 60);
}

TEST_F(WhisperSplitterGui, DraggingThePanelShutMinimizesItAndRestoreOpensItAgain) {
    Build(Qt::Horizontal, false, false);
    // Ends below the minimum, where the splitter still holds the panel at it.
    Drag(-185);
    EXPECT_EQ(fDecorator->CurrentPanelSize(), 0);
    EXPECT_EQ(fDecorator->PanelSize(), 0);
    EXPECT_TRUE(fDecorator->Minimized());

    // Back to the size it had when the decorator was made.
    fDecorator->Restore();
    EXPECT_EQ(fDecorator->CurrentPanelSize(), 200);
    EXPECT_FALSE(fDecorator->Minimized());
}

TEST_F(WhisperSplitterGui, ADragEndingAtTheMinimumKeepsTheEarlierSize) {
    Build(Qt::Horizontal, false, false);
    // 200 - 60 = 140, which becomes the kept size.
    Drag(-60);
    ASSERT_EQ(fDecorator->PanelSize(), 140);
    // A drag that ends right at the minimum: that size is never taken as the panel's size.
    Drag(-110);
    EXPECT_EQ(fDecorator->PanelSize(), 140);
    EXPECT_EQ(fDecorator->CurrentPanelSize(), 140);
    EXPECT_FALSE(fDecorator->Minimized());
}

TEST_F(WhisperSplitterGui, ARefusedSizeLeavesTheLastAcceptedOne) {
    Build(Qt::Horizontal, false, false);
    QList<int> asked;
    // The decorator asks the owner for each proposed size. Sizes under 150 are refused, so the
    // drag towards 120 stops at the last accepted size, between 150 and 199.
    fDecorator->SetOnCanResize([&asked](TWhisperSplitter*, int aNewSize) {
        asked << aNewSize;
        return aNewSize >= 150;
    });
    Drag(-80);
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_GE(fDecorator->CurrentPanelSize(), 150);
    EXPECT_LT(fDecorator->CurrentPanelSize(), 200);
    EXPECT_EQ(fDecorator->PanelSize(), fDecorator->CurrentPanelSize());
}

TEST_F(WhisperSplitterGui, AClickHidesAndShowsThePanelOrAsksTheOwner) {
    Build(Qt::Horizontal, false, true);
    // With hide-on-click, a click hides the panel but leaves the handle visible. A second click
    // shows the panel again at 200.
    Click();
    EXPECT_FALSE(fDecorator->PanelShown());
    EXPECT_TRUE(Handle()->isVisible());
    Click();
    EXPECT_EQ(fDecorator->CurrentPanelSize(), 200);

    // With an owner's event, the owner decides.
    QList<QWidget*> asked;
    fDecorator->SetOnHideShow([&asked](TWhisperSplitter*, QWidget* aPanel) { asked << aPanel; });
    Click();
    // Once an owner handler is set, the click only passes the decorated panel to the owner and
    // leaves the size alone.
    EXPECT_EQ(asked, QList<QWidget*>({fFirst}));
    EXPECT_EQ(fDecorator->CurrentPanelSize(), 200);
    // A drag is no click.
    Drag(40);
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(WhisperSplitterGui, AClickDoesNothingWithoutHideOnClick) {
    Build(Qt::Horizontal, false, false);
    bool asked = false;
    fDecorator->SetOnHideShow([&asked](TWhisperSplitter*, QWidget*) { asked = true; });
    // Without hide-on-click, a click neither calls the owner nor changes the size.
    Click();
    EXPECT_FALSE(asked);
    EXPECT_EQ(fDecorator->CurrentPanelSize(), 200);
}

TEST_F(WhisperSplitterGui, HoverLightsUpAndAutoRestoreOpensTheMinimizedPanel) {
    Build(Qt::Horizontal, false, false);
    const QColor own = fDecorator->Color();
    Hover(true);
    EXPECT_EQ(fDecorator->CurrentColor(), kHighlight);
    Hover(false);
    EXPECT_EQ(fDecorator->CurrentColor(), own);

    fDecorator->Minimize();
    // Hover alone does not open a minimized panel; it does so only after SetAutoRestore(true), and
    // then to 200.
    Hover(true);
    EXPECT_TRUE(fDecorator->Minimized());
    Hover(false);
    fDecorator->SetAutoRestore(true);
    Hover(true);
    EXPECT_FALSE(fDecorator->Minimized());
    EXPECT_EQ(fDecorator->CurrentPanelSize(), 200);
}

TEST_F(WhisperSplitterGui, TheGripTakesTheHandCursorAndThePaintRunsFromColourToGradientEnd) {
    Build(Qt::Horizontal, false, true);
    fDecorator->SetBitmap(DotInsetPixmap());
    fDecorator->SetBitmapInterations(40);
    const QRect grip = fDecorator->GripRect();
    // Forty copies, each one picture height further, centred along the handle.
    EXPECT_EQ(grip.height(), 40 * DotInsetPixmap().height());
    EXPECT_NEAR(grip.center().y(), Handle()->rect().center().y(), 1);
    const Qt::CursorShape splitCursor = Handle()->cursor().shape();

    // Over the grip the handle shows a hand cursor; 10 pixels above it, the splitter's own cursor
    // returns.
    QTest::mouseMove(Handle(), grip.center());
    EXPECT_EQ(Handle()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(Handle(), QPoint(grip.center().x(), grip.top() - 10));
    EXPECT_EQ(Handle()->cursor().shape(), splitCursor);
    Click();
    ASSERT_FALSE(fDecorator->PanelShown());
    // While the panel is hidden, the same spot off the grip also shows the hand cursor.
    QTest::mouseMove(Handle(), QPoint(grip.center().x(), grip.top() - 10));
    EXPECT_EQ(Handle()->cursor().shape(), Qt::PointingHandCursor);
    Click();
    // The test reopens the panel and clears the hover before grabbing, so the paint uses the
    // handle's own colour and not the highlight.
    Hover(false);

    // Left to right for a left or right splitter.
    const QImage painted = Handle()->grab().toImage();
    // Row 10 above the grip avoids the dots. The first column should be near Color() and the last
    // near the gradient end.
    const int y = grip.top() - 10;
    EXPECT_NEAR(painted.pixelColor(0, y).red(), fDecorator->Color().red(), 4);
    const QColor end = painted.pixelColor(painted.width() - 1, y);
    EXPECT_NEAR(end.red(), kSkyBlue.red(), 30);
    EXPECT_NEAR(end.blue(), kSkyBlue.blue(), 30);
    SaveScreenshot(fWindow, QStringLiteral("WhisperSplitter-grip"));
    Hover(true);
    SaveScreenshot(fWindow, QStringLiteral("WhisperSplitter-hover"));
}

TEST_F(WhisperSplitterGui, ATopOrBottomSplitterPaintsTopToBottom) {
    Build(Qt::Vertical, true, false);
    fDecorator->SetBitmap(DotInsetPixmap());
    const QImage painted = Handle()->grab().toImage();
    // On a vertical splitter the gradient runs down the handle, so the test reads the top and
    // bottom rows of column 3.
    EXPECT_NEAR(painted.pixelColor(3, 0).red(), fDecorator->Color().red(), 4);
    const QColor end = painted.pixelColor(3, painted.height() - 1);
    EXPECT_NEAR(end.blue(), kSkyBlue.blue(), 30);
    // Here the grip runs across the handle, so its width is nine picture-height steps plus one
    // picture width.
    EXPECT_EQ(fDecorator->GripRect().width(), 9 * DotInsetPixmap().height() + DotInsetPixmap().width());
    SaveScreenshot(fWindow, QStringLiteral("WhisperSplitter-bottom-panel"));
}
