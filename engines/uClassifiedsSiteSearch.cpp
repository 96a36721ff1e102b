/*
 * The base of the classified-ad engines. It keeps the site, a parser maker and a multiple-pages
 * flag for each new search thread. It also walks page, category and expanded place under the
 * search's data lock for the subclasses that build requests.
 */
#include "uClassifiedsSiteSearch.h"

#include "uPlaces.h"
#include "uSearch.h"

TClassifiedsSiteSearch::TClassifiedsSiteSearch(TSearch& aParentSearch, TSiteSearchEnum aSite,
                                               TMakeResultsParser aMakeParser, bool aSearchMultiplePages)
    : TBaseSiteSearch(aParentSearch)
    , fMakeParser(aMakeParser)
    , fSearchMultiplePages(aSearchMultiplePages) {
    fSite = aSite;
}

std::shared_ptr<TBaseSearchThread> TClassifiedsSiteSearch::CreateSearchThread() {
    // fMakeParser is called once per thread, so no two threads share a parser.
    return std::make_shared<TBaseSearchThread>(fMakeParser(), fSearchMultiplePages);
}

void TClassifiedsSiteSearch::ForEachPageCategoryPlace(TBaseSearchThread& aThread,
                                                      const TSearchCounts& aCounts,
                                                      const TVisitPlace& aVisit) const {
    const TSearch& search = ParentSearch();
    for (int page = 1; page <= aCounts.Pages; ++page) {
        for (int category = 0; category < aCounts.Categories; ++category) {
            for (int location = 0; location < aCounts.Locations; ++location) {
                if (aThread.Terminated()) {
                    return;
                }
                // The lock is held for the whole step, aVisit included, so the category and place
                // passed to it stay valid during the call.
                const TVLock lock(search.CriticalSection());
                // The criteria may have changed since the counts were read.
                const std::vector<TPlace*> categories = search.Categories();
                const TPlaceWrapper* wrapper = search.ExpandedLocations2().Item(location);
                // A category index past the current list, or a place index with no wrapper, skips
                // only this step.
                if (category >= static_cast<int>(categories.size()) || !wrapper) {
                    continue;
                }
                aVisit(page, category, location, *categories[static_cast<std::size_t>(category)],
                       *wrapper->Place());
            }
        }
    }
}
