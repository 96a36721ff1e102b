#include "uCampaignFile.h"

#include "uBaseSiteSearch.h"
#include "uDataProtection.h"
#include "uEmailAccount.h"
#include "uObjectsStorage.h"
#include "uSQLite.h"
#include "uSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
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
        BlankStoredSecrets(store);
        transaction.Commit();
        // Rebuilt from the rows that are left: the pages that held the deleted campaigns and the
        // emptied secrets do not stay in the file.
        store.SQLLiteDB().ExecSQL(QStringLiteral("VACUUM"));
    }
    QFile::remove(aTargetFile);
    if (!QFile::rename(copy, aTargetFile)) {
        throw Exception(QStringLiteral("Cannot write \"%1\".").arg(aTargetFile));
    }
}

void BlankStoredSecrets(TObjectsStorage& aStore) {
    TSQLiteDatabase& db = aStore.SQLLiteDB();
    // The password fields by name: older stores kept them in plain text.
    if (db.TableExists(QStringLiteral("props")) && db.TableExists(QStringLiteral("objects"))) {
        TSQLiteStatement accounts =
            db.Prepare(QStringLiteral("UPDATE props SET value = '' WHERE name = ?1 AND object_id IN (SELECT "
                                      "id FROM objects WHERE type = ?2)"));
        accounts.BindText(1, QStringLiteral("password")).BindText(2, TEmailAccount::ObjectType());
        accounts.Exec();
    }
    if (db.TableExists(QStringLiteral("proxies"))) {
        db.ExecSQL(QStringLiteral("UPDATE proxies SET authPassword = ''"));
    }
    // Any protected value wherever it is kept, whole or inside a longer text.
    static const QRegularExpression protectedValue(QRegularExpression::escape(kProtectedPrefix) +
                                                   QStringLiteral("[A-Za-z0-9+/=_-]*"));
    QStringList tables;
    {
        TSQLiteStatement list = db.Prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        while (list.Step()) {
            tables << list.ColumnText(0);
        }
    }
    for (const QString& table : tables) {
        const QString quotedTable = QLatin1Char('"') +
                                    QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                                    QLatin1Char('"');
        QStringList columns;
        {
            TSQLiteStatement info = db.Prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
            info.BindText(1, table);
            while (info.Step()) {
                columns << info.ColumnText(0);
            }
        }
        for (const QString& column : columns) {
            const QString quotedColumn = QLatin1Char('"') +
                                         QString(column).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                                         QLatin1Char('"');
            std::vector<std::pair<qint64, QString>> found;
            {
                TSQLiteStatement find =
                    db.Prepare(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE instr(%1, ?1) > 0")
                                   .arg(quotedColumn, quotedTable));
                find.BindText(1, kProtectedPrefix);
                while (find.Step()) {
                    found.emplace_back(find.ColumnInt(0), find.ColumnText(1));
                }
            }
            for (auto& [rowid, text] : found) {
                TSQLiteStatement update = db.Prepare(
                    QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid = ?2").arg(quotedTable, quotedColumn));
                update.BindText(1, text.remove(protectedValue)).BindInt(2, rowid);
                update.Exec();
            }
        }
    }
}

namespace {
// The link a result or favourite of the file keeps, found on the page aSearchUrl: by the rule of
// every searched ad, except for a result the user made from an e-mail address ("Import emails"),
// which names no page at all. Empty: left out.
QString KeptLink(const QString& aLink, const QString& aSearchUrl) {
    if (aLink.startsWith(kEmailResultLinkPrefix) &&
        !aLink.mid(kEmailResultLinkPrefix.size()).trimmed().isEmpty()) {
        return aLink;
    }
    return TBaseSearchThread::KeptResultLink(aLink, aSearchUrl);
}

// The rows of one kind (results, or favourites) as a search keeps them: each with the link the rule
// gives it, one row per link.
class TKeptLinks {
public:
    enum class TAnswer { Keep, Relink, LeaveOut, Duplicate };
    // What becomes of a row with aLink found on aSearchUrl; aKept is its link from now on.
    TAnswer Check(const QString& aLink, const QString& aSearchUrl, QString& aKept) {
        aKept = KeptLink(aLink, aSearchUrl);
        if (aKept.isEmpty()) {
            return TAnswer::LeaveOut;
        }
        if (fSeen.contains(aKept)) {
            return TAnswer::Duplicate;
        }
        fSeen.insert(aKept);
        return aKept == aLink ? TAnswer::Keep : TAnswer::Relink;
    }

private:
    QSet<QString> fSeen;
};
} // namespace

int KeepWebResultsOnly(TObjectsStorage& aStore, qint32 aSearchID) {
    int leftOut = 0;
    TSQLiteDatabase& db = aStore.SQLLiteDB();
    for (const QString& type : {kEntryTypeSearchResult, kEntryTypeFavorite}) {
        // Read first, changed afterwards: the rows are not changed under a running read.
        std::vector<std::pair<qint64, QString>> relinked;
        std::vector<qint64> removed;
        TKeptLinks links;
        {
            TSQLiteStatement rows =
                db.Prepare(QStringLiteral("SELECT rowid, link, search_url FROM entries WHERE search_id = ?1 "
                                          "AND type = ?2 ORDER BY rowid"));
            rows.BindInt(1, aSearchID).BindText(2, type);
            while (rows.Step()) {
                QString kept;
                switch (links.Check(UnEscapeSQL(rows.ColumnText(1)), UnEscapeSQL(rows.ColumnText(2)), kept)) {
                case TKeptLinks::TAnswer::Keep:
                    break;
                case TKeptLinks::TAnswer::Relink:
                    relinked.emplace_back(rows.ColumnInt(0), kept);
                    break;
                case TKeptLinks::TAnswer::LeaveOut:
                    ++leftOut;
                    removed.push_back(rows.ColumnInt(0));
                    break;
                case TKeptLinks::TAnswer::Duplicate:
                    // The same ad once more: a search keeps one result per link.
                    removed.push_back(rows.ColumnInt(0));
                    break;
                }
            }
        }
        for (const auto& [rowid, link] : relinked) {
            TSQLiteStatement update =
                db.Prepare(QStringLiteral("UPDATE entries SET link = ?1 WHERE rowid = ?2"));
            update.BindTextConverted(1, link, true).BindInt(2, rowid);
            update.Exec();
        }
        for (const qint64 rowid : removed) {
            TSQLiteStatement remove = db.Prepare(QStringLiteral("DELETE FROM entries WHERE rowid = ?1"));
            remove.BindInt(1, rowid);
            remove.Exec();
        }
    }
    // Favourites of older stores are objects of their own.
    if (const TDBObjectPtr older = aStore.GetObject(QStringLiteral("favourites"), aSearchID)) {
        TKeptLinks links;
        for (const TDBObjectPtr& favourite : aStore.GetObjects(QStringLiteral("fav"), older->ID())) {
            QString kept;
            switch (links.Check(aStore.GetObjectPropText(favourite->ID(), QStringLiteral("link")),
                                aStore.GetObjectPropText(favourite->ID(), QStringLiteral("search_url")),
                                kept)) {
            case TKeptLinks::TAnswer::Keep:
                break;
            case TKeptLinks::TAnswer::Relink:
                aStore.SetObjectProp(favourite->ID(), QStringLiteral("link"), kept);
                break;
            case TKeptLinks::TAnswer::LeaveOut:
                ++leftOut;
                aStore.DeleteObject(favourite->ID(), true);
                break;
            case TKeptLinks::TAnswer::Duplicate:
                aStore.DeleteObject(favourite->ID(), true);
                break;
            }
        }
    }
    return leftOut;
}

TCampaignFileContents ReadCampaignFile(const QString& aFileName,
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
    TCampaignFileContents contents;
    for (const TDBObjectPtr& object : store.GetObjects(QStringLiteral("search"), -1)) {
        if (!store.ObjectPropExists(object->ID(), QStringLiteral("user_id"))) {
            continue; // not a campaign of any user
        }
        // The file's results come from whoever made it: they pass the rule of every searched ad
        // before the preview or a digest sees them.
        {
            TObjectsStorageTransaction transaction(store);
            contents.LeftOutResults += KeepWebResultsOnly(store, object->ID());
            transaction.Commit();
        }
        contents.Searches.push_back(TSearch::CreateFrom(aServices, store, object->ID()));
    }
    return contents;
}
