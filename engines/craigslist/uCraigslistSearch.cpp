/*
 * Builds the Craigslist search links of one search and supplies its downloader. MakeSearchLinks
 * walks pages, categories and locations, reading the search's criteria under its lock, and asks
 * MakeSearchLink for each pair. MakeSearchLink turns a place and a category into either a category
 * index link or a query built by TCraigSearchRequest. It appends "&format=rss" when the search's
 * craigslist_rss option is "yes", and GetDownloader then hands out the shared RSS client for that
 * search. OnRedirect rewrites blanks that a redirect leaves in query values.
 */
#include "uCraigslistSearch.h"

#include "uCraigSearchRequest.h"
#include "uCraigSitePlace.h"
#include "uCraigslistParser.h"
#include "uEngineLinks.h"
#include "uEngineOptions.h"
#include "uLogger.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSharedClients.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Curly quotes become plain ones, and blanks around "|" go, as Craigslist reads its OR groups.
QString CraigslistKeywords(const QString& aKeywords) {
    // For example, "cat | dog" becomes "cat|dog"; blanks elsewhere are kept.
    QString keywords = aKeywords;
    keywords.replace(QChar(0x201C), QLatin1Char('"'));
    keywords.replace(QChar(0x201D), QLatin1Char('"'));
    keywords.replace(QChar(0x201E), QLatin1Char('"'));
    TVRegEx orBlanks(QStringLiteral("\\s*\\|\\s*"), preCaseLess | preSingleLine);
    orBlanks.SetSubject(keywords);
    orBlanks.SetReplacement(QStringLiteral("|"));
    orBlanks.ReplaceAll();
    return orBlanks.Subject();
}

QString KeywordsTooLongMessage(const QString& aSearchName, const QString& aKeywords) {
    return QStringLiteral("Your keywords for \"") + aSearchName +
           QStringLiteral("\" are longer than 180 characters which is the maximum supported by Craigslist. "
                          "Again - this is a limitation that comes from Craigslist, not our software. Your "
                          "keywords are ") +
           QString::number(aKeywords.size()) + QStringLiteral(" characters long.") + kCRLF + kCRLF +
           QStringLiteral("The keywords are: ") + kCRLF + aKeywords;
}

} // namespace

TCraigSiteSearch::TCraigSiteSearch(TSearch& aParentSearch)
    : TBaseSiteSearch(aParentSearch) {
    fSite = ssCraigslist;
}

std::shared_ptr<TBaseSearchThread> TCraigSiteSearch::CreateSearchThread() {
    // Each thread gets its own parser, passed in as a unique_ptr.
    auto thread = std::make_shared<TBaseSearchThread>(std::make_unique<TCraigSiteResultsParser>(), true);
    thread->SetPagesCount(ParentSearch().PagesCount());
    return thread;
}

std::shared_ptr<IVHTTPCLient> TCraigSiteSearch::GetDownloader() {
    bool rss = false;
    {
        // The option is read under the search's lock, which is released before a client is taken.
        const TVLock lock(ParentSearch().CriticalSection());
        rss = IsRssEnabled();
    }
    if (!rss) {
        return TBaseSiteSearch::GetDownloader();
    }
    const auto clients = CurrentSharedHttpClients();
    // Without shared clients there is no RSS client, and nullptr is returned.
    return clients ? clients->CraigslistRssClient() : nullptr;
}

bool TCraigSiteSearch::IsRssEnabled() const {
    const TProp* rss = ParentSearch().PropertyContainer().GetPropByName(QStringLiteral("craigslist_rss"));
    // Only the exact text "yes" turns feeds on; a missing option means no feed.
    return rss && rss->AsString() == QLatin1String("yes");
}

std::vector<TPlace*> TCraigSiteSearch::GetSelectedChildren(const TPlace* aParent) {
    // The children keep aParent's order, which decides which neighbourhood MakeSearchLink ends up
    // with.
    std::vector<TPlace*> selected;
    const TPlaceWrapperList& locations = ParentSearch().Locations2();
    for (TPlace* child : aParent->Children()) {
        if (locations.Contains(child)) {
            selected.push_back(child);
        }
    }
    return selected;
}

