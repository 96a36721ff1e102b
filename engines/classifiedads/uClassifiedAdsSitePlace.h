// The ClassifiedAds part of a place or category (the optional element "classifiedAds"): the site's
// region ids of a place or category ids of a category.
#pragma once

#include "uPlace.h"

#include <QStringList>

class TClassifiedAdsSitePlace : public TBaseSitePlace {
public:
    explicit TClassifiedAdsSitePlace(TPlace* aPlace)
        : TBaseSitePlace(aPlace, ssClassifiedAds) {}

    QString GetSiteNodeName() const override { return QStringLiteral("classifiedAds"); }
    // Reads the ids of the attribute "id", separated by ","; does nothing without the element.
    void FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) override;
    bool IsNodeRequired() const override { return false; }

    const QStringList& Ids() const { return fIds; }

private:
    QStringList fIds;
};
