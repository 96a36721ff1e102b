// The eBay Classifieds engine: reads the site's RSS feeds, one per result page, category and city,
// and drops a feed that belongs to another category than the one asked for.
#pragma once

#include "uClassifiedsSiteSearch.h"

class TEBaySitePlaceItem;
class TVRegEx;

class TEBaySiteSearch : public TClassifiedsSiteSearch {
public:
    explicit TEBaySiteSearch(TSearch& aParentSearch);

    // Page, category, place, city of the place, site category of the category, in this order; a
    // request already made is made once.
    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;

    // The price part of a request: "&minPrice=" and "&maxPrice=" for the limits above 0.
    static QString getPriceStr(qint32 aMin, qint32 aMax);

private:
    // The feed of one city and site category for aPage. Under the search's data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(const TEBaySitePlaceItem& aPlaceItem,
                                                const TEBaySitePlaceItem& aCategoryItem, int aPage);
};

// The feed parse with the category check first: when the request asked for "?catId=N", a feed none
// of whose links carries that category is another category's and reports nothing.
class TEbayResultsParser : public TBaseResultsParser {
public:
    TEbayResultsParser();
    ~TEbayResultsParser() override;

protected:
    int ParseRssFeed() override;

private:
    std::unique_ptr<TVRegEx> fRe;
};
