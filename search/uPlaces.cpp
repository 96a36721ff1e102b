/*
 * Loads the places file into one owning list of every place, sorted by id so that lookups can
 * binary-search it, plus the countries in display order. The nearest-place search walks that
 * sorted list and compares ZIP code coordinates. TPlaceWrapperList keeps its wrappers in a vector
 * and maps each place to its index in a hash, and the two must be changed together.
 * GetLocationsFromCompressed rebuilds such a list from a compact selection by walking the tree.
 */
#include "uPlaces.h"

#include "uAdTextUtils.h"
#include "uCraigSitePlace.h"
#include "uReferenceFile.h"
#include "uZipCodes.h"

#include <algorithm>

namespace {
// An id that was merged into another place; stored searches may still name it.
constexpr qint32 kRetiredPlaceID = 2369;
constexpr qint32 kRetiredPlaceReplacementID = 1686;
} // namespace

std::unique_ptr<TPlaces> TPlaces::CreateFromFile(const QString& aFileName,
                                                 const TSearchOptions* aSearchOptions) {
    auto places = std::make_unique<TPlaces>();
    const QDomDocument document = ReadXmlFile(aFileName);
    for (const QDomElement& element : ChildElements(document.documentElement())) {
        TPlace* country = TPlace::CreateFromXML(element, places->fAllPlaces, nullptr, aSearchOptions);
        const QString& name = country->Name();
        if (name == QLatin1String("united states")) {
            // The United States always go to the front, even when other countries came before them
            // in the file.
            places->fCountries.insert(places->fCountries.begin(), country);
            places->fUnitedStates = country;
        } else if (name == QLatin1String("canada")) {
            InsertAfter(QStringLiteral("united states"), country, places->fCountries);
        } else if (name == QLatin1String("UK")) {
            InsertAfter(QStringLiteral("canada"), country, places->fCountries);
        } else {
            places->fCountries.push_back(country);
        }
    }
    // Ids are unique, so the order is fully defined.
    std::sort(places->fAllPlaces.begin(), places->fAllPlaces.end(),
              [](const auto& a, const auto& b) { return a->ID() < b->ID(); });
    return places;
}

TPlace* TPlaces::GetPlaceByID(qint32 aID) const {
    const qint32 id = aID == kRetiredPlaceID ? kRetiredPlaceReplacementID : aID;
    // This binary search relies on the sort in CreateFromFile. With ids 3, 7, 9, looking up 8
    // lands on 9, whose id differs, so the result is nullptr.
    const auto found = std::lower_bound(fAllPlaces.begin(), fAllPlaces.end(), id,
                                        [](const auto& place, qint32 value) { return place->ID() < value; });
    return found != fAllPlaces.end() && (*found)->ID() == id ? found->get() : nullptr;
}

TPlace* TPlaces::GetNearestPlace(const QString& aZIPText, const TZIPCodes& aZIPCodes) const {
    if (aZIPText.isEmpty()) {
        return nullptr;
    }
    const TZipCode* origin = aZIPCodes.GetCode(aZIPText);
    if (!origin) {
        return nullptr;
    }
    TPlace* nearest = nullptr;
    // The start value is larger than any real distance, so the first measurable one replaces it.
    // The strict comparison below keeps the earlier, lower-id place on ties.
    double best = 4294967295.0;
    for (const auto& place : fAllPlaces) {
        // A place with no ZIP code, or one missing from the table, cannot be measured and is
        // skipped.
        const TZipCode* own = place->ZIPCode().isEmpty() ? nullptr : aZIPCodes.GetCode(place->ZIPCode());
        if (!own) {
            continue;
        }
        const double distance =
            DistanceBetween(origin->Latitude(), origin->Longitude(), own->Latitude(), own->Longitude());
        // An unknown distance (a coordinate of exactly 0) is -1, which must not count as nearest.
        if (distance >= 0 && distance < best) {
            best = distance;
            nearest = place.get();
        }
    }
    return nearest;
}

int TPlaceWrapperList::Add(std::unique_ptr<TPlaceWrapper> aWrapper) {
    const int index = static_cast<int>(fItems.size());
    // The place is read before the move, because aWrapper is empty afterwards.
    fHash.insert(aWrapper->Place(), index);
    fItems.push_back(std::move(aWrapper));
    return index;
}

void TPlaceWrapperList::Clear() {
    // Both are cleared together, so the hash never holds an index past the end of the vector.
    fItems.clear();
    fHash.clear();
}

TPlaceWrapper* TPlaceWrapperList::GetPlaceWrapperByPlace(const TPlace* aPlace) const {
    const auto found = fHash.constFind(aPlace);
    return found == fHash.constEnd() ? nullptr : fItems[static_cast<std::size_t>(*found)].get();
}

TPlaceWrapper* TPlaceWrapperList::Item(int aIndex) const {
    return aIndex >= 0 && aIndex < Count() ? fItems[static_cast<std::size_t>(aIndex)].get() : nullptr;
}

namespace {
void AddExpanded(TPlace* aPlace, TPlaceWrapperList& aWrappers) {
    if (aPlace->Children().empty()) {
        aWrappers.Add(aPlace, false);
        return;
    }
    // An inner place is marked before the Craigslist check, so a site still appears once, as a
    // whole.
    aWrappers.Add(aPlace, true);
    // A Craigslist site is searched as a whole; its sub-areas are not listed one by one.
    if (aPlace->CraigslistPlace()->PlaceType() == TCraigSitePlace::kSiteType) {
        return;
    }
    for (TPlace* child : aPlace->Children()) {
        AddExpanded(child, aWrappers);
    }
}
} // namespace

void GetLocationsFromCompressed(const std::vector<TPlace*>& aCompressed, TPlaceWrapperList& aWrappers) {
    aWrappers.Clear();
    for (TPlace* place : aCompressed) {
        // Null entries in the compact selection are ignored.
        if (place) {
            AddExpanded(place, aWrappers);
        }
    }
}
