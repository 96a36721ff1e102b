// What the tests of the lost-pet engines share: a small world of places with ZIP codes and the pet
// categories (1 and 195 under "community", 197 under "services", and two categories no pet site
// serves), searches made over it with the five pet engines and their random numbers fixed, with
// the options the program offers for those sites.
#pragma once

#include "ZipEngineTestSupport.h"

#include <initializer_list>
#include <memory>

class TCategories;
class TPlaces;
class TZIPCodes;

inline const TSiteSearchEnum kPetSites[] = {ssLostMyDoggie, ssFidoFinder, ssTabbyTracker, ssFoundAndLostPets,
                                            ssLostPetAtlas};

class TPetWorld {
public:
    TPetWorld();
    ~TPetWorld();

    // A new search with the five pet engines and the options offered for them at their initial
    // values.
    TSearchPtr NewSearch() const;
    TPlace* Place(qint32 aID) const;
    TPlace* Category(qint32 aID) const;
    void Select(TSearch& aSearch, std::initializer_list<qint32> aPlaces,
                std::initializer_list<qint32> aCategories) const;
    // The search's ZIP code resolved as the window does, and its distance.
    void SetZip(TSearch& aSearch, const QString& aCode, int aDistance) const;
    const std::shared_ptr<TSearchServices>& Services() const { return fServices; }

private:
    // The program's clock at FixedNow while the world lives; first, so it is put back last.
    TManualClockScope fClock{FixedNow()};
    std::unique_ptr<TPlaces> fPlaces;
    std::unique_ptr<TCategories> fCategories;
    std::unique_ptr<TZIPCodes> fZipCodes;
    std::shared_ptr<TSearchServices> fServices;
};

// The option table's offer for the pet sites and the community categories, added to aSearch.
void FillPetOptions(TSearch& aSearch);
