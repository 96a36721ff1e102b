/*
 * Keeps a tree of typed objects, each with named text properties, in an SQLite file, and converts
 * numbers and flags to and from their stored text. The constructor checks the file, makes it
 * writable and, in one immediate transaction, brings its schema up to kVersion, noting the steps
 * it took. Statements are prepared once per SQL text by Query and reset after each use by
 * TStatementScope. Transactions nest: the outermost level is a BEGIN and inner levels are
 * savepoints, and fTransactionCriticalSection lets one thread at a time own them. Object-tree
 * writes go through Write, which wraps each one in its own nested level.
 */
#include "uObjectsStorage.h"

#include "uLogger.h"
#include "uSynchronizator.h"
#include "uTextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace {
// The schema version this code writes. It becomes a number by padding and dropping the dot, so
// "12.61" gives 1261, which UpgradeSchema compares with the stored number.
const QString kVersion = QStringLiteral("12.61");
// Values longer than this yield the thread for 1 ms before they are written, so that saving many
// large texts leaves the other threads room.
constexpr int kLargeValueLength = 1000;

// The statements that opening and the object tree run, each prepared once (Query) and kept.
// Inner transaction levels are savepoints of one fixed name: SQLite nests savepoints of the same
// name, and ROLLBACK TO / RELEASE act on the innermost.
constexpr char kBegin[] = "BEGIN IMMEDIATE";
// A plain BEGIN is deferred and takes no write lock until the first write, so a reading
// transaction leaves the file open to other writers while it only reads; BEGIN IMMEDIATE takes the
// write lock at once.
constexpr char kBeginReading[] = "BEGIN";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";
constexpr char kSavepoint[] = "SAVEPOINT qv_nested";
constexpr char kReleaseSavepoint[] = "RELEASE qv_nested";
constexpr char kRollbackToSavepoint[] = "ROLLBACK TO qv_nested";
// Both finds return the lowest matching id, so when several objects share a type, AddObject
// updates the oldest one.
constexpr char kFindObjectByType[] = "SELECT id FROM objects WHERE type = ?1 ORDER BY id LIMIT 1";
constexpr char kFindObjectByTypeAndParent[] =
    "SELECT id FROM objects WHERE type = ?1 AND parent_id = ?2 ORDER BY id LIMIT 1";
constexpr char kUpdateObjectData[] = "UPDATE objects SET data = ?1 WHERE id = ?2";
constexpr char kInsertObject[] = "INSERT INTO objects (parent_id, type, data) VALUES (?1, ?2, ?3)";
// The selections of GetObjects bind the type as ?1 and the parent as ?2, whichever they use.
constexpr char kSelectAllObjects[] = "SELECT id, parent_id, type, data FROM objects ORDER BY id";
constexpr char kSelectObjectsByType[] =
    "SELECT id, parent_id, type, data FROM objects WHERE type = ?1 ORDER BY id";
constexpr char kSelectObjectsByParent[] =
    "SELECT id, parent_id, type, data FROM objects WHERE parent_id = ?2 ORDER BY id";
constexpr char kSelectObjectsByTypeAndParent[] =
    "SELECT id, parent_id, type, data FROM objects WHERE type = ?1 AND parent_id = ?2 ORDER BY id";
constexpr char kObjectExists[] = "SELECT 1 FROM objects WHERE id = ?1";
constexpr char kDeleteObjectRow[] = "DELETE FROM objects WHERE id = ?1";
// Properties are tied to their object only by object_id, so deleting an object needs this second
// statement.
constexpr char kDeleteObjectProps[] = "DELETE FROM props WHERE object_id = ?1";
constexpr char kSelectChildIds[] = "SELECT id FROM objects WHERE parent_id = ?1 ORDER BY id";
constexpr char kFindProp[] = "SELECT 1 FROM props WHERE object_id = ?1 AND name = ?2 LIMIT 1";
constexpr char kAnyProp[] = "SELECT 1 FROM props WHERE object_id = ?1 LIMIT 1";
constexpr char kInsertProp[] = "INSERT INTO props (object_id, name, value) VALUES (?1, ?2, ?3)";
constexpr char kUpdateProp[] = "UPDATE props SET value = ?3 WHERE object_id = ?1 AND name = ?2";
// When a name has several rows, reads take the one written first; SetObjectProp's update changes
// every row of that name, so they stay equal.
constexpr char kReadProp[] = "SELECT value FROM props WHERE object_id = ?1 AND name = ?2 ORDER BY id LIMIT 1";

// Resets a cached statement when its use ends, also on an error, so it holds no read lock.
class TStatementScope {
public:
    // Holds only a reference: the statement must outlive the scope, and the cached ones in
    // fQueries live until the storage is destroyed.
    explicit TStatementScope(TSQLiteStatement& aStatement)
        : fStatement(aStatement) {}
    ~TStatementScope() { fStatement.Reset(); }
    TStatementScope(const TStatementScope&) = delete;
    TStatementScope& operator=(const TStatementScope&) = delete;

private:
    TSQLiteStatement& fStatement;
};

// SQLite row ids are 64-bit, but object ids are qint32. For example, 0 and 2147483648 both raise,
// while 2147483647 passes.
qint32 ToObjectId(qint64 aRowId) {
    if (aRowId < 1 || aRowId > std::numeric_limits<qint32>::max()) {
        throw Exception(QStringLiteral("The object id %1 is outside the range of object ids.").arg(aRowId));
    }
    return static_cast<qint32>(aRowId);
}

