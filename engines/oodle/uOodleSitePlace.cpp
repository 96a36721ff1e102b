#include "uOodleSitePlace.h"

// Reloading replaces the items rather than adding to them; each item keeps this object as its
// parent, which the search uses to reach the category's place and name.
void TOodleSitePlace::FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) {
    TBaseSitePlace::FromXMLNode(aElement, aSearchOptions);
    fItems.clear();
    for (const QDomElement& item : SiteItemElements(aElement)) {
        const QString link1 = item.hasAttribute(QStringLiteral("link1"))
                                  ? item.attribute(QStringLiteral("link1"))
                                  : item.attribute(QStringLiteral("link"));
        fItems.push_back(std::make_unique<TOodleSitePlaceItem>(
            this, link1, item.attribute(QStringLiteral("link2")), item.attribute(QStringLiteral("link3"))));
    }
}
