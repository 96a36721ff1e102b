/*
 * Decorates the handle of a QSplitter next to a chosen panel. It filters the handle's events to
 * paint a gradient with a repeated grip bitmap, highlight the handle on hover, show a hand cursor
 * over the grip, and turn a plain click into shutting or reopening the panel. The constructor
 * finds the handle on the panel's inner side and starts three sizes from the current one:
 * fPanelSize is the size to apply, fRestoreSize is the size Minimize saves for Restore, and
 * fShownSize is the size a click reopens. Moves of that handle go through SplitterMoved, where
 * fOnCanResize may refuse them. Moves made during a press are settled by Moved after the release,
 * which lets a drag that ends below the minimum shut the panel.
 */
#include "uWhisperSplitter.h"

#include "uExceptions.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <limits>

TWhisperSplitter::TWhisperSplitter(QSplitter* aSplitter, bool aHideOnClick, QWidget* aPanel)
    : fSplitter(aSplitter)
    , fPanel(aPanel)
    , fHideOnClick(aHideOnClick) {
    // The panel must be a child widget of the splitter and have a neighbour across a handle;
    // otherwise construction throws.
    const int index = aSplitter != nullptr && aPanel != nullptr ? aSplitter->indexOf(aPanel) : -1;
    if (index == -1 || aSplitter->count() < 2) {
        throw Exception(QStringLiteral("The splitter decorator needs a panel of a splitter with two or more "
                                       "widgets."));
    }
    // A panel at index 0 uses the handle after it; any other panel uses its own handle, which Qt
    // places before it.
    fPanelBeforeHandle = index == 0;
    fHandle = aSplitter->handle(HandleIndex());
    // Kept as a bare pointer so eventFilter can compare the watched object against it.
    fHandleObject = fHandle.data();
    fHandle->installEventFilter(this);
    // Mouse tracking lets moves without a button reach MouseMove, which sets the cursor.
    fHandle->setMouseTracking(true);
    fColor = fHandle->palette().color(fHandle->backgroundRole());
    fCurrentColor = fColor;
    fDefaultCursor = fHandle->cursor();
    // Collapsible, so the user's drag can shut the panel down to 0.
    aSplitter->setCollapsible(index, true);
    SetMinSize(cDefaultMinSize);
    fPanelSize = CurrentPanelSize();
    fRestoreSize = fPanelSize;
    fShownSize = fPanelSize;
    connect(aSplitter, &QSplitter::splitterMoved, this, [this](int, int aIndex) {
        // Moves of other handles of the same splitter are ignored.
        if (aIndex == HandleIndex()) {
            SplitterMoved();
        }
    });
}

TWhisperSplitter::~TWhisperSplitter() {
    if (fHandle != nullptr) {
        fHandle->removeEventFilter(this);
        fHandle->setCursor(fDefaultCursor);
    }
}

QSplitterHandle* TWhisperSplitter::Handle() const {
    return fHandle;
}

bool TWhisperSplitter::IsHorizontalBar() const {
    return fSplitter->orientation() == Qt::Vertical;
}

int TWhisperSplitter::PanelIndex() const {
    return fSplitter->indexOf(fPanel);
}

int TWhisperSplitter::HandleIndex() const {
    return fPanelBeforeHandle ? PanelIndex() + 1 : PanelIndex();
}

int TWhisperSplitter::CurrentPanelSize() const {
    // A hidden panel counts as size 0, whatever the splitter still lists for it.
    if (fPanel == nullptr || fPanel->isHidden()) {
        return 0;
    }
    return fSplitter->sizes().value(PanelIndex());
}

bool TWhisperSplitter::PanelShown() const {
    return CurrentPanelSize() > 0;
}

void TWhisperSplitter::SetBitmap(const QPixmap& aBitmap) {
    fBitmap = aBitmap;
    fHandle->update();
}

void TWhisperSplitter::SetBitmapInterations(int aValue) {
    fBitmapInterations = aValue;
    fHandle->update();
}

void TWhisperSplitter::SetHighlightColor(const QColor& aColor) {
    fHighlightColor = aColor;
}

void TWhisperSplitter::SetGradientEndColor(const QColor& aColor) {
    fGradientEndColor = aColor;
    fHandle->update();
}

void TWhisperSplitter::SetMinSize(int aValue) {
    fMinSize = aValue;
    if (IsHorizontalBar()) {
        fPanel->setMinimumHeight(aValue);
    } else {
        fPanel->setMinimumWidth(aValue);
    }
}

void TWhisperSplitter::Minimize() {
    // Nothing happens at or below the minimum, so fRestoreSize keeps the last larger size.
    if (CurrentPanelSize() > fMinSize) {
        fRestoreSize = CurrentPanelSize();
        fPanelSize = fMinSize;
        fMinimized = true;
        ApplyPanelSize();
    }
}

