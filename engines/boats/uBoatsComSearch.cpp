/*
 * Builds the search requests of the BoatsCom engine. MakeSearchLinks passes a plan to
 * MakeZipCodeLinks, and the plan's MakeLink callback calls MakeSearchLink for each place or ZIP
 * code, distance and page it chooses. MakeSearchLink reads the parent search's options and appends
 * them as query parameters, with RangeParts for the minimum and maximum pairs and ListingAgePart
 * for the listing age. CreateSearchThread gives each thread a new BoatsCom results parser and the
 * search's page count.
 */
#include "uBoatsComSearch.h"

#include "uBoatsComParser.h"
#include "uEngineOptions.h"
#include "uEngineReads.h"
#include "uPlace.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

namespace {

// "<from key><min><to key><max>", the side not set with an empty value; nothing when neither is.
QString RangeParts(std::pair<int, int> aRange, const char* aFromKey, const char* aToKey) {
    // A side that is zero or negative counts as unset; for example (0, 30) with "&fromYear=" and
    // "&toYear=" gives "&fromYear=&toYear=30", and (0, 0) gives nothing.
    const auto [low, high] = aRange;
    if (low <= 0 && high <= 0) {
        return {};
    }
    return QString::fromLatin1(aFromKey) + (low > 0 ? QString::number(low) : QString()) +
           QString::fromLatin1(aToKey) + (high > 0 ? QString::number(high) : QString());
}

// The listing-age limit: the time that many days before now, in milliseconds since the epoch.
QString ListingAgePart(const QString& aValue, const QDateTime& aNow) {
    // Each pick is mapped to a number of days; "Last Month" counts as 30 days and "Last 2 Months"
    // as 60.
    static const std::pair<const char*, int> ages[] = {{"Last 1 Day", 1},  {"Last 3 Days", 3},
                                                       {"Last 7 Days", 7}, {"Last 2 Weeks", 14},
                                                       {"Last Month", 30}, {"Last 2 Months", 60}};
    // With no pick, or with "All Dates", no age limit is sent.
    if (aValue.isEmpty() || aValue == QLatin1String("All Dates")) {
        return {};
    }
    for (const auto& [value, days] : ages) {
        if (aValue == QLatin1String(value)) {
            // The limit is counted back from aNow, the search's time, and not from the clock;
            // "Last 7 Days" becomes aNow minus 7 days, in milliseconds.
            return QStringLiteral("&pbsint=") + QString::number(aNow.addDays(-days).toMSecsSinceEpoch());
        }
    }
    return aValue;
}

} // namespace

TBoatsComSiteSearch::TBoatsComSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssBoatsCom;
}

std::shared_ptr<TBaseSearchThread> TBoatsComSiteSearch::CreateSearchThread() {
    // Each thread gets a parser of its own.
    auto thread = std::make_shared<TBaseSearchThread>(std::make_unique<TBoatsComSiteResultsParser>(), true);
    // The page count is read once, when the thread is made.
    thread->SetPagesCount(ParentSearch().PagesCount());
    return thread;
}

bool TBoatsComSiteSearch::isCategorySupported(const TPlace& aCategory) {
    // Only these two category ids pass. Any other category makes no BoatsCom request.
    return aCategory.ID() == 52 || aCategory.ID() == 251;
}

TSearchLinks TBoatsComSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    // Only the category filter and the link maker are set, so the other fields of the plan keep
    // their defaults. The lambda captures this, so the plan must not outlive this search.
    TZipCodeLinkPlan plan;
    plan.IsCategorySupported = &TBoatsComSiteSearch::isCategorySupported;
    plan.MakeLink = [this](TPlace* aPlace, const QString& aZip, int aDistance, int aPage) {
        return MakeSearchLink(aPlace, aZip, aDistance, aPage);
    };
    return MakeZipCodeLinks(*this, aThread, plan);
}

