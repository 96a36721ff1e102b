// The places tree of "Places.cur" as the program keeps it: every place sorted by id for fast
// lookups, the countries in display order, and the list of places a search has selected with a
// constant-time test of whether a place is among them.
#pragma once

#include "uPlace.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class TZIPCodes;

// Read-only once loaded, so any thread may read it.
class TPlaces {
public:
    // Reads the file: each child element of the root is a country with its places below it. The
    // United States come first, Canada right after them and the UK right after Canada; other
    // countries follow in file order. Raises an Exception naming the file on any read error.
    static std::unique_ptr<TPlaces> CreateFromFile(const QString& aFileName,
                                                   const TSearchOptions* aSearchOptions = nullptr);
    TPlaces() = default;
    TPlaces(const TPlaces&) = delete;
    TPlaces& operator=(const TPlaces&) = delete;

    // The place with that id, or nullptr. The id 2369 is the place 1686 (an old id that stored
    // searches may still hold).
    TPlace* GetPlaceByID(qint32 aID) const;
    // The place whose own ZIP code lies nearest to aZIPText; nullptr when the text is empty or the
    // code is not in the table. On equal distances the place with the lower id wins.
    TPlace* GetNearestPlace(const QString& aZIPText, const TZIPCodes& aZIPCodes) const;

    // Every place, children included, sorted by id.
    const std::vector<std::unique_ptr<TPlace>>& AllPlaces() const { return fAllPlaces; }
    const std::vector<TPlace*>& Countries() const { return fCountries; }
    TPlace* UnitedStates() const { return fUnitedStates; }

private:
    std::vector<std::unique_ptr<TPlace>> fAllPlaces;
    std::vector<TPlace*> fCountries;
    TPlace* fUnitedStates = nullptr;
};

// A selected place; when AllChildrenAreSelected, the user ticked it with everything below it.
class TPlaceWrapper {
public:
    explicit TPlaceWrapper(TPlace* aPlace, bool aAllChildrenAreSelected = false)
        : fPlace(aPlace)
        , fAllChildrenAreSelected(aAllChildrenAreSelected) {}

    TPlace* Place() const { return fPlace; }
    bool AllChildrenAreSelected() const { return fAllChildrenAreSelected; }
    void SetAllChildrenAreSelected(bool aValue) { fAllChildrenAreSelected = aValue; }

private:
    TPlace* fPlace;
    bool fAllChildrenAreSelected;
};

// An owning list of selected places in order, with a lookup by place.
class TPlaceWrapperList {
public:
    TPlaceWrapperList() = default;
    TPlaceWrapperList(const TPlaceWrapperList&) = delete;
    TPlaceWrapperList& operator=(const TPlaceWrapperList&) = delete;

    // Appends the wrapper and returns its index. A place added twice is found at its later index.
    int Add(std::unique_ptr<TPlaceWrapper> aWrapper);
    int Add(TPlace* aPlace, bool aAllChildrenAreSelected) {
        return Add(std::make_unique<TPlaceWrapper>(aPlace, aAllChildrenAreSelected));
    }
    void Clear();
    // The wrapper of that place, or nullptr.
    TPlaceWrapper* GetPlaceWrapperByPlace(const TPlace* aPlace) const;
    bool Contains(const TPlace* aPlace) const { return fHash.contains(aPlace); }

    int Count() const { return static_cast<int>(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }
    // The wrapper at aIndex, or nullptr outside the list.
    TPlaceWrapper* Item(int aIndex) const;
    const std::vector<std::unique_ptr<TPlaceWrapper>>& Items() const { return fItems; }

private:
    std::vector<std::unique_ptr<TPlaceWrapper>> fItems;
    QHash<const TPlace*, int> fHash;
};

// The places a search's compact selection stands for: a leaf place as itself; an inner place with
// every child selected, followed (unless it is a Craigslist site, searched as a whole) by the same for
// each child in order. aWrappers is emptied first.
void GetLocationsFromCompressed(const std::vector<TPlace*>& aCompressed, TPlaceWrapperList& aWrappers);
