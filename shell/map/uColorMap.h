// The locations of one map: each is painted in its own key colour in the map's locations layer and
// carries the place id, the rectangles that hold its pixels, its hint and the file of its sub-map.
// A key colour is B * 65536 + G * 256 + R.
#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

struct TRange {
    int Left = 0;
    int Top = 0;
    int Right = 0;  // inclusive
    int Bottom = 0; // inclusive

    bool Contains(int aX, int aY) const { return aX >= Left && aX <= Right && aY >= Top && aY <= Bottom; }
    bool operator==(const TRange&) const = default;
};

struct TColorMapItem {
    qint64 Color = -1;
    qint32 LocationID = -1;
    std::vector<TRange> Ranges;
    QString Hint;
    QString Map;
    bool Selected = false;
};

// The key colour of red, green and blue.
constexpr qint64 KeyColor(int aRed, int aGreen, int aBlue) {
    return static_cast<qint64>(aBlue) * 65536 + static_cast<qint64>(aGreen) * 256 + aRed;
}

class TColorMap {
public:
    // The first item of that colour, or nullptr.
    TColorMapItem* GetItemByColor(qint64 aColor) const;
    // Each creates the item of the colour when there is none yet.
    void SetLocation(qint64 aColor, qint32 aLocationID);
    void SetRange(qint64 aColor, const TRange& aRange); // appends
    void SetHint(qint64 aColor, const QString& aHint);
    void SetMap(qint64 aColor, const QString& aMap);

    const std::vector<std::unique_ptr<TColorMapItem>>& Items() const { return fItems; }

private:
    TColorMapItem& ItemOf(qint64 aColor);

    std::vector<std::unique_ptr<TColorMapItem>> fItems;
};
