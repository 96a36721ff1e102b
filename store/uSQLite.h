// A thin RAII layer over the SQLite C API: one connection per open file (serialized mode, busy
// time-out), prepared statements that take every value as a bound parameter, and a row cursor.
// Also the text escaping that the flat tables keep in their stored text.
#pragma once

#include "uExceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_mutex;

// An error reported by SQLite; the message holds SQLite's own text and the statement it came from.
class ESQLiteException : public Exception {
public:
    ESQLiteException(const QString& aMessage, int aErrorCode)
        : Exception(aMessage)
        , fErrorCode(aErrorCode) {}
    // The extended SQLite result code.
    int ErrorCode() const { return fErrorCode; }

private:
    int fErrorCode;
};

// Stored text of the flat tables: an apostrophe is kept as U+0001 and a double quote as U+0002.
// Existing files hold text written this way, so writers keep escaping even though every value is
// bound. Both keep the length and change no other character.
QString EscapeSQL(const QString& aText);
QString UnEscapeSQL(const QString& aText);

class TSQLiteDatabase;

// The fundamental types of a column value, as SQLite reports them.
enum class TSQLiteType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

// One prepared statement. Values are bound by 1-based index or by name (":pName", "@pName",
// "$pName"; a name without its prefix is looked up with ":"). After Step() returns true the
// statement is a cursor on the current row, read by 0-based column index or by column name.
class TSQLiteStatement {
public:
    TSQLiteStatement(TSQLiteDatabase& aDatabase, const QString& aSql);
    ~TSQLiteStatement();
    TSQLiteStatement(TSQLiteStatement&& aOther) noexcept;
    TSQLiteStatement& operator=(TSQLiteStatement&&) = delete;
    TSQLiteStatement(const TSQLiteStatement&) = delete;
    TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;

    const QString& Sql() const { return fSql; }
    sqlite3_stmt* Handle() const { return fStmt; }

    TSQLiteStatement& BindText(int aIndex, const QString& aValue);
    TSQLiteStatement& BindInt(int aIndex, qint64 aValue);
    TSQLiteStatement& BindDouble(int aIndex, double aValue);
    TSQLiteStatement& BindBlob(int aIndex, const QByteArray& aValue);
    TSQLiteStatement& BindNull(int aIndex);
    // The same as BindText(aIndex, EscapeSQL(aValue)) (aValue itself without aEscape), converted
    // into a buffer the statement keeps rather than into a new text, which SQLite then reads
    // without copying it: binding the many texts of many rows allocates nothing once the buffer
    // has grown. Such texts are handed to SQLite when the statement next runs.
    TSQLiteStatement& BindTextConverted(int aIndex, QStringView aValue, bool aEscape);
    // The same for bytes that are text in UTF-8 already (a number's digits, a stored flag).
    TSQLiteStatement& BindUtf8(int aIndex, QByteArrayView aUtf8);
    TSQLiteStatement& BindText(const QString& aName, const QString& aValue);
    TSQLiteStatement& BindInt(const QString& aName, qint64 aValue);
    TSQLiteStatement& BindDouble(const QString& aName, double aValue);
    TSQLiteStatement& BindBlob(const QString& aName, const QByteArray& aValue);
    TSQLiteStatement& BindNull(const QString& aName);
    // So a string literal binds as text, never as a number.
    TSQLiteStatement& BindText(int aIndex, const char* aValue) {
        return BindText(aIndex, QString::fromUtf8(aValue));
    }
    TSQLiteStatement& BindText(const QString& aName, const char* aValue) {
        return BindText(aName, QString::fromUtf8(aValue));
    }
    int ParameterIndex(const QString& aName) const; // raises when the statement has no such parameter
    int ParameterCount() const;

    // Runs to the next row: true when a row is there, false when the statement is done.
    bool Step();
    // Runs the statement to its end (rows are skipped) and resets it for another run.
    void Exec();
    // Runs an INSERT to its end and returns the rowid of the row it inserted, read on the same
    // connection before any other thread's statement can run on it. Resets the statement.
    qint64 ExecInsert();
    // Runs an INSERT, UPDATE or DELETE to its end and returns the number of rows it changed, read
    // on the same connection before another thread's statement can run on it. Resets the statement.
    int ExecChanges();
    // Back to before the first row; bindings are kept.
    void Reset();
    void ClearBindings();

