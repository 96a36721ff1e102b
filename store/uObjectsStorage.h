// The object store: one SQLite file holding a tree of typed objects with name=value properties
// (tables "objects" and "props"), and flat tables that other units read and write through the
// store's database handle. Opening brings an existing file's schema up to the program's version.
#pragma once

#include "uSQLite.h"
#include "uVCriticalSection.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The schema version this program writes into "global_props".
QString ObjectsStorageVersion();

// Value conventions of stored property texts, shared by every user of the store.
// Integers in decimal; Booleans "-1" and "0"; floating point in the general format with up to 15
// significant digits and "." (either "." or "," is read). Reads that cannot convert give aDefault.
QString StoreIntToStr(qint64 aValue);
QString StoreBoolToStr(bool aValue);
QString StoreFloatToStr(double aValue);
qint32 StoreStrToInt(const QString& aText, qint32 aDefault);
// Any number (0 false, other true) and the words "True"/"False" in any case.
bool StoreStrToBool(const QString& aText, bool aDefault);
double StoreStrToFloat(const QString& aText, double aDefault);

class TObjectsStorage;

// Opening found the store file itself unusable: missing, empty, not a database, or damaged so far
// that its schema cannot be read. Only this failure may be answered with the backup copy; any other
// (a lock held by another program, a folder or file that cannot be written) leaves the file alone.
class EBrokenStoreException : public ESQLiteException {
public:
    using ESQLiteException::ESQLiteException;
};

// One row of "objects", read-only. Data is un-escaped.
class TDBObject {
public:
    TDBObject(TObjectsStorage* aStorage, qint32 aID, qint32 aParentID, const QString& aObjectType,
              const QString& aData);

    TObjectsStorage* Storage() const { return fStorage; }
    qint32 ID() const { return fID; }
    qint32 ParentID() const { return fParentID; }
    const QString& ObjectType() const { return fObjectType; }
    const QString& Data() const { return fData; }

private:
    TObjectsStorage* fStorage;
    qint32 fID;
    qint32 fParentID;
    QString fObjectType;
    QString fData;
};

using TDBObjectPtr = std::shared_ptr<TDBObject>;
using TDBObjects = std::vector<TDBObjectPtr>;

// The open store. Any thread may use it.
//
// Transactions nest: only the outermost Begin/Commit/RollBack reaches the database; inner levels are
// savepoints, so an inner RollBack undoes just its own writes. A transaction belongs to the thread
// that began it: other threads that begin a transaction or write to the object tree wait until it
// has ended, so one thread's rollback never discards another thread's writes; the UI thread runs the
// blocking calls of workers while it waits. A thread that holds a transaction therefore must not wait
// for another thread's store writes, not even through a blocking call. Units that write flat
// tables through SQLLiteDB() do so inside a transaction (TObjectsStorageTransaction) for the same
// reason. Lock order: the transaction lock before the object lock.
class TObjectsStorage {
public:
    enum class TAccess {
        ReadWrite, // the program's own store: write permission given back, schema upgraded
        ReadOnly   // a store another process owns: opened read-only, nothing changed or upgraded
    };

    // Opens an existing, non-empty store file and (read-write) upgrades its schema; raises on any
    // failure, and then nothing of the upgrade stays in the file. A file that is itself unusable
    // raises EBrokenStoreException; a store that another program keeps locked for longer than
    // aBusyTimeoutMs raises a message naming the file.
    explicit TObjectsStorage(const QString& aFileName,
                             int aBusyTimeoutMs = TSQLiteDatabase::kDefaultBusyTimeoutMs,
                             TAccess aAccess = TAccess::ReadWrite);
    // Closes the database; a transaction still open is rolled back by SQLite.
    ~TObjectsStorage();
    TObjectsStorage(const TObjectsStorage&) = delete;
    TObjectsStorage& operator=(const TObjectsStorage&) = delete;

    // Gives the file's owner write permission back when it was taken away.
    static void FixReadOnlyDb(const QString& aFileName);

    const QString& FileName() const { return fFileName; }
    // The database handle, for the flat tables and statements such as "VACUUM".
    TSQLiteDatabase& SQLLiteDB() { return *fSQLLiteDB; }
    // The upgrade steps that opening ran, in order; empty when the schema was already current.
    const QList<int>& UpgradeSteps() const { return fUpgradeSteps; }

    // aForReading: an outermost level that only reads. It takes the file's write lock only when
    // something in it writes, so other programs may go on reading and writing meanwhile; threads of
    // this program wait for it as for any transaction.
    void BeginTransaction(bool aForReading = false);
    // Ends the calling thread's innermost transaction level. A failed database commit keeps the
    // level and raises; the caller then rolls back. A thread without a transaction changes nothing.
    void Commit();
    void RollBack();
    // The nesting depth of the open transaction, 0 when none (whichever thread holds it).
    int TransactionLevel() const { return fTransactionLevel.load(); }
    // True when the calling thread holds the open transaction.
    bool InTransaction() const;
    // For writers that keep in memory what they wrote: aHandler runs (on the thread that rolls
    // back, after the store's locks are released) when what the calling thread's transaction level
    // holds so far is undone, that is when this level or one around it is rolled back. It is
    // forgotten when the outermost level commits. Without a transaction of the calling thread
    // nothing can be undone later and the handler is dropped.
    void OnRollBack(std::function<void()> aHandler);

