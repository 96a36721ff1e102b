/*
 * Builds the CarsCom listings-interface requests. MakeSearchLinks gives MakeZipCodeLinks a plan.
 * With MakePlaceLinks, a place whose CarsCom part has items gets one request per item, and any
 * other place gets one request around its ZIP code. MakeSearchLink writes each option as an
 * "&"-separated query part. RangePart, KeyedPart, KeywordsPart and FuelParts build the parts whose
 * form repeats.
 */
#include "uCarsComSearch.h"

#include "uCarsComParser.h"
#include "uCarsComSitePlace.h"
#include "uEngineOptions.h"
#include "uEngineReads.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

namespace {

// A minimum and maximum pair: "<min key><min>&<max key><max>", each value empty unless positive.
QString RangePart(const TSearch& aSearch, const char* aMinOption, const char* aMaxOption, const char* aMinKey,
                  const char* aMaxKey) {
    // Both keys are sent even when unset. For example, a price_min of 5000 with price_max 0 gives
    // "prMn=5000&prMx=".
    const auto [low, high] = OrderedRange(SearchOptionInt(aSearch, QString::fromLatin1(aMinOption)),
                                          SearchOptionInt(aSearch, QString::fromLatin1(aMaxOption)));
    return QString::fromLatin1(aMinKey) + (low >= 1 ? QString::number(low) : QString()) + QLatin1Char('&') +
           QString::fromLatin1(aMaxKey) + (high >= 1 ? QString::number(high) : QString());
}

// A pick mapped through aTable; any other value sends aKey with an empty value.
QString KeyedPart(const QString& aValue, const char* aKey,
                  std::initializer_list<std::pair<const char*, const char*>> aTable) {
    // For example, "Black" gives "clrId=27123", while a value missing from the table (including an
    // empty one) gives the bare "clrId=".
    for (const auto& [value, part] : aTable) {
        if (aValue == QLatin1String(value)) {
            return QString::fromLatin1(part);
        }
    }
    return QString::fromLatin1(aKey);
}

QString KeywordsPart(const TSearch& aSearch) {
    // The CarsCom keywords option, with spaces trimmed, comes first; the search's general keywords
    // are used only when it is empty.
    QString keywords = SearchOptionText(aSearch, QStringLiteral("carscom_keywords")).trimmed();
    if (keywords.isEmpty()) {
        keywords = aSearch.Keywords();
    }
    if (keywords.isEmpty()) {
        return {};
    }
    // Anything that does not map to ANY or EXACT becomes ALL, so both "all words" and an unknown
    // or empty mode send "kwm=ALL".
    const QString mode = MapPick(SearchOptionText(aSearch, QStringLiteral("carscom_keywords_mode")),
                                 {{"any words", "ANY"}, {"all words", "ALL"}, {"exact phrase", "EXACT"}});
    return QStringLiteral("kw=") + URLEncode(keywords) + QStringLiteral("&kwm=") +
           (mode == QLatin1String("ANY") || mode == QLatin1String("EXACT") ? mode : QStringLiteral("ALL")) +
           QLatin1Char('&');
}

QString FuelParts(const TSearch& aSearch) {
    // Every fuel option that is on adds its own part followed by "&". With none on, the part is
    // empty.
    static const std::pair<const char*, const char*> fuels[] = {
        {"carscom_fuel_gasoline", "fuelTypeId=31763"},
        {"carscom_fuel_e85_gasoline", "fuelTypeId=31765"},
        {"carscom_fuel_gasoline_hybrid", "fuelTypeId=31764"},
        {"carscom_fuel_diesel", "fuelTypeId=31766"},
        {"carscom_fuel_electric", "fuelTypeId=38745"},
        {"carscom_fuel_cng", "fuelTypeId=31783"}};
    QString parts;
    for (const auto& [option, part] : fuels) {
        if (SearchOptionOn(aSearch, QString::fromLatin1(option))) {
            parts += QString::fromLatin1(part) + QLatin1Char('&');
        }
    }
    return parts;
}

} // namespace

