#include "uStoreStartup.h"

#include "uDataFolder.h"
#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uUiHooks.h"

namespace {
const QString kBrokenStoreWarning = QStringLiteral(
    "The file that stores your search information appears to be broken. Trying to reload from the latest "
    "backup.");
const QString kNoBackupWarning =
    QStringLiteral("No backup was found. Please reinstall the program to fix the broken files.");

void Warn(IUiHooks& aUi, const QString& aText) {
    Logger().Warning(aText);
    aUi.ShowWarning(aText);
}
} // namespace

std::unique_ptr<TObjectsStorage> OpenStoreAtStart(const TStoreFileNames& aNames, IUiHooks& aUi,
                                                  int aBusyTimeoutMs) {
    // A folder that takes no new file would fail the first write later with SQLite's own words.
    CheckStoreFolderWritable(aNames);
    RestoreStoreFromBackup(aNames);
    std::unique_ptr<TObjectsStorage> storage;
    try {
        storage = std::make_unique<TObjectsStorage>(aNames.StoreFile, aBusyTimeoutMs);
    } catch (const EBrokenStoreException& e) {
        // Only an unusable store file is replaced; a store locked by another program, or any other
        // failure, goes to the caller with nothing changed.
        Logger().Error(QStringLiteral("The store could not be opened: ") + e.Message());
        Warn(aUi, kBrokenStoreWarning);
        if (!ReplaceBrokenStoreWithBackup(aNames)) {
            Warn(aUi, kNoBackupWarning);
            throw;
        }
        storage = std::make_unique<TObjectsStorage>(aNames.StoreFile, aBusyTimeoutMs);
    }
    if (storage->SQLLiteDB().IsReadOnly()) {
        // SQLite opens a file it may not write read-only, without a word.
        throw Exception(
            QStringLiteral("The store file \"%1\" cannot be written to, so your search information "
                           "could not be saved. Give your user account write permission on the "
                           "file and start the program again.")
                .arg(aNames.StoreFile));
    }
    RefreshStoreBackup(aNames, storage->SQLLiteDB(), &aUi);
    return storage;
}
