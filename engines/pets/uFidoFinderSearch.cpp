/*
 * Builds FidoFinder lost-dog or found-dog page requests around ZIP codes. MakeSearchLinks hands
 * MakeZipCodeLinks a plan that accepts pet categories and calls MakeSearchLink for each place or
 * ZIP code, distance and page. CreateSearchThread gives each thread the FidoFinder results parser
 * and the search's page count. MakeSearchLink builds a GET address from the search's FidoFinder
 * options and returns nothing when no page or ZIP code applies.
 */
#include "uFidoFinderSearch.h"

#include "uEngineOptions.h"
#include "uEngineReads.h"
#include "uFidoFinderParser.h"
#include "uPetReads.h"
#include "uPlace.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"

TFidoFinderSearchSiteSearch::TFidoFinderSearchSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssFidoFinder;
}

std::shared_ptr<TBaseSearchThread> TFidoFinderSearchSiteSearch::CreateSearchThread() {
    auto thread =
        std::make_shared<TBaseSearchThread>(std::make_unique<TFidoFinderSearchSiteResultsParser>(), true);
    thread->SetPagesCount(ParentSearch().PagesCount());
    return thread;
}

TSearchLinks TFidoFinderSearchSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TZipCodeLinkPlan plan;
    plan.IsCategorySupported = &IsPetCategory;
    plan.MakeLink = [this](TPlace* aPlace, const QString& aZip, int aDistance, int aPage) {
        return MakeSearchLink(aPlace, aZip, aDistance, aPage);
    };
    return MakeZipCodeLinks(*this, aThread, plan);
}

std::unique_ptr<TSearchLink> TFidoFinderSearchSiteSearch::MakeSearchLink(const TPlace* aPlace,
                                                                         const QString& aZip, int aRadius,
                                                                         int aPage) {
    const TSearch& search = ParentSearch();
    // A place's ZIP code takes precedence over aZip; with neither there is no request.
    const QString zip = aPlace ? aPlace->ZIPCode() : aZip;
    if (zip.isEmpty()) {
        return nullptr;
    }
    const QString searchType = SearchOptionText(search, QStringLiteral("fidofinder_search_type"));
    QString page;
    if (searchType == QLatin1String("Lost")) {
        page = QStringLiteral("/lost-dogs.php?");
    } else if (searchType == QLatin1String("Found")) {
        page = QStringLiteral("/found-dogs.php?");
    } else {
        // Without one of its two pages the request would go to no page of the site.
        return nullptr;
    }
    // A radius of 0 sends "iradius=" empty; 50 sends "iradius=50".
    const QString radius = aRadius == 0 ? QString() : QString::number(aRadius);
    // Options map to the site's codes, e.g. size "Medium" to "2" and gender "Female" to "2".
    const QString size = MapPick(SearchOptionText(search, QStringLiteral("fidofinder_size")),
                                 {{"All", "0"}, {"Small", "1"}, {"Medium", "2"}, {"Large", "3"}});
    const QString gender = MapPick(SearchOptionText(search, QStringLiteral("fidofinder_gender")),
                                   {{"All", "0"}, {"Male", "1"}, {"Female", "2"}});

    const QString url =
        QStringLiteral("http://") + SiteHost(ssFidoFinder) + page +
        QStringLiteral("groupid=0&citystate=&date=&") + QStringLiteral("breed=") +
        SearchOptionInternal(search, QStringLiteral("fidofinder_breed")) +
        QStringLiteral("&similar_breeds=") +
        (SearchOptionOn(search, QStringLiteral("fidofinder_similar_breeds")) ? QStringLiteral("on")
                                                                             : QString()) +
        QStringLiteral("&color=") + SearchOptionInternal(search, QStringLiteral("fidofinder_color")) +
        QStringLiteral("&size=") + size + QStringLiteral("&searchgender=") + gender +
        QStringLiteral("&recent=") +
        (SearchOptionOn(search, QStringLiteral("fidofinder_recent")) ? QStringLiteral("1") : QString()) +
        QStringLiteral("&searchzipcode=") + URLEncode(zip) + QStringLiteral("&iradius=") + radius;
    auto link = std::make_unique<TSearchLink>(url);
    // Page 1 keeps the base address; page 3 adds "&page=3".
    if (aPage > 1) {
        link->SetLinkWithPage(url + QStringLiteral("&page=") + QString::number(aPage));
    }
    // The "rdm" value goes on the paged address in a field of its own, leaving LinkWithPage
    // without it.
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("&rdm=") +
                                   QString::number(fRandom(999999999)));
    return link;
}
