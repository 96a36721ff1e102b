/*
 * Builds Autotrader result page addresses for a search. MakeSearchLinks hands the shared ZIP code
 * link builder a plan: a zero distance of 25, the category filter and MakeSearchLink as the link
 * maker. MakeSearchLink assembles the query from the ZIP code, radius and search options. The
 * helper functions turn option texts into query parts. Each link carries a paged form and a form
 * with a random parameter. CreateSearchThread pairs a search thread with the Autotrader results
 * parser.
 */
#include "uAutotraderSearch.h"

#include "uAutotraderParser.h"
#include "uEngineOptions.h"
#include "uEngineReads.h"
#include "uPlace.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

namespace {

// Reads the option named aKey as text and maps it through aTable with MapPick. Entries mapped to
// "" add nothing to the address.
QString PickPart(const TSearch& aSearch, const char* aKey,
                 std::initializer_list<std::pair<const char*, const char*>> aTable) {
    return MapPick(SearchOptionText(aSearch, QString::fromLatin1(aKey)), aTable);
}

// For example, "Under 75,000" gives "&maxMileage=75000", "Over 200,000" gives "&maxMileage=200001"
// and "Any Mileage" gives nothing. Any other text is returned unchanged and ends up appended to
// the address as it is.
QString MileagePart(const QString& aValue) {
    if (aValue == QLatin1String("Over 200,000")) {
        return QStringLiteral("&maxMileage=200001");
    }
    if (aValue.startsWith(QLatin1String("Under "))) {
        return QStringLiteral("&maxMileage=") + aValue.mid(6).remove(QLatin1Char(','));
    }
    return aValue == QLatin1String("Any Mileage") ? QString() : aValue;
}

// For example, "6 Cylinder" gives "&engineCodes=6CLDR". Only the listed cylinder counts take this
// path, so "7 Cylinder" goes to MapPick like the named engines.
QString EnginePart(const QString& aValue) {
    static const QStringList cylinders = {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                          QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("10"),
                                          QStringLiteral("12")};
    if (aValue.endsWith(QLatin1String(" Cylinder")) &&
        cylinders.contains(aValue.section(QLatin1Char(' '), 0, 0))) {
        return QStringLiteral("&engineCodes=") + aValue.section(QLatin1Char(' '), 0, 0) +
               QStringLiteral("CLDR");
    }
    return MapPick(aValue, {{"Any Engine", ""},
                            {"Electric", "&engineCodes=EL"},
                            {"Hybrid", "&engineCodes=HYBRD"},
                            {"Rotary Engine", "&engineCodes=RTR"}});
}

// A listed color is upper-cased with its blanks removed, so "Off White" gives
// "&extColorsSimple=OFFWHITE". "Any Color" gives nothing, and any other text is returned
// unchanged.
QString ColorPart(const QString& aValue) {
    static const QStringList colors = {
        QStringLiteral("Beige"),     QStringLiteral("Black"),     QStringLiteral("Blue"),
        QStringLiteral("Brown"),     QStringLiteral("Burgundy"),  QStringLiteral("Charcoal"),
        QStringLiteral("Gold"),      QStringLiteral("Gray"),      QStringLiteral("Green"),
        QStringLiteral("Off White"), QStringLiteral("Orange"),    QStringLiteral("Pink"),
        QStringLiteral("Purple"),    QStringLiteral("Red"),       QStringLiteral("Silver"),
        QStringLiteral("Tan"),       QStringLiteral("Turquoise"), QStringLiteral("White"),
        QStringLiteral("Yellow")};
    if (colors.contains(aValue)) {
        return QStringLiteral("&extColorsSimple=") + QString(aValue).remove(QLatin1Char(' ')).toUpper();
    }
    return aValue == QLatin1String("Any Color") ? QString() : aValue;
}

} // namespace

TAutotraderSiteSearch::TAutotraderSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    // The site is set in the body because fSite belongs to the base class.
    fSite = ssAutotrader;
}

std::shared_ptr<TBaseSearchThread> TAutotraderSiteSearch::CreateSearchThread() {
    // The thread owns its parser. The page count is copied from the parent search when the thread
    // is created, so later changes to the search do not reach it.
    auto thread = std::make_shared<TBaseSearchThread>(std::make_unique<TAutotraderSiteResultsParser>(), true);
    thread->SetPagesCount(ParentSearch().PagesCount());
    return thread;
}

bool TAutotraderSiteSearch::isCategorySupported(const TPlace& aCategory) {
    const qint32 id = aCategory.ID();
    // Only these four category ids are searched on this site; the builder is given this test
    // through the plan.
    return id == 52 || id == 320 || id == 321 || id == 322;
}

TSearchLinks TAutotraderSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TZipCodeLinkPlan plan;
    plan.ZeroDistance = 25;
    plan.IsCategorySupported = &TAutotraderSiteSearch::isCategorySupported;
    // The lambda captures this, so the plan must not be used after this search object is gone.
    plan.MakeLink = [this](TPlace* aPlace, const QString& aZip, int aDistance, int aPage) {
        return MakeSearchLink(aPlace, aZip, aDistance, aPage);
    };
    return MakeZipCodeLinks(*this, aThread, plan);
}

