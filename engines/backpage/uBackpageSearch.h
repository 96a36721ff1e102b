// The Backpage engine: one request per result page, category, searched place, Backpage city of that
// place and Backpage category of that category; the page number is part of every request.
#pragma once

#include "uClassifiedsSiteSearch.h"

class TBackpageSitePlaceItem;
class TSiteCategories;

class TBackpageSiteSearch : public TClassifiedsSiteSearch {
public:
    explicit TBackpageSiteSearch(TSearch& aParentSearch);

    // Page, category, place, city of the place, Backpage category of the category, in this order;
    // a request already made is made once.
    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;

private:
    // The request for one city, Backpage category and page; nothing when the category is not in the
    // Backpage category file. Under the search's data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(const TBackpageSitePlaceItem& aLocationItem,
                                                const TBackpageSitePlaceItem& aCategoryItem, int aPage,
                                                const TSiteCategories* aCategories);
};
