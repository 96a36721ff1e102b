/*
 * Builds the ClassifiedAds RSS feed requests. For every page, category and place given by
 * ForEachPageCategoryPlace, MakeSearchLinks collects the place's region ids with
 * DfsUntilIdsAvailable and pairs each one with each category id. TUniqueLinks collects the
 * resulting links. MakeSearchLink writes one feed URL, and the results parser's hook rewrites each
 * result link against the feed's URL.
 */
#include "uClassifiedAdsSearch.h"

#include "uClassifiedAdsSitePlace.h"
#include "uEngineOptions.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

namespace {
// The cache-busting number is below this.
constexpr quint32 kRandomLimit = 999999999;
} // namespace

void DfsUntilIdsAvailable(const TClassifiedAdsSitePlace* aSitePlace, QStringList& aIds) {
    // A place without a ClassifiedAds part adds nothing.
    if (!aSitePlace) {
        return;
    }
    aIds += aSitePlace->Ids();
    // The test is on aIds as a whole, so ids that an earlier sibling added stop the descent too.
    // For example, with children A (id a1) and B (no ids, child C with c1), A adds a1, and B then
    // returns without visiting C, leaving [a1].
    if (!aIds.isEmpty()) {
        return;
    }
    for (const TPlace* child : aSitePlace->Place()->Children()) {
        // A child without a ClassifiedAds part gives null, and the call returns at once.
        DfsUntilIdsAvailable(child->GetSitePlace<TClassifiedAdsSitePlace>(), aIds);
    }
}

TClassifiedAdsSiteSearch::TClassifiedAdsSiteSearch(TSearch& aParentSearch)
    : TClassifiedsSiteSearch(aParentSearch, ssClassifiedAds, &NewParser<TClassifiedAdsResultsParser>, true) {}

TSearchLinks TClassifiedAdsSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TUniqueLinks links;
    ForEachPageCategoryPlace(aThread, ReadSearchCounts(ParentSearch()),
                             [&](int aPage, int aCategoryIndex, int aLocationIndex, const TPlace& aCategory,
                                 const TPlace& aPlace) {
                                 QStringList regionIds;
                                 // The place's ClassifiedAds part is cast to
                                 // TClassifiedAdsSitePlace; a null part leaves regionIds empty, so
                                 // the place gives no links.
                                 DfsUntilIdsAvailable(static_cast<const TClassifiedAdsSitePlace*>(
                                                          aPlace.GetPlaceForSite(ssClassifiedAds)),
                                                      regionIds);
                                 const auto* categorySitePlace = static_cast<const TClassifiedAdsSitePlace*>(
                                     aCategory.GetPlaceForSite(ssClassifiedAds));
                                 // A category without a ClassifiedAds part gives no links for this
                                 // pair.
                                 if (!categorySitePlace) {
                                     return;
                                 }
                                 for (const QString& regionId : regionIds) {
                                     for (const QString& categoryId : categorySitePlace->Ids()) {
                                         // The loop nesting sets the order: region ids on the
                                         // outside, category ids inside.
                                         links.Add(MakeSearchLink(aCategory, regionId, aPage, categoryId),
                                                   true, aLocationIndex, aCategoryIndex, aPage);
                                     }
                                 }
                             });
    return links.Take();
}

std::unique_ptr<TSearchLink> TClassifiedAdsSiteSearch::MakeSearchLink(const TPlace& aCategory,
                                                                      const QString& aRegionId, int aPage,
                                                                      const QString& aCategoryId) {
    TSearch& search = ParentSearch();
    QString url = QStringLiteral("http://") + SiteHost(ssClassifiedAds) + QStringLiteral("/search.rss?cid=") +
                  aCategoryId + QStringLiteral("&rid=") + aRegionId;
    // The keywords parameter is always sent, even when the keywords are empty.
    url += QStringLiteral("&keywords=") +
           URLEncode(SiteKeywords(search, QStringLiteral("classifiedads_keywords")));
    const QString mainCategory = MainCategoryName(&aCategory);
    // Price limits apply only to these two main categories. A limit whose text comes back empty is
    // left out.
    if (mainCategory == QLatin1String("for sale/wanted") || mainCategory == QLatin1String("housing")) {
        const QString min = PositivePriceText(search, QStringLiteral("price_min"));
        if (!min.isEmpty()) {
            url += QStringLiteral("&pricelo=") + min;
        }
        const QString max = PositivePriceText(search, QStringLiteral("price_max"));
        if (!max.isEmpty()) {
            url += QStringLiteral("&pricehi=") + max;
        }
    }
    auto link = std::make_unique<TSearchLink>(url);
    if (aPage > 1) {
        // This site takes the page number itself, not an offset, so page 2 gives "&page=2".
        link->SetLinkWithPage(url + QStringLiteral("&page=") + QString::number(aPage));
    }
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("&rdm=") +
                                   QString::number(fRandom(kRandomLimit)));
    return link;
}

void TClassifiedAdsResultsParser::ResultParsedHook(QString&, QString&, QString& aLink, QString&, bool&,
                                                   QDateTime&, QString&, QString&, QString&, QString&) {
    // Only the link is rewritten, against URL(), the feed that was fetched. The other fields pass
    // through unchanged.
    aLink = SitePageLink(ssClassifiedAds, aLink, URL());
}