std::unique_ptr<TSearchLink> TAutotraderSiteSearch::MakeSearchLink(const TPlace* aPlace, const QString& aZip,
                                                                   int aRadius, int aPage) {
    const TSearch& search = ParentSearch();
    // A place's own ZIP code takes precedence over aZip. With no ZIP code at all, no link is made
    // and nullptr is returned.
    const QString zip = aPlace ? aPlace->ZIPCode() : aZip;
    if (zip.isEmpty()) {
        return nullptr;
    }
    QString url = QStringLiteral("http://") + SiteHost(ssAutotrader) +
                  QStringLiteral("/cars-for-sale/searchresults.xhtml?zip=") + zip +
                  QStringLiteral("&searchRadius=") + QString::number(aRadius);

    const QString keywords = SiteKeywords(search, QStringLiteral("autotrader_keywords"));
    if (!keywords.isEmpty()) {
        url += QStringLiteral("&keywordPhrases=") + URLEncode(keywords);
    }
    const auto [startYear, endYear] =
        OrderedRange(SearchOptionInt(search, QStringLiteral("autotrader_year_min")),
                     SearchOptionInt(search, QStringLiteral("autotrader_year_max")));
    // A year below 1 counts as unset: the start year then becomes 1981, and the end year becomes
    // the year after the search's current date.
    url += QStringLiteral("&startYear=") + QString::number(startYear < 1 ? 1981 : startYear);
    url +=
        QStringLiteral("&endYear=") + QString::number(endYear < 1 ? search.Now().date().year() + 1 : endYear);
    const auto [minPrice, maxPrice] = OrderedRange(SearchOptionInt(search, QStringLiteral("price_min")),
                                                   SearchOptionInt(search, QStringLiteral("price_max")));
    // Prices are added only when positive, so 0 leaves that side of the range open.
    if (minPrice > 0) {
        url += QStringLiteral("&minPrice=") + QString::number(minPrice);
    }
    if (maxPrice > 0) {
        url += QStringLiteral("&maxPrice=") + QString::number(maxPrice);
    }

    url += MileagePart(SearchOptionText(search, QStringLiteral("autotrader_mileage")));
    url += PickPart(search, "autotrader_car_usability",
                    {{"All Cars", ""},
                     {"New Cars", "&listingTypes=new"},
                     {"Certified Cars", "&listingTypes=certified"},
                     {"Used Cars", "&listingTypes=used"}});
    url += PickPart(search, "autotrader_seller_type",
                    {{"Dealers and Private Sellers", ""},
                     {"Dealers Only", "&sellerTypes=d"},
                     {"Private Sellers Only", "&sellerTypes=p"},
                     {"Trade-In Marketplace Dealers", "&sellerTypes=t"}});
    url += PickPart(search, "autotrader_body_style",
                    {{"Any Body Styles", ""},
                     {"AWD/4WD", "&vehicleStyleCodes=AWD4WD"},
                     {"Commercial", "&vehicleStyleCodes=COMMERCIAL"},
                     {"Convertible", "&vehicleStyleCodes=CONVERT"},
                     {"Coupe", "&vehicleStyleCodes=COUPE"},
                     {"Hatchback", "&vehicleStyleCodes=HATCH"},
                     {"Hybrid / Electric", "&vehicleStyleCodes=HYBEL"},
                     {"Luxury", "&vehicleStyleCodes=LUXURY"},
                     {"Sedan", "&vehicleStyleCodes=SEDAN"},
                     {"SUV", "&vehicleStyleCodes=SUVCROSS"},
                     {"Truck", "&vehicleStyleCodes=TRUCKS"},
                     {"Van / Minivan", "&vehicleStyleCodes=VANMV"},
                     {"Wagon", "&vehicleStyleCodes=WAGON"}});
    url += PickPart(search, "autotrader_transmission",
                    {{"Any Transmission", ""},
                     {"Automatic", "&transmissionCodes=AUT"},
                     {"Manual", "&transmissionCodes=MAN"}});
    url += EnginePart(SearchOptionText(search, QStringLiteral("autotrader_engine")));
    url += PickPart(search, "autotrader_drivetrain",
                    {{"Any Drive", ""},
                     {"Front wheel drive", "&driveGroup=FWD"},
                     {"Rear wheel drive", "&driveGroup=RWD"},
                     {"All wheel drive", "&driveGroup=AWD4WD"}});
    url += PickPart(search, "autotrader_doors",
                    {{"Any Number", ""},
                     {"Two Door", "&doorCodes=2"},
                     {"Three Door", "&doorCodes=3"},
                     {"Four Door", "&doorCodes=4"},
                     {"Five Door", "&doorCodes=5"}});
    url += PickPart(search, "autotrader_fuel",
                    {{"Any Fuel Type", ""},
                     {"Alternative", "&fuelTypeGroup=ALT"},
                     {"Diesel", "&fuelTypeGroup=DSL"},
                     {"Electric", "&fuelTypeGroup=ELE"},
                     {"Gasoline", "&fuelTypeGroup=GSL"},
                     {"Hybrid", "&fuelTypeGroup=HYB"}});
    url += ColorPart(SearchOptionText(search, QStringLiteral("autotrader_exterior_color")));
    if (SearchOptionOn(search, QStringLiteral("autotrader_with_photos"))) {
        url += QStringLiteral("&photosOnlyActual=true");
    }
    if (SearchOptionOn(search, QStringLiteral("autotrader_with_prices"))) {
        url += QStringLiteral("&pricesOnly=true");
    }
    if (SearchOptionOn(search, QStringLiteral("autotrader_special_offers"))) {
        url += QStringLiteral("&videosOnly=true");
    }
    // Each page asks for 100 records sorted by distance, which the paging below relies on.
    url += QStringLiteral("&numRecords=100&sortBy=distanceASC");

    auto link = std::make_unique<TSearchLink>(url);
    if (aPage > 1) {
        // Page n starts at record (n - 1) * 100 + 1; for example, page 3 gives firstRecord=201.
        // Page 1 gets no paged address set here.
        link->SetLinkWithPage(url + QStringLiteral("&firstRecord=") + QString::number((aPage - 1) * 100 + 1));
    }
    // The random form is built from the paged address, so it keeps any firstRecord part.
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("&rdm=") +
                                   QString::number(fRandom(999999999)));
    return link;
}
