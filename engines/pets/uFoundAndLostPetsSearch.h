// The FoundAndLostPets engine: posts the site's search form once per page with the search's
// FoundAndLostPets options; it needs no selected places.
#pragma once

#include "uBaseSiteSearch.h"
#include "uZipCodeLinkPlan.h"

class TFoundAndLostPetsSiteSearch : public TBaseSiteSearch {
public:
    explicit TFoundAndLostPetsSiteSearch(TSearch& aParentSearch);

    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;
    void SetRandomSource(TRandomSource aSource) { fRandom = std::move(aSource); }

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override;

private:
    // The form post of one page. Under the data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(int aPage);

    TRandomSource fRandom = DefaultRandomSource();
};
