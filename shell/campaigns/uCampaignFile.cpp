#include "uCampaignFile.h"

#include "uObjectsStorage.h"
#include "uSQLite.h"
#include "uSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {
QString Canonical(const QString& aFileName) {
    const QFileInfo info(aFileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool SameFile(const QString& a, const QString& b) {
    return !a.isEmpty() && !b.isEmpty() && Canonical(a) == Canonical(b);
}

// A consistent copy of an open store into a new file (which must not exist).
void CopyStore(TObjectsStorage& aStore, const QString& aTarget) {
    if (aStore.TransactionLevel() != 0) {
        throw Exception(QStringLiteral("The store is being written just now; please try again in a moment."));
    }
    TSQLiteStatement vacuum = aStore.SQLLiteDB().Prepare(QStringLiteral("VACUUM INTO ?1"));
    vacuum.BindText(1, aTarget);
    vacuum.Exec();
}

// The store's version as a comparable number ("12.61" -> 1261); 0 when it has none.
int StoreVersionNumber(TObjectsStorage& aStore) {
    if (!aStore.SQLLiteDB().TableExists(QStringLiteral("global_props"))) {
        return 0; // older than the version rows
    }
    TSQLiteStatement query =
        aStore.SQLLiteDB().Prepare(QStringLiteral("SELECT value FROM global_props WHERE name = ?1"));
    query.BindText(1, QStringLiteral("version"));
    int greatest = 0;
    while (query.Step()) {
        QString digits = query.ColumnText(0).rightJustified(10, QLatin1Char('0'));
        digits.remove(QLatin1Char('.')).remove(QLatin1Char(','));
        greatest = std::max(greatest, digits.toInt());
    }
    return greatest;
}
} // namespace

void ExportCampaigns(TObjectsStorage& aLive, const QString& aBackupFileName, const QString& aTargetFile,
                     const std::function<bool(qint32)>& aIsSelected) {
    if (SameFile(aTargetFile, aLive.FileName()) || SameFile(aTargetFile, aBackupFileName)) {
        throw Exception(QStringLiteral("The campaigns cannot be exported into the program's own store: ") +
                        aTargetFile);
    }
    // The copy is made and pruned beside the target, then put in its place: a failure leaves the
    // target as it was.
    const QTemporaryDir work(QFileInfo(aTargetFile).absolutePath() + QStringLiteral("/.export-XXXXXX"));
    if (!work.isValid()) {
        throw Exception(
            QStringLiteral("Cannot write beside \"%1\": %2").arg(aTargetFile, work.errorString()));
    }
    const QString copy = work.filePath(QStringLiteral("campaigns.cur"));
    CopyStore(aLive, copy);
    {
        TObjectsStorage store(copy);
        TObjectsStorageTransaction transaction(store);
        for (const TDBObjectPtr& object : store.GetObjects(QStringLiteral("search"), -1)) {
            if (aIsSelected(object->ID())) {
                continue;
            }
            store.DeleteObject(object->ID(), true);
            TSQLiteStatement statement =
                store.SQLLiteDB().Prepare(QStringLiteral("delete from entries where search_id = :pSearchId"));
            statement.BindInt(QStringLiteral(":pSearchId"), object->ID());
            statement.Exec();
        }
        transaction.Commit();
    }
    QFile::remove(aTargetFile);
    if (!QFile::rename(copy, aTargetFile)) {
        throw Exception(QStringLiteral("Cannot write \"%1\".").arg(aTargetFile));
    }
}

std::vector<std::shared_ptr<TSearch>> ReadCampaignFile(const QString& aFileName,
                                                       std::shared_ptr<const TSearchServices> aServices,
                                                       const QString& aLiveStoreFileName) {
    if (SameFile(aFileName, aLiveStoreFileName)) {
        throw ECampaignFileException(QStringLiteral("This is the program's own store, not a campaign file."));
    }
    // Opening a store upgrades it: work on a private copy, never on the user's file.
    const QTemporaryDir work;
    if (!work.isValid()) {
        throw Exception(QStringLiteral("No temporary folder for the import: ") + work.errorString());
    }
    const QString copy = work.filePath(QStringLiteral("import.cur"));
    if (!QFile::copy(aFileName, copy)) {
        throw Exception(QStringLiteral("Cannot read \"%1\".").arg(aFileName));
    }
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    // A newer store may have a layout this version cannot read right: refuse it before anything
    // upgrades or reads it.
    {
        TObjectsStorage probe(copy, TSQLiteDatabase::kDefaultBusyTimeoutMs,
                              TObjectsStorage::TAccess::ReadOnly);
        const int current = QString(ObjectsStorageVersion()).remove(QLatin1Char('.')).toInt();
        if (StoreVersionNumber(probe) > current) {
            throw ECampaignFileException(
                QStringLiteral("The file was made by a newer version of the program."));
        }
    }
    TObjectsStorage store(copy);
    std::vector<std::shared_ptr<TSearch>> searches;
    for (const TDBObjectPtr& object : store.GetObjects(QStringLiteral("search"), -1)) {
        if (!store.ObjectPropExists(object->ID(), QStringLiteral("user_id"))) {
            continue; // not a campaign of any user
        }
        searches.push_back(TSearch::CreateFrom(aServices, store, object->ID()));
    }
    return searches;
}