std::unique_ptr<TSearchLink> TBoatsComSiteSearch::MakeSearchLink(const TPlace* aPlace, const QString& aZip,
                                                                 int aRadius, int aPage) {
    const TSearch& search = ParentSearch();
    // A place's ZIP code takes the place of aZip. Without any ZIP code no request is made, and
    // nullptr is returned.
    const QString zip = aPlace ? aPlace->ZIPCode() : aZip;
    if (zip.isEmpty()) {
        return nullptr;
    }
    // A place is always searched within 25, whatever aRadius is.
    const QString radius = aPlace ? QStringLiteral("25") : QString::number(aRadius);

    const QString keywordsText = SiteKeywords(search, QStringLiteral("boatscom_keywords"));
    // Keywords are URL-encoded and are sent only when there are some.
    const QString keywords =
        keywordsText.isEmpty() ? QString() : QStringLiteral("&Ntt=") + URLEncode(keywordsText);
    const QString categoryValue = SearchOptionText(search, QStringLiteral("boatscom_boat_category"));
    // With no category pick the request asks for all boats ("&bcint=0"). "&bclint=0" is appended
    // in every case.
    const QString category = (categoryValue.isEmpty() ? QStringLiteral("&bcint=0")
                                                      : MapPick(categoryValue, {{"All Boats", "&bcint=0"},
                                                                                {"Power Boats", "&bcint=1"},
                                                                                {"Fishing Boats", "&bcint=2"},
                                                                                {"Sailboats", "&bcint=4"}})) +
                             QStringLiteral("&bclint=0");
    const QString usability =
        MapPick(SearchOptionText(search, QStringLiteral("boatscom_boat_usability")),
                {{"All Boats", ""}, {"New Boats", "&is=true"}, {"Pre-Owned Boats", "&is=false"}});
    // The make is always sent, so an empty make gives "&man=".
    const QString make =
        QStringLiteral("&man=") + URLEncode(SearchOptionText(search, QStringLiteral("boatscom_make")));
    const QString years =
        RangeParts(OrderedRange(SearchOptionInt(search, QStringLiteral("boatscom_year_min")),
                                SearchOptionInt(search, QStringLiteral("boatscom_year_max"))),
                   "&fromYear=", "&toYear=");
    const QString lengths =
        RangeParts(OrderedRange(SearchOptionInt(search, QStringLiteral("boatscom_length_min")),
                                SearchOptionInt(search, QStringLiteral("boatscom_length_max"))),
                   "&fromLength=", "&toLength=") +
        QStringLiteral("&luom=126&hmid=0&ftid=0&enid=0");
    const QString prices = QStringLiteral("&currencyid=100") +
                           RangeParts(OrderedRange(SearchOptionInt(search, QStringLiteral("price_min")),
                                                   SearchOptionInt(search, QStringLiteral("price_max"))),
                                      "&fromPrice=", "&toPrice=");
    const QString age =
        ListingAgePart(SearchOptionText(search, QStringLiteral("boatscom_date")), search.Now());
    const QString video = SearchOptionOn(search, QStringLiteral("boatscom_videos_only"))
                              ? QStringLiteral("&video=true")
                              : QString();

    // The parts are joined in a fixed order. The ZIP code goes into the URL as it stands, without
    // URL encoding.
    const QString url =
        QStringLiteral("http://") + SiteHost(ssBoatsCom) + QStringLiteral("/boats/search/boats_search.html") +
        QStringLiteral("?ic=true&slim=quick&sm=3&bn=advancedsearch&Ntk=boatsEN&locale=US&sfm=false") +
        keywords + category + usability + make + years + lengths + prices + QStringLiteral("&psdistance=") +
        radius + QStringLiteral("&pszipcode=") + zip +
        QStringLiteral("&city=&ac=&ac=&ac=&ac=&spid=&cint=100") + age + video +
        QStringLiteral("&ps=50&Ns=PAll_daysOld|1&search=Search");
    auto link = std::make_unique<TSearchLink>(url);
    // The offset counts listings, not pages. Page 3 gives "&No=100" (3 × 50 − 50). Page 1 sets no
    // offset.
    if (aPage > 1) {
        link->SetLinkWithPage(url + QStringLiteral("&No=") +
                              QString::number(aPage * kListingsPerPage - kListingsPerPage));
    }
    // The random number is appended to whatever LinkWithPage returns. It comes from fRandom, which
    // SetRandomSource can replace with a fixed source.
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("&random=") +
                                   QString::number(fRandom(999999999)));
    return link;
}