// Left-pads to 10 characters so that versions compare correctly as text: "12.61" becomes
// "0000012.61" and "9.5" becomes "00000009.5", and at the sixth character '1' beats '0'. Longer
// texts are kept whole.
QString PadVersion(const QString& aVersion) {
    return aVersion.rightJustified(10, QLatin1Char('0'));
}
} // namespace

// Returns the version text itself, e.g. "12.61", not the number built from it.
QString ObjectsStorageVersion() {
    return kVersion;
}

// ---------------------------------------------------------------------------------------------
// Value conventions

QString StoreIntToStr(qint64 aValue) {
    return QString::number(aValue);
}

QString StoreBoolToStr(bool aValue) {
    // Stored as "-1" for true. StoreStrToBool reads any non-zero number as true, so "-1" and "1"
    // both read back as true.
    return aValue ? QStringLiteral("-1") : QStringLiteral("0");
}

QString StoreFloatToStr(double aValue) {
    // A whole number below 10^15 is written in the general format as its plain digits, which the
    // integer conversion makes for a fraction of the work (prices are saved by the 100,000); -0
    // keeps its sign the general way.
    if (std::abs(aValue) < 1e15 && aValue == std::trunc(aValue) && !(aValue == 0 && std::signbit(aValue))) {
        // The cast is exact because the value is whole and below 10^15 in magnitude. For example,
        // 2500000.0 is stored as "2500000".
        return QString::number(static_cast<qint64>(aValue));
    }
    // Written with "." whatever the user's locale, so stores move between machines unchanged.
    return QString::number(aValue, 'g', 15);
}

// Trims first and reads base 10 only: " 42 " gives 42, while "4.5", "" and values beyond the
// qint32 range give aDefault.
qint32 StoreStrToInt(const QString& aText, qint32 aDefault) {
    bool ok = false;
    const qint32 value = aText.trimmed().toInt(&ok, 10);
    return ok ? value : aDefault;
}

namespace {
// Turns StrToFloatSafe's Exception into an empty result, so the callers can fall back to a default
// instead of raising.
std::optional<double> ParseStoredFloat(const QString& aText) {
    try {
        return StrToFloatSafe(aText); // "." or ",", whatever the locale
    } catch (const Exception&) {
        return std::nullopt;
    }
}
} // namespace

// Numbers are tried first, so "0.0" is false and "2" is true. Only after that are "True" and
// "False" matched, trimmed and in any case. Anything else yields aDefault.
bool StoreStrToBool(const QString& aText, bool aDefault) {
    if (const auto number = ParseStoredFloat(aText)) {
        return *number != 0.0;
    }
    const QString text = aText.trimmed();
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    return aDefault;
}

// Text that is not a number in either decimal notation yields aDefault.
double StoreStrToFloat(const QString& aText, double aDefault) {
    return ParseStoredFloat(aText).value_or(aDefault);
}

// ---------------------------------------------------------------------------------------------

TDBObject::TDBObject(TObjectsStorage* aStorage, qint32 aID, qint32 aParentID, const QString& aObjectType,
                     const QString& aData)
    : fStorage(aStorage)
    , fID(aID)
    , fParentID(aParentID)
    , fObjectType(aObjectType)
    , fData(UnEscapeSQL(aData)) {}

// ---------------------------------------------------------------------------------------------

TSQLiteStatement& TObjectsStorage::Query(const char* aSql) {
    // Prepares the statement on the first use of that SQL text and keeps it in fQueries, so later
    // calls reuse it. The caller must reset it after use, which TStatementScope does, and must not
    // hold it past the connection.
    auto& slot = fQueries[aSql];
    if (!slot) {
        slot = std::make_unique<TSQLiteStatement>(*fSQLLiteDB, QString::fromLatin1(aSql));
    }
    return *slot;
}

// ---------------------------------------------------------------------------------------------
// Opening and the schema upgrade

