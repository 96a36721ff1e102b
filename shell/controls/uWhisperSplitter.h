// A decorator for one handle of a splitter: paints it as a gradient with an optional grip, lights it
// up under the pointer, can hide or show its panel on a click, and can shrink the panel to its
// minimum size and bring it back.
#pragma once

#include <QColor>
#include <QCursor>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <limits>

class QSplitter;
class QSplitterHandle;

class TWhisperSplitter;
// (sender, the panel the splitter sizes)
using TWhisperHideShowEvent = std::function<void(TWhisperSplitter* aSender, QWidget* aPanel)>;
// Asked before a drag's new panel size is kept; false puts the previous size back.
using TWhisperCanResizeEvent = std::function<bool(TWhisperSplitter* aSender, int aNewSize)>;

// The panel is one of the splitter's widgets. When it is the splitter's first widget it lies before
// the handle (top or left aligned) and the handle after it is decorated; otherwise it lies after the
// handle (bottom or right aligned, keeping that edge) and the handle before it is decorated.
class TWhisperSplitter : public QObject {
    Q_OBJECT
public:
    // The minimum panel size of a splitter that sets none.
    static constexpr int cDefaultMinSize = 30;

    TWhisperSplitter(QSplitter* aSplitter, bool aHideOnClick, QWidget* aPanel);
    ~TWhisperSplitter() override;

    // Shrinks a panel larger than the minimum size to it, remembering its size to restore.
    void Minimize();
    // Gives a panel at or below the minimum size its remembered size again.
    void Restore();

    QSplitterHandle* Handle() const;
    QWidget* Panel() const { return fPanel; }
    // Top or bottom splitter: the panel's height is its size; left or right: its width.
    bool IsHorizontalBar() const;
    bool PanelBeforeHandle() const { return fPanelBeforeHandle; }
    // The panel's current size along the splitter; 0 while it is hidden.
    int CurrentPanelSize() const;
    bool PanelShown() const;

    bool HideOnClick() const { return fHideOnClick; }
    void SetOnHideShow(TWhisperHideShowEvent aEvent) { fOnHideShow = std::move(aEvent); }
    void SetOnCanResize(TWhisperCanResizeEvent aEvent) { fOnCanResize = std::move(aEvent); }
    bool AutoRestore() const { return fAutoRestore; }
    void SetAutoRestore(bool aValue) { fAutoRestore = aValue; }
    const QPixmap& Bitmap() const { return fBitmap; }
    void SetBitmap(const QPixmap& aBitmap);
    int BitmapInterations() const { return fBitmapInterations; }
    void SetBitmapInterations(int aValue);
    QColor Color() const { return fColor; }
    QColor HighlightColor() const { return fHighlightColor; }
    void SetHighlightColor(const QColor& aColor);
    QColor GradientEndColor() const { return fGradientEndColor; }
    void SetGradientEndColor(const QColor& aColor);
    // The colour the handle shows now: its own, or the highlight under the pointer.
    QColor CurrentColor() const { return fCurrentColor; }
    int MinSize() const { return fMinSize; }
    // Also the panel's minimum along the splitter; a drag below it shuts the panel.
    void SetMinSize(int aValue);
    int PanelSize() const { return fPanelSize; }
    int RestoreSize() const { return fRestoreSize; }
    bool Minimized() const { return fMinimized; }
    // Where the copies of the grip lie on the handle (empty without a grip picture).
    QRect GripRect() const;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void Paint();
    void MouseEnter();
    void MouseLeave();
    void MouseMove(const QPoint& aPosition);
    void Click();
    void SplitterMoved();
    // The rule after a drag: a new size other than the restore and minimum sizes is kept.
    void Moved();
    // The panel size the pointer at aGlobalPosition asks for during a drag, below the minimum too.
    int RequestedSizeAt(const QPoint& aGlobalPosition) const;
    // Gives the panel fPanelSize, keeping its outer edge, and works out fMinimized.
    void ApplyPanelSize();
    void SetPanelSizeOnSplitter(int aSize);
    int PanelIndex() const;
    int HandleIndex() const;

    QPointer<QSplitter> fSplitter;
    QPointer<QWidget> fPanel;
    QPointer<QSplitterHandle> fHandle;
    // Compared with the watched object only: a handle being destroyed is no longer a QSplitterHandle,
    // so it must not be reached through the typed pointer.
    const QObject* fHandleObject = nullptr;
    bool fPanelBeforeHandle = true;
    bool fHideOnClick = false;
    TWhisperHideShowEvent fOnHideShow;
    TWhisperCanResizeEvent fOnCanResize;
    bool fAutoRestore = false;
    QPixmap fBitmap;
    int fBitmapInterations = 10;
    QColor fColor;
    QColor fHighlightColor = Qt::white;
    QColor fGradientEndColor = QColor(0xFF, 0xFF, 0xFF);
    QColor fCurrentColor;
    int fMinSize = cDefaultMinSize;
    int fPanelSize = 0;
    int fRestoreSize = 0;
    // The size shown before the panel was shut by a click, to open it at again.
    int fShownSize = 0;
    QCursor fDefaultCursor;
    bool fMinimized = false;
    // A press on the handle: where, and whether it has become a drag.
    bool fPressed = false;
    bool fDragging = false;
    bool fMovedWhilePressed = false;
    QPoint fPressPosition; // on the handle
    QPoint fPressGlobalPosition;
    int fLastAcceptedSize = 0;
    int fRequestedSize = std::numeric_limits<int>::max();
};

// The grip drawn on the criteria splitter: a small dot pressed into the surface.
QPixmap DotInsetPixmap();
