/*
 * Runs the BoatTrader engine. A search thread with this site's parser pages through requests built
 * by the shared ZIP-code link plan, which calls MakeSearchLink for each place or ZIP code, radius
 * and page. MakeSearchLink turns the search's BoatTrader options into a chain of path segments
 * after the ZIP code and radius, ending with a sort by update time. RangeSegment and BoatPart turn
 * option values into segment text. Each link then gets a random tail.
 */
#include "uBoatTraderSearch.h"

#include "uBoatTraderParser.h"
#include "uEngineOptions.h"
#include "uEngineReads.h"
#include "uPlace.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

namespace {

// "<segment><min>,<max>" for a range; a missing side takes its default, a missing maximum with an
// empty default leaves the comma out; nothing when neither side is set.
QString RangeSegment(const char* aSegment, std::pair<int, int> aRange, const QString& aDefaultMin,
                     const QString& aDefaultMax) {
    // With length min 20 and no max, and an empty default max, the result is "/Length-20". With
    // price max 5000 only, it is "/Price-0,5000". A side of 0 or less counts as unset.
    const auto [low, high] = aRange;
    const QString segment = QString::fromLatin1(aSegment);
    if (low > 0 && high > 0) {
        return segment + QString::number(low) + QLatin1Char(',') + QString::number(high);
    }
    if (low > 0) {
        return segment + QString::number(low) +
               (aDefaultMax.isEmpty() ? QString() : QLatin1Char(',') + aDefaultMax);
    }
    if (high > 0) {
        return segment + aDefaultMin + QLatin1Char(',') + QString::number(high);
    }
    return {};
}

// A fuel, hull or engine value as the site names it; empty or "All Types" is "all".
QString BoatPart(const QString& aValue) {
    // An empty or "All Types" value becomes "all"; any other value goes through MapPick's table.
    if (aValue.isEmpty() || aValue == QLatin1String("All Types")) {
        return QStringLiteral("all");
    }
    return MapPick(aValue, {{"Diesel", "DIESEL"},
                            {"Electric", "ELECTRIC"},
                            {"Gas", "GAS"},
                            {"Other", "OTHER"},
                            {"Aluminum", "ALUMINUM"},
                            {"Ferro Cement", "FERRO-CEMENT"},
                            {"Fiberglass/Composite", "FIBERGLASS%COMPOSITE"},
                            {"Fiberglass Reinforced", "FIBERGLASS REINFORCED"},
                            {"Inflatable", "INFLATABLE"},
                            {"Plastic", "PLASTIC"},
                            {"Rigid Inflatable", "RIGID INFLATABLE"},
                            {"Steel", "STEEL"},
                            {"Wood", "WOOD"},
                            {"Direct Drive", "DIRECT "},
                            {"Jet Drive", "JET DRIVE"},
                            {"Single Inboard", "SINGLE"},
                            {"Single I/O", "SINGLE I%O"},
                            {"Single Outboard", "SINGLE Outboard"},
                            {"Twin Inboard", "TWIN"},
                            {"Twin I/O", "TWIN I%O"},
                            {"Twin Outboard", "TWIN Outboard"},
                            {"Triple I/O", "TRIPLE I%O"},
                            {"Triple Outboard", "TRIPLE Outboard"},
                            {"V-Drive", "V-DRIVE"},
                            {"None", "NONE"}});
}

} // namespace

TBoatTraderSiteSearch::TBoatTraderSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssBoattrader;
}

std::shared_ptr<TBaseSearchThread> TBoatTraderSiteSearch::CreateSearchThread() {
    // The thread pages through as many result pages as the parent search asks for.
    auto thread = std::make_shared<TBaseSearchThread>(std::make_unique<TBoatTraderSiteResultsParser>(), true);
    thread->SetPagesCount(ParentSearch().PagesCount());
    return thread;
}

bool TBoatTraderSiteSearch::isCategorySupported(const TPlace& aCategory) {
    // Only the two category ids tested here are searched on this site.
    return aCategory.ID() == 52 || aCategory.ID() == 251;
}

TSearchLinks TBoatTraderSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TZipCodeLinkPlan plan;
    plan.IsCategorySupported = &TBoatTraderSiteSearch::isCategorySupported;
    // The lambda keeps a pointer to this search, so the plan is used only within this call.
    plan.MakeLink = [this](TPlace* aPlace, const QString& aZip, int aDistance, int aPage) {
        return MakeSearchLink(aPlace, aZip, aDistance, aPage);
    };
    return MakeZipCodeLinks(*this, aThread, plan);
}

