// The per-user data folder: where it is, its first-start seeding from the templates installed with
// the program, and the names and backup copy of the object-store file kept in it.
#pragma once

#include <QString>
#include <QStringList>

class IUiHooks;
class TSQLiteDatabase;

// $XDG_DATA_HOME/Quorvane/ (~/.local/share/Quorvane/ by default), with a trailing "/".
QString GetDataFolder();

// The files copied into the data folder at first start: the template store and the reference files.
QStringList DataFolderTemplateFiles();

// The folder of the installed templates, found from the program's own folder: "data" beside it or
// beside its parent (the build tree), else "../share/quorvane" (an installed program).
QString InstalledTemplatesFolder();

// Copies every template file missing from aDataFolder (created when needed) from aTemplatesFolder.
// Files already in the data folder are never overwritten. A template that is needed but not
// installed raises an error naming it, after the others have been copied.
void SeedDataFolder(const QString& aDataFolder, const QString& aTemplatesFolder);
// The same for aFiles only (names out of DataFolderTemplateFiles()).
void SeedDataFolder(const QString& aDataFolder, const QString& aTemplatesFolder, const QStringList& aFiles);

// The object-store file and its backup copy.
struct TStoreFileNames {
    QString StoreFile;
    QString BackupFile;
};

// The store and backup names resolved against aDataFolder: when the store name is relative, both
// are taken within the data folder; an absolute store name and its backup are used unchanged.
TStoreFileNames ResolveStoreFileNames(const QString& aDataFolder, const QString& aStoreName,
                                      const QString& aBackupName);
// The same with the names of the command line ("object_storage.cur" and "object_storage.tmp", or
// the "dataFile" value and that value + ".tmp").
TStoreFileNames GetStoreFileNames(const QString& aDataFolder);

// Before the store is opened: when the store file is missing and the backup exists, the backup is
// copied to the store name (never over an existing file). True when it was copied.
bool RestoreStoreFromBackup(const TStoreFileNames& aNames);

// After the store has opened: the backup becomes a copy of the store as it is now, unless SQLite's
// check finds the store damaged: then the backup keeps the last good state, and the log and the
// user (a warning through aUi, when given) are told. True when the backup was refreshed. The copy
// is made beside the backup with SQLite's online backup and then renamed over it, so a failed copy
// keeps the previous backup. Raises when the copy cannot be made.
bool RefreshStoreBackup(const TStoreFileNames& aNames, TSQLiteDatabase& aStore, IUiHooks* aUi = nullptr);

// Before the store opens: the store's folder must take new files (SQLite writes its journal beside
// the store, the backup copy is made there). Raises a message naming the folder when it does not.
void CheckStoreFolderWritable(const TStoreFileNames& aNames);

// After the store failed to open: the broken store file (with its journal) is set aside as
// "<store>.broken-<yyyyMMdd-hhmmss>" rather than deleted, so a failure that was not the file's
// fault loses nothing. When the backup exists and is not empty it is copied to the store name and
// true is returned. Without a usable backup (missing or empty) the backup file is deleted and false
// is returned; a backup that exists but could not be copied is kept, and false is returned.
bool ReplaceBrokenStoreWithBackup(const TStoreFileNames& aNames);
