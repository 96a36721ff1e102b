/*
 * Loads a map into its picture, its locations layer and three transparent overlays, and repaints
 * those overlays as the mouse moves, as a location is selected and as results arrive. Hit-testing
 * looks up the key colour of the locations layer at a pixel in the colour map. Painting an item
 * fills only the pixels inside its ranges that carry its key. fHighlightedColor, 0 for none, is
 * shared by mouse moves, selection and ZoomIn. Each change ends in Paint, which only calls
 * OnPaint, and Render then composes the layers.
 */
#include "uMap.h"

#include "uMapFile.h"
#include "uPlaces.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <unordered_map>

namespace {

QImage TransparentLayer(QSize aSize) {
    QImage layer(aSize, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    return layer;
}

} // namespace

// Builds a 12 by 16 pennant: a grey pole near the left edge and a green triangle over its upper
// half, on a transparent background.
QImage GreenFlag() {
    QImage flag(12, 16, QImage::Format_ARGB32_Premultiplied);
    flag.fill(Qt::transparent);
    QPainter painter(&flag);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1.2));
    painter.drawLine(QPointF(1.5, 1), QPointF(1.5, 16));
    painter.setPen(QPen(QColor(0, 100, 0), 1));
    painter.setBrush(QColor(40, 190, 60));
    painter.drawPolygon(QPolygonF({QPointF(2, 1), QPointF(11.5, 4.5), QPointF(2, 8)}));
    return flag;
}

void TMap::LoadFromFile(const QString& aFileName) {
    // Everything that can throw writes into locals first, and members change only after reading
    // and parsing succeed, which leaves the map untouched on an Exception.
    TMapFile file = ReadMapFile(aFileName);
    TColorMap colorMap;
    const QString parentMap = ParseMapProperties(file.Properties, colorMap);

    fFileName = aFileName;
    fVisibleLayer = std::move(file.Visible);
    fAlphaLayer = std::move(file.Locations);
    fProps = std::move(file.Properties);
    fParentMap = parentMap;
    fColorMap = std::move(colorMap);
    // The old selection, highlight and counts point into the replaced colour map, so they must be
    // dropped with it.
    fHighlightedColor = 0;
    fSelectedItems.clear();
    fLatestSelected = nullptr;
    fCounts.clear();
    fHighlightLayer = TransparentLayer(fVisibleLayer.size());
    fSelectionLayer = TransparentLayer(fVisibleLayer.size());
    fResultsLayer = TransparentLayer(fVisibleLayer.size());
    Paint();
    if (OnCursorChanged) {
        OnCursorChanged(Qt::ArrowCursor);
    }
}

