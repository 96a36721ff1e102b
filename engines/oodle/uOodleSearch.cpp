/*
 * Builds Oodle RSS feed requests for a search. MakeSearchLinks reads the page and category counts,
 * the ZIP code and the radius under the search's lock. It then walks pages and categories around
 * that ZIP code or, through ForEachPageCategoryPlace, pages, categories and places. Each
 * combination goes through MakeSearchLink, which turns one category item plus one region item or
 * ZIP code into a feed address. Path segments come from the TOodleSitePlace items loaded on each
 * category and place, and filter segments from the search's options, with getPriceStr giving the
 * price segment shared by the housing and for-sale branches.
 */
#include "uOodleSearch.h"

#include "uEngineOptions.h"
#include "uNumberText.h"
#include "uOodleSitePlace.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"
#include "uZipCodes.h"

namespace {
// The radius around a ZIP code when the search gives none, and around a place's own ZIP code.
constexpr int kDefaultRadius = 25;
// Oodle shows 25 ads a page; a page is asked for by the offset of its first ad.
constexpr int kAdsPerPage = 25;
} // namespace

// The feeds are read by the framework's own RSS parse.
TOodleSiteSearch::TOodleSiteSearch(TSearch& aParentSearch)
    : TClassifiedsSiteSearch(aParentSearch, ssOodle, &NewParser<TBaseResultsParser>, true) {}

QString TOodleSiteSearch::getPriceStr(double aMin, double aMax) {
    // Both limits at 0 or below leave the price out of the address; a limit of 0 or below counts
    // as no limit.
    if (aMin <= 0 && aMax <= 0) {
        return {};
    }
    QString text = QStringLiteral("price_");
    // Examples: 100 and 250 give "price_100_250/", 10.5 and 0 give "price_10+" because 10.5 rounds
    // to the even 10, and 0 and 300 give "price_300-".
    if (aMin > 0) {
        text += QString::number(RoundHalfEven32(aMin));
        text += aMax > 0 ? QStringLiteral("_") + QString::number(RoundHalfEven32(aMax)) + QLatin1Char('/')
                         : QStringLiteral("+");
    } else {
        text += QString::number(RoundHalfEven32(aMax)) + QLatin1Char('-');
    }
    return text;
}

TSearchLinks TOodleSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    const TSearch& search = ParentSearch();
    TSearchCounts counts;
    QString zipCode;
    int distance = 0;
    {
        const TVLock lock(search.CriticalSection());
        counts = ReadSearchCounts(search);
        // Only a search that holds a ZIP code object has its ZIP code used; otherwise zipCode
        // stays empty and the places are walked instead.
        if (search.ZIPCodeObject()) {
            zipCode = search.ZIPCode();
        }
        distance = search.Distance() == 0 ? kDefaultRadius : search.Distance();
    }
    TUniqueLinks links;

    // With a ZIP code every category is searched around it and the places are not walked.
    if (!zipCode.isEmpty()) {
        for (int page = 1; page <= counts.Pages; ++page) {
            for (int category = 0; category < counts.Categories; ++category) {
                // The lock is taken again for each category and the category list re-read, so an
                // index past a list that shrank since the counts were read is skipped rather than
                // used.
                const TVLock lock(search.CriticalSection());
                const std::vector<TPlace*> categories = search.Categories();
                if (category >= static_cast<int>(categories.size())) {
                    continue;
                }
                for (const auto& item : categories[static_cast<std::size_t>(category)]
                                            ->GetSitePlace<TOodleSitePlace>()
                                            ->Items()) {
                    // Links around a ZIP code carry no location: expanded locations off and
                    // location index -1.
                    links.Add(MakeSearchLink(nullptr, *item, zipCode, distance, page), false, -1, category,
                              page);
                }
            }
        }
        return links.Take();
    }

    ForEachPageCategoryPlace(
        aThread, counts,
        [&](int aPage, int aCategoryIndex, int aLocationIndex, const TPlace& aCategory,
            const TPlace& aPlace) {
            const auto& categoryItems = aCategory.GetSitePlace<TOodleSitePlace>()->Items();
            const auto& placeItems = aPlace.GetSitePlace<TOodleSitePlace>()->Items();
            if (placeItems.empty()) {
                // A place without an Oodle region is searched around its own ZIP code.
                if (aPlace.ZIPCode().isEmpty()) {
                    return;
                }
                for (const auto& item : categoryItems) {
                    links.Add(MakeSearchLink(nullptr, *item, aPlace.ZIPCode(), kDefaultRadius, aPage), false,
                              -1, aCategoryIndex, aPage);
                }
                return;
            }
            for (const auto& placeItem : placeItems) {
                for (const auto& item : categoryItems) {
                    // Region links are marked as expanded locations with the place's index and
                    // pass no ZIP code, so MakeSearchLink puts the region segment in the path and
                    // adds no radius.
                    links.Add(MakeSearchLink(placeItem.get(), *item, QString(), 0, aPage), true,
                              aLocationIndex, aCategoryIndex, aPage);
                }
            }
        });
    return links.Take();
}

