// What the engines share to make the requests of a run and the links of their results: the
// criteria counts read once under the search's data lock, the run's links, each request made once,
// the random source of their cache-busting parts, and the links of the sites' result pages.
#pragma once

#include "uBaseSiteSearch.h"
#include "uSiteSearchEnum.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class TSearch;

// How many result pages, categories and expanded places the search has when the run begins.
struct TSearchCounts {
    int Pages = 0;
    int Categories = 0;
    int Locations = 0;
};

// The counts, read together under the search's data lock; the engines read the criteria again
// under the lock for every request, as they may change while the run goes on.
TSearchCounts ReadSearchCounts(const TSearch& aSearch);

// The requests of one run in the order they were added: a link whose LinkWithPage was added before
// is dropped, and so is no link at all.
class TUniqueLinks {
public:
    // Adds aLink with the place, category and page it was made for; nothing for a repeat.
    void Add(std::unique_ptr<TSearchLink> aLink, bool aExpandedLocations, int aLocationIndex,
             int aCategoryIndex, int aPage);
    // Hands over the links added so far; a later repeat of one of them is still dropped.
    TSearchLinks Take();

private:
    QSet<QString> fAccepted;
    TSearchLinks fLinks;
};

// Random numbers for the cache-busting part of a request: a number from 0 up to but not including
// aBound. Tests give the engines a fixed source.
using TRandomSource = std::function<quint32(quint32 aBound)>;
TRandomSource DefaultRandomSource();

// A link of aSite's result page aPageURL made absolute by the engines' one rule
// (TBaseResultsParser::AbsoluteLink): a link with a scheme is kept, one that begins with "//" takes
// the page's scheme, any other is put after "http://" and the site's host.
QString SitePageLink(TSiteSearchEnum aSite, const QString& aHref, const QString& aPageURL);
