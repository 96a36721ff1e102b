/*
 * Reads a place's "carscom" element: the base data first, then one item per item element, keeping
 * the texts of its "zc" and "rd" attributes.
 */
#include "uCarsComSitePlace.h"

void TCarsComSitePlace::FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) {
    TBaseSitePlace::FromXMLNode(aElement, aSearchOptions);
    // Clearing first makes a second read replace the items instead of adding to them.
    fItems.clear();
    for (const QDomElement& item : SiteItemElements(aElement)) {
        fItems.push_back(std::make_unique<TCarsComSitePlaceItem>(this, item.attribute(QStringLiteral("zc")),
                                                                 item.attribute(QStringLiteral("rd"))));
    }
}
