/*
 * Places and seeds the per-user data folder and guards the object-store file and its backup copy.
 * At first start, SeedDataFolder copies the installed template files from the folder
 * InstalledTemplatesFolder finds. The store functions are meant to be called around opening the
 * store. Before it opens, CheckStoreFolderWritable, and RestoreStoreFromBackup when the store file
 * is missing. After it fails to open, ReplaceBrokenStoreWithBackup. After it opens,
 * RefreshStoreBackup. Every copy goes through a ".part" name beside the target and is then
 * renamed, so a half-written file never appears under the real name.
 */
#include "uDataFolder.h"

#include "uConstants.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uSQLite.h"
#include "uUiHooks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <filesystem>

namespace {
const QString kProductName = QStringLiteral("Quorvane");
const QString kTemplateStoreFileName = QStringLiteral("object_storage.cur");
// SQLite's companion files of a database, which belong to the same file state.
const QStringList kJournalSuffixes = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                      QStringLiteral("-shm")};

QString WithSlash(const QString& aFolder) {
    return aFolder.endsWith(QLatin1Char('/')) ? aFolder : aFolder + QLatin1Char('/');
}

// Copies aSource to aTarget through a temporary name beside the target, so the target either
// does not exist or is complete; never replaces an existing target.
bool CopyWhole(const QString& aSource, const QString& aTarget) {
    // A ".part" file left by an earlier failed copy is removed first, because QFile::copy will not
    // write over an existing file. QFile::rename likewise fails when aTarget exists, which is why
    // an existing target is never replaced.
    const QString part = aTarget + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(aSource, part)) {
        QFile::remove(part);
        return false;
    }
    // Installed templates may be read-only; owner read and write are added so that the copy in the
    // data folder can be opened and changed.
    QFile::setPermissions(part, QFile::permissions(part) | QFile::ReadOwner | QFile::WriteOwner);
    if (!QFile::rename(part, aTarget)) {
        QFile::remove(part);
        return false;
    }
    return true;
}
} // namespace

QString GetDataFolder() {
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + kProductName +
           QLatin1Char('/');
}

QStringList DataFolderTemplateFiles() {
    return {kTemplateStoreFileName,
            QStringLiteral("Places.cur"),
            QStringLiteral("Categories.cur"),
            QStringLiteral("cats-bckpg.cur"),
            QStringLiteral("SearchOptions.cur"),
            QStringLiteral("GSMNetworks.cur"),
            QStringLiteral("ZIPCodes.cur")};
}

QString InstalledTemplatesFolder() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QStringList candidates = {programFolder + QStringLiteral("/data"),
                                    programFolder + QStringLiteral("/../data"),
                                    programFolder + QStringLiteral("/../share/quorvane")};
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate + QLatin1Char('/') + kTemplateStoreFileName)) {
            return WithSlash(QDir::cleanPath(candidate));
        }
    }
    // When no candidate holds the template store, the installed-program location is returned
    // anyway. SeedDataFolder then reports the missing files and names that folder in its message.
    return WithSlash(QDir::cleanPath(candidates.last()));
}

void SeedDataFolder(const QString& aDataFolder, const QString& aTemplatesFolder) {
    SeedDataFolder(aDataFolder, aTemplatesFolder, DataFolderTemplateFiles());
}

void SeedDataFolder(const QString& aDataFolder, const QString& aTemplatesFolder, const QStringList& aFiles) {
    const QString dataFolder = WithSlash(aDataFolder);
    const QString templatesFolder = WithSlash(aTemplatesFolder);
    if (!QDir().mkpath(dataFolder)) {
        throw Exception(QStringLiteral("The data folder \"%1\" cannot be created.").arg(dataFolder));
    }
    QStringList missing;
    QStringList failed;
    // Problems are collected rather than raised at once, so every template that can be copied is
    // copied before the single error names the missing and the failed ones.
    for (const QString& name : aFiles) {
        const QString target = dataFolder + name;
        // An existing file is never touched, so the user's data survives later starts and only
        // missing files are filled in.
        if (QFileInfo::exists(target)) {
            continue;
        }
        const QString source = templatesFolder + name;
        if (!QFileInfo::exists(source)) {
            missing << name;
            continue;
        }
        if (CopyWhole(source, target)) {
            Logger().Info(QStringLiteral("Copied \"%1\" into the data folder \"%2\".").arg(name, dataFolder));
        } else {
            failed << name;
        }
    }
    QStringList problems;
    if (!missing.isEmpty()) {
        problems << QStringLiteral(
                        "The installed template files %1 were not found in \"%2\"; the installation "
                        "is incomplete.")
                        .arg(QLatin1Char('"') + missing.join(QStringLiteral("\", \"")) + QLatin1Char('"'),
                             templatesFolder);
    }
    if (!failed.isEmpty()) {
        problems << QStringLiteral("The template files %1 could not be copied into the data folder \"%2\".")
                        .arg(QLatin1Char('"') + failed.join(QStringLiteral("\", \"")) + QLatin1Char('"'),
                             dataFolder);
    }
    // Both messages are joined into one exception, for example when one template is not installed
    // and another could not be copied.
    if (!problems.isEmpty()) {
        throw Exception(problems.join(QLatin1Char(' ')));
    }
}

TStoreFileNames ResolveStoreFileNames(const QString& aDataFolder, const QString& aStoreName,
                                      const QString& aBackupName) {
    // Whether the store name is relative decides for both names.
    if (QDir::isRelativePath(aStoreName)) {
        // An absolute store name keeps both names unchanged; a relative one places both within the
        // data folder.
        return {WithSlash(aDataFolder) + aStoreName, WithSlash(aDataFolder) + aBackupName};
    }
    return {aStoreName, aBackupName};
}

