/*
 * Reads the "ebay" element of a place or category: the base class reads its part first, then the
 * item list is rebuilt from scratch, with one item per site item element, each pointing back at
 * this object.
 */
#include "uEBaySitePlace.h"

void TEBaySitePlace::FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) {
    TBaseSitePlace::FromXMLNode(aElement, aSearchOptions);
    fItems.clear();
    for (const QDomElement& item : SiteItemElements(aElement)) {
        fItems.push_back(std::make_unique<TEBaySitePlaceItem>(this, item.attribute(QStringLiteral("link")),
                                                              item.attribute(QStringLiteral("catId")),
                                                              item.attribute(QStringLiteral("params"))));
    }
}
