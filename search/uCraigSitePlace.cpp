/*
 * Reads and writes the Craigslist data of a place and walks the place tree by Craigslist type.
 * FromXMLNode loads the place's link, group link, type and disabled flag, and builds a
 * TCraigSubLink for each child of "links". GetLinkForLocation picks the first sub-link whose list
 * covers a place, by exact id or a listed ancestor id, and otherwise falls back to the place's own
 * link. The upstream and downstream searches recurse through each place's parent or children by
 * way of their Craigslist part.
 */
#include "uCraigSitePlace.h"

#include "uNumberText.h"
#include "uReferenceFile.h"

TCraigSubLink::TCraigSubLink(const QDomElement& aNode, TCraigSitePlace* aPlace)
    : fPlace(aPlace)
    , fValue(aNode.attribute(QStringLiteral("value"))) {
    // For "12; 34;;" both containers hold "12" and "34"; blank pieces are dropped. A duplicate id
    // is listed twice but stored once in the set.
    const QStringList parts = aNode.attribute(QStringLiteral("locations")).split(QLatin1Char(';'));
    for (const QString& part : parts) {
        const QString id = part.trimmed();
        if (!id.isEmpty()) {
            fLocations.append(id);
            fLocationSet.insert(id);
        }
    }
}

bool TCraigSubLink::IsValidForLocation(const TPlace* aLocation) const {
    if (fLocations.isEmpty() || !aLocation) {
        return false;
    }
    // The set gives an exact-id match without walking the ancestors.
    if (fLocationSet.contains(QString::number(aLocation->ID()))) {
        return true;
    }
    for (const QString& text : fLocations) {
        qint32 id = 0;
        // Entries that are not integers are skipped rather than failing the test.
        if (TryStrToInt32(text, id) && aLocation->HasParentWithID(false, id)) {
            return true;
        }
    }
    return false;
}

TCraigSitePlace::TCraigSitePlace(TPlace* aPlace)
    : TBaseSitePlace(aPlace, ssCraigslist) {}

QDomElement TCraigSitePlace::WriteToXMLNode(QDomElement& aElement) const {
    QDomElement node = TBaseSitePlace::WriteToXMLNode(aElement);
    node.setAttribute(QStringLiteral("link"), fLink);
    node.setAttribute(QStringLiteral("type"), fType);
    // "disabled" is written only when true; FromXMLNode reads its absence as false.
    if (fDisabled) {
        node.setAttribute(QStringLiteral("disabled"), QStringLiteral("true"));
    }
    return node;
}

void TCraigSitePlace::FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) {
    TBaseSitePlace::FromXMLNode(aElement, aSearchOptions);
    fLink = aElement.attribute(QStringLiteral("link"));
    // Without the attribute, an earlier fGroupLink value is kept.
    if (aElement.hasAttribute(QStringLiteral("groupLink"))) {
        fGroupLink = aElement.attribute(QStringLiteral("groupLink"));
    }
    fType = ReadIntAttribute(aElement, QStringLiteral("type"));
    fDisabled = ReadBoolAttribute(aElement, QStringLiteral("disabled"), false);
    // Cleared first, so reading a node a second time replaces the sub-links instead of appending
    // to them.
    fLinks.clear();
    const QDomElement links = aElement.firstChildElement(QStringLiteral("links"));
    if (!links.isNull()) {
        for (const QDomElement& link : ChildElements(links)) {
            fLinks.push_back(std::make_unique<TCraigSubLink>(link, this));
        }
    }
}

QString TCraigSitePlace::GetLinkForLocation(const TPlace* aLocation) const {
    if (aLocation) {
        for (const auto& link : fLinks) {
            if (link->IsValidForLocation(aLocation)) {
                return link->Value();
            }
        }
    }
    return fLink;
}

TPlace* TCraigSitePlace::SearchUpstreamForType(int aType) const {
    if (fType == aType) {
        return Place();
    }
    const TPlace* parent = Place()->Parent();
    // The climb stops with nullptr at the root; each parent is expected to have a Craigslist part.
    return parent ? parent->CraigslistPlace()->SearchUpstreamForType(aType) : nullptr;
}

std::vector<TPlace*> TCraigSitePlace::SearchDownstreamForType(int aType) const {
    std::vector<TPlace*> places;
    if (fType == aType) {
        places.push_back(Place());
    }
    for (const TPlace* child : Place()->Children()) {
        const std::vector<TPlace*> below = child->CraigslistPlace()->SearchDownstreamForType(aType);
        places.insert(places.end(), below.begin(), below.end());
    }
    return places;
}
