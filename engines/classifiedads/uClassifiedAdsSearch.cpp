#include "uClassifiedAdsSearch.h"

#include "uClassifiedAdsSitePlace.h"
#include "uEngineOptions.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

#include <QRandomGenerator>
#include <QSet>

namespace {
// The cache-busting number is below this.
constexpr quint32 kRandomLimit = 999999999;
} // namespace

void DfsUntilIdsAvailable(const TClassifiedAdsSitePlace* aSitePlace, QStringList& aIds) {
    if (!aSitePlace) {
        return;
    }
    aIds += aSitePlace->Ids();
    if (!aIds.isEmpty()) {
        return;
    }
    for (const TPlace* child : aSitePlace->Place()->Children()) {
        DfsUntilIdsAvailable(child->GetSitePlace<TClassifiedAdsSitePlace>(), aIds);
    }
}

TClassifiedAdsSiteSearch::TClassifiedAdsSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssClassifiedAds;
}

std::shared_ptr<TBaseSearchThread> TClassifiedAdsSiteSearch::CreateSearchThread() {
    return std::make_shared<TBaseSearchThread>(std::make_unique<TClassifiedAdsResultsParser>(), true);
}

TSearchLinks TClassifiedAdsSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TSearch& search = ParentSearch();
    TSearchLinks links;
    int pagesCount = 0;
    int categoriesCount = 0;
    int locationsCount = 0;
    {
        const TVLock lock(search.CriticalSection());
        pagesCount = search.PagesCount();
        categoriesCount = static_cast<int>(search.Categories().size());
        locationsCount = search.ExpandedLocations2().Count();
    }
    QSet<QString> accepted;
    for (int page = 1; page <= pagesCount; ++page) {
        for (int category = 0; category < categoriesCount; ++category) {
            for (int location = 0; location < locationsCount; ++location) {
                if (aThread.Terminated()) {
                    return links;
                }
                const TVLock lock(search.CriticalSection());
                const std::vector<TPlace*> categories = search.Categories();
                const TPlaceWrapper* wrapper = search.ExpandedLocations2().Item(location);
                if (category >= static_cast<int>(categories.size()) || !wrapper) {
                    continue;
                }
                const TPlace& categoryPlace = *categories[static_cast<std::size_t>(category)];
                QStringList regionIds;
                DfsUntilIdsAvailable(static_cast<const TClassifiedAdsSitePlace*>(
                                         wrapper->Place()->GetPlaceForSite(ssClassifiedAds)),
                                     regionIds);
                const auto* categorySitePlace = static_cast<const TClassifiedAdsSitePlace*>(
                    categoryPlace.GetPlaceForSite(ssClassifiedAds));
                if (!categorySitePlace) {
                    continue;
                }
                for (const QString& regionId : regionIds) {
                    for (const QString& categoryId : categorySitePlace->Ids()) {
                        auto link = MakeSearchLink(categoryPlace, regionId, page, categoryId);
                        if (accepted.contains(link->LinkWithPage())) {
                            continue;
                        }
                        accepted.insert(link->LinkWithPage());
                        link->SetExpandedLocations(true);
                        link->SetLocationIndex(location);
                        link->SetCategoryIndex(category);
                        link->SetPageToDisplay(page);
                        links.push_back(std::move(link));
                    }
                }
            }
        }
    }
    return links;
}

std::unique_ptr<TSearchLink> TClassifiedAdsSiteSearch::MakeSearchLink(const TPlace& aCategory,
                                                                      const QString& aRegionId, int aPage,
                                                                      const QString& aCategoryId) {
    TSearch& search = ParentSearch();
    const TPropertyContainer& options = search.PropertyContainer();
    QString url = QStringLiteral("http://") + SiteHost(ssClassifiedAds) + QStringLiteral("/search.rss?cid=") +
                  aCategoryId + QStringLiteral("&rid=") + aRegionId;
    QString keywords = OptionText(options, QStringLiteral("classifiedads_keywords"));
    if (keywords.isEmpty()) {
        keywords = search.Keywords();
    }
    url += QStringLiteral("&keywords=") + URLEncode(keywords);
    const QString mainCategory = MainCategoryName(&aCategory);
    if (mainCategory == QLatin1String("for sale/wanted") || mainCategory == QLatin1String("housing")) {
        const QString min = PositivePriceText(options, QStringLiteral("price_min"));
        if (!min.isEmpty()) {
            url += QStringLiteral("&pricelo=") + min;
        }
        const QString max = PositivePriceText(options, QStringLiteral("price_max"));
        if (!max.isEmpty()) {
            url += QStringLiteral("&pricehi=") + max;
        }
    }
    auto link = std::make_unique<TSearchLink>(url);
    if (aPage > 1) {
        link->SetLinkWithPage(url + QStringLiteral("&page=") + QString::number(aPage));
    }
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("&rdm=") +
                                   QString::number(QRandomGenerator::global()->bounded(kRandomLimit)));
    return link;
}

void TClassifiedAdsResultsParser::ResultParsedHook(QString&, QString&, QString& aLink, QString&, bool&,
                                                   QDateTime&, QString&, QString&, QString&, QString&) {
    // Only a link without a scheme is mended; http and https links are kept as they are.
    if (aLink.startsWith(QLatin1String("//"))) {
        aLink.prepend(QStringLiteral("http:"));
    }
}
