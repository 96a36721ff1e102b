// The TabbyTracker engine: the site's lost-cat or found-cat pages searched around a ZIP code (the
// search's own or each selected place's), with the search's TabbyTracker options.
#pragma once

#include "uBaseSiteSearch.h"
#include "uZipCodeLinkPlan.h"

class TPlace;

class TTabbyTrackerSiteSearch : public TBaseSiteSearch {
public:
    explicit TTabbyTrackerSiteSearch(TSearch& aParentSearch);

    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;
    void SetRandomSource(TRandomSource aSource) { fRandom = std::move(aSource); }

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override;

private:
    // One request for aPlace's ZIP code or for aZip within aRadius; nothing without a ZIP code or
    // for a search type other than "Lost" and "Found". Under the data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(const TPlace* aPlace, const QString& aZip, int aRadius,
                                                int aPage);

    TRandomSource fRandom = DefaultRandomSource();
};