TObjectsStorage::TObjectsStorage(const QString& aFileName, int aBusyTimeoutMs, TAccess aAccess)
    : fFileName(aFileName) {
    // These checks come before SQLite sees the file, so a missing or empty file is reported as a
    // broken store rather than quietly opened as a new, empty database.
    const QFileInfo info(aFileName);
    if (!info.exists()) {
        throw EBrokenStoreException(QStringLiteral("The file \"") + aFileName +
                                        QStringLiteral("\" does not exist."),
                                    SQLITE_CANTOPEN);
    }
    if (info.size() == 0) {
        throw EBrokenStoreException(
            QStringLiteral("The file \"") + aFileName + QStringLiteral("\" is 0 at  size."), SQLITE_NOTADB);
    }
    // A read-only open changes neither the permissions nor the schema, so fUpgradeSteps stays
    // empty.
    if (aAccess == TAccess::ReadOnly) {
        // The owning process may have the file open and upgrades it itself.
        fSQLLiteDB = std::make_unique<TSQLiteDatabase>(aFileName, TSQLiteDatabase::TOpenMode::ReadOnly,
                                                       aBusyTimeoutMs);
        return;
    }
    // Gives the owner write permission before the read-write open, which would otherwise fail on a
    // file marked read-only.
    FixReadOnlyDb(aFileName);
    try {
        fSQLLiteDB = std::make_unique<TSQLiteDatabase>(aFileName, TSQLiteDatabase::TOpenMode::ReadWrite,
                                                       aBusyTimeoutMs);
        UpgradeSchema();
    } catch (const ESQLiteException& e) {
        // Cached statements are dropped before the connection, the same order the destructor uses,
        // because they belong to it.
        fQueries.clear();
        fSQLLiteDB.reset();
        // The low byte of an extended result code is its primary code, so for example
        // SQLITE_BUSY_SNAPSHOT is handled as SQLITE_BUSY.
        switch (e.ErrorCode() & 0xFF) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            throw EBrokenStoreException(e.Message(), e.ErrorCode());
        // The timeout is rounded up to whole seconds for the message: 5000 ms gives 5, 2500 ms
        // gives 3 and 0 gives 0.
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            // Not the file's fault: it stays as it is, and the user learns which file is held.
            throw ESQLiteException(
                QStringLiteral("The store \"%1\" is locked by another program and stayed locked for longer "
                               "than %2 s; nothing was changed. Close the other program (another copy of "
                               "Quorvane, or a tool that has the file open) and try again. (%3)")
                    .arg(aFileName)
                    .arg((aBusyTimeoutMs + 999) / 1000)
                    .arg(e.Message()),
                e.ErrorCode());
        default:
            // Any other error is raised unchanged, with the connection already closed.
            throw;
        }
    }
}

TObjectsStorage::~TObjectsStorage() {
    // Statements first: they belong to the connection.
    fQueries.clear();
    fSQLLiteDB.reset();
}

// Adds WriteOwner only when it is missing and keeps the other permission bits. The result of
// setPermissions is not checked here.
void TObjectsStorage::FixReadOnlyDb(const QString& aFileName) {
    const QFile::Permissions permissions = QFile::permissions(aFileName);
    if (QFileInfo::exists(aFileName) && !permissions.testFlag(QFile::WriteOwner)) {
        QFile::setPermissions(aFileName, permissions | QFile::WriteOwner);
    }
}

// UpgradeSchema appends a version row on each upgrade, so rows pile up; the greatest padded text
// wins. For example, rows "10.80" and "12.15" give "0000012.15", then "000001215", then 1215.
// Without any row, the store counts as current, and text that still has non-digits after the dots
// and commas are removed raises an Exception naming the file.
int TObjectsStorage::StoredVersionNumber() {
    auto query = fSQLLiteDB->Prepare(QStringLiteral("SELECT value FROM global_props WHERE name = ?1"));
    query.BindText(1, QStringLiteral("version"));
    QString greatest;
    bool found = false;
    while (query.Step()) {
        const QString padded = PadVersion(query.ColumnText(0));
        if (!found || padded > greatest) {
            greatest = padded;
            found = true;
        }
    }
    if (!found) {
        greatest = PadVersion(kVersion);
    }
    QString digits = greatest;
    digits.remove(QLatin1Char('.')).remove(QLatin1Char(','));
    bool ok = false;
    const int number = digits.toInt(&ok, 10);
    if (!ok) {
        throw Exception(QStringLiteral("The stored version \"%1\" of \"%2\" is not a version number.")
                            .arg(greatest, fFileName));
    }
    return number;
}

