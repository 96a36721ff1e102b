/*
 * Draws a frameless tooltip window shaped as a rounded bubble with a triangular stem. SetTool,
 * SetTitle and TrackPosition each end in Relayout, which measures the title and text and places
 * the icon, title, text and close rectangles. It shifts them below the stem when the stem points
 * up, fixes the window size and, without a compositor, masks the window to Outline. TrackPosition
 * chooses the stem's side and the tip's x before moving the window; paintEvent draws Outline and
 * the parts in those rectangles. A left click in the close rectangle hides the balloon and emits
 * Closed; whether it is translucent or masked is decided once, at construction.
 */
#include "uBaloonHint.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

constexpr int kMargin = 10;
constexpr int kGap = 6;
// The window is always this much taller than the bubble, whichever side the stem is on.
constexpr int kStemHeight = 16;
constexpr int kStemBase = 16;
// How far right of the bubble's left edge the stem's tip lies when the screen allows.
constexpr int kStemPreferredX = 28;
// The corner radius; it is also the nearest the stem's tip may come to either end of the bubble.
constexpr int kRadius = 8;
constexpr int kCloseSize = 14;
// Long texts wrap at this width.
constexpr int kMaxTextWidth = 320;
// Border colour, then the fill gradient's top and bottom.
const QColor kBorder(0x76, 0x76, 0x76);
const QColor kTop(0xFF, 0xFF, 0xFF);
const QColor kBottom(0xE4, 0xE9, 0xF2);

QFont TitleFont(const QFont& aFont) {
    QFont font = aFont;
    font.setBold(true);
    return font;
}

// Only the three large kinds (4 to 6) use a 32-pixel icon.
bool IsLargeIcon(int aIcon) {
    return aIcon >= TTI_INFO_LARGE && aIcon <= TTI_ERROR_LARGE;
}

// Kinds 1 to 6 get an icon; TTI_NONE and any other number get no icon space.
bool HasIcon(int aIcon) {
    return aIcon >= TTI_INFO && aIcon <= TTI_ERROR_LARGE;
}

// On X11 a compositing manager owns the selection "_NET_WM_CM_S<screen>" while it runs.
bool X11CompositorRunning() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    // Not on X11, or no native connection: treated as having no compositor.
    if (connection == nullptr) {
        return false;
    }
    // The screen that $DISPLAY names, as Qt's connection was opened on it.
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    // It returns 0 when $DISPLAY cannot be parsed; screen 0 is used then.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr);
    if (atom == nullptr) {
        return false;
    }
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    // Running only when some window owns the selection.
    const bool running = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return running;
}

} // namespace

bool TranslucentWindowsShow() {
    const QString platform = QGuiApplication::platformName();
    // Matches every Wayland platform name, such as "wayland-egl".
    if (platform.startsWith(QLatin1String("wayland"))) {
        return true; // a Wayland display is its own compositor
    }
    // Other platforms count as not showing translucency.
    return platform == QLatin1String("xcb") && X11CompositorRunning();
}

