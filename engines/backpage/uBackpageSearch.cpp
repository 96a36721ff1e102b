/*
 * Builds Backpage requests for every page, category and place combination that the classifieds
 * base supplies. For each combination, the place's Backpage city sites are crossed with the
 * category's Backpage category ids, and every pair yields one link. A link is the city's site
 * address plus the category's path and page number. Keyword, picture, price, bedroom and pet
 * filters follow, depending on the category's main category.
 */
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

TBackpageSiteSearch::TBackpageSiteSearch(TSearch& aParentSearch)
    : TClassifiedsSiteSearch(aParentSearch, ssBackpage, &NewParser<TBackpageResultsParser>, true) {}

TSearchLinks TBackpageSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    const TSearchCounts counts = ReadSearchCounts(ParentSearch());
    // This may be null; in that case every MakeSearchLink call returns no link.
    const TSiteCategories* backpageCategories = ParentSearch().Services().BackpageCategories;
    TUniqueLinks links;
    ForEachPageCategoryPlace(
        aThread, counts,
        [&](int aPage, int aCategoryIndex, int aLocationIndex, const TPlace& aCategory,
            const TPlace& aPlace) {
            // On the place, the items are city base addresses; on the category, they are ids in
            // the Backpage category file. Every city is paired with every id.
            const auto* place = aPlace.GetSitePlace<TBackpageSitePlace>();
            const auto* codes = aCategory.GetSitePlace<TBackpageSitePlace>();
            for (const auto& locationItem : place->Items()) {
                for (const auto& categoryItem : codes->Items()) {
                    links.Add(MakeSearchLink(*locationItem, *categoryItem, aPage, backpageCategories), true,
                              aLocationIndex, aCategoryIndex, aPage);
                }
            }
        });
    return links.Take();
}

std::unique_ptr<TSearchLink> TBackpageSiteSearch::MakeSearchLink(const TBackpageSitePlaceItem& aLocationItem,
                                                                 const TBackpageSitePlaceItem& aCategoryItem,
                                                                 int aPage,
                                                                 const TSiteCategories* aCategories) {
    TSearch& search = ParentSearch();
    // The category item's link is used as the id to look up in the category file. An id that
    // matches an entry of another type counts as not found.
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
    // For a city link L, category path "apartments" and page 2, the link starts as the mapped L +
    // "/apartments/?page=2".
    QString url = MapSiteUrl(ssBackpage, aLocationItem.Link()) + QLatin1Char('/') + category->GetUrl() +
                  QStringLiteral("/?page=") + QString::number(aPage);

    // The Backpage-specific keywords win; the general keywords are used only when those are blank.
    // Whichever is chosen is encoded untrimmed.
    const QString backpageKeywords = search.BackpageKeywords();
    if (!backpageKeywords.trimmed().isEmpty()) {
        url += QStringLiteral("&keyword=") + URLEncode(backpageKeywords);
    } else if (!search.Keywords().trimmed().isEmpty()) {
        url += QStringLiteral("&keyword=") + URLEncode(search.Keywords());
    }
    if (search.HasImage()) {
        url += QStringLiteral("&hasImage=yes");
    }

    // This is shared by the housing and for-sale branches. Each bound is added only when
    // PositivePriceText gives text for it, so either side can be missing.
    const auto pricePart = [&search] {
        QString part;
        const QString min = PositivePriceText(search, QStringLiteral("price_min"));
        if (!min.isEmpty()) {
            part += QStringLiteral("&priceMin=") + min;
        }
        const QString max = PositivePriceText(search, QStringLiteral("price_max"));
        if (!max.isEmpty()) {
            part += QStringLiteral("&priceMax=") + max;
        }
        return part;
    };
    // The main category above the category item's place picks the extra filters; any other main
    // category gets only keywords and the picture filter.
    const QString mainCategory = MainCategoryName(aCategoryItem.Parent()->Place());
    if (mainCategory == QLatin1String("housing")) {
        const QString bedrooms = BedroomsText(search);
        if (!bedrooms.isEmpty()) {
            url += QStringLiteral("&bedrooms=") + bedrooms;
        }
        url += pricePart();
        if (SearchOptionOn(search, QStringLiteral("cats"))) {
            url += QStringLiteral("&petsAccepted=Cats+Ok");
        }
        if (SearchOptionOn(search, QStringLiteral("dogs"))) {
            url += QStringLiteral("&petsAccepted=Dogs+Ok");
        }
    } else if (mainCategory == QLatin1String("for sale/wanted")) {
        url += pricePart();
    }
    // Blanks become '+' across the whole link, after encoding, including any blanks in the city
    // address or the category path.
    url.replace(QLatin1Char(' '), QLatin1Char('+'));
    // The page is part of the base link, so every page is its own request.
    return std::make_unique<TSearchLink>(url);
}
