#include "uBackpageSearch.h"

#include "uBackpageCategory.h"
#include "uBackpageParser.h"
#include "uBackpageSitePlace.h"
#include "uEngineOptions.h"
#include "uLogger.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

#include <QSet>

TBackpageSiteSearch::TBackpageSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssBackpage;
}

std::shared_ptr<TBaseSearchThread> TBackpageSiteSearch::CreateSearchThread() {
    return std::make_shared<TBaseSearchThread>(std::make_unique<TBackpageResultsParser>(), true);
}

TSearchLinks TBackpageSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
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
    const TSiteCategories* backpageCategories = search.Services().BackpageCategories;
    QSet<QString> accepted;
    for (int page = 1; page <= pagesCount; ++page) {
        for (int category = 0; category < categoriesCount; ++category) {
            for (int location = 0; location < locationsCount; ++location) {
                if (aThread.Terminated()) {
                    return links;
                }
                const TVLock lock(search.CriticalSection());
                // The criteria may have changed since the counts were read.
                const std::vector<TPlace*> categories = search.Categories();
                const TPlaceWrapper* wrapper = search.ExpandedLocations2().Item(location);
                if (category >= static_cast<int>(categories.size()) || !wrapper) {
                    continue;
                }
                const TBackpageSitePlace* place = wrapper->Place()->GetSitePlace<TBackpageSitePlace>();
                const TBackpageSitePlace* codes =
                    categories[static_cast<std::size_t>(category)]->GetSitePlace<TBackpageSitePlace>();
                for (const auto& locationItem : place->Items()) {
                    for (const auto& categoryItem : codes->Items()) {
                        auto link = MakeSearchLink(*locationItem, *categoryItem, page, backpageCategories);
                        if (!link || accepted.contains(link->LinkWithPage())) {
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

std::unique_ptr<TSearchLink> TBackpageSiteSearch::MakeSearchLink(const TBackpageSitePlaceItem& aLocationItem,
                                                                 const TBackpageSitePlaceItem& aCategoryItem,
                                                                 int aPage,
                                                                 const TSiteCategories* aCategories) {
    TSearch& search = ParentSearch();
    const auto* category =
        aCategories
            ? dynamic_cast<const TBackpageCategory*>(aCategories->GetCategoryById(aCategoryItem.Link()))
            : nullptr;
    if (!category) {
        // The category file and the categories tree disagree: that pair has nothing to search.
        Logger().Debug(QStringLiteral("Backpage category %1 is not in the Backpage category list")
                           .arg(aCategoryItem.Link()));
        return nullptr;
    }
    QString url = MapSiteUrl(ssBackpage, aLocationItem.Link()) + QLatin1Char('/') + category->GetUrl() +
                  QStringLiteral("/?page=") + QString::number(aPage);

    const QString backpageKeywords = search.BackpageKeywords();
    if (!backpageKeywords.trimmed().isEmpty()) {
        url += QStringLiteral("&keyword=") + URLEncode(backpageKeywords);
    } else if (!search.Keywords().trimmed().isEmpty()) {
        url += QStringLiteral("&keyword=") + URLEncode(search.Keywords());
    }
    if (search.HasImage()) {
        url += QStringLiteral("&hasImage=yes");
    }

    const TPropertyContainer& options = search.PropertyContainer();
    const auto pricePart = [&options] {
        QString part;
        const QString min = PositivePriceText(options, QStringLiteral("price_min"));
        if (!min.isEmpty()) {
            part += QStringLiteral("&priceMin=") + min;
        }
        const QString max = PositivePriceText(options, QStringLiteral("price_max"));
        if (!max.isEmpty()) {
            part += QStringLiteral("&priceMax=") + max;
        }
        return part;
    };
    const QString mainCategory = MainCategoryName(aCategoryItem.Parent()->Place());
    if (mainCategory == QLatin1String("housing")) {
        const QString bedrooms = BedroomsText(options);
        if (!bedrooms.isEmpty()) {
            url += QStringLiteral("&bedrooms=") + bedrooms;
        }
        url += pricePart();
        if (OptionBoolean(options, QStringLiteral("cats"))) {
            url += QStringLiteral("&petsAccepted=Cats+Ok");
        }
        if (OptionBoolean(options, QStringLiteral("dogs"))) {
            url += QStringLiteral("&petsAccepted=Dogs+Ok");
        }
    } else if (mainCategory == QLatin1String("for sale/wanted")) {
        url += pricePart();
    }
    url.replace(QLatin1Char(' '), QLatin1Char('+'));
    // The page is part of the base link, so every page is its own request.
    return std::make_unique<TSearchLink>(url);
}