TBalloonTip::TBalloonTip(QWidget* aOwner)
    : QWidget(aOwner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , fTranslucent(TranslucentWindowsShow()) {
    setObjectName(QStringLiteral("BalloonTip"));
    // Showing the balloon does not take activation from the window the user is in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without a compositor the transparent parts of a window show black: the balloon is then an
    // opaque window cut to its shape instead.
    setAttribute(Qt::WA_TranslucentBackground, fTranslucent);
    setFocusPolicy(Qt::NoFocus);
    // The sizes are worked out in the font the balloon is painted with.
    ensurePolished();
    Relayout();
}

void TBalloonTip::SetTool(QWidget* aWindow, const QString& aText) {
    fToolWindow = aWindow;
    fText = aText;
    // CRLF is turned into LF before lone CRs are, so "a\r\nb" gets one line break, not two.
    fText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Relayout();
}

void TBalloonTip::SetTitle(int aIcon, const QString& aTitle) {
    fIcon = aIcon;
    fTitle = aTitle.left(cMaxTitleLength);
    Relayout();
}

void TBalloonTip::TrackPosition(const QPoint& aScreenPoint) {
    fStemPoint = aScreenPoint;
    const QScreen* screen = QGuiApplication::screenAt(aScreenPoint);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen != nullptr ? screen->geometry() : QRect(aScreenPoint, QSize(1, 1));
    const int bodyWidth = fBodyRect.width();
    // The stem points up (bubble below the point) when the whole window fits below the point. The
    // window height does not depend on that side, so the current height() is already right.
    fStemUp = aScreenPoint.y() + height() <= area.bottom() + 1;
    // The bubble stays on the screen; the stem's tip stays on the point.
    int left = aScreenPoint.x() - kStemPreferredX;
    left = std::min(left, area.right() + 1 - bodyWidth);
    left = std::max(left, area.left());
    // Example: point x 1900, screen right edge 1920, width 200: left goes from 1872 to 1720, so
    // fStemX is 180, within [8, 192], which keeps the tip off the rounded corners.
    fStemX = std::clamp(aScreenPoint.x() - left, kRadius, std::max(kRadius, bodyWidth - kRadius));
    // Relayout again, since fStemUp decides where the parts sit vertically.
    Relayout();
    // With the stem down, the window's bottom row lands on the point's row.
    move(aScreenPoint.x() - fStemX, fStemUp ? aScreenPoint.y() : aScreenPoint.y() - height() + 1);
}

void TBalloonTip::TrackActivate(bool aActive) {
    if (aActive) {
        show();
        raise();
    } else {
        hide();
    }
}

QPixmap TBalloonTip::IconPixmap() const {
    QStyle::StandardPixmap kind = QStyle::SP_MessageBoxInformation;
    // Anything other than a warning or error kind maps to information; the pixmap is drawn only
    // when fIconRect is not empty.
    if (fIcon == TTI_WARNING || fIcon == TTI_WARNING_LARGE) {
        kind = QStyle::SP_MessageBoxWarning;
    } else if (fIcon == TTI_ERROR || fIcon == TTI_ERROR_LARGE) {
        kind = QStyle::SP_MessageBoxCritical;
    }
    const int size = IsLargeIcon(fIcon) ? 32 : 16;
    return style()->standardIcon(kind, nullptr, this).pixmap(size, size);
}

void TBalloonTip::Relayout() {
    const QFontMetrics textMetrics(font());
    const QFontMetrics titleMetrics(TitleFont(font()));
    const int iconSize = HasIcon(fIcon) ? (IsLargeIcon(fIcon) ? 32 : 16) : 0;
    const int iconSpace = iconSize > 0 ? iconSize + kGap : 0;
    // Wrapped at 320 pixels in a near-unbounded height, so a long text only grows taller.
    const QSize textSize =
        fText.isEmpty()
            ? QSize(0, 0)
            : textMetrics.boundingRect(QRect(0, 0, kMaxTextWidth, 100000), Qt::TextWordWrap, fText).size();

    // Parts placed in the bubble's own coordinates first.
    int contentWidth = 0;
    int y = kMargin;
    if (!fTitle.isEmpty()) {
        // Icon and title share the first row; the text starts below them.
        const QSize titleSize(titleMetrics.horizontalAdvance(fTitle), titleMetrics.height());
        // The first row is as tall as the tallest of icon, title and close button; the icon and
        // title are centred in it.
        const int row = std::max({iconSize, titleSize.height(), kCloseSize});
        fIconRect = QRect(kMargin, y + (row - iconSize) / 2, iconSize, iconSize);
        fTitleRect = QRect(QPoint(kMargin + iconSpace, y + (row - titleSize.height()) / 2), titleSize);
        // The title row also reserves a gap and the close button's width.
        contentWidth = iconSpace + titleSize.width() + kGap + kCloseSize;
        // 4 pixels between the title row and the text, only when there is text.
        y += row + (fText.isEmpty() ? 0 : 4);
        fTextRect = QRect(QPoint(kMargin, y), textSize);
        contentWidth = std::max(contentWidth, textSize.width());
        y += textSize.height();
    } else {
        fIconRect = QRect(kMargin, y, iconSize, iconSize);
        fTitleRect = QRect();
        fTextRect = QRect(QPoint(kMargin + iconSpace, y), textSize);
        contentWidth = iconSpace + textSize.width() + kGap + kCloseSize;
        y += std::max({iconSize, textSize.height(), kCloseSize});
    }
    // At least 56 pixels wide so the stem fits; content 20 gives 40, raised to 56.
    const int bodyWidth = std::max(contentWidth + 2 * kMargin, 2 * kStemPreferredX);
    const int bodyHeight = y + kMargin;
    // The close button sits 4 pixels further right and up than the margins.
    fCloseRect = QRect(bodyWidth - kMargin - kCloseSize + 4, kMargin - 4, kCloseSize, kCloseSize);

    // Then moved below the stem when it points up.
    const int top = fStemUp ? kStemHeight : 0;
    fBodyRect = QRect(0, top, bodyWidth, bodyHeight);
    for (QRect* part : {&fIconRect, &fTitleRect, &fTextRect, &fCloseRect}) {
        // Null rectangles, such as the title's when there is no title, stay null: paintEvent tests
        // isNull.
        if (!part->isNull()) {
            part->translate(0, top);
        }
    }
    // Before any TrackPosition the tip is 28 from the left, or 8 short of the right end on a
    // narrower bubble.
    if (fStemX == 0) {
        fStemX = std::min(kStemPreferredX, bodyWidth - kRadius);
    }
    // The extra pixel holds the border's right and bottom edge, drawn half a pixel inside the
    // body.
    setFixedSize(bodyWidth + 1, bodyHeight + kStemHeight + 1);
    if (!fTranslucent) {
        // Exactly the pixels the outline covers, its border included.
        QBitmap shape(size());
        shape.fill(Qt::color0);
        QPainter painter(&shape);
        painter.setPen(QPen(Qt::color1, 1));
        painter.setBrush(Qt::color1);
        painter.drawPath(Outline());
        painter.end();
        setMask(shape);
    }
    update();
}

QPainterPath TBalloonTip::Outline() const {
    // The half-pixel inset puts a 1-pixel border on pixel centres.
    const QRectF body = QRectF(fBodyRect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath bubble;
    bubble.addRoundedRect(body, kRadius, kRadius);
    // The stem leans away from the nearer end of the bubble.
    const bool leansRight = fStemX + kStemBase + kRadius <= fBodyRect.width();
    const qreal baseFrom = leansRight ? fStemX + 2 : fStemX - kStemBase - 2;
    const qreal baseTo = baseFrom + kStemBase;
    const qreal tipY = fStemUp ? 0.5 : height() - 0.5;
    // The base sits 1 pixel inside the body, so the union leaves no seam between stem and bubble.
    const qreal baseY = fStemUp ? body.top() + 1 : body.bottom() - 1;
    QPainterPath stem;
    stem.moveTo(baseFrom, baseY);
    stem.lineTo(fStemX + 0.5, tipY);
    stem.lineTo(baseTo, baseY);
    stem.closeSubpath();
    return bubble.united(stem).simplified();
}

void TBalloonTip::changeEvent(QEvent* aEvent) {
    QWidget::changeEvent(aEvent);
    // A new font or style changes every size, so the parts are placed again and the balloon moves
    // back to its last point, if it has been placed.
    if (aEvent->type() == QEvent::FontChange || aEvent->type() == QEvent::StyleChange) {
        Relayout();
        if (!fStemPoint.isNull()) {
            TrackPosition(fStemPoint);
        }
    }
}

void TBalloonTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, kTop);
    fill.setColorAt(1, kBottom);
    if (fTranslucent) {
        painter.setRenderHint(QPainter::Antialiasing);
    } else {
        // The shape's edge pixels that the outline below leaves are the border's.
        painter.fillRect(rect(), kBorder);
    }
    painter.setPen(QPen(kBorder, 1));
    painter.setBrush(fill);
    painter.drawPath(Outline());
    // Antialiasing for the icon, text and cross, in both forms.
    painter.setRenderHint(QPainter::Antialiasing);

    if (!fIconRect.isEmpty()) {
        painter.drawPixmap(fIconRect, IconPixmap());
    }
    painter.setPen(Qt::black);
    if (!fTitleRect.isNull()) {
        painter.setFont(TitleFont(font()));
        painter.drawText(fTitleRect, Qt::AlignLeft | Qt::AlignVCenter, fTitle);
        painter.setFont(font());
    }
    if (!fText.isEmpty()) {
        painter.drawText(fTextRect, Qt::TextWordWrap, fText);
    }
    // The close button: a small cross.
    painter.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.5));
    // Inset 4 on each side, the 14-pixel button gets a 6-pixel cross.
    const QRectF cross = QRectF(fCloseRect).adjusted(4, 4, -4, -4);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

