/*
 * Turns the search's TabbyTracker options into requests around ZIP codes, laid out by
 * MakeZipCodeLinks through the plan built here. The plan admits only pet categories and calls
 * MakeSearchLink for each ZIP code, radius and page it chooses. Each thread reads with its own
 * TTabbyTrackerSiteResultsParser.
 */
#include "uTabbyTrackerSearch.h"

#include "uEngineOptions.h"
#include "uPetReads.h"
#include "uPlace.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uTabbyTrackerParser.h"
#include "uTextUtils.h"

TTabbyTrackerSiteSearch::TTabbyTrackerSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssTabbyTracker;
}

std::shared_ptr<TBaseSearchThread> TTabbyTrackerSiteSearch::CreateSearchThread() {
    auto thread =
        std::make_shared<TBaseSearchThread>(std::make_unique<TTabbyTrackerSiteResultsParser>(), true);
    thread->SetPagesCount(ParentSearch().PagesCount());
    return thread;
}

TSearchLinks TTabbyTrackerSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TZipCodeLinkPlan plan;
    plan.IsCategorySupported = &IsPetCategory;
    // The lambda captures this, so the plan must not outlive this engine.
    plan.MakeLink = [this](TPlace* aPlace, const QString& aZip, int aDistance, int aPage) {
        return MakeSearchLink(aPlace, aZip, aDistance, aPage);
    };
    return MakeZipCodeLinks(*this, aThread, plan);
}

std::unique_ptr<TSearchLink>
TTabbyTrackerSiteSearch::MakeSearchLink(const TPlace* aPlace, const QString& aZip, int aRadius, int aPage) {
    const TSearch& search = ParentSearch();
    // A place's own ZIP code wins over aZip; when the chosen one is empty, no link is made.
    const QString zip = aPlace ? aPlace->ZIPCode() : aZip;
    if (zip.isEmpty()) {
        return nullptr;
    }
    const QString searchType = SearchOptionText(search, QStringLiteral("tabbytracker_search_type"));
    QString page;
    // The comparison is exact, so "lost" picks neither page.
    if (searchType == QLatin1String("Lost")) {
        page = QStringLiteral("/lost-cats.php?");
    } else if (searchType == QLatin1String("Found")) {
        page = QStringLiteral("/found-cats.php?");
    } else {
        // Without one of its two pages the request would go to no page of the site.
        return nullptr;
    }
    // A radius of 0 leaves iradius empty rather than sending "0".
    const QString radius = aRadius == 0 ? QString() : QString::number(aRadius);

    // Option ids go in unencoded; only the ZIP code is encoded. The recent value is "1" when that
    // option is on, otherwise empty.
    const QString url =
        QStringLiteral("http://") + SiteHost(ssTabbyTracker) + page + QStringLiteral("citystate=&date=&") +
        QStringLiteral("breed=") + SearchOptionInternal(search, QStringLiteral("tabbytracker_breed")) +
        QStringLiteral("&color=") + SearchOptionInternal(search, QStringLiteral("tabbytracker_color")) +
        QStringLiteral("&size=") + SearchOptionInternal(search, QStringLiteral("tabbytracker_size")) +
        QStringLiteral("&searchpattern=") +
        SearchOptionInternal(search, QStringLiteral("tabbytracker_pattern")) + QStringLiteral("&recent=") +
        (SearchOptionOn(search, QStringLiteral("tabbytracker_recent")) ? QStringLiteral("1") : QString()) +
        QStringLiteral("&searchzipcode=") + URLEncode(zip) + QStringLiteral("&iradius=") + radius;
    auto link = std::make_unique<TSearchLink>(url);
    // Page 1 carries no page parameter; page 3 adds "&page=3".
    if (aPage > 1) {
        link->SetLinkWithPage(url + QStringLiteral("&page=") + QString::number(aPage));
    }
    // The random number, 0 to 999999998, goes only into the fetched form and never into
    // LinkWithPage.
    link->SetLinkWithPageAndRandom(link->LinkWithPage() + QStringLiteral("&rdm=") +
                                   QString::number(fRandom(999999999)));
    return link;
}