    // The current row.
    int ColumnCount() const;
    QString ColumnName(int aColumn) const;
    int ColumnIndex(const QString& aName) const; // ignoring case; -1 when absent
    bool HasColumn(const QString& aName) const { return ColumnIndex(aName) >= 0; }
    TSQLiteType ColumnType(int aColumn) const;
    bool IsNull(int aColumn) const { return ColumnType(aColumn) == TSQLiteType::Null; }
    QString ColumnText(int aColumn) const;
    // The column's text as the library holds it (UTF-8), valid until the next step; no copy made.
    QByteArrayView ColumnUtf8(int aColumn) const;
    qint64 ColumnInt(int aColumn) const;
    double ColumnDouble(int aColumn) const;
    QByteArray ColumnBlob(int aColumn) const;
    // By name: raise when the row has no column of that name.
    TSQLiteType ColumnType(const QString& aName) const { return ColumnType(RequireColumn(aName)); }
    bool IsNull(const QString& aName) const { return IsNull(RequireColumn(aName)); }
    QString ColumnText(const QString& aName) const { return ColumnText(RequireColumn(aName)); }
    qint64 ColumnInt(const QString& aName) const { return ColumnInt(RequireColumn(aName)); }
    double ColumnDouble(const QString& aName) const { return ColumnDouble(RequireColumn(aName)); }
    QByteArray ColumnBlob(const QString& aName) const { return ColumnBlob(RequireColumn(aName)); }

private:
    int RequireColumn(const QString& aName) const;
    void CheckBind(int aResult, int aIndex);
    static constexpr int kMaxKeptParameter = 64;
    // Where a kept text lies in its room.
    struct TKeptText {
        std::size_t Offset;
        std::size_t Size;
    };
    // The bytes of one run's kept texts; grown, never shrunk, so a statement run for many rows
    // allocates nothing once it is large enough.
    struct TKeptRoom {
        std::unique_ptr<char[]> Bytes;
        std::size_t Size = 0;
        std::size_t Capacity = 0;
    };
    // Room for aSize more bytes of kept text for parameter aIndex (1 to kMaxKeptParameter); the
    // bytes go there at once.
    char* KeepText(int aIndex, std::size_t aSize);
    // Hands the kept texts to SQLite before a run: each is bound where it lies, and a text of the
    // run before that was not bound again is copied by SQLite before its room is filled anew.
    void BindKeptTexts();
    // Parameter aIndex is bound another way: a text kept for it is no longer its value.
    void ForgetKeptText(int aIndex);

    TSQLiteDatabase* fDatabase;
    sqlite3_stmt* fStmt = nullptr;
    QString fSql;
    // The kept texts of two runs, by parameter: those bound in the last one (in room
    // 1 - fFilling, which SQLite reads; the parameters in fBoundMask) and those for the next (in
    // room fFilling; the parameters in fPendingMask). Parameters 1 to kMaxKeptParameter only; the
    // others are bound with a copy at once. Only the entries of parameters in a mask are set.
    TKeptRoom fRooms[2];
    TKeptText fKept[2][kMaxKeptParameter];
    int fFilling = 0;
    quint64 fPendingMask = 0;
    quint64 fBoundMask = 0;
};

// One open SQLite file. The connection is opened in serialized mode, so it may be shared by
// threads; a statement sequence that must not interleave with other threads needs a lock of its
// caller's (the object store's transaction lock for writers).
class TSQLiteDatabase {
public:
    enum class TOpenMode {
        ReadWrite,       // the file must exist; nothing is created as a side effect
        ReadWriteCreate, // creates an empty database when the file is missing
        ReadOnly
    };
    static constexpr int kDefaultBusyTimeoutMs = 120000;

    explicit TSQLiteDatabase(const QString& aFileName, TOpenMode aMode = TOpenMode::ReadWrite,
                             int aBusyTimeoutMs = kDefaultBusyTimeoutMs);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

    const QString& FileName() const { return fFileName; }
    sqlite3* Handle() const { return fDb; }

    TSQLiteStatement Prepare(const QString& aSql) { return TSQLiteStatement(*this, aSql); }
    // Runs fixed SQL text (schema statements, several separated by ";" allowed). It takes no values:
    // anything that carries a value goes through Prepare and a bound parameter.
    void ExecSQL(const QString& aSql);

    qint64 LastInsertRowId() const;
    int Changes() const;
    // Rows changed by every statement on the connection since it was opened, whoever ran them.
    qint64 TotalChanges() const;
    void SetBusyTimeout(int aMilliseconds);
    // True while an explicit transaction is open on the connection.
    bool InTransaction() const;

    bool TableExists(const QString& aTable);
    bool IndexExists(const QString& aIndex);
    // The column names of a table, in order; empty when there is no such table.
    QStringList ColumnNames(const QString& aTable);

    // True when the connection can only read the file (SQLite opens a write-protected file read-only).
    bool IsReadOnly() const;
    // SQLite's quick check of the whole file: empty when it found nothing wrong, else its findings
    // (at most aMaxFindings). Damage that stops the check itself is one finding; other errors raise.
    QStringList QuickCheck(int aMaxFindings = 10);

    // Writes a consistent copy of the whole database to aFileName (replacing what is there), taking
    // SQLite's own locks, so a writer in another process cannot leave a half-written copy.
    void BackupTo(const QString& aFileName);

    // The text of SQLite's last error on this connection, and an exception built from it.
    QString ErrorMessage() const;
    [[noreturn]] void RaiseError(int aResult, const QString& aSql) const;

private:
    QString fFileName;
    sqlite3* fDb = nullptr;
};

// Holds the connection's own mutex, so a step and what is read right after it (last rowid, error
// text) belong together even when other threads use the connection meanwhile.
class TSQLiteConnectionLock {
public:
    explicit TSQLiteConnectionLock(sqlite3* aDb);
    ~TSQLiteConnectionLock();
    TSQLiteConnectionLock(const TSQLiteConnectionLock&) = delete;
    TSQLiteConnectionLock& operator=(const TSQLiteConnectionLock&) = delete;

private:
    sqlite3_mutex* fMutex;
};
