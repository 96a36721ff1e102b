#include "uSearches.h"

#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uSynchronizator.h"

#include <algorithm>

TSearches::TSearches(std::shared_ptr<const TSearchServices> aServices)
    : fServices(std::move(aServices)) {}

TSearches::~TSearches() {
    for (const TSearchPtr& search : fAllSearches) {
        search->StopSearch();
    }
    for (const TSearchPtr& search : fAllSearches) {
        search->WaitForSiteSearches();
    }
}

TObjectsStorage& TSearches::Storage() const {
    if (!fServices || !fServices->Storage) {
        throw Exception(QStringLiteral("The searches have no store to be kept in."));
    }
    return *fServices->Storage;
}

void TSearches::LoadSearches(qint32 aUserId, bool aSortByOrder) {
    TObjectsStorage& storage = Storage();
    for (const TDBObjectPtr& object : storage.GetObjects(QStringLiteral("search"), -1)) {
        const qint32 userId = storage.GetObjectPropInt(object->ID(), QStringLiteral("user_id"), -2);
        if (userId == -2) {
            throw Exception(QStringLiteral("user_id property not found for search: ") +
                            QString::number(object->ID()));
        }
        if (userId == aUserId) {
            fAllSearches.push_back(TSearch::Create(fServices, object->ID()));
        }
    }
    if (aSortByOrder) {
        std::sort(fAllSearches.begin(), fAllSearches.end(),
                  [](const TSearchPtr& a, const TSearchPtr& b) { return a->Order() < b->Order(); });
    }
}

void TSearches::SaveMySearches() {
    if (fSaving) {
        // A timer that fired while the events of a running save were processed.
        Logger().Debug(QStringLiteral("The searches are being saved already."));
        return;
    }
    TObjectsStorage& storage = Storage();
    fSaving = true;
    struct TSavingGuard {
        bool& Flag;
        ~TSavingGuard() { Flag = false; }
    } guard{fSaving};

    // VACUUM cannot run inside a transaction; compacting is only worth doing, never required.
    if (storage.TransactionLevel() == 0) {
        try {
            storage.SQLLiteDB().ExecSQL(QStringLiteral("VACUUM"));
        } catch (...) {
            Logger().Warning(QStringLiteral("Compacting the store failed: ") + CurrentExceptionMessage());
        }
    }
    // Over a copy, skipping searches removed meanwhile (saving one would bring it back). No events
    // are handled during the save: the window thread holds the store's transaction here, which a
    // worker writing to the store waits for.
    const std::vector<TSearchPtr> snapshot = fAllSearches;
    std::vector<std::pair<TSearchPtr, qint32>> previousIDs;
    try {
        TObjectsStorageTransaction transaction(storage);
        for (const TSearchPtr& search : snapshot) {
            if (!Contains(search.get())) {
                continue;
            }
            previousIDs.emplace_back(search, search->ID());
            // The save itself deletes the rows of results that are gone and writes only what
            // changed; clearing the search's rows first would make it write every row again.
            search->SaveToDB();
        }
        transaction.Commit();
    } catch (...) {
        // The objects made for new searches were rolled back with the rest.
        for (const auto& [search, id] : previousIDs) {
            search->SetID(id);
        }
        throw;
    }
}

void TSearches::SaveSearch(const TSearchPtr& aSearch) {
    if (aSearch) {
        aSearch->SaveToDB();
    }
}

void TSearches::DeleteSearch(const TSearchPtr& aSearch) {
    if (!aSearch) {
        return;
    }
    aSearch->DeleteFromDB();
    fAllSearches.erase(std::remove(fAllSearches.begin(), fAllSearches.end(), aSearch), fAllSearches.end());
}

TSearchPtr TSearches::GetSearchByID(qint32 aID) const {
    if (aID <= 0) {
        return nullptr;
    }
    for (const TSearchPtr& search : fAllSearches) {
        if (search->ID() == aID) {
            return search;
        }
    }
    return nullptr;
}

TSearchPtr TSearches::AddNewSearch() {
    TSearchPtr search = TSearch::Create(fServices);
    fAllSearches.push_back(search);
    return search;
}

void TSearches::Add(const TSearchPtr& aSearch) {
    if (aSearch && !Contains(aSearch.get())) {
        fAllSearches.push_back(aSearch);
    }
}

bool TSearches::Contains(const TSearch* aSearch) const {
    return std::any_of(fAllSearches.begin(), fAllSearches.end(),
                       [aSearch](const TSearchPtr& search) { return search.get() == aSearch; });
}

bool TSearches::HasEnabledAlerts() const {
    return std::any_of(fAllSearches.begin(), fAllSearches.end(), [](const TSearchPtr& aSearch) {
        return aSearch->HasAlert() && aSearch->Alert().Enabled();
    });
}
