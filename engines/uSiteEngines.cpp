#include "uSiteEngines.h"

#include "uBackpageSitePlace.h"
#include "uCarsComSitePlace.h"
#include "uClassifiedAdsSitePlace.h"
#include "uCraigslistSearch.h"
#include "uEBaySitePlace.h"
#include "uOodleSitePlace.h"

namespace {
template <class T> void RegisterSitePlace(TSiteSearchEnum aSite) {
    TPlace::RegisterSitePlaceMaker(aSite, [](TPlace* aPlace) { return std::make_unique<T>(aPlace); });
}
} // namespace

void RegisterSiteEngines() {
    RegisterSitePlace<TBackpageSitePlace>(ssBackpage);
    RegisterSitePlace<TOodleSitePlace>(ssOodle);
    RegisterSitePlace<TEBaySitePlace>(ssEBay);
    RegisterSitePlace<TCarsComSitePlace>(ssCarsCom);
    RegisterSitePlace<TClassifiedAdsSitePlace>(ssClassifiedAds);
}

std::unique_ptr<TBaseSiteSearch> CreateSiteSearch(TSearch& aParent, TSiteSearchEnum aSite) {
    switch (aSite) {
    case ssCraigslist:
        return std::make_unique<TCraigSiteSearch>(aParent);
    default:
        return nullptr;
    }
}