TSearchLinks TCraigSiteSearch::MakeSearchLinks(TBaseSearchThread& aThread) {
    TSearch& search = ParentSearch();
    TSearchLinks links = TBaseSiteSearch::MakeSearchLinks(aThread);
    // The counts are read once; a category or location that is gone later is skipped inside the
    // loop.
    const TSearchCounts counts = ReadSearchCounts(search);
    QString lastAccepted;
    // Pages are the outer loop, so every link of page 1 comes before any link of page 2.
    for (int page = 1; page <= counts.Pages; ++page) {
        TSearchLinks pageLinks;
        for (int category = 0; category < counts.Categories; ++category) {
            for (int location = 0; location < counts.Locations; ++location) {
                // On termination, the links of the finished pages are returned and the current
                // page's links are dropped.
                if (aThread.Terminated()) {
                    return links;
                }
                std::unique_ptr<TSearchLink> link;
                {
                    const TVLock lock(search.CriticalSection());
                    // The criteria may have changed since the counts were read.
                    const std::vector<TPlace*> categories = search.Categories();
                    const TPlaceWrapper* wrapper = search.ExpandedLocations2().Item(location);
                    if (category >= static_cast<int>(categories.size()) || !wrapper) {
                        continue;
                    }
                    TPlace* place = wrapper->Place();
                    // With top-level only, places of any other Craigslist type are skipped.
                    if (search.OnlySearchTopLevelLocations() &&
                        place->CraigslistPlace()->PlaceType() != TCraigSitePlace::kSiteType) {
                        continue;
                    }
                    link = MakeSearchLink(place, categories[static_cast<std::size_t>(category)], page);
                    // Only a repeat of the link accepted just before is dropped; the search thread
                    // skips pages it has already read.
                    if (!link || link->LinkWithPage() == lastAccepted) {
                        continue;
                    }
                    lastAccepted = link->LinkWithPage();
                    // The link records its index in the expanded location list, its category index
                    // and its page.
                    link->SetExpandedLocations(true);
                    link->SetLocationIndex(location);
                    link->SetCategoryIndex(category);
                    link->SetPageToDisplay(page);
                }
                // The lock is released before the link is stored.
                pageLinks.push_back(std::move(link));
            }
        }
        // The generator is seeded from the clock, so the order of a page's links differs between
        // runs, while the pages keep their order.
        std::mt19937 random(static_cast<std::mt19937::result_type>(
            std::chrono::system_clock::now().time_since_epoch().count()));
        std::shuffle(pageLinks.begin(), pageLinks.end(), random);
        for (auto& link : pageLinks) {
            links.push_back(std::move(link));
        }
    }
    return links;
}

