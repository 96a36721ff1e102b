#include "uSiteEngines.h"

#include "uAutotraderSearch.h"
#include "uBackpageSearch.h"
#include "uBackpageSitePlace.h"
#include "uBoatTraderSearch.h"
#include "uBoatsComSearch.h"
#include "uCarsComSearch.h"
#include "uCarsComSitePlace.h"
#include "uClassifiedAdsSearch.h"
#include "uClassifiedAdsSitePlace.h"
#include "uCraigslistSearch.h"
#include "uEBaySearch.h"
#include "uEBaySitePlace.h"
#include "uEbayMotorsSearch.h"
#include "uFidoFinderSearch.h"
#include "uFoundAndLostPetsSearch.h"
#include "uLostMyDoggieSearch.h"
#include "uLostPetAtlasSearch.h"
#include "uOodleSearch.h"
#include "uOodleSitePlace.h"
#include "uPetPickLists.h"
#include "uTabbyTrackerSearch.h"

#include <algorithm>
#include <iterator>

namespace {

using TSiteSearchMaker = std::unique_ptr<TBaseSiteSearch> (*)(TSearch&);
using TSitePlaceMakerFn = std::unique_ptr<TBaseSitePlace> (*)(TPlace*);

template <typename TEngine> std::unique_ptr<TBaseSiteSearch> MakeSearch(TSearch& aParent) {
    return std::make_unique<TEngine>(aParent);
}

template <typename TSitePlace> std::unique_ptr<TBaseSitePlace> MakePlace(TPlace* aPlace) {
    return std::make_unique<TSitePlace>(aPlace);
}

struct TSiteEngine {
    TSiteSearchEnum Site;
    TSiteSearchMaker Search;
    // The site place the places and categories files carry for the site; nullptr for a site
    // without one of its own (every place has its Craigslist site place).
    TSitePlaceMakerFn Place;
};

// One row per site with an engine; a new engine adds its row (any order).
constexpr TSiteEngine kSiteEngines[] = {
    {ssCraigslist, &MakeSearch<TCraigSiteSearch>, nullptr},
    {ssBackpage, &MakeSearch<TBackpageSiteSearch>, &MakePlace<TBackpageSitePlace>},
    {ssOodle, &MakeSearch<TOodleSiteSearch>, &MakePlace<TOodleSitePlace>},
    {ssEBay, &MakeSearch<TEBaySiteSearch>, &MakePlace<TEBaySitePlace>},
    {ssClassifiedAds, &MakeSearch<TClassifiedAdsSiteSearch>, &MakePlace<TClassifiedAdsSitePlace>},
    {ssAutotrader, &MakeSearch<TAutotraderSiteSearch>, nullptr},
    {ssCarsCom, &MakeSearch<TCarsComSiteSearch>, &MakePlace<TCarsComSitePlace>},
    {ssBoattrader, &MakeSearch<TBoatTraderSiteSearch>, nullptr},
    {ssBoatsCom, &MakeSearch<TBoatsComSiteSearch>, nullptr},
    {ssEbayMotors, &MakeSearch<TEbayMotorsSiteSearch>, nullptr},
    {ssLostMyDoggie, &MakeSearch<TLostMyDoggieSiteSearch>, nullptr},
    {ssFidoFinder, &MakeSearch<TFidoFinderSearchSiteSearch>, nullptr},
    {ssTabbyTracker, &MakeSearch<TTabbyTrackerSiteSearch>, nullptr},
    {ssFoundAndLostPets, &MakeSearch<TFoundAndLostPetsSiteSearch>, nullptr},
    {ssLostPetAtlas, &MakeSearch<TLostPetAtlasSiteSearch>, nullptr},
};

} // namespace

void RegisterSiteEngines() {
    // The lost-pet pick lists are made once now, before any window or search thread reads them.
    PreparePetPickLists();
    for (const TSiteEngine& engine : kSiteEngines) {
        if (engine.Place != nullptr) {
            TPlace::RegisterSitePlaceMaker(engine.Site, engine.Place);
        }
    }
}

std::unique_ptr<TBaseSiteSearch> CreateSiteSearch(TSearch& aParent, TSiteSearchEnum aSite) {
    const auto* engine = std::find_if(std::begin(kSiteEngines), std::end(kSiteEngines),
                                      [aSite](const TSiteEngine& aRow) { return aRow.Site == aSite; });
    return engine == std::end(kSiteEngines) ? nullptr : engine->Search(aParent);
}