std::unique_ptr<TSearchLink> TOodleSiteSearch::MakeSearchLink(const TOodleSitePlaceItem* aPlaceItem,
                                                              const TOodleSitePlaceItem& aCategoryItem,
                                                              const QString& aZIPCode, int aRadius,
                                                              int aPage) {
    TSearch& search = ParentSearch();
    QString url = QStringLiteral("http://") + aCategoryItem.Link1() + QLatin1Char('.') + SiteDomain(ssOodle) +
                  QLatin1Char('/');
    if (!aCategoryItem.Link2().isEmpty()) {
        url += aCategoryItem.Link2() + QLatin1Char('/');
    }
    url += (aPlaceItem ? aPlaceItem->Link1() : aZIPCode) + QLatin1Char('/');
    if (!aCategoryItem.Link3().isEmpty()) {
        url += aCategoryItem.Link3() + QLatin1Char('/');
    }

    // The category item's parent leads back to its category place, whose main category and name
    // pick the filter branch below; the branches are tried in order and only the first match adds
    // segments.
    const TPlace* categoryPlace = aCategoryItem.Parent()->Place();
    const QString mainCategory = MainCategoryName(categoryPlace);
    const QString priceStr = getPriceStr(SearchOptionDouble(search, QStringLiteral("price_min")),
                                         SearchOptionDouble(search, QStringLiteral("price_max")));
    if (aCategoryItem.Link1() == QLatin1String("personals")) {
        const qint32 ageMin = SearchOptionInt(search, QStringLiteral("age_min"));
        const qint32 ageMax = SearchOptionInt(search, QStringLiteral("age_max"));
        // Age examples: 0 and 40 give "age_40-", 30 and 0 give "age_30+", 30 and 40 give
        // "age_30_40/".
        if (ageMin > 0 || ageMax > 0) {
            url += QStringLiteral("age_");
            if (ageMin < 1) {
                url += QString::number(ageMax) + QLatin1Char('-');
            } else {
                url += QString::number(ageMin);
                url += ageMax > 0 ? QStringLiteral("_") + QString::number(ageMax) + QLatin1Char('/')
                                  : QStringLiteral("+");
            }
        }
        if (search.HasImage()) {
            url += QStringLiteral("has_photo_thumbnail/");
        }
    } else if (mainCategory == QLatin1String("housing")) {
        const QString bedrooms = BedroomsText(search);
        if (!bedrooms.isEmpty()) {
            url += bedrooms + QStringLiteral("-bedrooms/");
        }
        if (SearchOptionOn(search, QStringLiteral("cats"))) {
            url += QStringLiteral("pets_allowed_cats/");
        }
        if (SearchOptionOn(search, QStringLiteral("dogs"))) {
            url += QStringLiteral("pets_allowed_dogs/");
        }
        url += priceStr;
    } else if (mainCategory == QLatin1String("for sale/wanted")) {
        url += priceStr;
        // Only these two category names get a seller type; other for-sale categories get only the
        // price segment.
        if (categoryPlace->Name() == QLatin1String("cars & trucks - by dealer")) {
            url += QStringLiteral("seller_type_dealer/");
        } else if (categoryPlace->Name() == QLatin1String("cars & trucks - by owner")) {
            url += QStringLiteral("seller_type_private_party/");
        }
    } else if (aCategoryItem.Link1() == QLatin1String("jobs")) {
        if (SearchOptionOn(search, QStringLiteral("contract"))) {
            url += QStringLiteral("employee_type_contractor/");
        }
        if (SearchOptionOn(search, QStringLiteral("internship"))) {
            url += QStringLiteral("employee_type_intern/");
        }
        if (SearchOptionOn(search, QStringLiteral("part_time"))) {
            url += QStringLiteral("employee_type_part_time/");
        }
        if (SearchOptionOn(search, QStringLiteral("non_profit"))) {
            url += QStringLiteral("employee_type_volunteer/");
        }
    }

    url += QStringLiteral("?s=date&v=rss");
    // A region request carries no radius; only a request around a ZIP code gets "&r=".
    if (!aPlaceItem) {
        url += QStringLiteral("&r=") + QString::number(aRadius);
    }
    const QString keywords = search.Keywords();
    if (!keywords.trimmed().isEmpty()) {
        // Each '|' becomes "OR" before encoding, so "vw | audi" is sent as "vw OR audi",
        // URL-encoded.
        url += QStringLiteral("&q=") +
               URLEncode(QString(keywords).replace(QLatin1Char('|'), QStringLiteral("OR")));
    }
    // Spaces anywhere in the address, such as in path segments from the place data, become '+'.
    url.replace(QLatin1Char(' '), QLatin1Char('+'));
    auto link = std::make_unique<TSearchLink>(url);
    // The page is asked for by the offset of its first ad: page 1 gives "&o=0", page 3 gives
    // "&o=50".
    link->SetLinkWithPage(url + QStringLiteral("&o=") + QString::number(aPage * kAdsPerPage - kAdsPerPage));
    return link;
}
