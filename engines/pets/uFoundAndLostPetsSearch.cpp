/*
 * Builds FoundAndLostPets search requests: one form post per page, the same for every category and
 * place. CreateSearchThread pairs a thread with the matching parser. MakeSearchLinks walks pages
 * and pet categories under the search's lock, and MakeSearchLink fills the post fields from the
 * search's FoundAndLostPets options.
 */
#include "uFoundAndLostPetsSearch.h"

#include "uEngineOptions.h"
#include "uFoundAndLostPetsParser.h"
#include "uPetReads.h"
#include "uPlace.h"
#include "uSearch.h"
#include "uSiteHosts.h"

#include <QSet>

TFoundAndLostPetsSiteSearch::TFoundAndLostPetsSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssFoundAndLostPets;
    // No selected places are needed; the form's state, city and area come from options.
    fRequireLocations = false;
}

std::shared_ptr<TBaseSearchThread> TFoundAndLostPetsSiteSearch::CreateSearchThread() {
    auto thread =
        std::make_shared<TBaseSearchThread>(std::make_unique<TFoundAndLostPetsSiteResultsParser>(), true);
    thread->SetPagesCount(ParentSearch().PagesCount());
    return thread;
}

TSearchLinks TFoundAndLostPetsSiteSearch::MakeSearchLinks(TBaseSearchThread& /*aThread*/) {
    TSearch& search = ParentSearch();
    int pagesCount = 0;
    int categoriesCount = 0;
    {
        // Only the counts are taken here; the categories are re-read under the lock on each step
        // below.
        const TVLock lock(search.CriticalSection());
        pagesCount = search.PagesCount();
        categoriesCount = static_cast<int>(search.Categories().size());
    }
    TSearchLinks links;
    QSet<QString> accepted;
    for (int page = 1; page <= pagesCount; ++page) {
        for (int category = 0; category < categoriesCount; ++category) {
            const TVLock lock(search.CriticalSection());
            const std::vector<TPlace*> categories = search.Categories();
            // A category index past a list that shrank, or a category that is not a pet category,
            // gets no link.
            if (category >= static_cast<int>(categories.size()) ||
                !IsPetCategory(*categories[static_cast<std::size_t>(category)])) {
                continue;
            }
            auto link = MakeSearchLink(page);
            // The link does not depend on the category, so each page keeps only the first pet
            // category's link: with pet categories at indexes 1 and 3 and two pages, the result is
            // two links, both with category index 1.
            if (accepted.contains(link->LinkWithPage())) {
                continue;
            }
            accepted.insert(link->LinkWithPage());
            // These links carry no location: expanded locations off and location index -1.
            link->SetExpandedLocations(false);
            link->SetLocationIndex(-1);
            link->SetCategoryIndex(category);
            link->SetPageToDisplay(page);
            links.push_back(std::move(link));
        }
    }
    return links;
}

std::unique_ptr<TSearchLink> TFoundAndLostPetsSiteSearch::MakeSearchLink(int aPage) {
    const TSearch& search = ParentSearch();
    const QString url =
        QStringLiteral("http://") + SiteHost(ssFoundAndLostPets) + QStringLiteral("/index.php?item=search");
    auto link = std::make_unique<TSearchLink>(url);
    // Page 1 posts to the base address; page 2 adds "&p=2".
    if (aPage > 1) {
        link->SetLinkWithPage(url + QStringLiteral("&p=") + QString::number(aPage));
    }
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("&rdm=") +
                                   QString::number(fRandom(999999999)));
    // The client form-encodes every value, so typed text cannot add a field.
    link->PostParams() = {
        QStringLiteral("saddtype=") +
            SearchOptionInternal(search, QStringLiteral("foundandlostpets_search_type")),
        QStringLiteral("stext=") + SearchOptionText(search, QStringLiteral("foundandlostpets_search")),
        QStringLiteral("sanimaltype=") +
            SearchOptionInternal(search, QStringLiteral("foundandlostpets_pet_category")),
        QStringLiteral("sstate=") + SearchOptionInternal(search, QStringLiteral("foundandlostpets_state")),
        QStringLiteral("slocation=") + SearchOptionInternal(search, QStringLiteral("foundandlostpets_city")),
        QStringLiteral("sneighbourhood=") +
            SearchOptionInternal(search, QStringLiteral("foundandlostpets_area")),
        QStringLiteral("schipnumber=") + SearchOptionText(search, QStringLiteral("foundandlostpets_chip")),
        QStringLiteral("searchactive=1")};
    return link;
}
