// The Oodle engine: reads Oodle's RSS feeds, one per result page, category section and region
// (or around a ZIP code), with the search's filters as path segments.
#pragma once

#include "uClassifiedsSiteSearch.h"

class TOodleSitePlaceItem;

class TOodleSiteSearch : public TClassifiedsSiteSearch {
public:
    explicit TOodleSiteSearch(TSearch& aParentSearch);

    // With a ZIP code on the search, every category around that code (places ignored); otherwise
    // every place's regions, or the place's own ZIP code when it has no region. A request already
    // made is made once.
    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;

    // The price segment: "price_" with the minimum and "_" max "/", min "+" or max "-"; empty when
    // neither limit is above 0. Limits are rounded, halves to even.
    static QString getPriceStr(double aMin, double aMax);

private:
    // The feed of one category item, in one region (aPlaceItem) or around aZIPCode within aRadius
    // miles, for aPage. Under the search's data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(const TOodleSitePlaceItem* aPlaceItem,
                                                const TOodleSitePlaceItem& aCategoryItem,
                                                const QString& aZIPCode, int aRadius, int aPage);
};
