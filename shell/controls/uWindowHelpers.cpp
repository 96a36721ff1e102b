/*
 * Turns a key and its modifiers into a posted key press and release on a window or its focus
 * proxy, and scales every top-level window and its controls by a ratio. KeyText supplies the key's
 * text. The keyboard modifier state is saved before posting and put back by
 * RestoreKeyboardModifiers once the posted events have run. Scaling walks each window's widget
 * tree depth first through ScaleWidget, which sends every number through Scaled, so all rounding
 * goes through RoundHalfEven32.
 */
#include "uWindowHelpers.h"

#include "uNumberText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace {

// The text a key press carries: printable ASCII keys only, letters in lower case unless Shift is
// down, none with Ctrl or Alt.
QString KeyText(int aKey, Qt::KeyboardModifiers aShift) {
    // The range is ASCII space to tilde. Qt key codes for letters are the upper-case codes, so
    // Qt::Key_A (0x41) gives "a" without Shift and "A" with it.
    if (aKey < 0x20 || aKey > 0x7E || (aShift & (Qt::ControlModifier | Qt::AltModifier))) {
        return {};
    }
    const QChar character(aKey);
    return (aShift & Qt::ShiftModifier) ? QString(character) : QString(character.toLower());
}

// Qt takes the modifiers of a key press that the program delivers as the keyboard state; a press of
// no key with the saved modifiers, to a widget of its own, puts the state back.
void RestoreKeyboardModifiers(Qt::KeyboardModifiers aSaved) {
    // When the state already matches, no extra event is sent.
    if (QGuiApplication::keyboardModifiers() == aSaved) {
        return;
    }
    // A throwaway widget on the stack takes the event, so no real control reacts to it.
    QWidget sink;
    QKeyEvent restore(QEvent::KeyPress, 0, aSaved);
    QCoreApplication::sendEvent(&sink, &restore);
}

// Computed in double so that aValue * aNumerator cannot overflow int before the division; for
// example, 75 scaled by 4/3 gives 100.
int Scaled(int aValue, int aNumerator, int aDenominator) {
    return RoundHalfEven32(static_cast<double>(aValue) * aNumerator / aDenominator);
}

QSize Scaled(const QSize& aSize, int aNumerator, int aDenominator) {
    return {Scaled(aSize.width(), aNumerator, aDenominator),
            Scaled(aSize.height(), aNumerator, aDenominator)};
}

// A widget managed by its parent's layout gets its geometry from that layout, so only the others
// are moved and sized by hand.
bool PlacedByLayout(const QWidget& aWidget) {
    const QWidget* parent = aWidget.parentWidget();
    return parent != nullptr && parent->layout() != nullptr && parent->layout()->indexOf(&aWidget) >= 0;
}

void ScaleWidget(QWidget& aWidget, int aNumerator, int aDenominator) {
    // Only a font set on this widget is scaled, since inherited fonts follow the parent's scaled
    // one. Pixel-sized fonts stay whole numbers through Scaled, while point sizes scale as a
    // fraction.
    if (aWidget.testAttribute(Qt::WA_SetFont)) {
        QFont font = aWidget.font();
        if (font.pixelSize() > 0) {
            font.setPixelSize(Scaled(font.pixelSize(), aNumerator, aDenominator));
        } else {
            font.setPointSizeF(font.pointSizeF() * aNumerator / aDenominator);
        }
        aWidget.setFont(font);
    }
    const QSize minimum = aWidget.minimumSize();
    const QSize maximum = aWidget.maximumSize();
    // Free first, so the new geometry is not clamped by the old limits.
    aWidget.setMinimumSize(0, 0);
    aWidget.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (aWidget.isWindow()) {
        aWidget.resize(Scaled(aWidget.size(), aNumerator, aDenominator));
    } else if (!PlacedByLayout(aWidget)) {
        const QRect geometry = aWidget.geometry();
        aWidget.setGeometry(Scaled(geometry.x(), aNumerator, aDenominator),
                            Scaled(geometry.y(), aNumerator, aDenominator),
                            Scaled(geometry.width(), aNumerator, aDenominator),
                            Scaled(geometry.height(), aNumerator, aDenominator));
    }
    // The limits are scaled from the saved values. QWIDGETSIZE_MAX is kept as is, so an unlimited
    // maximum stays unlimited.
    aWidget.setMinimumSize(Scaled(minimum, aNumerator, aDenominator));
    aWidget.setMaximumSize(
        maximum.width() == QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX
                                           : Scaled(maximum.width(), aNumerator, aDenominator),
        maximum.height() == QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX
                                            : Scaled(maximum.height(), aNumerator, aDenominator));
    // Only direct children are taken here, because the recursion reaches deeper ones. Child
    // windows are left out of this walk.
    for (QWidget* child : aWidget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow()) {
            ScaleWidget(*child, aNumerator, aDenominator);
        }
    }
}

} // namespace

void PostKeyExHWND(QWidget* aWindow, int aKey, Qt::KeyboardModifiers aShift, bool aExtended) {
    if (aWindow == nullptr) {
        return;
    }
    QWidget* target = aWindow->focusProxy() != nullptr ? aWindow->focusProxy() : aWindow;
    const QString text = KeyText(aKey, aShift);
    // Taken before posting, because delivering the posted events changes what keyboardModifiers
    // reports.
    const Qt::KeyboardModifiers saved = QGuiApplication::keyboardModifiers();
    // The events are posted rather than sent, so they queue behind pending events. processEvents
    // then delivers both before the modifiers are restored.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, aKey, aShift, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, aKey, aShift, text));
    QCoreApplication::processEvents();
    RestoreKeyboardModifiers(saved);
}

void ScaleAllFormsBy(int aNumerator, int aDenominator) {
    // A zero denominator would divide by zero in Scaled, so the call does nothing.
    if (aDenominator == 0) {
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        // Only plain windows and dialogs are scaled; popups, tool tips and other window types are
        // left as they are.
        if (type != Qt::Window && type != Qt::Dialog) {
            continue;
        }
        // Repainting is held off while the whole widget tree is resized.
        window->setUpdatesEnabled(false);
        ScaleWidget(*window, aNumerator, aDenominator);
        window->setUpdatesEnabled(true);
        if (screen != nullptr) {
            // The frame, title bar included, is centred on the screen's available area rather than
            // the client area.
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
}
