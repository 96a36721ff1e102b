// Opening the data folder's object store at start: the backup put in place of a missing store, the
// open, the fall-back to the backup when the store file is broken, and the refresh of the backup.
#pragma once

#include "uSQLite.h"

#include <memory>

class IUiHooks;
class TObjectsStorage;
struct TStoreFileNames;

// The start of the store. The user hears through aUi's warnings (the session passes UiHooks()) of a
// broken store and of a backup that was not refreshed. Raises when no store could be opened.
std::unique_ptr<TObjectsStorage>
OpenStoreAtStart(const TStoreFileNames& aNames, IUiHooks& aUi,
                 int aBusyTimeoutMs = TSQLiteDatabase::kDefaultBusyTimeoutMs);
