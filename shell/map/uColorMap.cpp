/*
 * Stores one map's location items, each keyed by colour. Every setter goes through ItemOf, which
 * finds the first item of that colour by linear search or appends a new one. Items therefore keep
 * the order in which their colours were first set.
 */
#include "uColorMap.h"

TColorMapItem* TColorMap::GetItemByColor(qint64 aColor) const {
    for (const auto& item : fItems) {
        if (item->Color == aColor) {
            return item.get();
        }
    }
    return nullptr;
}

TColorMapItem& TColorMap::ItemOf(qint64 aColor) {
    if (TColorMapItem* item = GetItemByColor(aColor)) {
        return *item;
    }
    auto item = std::make_unique<TColorMapItem>();
    item->Color = aColor;
    // Items are held through unique_ptr, so appending never moves existing items, and references
    // to them stay valid.
    fItems.push_back(std::move(item));
    return *fItems.back();
}

void TColorMap::SetLocation(qint64 aColor, qint32 aLocationID) {
    ItemOf(aColor).LocationID = aLocationID;
}

void TColorMap::SetRange(qint64 aColor, const TRange& aRange) {
    ItemOf(aColor).Ranges.push_back(aRange);
}

void TColorMap::SetHint(qint64 aColor, const QString& aHint) {
    ItemOf(aColor).Hint = aHint;
}

void TColorMap::SetMap(qint64 aColor, const QString& aMap) {
    ItemOf(aColor).Map = aMap;
}
