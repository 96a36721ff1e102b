/*
 * Reads the Backpage part of a place or category: the base fields first, then one item per site
 * item element, replacing any earlier items. Each item keeps its link and its owner.
 */
#include "uBackpageSitePlace.h"

void TBackpageSitePlace::FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) {
    TBaseSitePlace::FromXMLNode(aElement, aSearchOptions);
    fItems.clear();
    for (const QDomElement& item : SiteItemElements(aElement)) {
        fItems.push_back(
            std::make_unique<TBackpageSitePlaceItem>(this, item.attribute(QStringLiteral("link"))));
    }
}
