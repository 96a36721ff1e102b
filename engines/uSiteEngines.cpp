#include "uSiteEngines.h"

#include "uBackpageSearch.h"
#include "uClassifiedAdsSearch.h"
#include "uCraigslistSearch.h"
#include "uEBaySearch.h"
#include "uOodleSearch.h"

#include <algorithm>
#include <iterator>

namespace {

using TSiteSearchMaker = std::unique_ptr<TBaseSiteSearch> (*)(TSearch&);

template <typename TEngine> std::unique_ptr<TBaseSiteSearch> Make(TSearch& aParent) {
    return std::make_unique<TEngine>(aParent);
}

struct TSiteEngine {
    TSiteSearchEnum Site;
    TSiteSearchMaker Maker;
};

// One row per site with an engine; a new engine adds its row (any order).
constexpr TSiteEngine kSiteEngines[] = {
    {ssCraigslist, &Make<TCraigSiteSearch>},
    {ssBackpage, &Make<TBackpageSiteSearch>},
    {ssOodle, &Make<TOodleSiteSearch>},
    {ssEBay, &Make<TEBaySiteSearch>},
    {ssClassifiedAds, &Make<TClassifiedAdsSiteSearch>},
};

} // namespace

std::unique_ptr<TBaseSiteSearch> CreateSiteSearch(TSearch& aParent, TSiteSearchEnum aSite) {
    const auto* engine = std::find_if(std::begin(kSiteEngines), std::end(kSiteEngines),
                                      [aSite](const TSiteEngine& aRow) { return aRow.Site == aSite; });
    return engine == std::end(kSiteEngines) ? nullptr : engine->Maker(aParent);
}
