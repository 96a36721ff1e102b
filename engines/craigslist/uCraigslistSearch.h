// The Craigslist engine: turns a search into Craigslist requests (search result pages, category
// index pages or RSS feeds) for every page, category and searched place, picks the client they go
// through, and mends the redirects that the Craigslist clients follow.
#pragma once

#include "uBaseSiteSearch.h"

#include <QString>
#include <memory>
#include <vector>

class IVHTTPCLient;
class TPlace;

class TCraigSiteSearch : public TBaseSiteSearch {
public:
    // Craigslist takes keywords up to this length.
    static constexpr int kMaxKeywordsLength = 180;

    explicit TCraigSiteSearch(TSearch& aParentSearch);

    // Page by page (every request of page 1 before those of page 2), each page's requests over the
    // categories and places in a random order, so that one Craigslist site is not asked for all of
    // its pages in a row.
    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override;
    // The shared Craigslist RSS client when the search reads RSS feeds, else the site's client.
    std::shared_ptr<IVHTTPCLient> GetDownloader() override;

    // The redirect hook of the Craigslist clients: a scheme-relative target gets "http:" in front
    // (the direct client has already given it the scheme of the request it answered), and blanks
    // in a "query=" value are written as "%20".
    static void OnRedirect(IVHTTPCLient* Sender, QString& dest, int& NumRedirect, bool& Handled);

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override;

private:
    // The children of aParent that the search has selected, in child order. Under the data lock.
    std::vector<TPlace*> GetSelectedChildren(const TPlace* aParent);
    // Whether the search's option "craigslist_rss" is "yes". Under the data lock.
    bool IsRssEnabled() const;
    // The request of one place, category and page, or nothing when there is none. Under the data lock.
    std::unique_ptr<TSearchLink> MakeSearchLink(TPlace* aPlace, TPlace* aCategory, int aPage);
};
