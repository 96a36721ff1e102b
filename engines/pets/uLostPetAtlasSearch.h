// The LostPetAtlas engine: one request per run, made from the search's LostPetAtlas options; it
// needs no selected places and reads one page.
#pragma once

#include "uBaseSiteSearch.h"
#include "uZipCodeLinkPlan.h"

class TLostPetAtlasSiteSearch : public TBaseSiteSearch {
public:
    explicit TLostPetAtlasSiteSearch(TSearch& aParentSearch);

    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;
    void SetRandomSource(TRandomSource aSource) { fRandom = std::move(aSource); }

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override;

private:
    // The request, the same for every page and category. Under the data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink();

    TRandomSource fRandom = DefaultRandomSource();
};
