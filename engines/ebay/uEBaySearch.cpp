/*
 * Builds the eBay Classifieds RSS requests and checks the feeds that come back for them.
 * MakeSearchLinks walks pages, categories and places through ForEachPageCategoryPlace and, inside
 * each step, pairs every city item of the place with every site item of the category, handing each
 * pair to MakeSearchLink, which puts host, category, price, bedroom and keyword parts together.
 * TUniqueLinks gathers the results. TEbayResultsParser compares the request's catId with the
 * feed's links before the shared RSS parse runs.
 */
#include "uEBaySearch.h"

#include "uAdTextUtils.h"
#include "uEBaySitePlace.h"
#include "uEngineOptions.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

// An empty page does not end a request's later pages: every page is fetched.
TEBaySiteSearch::TEBaySiteSearch(TSearch& aParentSearch)
    : TClassifiedsSiteSearch(aParentSearch, ssEBay, &NewParser<TEbayResultsParser>, false) {}

// Limits of 0 or below add nothing, so (100, 500) gives "&minPrice=100&maxPrice=500", (100, 0)
// gives "&minPrice=100" and (0, 0) gives an empty string.
QString TEBaySiteSearch::getPriceStr(qint32 aMin, qint32 aMax) {
    QString text;
    if (aMin > 0) {
        text += QStringLiteral("&minPrice=") + QString::number(aMin);
    }
    if (aMax > 0) {
        text += QStringLiteral("&maxPrice=") + QString::number(aMax);
    }
    return text;
}

TSearchLinks TEBaySiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TUniqueLinks links;
    ForEachPageCategoryPlace(
        aThread, ReadSearchCounts(ParentSearch()),
        [&](int aPage, int aCategoryIndex, int aLocationIndex, const TPlace& aCategory,
            const TPlace& aPlace) {
            // A place with 2 items and a category with 3 items give 6 requests for each page.
            const auto& categoryItems = aCategory.GetSitePlace<TEBaySitePlace>()->Items();
            for (const auto& placeItem : aPlace.GetSitePlace<TEBaySitePlace>()->Items()) {
                for (const auto& categoryItem : categoryItems) {
                    links.Add(MakeSearchLink(*placeItem, *categoryItem, aPage), true, aLocationIndex,
                              aCategoryIndex, aPage);
                }
            }
        });
    return links.Take();
}

std::unique_ptr<TSearchLink> TEBaySiteSearch::MakeSearchLink(const TEBaySitePlaceItem& aPlaceItem,
                                                             const TEBaySitePlaceItem& aCategoryItem,
                                                             int aPage) {
    TSearch& search = ParentSearch();
    QString url = QStringLiteral("http://") + aPlaceItem.Link() + QLatin1Char('.') + SiteDomain(ssEBay) +
                  QStringLiteral("/classified-ads/?");
    // A category number wins over the params fragment; with neither, the "?" is followed directly
    // by the "&" parts below.
    if (!aCategoryItem.CatID().isEmpty()) {
        url += QStringLiteral("catId=") + aCategoryItem.CatID();
    } else if (!aCategoryItem.Params().isEmpty()) {
        url += aCategoryItem.Params();
    }

    // The top category of the item's place decides the filters: housing gets bedrooms and price,
    // "for sale/wanted" gets price, any other gets neither.
    const QString mainCategory = MainCategoryName(aCategoryItem.Parent()->Place());
    const QString priceStr = getPriceStr(SearchOptionInt(search, QStringLiteral("price_min")),
                                         SearchOptionInt(search, QStringLiteral("price_max")));
    if (mainCategory == QLatin1String("housing")) {
        const QString bedrooms = BedroomsText(search);
        if (!bedrooms.isEmpty()) {
            bool ok = false;
            const int count = bedrooms.toInt(&ok);
            // A bedroom text that is not a number is spelled as 0.
            url += QStringLiteral("&housingmeta.noOfBedrooms=") + SpellNumber(ok ? count : 0).toUpper();
        }
        url += priceStr;
    } else if (mainCategory == QLatin1String("for sale/wanted")) {
        url += priceStr;
    }
    const QString keywords = search.Keywords();
    if (!keywords.trimmed().isEmpty()) {
        url += QStringLiteral("&q=") + URLEncode(keywords);
    }
    url += QStringLiteral("&output=rss");
    // Done after every part is added, so blanks in the params fragment are covered too.
    url.replace(QLatin1Char(' '), QLatin1Char('+'));
    auto link = std::make_unique<TSearchLink>(url);
    // Page 1 uses the bare URL; later pages count from 0, so page 2 asks for "&page=1".
    if (aPage > 1) {
        link->SetLinkWithPage(url + QStringLiteral("&page=") + QString::number(aPage - 1));
    }
    return link;
}

TEbayResultsParser::TEbayResultsParser()
    : fRe(std::make_unique<TVRegEx>(preCaseLess | preSingleLine)) {}

TEbayResultsParser::~TEbayResultsParser() = default;

int TEbayResultsParser::ParseRssFeed() {
    // The pattern needs "/?catId=", which is what MakeSearchLink writes straight after
    // "/classified-ads/"; a request built from a params fragment does not match, and its feed is
    // parsed unchecked.
    fRe->SetRegEx(QStringLiteral("/\\?catId=(\\d+)"));
    fRe->SetSubject(URL());
    if (fRe->Match()) {
        const QString catId = fRe->GetSubExpression(1);
        // Links inside the feed have "&" written as "&amp;", so both "?catId=" and "&amp;catId="
        // are accepted.
        fRe->SetRegEx(QStringLiteral("<link>[^<]*(\\?|&amp;)catId=") + catId +
                      QStringLiteral("[^<]*</link>"));
        fRe->SetSubject(HTML());
        if (!fRe->Match()) {
            // Reporting 0 treats the other category's feed as a page without results.
            return 0;
        }
    }
    return TBaseResultsParser::ParseRssFeed();
}