    // Singleton (aAddIfTypeExists false): reuses the first object of that type (under that parent
    // when aParentID > 0, under any parent otherwise), setting its data. Returns the object's id.
    qint32 AddObject(const QString& aObjectType, qint32 aParentID, const QString& aData,
                     bool aAddIfTypeExists);
    // Rows of that type (when given) under that parent (when > 0), in ascending id order.
    TDBObjects GetObjects(const QString& aObjectType, qint32 aParentID);
    TDBObjectPtr GetObject(const QString& aObjectType, qint32 aParentID);
    bool ObjectExists(qint32 aID);
    void DeleteObject(qint32 aID, bool aRecursive);
    // Deletes the selected objects and their properties; without recursion their children stay.
    void DeleteObjects(const QString& aObjectType, qint32 aParentID, bool aRecursive);

    void SetObjectProp(qint32 aObjectID, const QString& aName, const QString& aValue);
    void SetObjectProp(qint32 aObjectID, const QString& aName, const char* aValue) {
        SetObjectProp(aObjectID, aName, QString::fromUtf8(aValue));
    }
    void SetObjectProp(qint32 aObjectID, const QString& aName, qint32 aValue);
    void SetObjectProp(qint32 aObjectID, const QString& aName, bool aValue);
    void SetObjectProp(qint32 aObjectID, const QString& aName, double aValue);

    QString GetObjectPropText(qint32 aObjectID, const QString& aName, const QString& aDefault = QString());
    qint32 GetObjectPropInt(qint32 aObjectID, const QString& aName, qint32 aDefault);
    bool GetObjectPropBool(qint32 aObjectID, const QString& aName, bool aDefault);
    double GetObjectPropFloat(qint32 aObjectID, const QString& aName, double aDefault);
    // The raw value (blob or text bytes), or nothing when there is no such property.
    std::optional<QByteArray> GetObjectPropBlob(qint32 aObjectID, const QString& aName);
    // Never raises: any error answers false.
    bool ObjectPropExists(qint32 aObjectID, const QString& aName);

private:
    void UpgradeSchema();
    int StoredVersionNumber();
    // The kept statement of aSql, one of this unit's named statement texts.
    TSQLiteStatement& Query(const char* aSql);
    template <class TWork> auto Write(TWork&& aWork);
    // Ends transaction level aLevel for the rollback handlers: a commit hands them to the level
    // around it (or forgets them at the outermost), a rollback takes out the ones to run. Under
    // fCriticalSection.
    void CommitRollBackHandlers(int aLevel);
    std::vector<std::function<void()>> TakeRollBackHandlers(int aLevel);
    // True when the calling thread holds the open transaction; a Commit or RollBack (aOperation) of
    // any other thread is ignored, and noted when another thread's transaction is open.
    bool EndsOwnTransaction(const QString& aOperation) const;
    std::optional<QString> ReadPropText(qint32 aObjectID, const QString& aName);
    void DeleteObjectTree(qint32 aID, bool aRecursive);

    QString fFileName;
    std::unique_ptr<TSQLiteDatabase> fSQLLiteDB;
    // Held for the whole of every object-tree operation.
    TVCriticalSection fCriticalSection{QStringLiteral("TObjectsStorage.fCriticalSection")};
    // Held by the owning thread from its outermost BeginTransaction to the matching Commit/RollBack.
    TVCriticalSection fTransactionCriticalSection{
        QStringLiteral("TObjectsStorage.fTransactionCriticalSection")};
    std::atomic<int> fTransactionLevel{0};
    QList<int> fUpgradeSteps;
    // Prepared statements of the object tree, used under fCriticalSection.
    std::map<const char*, std::unique_ptr<TSQLiteStatement>> fQueries;
    // The rollback handlers with the transaction level each belongs to; under fCriticalSection.
    std::vector<std::pair<int, std::function<void()>>> fRollBackHandlers;
    // The object the open transaction added last, while it is known to have no properties but
    // those named here: no write went through the connection since this store's last one (the
    // connection's change count is still Changes) and no level was rolled back. Lets SetObjectProp
    // insert a new object's properties without looking for them first. Under fCriticalSection.
    struct TFreshObject {
        qint32 ID = 0;
        QSet<QString> Names;
        qint64 Changes = -1;
    };
    TFreshObject fFreshObject;
};

// A transaction for one scope: begun on construction, rolled back on destruction unless committed.
class TObjectsStorageTransaction {
public:
    explicit TObjectsStorageTransaction(TObjectsStorage& aStorage, bool aForReading = false);
    ~TObjectsStorageTransaction();
    TObjectsStorageTransaction(const TObjectsStorageTransaction&) = delete;
    TObjectsStorageTransaction& operator=(const TObjectsStorageTransaction&) = delete;

    void Commit();
    void RollBack();
    bool Active() const { return fActive; }

private:
    TObjectsStorage& fStorage;
    bool fActive = true;
};