// Runs every change in one BEGIN IMMEDIATE transaction, so either all of them land or none do.
// Each step is guarded by the stored number, by a check for a missing table or column, or by both.
// The numbers of the steps taken are kept in fUpgradeSteps only after the commit.
void TObjectsStorage::UpgradeSchema() {
    TSQLiteDatabase& db = *fSQLLiteDB;
    QList<int> steps;
    // Column names are matched case-insensitively, as SQLite itself matches them.
    const auto hasColumn = [&db](const QString& aTable, const QString& aColumn) {
        return db.ColumnNames(aTable).contains(aColumn, Qt::CaseInsensitive);
    };
    // A column that is already there is kept: adding it again would fail and leave the whole store
    // unopenable (a store whose version rows were lost, or written by a later version's layout).
    const auto addColumn = [&](const QString& aTable, const QString& aColumn, const QString& aType) {
        if (!hasColumn(aTable, aColumn)) {
            db.ExecSQL(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(aTable, aColumn, aType));
        }
    };
    const QString entries = QStringLiteral("entries");
    const QString replyHistory = QStringLiteral("email_reply_history");
    const QString text = QStringLiteral("TEXT");
    // The write lock is taken here, before anything is read, so a busy file fails at this point
    // and leaves nothing half-read.
    db.ExecSQL(QString::fromLatin1(kBegin));
    try {
        // A store without global_props also gets entries.description. Since the new table has no
        // version row, StoredVersionNumber then treats the store as current, and only the forced
        // steps below can run.
        if (!db.TableExists(QStringLiteral("global_props"))) {
            db.ExecSQL(
                QStringLiteral("CREATE TABLE global_props (id INTEGER PRIMARY KEY, name TEXT, value TEXT);"));
            addColumn(entries, QStringLiteral("description"), text);
        }

        const int stored = StoredVersionNumber();
        // With kVersion "12.61" this is 1261.
        const int current = PadVersion(kVersion).remove(QLatin1Char('.')).toInt();

        // Forced steps are decided on the file as it was found, before any change.
        const bool force1062 = !db.TableExists(QStringLiteral("proxies"));
        // A missing table or column forces its step even when the stored number is current, for
        // example a store at 1261 that lacks proxies runs only the proxies step.
        const bool force1045 = !db.TableExists(QStringLiteral("auto_reply"));
        const bool force1042 = !hasColumn(replyHistory, QStringLiteral("campaign_name"));

        // With stored 1080 and nothing forced, only the 1215 step runs. Whenever this branch is
        // entered, a version row is appended, even if no step applied, as with stored 1250.
        if (stored < current || force1062 || force1045 || force1042) {
            if (stored < 736) {
                addColumn(entries, QStringLiteral("replied"), text);
                steps << 736;
            }
            // Unlike the other steps, this one uses "<=" and also checks that the table is absent,
            // so a store at exactly 800 that already has the table is left alone.
            if (stored <= 800 && !db.TableExists(QStringLiteral("email_reply_history"))) {
                db.ExecSQL(QStringLiteral(
                    "CREATE TABLE email_reply_history (id INTEGER PRIMARY KEY, user_id NUMERIC, "
                    "timestamp NUMERIC, source TEXT, dest TEXT, msg_subject TEXT, msg_body TEXT, "
                    "ad_url TEXT);"));
                steps << 800;
            }
            if (stored < 826) {
                addColumn(entries, QStringLiteral("image_url"), text);
                addColumn(entries, QStringLiteral("original_image"), QStringLiteral("BLOB"));
                addColumn(entries, QStringLiteral("resized_image"), QStringLiteral("BLOB"));
                steps << 826;
            }
            if (stored < 883) {
                addColumn(entries, QStringLiteral("props"), text);
                steps << 883;
            }
            if (stored < 1042 || force1042) {
                addColumn(replyHistory, QStringLiteral("campaign_name"), text);
                steps << 1042;
            }
            // Both guards must hold: a forced or due step still skips creation when the table
            // already exists.
            if ((stored < 1045 || force1045) && !db.TableExists(QStringLiteral("auto_reply"))) {
                db.ExecSQL(QStringLiteral(
                    "CREATE TABLE auto_reply (id INTEGER PRIMARY KEY, userId NUMERIC, searchId "
                    "NUMERIC, entryUrl TEXT, messageId TEXT);"));
                steps << 1045;
            }
            if ((stored < 1062 || force1062) && !db.TableExists(QStringLiteral("proxies"))) {
                db.ExecSQL(QStringLiteral(
                    "CREATE TABLE proxies (id TEXT, isEnabled TEXT, type NUMERIC, host TEXT, port NUMERIC, "
                    "isAuthEnabled TEXT, authUsername TEXT, authPassword TEXT, isHttpEnabled TEXT, "
                    "isSmtpEnabled TEXT, "
                    "status NUMERIC, httpException TEXT, smtpException TEXT);"));
                steps << 1062;
            }
            // Each index is created only if one of that name is missing. The statements assume
            // that the props and entries tables already have those columns.
            if (stored < 1080) {
                const std::pair<const char*, const char*> indexes[] = {
                    {"idx_props_object_id", "CREATE INDEX idx_props_object_id ON props(object_id ASC)"},
                    {"idx_props_name", "CREATE INDEX idx_props_name ON props(name ASC)"},
                    {"idx_entries_search_id", "CREATE INDEX idx_entries_search_id ON entries(search_id ASC)"},
                    {"idx_entries_type", "CREATE INDEX idx_entries_type ON entries(type ASC)"},
                };
                for (const auto& [name, statement] : indexes) {
                    if (!db.IndexExists(QString::fromLatin1(name))) {
                        db.ExecSQL(QString::fromLatin1(statement));
                    }
                }
                steps << 1080;
            }
            if (stored < 1215) {
                addColumn(entries, QStringLiteral("search_url"), text);
                steps << 1215;
            }
            // The version row is appended, never replaced; StoredVersionNumber later picks the
            // greatest value.
            auto insert =
                db.Prepare(QStringLiteral("insert into global_props (name, value) values ('version', ?1)"));
            insert.BindText(1, kVersion);
            insert.Exec();
        }
        db.ExecSQL(QString::fromLatin1(kCommit));
    } catch (...) {
        // SQLite may already have ended the transaction on some errors, so ROLLBACK runs only if
        // one is still open. A failed rollback is logged, and the original error is raised again.
        if (db.InTransaction()) {
            try {
                db.ExecSQL(QString::fromLatin1(kRollback));
            } catch (const std::exception& e) {
                Logger().Error(QStringLiteral("Rolling back the upgrade of \"%1\" failed: %2")
                                   .arg(fFileName, ExceptionMessage(e)));
            }
        }
        throw;
    }
    // Set only after a successful commit. The log line appears only when a step applied, not when
    // just the version row was added.
    fUpgradeSteps = steps;
    if (!steps.isEmpty()) {
        QStringList numbers;
        for (const int step : steps) {
            numbers << QString::number(step);
        }
        Logger().Info(QStringLiteral("The object store \"%1\" was brought to version %2 (steps %3).")
                          .arg(fFileName, kVersion, numbers.join(QStringLiteral(", "))));
    }
}

