// The CarsCom engine: asks the site's listings interface for vehicles around the search's ZIP code,
// around each selected place's ZIP code, or around the ZIP codes the places file gives a place for
// this site. The site's shared client is always the browser page-fetch client, so the parser gets
// the browser's page source of the JSON answer.
#pragma once

#include "uBaseSiteSearch.h"
#include "uZipCodeLinkPlan.h"

class TCarsComSitePlaceItem;
class TPlace;

class TCarsComSiteSearch : public TBaseSiteSearch {
public:
    // Listings per request.
    static constexpr int kListingsPerPage = 250;

    explicit TCarsComSiteSearch(TSearch& aParentSearch);

    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;
    // The vehicle categories.
    static bool isCategorySupported(const TPlace& aCategory);
    void SetRandomSource(TRandomSource aSource) { fRandom = std::move(aSource); }

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override;

private:
    // One request: with an item, its ZIP code and radius texts; otherwise aZip (which may be empty)
    // and aRadius. Under the data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(const TCarsComSitePlaceItem* aItem, const QString& aZip,
                                                int aPage, int aRadius);

    TRandomSource fRandom = DefaultRandomSource();
};
