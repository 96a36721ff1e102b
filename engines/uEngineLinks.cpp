/*
 * Shared helpers: criteria counts read under one lock, a per-run list that drops repeated
 * requests, the default random source and absolute result links.
 */
#include "uEngineLinks.h"

#include "uPlaces.h"
#include "uSearch.h"
#include "uSiteHosts.h"

#include <QRandomGenerator>

TSearchCounts ReadSearchCounts(const TSearch& aSearch) {
    const TVLock lock(aSearch.CriticalSection());
    // One lock covers all three reads, so the counts come from the same state.
    return {aSearch.PagesCount(), static_cast<int>(aSearch.Categories().size()),
            aSearch.ExpandedLocations2().Count()};
}

void TUniqueLinks::Add(std::unique_ptr<TSearchLink> aLink, bool aExpandedLocations, int aLocationIndex,
                       int aCategoryIndex, int aPage) {
    // Repeats are judged by LinkWithPage, the form without the random part.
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
    // The accepted set is kept, so links taken earlier still block later repeats.
    return std::exchange(fLinks, {});
}

TRandomSource DefaultRandomSource() {
    // A bound of 0 returns 0 instead of asking the generator for an empty range.
    return [](quint32 aBound) { return aBound == 0 ? 0u : QRandomGenerator::global()->bounded(aBound); };
}

QString SitePageLink(TSiteSearchEnum aSite, const QString& aHref, const QString& aPageURL) {
    return TBaseResultsParser::AbsoluteLink(aHref, SiteHost(aSite), aPageURL);
}