qint64 TMap::KeyColorAt(int aX, int aY) const {
    if (!fAlphaLayer.valid(aX, aY)) {
        return -1;
    }
    const QRgb pixel = fAlphaLayer.pixel(aX, aY);
    return KeyColor(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

void TMap::PaintItem(QImage& aLayer, const TColorMapItem& aItem, QRgb aColor) const {
    // This is the opaque QRgb of the key colour, the inverse of KeyColor: key 0x382210 gives
    // qRgb(0x10, 0x22, 0x38).
    const QRgb key = qRgb(static_cast<int>(aItem.Color & 0xFF), static_cast<int>((aItem.Color >> 8) & 0xFF),
                          static_cast<int>((aItem.Color >> 16) & 0xFF));
    for (const TRange& range : aItem.Ranges) {
        // Ranges come from the property text and may lie partly off the picture, so they are
        // clamped; a range entirely outside gives an empty loop.
        const int top = std::max(range.Top, 0);
        const int bottom = std::min(range.Bottom, fAlphaLayer.height() - 1);
        const int left = std::max(range.Left, 0);
        const int right = std::min(range.Right, fAlphaLayer.width() - 1);
        for (int y = top; y <= bottom; ++y) {
            const auto* keys = reinterpret_cast<const QRgb*>(fAlphaLayer.constScanLine(y));
            auto* target = reinterpret_cast<QRgb*>(aLayer.scanLine(y));
            for (int x = left; x <= right; ++x) {
                // The locations layer is RGB32, so the OR only makes the test ignore whatever the
                // alpha byte holds.
                if ((keys[x] | 0xFF000000) == key) {
                    target[x] = aColor;
                }
            }
        }
    }
}

void TMap::Paint() {
    if (OnPaint) {
        OnPaint(*this);
    }
}

void TMap::OnMouseMove(Qt::KeyboardModifiers, int aX, int aY) {
    // An off-map pixel (-1), or a colour with no item, counts as empty ground.
    const qint64 color = KeyColorAt(aX, aY);
    TColorMapItem* item = color < 0 ? nullptr : fColorMap.GetItemByColor(color);
    if (item != nullptr) {
        if (OnHint) {
            OnHint(item->Hint);
        }
        if (OnCursorChanged) {
            OnCursorChanged(Qt::PointingHandCursor);
        }
        // Hint and cursor are sent on every move, but the overlay is redrawn only when a different
        // location comes under the mouse.
        if (fHighlightedColor == color) {
            return;
        }
        fHighlightedColor = color;
        fHighlightLayer.fill(Qt::transparent);
        PaintItem(fHighlightLayer, *item, kHighlightColor);
        Paint();
    } else if (fHighlightedColor != 0) {
        fHighlightLayer.fill(Qt::transparent);
        Paint();
        fHighlightedColor = 0;
        if (OnHint) {
            OnHint(QString());
        }
        if (OnCursorChanged) {
            OnCursorChanged(Qt::ArrowCursor);
        }
    }
}

void TMap::ToggleSelect() {
    // At most one item is selected: all flags are reset and only the highlighted location, if any,
    // is selected, so calling this with nothing highlighted clears the selection.
    fSelectionLayer.fill(Qt::transparent);
    fLatestSelected = nullptr;
    TColorMapItem* highlighted =
        fHighlightedColor != 0 ? fColorMap.GetItemByColor(fHighlightedColor) : nullptr;
    for (const auto& item : fColorMap.Items()) {
        item->Selected = false;
    }
    fSelectedItems.clear();
    if (highlighted != nullptr) {
        highlighted->Selected = true;
        fSelectedItems.push_back(highlighted);
        fLatestSelected = highlighted;
        for (const TColorMapItem* selected : fSelectedItems) {
            PaintItem(fSelectionLayer, *selected, kSelectionColor);
        }
    }
    Paint();
}

bool TMap::SubMapExists(const TColorMapItem* aItem) const {
    if (aItem == nullptr || aItem->Map.isEmpty()) {
        return false;
    }
    // The sub-map name is resolved against the folder of this map's file; isFile is false for a
    // missing path or for a folder.
    const QFileInfo subMap(QFileInfo(fFileName).dir(), aItem->Map);
    return subMap.isFile();
}

void TMap::ZoomIn() {
    ZoomIn(fHighlightedColor != 0 ? fColorMap.GetItemByColor(fHighlightedColor) : nullptr);
}

void TMap::ZoomIn(const TColorMapItem* aItem) {
    if (SubMapExists(aItem) && OnMapChanged) {
        // The map name is passed on as written, and loading the new map is left to the handler.
        OnMapChanged(aItem->Map);
    }
}

void TMap::ZoomOut() {
    if (!fParentMap.isEmpty() && OnMapChanged) {
        OnMapChanged(fParentMap);
    }
}

void TMap::Render(QPainter& aCanvas) const {
    // The layers are composed in one picture first, so the window never shows a half-drawn map.
    QImage backBuf(fVisibleLayer.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&backBuf);
        painter.drawImage(0, 0, fVisibleLayer);
        painter.drawImage(0, 0, fHighlightLayer);
        painter.drawImage(0, 0, fSelectionLayer);
        painter.drawImage(0, 0, fResultsLayer);
    }
    aCanvas.drawImage(0, 0, backBuf);
}

void TMap::SetResults(const std::deque<IEntryPtr>& aResults, const TPlaces* aPlaces) {
    // Old counts are cleared even when aPlaces is null or no map is loaded; the overlay then stays
    // empty.
    fResultsLayer.fill(Qt::transparent);
    fCounts.clear();
    if (aPlaces != nullptr && !fResultsLayer.isNull()) {
        // Results per place id once, then each location adds up its own place and those below it.
        std::unordered_map<qint32, int> perPlace;
        for (const IEntryPtr& entry : aResults) {
            if (entry) {
                ++perPlace[entry->GetLocationID()];
            }
        }
        QPainter painter(&fResultsLayer);
        QFont font = QGuiApplication::font();
        font.setPixelSize(11);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const QColor info = QGuiApplication::palette().color(QPalette::ToolTipBase);
        const QColor infoText = QGuiApplication::palette().color(QPalette::ToolTipText);
        for (const auto& item : fColorMap.Items()) {
            const TPlace* place = aPlaces->GetPlaceByID(item->LocationID);
            if (place == nullptr || item->Ranges.empty()) {
                continue;
            }
            int count = 0;
            // A location sums the tally of every place id for which its place's
            // HasChildWithID(true, id) holds; a location with no place, no ranges or a zero sum
            // gets no label.
            for (const auto& [id, n] : perPlace) {
                if (place->HasChildWithID(true, id)) {
                    count += n;
                }
            }
            if (count <= 0) {
                continue;
            }
            const TRange& range = item->Ranges.front();
            // The label is placed at the integer centre of the first range only: Left 10 and Right
            // 21 give cx 15.
            const int cx = range.Left + (range.Right - range.Left) / 2;
            const int cy = range.Top + (range.Bottom - range.Top) / 2;
            const QString text = QLatin1Char(' ') + QString::number(count) + QLatin1Char(' ');
            fCounts.push_back({item.get(), text, QPoint(cx, cy)});
            // The box's top-left corner is that centre, and the flag sits above it with its bottom
            // edge on cy.
            const QRect box(cx, cy, metrics.horizontalAdvance(text), metrics.height());
            painter.fillRect(box, info);
            painter.setPen(infoText);
            painter.drawText(box, Qt::AlignCenter, text);
            if (!fFlagBitmap.isNull()) {
                painter.drawImage(cx, cy - fFlagBitmap.height(), fFlagBitmap);
            }
        }
    }
    Paint();
}
