#include "uEngineLinks.h"

#include "uPlaces.h"
#include "uSearch.h"

TSearchCounts ReadSearchCounts(const TSearch& aSearch) {
    const TVLock lock(aSearch.CriticalSection());
    return {aSearch.PagesCount(), static_cast<int>(aSearch.Categories().size()),
            aSearch.ExpandedLocations2().Count()};
}

void TUniqueLinks::Add(std::unique_ptr<TSearchLink> aLink, bool aExpandedLocations, int aLocationIndex,
                       int aCategoryIndex, int aPage) {
    if (!aLink || fAccepted.contains(aLink->LinkWithPage())) {
        return;
    }
    fAccepted.insert(aLink->LinkWithPage());
    aLink->SetExpandedLocations(aExpandedLocations);
    aLink->SetLocationIndex(aLocationIndex);
    aLink->SetCategoryIndex(aCategoryIndex);
    aLink->SetPageToDisplay(aPage);
    fLinks.push_back(std::move(aLink));
}

TSearchLinks TUniqueLinks::Take() {
    return std::exchange(fLinks, {});
}
