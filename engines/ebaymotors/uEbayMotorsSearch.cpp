/*
 * Builds eBay Motors search requests for cars and trucks around a ZIP code. MakeSearchLinks hands
 * MakeZipCodeLinks a plan made of the category filter and a link maker; MakeSearchLink turns one
 * place, or one ZIP and distance, into a URL with fixed search parameters, keywords and a part for
 * each vehicle option. Most option parts are percent-encoded twice (a blank is "%2520"), and "Any"
 * leaves an option out. CreateSearchThread pairs the site's results parser with the search's page
 * count.
 */
#include "uEbayMotorsSearch.h"

#include "uEbayMotorsParser.h"
#include "uEngineOptions.h"
#include "uEngineReads.h"
#include "uPlace.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

namespace {

// A pick list: "Any" sends nothing, a value of aTable its part, any other value itself.
QString PickPart(const TSearch& aSearch, const char* aKey,
                 std::initializer_list<std::pair<const char*, const char*>> aTable) {
    const QString value = SearchOptionText(aSearch, QString::fromLatin1(aKey));
    return value == QLatin1String("Any") ? QString() : MapPick(value, aTable);
}

// A pick list whose values are sent behind aPrefix as they are.
QString ListedPart(const TSearch& aSearch, const char* aKey, const char* aPrefix,
                   const QStringList& aValues) {
    const QString value = SearchOptionText(aSearch, QString::fromLatin1(aKey));
    if (value == QLatin1String("Any")) {
        return {};
    }
    // "Sedan" gives "&Body%2520Type=Sedan"; an empty option is neither "Any" nor listed and is
    // returned as the empty string, so it adds nothing.
    return aValues.contains(value) ? QString::fromLatin1(aPrefix) + value : value;
}

QString MileagePart(const QString& aValue) {
    if (aValue == QLatin1String("Any")) {
        return {};
    }
    if (aValue == QLatin1String("200,000 miles and more")) {
        return QStringLiteral("&Vehicle%2520Mileage=200%252C000%2520miles%2520and%2520more");
    }
    static const QStringList limits = {
        QStringLiteral("1,000"),   QStringLiteral("5,000"),   QStringLiteral("7,500"),
        QStringLiteral("10,000"),  QStringLiteral("20,000"),  QStringLiteral("36,000"),
        QStringLiteral("50,000"),  QStringLiteral("75,000"),  QStringLiteral("100,000"),
        QStringLiteral("125,000"), QStringLiteral("150,000"), QStringLiteral("175,000"),
        QStringLiteral("200,000")};
    if (aValue.startsWith(QLatin1String("< ")) && aValue.endsWith(QLatin1String(" miles"))) {
        // "< 50,000 miles" has 14 characters; dropping the 2 of "< " and the 6 of " miles" leaves
        // "50,000", which becomes "&Vehicle%2520Mileage=Less%2520than%252050%252C000%2520miles".
        const QString number = aValue.mid(2, aValue.size() - 8);
        if (limits.contains(number)) {
            return QStringLiteral("&Vehicle%2520Mileage=Less%2520than%2520") +
                   QString(number).replace(QLatin1Char(','), QStringLiteral("%252C")) +
                   QStringLiteral("%2520miles");
        }
    }
    // A value that fits no form above is appended as it stands; an empty one adds nothing.
    return aValue;
}

QString PricePart(const char* aKey, int aValue) {
    // Limits of 0 or below add nothing; others are grouped in thousands with "," and then
    // URL-encoded.
    return aValue > 0 ? QString::fromLatin1(aKey) + URLEncode(FormatThousands(aValue, QStringLiteral(",")))
                      : QString();
}

} // namespace

TEbayMotorsSiteSearch::TEbayMotorsSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssEbayMotors;
}

std::shared_ptr<TBaseSearchThread> TEbayMotorsSiteSearch::CreateSearchThread() {
    auto thread =
        std::make_shared<TBaseSearchThread>(std::make_unique<TEbayMotorsComSiteResultsParser>(), true);
    // The thread fetches as many pages as the parent search asks for.
    thread->SetPagesCount(ParentSearch().PagesCount());
    return thread;
}

bool TEbayMotorsSiteSearch::isCategorySupported(const TPlace& aCategory) {
    const qint32 id = aCategory.ID();
    // Only these four category IDs pass; this is the category filter of the plan built in
    // MakeSearchLinks.
    return id == 52 || id == 320 || id == 321 || id == 322;
}

TSearchLinks TEbayMotorsSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TZipCodeLinkPlan plan;
    plan.IsCategorySupported = &TEbayMotorsSiteSearch::isCategorySupported;
    // The lambda keeps this and is used only while MakeZipCodeLinks runs.
    plan.MakeLink = [this](TPlace* aPlace, const QString& aZip, int aDistance, int aPage) {
        return MakeSearchLink(aPlace, aZip, aDistance, aPage);
    };
    return MakeZipCodeLinks(*this, aThread, plan);
}