std::unique_ptr<TSearchLink> TCraigSiteSearch::MakeSearchLink(TPlace* aPlace, TPlace* aCategory, int aPage) {
    TSearch& search = ParentSearch();
    const TCraigSitePlace* category = aCategory->CraigslistPlace();
    // A disabled category gives no link, which the caller skips.
    if (category->Disabled()) {
        return nullptr;
    }
    // A neighbourhood is searched on the page of the place above it.
    const TCraigSitePlace* place = aPlace->CraigslistPlace();
    const bool neighbourhood = place->PlaceType() == TCraigSitePlace::kNeighbourhoodType && aPlace->Parent();
    QString placeLink =
        MapSiteUrl(ssCraigslist, neighbourhood ? aPlace->Parent()->CraigslistPlace()->Link() : place->Link());
    // A place without an http link gives no link.
    if (!placeLink.contains(QLatin1String("http"))) {
        return nullptr;
    }

    if (search.OnlyCatListings()) {
        const QString url = placeLink + category->Link();
        auto link = std::make_unique<TSearchLink>(url);
        // Index pages hold 100 ads each, so page 2 reads "index100.html" below the category link.
        if (aPage > 1) {
            link->SetLinkWithPage(url + QStringLiteral("/index") + QString::number(aPage * 100 - 100) +
                                  QStringLiteral(".html"));
        }
        return link;
    }

    // A sub-area's link ends in its code ("http://host/brk/"); a site's ends in its host. Fields are
    // counted from the right with the trailing "/" ending an empty first field, which the shared
    // field reader skips.
    const int lastField = placeLink.endsWith(QLatin1Char('/')) ? 1 : 2;
    QString subArea = ReadFromRight(placeLink, lastField, QLatin1Char('/')).value_or(QString());
    // A last field with a dot is a host name, so the link is a site link and is kept as it is.
    if (subArea.contains(QLatin1Char('.'))) {
        subArea.clear();
    } else {
        const qsizetype schemeEnd = placeLink.indexOf(QLatin1String("://"));
        // Without "://", the scheme falls back to http.
        const QString scheme = schemeEnd > 0 ? placeLink.left(schemeEnd) : QStringLiteral("http");
        placeLink = scheme + QStringLiteral("://") +
                    ReadFromRight(placeLink, lastField + 1, QLatin1Char('/')).value_or(QString()) +
                    QLatin1Char('/');
    }

    TCraigSearchRequest request;
    // The category part is chosen for the site the place belongs to, found by searching upwards
    // from the place.
    request.BaseLink = placeLink + QStringLiteral("search/") +
                       (subArea.isEmpty() ? QString() : subArea + QLatin1Char('/')) +
                       category->GetLinkForLocation(place->SearchUpstreamForType(TCraigSitePlace::kSiteType));
    request.FillFromOptions(search.PropertyContainer(), MainCategoryName(aCategory));

    const QString keywords = CraigslistKeywords(search.Keywords());
    // Too many keywords are logged and give no link, so the message is written again for each
    // place and category tried.
    if (keywords.size() > kMaxKeywordsLength) {
        Logger().Error(KeywordsTooLongMessage(search.Name(), keywords));
        return nullptr;
    }
    request.Keywords = keywords;
    request.OnlySearchTitles = search.OnlySearchTitles();
    request.HasImages = search.HasImage();
    // Posted-today is sent only for a last-days search of exactly one day.
    request.PostedToday = search.DoSearchLastDays() && search.NumberOfLastDaysToSearch() == 1;

    // Some neighbourhoods of a place narrow its search; Craigslist takes one, the last in child order.
    if (neighbourhood) {
        const std::vector<TPlace*> selected = GetSelectedChildren(aPlace->Parent());
        // When none or all of the parent's children are selected, no neighbourhood is sent and the
        // whole place is searched.
        if (!selected.empty() && selected.size() < aPlace->Parent()->Children().size()) {
            for (const TPlace* child : selected) {
                request.Neighbourhood = child->CraigslistPlace()->Link();
            }
        }
    }

    request.PageToDisplay = aPage;
    QString url = request.MakeSearchLink();
    // Parse chooses the feed reader by this suffix.
    if (IsRssEnabled()) {
        url += QStringLiteral("&format=rss");
    }
    auto link = std::make_unique<TSearchLink>(url);
    // Serialize returns an empty string, so the link carries no extra data.
    link->SetMoreData(request.Serialize());
    if (aPage > 1) {
        // Later pages are read as result pages, whatever client the feed goes through.
        link->SetLinkWithPage(request.MakeSearchLinkWithPage());
    }
    return link;
}

void TCraigSiteSearch::OnRedirect(IVHTTPCLient* /*Sender*/, QString& dest, int& /*NumRedirect*/,
                                  bool& /*Handled*/) {
    // A scheme-relative target gets "http:" in front.
    if (dest.startsWith(QLatin1String("//"))) {
        dest.prepend(QStringLiteral("http:"));
    }
    // Each query value is mended on its own, so that another key ending in "query" keeps its value.
    TVRegEx query(QStringLiteral("query=(.*?)(?=&|\\Z)"), preCaseLess | preSingleLine);
    query.SetSubject(dest);
    // A match without blanks is put back unchanged through "$0"; the callback replaces only values
    // that hold blanks.
    query.SetReplacement(QStringLiteral("$0"));
    bool blanks = false;
    query.SetOnReplace([&blanks](TVRegEx& aSender, QString& aReplaceWith) {
        QString value = aSender.GetSubExpression(1);
        // For example, "query=red bike&sort=date" becomes "query=red%20bike&sort=date".
        if (value.contains(QLatin1Char(' '))) {
            blanks = true;
            value.replace(QLatin1Char(' '), QStringLiteral("%20"));
            // The key keeps its own spelling ("Query=" stays "Query=").
            aReplaceWith = aSender.MatchedExpression().left(aSender.GetSubExpressionOffset(1) -
                                                            aSender.MatchedExpressionOffset()) +
                           value;
        }
    });
    // dest is left as it was unless at least one value was changed.
    if (query.ReplaceAll() && blanks) {
        dest = query.Subject();
    }
}
