// The Oodle part of a place or category (the element "oodle"): on a category the host label and
// the path segments around the place, on a place its region path segment.
#pragma once

#include "uPlace.h"

class TOodleSitePlace;

class TOodleSitePlaceItem {
public:
    TOodleSitePlaceItem(TOodleSitePlace* aParent, QString aLink1, QString aLink2, QString aLink3)
        : fParent(aParent)
        , fLink1(std::move(aLink1))
        , fLink3(std::move(aLink3))
        , fLink2(std::move(aLink2)) {}

    TOodleSitePlace* Parent() const { return fParent; }
    const QString& Link1() const { return fLink1; }
    const QString& Link2() const { return fLink2; }
    const QString& Link3() const { return fLink3; }

private:
    TOodleSitePlace* fParent;
    QString fLink1;
    QString fLink3;
    QString fLink2;
};

class TOodleSitePlace : public TBaseSitePlace {
public:
    explicit TOodleSitePlace(TPlace* aPlace)
        : TBaseSitePlace(aPlace, ssOodle) {}

    QString GetSiteNodeName() const override { return QStringLiteral("oodle"); }
    // Every item element gives Link1 from "link1" (or "link" when "link1" is absent), Link2 from
    // "link2" and Link3 from "link3" (empty when absent).
    void FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) override;

    const std::vector<std::unique_ptr<TOodleSitePlaceItem>>& Items() const { return fItems; }

private:
    std::vector<std::unique_ptr<TOodleSitePlaceItem>> fItems;
};
