// The pick lists of the lost-pet sites: readable names with the ids the sites take, each line
// "name=id" as a pick-list option holds it. The breed lists are built once (the first call, which
// the engines' table makes at start) and are read-only afterwards, from any thread.
#pragma once

#include <QString>
#include <QStringList>

// LostMyDoggie, per pet kind.
const QStringList& LostMyDoggieDogBreeds();
const QStringList& LostMyDoggieDogColors();
const QStringList& LostMyDoggieDogSizes();
const QStringList& LostMyDoggieCatBreeds();
const QStringList& LostMyDoggieCatColors();
const QStringList& LostMyDoggieCatSizes();
const QStringList& LostMyDoggieBirdBreeds();
const QStringList& LostMyDoggieBirdColors();

const QStringList& FidoFinderBreeds();
const QStringList& FidoFinderColors();
const QStringList& TabbyTrackerBreeds();

// "All=" first, then the 50 states numbered 1 to 50 in alphabetical order.
const QStringList& FoundAndLostPetsStates();
// "All=" first, then the site's place texts, each its own id.
const QStringList& FoundAndLostPetsCities();
const QStringList& FoundAndLostPetsAreas();

// The LostMyDoggie list for a pet kind ("Dog", "Cat", "Bird") and one of lostmydoggie_pet_breed,
// _color and _size; empty for any other kind or option (birds have no sizes).
QStringList LostMyDoggiePickList(const QString& aPetType, const QString& aPropName);

// Builds every list now, so later reads on any thread only read.
void PreparePetPickLists();
