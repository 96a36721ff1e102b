// The CarsCom part of a place (the element "carscom"): the ZIP codes and radii in miles to search
// the place with.
#pragma once

#include "uPlace.h"

class TCarsComSitePlace;

class TCarsComSitePlaceItem {
public:
    TCarsComSitePlaceItem(TCarsComSitePlace* aParent, QString aZipCode, QString aDistance)
        : fParent(aParent)
        , fZipCode(std::move(aZipCode))
        , fDistance(std::move(aDistance)) {}

    TCarsComSitePlace* Parent() const { return fParent; }
    const QString& ZipCode() const { return fZipCode; }
    const QString& Distance() const { return fDistance; }

private:
    TCarsComSitePlace* fParent;
    QString fZipCode;
    QString fDistance;
};

class TCarsComSitePlace : public TBaseSitePlace {
public:
    explicit TCarsComSitePlace(TPlace* aPlace)
        : TBaseSitePlace(aPlace, ssCarsCom) {}

    QString GetSiteNodeName() const override { return QStringLiteral("carscom"); }
    // Every item element gives the ZIP code "zc" and the radius "rd", both as text.
    void FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) override;

    const std::vector<std::unique_ptr<TCarsComSitePlaceItem>>& Items() const { return fItems; }

private:
    std::vector<std::unique_ptr<TCarsComSitePlaceItem>> fItems;
};