void TWhisperSplitter::Restore() {
    if (CurrentPanelSize() <= fMinSize) {
        fPanelSize = fRestoreSize;
        fMinimized = false;
        // Given directly: the rule after a drag would keep a shut panel's size of 0 instead.
        ApplyPanelSize();
    }
}

QRect TWhisperSplitter::GripRect() const {
    if (fBitmap.isNull() || fBitmapInterations <= 0) {
        return QRect();
    }
    const QRect area = fHandle->rect();
    const int step = fBitmap.height();
    if (IsHorizontalBar()) {
        // Copies advance by the bitmap's height along the bar. Example: a 4×4 bitmap with 3 copies
        // spans 2×4+4 = 12 on a horizontal bar, and 3×4 = 12 on a vertical one.
        const int length = (fBitmapInterations - 1) * step + fBitmap.width();
        return QRect((area.width() - length) / 2, 0, length, area.height());
    }
    const int length = fBitmapInterations * step;
    return QRect(0, (area.height() - length) / 2, area.width(), length);
}

bool TWhisperSplitter::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // qobject_cast fails once the handle is inside its base destructor.
    if (aWatched != fHandleObject || qobject_cast<QSplitterHandle*>(aWatched) == nullptr) {
        return false;
    }
    switch (aEvent->type()) {
    case QEvent::Paint:
        // Returning true after painting keeps the handle from painting itself over the gradient.
        Paint();
        return true;
    case QEvent::Enter:
        MouseEnter();
        break;
    case QEvent::Leave:
        MouseLeave();
        break;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(aEvent);
        if (mouse->button() == Qt::LeftButton) {
            fPressed = true;
            fDragging = false;
            fMovedWhilePressed = false;
            fPressPosition = mouse->position().toPoint();
            fPressGlobalPosition = mouse->globalPosition().toPoint();
            // Remembered so that a move refused later can go back to the size the panel had at the
            // press.
            fLastAcceptedSize = CurrentPanelSize();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(aEvent);
        if (fPressed) {
            // On the screen: the handle itself moves along with the pointer.
            if ((mouse->globalPosition().toPoint() - fPressGlobalPosition).manhattanLength() >=
                QApplication::startDragDistance()) {
                fDragging = true;
            }
        } else {
            // Only moves without a press update the cursor; during a press the cursor stays as it
            // was.
            MouseMove(mouse->position().toPoint());
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(aEvent);
        if (fPressed && mouse->button() == Qt::LeftButton) {
            fPressed = false;
            // The size the pointer asked for, even past what the splitter allowed; Moved reads it.
            fRequestedSize = RequestedSizeAt(mouse->globalPosition().toPoint());
            // After the handle has finished its own part of the release.
            if (fMovedWhilePressed) {
                QMetaObject::invokeMethod(
                    this, [this] { Moved(); }, Qt::QueuedConnection);
            }
            // A press and release within the start-drag distance counts as a click, even when the
            // splitter also moved.
            if (!fDragging) {
                QMetaObject::invokeMethod(
                    this, [this] { Click(); }, Qt::QueuedConnection);
            }
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void TWhisperSplitter::Paint() {
    QPainter painter(fHandle);
    const QRect area = fHandle->rect();
    // The gradient runs across the bar's thickness: top to bottom for a horizontal bar, left to
    // right for a vertical one.
    QLinearGradient gradient(area.topLeft(), IsHorizontalBar() ? area.bottomLeft() : area.topRight());
    gradient.setColorAt(0, fCurrentColor);
    gradient.setColorAt(1, fGradientEndColor);
    painter.fillRect(area, gradient);
    const QRect grip = GripRect();
    if (grip.isNull()) {
        return;
    }
    const int step = fBitmap.height();
    for (int i = 0; i < fBitmapInterations; ++i) {
        if (IsHorizontalBar()) {
            painter.drawPixmap(grip.left() + i * step, (area.height() - fBitmap.height()) / 2, fBitmap);
        } else {
            painter.drawPixmap((area.width() - fBitmap.width()) / 2, grip.top() + i * step, fBitmap);
        }
    }
}

void TWhisperSplitter::MouseEnter() {
    fCurrentColor = fHighlightColor;
    fHandle->update();
    if (fAutoRestore) {
        Restore();
    }
}

void TWhisperSplitter::MouseLeave() {
    fCurrentColor = fColor;
    fHandle->update();
}

void TWhisperSplitter::MouseMove(const QPoint& aPosition) {
    if (fBitmap.isNull()) {
        return;
    }
    // With the panel shut, the whole handle shows the hand cursor, not just the grip.
    if (!PanelShown() || GripRect().contains(aPosition)) {
        fHandle->setCursor(Qt::PointingHandCursor);
    } else {
        fHandle->setCursor(fDefaultCursor);
    }
}

void TWhisperSplitter::Click() {
    if (!fHideOnClick || fPanel == nullptr) {
        return;
    }
    if (fOnHideShow) {
        // A set fOnHideShow replaces the built-in toggle entirely.
        fOnHideShow(this, fPanel);
        return;
    }
    // A hidden widget would take the handle with it, so the panel is shut to nothing instead.
    if (PanelShown()) {
        // Remembered so the next click reopens the panel at this size.
        fShownSize = CurrentPanelSize();
        SetPanelSizeOnSplitter(0);
    } else {
        fPanel->show();
        // Example: with fShownSize 0, fPanelSize 150 and fMinSize 40, the panel reopens at 150.
        SetPanelSizeOnSplitter(fShownSize > 0 ? fShownSize : std::max(fPanelSize, fMinSize));
    }
    fHandle->update();
}

void TWhisperSplitter::SplitterMoved() {
    // fOnCanResize is given the panel's size after the move.
    if (fOnCanResize && !fOnCanResize(this, CurrentPanelSize())) {
        // Back to the last size that was accepted, as a refused drag does not move the splitter.
        SetPanelSizeOnSplitter(fLastAcceptedSize);
        return;
    }
    fLastAcceptedSize = CurrentPanelSize();
    if (fPressed) {
        // During a press, settling waits for the release so it can see the requested size.
        fMovedWhilePressed = true;
    } else {
        Moved();
    }
}

int TWhisperSplitter::RequestedSizeAt(const QPoint& aGlobalPosition) const {
    const bool across = fSplitter->orientation() == Qt::Horizontal;
    const QPoint pointer = fSplitter->mapFromGlobal(aGlobalPosition);
    // Where the handle starts along the splitter: the pointer, less the offset within the handle
    // at which it was pressed.
    const int handleStart = (across ? pointer.x() - fPressPosition.x() : pointer.y() - fPressPosition.y());
    const QRect panel = fPanel->geometry();
    if (fPanelBeforeHandle) {
        // With the panel before the handle, its size is the distance from its start to the
        // handle's start.
        return handleStart - (across ? panel.left() : panel.top());
    }
    const int handleEnd = handleStart + fSplitter->handleWidth();
    // With the panel after the handle, its size runs from the handle's end to the panel's far
    // edge. Example: a panel at 300 with size 200 and a handle ending at 520 asks for -20.
    return (across ? panel.left() : panel.top()) + CurrentPanelSize() - handleEnd;
}

void TWhisperSplitter::Moved() {
    // The splitter holds a panel at its minimum while the pointer goes on past it; a drag that ends
    // below the minimum shuts the panel instead, as the pointer asked.
    if (CurrentPanelSize() == fMinSize && fRequestedSize < fMinSize) {
        SetPanelSizeOnSplitter(0);
    }
    // Reset so that a later move without a press is never read as a drag below the minimum.
    fRequestedSize = std::numeric_limits<int>::max();
    const int size = CurrentPanelSize();
    // A size at the minimum or at the saved restore size does not replace fPanelSize.
    if (size != fRestoreSize && size != fMinSize) {
        fPanelSize = size;
    }
    ApplyPanelSize();
}

void TWhisperSplitter::ApplyPanelSize() {
    SetPanelSizeOnSplitter(fPanelSize);
    // Example: with fMinSize 40, a panel at 0 or 40 counts as minimized, while one at 41 does not.
    fMinimized = fMinSize >= CurrentPanelSize();
    fPanel->update();
    fHandle->update();
}

void TWhisperSplitter::SetPanelSizeOnSplitter(int aSize) {
    QList<int> sizes = fSplitter->sizes();
    const int index = PanelIndex();
    // The neighbour is the widget across the handle. Example: sizes [200, 500] with the panel at
    // index 0 set to 120 become [120, 580].
    const int neighbour = fPanelBeforeHandle ? index + 1 : index - 1;
    // Without a valid panel and a neighbour across the handle, nothing changes.
    if (index < 0 || neighbour < 0 || neighbour >= sizes.size()) {
        return;
    }
    // The neighbour takes up the difference, so the panel's outer edge stays where it is.
    sizes[neighbour] = std::max(0, sizes[neighbour] + sizes[index] - aSize);
    sizes[index] = aSize;
    fSplitter->setSizes(sizes);
}

// A 4×4 pixmap, transparent except for the pixels set below.
QPixmap DotInsetPixmap() {
    QImage dot(4, 4, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    const QRgb shade = qRgb(0x50, 0x50, 0x50);
    const QRgb light = qRgb(0xFF, 0xFF, 0xFF);
    dot.setPixel(0, 0, shade);
    dot.setPixel(1, 0, shade);
    dot.setPixel(0, 1, shade);
    dot.setPixel(1, 1, qRgb(0x80, 0x80, 0x80));
    dot.setPixel(2, 1, light);
    dot.setPixel(1, 2, light);
    dot.setPixel(2, 2, light);
    return QPixmap::fromImage(dot);
}
