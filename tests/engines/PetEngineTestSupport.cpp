#include "PetEngineTestSupport.h"

#include "uFidoFinderSearch.h"
#include "uFoundAndLostPetsSearch.h"
#include "uLostMyDoggieSearch.h"
#include "uLostPetAtlasSearch.h"
#include "uSiteOptionsTable.h"
#include "uTabbyTrackerSearch.h"

#include <gtest/gtest.h>

namespace {
// Every pet engine draws its cache-busting number below the same bound.
void CheckPetBound(quint32 aBound) {
    EXPECT_EQ(aBound, 999999999u);
}

std::unique_ptr<TBaseSiteSearch> PetEngine(TSearch& aParent, TSiteSearchEnum aSite) {
    switch (aSite) {
    case ssLostMyDoggie:
        return FixedEngine<TLostMyDoggieSiteSearch>(aParent, &CheckPetBound);
    case ssFidoFinder:
        return FixedEngine<TFidoFinderSearchSiteSearch>(aParent, &CheckPetBound);
    case ssTabbyTracker:
        return FixedEngine<TTabbyTrackerSiteSearch>(aParent, &CheckPetBound);
    case ssFoundAndLostPets:
        return FixedEngine<TFoundAndLostPetsSiteSearch>(aParent, &CheckPetBound);
    case ssLostPetAtlas:
        return FixedEngine<TLostPetAtlasSiteSearch>(aParent, &CheckPetBound);
    default:
        return nullptr;
    }
}
} // namespace

TPetWorld::TPetWorld()
    : TZipWorld(QStringLiteral("pets/Categories.xml"), &PetEngine, ocCommunity,
                {std::begin(kPetSites), std::end(kPetSites)}) {}
