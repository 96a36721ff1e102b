/*
 * Fills the place's id list from the element's comma-separated "id" attribute after the base class
 * has read the element; blank entries are dropped and earlier ids are cleared first.
 */
#include "uClassifiedAdsSitePlace.h"

void TClassifiedAdsSitePlace::FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) {
    if (aElement.isNull()) {
        return;
    }
    TBaseSitePlace::FromXMLNode(aElement, aSearchOptions);
    fIds.clear();
    for (const QString& part : aElement.attribute(QStringLiteral("id")).split(QLatin1Char(','))) {
        const QString id = part.trimmed();
        if (!id.isEmpty()) {
            fIds.append(id);
        }
    }
}
