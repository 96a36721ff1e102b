// The Craigslist part of a place or category (the element "craigslist"): a site's root URL, a
// sub-area or neighbourhood code, or a category's path code with its alternatives for some places.
#pragma once

#include "uPlace.h"

#include <QSet>
#include <QStringList>

class TCraigSitePlace;

// An alternative category path code, valid only for the listed places and the places below them.
class TCraigSubLink {
public:
    TCraigSubLink(const QDomElement& aNode, TCraigSitePlace* aPlace);

    // False without listed places; true when aLocation or one of its ancestors is listed.
    bool IsValidForLocation(const TPlace* aLocation) const;

    TCraigSitePlace* Place() const { return fPlace; }
    const QString& Value() const { return fValue; }
    // Place ids as decimal text, in the order given.
    const QStringList& Locations() const { return fLocations; }

private:
    TCraigSitePlace* fPlace;
    QString fValue;
    QStringList fLocations;
    QSet<QString> fLocationSet;
};

class TCraigSitePlace : public TBaseSitePlace {
public:
    // Place types with a meaning: a main category, a Craigslist site, a neighbourhood of the place
    // above it.
    static constexpr int kMainCategoryType = 1;
    static constexpr int kSiteType = 2;
    static constexpr int kNeighbourhoodType = 4;

    explicit TCraigSitePlace(TPlace* aPlace);

    QString GetSiteNodeName() const override { return QStringLiteral("craigslist"); }
    QDomElement WriteToXMLNode(QDomElement& aElement) const override;
    // Reads "link" (empty when absent), "groupLink" when present, "type" (required), "disabled" when
    // present and the sub-links of the child "links".
    void FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) override;

    // The category path code to use for aLocation: the value of the first sub-link valid for it,
    // else Link.
    QString GetLinkForLocation(const TPlace* aLocation) const;
    // This place when its type is aType, else the nearest place above it of that type, or nullptr.
    TPlace* SearchUpstreamForType(int aType) const;
    // The places of this place's subtree whose type is aType, this place first, depth first.
    std::vector<TPlace*> SearchDownstreamForType(int aType) const;

    const QString& Link() const { return fLink; }
    const QString& GroupLink() const { return fGroupLink; }
    const std::vector<std::unique_ptr<TCraigSubLink>>& Links() const { return fLinks; }
    int PlaceType() const { return fType; }
    bool Disabled() const { return fDisabled; }

private:
    QString fLink;
    QString fGroupLink;
    std::vector<std::unique_ptr<TCraigSubLink>> fLinks;
    int fType = 0;
    bool fDisabled = false;
};
