/*
 * Builds the request list for one ZIP-code engine run by walking pages and categories, and also
 * the selected places when there is no ZIP code, asking the plan's callbacks for each link. The
 * counts, the ZIP code and the distance are read once under the search's data lock. The lock is
 * then taken again for each combination, so other threads can change the search in between.
 * Categories or places that vanished meanwhile are skipped rather than indexed past the end.
 */
#include "uZipCodeLinkPlan.h"

#include "uEngineLinks.h"
#include "uPlaces.h"
#include "uSearch.h"

namespace {

// The category at aIndex of the search's categories as they are now, or nullptr once the list has
// become shorter. Under the data lock.
TPlace* CategoryAt(const TSearch& aSearch, int aIndex) {
    const std::vector<TPlace*> categories = aSearch.Categories();
    return aIndex < static_cast<int>(categories.size()) ? categories[static_cast<std::size_t>(aIndex)]
                                                        : nullptr;
}

} // namespace

TSearchLinks MakeZipCodeLinks(TBaseSiteSearch& aSiteSearch, TBaseSearchThread& aThread,
                              const TZipCodeLinkPlan& aPlan) {
    TSearch& search = aSiteSearch.ParentSearch();
    int pagesCount = 0;
    int categoriesCount = 0;
    int locationsCount = 0;
    QString zip;
    int distance = 0;
    {
        const TVLock lock(search.CriticalSection());
        pagesCount = search.PagesCount();
        categoriesCount = static_cast<int>(search.Categories().size());
        locationsCount = search.Locations2().Count();
        // A ZIP code is used only when the search has a ZIP-code object. Text without one leaves
        // zip empty and leads to places mode.
        if (search.ZIPCodeObject()) {
            zip = aPlan.TrimZip ? search.ZIPCode().trimmed() : search.ZIPCode();
        }
        distance = search.Distance();
    }
    if (distance == 0) {
        distance = aPlan.ZeroDistance;
    }
    // The plan indexes the selected places, never the expanded ones.
    TUniqueLinks links;

    const auto supported = [&aPlan](const TPlace* aCategory) {
        return aCategory && aPlan.IsCategorySupported && aPlan.IsCategorySupported(*aCategory);
    };

    if (!zip.isEmpty() || aPlan.IgnorePlaces) {
        for (int page = 1; page <= pagesCount; ++page) {
            for (int category = 0; category < categoriesCount; ++category) {
                const TVLock lock(search.CriticalSection());
                if (supported(CategoryAt(search, category)) && aPlan.MakeLink) {
                    // No place is passed here, so the link is recorded with location index -1.
                    links.Add(aPlan.MakeLink(nullptr, zip, distance, page), false, -1, category, page);
                }
            }
        }
        return links.Take();
    }

    for (int page = 1; page <= pagesCount; ++page) {
        for (int category = 0; category < categoriesCount; ++category) {
            for (int location = 0; location < locationsCount; ++location) {
                // This is checked before the lock is taken, once per combination. With 2 pages, 3
                // categories and 4 places there are 24 checks, and any links already made are
                // returned.
                if (aThread.Terminated()) {
                    return links.Take();
                }
                const TVLock lock(search.CriticalSection());
                const TPlaceWrapper* wrapper = search.Locations2().Item(location);
                if (!wrapper || !supported(CategoryAt(search, category))) {
                    continue;
                }
                if (aPlan.MakePlaceLinks) {
                    for (auto& link : aPlan.MakePlaceLinks(wrapper->Place(), distance, page)) {
                        links.Add(std::move(link), false, location, category, page);
                    }
                } else if (aPlan.MakeLink) {
                    // MakeLink gets an empty ZIP code and 0 here, not the search's distance.
                    links.Add(aPlan.MakeLink(wrapper->Place(), QString(), 0, page), false, location, category,
                              page);
                }
            }
        }
    }
    return links.Take();
}
