// The request plan of the engines that search around ZIP codes: page by page and supported category
// by supported category, either once for the search's own ZIP code or once for each selected place.
// Each engine brings its own rules (how a distance of 0 is read, whether the ZIP code is trimmed,
// which categories it serves) and its link maker; the plan de-duplicates by LinkWithPage, so when
// the URL does not name the category several categories give one request per page.
#pragma once

#include "uBaseSiteSearch.h"
#include "uEngineLinks.h"

#include <QString>
#include <functional>
#include <memory>

class TPlace;

struct TZipCodeLinkPlan {
    // The distance used when the search's distance is 0; 0 keeps it.
    int ZeroDistance = 0;
    // Whether the search's ZIP code is trimmed before use.
    bool TrimZip = false;
    // Every page and supported category once, with the search's ZIP code (empty without one) and no
    // place, whether or not a ZIP code is set: for sites that do not search by place at all.
    bool IgnorePlaces = false;
    // Whether the engine serves a category.
    std::function<bool(const TPlace& aCategory)> IsCategorySupported;
    // One request, or nothing. ZIP mode: no place, the ZIP code and the distance. Places mode: the
    // selected place, an empty ZIP code and 0. Called under the search's data lock.
    std::function<std::unique_ptr<TSearchLink>(TPlace* aPlace, const QString& aZip, int aDistance, int aPage)>
        MakeLink;
    // Places mode only, when set instead of MakeLink: every request of one selected place, given
    // the search's distance (after ZeroDistance). Called under the search's data lock.
    std::function<TSearchLinks(TPlace* aPlace, int aDistance, int aPage)> MakePlaceLinks;
};

// The requests of one run of aSiteSearch by aPlan. ZIP mode (the search has a resolved ZIP code)
// gives links with LocationIndex -1; places mode indexes the search's selected places (not the
// expanded ones) and stops early, returning what it has, once aThread is told to terminate.
TSearchLinks MakeZipCodeLinks(TBaseSiteSearch& aSiteSearch, TBaseSearchThread& aThread,
                              const TZipCodeLinkPlan& aPlan);