TCarsComSiteSearch::TCarsComSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssCarsCom;
}

std::shared_ptr<TBaseSearchThread> TCarsComSiteSearch::CreateSearchThread() {
    auto thread = std::make_shared<TBaseSearchThread>(std::make_unique<TCarsComSiteResultsParser>(), true);
    // The page count is read from the parent search once, when the thread is made.
    thread->SetPagesCount(ParentSearch().PagesCount());
    return thread;
}

bool TCarsComSiteSearch::isCategorySupported(const TPlace& aCategory) {
    const qint32 id = aCategory.ID();
    // Only these four category ids make CarsCom requests.
    return id == 52 || id == 320 || id == 321 || id == 322;
}

TSearchLinks TCarsComSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TZipCodeLinkPlan plan;
    // These settings differ from the plan's defaults, which the BoatsCom engine keeps.
    plan.ZeroDistance = 30;
    plan.TrimZip = true;
    plan.IsCategorySupported = &TCarsComSiteSearch::isCategorySupported;
    // The callback's (distance, page) order is swapped into MakeSearchLink's (page, radius) order.
    // No item is passed, so aZip and aDistance are used.
    plan.MakeLink = [this](TPlace*, const QString& aZip, int aDistance, int aPage) {
        return MakeSearchLink(nullptr, aZip, aPage, aDistance);
    };
    // A place without items of its own is searched around its ZIP code, even an empty one.
    plan.MakePlaceLinks = [this](TPlace* aPlace, int aDistance, int aPage) {
        TSearchLinks links;
        // A place may have no CarsCom part, so sitePlace can be null.
        const TCarsComSitePlace* sitePlace = aPlace->GetSitePlace<TCarsComSitePlace>();
        if (!sitePlace || sitePlace->Items().empty()) {
            links.push_back(MakeSearchLink(nullptr, aPlace->ZIPCode(), aPage, aDistance));
            return links;
        }
        for (const auto& item : sitePlace->Items()) {
            // The page is passed through, but the radius of 0 is not used, because MakeSearchLink
            // takes the radius from the item.
            links.push_back(MakeSearchLink(item.get(), QString(), aPage, 0));
        }
        return links;
    };
    return MakeZipCodeLinks(*this, aThread, plan);
}

