// One loaded map: the visible picture with its locations layer and three overlays (the location
// under the mouse in yellow, the selected one in red, the result counts with their flags). Mouse
// coordinates are map pixels, never scaled. UI thread only.
#pragma once

#include "uColorMap.h"
#include "uEntry.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QPainter;
class TPlaces;

// A count drawn on the map: " n " at At (the centre of the location's first range).
struct TMapCount {
    const TColorMapItem* Item = nullptr;
    QString Text;
    QPoint At;
};

class TMap {
public:
    static constexpr QRgb kHighlightColor = 0xFFFFFF00; // yellow
    static constexpr QRgb kSelectionColor = 0xFFFF0000; // red

    using TCursorChangedEvent = std::function<void(Qt::CursorShape aCursor)>;
    using TOnHintEvent = std::function<void(const QString& aHint)>;
    using TMapChangedEvent = std::function<void(const QString& aMapFile)>;
    using TPaintEvent = std::function<void(TMap& aMap)>;

    TMap() = default;
    TMap(const TMap&) = delete;
    TMap& operator=(const TMap&) = delete;

    // Reads the pictures and the properties and sizes the overlays; raises an Exception naming the
    // file when it cannot be read or is damaged (the map is left as it was then).
    void LoadFromFile(const QString& aFileName);
    void OnMouseMove(Qt::KeyboardModifiers aShift, int aX, int aY);
    // Into the highlighted location, or into aItem: only when it names a sub-map whose file exists
    // beside this map's file.
    void ZoomIn();
    void ZoomIn(const TColorMapItem* aItem);
    // Out to the parent map, when the map names one.
    void ZoomOut();
    void ToggleSelect();
    void Render(QPainter& aCanvas) const;
    // Draws " n " and the flag on every location with results in its place or below it.
    void SetResults(const std::deque<IEntryPtr>& aResults, const TPlaces* aPlaces);

    void SetFlagBitmap(const QImage& aFlag) { fFlagBitmap = aFlag; }
    // The counts the last SetResults drew, in the order of the map's locations.
    const std::vector<TMapCount>& Counts() const { return fCounts; }
    TColorMapItem* LatestSelectedItem() const { return fLatestSelected; }
    const std::vector<TColorMapItem*>& SelectedItems() const { return fSelectedItems; }
    const TColorMap& ColorMap() const { return fColorMap; }
    const QString& ParentMap() const { return fParentMap; }
    const QString& FileName() const { return fFileName; }
    qint64 HighlightedColor() const { return fHighlightedColor; }
    QSize Size() const { return fVisibleLayer.size(); }
    // The key colour at a map pixel; -1 outside the map.
    qint64 KeyColorAt(int aX, int aY) const;
    // Whether aItem's sub-map file exists beside this map.
    bool SubMapExists(const TColorMapItem* aItem) const;

    const QImage& VisibleLayer() const { return fVisibleLayer; }
    const QImage& AlphaLayer() const { return fAlphaLayer; }
    const QImage& HighlightLayer() const { return fHighlightLayer; }
    const QImage& SelectionLayer() const { return fSelectionLayer; }
    const QImage& ResultsLayer() const { return fResultsLayer; }

    TCursorChangedEvent OnCursorChanged;
    TOnHintEvent OnHint;
    TMapChangedEvent OnMapChanged;
    TPaintEvent OnPaint;

private:
    // Paints aColor into aLayer on every pixel of aItem's ranges that has aItem's key colour.
    void PaintItem(QImage& aLayer, const TColorMapItem& aItem, QRgb aColor) const;
    void Paint();

    QImage fVisibleLayer;
    QImage fAlphaLayer;
    QImage fHighlightLayer;
    QImage fSelectionLayer;
    QImage fResultsLayer;
    QImage fFlagBitmap;
    QString fFileName;
    QString fProps;
    QString fParentMap;
    TColorMap fColorMap;
    qint64 fHighlightedColor = 0;
    std::vector<TColorMapItem*> fSelectedItems;
    TColorMapItem* fLatestSelected = nullptr;
    std::vector<TMapCount> fCounts;
};

// The flag drawn beside every count: a small green pennant on a pole.
QImage GreenFlag();
