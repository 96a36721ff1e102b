/*
 * Draws the ribbon's command pictures in code with QPainter and hands them out as QIcons. Draw
 * paints one picture on a 32-unit grid, Picture scales that grid to a square pixmap, and
 * RibbonIcon gathers four such sizes into one icon. LargeRibbonIcon chooses what a large button
 * shows. It uses the command's own icon when that already comes at the asked size, else a drawing
 * matched by the action's object name, else the own icon squared by SquarePicture.
 * SetResultsCommandIcons puts drawings on ten results-view actions.
 */
#include "uRibbonIcons.h"

#include "uResultsViews.h"

#include <QAction>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Shared palette: kInk outlines most shapes and the others fill them, while darker() variants of
// the fills give their matching borders.
const QColor kInk(0x1d, 0x3b, 0x6e);
const QColor kBlue(0x3d, 0x7b, 0xd1);
const QColor kPale(0xd7, 0xe6, 0xfb);
const QColor kRed(0xd2, 0x3b, 0x2f);
const QColor kGreen(0x2e, 0x8b, 0x3e);
const QColor kOrange(0xe8, 0x8a, 0x1a);

// Every picture is drawn on a 32 x 32 grid and scaled to the size asked for.
void Draw(QPainter& aPainter, TRibbonPicture aPicture) {
    // Antialiasing matters because grid strokes fall between pixels once scaled: at 16 px the
    // scale is 16/32 = 0.5, so the 1.6 pen is 0.8 px wide.
    aPainter.setRenderHint(QPainter::Antialiasing);
    aPainter.setRenderHint(QPainter::TextAntialiasing);
    // Kept as a named pen so that cases which switch to NoPen for their fills can return to the
    // ink outline afterwards.
    const QPen ink(kInk, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    aPainter.setPen(ink);
    switch (aPicture) {
    case TRibbonPicture::Date: {
        aPainter.setBrush(Qt::white);
        aPainter.drawRoundedRect(QRectF(4, 6, 24, 22), 3, 3);
        aPainter.setBrush(kRed);
        // The red header is painted over the top 7 units of the white page, so it hides the page's
        // upper outline.
        aPainter.drawRoundedRect(QRectF(4, 6, 24, 7), 3, 3);
        aPainter.setPen(Qt::NoPen);
        aPainter.setBrush(kBlue);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                // Twelve day cells in 4 columns by 3 rows: column 3 of row 2 lands at x 22.5, y
                // 23.5, and ends at 26 inside the page edge at 28.
                aPainter.drawRect(QRectF(7.5 + column * 5, 15.5 + row * 4, 3, 2.5));
            }
        }
        aPainter.setPen(ink);
        // The two rings are drawn last so they cross the header's top edge at y 6 instead of being
        // covered by it.
        aPainter.drawLine(QPointF(10, 3), QPointF(10, 9));
        aPainter.drawLine(QPointF(22, 3), QPointF(22, 9));
        break;
    }
    case TRibbonPicture::Caption: {
        QFont font(QStringLiteral("Sans Serif"));
        font.setPixelSize(20);
        font.setBold(true);
        aPainter.setFont(font);
        aPainter.setPen(kInk);
        // The text fills the top 24 units, leaving room for the blue underline at y 27.
        aPainter.drawText(QRectF(0, 2, 32, 24), Qt::AlignCenter, QStringLiteral("Aa"));
        aPainter.setPen(QPen(kBlue, 2.5, Qt::SolidLine, Qt::RoundCap));
        aPainter.drawLine(QPointF(5, 27), QPointF(27, 27));
        break;
    }
    case TRibbonPicture::Price: {
        aPainter.setBrush(kGreen);
        aPainter.setPen(QPen(kGreen.darker(140), 1.6));
        aPainter.drawEllipse(QRectF(3, 3, 26, 26));
        QFont font(QStringLiteral("Sans Serif"));
        font.setPixelSize(20);
        font.setBold(true);
        aPainter.setFont(font);
        aPainter.setPen(Qt::white);
        // The white "$" is centred on the same rectangle as the circle, so it sits in the disc's
        // middle.
        aPainter.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("$"));
        break;
    }
    case TRibbonPicture::Location: {
        QPainterPath pin;
        // The path starts at the tip (16,30) and curves up the left side to (6,12). It arcs over
        // the top of a 20-unit circle from its left point (180°) to its right point (0°), then
        // mirrors back down to the tip.
        pin.moveTo(16, 30);
        pin.cubicTo(10, 21, 6, 17, 6, 12);
        pin.arcTo(QRectF(6, 2, 20, 20), 180, -180);
        pin.cubicTo(26, 17, 22, 21, 16, 30);
        aPainter.setBrush(kRed);
        aPainter.setPen(QPen(kRed.darker(150), 1.6));
        aPainter.drawPath(pin);
        aPainter.setBrush(Qt::white);
        aPainter.setPen(Qt::NoPen);
        // The white hole is centred on the arc's circle centre (16,12).
        aPainter.drawEllipse(QPointF(16, 12), 4, 4);
        break;
    }
    case TRibbonPicture::Category: {
        QPainterPath tag;
        // Five corners make a tag: a flat left end, the point at (28,18) and a slanted bottom back
        // to (4,14).
        tag.moveTo(4, 6);
        tag.lineTo(16, 6);
        tag.lineTo(28, 18);
        tag.lineTo(18, 28);
        tag.lineTo(4, 14);
        tag.closeSubpath();
        aPainter.setBrush(kOrange);
        aPainter.setPen(QPen(kOrange.darker(150), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        aPainter.drawPath(tag);
        aPainter.setBrush(Qt::white);
        // The hole keeps the darker orange pen still set from the outline, so it gets a border.
        aPainter.drawEllipse(QPointF(10, 11), 2.5, 2.5);
        break;
    }
    case TRibbonPicture::Ascending:
    case TRibbonPicture::Descending: {
        // One drawing serves both orders; up decides which way the bars grow and which end of the
        // shaft carries the arrowhead.
        const bool up = aPicture == TRibbonPicture::Ascending;
        aPainter.setPen(Qt::NoPen);
        aPainter.setBrush(kBlue);
        for (int bar = 0; bar < 4; ++bar) {
            // Up gives heights 6, 12, 18, 24 and down gives 24, 18, 12, 6. For example, bar 2
            // rising is 18 high.
            const double height = up ? 6 + bar * 6 : 24 - bar * 6;
            // Bars stand on y 29, since the top is 29 - height: bar 2 rising starts at x 13 with
            // its top at 11.
            aPainter.drawRect(QRectF(3 + bar * 5, 29 - height, 4, height));
        }
        aPainter.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double top = 4;
        const double bottom = 28;
        aPainter.drawLine(QPointF(26, top), QPointF(26, bottom));
        // The arrowhead's point is at the shaft's top (4) or bottom (28), with the arms 4.5 units
        // to each side.
        if (up) {
            aPainter.drawPolyline(
                QPolygonF({QPointF(21.5, top + 5), QPointF(26, top), QPointF(30.5, top + 5)}));
        } else {
            aPainter.drawPolyline(
                QPolygonF({QPointF(21.5, bottom - 5), QPointF(26, bottom), QPointF(30.5, bottom - 5)}));
        }
        break;
    }
    case TRibbonPicture::VisibleColumns: {
        aPainter.setBrush(Qt::white);
        aPainter.drawRect(QRectF(3, 5, 26, 22));
        aPainter.setPen(Qt::NoPen);
        aPainter.setBrush(kPale);
        // The header is inset by 0.8 so the 1.6 frame drawn just before it stays visible around
        // it.
        aPainter.drawRect(QRectF(3.8, 5.8, 24.4, 5));
        aPainter.setBrush(kBlue);
        // The blue band fills the middle column, which the ink lines at x 12 and x 20 drawn next
        // then frame.
        aPainter.drawRect(QRectF(12.5, 5.8, 7, 20.4));
        aPainter.setPen(ink);
        aPainter.setBrush(Qt::NoBrush);
        aPainter.drawLine(QPointF(12, 5), QPointF(12, 27));
        aPainter.drawLine(QPointF(20, 5), QPointF(20, 27));
        aPainter.drawLine(QPointF(3, 11), QPointF(29, 11));
        break;
    }
    case TRibbonPicture::AsList: {
        for (int row = 0; row < 4; ++row) {
            // Four rows at y 7, 13.5, 20 and 26.5, each with a square bullet centred on the row's
            // line.
            const double y = 7 + row * 6.5;
            aPainter.setPen(Qt::NoPen);
            aPainter.setBrush(kBlue);
            aPainter.drawRect(QRectF(4, y - 2, 4, 4));
            aPainter.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
            aPainter.drawLine(QPointF(12, y), QPointF(28, y));
        }
        break;
    }
    case TRibbonPicture::Export: {
        // A sheet of rows with an arrow leaving it.
        aPainter.setBrush(Qt::white);
        aPainter.drawRect(QRectF(3, 4, 19, 24));
        aPainter.setPen(Qt::NoPen);
        aPainter.setBrush(kGreen);
        // The green header band is inset inside the sheet's frame like the table picture's header.
        aPainter.drawRect(QRectF(3.8, 4.8, 17.4, 4.5));
        aPainter.setPen(QPen(kInk, 1.2));
        for (int row = 0; row < 4; ++row) {
            const double y = 13 + row * 4;
            aPainter.drawLine(QPointF(6, y), QPointF(19, y));
        }
        // A vertical line at x 11 splits the sheet's rows into two columns.
        aPainter.drawLine(QPointF(11, 10), QPointF(11, 26));
        // The arrow's shaft starts inside the sheet at x 16 and leaves its right edge at x 22.
        aPainter.setPen(QPen(kGreen.darker(120), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        aPainter.drawLine(QPointF(16, 20), QPointF(28, 20));
        aPainter.drawPolyline(QPolygonF({QPointF(24, 15.5), QPointF(28.5, 20), QPointF(24, 24.5)}));
        break;
    }
    case TRibbonPicture::Keyboard: {
        aPainter.setBrush(kPale);
        aPainter.drawRoundedRect(QRectF(2, 8, 28, 17), 2.5, 2.5);
        aPainter.setPen(Qt::NoPen);
        aPainter.setBrush(kInk);
        for (int row = 0; row < 2; ++row) {
            for (int key = 0; key < 6; ++key) {
                // The second row of keys is shifted 1.5 units right, so the rows stagger; each key
                // is 2.8 square with a 4-unit pitch.
                aPainter.drawRect(QRectF(4.5 + key * 4 + row * 1.5, 10.5 + row * 4.2, 2.8, 2.8));
            }
        }
        aPainter.setBrush(kBlue);
        // The blue space bar sits in a third row, below the two key rows.
        aPainter.drawRect(QRectF(8.5, 19.5, 15, 2.8));
        break;
    }
    case TRibbonPicture::AsThumbnails: {
        aPainter.setBrush(kPale);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                // Cells of 11 units with a 2-unit gap: origins at 4 and 17, so the last cell ends
                // at 28.
                const QRectF cell(4 + column * 13, 4 + row * 13, 11, 11);
                aPainter.setPen(ink);
                aPainter.setBrush(kPale);
                aPainter.drawRoundedRect(cell, 1.5, 1.5);
                aPainter.setPen(Qt::NoPen);
                aPainter.setBrush(kBlue);
                // The dot sits 1.5 units up and left of each cell's centre.
                aPainter.drawEllipse(cell.center() + QPointF(-1.5, -1.5), 2, 2);
            }
        }
        break;
    }
    }
}

