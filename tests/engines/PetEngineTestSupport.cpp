/*
 * Builds the lost-pet world on the ZIP world: five pet engines, each with its random numbers
 * fixed, and the community option categories.
 */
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
    // Every draw of every pet engine must use this exact bound. A different bound fails the test,
    // but the fixed number is still returned.
    EXPECT_EQ(aBound, 999999999u);
}
} // namespace

TPetWorld::TPetWorld()
    : TZipWorld(QStringLiteral("pets/Categories.xml"),
                {{ssLostMyDoggie, &FixedEngine<TLostMyDoggieSiteSearch>},
                 {ssFidoFinder, &FixedEngine<TFidoFinderSearchSiteSearch>},
                 {ssTabbyTracker, &FixedEngine<TTabbyTrackerSiteSearch>},
                 {ssFoundAndLostPets, &FixedEngine<TFoundAndLostPetsSiteSearch>},
                 {ssLostPetAtlas, &FixedEngine<TLostPetAtlasSiteSearch>}},
                &CheckPetBound, ocCommunity) {}
