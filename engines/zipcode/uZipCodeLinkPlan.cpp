#include "uZipCodeLinkPlan.h"

#include "uPlaces.h"
#include "uSearch.h"

#include <QRandomGenerator>
#include <QSet>

namespace {

// Appends aLink when its LinkWithPage is new; a repeated one is dropped.
void AcceptLink(std::unique_ptr<TSearchLink> aLink, QSet<QString>& aAccepted, TSearchLinks& aLinks,
                int aLocationIndex, int aCategoryIndex, int aPage) {
    if (!aLink || aAccepted.contains(aLink->LinkWithPage())) {
        return;
    }
    aAccepted.insert(aLink->LinkWithPage());
    aLink->SetExpandedLocations(false);
    aLink->SetLocationIndex(aLocationIndex);
    aLink->SetCategoryIndex(aCategoryIndex);
    aLink->SetPageToDisplay(aPage);
    aLinks.push_back(std::move(aLink));
}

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
    TSearchLinks links;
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
        if (search.ZIPCodeObject()) {
            zip = aPlan.TrimZip ? search.ZIPCode().trimmed() : search.ZIPCode();
        }
        distance = search.Distance();
    }
    if (distance == 0) {
        distance = aPlan.ZeroDistance;
    }
    QSet<QString> accepted;
    accepted.reserve(256);

    const auto supported = [&aPlan](const TPlace* aCategory) {
        return aCategory && aPlan.IsCategorySupported && aPlan.IsCategorySupported(*aCategory);
    };

    if (!zip.isEmpty() || aPlan.IgnorePlaces) {
        for (int page = 1; page <= pagesCount; ++page) {
            for (int category = 0; category < categoriesCount; ++category) {
                const TVLock lock(search.CriticalSection());
                if (supported(CategoryAt(search, category)) && aPlan.MakeLink) {
                    AcceptLink(aPlan.MakeLink(nullptr, zip, distance, page), accepted, links, -1, category,
                               page);
                }
            }
        }
        return links;
    }

    for (int page = 1; page <= pagesCount; ++page) {
        for (int category = 0; category < categoriesCount; ++category) {
            for (int location = 0; location < locationsCount; ++location) {
                if (aThread.Terminated()) {
                    return links;
                }
                const TVLock lock(search.CriticalSection());
                const TPlaceWrapper* wrapper = search.Locations2().Item(location);
                if (!wrapper || !supported(CategoryAt(search, category))) {
                    continue;
                }
                if (aPlan.MakePlaceLinks) {
                    for (auto& link : aPlan.MakePlaceLinks(wrapper->Place(), distance, page)) {
                        AcceptLink(std::move(link), accepted, links, location, category, page);
                    }
                } else if (aPlan.MakeLink) {
                    AcceptLink(aPlan.MakeLink(wrapper->Place(), QString(), 0, page), accepted, links,
                               location, category, page);
                }
            }
        }
    }
    return links;
}

TRandomSource DefaultRandomSource() {
    return [](quint32 aBound) { return aBound == 0 ? 0u : QRandomGenerator::global()->bounded(aBound); };
}