TStoreFileNames GetStoreFileNames(const QString& aDataFolder) {
    return ResolveStoreFileNames(aDataFolder, ObjectStorageFileName(), ObjectStorageBackupFileName());
}

bool RestoreStoreFromBackup(const TStoreFileNames& aNames) {
    // Runs only when the store is missing and the backup exists. An existing store is never
    // overwritten, and with no backup there is nothing to restore.
    if (QFileInfo::exists(aNames.StoreFile) || !QFileInfo::exists(aNames.BackupFile)) {
        return false;
    }
    if (!CopyWhole(aNames.BackupFile, aNames.StoreFile)) {
        Logger().Warning(QStringLiteral("The backup \"%1\" could not be copied to \"%2\".")
                             .arg(aNames.BackupFile, aNames.StoreFile));
        return false;
    }
    Logger().Info(QStringLiteral("The store \"%1\" was restored from its backup \"%2\".")
                      .arg(aNames.StoreFile, aNames.BackupFile));
    return true;
}

bool RefreshStoreBackup(const TStoreFileNames& aNames, TSQLiteDatabase& aStore, IUiHooks* aUi) {
    // A store whose header opens may still be damaged inside its pages; copying it would replace the
    // last good backup by the damage.
    const QStringList findings = aStore.QuickCheck();
    if (!findings.isEmpty()) {
        QString text =
            QStringLiteral("The file that stores your search information, \"%1\", is damaged (%2). ")
                .arg(aNames.StoreFile, findings.first());
        // The message states whether an earlier backup remains, so the user knows if older search
        // information can still be recovered.
        text += QFileInfo::exists(aNames.BackupFile)
                    ? QStringLiteral("Its backup \"%1\" was kept as it was and still holds the search "
                                     "information of an earlier start.")
                          .arg(aNames.BackupFile)
                    : QStringLiteral("No backup was made of it.");
        Logger().Warning(text + QStringLiteral(" SQLite found: ") + findings.join(QStringLiteral("; ")));
        if (aUi) {
            aUi->ShowWarning(text);
        }
        return false;
    }
    // A ".part" left by an earlier failed run is removed so that BackupTo starts from an empty
    // file.
    const QString part = aNames.BackupFile + QStringLiteral(".part");
    QFile::remove(part);
    try {
        aStore.BackupTo(part);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    // One rename replaces the old backup, so there is never a moment without one.
    std::error_code error;
    // std::filesystem::rename replaces an existing target in one step on POSIX, whereas
    // QFile::rename refuses when the target exists. That difference is what lets the old backup
    // stay in place until the new copy is complete.
    std::filesystem::rename(QFile::encodeName(part).toStdString(),
                            QFile::encodeName(aNames.BackupFile).toStdString(), error);
    if (error) {
        QFile::remove(part);
        throw Exception(QStringLiteral("The backup \"%1\" of the store could not be written: %2")
                            .arg(aNames.BackupFile, QString::fromLocal8Bit(error.message())));
    }
    return true;
}

void CheckStoreFolderWritable(const TStoreFileNames& aNames) {
    const QString folder = WithSlash(QFileInfo(aNames.StoreFile).absolutePath());
    // Making a file is the test: permissions, a read-only file system and other users' folders all
    // show the same way, and as SQLite will meet them.
    QTemporaryFile probe(folder + QStringLiteral(".write-check-XXXXXX"));
    // The probe is a QTemporaryFile, so it is deleted when it leaves scope and leaves nothing
    // behind in the folder.
    if (!probe.open()) {
        throw Exception(
            QStringLiteral("The data folder \"%1\" cannot be written to (%2), so your search information "
                           "could not be saved there. Give your user account write permission on the "
                           "folder and start the program again.")
                .arg(folder, probe.errorString()));
    }
}

bool ReplaceBrokenStoreWithBackup(const TStoreFileNames& aNames) {
    if (QFileInfo::exists(aNames.StoreFile)) {
        // The timestamp to the second keeps aside copies from separate starts apart. Any older
        // file with the same name is removed before the rename.
        const QString aside = aNames.StoreFile + QStringLiteral(".broken-") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        // A journal left by the broken file must not be applied to the restored one.
        for (const QString& suffix : kJournalSuffixes) {
            if (QFileInfo::exists(aNames.StoreFile + suffix)) {
                QFile::remove(aside + suffix);
                // A journal that cannot be moved aside is deleted instead; otherwise SQLite could
                // apply it to the restored store.
                if (!QFile::rename(aNames.StoreFile + suffix, aside + suffix)) {
                    QFile::remove(aNames.StoreFile + suffix);
                }
            }
        }
        QFile::remove(aside);
        // When the broken file cannot be renamed, it is deleted so that the backup copy can take
        // its name; CopyWhole would refuse an existing target.
        if (QFile::rename(aNames.StoreFile, aside)) {
            Logger().Warning(
                QStringLiteral("The broken store \"%1\" was kept as \"%2\".").arg(aNames.StoreFile, aside));
        } else {
            QFile::remove(aNames.StoreFile);
        }
    }
    const QFileInfo backup(aNames.BackupFile);
    // An empty backup cannot hold a store. It is deleted rather than copied, so it will not be
    // offered again at the next start.
    if (!backup.exists() || backup.size() == 0) {
        QFile::remove(aNames.BackupFile);
        return false;
    }
    if (!CopyWhole(aNames.BackupFile, aNames.StoreFile)) {
        // The backup itself is sound: keep it for the next start.
        Logger().Warning(QStringLiteral("The backup \"%1\" could not be copied to \"%2\".")
                             .arg(aNames.BackupFile, aNames.StoreFile));
        return false;
    }
    return true;
}