std::unique_ptr<TSearchLink> TEbayMotorsSiteSearch::MakeSearchLink(const TPlace* aPlace, const QString& aZip,
                                                                   int aDistance, int aPage) {
    const TSearch& search = ParentSearch();
    // A place's own ZIP is used when a place is given; an empty ZIP gives no request.
    const QString zip = aPlace ? aPlace->ZIPCode() : aZip;
    if (zip.isEmpty()) {
        return nullptr;
    }
    // A place always searches 25 miles around; a bare ZIP snaps its distance to the nearest listed
    // value, so 60 becomes 50.
    const QString radius =
        aPlace ? QStringLiteral("25")
               : QString::number(GetClosestValue(
                     aDistance, {10, 25, 50, 75, 100, 150, 200, 250, 500, 750, 1000, 1500, 2000, 10000}));

    // The ZIP goes both into "_fpos" and into "LH_Distance" as "zip..radius", for example
    // "90210..25".
    QString url =
        QStringLiteral("http://") + SiteHost(ssEbayMotors) + QStringLiteral("/Cars-Trucks-/6001/i.html") +
        QStringLiteral(
            "?rt=nc&_dmpt=US_Cars_Trucks&_gcs=13&_ipg=200&_pcats=6000&_sofindtype=22&_sop=1&_fpos=") +
        zip + QStringLiteral("&_lsbx=0&_fspt=1&_lsot=1&LH_Distance=") + zip + QStringLiteral("..") + radius +
        QStringLiteral("&_sadis=") + radius;
    url += QStringLiteral("&_nkw=") + URLEncode(SiteKeywords(search, QStringLiteral("ebaymotors_keywords")));
    // Make and model are encoded twice: the site decodes them once more inside its filter values.
    const QString make = SearchOptionText(search, QStringLiteral("ebaymotors_make"));
    // Make is skipped when empty or "Any", model only when empty.
    if (!make.isEmpty() && make != QLatin1String("Any")) {
        url += QStringLiteral("&Make=") + URLEncode(URLEncode(make));
    }
    const QString model = SearchOptionText(search, QStringLiteral("ebaymotors_model"));
    if (!model.isEmpty()) {
        url += QStringLiteral("&Model=") + URLEncode(URLEncode(model));
    }
    const auto [minYear, maxYear] =
        OrderedRange(SearchOptionInt(search, QStringLiteral("ebaymotors_year_min")),
                     SearchOptionInt(search, QStringLiteral("ebaymotors_year_max")));
    if (minYear > 0 || maxYear > 0) {
        // A missing end is filled in: only a minimum gives that year up to the year after the
        // search's current year, and only a maximum gives 1900 up to it.
        url += QStringLiteral("&_myi=") + QString::number(minYear > 0 ? minYear : 1900) + QLatin1Char('-') +
               QString::number(maxYear > 0 ? maxYear : search.Now().date().year() + 1);
    }
    const auto [minPrice, maxPrice] = OrderedRange(SearchOptionInt(search, QStringLiteral("price_min")),
                                                   SearchOptionInt(search, QStringLiteral("price_max")));
    // The price-range switch is always sent, even when neither limit is set.
    url += QStringLiteral("&_mPrRngCbx=1") + PricePart("&_udlo=", minPrice) + PricePart("&_udhi=", maxPrice);

    // "Dealer" gives "&For%2520Sale%2520By=Dealer"; a value outside the table goes through
    // MapPick.
    url += PickPart(search, "ebaymotors_seller_type",
                    {{"Dealer", "&For%2520Sale%2520By=Dealer"},
                     {"Private Seller", "&For%2520Sale%2520By=Private%2520Seller"}});
    const QString bodyType = SearchOptionText(search, QStringLiteral("ebaymotors_body_type"));
    // These two body types are written differently on the site, so they get fixed parts and every
    // other value goes through ListedPart.
    if (bodyType == QLatin1String("Minivan/Van")) {
        url += QStringLiteral("&Body%2520Type=Minivan%252C%2520Van");
    } else if (bodyType == QLatin1String("Pickup Truck")) {
        url += QStringLiteral("&Body%2520Type=Pickup%2520Truck");
    } else {
        url += ListedPart(search, "ebaymotors_body_type", "&Body%2520Type=",
                          {QStringLiteral("Convertible"), QStringLiteral("Coupe"),
                           QStringLiteral("Hatchback"), QStringLiteral("Hearse"), QStringLiteral("Limousine"),
                           QStringLiteral("Sedan"), QStringLiteral("SUV"), QStringLiteral("Wagon")});
    }
    url += PickPart(search, "ebaymotors_condition",
                    {{"New", "&LH_ItemCondition=1"}, {"Used", "&LH_ItemCondition=2"}});
    url += PickPart(search, "ebaymotors_transmission",
                    {{"Automatic", "&Transmission=Automatic"}, {"Manual", "&Transmission=Manual"}});
    const QString fuel = SearchOptionText(search, QStringLiteral("ebaymotors_fuel"));
    // As with body type, the two hyphenated fuels need the site's own spelling, with the hyphen
    // encoded twice.
    if (fuel == QLatin1String("Ethanol-FFV")) {
        url += QStringLiteral("&Fuel%2520Type=Ethanol%2520%252D%2520FFV");
    } else if (fuel == QLatin1String("Hybrid-Electric")) {
        url += QStringLiteral("&Fuel%2520Type=Hybrid%252DElectric");
    } else {
        url += ListedPart(search, "ebaymotors_fuel", "&Fuel%2520Type=",
                          {QStringLiteral("Biodiesel"), QStringLiteral("CNG"), QStringLiteral("Diesel"),
                           QStringLiteral("Electric"), QStringLiteral("Gasoline"), QStringLiteral("Steam")});
    }
    url += MileagePart(SearchOptionText(search, QStringLiteral("ebaymotors_mileage")));
    url += ListedPart(search, "ebaymotors_ext_color", "&Exterior%2520Color=",
                      {QStringLiteral("Black"), QStringLiteral("Blue"), QStringLiteral("Brown"),
                       QStringLiteral("Burgundy"), QStringLiteral("Gold"), QStringLiteral("Green"),
                       QStringLiteral("Gray"), QStringLiteral("Orange"), QStringLiteral("Purple"),
                       QStringLiteral("Red"), QStringLiteral("Silver"), QStringLiteral("Tan"),
                       QStringLiteral("Teal"), QStringLiteral("White"), QStringLiteral("Yellow")});
    url += ListedPart(search, "ebaymotors_int_color", "&Interior%2520Color=",
                      {QStringLiteral("Black"), QStringLiteral("Blue"), QStringLiteral("Brown"),
                       QStringLiteral("Burgundy"), QStringLiteral("Gold"), QStringLiteral("Gray"),
                       QStringLiteral("Green"), QStringLiteral("Red"), QStringLiteral("Tan"),
                       QStringLiteral("Teal"), QStringLiteral("White")});
    const QString cylinders = SearchOptionText(search, QStringLiteral("ebaymotors_cylinders"));
    // The cylinder count is sent as it stands, without a double encoding.
    if (!cylinders.isEmpty() && cylinders != QLatin1String("Any")) {
        url += QStringLiteral("&Number%2520of%2520Cylinders=") + cylinders;
    }
    url += PickPart(
        search, "ebaymotors_title_type",
        {{"Clear", "&Type%2520of%2520Vehicle%2520Title=Clear"},
         {"Salvage", "&Type%2520of%2520Vehicle%2520Title=Salvage"},
         {"Rebuilt, Rebuildable & Reconstructed",
          "&Type%2520of%2520Vehicle%2520Title=Rebuilt%252C%2520Rebuildable%2520%2526%2520Reconstructed"},
         {"Lemon & Manufacturer Buyback",
          "&Type%2520of%2520Vehicle%2520Title=Lemon%2520%2526%2520Manufacturer%2520Buyback"},
         {"Flood, Water Damage", "&Type%2520of%2520Vehicle%2520Title=Flood%252C%2520Water%2520Damage"}});
    const QString disability = SearchOptionText(search, QStringLiteral("ebaymotors_disability_equipped"));
    if (!disability.isEmpty() && disability != QLatin1String("Any")) {
        url += QStringLiteral("&Disability%2520Equipped=") + disability;
    }
    static const std::pair<const char*, const char*> flags[] = {
        {"ebaymotors_4wd", "&Four%2520Wheel%2520Drive=Yes"},
        {"ebaymotors_seller_ebay_store", "&LH_SellerWithStore=1"},
        {"ebaymotors_seller_ebay_top", "&LH_TopRatedSellers=1"},
        {"ebaymotors_only_auctions", "&LH_Auction=1"},
        {"ebaymotors_only_buyitnow", "&LH_BIN=1"},
        {"ebaymotors_only_classified", "&LH_CAds=1"},
        {"ebaymotors_only_free_shipping", "&LH_FS=1"},
        {"ebaymotors_only_no_reserve_price", "&LH_NORESV=1"},
        {"ebaymotors_only_with_paypal", "&LH_PayPal=1"},
        {"ebaymotors_only_accept_best_offer", "&LH_BO=1"}};
    // Each switched-on option adds its part, in the order of the table.
    for (const auto& [option, part] : flags) {
        if (SearchOptionOn(search, QString::fromLatin1(option))) {
            url += QString::fromLatin1(part);
        }
    }

    auto link = std::make_unique<TSearchLink>(url);
    // The ZIP travels with the request.
    link->SetZIPCode(zip);
    if (aPage > 1) {
        // Pages count from 1 here, so page 3 asks for "&_pgn=3"; page 1 keeps the bare URL.
        link->SetLinkWithPage(url + QStringLiteral("&_pgn=") + QString::number(aPage));
    }
    // A random number from fRandom is added to the paged link to form one more variant of it.
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("&random=") +
                                   QString::number(fRandom(999999999)));
    return link;
}