void TBalloonTip::mousePressEvent(QMouseEvent* aEvent) {
    if (aEvent->button() == Qt::LeftButton && fCloseRect.contains(aEvent->position().toPoint())) {
        hide();
        emit Closed();
    }
    // Every press is accepted, so none reaches the widgets under the balloon.
    aEvent->accept();
}

TBalloonTip* ShowBaloonHint(const QPoint& aPoint, QWidget* aWindow, const QString& aTitle, int aIcon,
                            const QString& aText) {
    // Owned by aWindow's top-level window, or by nothing when aWindow is null.
    auto* tip = new TBalloonTip(aWindow != nullptr ? aWindow->window() : nullptr);
    tip->SetTool(aWindow, aText);
    SetToolTipTitle(tip, aIcon, aTitle);
    tip->TrackPosition(aPoint);
    tip->TrackActivate(true);
    return tip;
}

void SetToolTipTitle(TBalloonTip* aToolTip, int aIcon, const QString& aTitle) {
    // A null balloon is ignored.
    if (aToolTip != nullptr) {
        aToolTip->SetTitle(aIcon, aTitle);
    }
}

TBaloonHintHandle::TBaloonHintHandle(TBalloonTip* aHandle, const QString& aHint)
    : fHandle(aHandle)
    , fHint(aHint) {}

TBaloonHintHandle::~TBaloonHintHandle() {
    // data() is null if the owner already destroyed the balloon; deleting null does nothing.
    delete fHandle.data();
}
