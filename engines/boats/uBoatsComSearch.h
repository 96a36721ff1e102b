// The BoatsCom engine: boat result pages searched around a ZIP code (the search's own or each
// selected place's), the search's BoatsCom options written as query parameters.
#pragma once

#include "uBaseSiteSearch.h"
#include "uZipCodeLinkPlan.h"

class TPlace;

class TBoatsComSiteSearch : public TBaseSiteSearch {
public:
    // Listings per result page.
    static constexpr int kListingsPerPage = 50;

    explicit TBoatsComSiteSearch(TSearch& aParentSearch);

    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;
    // Cars and trucks, and boats.
    static bool isCategorySupported(const TPlace& aCategory);
    void SetRandomSource(TRandomSource aSource) { fRandom = std::move(aSource); }

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override;

private:
    // One request for aPlace's ZIP code within 25 miles, or for aZip within aRadius; nothing without
    // a ZIP code. Under the data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(const TPlace* aPlace, const QString& aZip, int aRadius,
                                                int aPage);

    TRandomSource fRandom = DefaultRandomSource();
};