std::unique_ptr<TSearchLink> TBoatTraderSiteSearch::MakeSearchLink(const TPlace* aPlace, const QString& aZip,
                                                                   int aRadius, int aPage) {
    const TSearch& search = ParentSearch();
    // With a place, its own ZIP code is used and the radius is fixed at "25". The passed ZIP code
    // and radius apply only when there is no place.
    const QString zip = aPlace ? aPlace->ZIPCode() : aZip;
    if (zip.isEmpty()) {
        return nullptr;
    }
    const QString radius = aPlace ? QStringLiteral("25") : QString::number(aRadius);

    const QString usabilityValue = SearchOptionText(search, QStringLiteral("boattrader_boat_usability"));
    // An unset usability or type option gives the "any" segment; a set value goes through MapPick.
    const QString usability = usabilityValue.isEmpty()
                                  ? QStringLiteral("/NewOrUsed-any")
                                  : MapPick(usabilityValue, {{"All Boats", "/NewOrUsed-any"},
                                                             {"New Boats", "/NewOrUsed-New"},
                                                             {"Pre-Owned Boats", "/NewOrUsed-Used"}});
    // The small-boats segment carries a blank, written as "%20" so that the request line stays valid.
    const QString typeValue = SearchOptionText(search, QStringLiteral("boattrader_boat_type"));
    const QString type = typeValue.isEmpty() ? QStringLiteral("/Type-any")
                                             : MapPick(typeValue, {{"All Boat Types", "/Type-any"},
                                                                   {"Power Boats", "/Type-Power"},
                                                                   {"Sailboats", "/Type-Sail"},
                                                                   {"Small boats", "/Type-Small%20Boats"},
                                                                   {"PWC", "/Type-Small%20Boats"}});
    const QString keywordsText = SiteKeywords(search, QStringLiteral("boattrader_keywords"));
    const QString keywords =
        keywordsText.isEmpty() ? QString() : QStringLiteral("/Keyword-") + URLEncode(keywordsText);
    const QString exact = SearchOptionOn(search, QStringLiteral("boattrader_exact_keywords"))
                              ? QStringLiteral("/ExactMatch-true")
                              : QString();
    const QString makeText = SearchOptionText(search, QStringLiteral("boattrader_manufacturer"));
    // The manufacturer is upper-cased before encoding; the model is encoded as entered.
    const QString make =
        makeText.isEmpty() ? QString() : QStringLiteral("/Make-") + URLEncode(makeText.toUpper());
    const QString modelText = SearchOptionText(search, QStringLiteral("boattrader_model"));
    const QString model = modelText.isEmpty() ? QString() : QStringLiteral("/Model-") + URLEncode(modelText);

    // Each min/max option pair goes through OrderedRange before RangeSegment. A length with a min
    // but no max has no default max and so gets no comma.
    const QString length =
        RangeSegment("/Length-",
                     OrderedRange(SearchOptionInt(search, QStringLiteral("boattrader_length_min")),
                                  SearchOptionInt(search, QStringLiteral("boattrader_length_max"))),
                     QStringLiteral("0"), QString());
    const QString price = RangeSegment("/Price-",
                                       OrderedRange(SearchOptionInt(search, QStringLiteral("price_min")),
                                                    SearchOptionInt(search, QStringLiteral("price_max"))),
                                       QStringLiteral("0"), QStringLiteral("99999999"));
    // The default year span runs from 1920 to the year after the search's current date.
    const QString year =
        RangeSegment("/Year-",
                     OrderedRange(SearchOptionInt(search, QStringLiteral("boattrader_year_min")),
                                  SearchOptionInt(search, QStringLiteral("boattrader_year_max"))),
                     QStringLiteral("1920"), QString::number(search.Now().date().year() + 1));

    // The fuel, hull and engine segments are always present and say "all" when their option is
    // unset.
    const QString fuel =
        QStringLiteral("/Fuel-") +
        URLEncode(BoatPart(SearchOptionText(search, QStringLiteral("boattrader_boat_fuel_type"))));
    const QString hull =
        QStringLiteral("/Hull-") +
        URLEncode(BoatPart(SearchOptionText(search, QStringLiteral("boattrader_boat_hull_type"))));
    const QString engine =
        QStringLiteral("/Engine-") +
        URLEncode(BoatPart(SearchOptionText(search, QStringLiteral("boattrader_boat_engine_type"))));
    const QString listingsValue = SearchOptionText(search, QStringLiteral("boattrader_boat_show_listings"));
    const QString listings =
        listingsValue.isEmpty()
            ? QString()
            : MapPick(listingsValue, {{"All", ""},
                                      {"With Photos", "/PhotoOnly-true"},
                                      {"With Video", "/VideoOnly-true"},
                                      {"With Photos or Video", "/PhotoOrVideoOnly-true"},
                                      {"With Photos and Video", "/PhotoAndVideoOnly-true"}});

    // The segments are joined in this fixed order, with the model placed after the year rather
    // than after the make.
    const QString url = QStringLiteral("http://") + SiteHost(ssBoattrader) +
                        QStringLiteral("/search-results/Zip-") + zip + QStringLiteral("/Radius-") + radius +
                        usability + type + keywords + exact + make + length + price + year + model + fuel +
                        hull + engine + listings + QStringLiteral("/Sort-Updated:DESC");
    auto link = std::make_unique<TSearchLink>(url);
    // Page 1 keeps the link as built; a later page, such as 3, appends "/Page-3,25".
    if (aPage > 1) {
        link->SetLinkWithPage(url + QStringLiteral("/Page-") + QString::number(aPage) +
                              QStringLiteral(",25"));
    }
    // A number drawn from fRandom with bound 999999999 is added as "/random-N" to the link that
    // LinkWithPage returns.
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("/random-") +
                                   QString::number(fRandom(999999999)));
    return link;
}
