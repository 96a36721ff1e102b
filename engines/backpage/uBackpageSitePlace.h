// The Backpage part of a place or category (the element "backpage"): on a place the base URLs of
// Backpage city sites, on a category ids of the Backpage category file.
#pragma once

#include "uPlace.h"

class TBackpageSitePlace;

class TBackpageSitePlaceItem {
public:
    TBackpageSitePlaceItem(TBackpageSitePlace* aParent, QString aLink)
        : fParent(aParent)
        , fLink(std::move(aLink)) {}

    TBackpageSitePlace* Parent() const { return fParent; }
    const QString& Link() const { return fLink; }

private:
    TBackpageSitePlace* fParent;
    QString fLink;
};

class TBackpageSitePlace : public TBaseSitePlace {
public:
    explicit TBackpageSitePlace(TPlace* aPlace)
        : TBaseSitePlace(aPlace, ssBackpage) {}

    QString GetSiteNodeName() const override { return QStringLiteral("backpage"); }
    // Every child element is one item, read from its attribute "link".
    void FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) override;

    const std::vector<std::unique_ptr<TBackpageSitePlaceItem>>& Items() const { return fItems; }

private:
    std::vector<std::unique_ptr<TBackpageSitePlaceItem>> fItems;
};