// ---------------------------------------------------------------------------------------------
// Transactions

void TObjectsStorage::BeginTransaction(bool aForReading) {
    // Waits here while another thread holds a transaction. The UI thread keeps running the blocking
    // calls of workers meanwhile: the holder may be waiting for one before it can commit.
    if (IsUiThread()) {
        // The UI thread polls TryAcquire through WaitOnUiThread instead of blocking; workers block
        // in Acquire. Each level takes the lock once, and each Commit or RollBack releases it
        // once, so the owning thread keeps it across all its levels.
        WaitOnUiThread([this] { return fTransactionCriticalSection.TryAcquire(); });
    } else {
        fTransactionCriticalSection.Acquire();
    }
    try {
        const TVLock lock(fCriticalSection);
        const int level = fTransactionLevel.load();
        // Only the outermost level uses aForReading; inner levels are always savepoints of the
        // shared name.
        Query(level > 0 ? kSavepoint : aForReading ? kBeginReading : kBegin).Exec();
        // The level rises only after the statement succeeded, and on failure the lock taken above
        // is released, so a failed begin leaves no state behind.
        fTransactionLevel = level + 1;
    } catch (...) {
        fTransactionCriticalSection.Release();
        throw;
    }
}

// True only on the thread that owns the transaction; another thread sees false even while a
// transaction is open.
bool TObjectsStorage::InTransaction() const {
    return fTransactionLevel.load() > 0 && fTransactionCriticalSection.IsHeldByCurrentThread();
}

// Lets the owner go on. Any other thread is refused, and it is warned about only when a
// transaction is actually open elsewhere.
bool TObjectsStorage::EndsOwnTransaction(const QString& aOperation) const {
    if (fTransactionCriticalSection.IsHeldByCurrentThread()) {
        return true;
    }
    if (fTransactionLevel.load() > 0) {
        Logger().Warning(QStringLiteral("%1 on \"%2\" from a thread without a transaction was ignored.")
                             .arg(aOperation, fFileName));
    }
    return false;
}

void TObjectsStorage::Commit() {
    if (!EndsOwnTransaction(QStringLiteral("Commit"))) {
        return;
    }
    {
        const TVLock lock(fCriticalSection);
        const int level = fTransactionLevel.load();
        // A call with no open level does nothing.
        if (level <= 0) {
            return;
        }
        // On failure the level stays as it was and the caller rolls back.
        Query(level == 1 ? kCommit : kReleaseSavepoint).Exec();
        fTransactionLevel = level - 1;
        // Handlers registered inside a released savepoint move out to the enclosing level. At the
        // outermost commit they are discarded.
        CommitRollBackHandlers(level);
        if (level == 1) {
            // Knowledge about a fresh object ends with the outermost transaction, as AddObject
            // only records it inside one.
            fFreshObject = {};
        }
    }
    // The transaction lock is released after fCriticalSection is dropped, and only after a
    // successful statement; if the statement raises, the lock stays held for the caller's
    // RollBack.
    fTransactionCriticalSection.Release();
}

