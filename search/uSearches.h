// The user's list of searches: loaded from the store as a whole at start, saved as a whole (with
// every search's results rewritten) and changed on the UI thread only. It owns its searches; what
// must outlive a call elsewhere holds a weak_ptr or the search's id.
#pragma once

#include "uSearch.h"

#include <memory>
#include <vector>

class TSearches {
public:
    explicit TSearches(std::shared_ptr<const TSearchServices> aServices);
    // Stops every running search and waits for it.
    ~TSearches();
    TSearches(const TSearches&) = delete;
    TSearches& operator=(const TSearches&) = delete;

    // Appends every stored search of aUserId, in store order, or by tab position when
    // aSortByOrder. A stored search without "user_id" stops the loading with an Exception.
    void LoadSearches(qint32 aUserId, bool aSortByOrder);
    // Compacts the store, then rewrites every search with its rows in one transaction; any error
    // rolls the transaction back and is raised again. A call while a save runs does nothing.
    void SaveMySearches();
    void SaveSearch(const TSearchPtr& aSearch);
    // Deletes the search's stored tree and rows and removes it from the list.
    void DeleteSearch(const TSearchPtr& aSearch);
    // Nothing for ids of 0 or less, else the first search with that id.
    TSearchPtr GetSearchByID(qint32 aID) const;

    // A new empty search, appended.
    TSearchPtr AddNewSearch();
    void Add(const TSearchPtr& aSearch);
    const std::vector<TSearchPtr>& AllSearches() const { return fAllSearches; }
    int Count() const { return static_cast<int>(fAllSearches.size()); }
    bool Contains(const TSearch* aSearch) const;
    bool Saving() const { return fSaving; }
    // Whether any search's alert is switched on.
    bool HasEnabledAlerts() const;
    const std::shared_ptr<const TSearchServices>& Services() const { return fServices; }

private:
    TObjectsStorage& Storage() const;

    std::shared_ptr<const TSearchServices> fServices;
    std::vector<TSearchPtr> fAllSearches;
    bool fSaving = false;
};
