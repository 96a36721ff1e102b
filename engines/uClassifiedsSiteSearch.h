// What the classified-ad engines (Backpage, Oodle, eBay Classifieds, ClassifiedAds) share: the site
// and results parser they are made with, and the walk over every page, category and expanded place
// of the search that their requests follow.
#pragma once

#include "uBaseSiteSearch.h"
#include "uEngineLinks.h"

#include <functional>
#include <memory>

class TPlace;

class TClassifiedsSiteSearch : public TBaseSiteSearch {
protected:
    using TMakeResultsParser = std::unique_ptr<TBaseResultsParser> (*)();

    // aMakeParser gives every run its own parser; aSearchMultiplePages tells the run whether a page
    // that yields nothing ends the later pages of its request.
    TClassifiedsSiteSearch(TSearch& aParentSearch, TSiteSearchEnum aSite, TMakeResultsParser aMakeParser,
                           bool aSearchMultiplePages);
    // A parser maker for the constructor: &NewParser<TSomeResultsParser>.
    template <class TParser> static std::unique_ptr<TBaseResultsParser> NewParser() {
        return std::make_unique<TParser>();
    }

    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override;

    // One request step: the page, the indexes of the category and of the expanded place, and the
    // category and place themselves. Called under the search's data lock.
    using TVisitPlace = std::function<void(int aPage, int aCategoryIndex, int aLocationIndex,
                                           const TPlace& aCategory, const TPlace& aPlace)>;
    // Every page up to aCounts.Pages, within it every category, within that every expanded place.
    // A category or place gone since the counts were read is passed over. The walk ends, before the
    // next place, once aThread is told to terminate.
    void ForEachPageCategoryPlace(TBaseSearchThread& aThread, const TSearchCounts& aCounts,
                                  const TVisitPlace& aVisit) const;

private:
    TMakeResultsParser fMakeParser;
    bool fSearchMultiplePages;
};
