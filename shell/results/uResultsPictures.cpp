/*
 * Draws the small pictures of the results views onto transparent pixmaps with QPainter and hands
 * them out by reference. ResultsPicture builds all nine on its first call into a function-local
 * static array indexed by the enum's value, so that array's order must follow the enum's order.
 * LoadingPicture builds the spinner frames once in the same way. CurrentLoadingFrame turns the
 * steady clock into a frame number for LoadingPicture. The references point into statics, so they
 * stay valid to the program's end.
 */
#include "uResultsPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {

// A new QPixmap's pixels are undefined; the transparent fill lets the drawn shapes stand on
// nothing.
QPixmap Blank(int aWidth, int aHeight) {
    QPixmap picture(aWidth, aHeight);
    picture.fill(Qt::transparent);
    return picture;
}

QPixmap Star(int aSize) {
    QPixmap picture = Blank(aSize, aSize);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const double centre = aSize / 2.0;
    const double outer = aSize * 0.48;
    const double inner = outer * 0.45;
    QPolygonF star;
    // Ten points, 36 degrees apart from straight up (-π/2): even points are the five tips on the
    // outer radius, odd ones the notches on the inner one (0.45 of it).
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        star << QPointF(centre + radius * std::cos(angle), centre + 0.5 + radius * std::sin(angle));
    }
    // Pictures of 32 pixels and more get a 1.5-pixel outline, smaller ones 1 pixel.
    painter.setPen(QPen(QColor(0xC0, 0x8A, 0x00), aSize >= 32 ? 1.5 : 1));
    painter.setBrush(QColor(0xFF, 0xC8, 0x1E));
    painter.drawPolygon(star);
    return picture;
}

// An envelope with a green arrow: the ad was answered.
QPixmap Envelope(int aSize) {
    QPixmap picture = Blank(aSize, aSize);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // One unit of a 16-unit grid, so the same coordinates serve both sizes: at 32 pixels s is 2.
    const double s = aSize / 16.0;
    const QRectF body(0.5 * s, 3.5 * s, 12 * s, 9 * s);
    painter.setPen(QPen(QColor(0x5A, 0x6E, 0x8C), s));
    painter.setBrush(QColor(0xF4, 0xF7, 0xFC));
    painter.drawRect(body);
    // The flap runs from the top corners to a point 5 units below the middle of the top edge.
    painter.drawPolyline(
        QPolygonF({body.topLeft(), QPointF(body.center().x(), body.top() + 5 * s), body.topRight()}));
    // The shaft and the arrowhead are two subpaths, started by the two moveTo calls.
    QPainterPath arrow;
    arrow.moveTo(9 * s, 11 * s);
    arrow.lineTo(15.5 * s, 11 * s);
    arrow.moveTo(12.5 * s, 8 * s);
    arrow.lineTo(15.5 * s, 11 * s);
    arrow.lineTo(12.5 * s, 14 * s);
    painter.setPen(QPen(QColor(0x1E, 0x9A, 0x3C), 2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(arrow);
    return picture;
}

QPixmap CheckBox(bool aChecked) {
    QPixmap picture = Blank(16, 16);
    QPainter painter(&picture);
    painter.setPen(QColor(0x1C, 0x51, 0x80));
    painter.setBrush(Qt::white);
    painter.drawRect(1, 1, 13, 13);
    if (aChecked) {
        // Antialiasing is turned on only for the tick, so the box's 1-pixel edges stay sharp.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x21, 0x21, 0x21), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(6.5, 10.5), QPointF(11.5, 4.5)}));
    }
    return picture;
}

QPixmap SortArrow(bool aAscending) {
    QPixmap picture = Blank(16, 16);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x50, 0x50, 0x50));
    const QPolygonF up({QPointF(4, 10), QPointF(12, 10), QPointF(8, 5)});
    const QPolygonF down({QPointF(4, 6), QPointF(12, 6), QPointF(8, 11)});
    painter.drawPolygon(aAscending ? up : down);
    return picture;
}

// A grey card with a mountain and a sun, for results without a picture.
QPixmap NoImage() {
    QPixmap picture = Blank(100, 75);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0xC8, 0xC8, 0xC8));
    painter.setBrush(QColor(0xF2, 0xF2, 0xF2));
    // The half-pixel offset centres the 1-pixel border on whole pixels.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 99, 74), 4, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC8, 0xC8, 0xC8));
    painter.drawPolygon(
        QPolygonF({QPointF(18, 60), QPointF(42, 30), QPointF(58, 48), QPointF(66, 40), QPointF(84, 60)}));
    painter.drawEllipse(QPointF(70, 24), 7, 7);
    return picture;
}

QPixmap SpinnerFrame(int aFrame) {
    QPixmap picture = Blank(32, 32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(16, 16);
    for (int i = 0; i < cLoadingFrameCount; ++i) {
        // The spoke of this frame is darkest; the ones behind it fade.
        const int age = (aFrame - i + cLoadingFrameCount) % cLoadingFrameCount;
        const int shade = 0x40 + age * 0x10;
        painter.save();
        // With 12 frames each spoke is 30 degrees on from the last, drawn from radius 7 to 13
        // about the translated centre.
        painter.rotate(i * 360.0 / cLoadingFrameCount);
        painter.setPen(QPen(QColor(shade, shade, shade), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -7), QPointF(0, -13));
        painter.restore();
    }
    return picture;
}

} // namespace

const QPixmap& ResultsPicture(TResultsPicture aPicture) {
    // at() throws std::out_of_range for a value outside the nine.
    static const std::array<QPixmap, 9> pictures{Star(16),        Envelope(16),     Star(32),
                                                 Envelope(32),    CheckBox(false),  CheckBox(true),
                                                 SortArrow(true), SortArrow(false), NoImage()};
    return pictures.at(static_cast<std::size_t>(aPicture));
}

const QPixmap& LoadingPicture(int aFrame) {
    static const std::array<QPixmap, cLoadingFrameCount> frames = [] {
        std::array<QPixmap, cLoadingFrameCount> made;
        for (int i = 0; i < cLoadingFrameCount; ++i) {
            made.at(static_cast<std::size_t>(i)) = SpinnerFrame(i);
        }
        return made;
    }();
    // The second modulo wraps negative numbers: frame -1 becomes 11.
    const int frame = ((aFrame % cLoadingFrameCount) + cLoadingFrameCount) % cLoadingFrameCount;
    return frames.at(static_cast<std::size_t>(frame));
}

int CurrentLoadingFrame() {
    // With 80 ms frames, 1000 ms since the clock's epoch gives 12, which wraps to frame 0.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<int>(
        (std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / cLoadingFrameMs) %
        cLoadingFrameCount);
}
