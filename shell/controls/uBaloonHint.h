// Balloon hints: a bubble with a stem pointing at a spot on the screen, an optional icon and title,
// the text and a close button. It stays up, without taking the focus, until it is closed or
// destroyed.
#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

// The icons a balloon can show, numbered as tooltip icons are.
enum TBalloonIcon : int {
    TTI_NONE = 0,
    TTI_INFO = 1,
    TTI_WARNING = 2,
    TTI_ERROR = 3,
    TTI_INFO_LARGE = 4,
    TTI_WARNING_LARGE = 5,
    TTI_ERROR_LARGE = 6,
};

// Whether the window system shows the transparent parts of a window as such: only where a compositor
// runs (Wayland, or X11 with a compositing manager); elsewhere they show black.
bool TranslucentWindowsShow();

// The balloon window. Its owner (a Qt parent) takes it along when it goes. Where translucent windows
// do not show, it is opaque and cut to its shape (a mask), its border and stem inside.
class TBalloonTip : public QWidget {
    Q_OBJECT
public:
    // At most this many characters of a title are used.
    static constexpr int cMaxTitleLength = 255;

    explicit TBalloonTip(QWidget* aOwner);

    // The one tool the balloon tracks: the window it belongs to and the text it shows.
    void SetTool(QWidget* aWindow, const QString& aText);
    // Sets the icon (a TBalloonIcon; other numbers show none) and the title.
    void SetTitle(int aIcon, const QString& aTitle);
    // Places the balloon so that its stem's tip is at aScreenPoint: below the point when the screen
    // has room there, else above it.
    void TrackPosition(const QPoint& aScreenPoint);
    void TrackActivate(bool aActive);

    QWidget* ToolWindow() const { return fToolWindow; }
    const QString& Text() const { return fText; }
    const QString& Title() const { return fTitle; }
    int Icon() const { return fIcon; }
    // The stem's tip in screen coordinates, and whether the stem points up (the bubble below it).
    QPoint StemPoint() const { return fStemPoint; }
    bool StemUp() const { return fStemUp; }
    // The close button, in the balloon's own coordinates.
    QRect CloseButtonRect() const { return fCloseRect; }
    // Where the text goes, in the balloon's own coordinates.
    QRect TextRect() const { return fTextRect; }
    // The balloon's shape (bubble and stem), in its own coordinates.
    QPainterPath Outline() const;
    // Whether it relies on translucency (else it is opaque, cut to its shape by a mask).
    bool Translucent() const { return fTranslucent; }

signals:
    // The user closed the balloon with its close button; it is hidden, not destroyed.
    void Closed();

protected:
    void paintEvent(QPaintEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;

private:
    // Works out the size and the places of the parts from the texts and the stem's side.
    void Relayout();
    QPixmap IconPixmap() const;

    bool fTranslucent = false;
    QPointer<QWidget> fToolWindow;
    QString fText;
    QString fTitle;
    int fIcon = TTI_NONE;
    QPoint fStemPoint;
    bool fStemUp = true;
    int fStemX = 0; // the tip's x in the balloon's coordinates
    QRect fBodyRect;
    QRect fIconRect;
    QRect fTitleRect;
    QRect fTextRect;
    QRect fCloseRect;
};

// Shows a tracking balloon for aWindow (owned by aWindow's top-level window, not activated) with its
// stem at aPoint (screen coordinates). The caller destroys the balloon it gets back.
TBalloonTip* ShowBaloonHint(const QPoint& aPoint, QWidget* aWindow, const QString& aTitle, int aIcon,
                            const QString& aText);
// Sets a balloon's icon and title (at most 255 characters of it).
void SetToolTipTitle(TBalloonTip* aToolTip, int aIcon, const QString& aTitle);

// Owns one balloon and the text it was made for; destroying the handle destroys the balloon.
class TBaloonHintHandle {
public:
    TBaloonHintHandle(TBalloonTip* aHandle, const QString& aHint);
    ~TBaloonHintHandle();
    TBaloonHintHandle(const TBaloonHintHandle&) = delete;
    TBaloonHintHandle& operator=(const TBaloonHintHandle&) = delete;

    // The balloon, or nullptr once its owner has taken it along.
    TBalloonTip* Handle() const { return fHandle; }
    const QString& Hint() const { return fHint; }

private:
    QPointer<TBalloonTip> fHandle;
    QString fHint;
};