// Lowers the level and takes the handlers before running SQL, so the bookkeeping is undone even
// when the rollback statement fails; that error is raised only after the lock is released and the
// handlers have run.
void TObjectsStorage::RollBack() {
    if (!EndsOwnTransaction(QStringLiteral("RollBack"))) {
        return;
    }
    std::exception_ptr error;
    std::vector<std::function<void()>> undone;
    {
        const TVLock lock(fCriticalSection);
        const int level = fTransactionLevel.load();
        if (level <= 0) {
            return;
        }
        fTransactionLevel = level - 1;
        undone = TakeRollBackHandlers(level);
        fFreshObject = {};
        // SQLite ends the whole transaction by itself on some errors (disk full, I/O); then there
        // is nothing left to roll back, and the outer Commit reports that.
        if (fSQLLiteDB->InTransaction()) {
            try {
                // ROLLBACK TO leaves the savepoint on SQLite's stack, so RELEASE must follow to
                // pop this level. The outermost level uses a plain ROLLBACK.
                if (level == 1) {
                    Query(kRollback).Exec();
                } else {
                    Query(kRollbackToSavepoint).Exec();
                    Query(kReleaseSavepoint).Exec();
                }
            } catch (...) {
                error = std::current_exception();
            }
        }
    }
    // The handlers run after both locks are released, so they may use the storage again. They run
    // in registration order, and a failing one is logged without stopping the rest.
    fTransactionCriticalSection.Release();
    for (const auto& handler : undone) {
        try {
            handler();
        } catch (const std::exception& e) {
            Logger().Error(QStringLiteral("A rollback handler on \"%1\" failed: %2")
                               .arg(fFileName, ExceptionMessage(e)));
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

// Outside the calling thread's own transaction the handler is dropped. Inside, it is tied to the
// current level and runs only if that level, or one around it, is rolled back.
void TObjectsStorage::OnRollBack(std::function<void()> aHandler) {
    if (!InTransaction()) {
        return;
    }
    const TVLock lock(fCriticalSection);
    fRollBackHandlers.emplace_back(fTransactionLevel.load(), std::move(aHandler));
}

// For example, with handlers at levels 2 and 3, committing level 3 moves the level-3 handler to 2.
// A later rollback of level 2 then runs both.
void TObjectsStorage::CommitRollBackHandlers(int aLevel) {
    if (aLevel <= 1) {
        fRollBackHandlers.clear();
        return;
    }
    // What the released savepoint wrote now belongs to the level around it.
    for (auto& [level, handler] : fRollBackHandlers) {
        if (level >= aLevel) {
            level = aLevel - 1;
        }
    }
}

// Splits the list: handlers at aLevel or deeper are returned to run, and the rest stay registered
// in their original order.
std::vector<std::function<void()>> TObjectsStorage::TakeRollBackHandlers(int aLevel) {
    std::vector<std::function<void()>> taken;
    std::vector<std::pair<int, std::function<void()>>> kept;
    for (auto& [level, handler] : fRollBackHandlers) {
        if (level >= aLevel) {
            taken.push_back(std::move(handler));
        } else {
            kept.emplace_back(level, std::move(handler));
        }
    }
    fRollBackHandlers = std::move(kept);
    return taken;
}

// Begins a level at once; the destructor rolls it back unless Commit or RollBack has run.
TObjectsStorageTransaction::TObjectsStorageTransaction(TObjectsStorage& aStorage, bool aForReading)
    : fStorage(aStorage) {
    fStorage.BeginTransaction(aForReading);
}

TObjectsStorageTransaction::~TObjectsStorageTransaction() {
    if (fActive) {
        try {
            fStorage.RollBack();
        } catch (const std::exception& e) {
            Logger().Error(QStringLiteral("Rolling back a transaction on \"%1\" failed: %2")
                               .arg(fStorage.FileName(), ExceptionMessage(e)));
        }
    }
}

void TObjectsStorageTransaction::Commit() {
    if (fActive) {
        fStorage.Commit(); // raises with the transaction still ours, so the destructor rolls back
        fActive = false;
    }
}

// fActive is cleared first, so if RollBack raises, the destructor does not try a second rollback.
void TObjectsStorageTransaction::RollBack() {
    if (fActive) {
        fActive = false;
        fStorage.RollBack();
    }
}

// Runs one object-tree write inside its own nested transaction and under the object lock: on
// success it commits; on any error it rolls back its own writes and raises again.
template <class TWork> auto TObjectsStorage::Write(TWork&& aWork) {
    // The transaction begins before fCriticalSection is taken, so a thread waiting for the
    // transaction lock holds no object lock meanwhile. Commit and RollBack take fCriticalSection
    // again while this lock is held.
    BeginTransaction();
    try {
        const TVLock lock(fCriticalSection);
        if constexpr (std::is_void_v<decltype(aWork())>) {
            aWork();
            Commit();
        } else {
            auto result = aWork();
            Commit();
            return result;
        }
    } catch (...) {
        try {
            // A failed rollback is logged, and the work's own error is the one raised again.
            RollBack();
        } catch (const std::exception& e) {
            Logger().Error(QStringLiteral("Rolling back a write on \"%1\" failed: %2")
                               .arg(fFileName, ExceptionMessage(e)));
        }
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// The object tree

qint32 TObjectsStorage::AddObject(const QString& aObjectType, qint32 aParentID, const QString& aData,
                                  bool aAddIfTypeExists) {
    // Only a caller's transaction outlives this call, and with it what is known of the new object.
    const bool noteFresh = InTransaction();
    // When aParentID is 0 or less, the type alone decides whether an object already exists. The
    // parent id is stored as given, even if it is 0 or negative.
    return Write([&]() -> qint32 {
        // Without aAddIfTypeExists, an existing object of the type (under that parent, if one is
        // given) has its data replaced and keeps its id; no new row is added.
        if (!aAddIfTypeExists) {
            auto& find = aParentID <= 0 ? Query(kFindObjectByType) : Query(kFindObjectByTypeAndParent);
            const TStatementScope scope(find);
            find.BindText(1, aObjectType);
            if (aParentID > 0) {
                find.BindInt(2, aParentID);
            }
            if (find.Step()) {
                const qint32 id = ToObjectId(find.ColumnInt(0));
                // The find is reset early so that it holds no read state while the update runs on
                // the same connection.
                find.Reset();
                auto& update = Query(kUpdateObjectData);
                const TStatementScope updateScope(update);
                update.BindText(1, aData).BindInt(2, id);
                update.Exec();
                return id;
            }
        }
        auto& insert = Query(kInsertObject);
        const TStatementScope scope(insert);
        insert.BindInt(1, aParentID).BindText(2, aObjectType).BindText(3, aData);
        const qint32 id = ToObjectId(insert.ExecInsert());
        fFreshObject = {};
        if (noteFresh) {
            // A new id may be one whose object went without its properties (an older program's
            // delete): only an object without any is known to be fresh.
            auto& any = Query(kAnyProp);
            const TStatementScope anyScope(any);
            any.BindInt(1, id);
            // For example, an insert that yields id 12 with no props rows records ID 12 and the
            // connection's current TotalChanges. Any later write from elsewhere changes that
            // count, which ends the fast path in SetObjectProp.
            if (!any.Step()) {
                fFreshObject.ID = id;
                fFreshObject.Changes = fSQLLiteDB->TotalChanges();
            }
        }
        return id;
    });
}

// An empty type and a parent of 0 or less select every object. The results are ordered by id, and
// their data is unescaped by the TDBObject constructor.
TDBObjects TObjectsStorage::GetObjects(const QString& aObjectType, qint32 aParentID) {
    const TVLock lock(fCriticalSection);
    const bool byType = !aObjectType.isEmpty();
    const bool byParent = aParentID > 0;
    auto& query = byType && byParent ? Query(kSelectObjectsByTypeAndParent)
                  : byType           ? Query(kSelectObjectsByType)
                  : byParent         ? Query(kSelectObjectsByParent)
                                     : Query(kSelectAllObjects);
    const TStatementScope scope(query);
    if (byType) {
        query.BindText(1, aObjectType);
    }
    if (byParent) {
        query.BindInt(2, aParentID);
    }
    TDBObjects objects;
    while (query.Step()) {
        objects.push_back(std::make_shared<TDBObject>(this, ToObjectId(query.ColumnInt(0)),
                                                      static_cast<qint32>(query.ColumnInt(1)),
                                                      query.ColumnText(2), query.ColumnText(3)));
    }
    return objects;
}

// Runs the full selection and keeps the one with the lowest id.
TDBObjectPtr TObjectsStorage::GetObject(const QString& aObjectType, qint32 aParentID) {
    TDBObjects objects = GetObjects(aObjectType, aParentID);
    return objects.empty() ? nullptr : objects.front();
}

bool TObjectsStorage::ObjectExists(qint32 aID) {
    const TVLock lock(fCriticalSection);
    auto& query = Query(kObjectExists);
    const TStatementScope scope(query);
    query.BindInt(1, aID);
    return query.Step();
}

// Works depth-first with a stack instead of recursion, so deep trees use no call stack. It takes
// no lock or transaction of its own; DeleteObject and DeleteObjects call it inside Write.
void TObjectsStorage::DeleteObjectTree(qint32 aID, bool aRecursive) {
    // No object has an id of 0 or less; "its children" would otherwise be every top-level object.
    if (aID <= 0) {
        return;
    }
    std::vector<qint32> pending{aID};
    while (!pending.empty()) {
        const qint32 id = pending.back();
        pending.pop_back();
        {
            auto& deleteRow = Query(kDeleteObjectRow);
            const TStatementScope scope(deleteRow);
            deleteRow.BindInt(1, id);
            deleteRow.Exec();
        }
        {
            auto& deleteProps = Query(kDeleteObjectProps);
            const TStatementScope scope(deleteProps);
            deleteProps.BindInt(1, id);
            deleteProps.Exec();
        }
        if (aRecursive) {
            // Rows are deleted before their children are looked up, so a cycle of parent ids ends.
            auto& children = Query(kSelectChildIds);
            const TStatementScope scope(children);
            children.BindInt(1, id);
            std::vector<qint32> found;
            while (children.Step()) {
                found.push_back(static_cast<qint32>(children.ColumnInt(0)));
            }
            // Children are pushed in reverse, so the lowest id is handled next: children 5 and 7
            // go in as 7, 5, and 5 comes off first.
            pending.insert(pending.end(), found.rbegin(), found.rend());
        }
    }
}

void TObjectsStorage::DeleteObject(qint32 aID, bool aRecursive) {
    Write([&] { DeleteObjectTree(aID, aRecursive); });
}

// With an empty type and a parent of 0 or less the WHERE clause is empty, so every object and its
// properties are deleted. The statements here are prepared for each call and are not cached.
void TObjectsStorage::DeleteObjects(const QString& aObjectType, qint32 aParentID, bool aRecursive) {
    Write([&] {
        const bool byType = !aObjectType.isEmpty();
        const bool byParent = aParentID > 0;
        QString where;
        if (byType && byParent) {
            where = QStringLiteral(" WHERE type = ?1 AND parent_id = ?2");
        } else if (byType) {
            where = QStringLiteral(" WHERE type = ?1");
        } else if (byParent) {
            where = QStringLiteral(" WHERE parent_id = ?2");
        }
        const auto bind = [&](TSQLiteStatement& aStatement) {
            if (byType) {
                aStatement.BindText(1, aObjectType);
            }
            if (byParent) {
                aStatement.BindInt(2, aParentID);
            }
        };
        // A recursive delete first removes each match's whole subtree. Without it, only the
        // matching rows and their properties go, and their children keep the old parent ids.
        if (aRecursive) {
            auto select = fSQLLiteDB->Prepare(QStringLiteral("SELECT id FROM objects") + where +
                                              QStringLiteral(" ORDER BY id"));
            bind(select);
            std::vector<qint32> ids;
            while (select.Step()) {
                ids.push_back(static_cast<qint32>(select.ColumnInt(0)));
            }
            for (const qint32 id : ids) {
                DeleteObjectTree(id, true);
            }
        }
        // Properties are deleted first, because the subquery finds their owners in objects, which
        // must still hold them.
        auto deleteProps = fSQLLiteDB->Prepare(
            QStringLiteral("DELETE FROM props WHERE object_id IN (SELECT id FROM objects") + where +
            QLatin1Char(')'));
        bind(deleteProps);
        deleteProps.Exec();
        auto deleteObjects = fSQLLiteDB->Prepare(QStringLiteral("DELETE FROM objects") + where);
        bind(deleteObjects);
        deleteObjects.Exec();
    });
}

void TObjectsStorage::SetObjectProp(qint32 aObjectID, const QString& aName, const QString& aValue) {
    // For example, a 1500-character value sleeps 1 ms, while a value of exactly 1000 characters
    // does not.
    if (aValue.size() > kLargeValueLength) {
        QThread::msleep(1);
    }
    // The update finds the rows of that name itself; only when it changed none is the row
    // inserted. So at most one of the two statements writes, and a statement is undone by SQLite on
    // its own when it fails: inside the caller's transaction no savepoint of its own is needed.
    const auto write = [&] {
        // The fast path needs three things: the fresh object, no write since it was noted (equal
        // TotalChanges) and a name not yet written to it. In that case the update would change
        // nothing and can be skipped.
        if (aObjectID == fFreshObject.ID && fFreshObject.Changes == fSQLLiteDB->TotalChanges() &&
            !fFreshObject.Names.contains(aName)) {
            // A property the fresh object cannot have yet.
            auto& insert = Query(kInsertProp);
            const TStatementScope insertScope(insert);
            insert.BindInt(1, aObjectID).BindText(2, aName).BindText(3, aValue);
            insert.Exec();
            fFreshObject.Names.insert(aName);
            fFreshObject.Changes = fSQLLiteDB->TotalChanges();
            return;
        }
        auto& update = Query(kUpdateProp);
        const TStatementScope updateScope(update);
        update.BindInt(1, aObjectID).BindText(2, aName).BindText(3, aValue);
        // The update changes every row of that name; only when it changed none is a row inserted.
        if (update.ExecChanges() > 0) {
            return;
        }
        auto& insert = Query(kInsertProp);
        const TStatementScope insertScope(insert);
        insert.BindInt(1, aObjectID).BindText(2, aName).BindText(3, aValue);
        insert.Exec();
    };
    // Inside the caller's own transaction only the object lock is taken. Otherwise Write gives the
    // call a transaction of its own.
    if (InTransaction()) {
        const TVLock lock(fCriticalSection);
        write();
    } else {
        Write(write);
    }
}

void TObjectsStorage::SetObjectProp(qint32 aObjectID, const QString& aName, qint32 aValue) {
    SetObjectProp(aObjectID, aName, StoreIntToStr(aValue));
}

// Stored as "-1" or "0", following StoreBoolToStr.
void TObjectsStorage::SetObjectProp(qint32 aObjectID, const QString& aName, bool aValue) {
    SetObjectProp(aObjectID, aName, StoreBoolToStr(aValue));
}

void TObjectsStorage::SetObjectProp(qint32 aObjectID, const QString& aName, double aValue) {
    SetObjectProp(aObjectID, aName, StoreFloatToStr(aValue));
}

// Returns nothing when no row exists, so an empty stored value can be told apart from a missing
// one. The text is unescaped as it is read.
std::optional<QString> TObjectsStorage::ReadPropText(qint32 aObjectID, const QString& aName) {
    const TVLock lock(fCriticalSection);
    auto& query = Query(kReadProp);
    const TStatementScope scope(query);
    query.BindInt(1, aObjectID).BindText(2, aName);
    if (!query.Step()) {
        return std::nullopt;
    }
    return UnEscapeSQL(query.ColumnText(0));
}

QString TObjectsStorage::GetObjectPropText(qint32 aObjectID, const QString& aName, const QString& aDefault) {
    return ReadPropText(aObjectID, aName).value_or(aDefault);
}

// A value that is present but cannot be parsed falls back to aDefault, just like a missing one.
qint32 TObjectsStorage::GetObjectPropInt(qint32 aObjectID, const QString& aName, qint32 aDefault) {
    const auto text = ReadPropText(aObjectID, aName);
    return text ? StoreStrToInt(*text, aDefault) : aDefault;
}

bool TObjectsStorage::GetObjectPropBool(qint32 aObjectID, const QString& aName, bool aDefault) {
    const auto text = ReadPropText(aObjectID, aName);
    return text ? StoreStrToBool(*text, aDefault) : aDefault;
}

double TObjectsStorage::GetObjectPropFloat(qint32 aObjectID, const QString& aName, double aDefault) {
    const auto text = ReadPropText(aObjectID, aName);
    return text ? StoreStrToFloat(*text, aDefault) : aDefault;
}

// Reads the same row as ReadPropText but returns the raw bytes, without unescaping them.
std::optional<QByteArray> TObjectsStorage::GetObjectPropBlob(qint32 aObjectID, const QString& aName) {
    const TVLock lock(fCriticalSection);
    auto& query = Query(kReadProp);
    const TStatementScope scope(query);
    query.BindInt(1, aObjectID).BindText(2, aName);
    if (!query.Step()) {
        return std::nullopt;
    }
    return query.ColumnBlob(0);
}

// Any error, including one in SQLite, reads as "not present".
bool TObjectsStorage::ObjectPropExists(qint32 aObjectID, const QString& aName) {
    try {
        const TVLock lock(fCriticalSection);
        auto& query = Query(kFindProp);
        const TStatementScope scope(query);
        query.BindInt(1, aObjectID).BindText(2, aName);
        return query.Step();
    } catch (...) {
        return false;
    }
}
