// What the tests of the lost-pet engines share: the ZIP-code engines' world of places with ZIP codes
// over the pet categories (1 and 195 under "community", 197 under "services", and two categories no
// pet site serves), with the five pet engines, their random numbers fixed, and the options the
// program offers for those sites.
#pragma once

#include "ZipEngineTestSupport.h"

inline const TSiteSearchEnum kPetSites[] = {ssLostMyDoggie, ssFidoFinder, ssTabbyTracker, ssFoundAndLostPets,
                                            ssLostPetAtlas};

class TPetWorld : public TZipWorld {
public:
    TPetWorld();
};
