// The Autotrader engine: vehicle result pages searched around a ZIP code (the search's own or each
// selected place's) with the search's Autotrader options.
#pragma once

#include "uBaseSiteSearch.h"
#include "uZipCodeLinkPlan.h"

class TPlace;

class TAutotraderSiteSearch : public TBaseSiteSearch {
public:
    explicit TAutotraderSiteSearch(TSearch& aParentSearch);

    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;
    // The vehicle categories.
    static bool isCategorySupported(const TPlace& aCategory);
    void SetRandomSource(TRandomSource aSource) { fRandom = std::move(aSource); }

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override;

private:
    // One request for aPlace's ZIP code (or aZip without a place); nothing without a ZIP code.
    // Under the data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(const TPlace* aPlace, const QString& aZip, int aRadius,
                                                int aPage);

    TRandomSource fRandom = DefaultRandomSource();
};
