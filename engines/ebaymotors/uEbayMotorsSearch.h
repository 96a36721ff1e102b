// The eBay Motors engine: vehicle listings searched around a ZIP code (the search's own or each
// selected place's), the search's eBay Motors options written as query parameters.
#pragma once

#include "uBaseSiteSearch.h"
#include "uZipCodeLinkPlan.h"

class TPlace;

class TEbayMotorsSiteSearch : public TBaseSiteSearch {
public:
    explicit TEbayMotorsSiteSearch(TSearch& aParentSearch);

    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;
    // The vehicle categories.
    static bool isCategorySupported(const TPlace& aCategory);
    void SetRandomSource(TRandomSource aSource) { fRandom = std::move(aSource); }

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override;

private:
    // One request for aPlace's ZIP code within 25 miles, or for aZip within the site's radius
    // nearest to aDistance; nothing without a ZIP code. Under the data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(const TPlace* aPlace, const QString& aZip, int aDistance,
                                                int aPage);

    TRandomSource fRandom = DefaultRandomSource();
};