std::unique_ptr<TSearchLink> TCarsComSiteSearch::MakeSearchLink(const TCarsComSitePlaceItem* aItem,
                                                                const QString& aZip, int aPage, int aRadius) {
    const TSearch& search = ParentSearch();
    const QString zip = aItem ? aItem->ZipCode() : aZip;
    // An item's radius is sent as the text the places file gives, without conversion.
    const QString radius = aItem ? aItem->Distance() : QString::number(aRadius);

    const QString usability = MapPick(SearchOptionText(search, QStringLiteral("carscom_car_usability")),
                                      {{"new cars", "stkTypId=28880"},
                                       {"used cars", "stkTypId=28881"},
                                       {"certified used cars", "stkTypId=28881&cpoId=28444"}});
    const QString bodyStyle =
        MapPick(SearchOptionText(search, QStringLiteral("carscom_body_style")),
                {{"all body styles", "VType="},
                 {"coupe", "bsId=20202&VType=20202"},
                 {"full size van", "bsId=20214&bsId=20212&VType=20214%2C20212"},
                 {"hatchback", "bsId=20206&VType=20206"},
                 {"minivan", "bsId=20220&VType=20220"},
                 {"pickup truck", "bsId=20210&bsId=20209&bsId=20218&VType=20210%2C20209%2C20218"},
                 {"SUV", "bsId=20217&VType=20217"},
                 {"sedan", "bsId=20211&VType=20211"},
                 {"wagon", "bsId=20216&VType=20216"}});
    const QString color =
        KeyedPart(SearchOptionText(search, QStringLiteral("carscom_exterior_color")), "clrId=",
                  {{"Beige", "clrId=27122"},
                   {"Black", "clrId=27123"},
                   {"Blue", "clrId=27124"},
                   {"Brown", "clrId=27125"},
                   {"Gold", "clrId=27126"},
                   {"Gray", "clrId=27127"},
                   {"Green", "clrId=27128"},
                   {"Orange", "clrId=27129"},
                   {"Pink", "clrId=27130"},
                   {"Purple", "clrId=27131"},
                   {"Red", "clrId=27132"},
                   {"Silver", "clrId=27133"},
                   {"White", "clrId=27134"},
                   {"Yellow", "clrId=27135"}});
    const QString driveTrain =
        KeyedPart(SearchOptionText(search, QStringLiteral("carscom_drivetrain")), "drvTrnId=",
                  {{"4x2/2-wheel drive", "drvTrnId=27104"},
                   {"4x4/4-wheel drive", "drvTrnId=27105"},
                   {"AWD", "drvTrnId=27102"},
                   {"FWD", "drvTrnId=27101"},
                   {"RWD", "drvTrnId=27103"}});
    const QString transmission =
        KeyedPart(SearchOptionText(search, QStringLiteral("carscom_transmission")), "transTypeId=",
                  {{"Automanual", "transTypeId=28114"},
                   {"Automatic", "transTypeId=28113"},
                   {"CVT", "transTypeId=28115"},
                   {"Manual", "transTypeId=28112"}});
    // Only these five ages are listed, so any other pick, "All Dates" included, sends "ldId=" with
    // no value.
    const QString listingAge = KeyedPart(SearchOptionText(search, QStringLiteral("carscom_date")), "ldId=",
                                         {{"Last 1 Day", "ldId=28882"},
                                          {"Last 3 Days", "ldId=28883"},
                                          {"Last 7 Days", "ldId=28884"},
                                          {"Last 2 Weeks", "ldId=28885"},
                                          {"Last Month", "ldId=28442"}});
    const QString sellerType = KeyedPart(
        SearchOptionText(search, QStringLiteral("carscom_seller_type")),
        "slrTypeId=", {{"Private party + Classified", "slrTypeId=28879"}, {"Dealer", "slrTypeId=28878"}});

    // The body style and the price are separate query parameters: without the "&" between them the
    // site would read the minimum price as part of the body style.
    const QString url =
        QStringLiteral("http://") + SiteHost(ssCarsCom) + QStringLiteral("/ajax/listingsapi/1.0/search") +
        QStringLiteral("?searchSource=ADVANCED_SEARCH&sf1Nm=listingDateSeconds&sf1Dir=DESC&rd=") + radius +
        QStringLiteral("&zc=") + zip + QLatin1Char('&') + usability + QLatin1Char('&') + bodyStyle +
        QLatin1Char('&') + RangePart(search, "price_min", "price_max", "prMn=", "prMx=") + QLatin1Char('&') +
        color + QLatin1Char('&') +
        RangePart(search, "carscom_year_min", "carscom_year_max", "yrMn=", "yrMx=") + QLatin1Char('&') +
        driveTrain + QLatin1Char('&') +
        RangePart(search, "carscom_mileage_min", "carscom_mileage_max", "mlgMn=", "mlgMx=") +
        QLatin1Char('&') + transmission + QLatin1Char('&') + FuelParts(search) + QLatin1Char('&') +
        KeywordsPart(search) + listingAge + QStringLiteral("&rpp=250&") + sellerType;

    auto link = std::make_unique<TSearchLink>(url);
    // The offset counts listings, so page 2 gives "&rn=250" (2 × 250 − 250). Page 1 sets no
    // offset.
    if (aPage > 1) {
        link->SetLinkWithPage(url + QStringLiteral("&rn=") +
                              QString::number(aPage * kListingsPerPage - kListingsPerPage));
    }
    // This engine draws its cache-busting number with the argument 10000 instead of the larger one
    // the other engines use.
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("&random=") +
                                   QString::number(fRandom(10000)));
    return link;
}