QPixmap Picture(TRibbonPicture aPicture, int aSize) {
    QPixmap pixmap(aSize, aSize);
    // A new QPixmap's contents are undefined, so it is cleared first; only what Draw paints shows,
    // and the rest stays see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Maps the 32-unit grid onto the pixmap: for 48 the factor is 1.5, so a point at 16 lands at
    // pixel 24.
    painter.scale(aSize / 32.0, aSize / 32.0);
    Draw(painter, aPicture);
    return pixmap;
}

} // namespace

QIcon RibbonIcon(TRibbonPicture aPicture) {
    QIcon icon;
    // Each size is drawn afresh from the grid, so QIcon can serve a request from a pixmap made at
    // or near that size instead of one scaled bitmap.
    for (const int size : {16, 24, 32, 48}) {
        icon.addPixmap(Picture(aPicture, size));
    }
    return icon;
}

namespace {

// aIcon's picture on a square of aSize at aRatio: enlarged when it comes only smaller, centred when
// one side falls short.
QPixmap SquarePicture(const QIcon& aIcon, int aSize, qreal aRatio, QIcon::Mode aMode) {
    const QSize large(aSize, aSize);
    // QIcon may return a pixmap smaller than asked when it holds no larger one, so the real size
    // is read back next.
    QPixmap source = aIcon.pixmap(large, aRatio, aMode);
    QSizeF shown = source.deviceIndependentSize();
    // The source is enlarged only when both sides fall short. For example, 16 x 16 at ratio 2
    // becomes 64 device pixels, which is 32 independent, while 32 x 24 is left as it is and only
    // centred.
    if (shown.width() < aSize && shown.height() < aSize) {
        source = source.scaled(large * aRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The ratio is set again after scaling so that deviceIndependentSize counts in the same
        // units as aSize.
        source.setDevicePixelRatio(aRatio);
        shown = source.deviceIndependentSize();
    }
    QPixmap square(large * aRatio);
    square.setDevicePixelRatio(aRatio);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    // Centres the picture: a 32 x 24 source in a 32 square is drawn at (0, 4).
    painter.drawPixmap(QPointF((aSize - shown.width()) / 2, (aSize - shown.height()) / 2), source);
    return square;
}

} // namespace

QIcon LargeRibbonIcon(const QAction& aCommand, int aSize) {
    const QIcon own = aCommand.icon();
    const QSizeF large(aSize, aSize);
    // The own icon is returned unchanged when it is null or already comes back exactly aSize
    // square.
    if (own.isNull() || own.pixmap(large.toSize()).deviceIndependentSize() == large) {
        return own;
    }
    // Drawings are matched against the action's objectName, so renaming an action drops its
    // drawing.
    const std::pair<const char*, TRibbonPicture> drawings[] = {
        {"actExportToExcel", TRibbonPicture::Export},
        {"actKeyboardShorcuts", TRibbonPicture::Keyboard},
    };
    for (const auto& [name, picture] : drawings) {
        if (aCommand.objectName() == QLatin1String(name)) {
            return RibbonIcon(picture);
        }
    }
    QIcon square;
    // Eight pixmaps, two ratios times four modes, so sharp screens and the disabled, active and
    // selected states each get a square made from the same mode of the own icon.
    for (const qreal ratio : {1.0, 2.0}) {
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            square.addPixmap(SquarePicture(own, aSize, ratio, mode), mode);
        }
    }
    return square;
}

void SetResultsCommandIcons(TResultsViews& aViews) {
    // All ten pointers are dereferenced without a check, so each of these actions must already
    // exist.
    const std::pair<QAction*, TRibbonPicture> pictures[] = {
        {aViews.actSortByDate, TRibbonPicture::Date},
        {aViews.actSortByCaption, TRibbonPicture::Caption},
        {aViews.actSortByPrice, TRibbonPicture::Price},
        {aViews.actSortByLocation, TRibbonPicture::Location},
        {aViews.actSortByCategory, TRibbonPicture::Category},
        {aViews.actSortOrderAscending, TRibbonPicture::Ascending},
        {aViews.actSortOrderDescending, TRibbonPicture::Descending},
        {aViews.actEditVisibleColumns, TRibbonPicture::VisibleColumns},
        {aViews.actResultsViewAsList, TRibbonPicture::AsList},
        {aViews.actResultsViewAsThumbs, TRibbonPicture::AsThumbnails},
    };
    for (const auto& [action, picture] : pictures) {
        action->setIcon(RibbonIcon(picture));
    }
}
