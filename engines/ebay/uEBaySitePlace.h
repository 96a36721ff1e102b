// The eBay Classifieds part of a place or category (the element "ebay"): on a place the first label
// of the city's host, on a category the site's category number or a ready query fragment.
#pragma once

#include "uPlace.h"

class TEBaySitePlace;

class TEBaySitePlaceItem {
public:
    TEBaySitePlaceItem(TEBaySitePlace* aParent, QString aLink, QString aCatID, QString aParams)
        : fParent(aParent)
        , fLink(std::move(aLink))
        , fCatID(std::move(aCatID))
        , fParams(std::move(aParams)) {}

    TEBaySitePlace* Parent() const { return fParent; }
    const QString& Link() const { return fLink; }
    const QString& CatID() const { return fCatID; }
    const QString& Params() const { return fParams; }

private:
    TEBaySitePlace* fParent;
    QString fLink;
    QString fCatID;
    QString fParams;
};

class TEBaySitePlace : public TBaseSitePlace {
public:
    explicit TEBaySitePlace(TPlace* aPlace)
        : TBaseSitePlace(aPlace, ssEBay) {}

    QString GetSiteNodeName() const override { return QStringLiteral("ebay"); }
    // Every item element gives "link", "catId" and "params" (empty when absent).
    void FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) override;

    const std::vector<std::unique_ptr<TEBaySitePlaceItem>>& Items() const { return fItems; }

private:
    std::vector<std::unique_ptr<TEBaySitePlaceItem>> fItems;
};
