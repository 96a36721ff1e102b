/*
 * Turns the search's LostPetAtlas options into requests for one results thread, which reads them
 * with a TLostPetAtlasSiteResultsParser. The request depends only on options, not on page or
 * category. MakeSearchLinks walks every page and pet category, and its duplicate check keeps only
 * the first link, so a run makes at most one request.
 */
#include "uLostPetAtlasSearch.h"

#include "uEngineOptions.h"
#include "uLostPetAtlasParser.h"
#include "uPetReads.h"
#include "uPlace.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

#include <QSet>

TLostPetAtlasSiteSearch::TLostPetAtlasSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssLostPetAtlas;
    // The request names its own city, province and ZIP code, so selected places are not needed.
    fRequireLocations = false;
}

std::shared_ptr<TBaseSearchThread> TLostPetAtlasSiteSearch::CreateSearchThread() {
    auto thread =
        std::make_shared<TBaseSearchThread>(std::make_unique<TLostPetAtlasSiteResultsParser>(), false);
    thread->SetPagesCount(ParentSearch().PagesCount());
    return thread;
}

TSearchLinks TLostPetAtlasSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TSearch& search = ParentSearch();
    int pagesCount = 0;
    // The counts are read once. Each step below locks again and reads the categories anew, because
    // they may change during the run.
    int categoriesCount = 0;
    {
        const TVLock lock(search.CriticalSection());
        pagesCount = search.PagesCount();
        categoriesCount = static_cast<int>(search.Categories().size());
    }
    TSearchLinks links;
    QSet<QString> accepted;
    for (int page = 1; page <= pagesCount; ++page) {
        for (int category = 0; category < categoriesCount; ++category) {
            // Stopping keeps the links made so far.
            if (aThread.Terminated()) {
                return links;
            }
            const TVLock lock(search.CriticalSection());
            const std::vector<TPlace*> categories = search.Categories();
            // A category gone since the counts were read, or one that is not a pet category, makes
            // no request.
            if (category >= static_cast<int>(categories.size()) ||
                !IsPetCategory(*categories[static_cast<std::size_t>(category)])) {
                continue;
            }
            auto link = MakeSearchLink();
            // LinkWithPage has no random part, so every later step yields the same text and is
            // dropped. The one link kept carries the first pet category's index and page 1.
            if (accepted.contains(link->LinkWithPage())) {
                continue;
            }
            accepted.insert(link->LinkWithPage());
            // No place is attached: the location index is -1 and the link is not from the expanded
            // places.
            link->SetExpandedLocations(false);
            link->SetLocationIndex(-1);
            link->SetCategoryIndex(category);
            link->SetPageToDisplay(page);
            links.push_back(std::move(link));
        }
    }
    return links;
}

std::unique_ptr<TSearchLink> TLostPetAtlasSiteSearch::MakeSearchLink() {
    const TSearch& search = ParentSearch();
    // What the user typed is encoded, so a blank or "&" in a city cannot break or reshape the query.
    QString url = QStringLiteral("http://") + SiteHost(ssLostPetAtlas) + QStringLiteral("/?city=") +
                  URLEncode(SearchOptionText(search, QStringLiteral("lost_pet_atlas_city"))) +
                  QStringLiteral("&province=") +
                  URLEncode(SearchOptionText(search, QStringLiteral("lost_pet_atlas_state"))) +
                  QStringLiteral("&postal_code=") +
                  URLEncode(SearchOptionText(search, QStringLiteral("lost_pet_atlas_zip"))) +
                  QLatin1Char('&');
    const QString petType = SearchOptionInternal(search, QStringLiteral("lost_pet_atlas_pet_type"));
    if (!petType.isEmpty()) {
        // The ids go in as stored, without encoding; "%5B%5D" is the encoded "[]" of the site's
        // list parameters.
        url += QStringLiteral("type%5B%5D=") + petType + QLatin1Char('&');
    }
    const QString searchType = SearchOptionInternal(search, QStringLiteral("lost_pet_atlas_search_type"));
    if (!searchType.isEmpty()) {
        url += QStringLiteral("field_lostorfound_value_many_to_one%5B%5D=") + searchType + QLatin1Char('&');
    }
    auto link = std::make_unique<TSearchLink>(url);
    // The random number, 0 to 999999998, goes only into the fetched form, so it does not affect
    // the duplicate check.
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("&rdm=") +
                                   QString::number(fRandom(999999999)));
    return link;
}
