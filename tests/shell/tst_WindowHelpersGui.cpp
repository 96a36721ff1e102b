// The window helpers: a simulated key press on a window, and scaling every window.
#include "GuiTestSupport.h"
#include "uWindowHelpers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Notes every key event it gets.
class TKeyLog : public QWidget {
public:
    // One entry per event: its kind, the key code in hex, the modifier bits in hex and the event's
    // text in quotes. A plain Space press reads "press 20 0 ' '".
    QStringList Events;

protected:
    void keyPressEvent(QKeyEvent* aEvent) override { Note(QStringLiteral("press"), aEvent); }
    void keyReleaseEvent(QKeyEvent* aEvent) override { Note(QStringLiteral("release"), aEvent); }

private:
    void Note(const QString& aKind, const QKeyEvent* aEvent) {
        Events << QStringLiteral("%1 %2 %3 '%4'")
                      .arg(aKind)
                      .arg(aEvent->key(), 0, 16)
                      .arg(aEvent->modifiers().toInt(), 0, 16)
                      .arg(aEvent->text());
    }
};

} // namespace

// Each case posts Space to a fresh window and expects exactly one press and one release with the
// case's modifiers. Control is 4000000 and Shift with Alt is 2000000 plus 8000000, which gives
// a000000; both leave the text empty.
TEST(WindowHelpersGui, PostKeyExHWNDPressesAndReleasesWithTheGivenModifiers) {
    struct TCase {
        Qt::KeyboardModifiers Shift;
        QStringList Expected;
    };
    const TCase cases[] = {
        {Qt::NoModifier, {"press 20 0 ' '", "release 20 0 ' '"}},
        {Qt::ControlModifier, {"press 20 4000000 ''", "release 20 4000000 ''"}},
        {Qt::ShiftModifier | Qt::AltModifier, {"press 20 a000000 ''", "release 20 a000000 ''"}},
    };
    for (const TCase& c : cases) {
        TKeyLog window;
        const Qt::KeyboardModifiers before = QGuiApplication::keyboardModifiers();
        PostKeyExHWND(&window, Qt::Key_Space, c.Shift, false);
        EXPECT_EQ(window.Events, c.Expected);
        // The call must leave the application's own modifier state as it found it, so a simulated
        // Shift does not carry over into later input.
        EXPECT_EQ(QGuiApplication::keyboardModifiers(), before);
    }

    // A window that hands its keys on (as the preview's browser view does) gets them through that.
    QWidget outer;
    TKeyLog inner;
    // Keys posted to outer must reach inner, its focus proxy. Shift with A gives the text 'A'.
    outer.setFocusProxy(&inner);
    PostKeyExHWND(&outer, Qt::Key_A, Qt::ShiftModifier, true);
    EXPECT_EQ(inner.Events, QStringList({"press 41 2000000 'A'", "release 41 2000000 'A'"}));

    // A null window is accepted; the test only needs the call to return.
    PostKeyExHWND(nullptr, Qt::Key_Space, Qt::NoModifier, false);
}

TEST(WindowHelpersGui, ScaleAllFormsByScalesSizesPlacesAndFontsAndCentres) {
    QWidget window;
    window.setObjectName(QStringLiteral("scaled"));
    window.setFixedSize(200, 100);
    auto* placed = new QLabel(QStringLiteral("placed"), &window);
    placed->setGeometry(10, 20, 60, 30);
    QFont font = placed->font();
    font.setPixelSize(10);
    placed->setFont(font);
    auto* box = new QWidget(&window);
    box->setGeometry(100, 0, 100, 100);
    auto* layout = new QVBoxLayout(box);
    auto* inLayout = new QLabel(QStringLiteral("in a layout"), box);
    layout->addWidget(inLayout);
    window.show();

    // Factor 3/2 traced: the fixed 200x100 becomes 300x150, minimum included. The label at 10,20
    // sized 60x30 becomes 15,30 sized 90x45, and its 10-pixel font becomes 15.
    ScaleAllFormsBy(3, 2);

    EXPECT_EQ(window.size(), QSize(300, 150));
    EXPECT_EQ(window.minimumSize(), QSize(300, 150));
    EXPECT_EQ(placed->geometry(), QRect(15, 30, 90, 45));
    EXPECT_EQ(placed->font().pixelSize(), 15);
    EXPECT_EQ(box->geometry(), QRect(150, 0, 150, 150));
    // The layout places its own controls in the scaled box.
    layout->activate();
    // Controls inside a layout are not moved by hand; once activated, they fill the layout's
    // contents rectangle.
    EXPECT_EQ(inLayout->geometry(), layout->contentsRect());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The scaled window ends up centred on the primary screen's available area.
    EXPECT_EQ(window.frameGeometry().center(), screen.center());
}
