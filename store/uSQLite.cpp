/*
 * Wraps the SQLite C library for threads that share one connection. TSQLiteDatabase opens that
 * connection in serialized mode and runs schema, integrity and backup calls. TSQLiteStatement owns
 * one prepared statement, binds and steps it, and holds the connection's mutex across prepare,
 * step and the reads after a run, so an error message, row id or change count belongs to that
 * statement. Texts for parameters 1 to 64 can be kept in two alternating buffers and bound without
 * a copy at Step, while the last run's buffer is left untouched. EscapeSQL and UnEscapeSQL swap
 * both quote characters for control characters and back.
 */
#include "uSQLite.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <sqlite3.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// Control characters that stand for the apostrophe and the double quote in escaped text.
const QChar kEscapedApostrophe(0x0001);
const QChar kEscapedQuote(0x0002);

bool IsOnlySeparators(const char* aTail) {
    // A null tail counts as nothing left; a trailing comment counts as more text.
    for (const char* p = aTail; p != nullptr && *p != '\0'; ++p) {
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            return false;
        }
    }
    return true;
}

// Replaces aFrom1 by aTo1 and aFrom2 by aTo2; the text is copied only when it holds one of them.
QString ReplaceTwoChars(const QString& aText, QChar aFrom1, QChar aTo1, QChar aFrom2, QChar aTo2) {
    const char16_t* const text = reinterpret_cast<const char16_t*>(aText.constData());
    const char16_t from1 = aFrom1.unicode();
    const char16_t from2 = aFrom2.unicode();
    const qsizetype size = aText.size();
    // Ends as the index of the first match, or as size when there is none.
    qsizetype first = 0;
    // Eight characters a step, without a branch for each: nearly every text holds neither, and
    // every text saved or loaded passes here.
    constexpr qsizetype kStep = 8;
    for (; first + kStep <= size; first += kStep) {
        bool found = false;
        for (qsizetype i = first; i < first + kStep; ++i) {
            // Both tests are ORed without a branch; a block holding a match stops the loop with
            // first at the block's start.
            found |= (text[i] == from1) | (text[i] == from2);
        }
        if (found) {
            break;
        }
    }
    // Finds the exact position inside the stopping block or the last partial one. "O'Brien" has 7
    // characters, so the block loop does nothing and this loop stops at 1.
    while (first < size && text[first] != from1 && text[first] != from2) {
        ++first;
    }
    if (first == size) {
        // With no match the same implicitly shared string is returned, without copying its
        // characters.
        return aText;
    }
    QString result = aText;
    QChar* data = result.data();
    // Characters before first are known to hold neither character, so the replacing starts there.
    for (qsizetype i = first; i < size; ++i) {
        if (data[i] == aFrom1) {
            data[i] = aTo1;
        } else if (data[i] == aFrom2) {
            data[i] = aTo2;
        }
    }
    return result;
}
} // namespace

QString EscapeSQL(const QString& aText) {
    // "it's" becomes "it", U+0001, "s", so the text holds no apostrophe or double quote;
    // UnEscapeSQL reverses this.
    return ReplaceTwoChars(aText, QLatin1Char('\''), kEscapedApostrophe, QLatin1Char('"'), kEscapedQuote);
}

QString UnEscapeSQL(const QString& aText) {
    return ReplaceTwoChars(aText, kEscapedApostrophe, QLatin1Char('\''), kEscapedQuote, QLatin1Char('"'));
}

// ---------------------------------------------------------------------------------------------

TSQLiteConnectionLock::TSQLiteConnectionLock(sqlite3* aDb)
    : fMutex(aDb != nullptr ? sqlite3_db_mutex(aDb) : nullptr) {
    sqlite3_mutex_enter(fMutex); // a null mutex (connection not serialized) is a no-op
}

TSQLiteConnectionLock::~TSQLiteConnectionLock() {
    sqlite3_mutex_leave(fMutex);
}

// ---------------------------------------------------------------------------------------------

TSQLiteDatabase::TSQLiteDatabase(const QString& aFileName, TOpenMode aMode, int aBusyTimeoutMs)
    : fFileName(aFileName) {
    // Threads share one connection, which needs a library built with its mutexes.
    if (sqlite3_threadsafe() == 0) {
        throw ESQLiteException(QStringLiteral("The SQLite library was built without thread support."),
                               SQLITE_MISUSE);
    }
    // FULLMUTEX makes the connection serialized, which gives it the mutex that
    // TSQLiteConnectionLock enters.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (aMode) {
    case TOpenMode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case TOpenMode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case TOpenMode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    const int result = sqlite3_open_v2(aFileName.toUtf8().constData(), &fDb, flags, nullptr);
    if (result != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails; its message is more specific
        // than the code's generic text, and the handle must still be closed.
        const QString message = fDb != nullptr ? QString::fromUtf8(sqlite3_errmsg(fDb))
                                               : QString::fromUtf8(sqlite3_errstr(result));
        sqlite3_close_v2(fDb);
        fDb = nullptr;
        throw ESQLiteException(QStringLiteral("Cannot open the database \"%1\": %2 (SQLite error %3)")
                                   .arg(aFileName, message)
                                   .arg(result),
                               result);
    }
    // Errors then carry extended codes, which is why QuickCheck masks them down to the primary
    // code.
    sqlite3_extended_result_codes(fDb, 1);
    SetBusyTimeout(aBusyTimeoutMs);
}

TSQLiteDatabase::~TSQLiteDatabase() {
    // The "v2" close waits for statements still alive elsewhere instead of failing.
    sqlite3_close_v2(fDb);
}

// No lock is taken: sqlite3_exec serializes itself, and the message comes from its own out
// parameter rather than from the connection's last error.
void TSQLiteDatabase::ExecSQL(const QString& aSql) {
    char* error = nullptr;
    const int result = sqlite3_exec(fDb, aSql.toUtf8().constData(), nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        const QString message =
            error != nullptr ? QString::fromUtf8(error) : QString::fromUtf8(sqlite3_errstr(result));
        sqlite3_free(error);
        throw ESQLiteException(
            QStringLiteral("%1 (SQLite error %2) in \"%3\"").arg(message).arg(result).arg(aSql), result);
    }
}

// This is the connection's value, which another thread's insert can change after a statement ran;
// ExecInsert reads it under the lock instead.
qint64 TSQLiteDatabase::LastInsertRowId() const {
    return sqlite3_last_insert_rowid(fDb);
}

int TSQLiteDatabase::Changes() const {
    return sqlite3_changes(fDb);
}

qint64 TSQLiteDatabase::TotalChanges() const {
    return sqlite3_total_changes64(fDb);
}

void TSQLiteDatabase::SetBusyTimeout(int aMilliseconds) {
    sqlite3_busy_timeout(fDb, aMilliseconds);
}

bool TSQLiteDatabase::InTransaction() const {
    // Autocommit is off only while an explicit transaction is open.
    return sqlite3_get_autocommit(fDb) == 0;
}

bool TSQLiteDatabase::TableExists(const QString& aTable) {
    // SQLite compares object names ignoring case, so "Objects" finds a table named "objects".
    auto query = Prepare(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    query.BindText(1, aTable);
    return query.Step();
}

bool TSQLiteDatabase::IndexExists(const QString& aIndex) {
    auto query = Prepare(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1 COLLATE NOCASE"));
    query.BindText(1, aIndex);
    return query.Step();
}

QStringList TSQLiteDatabase::ColumnNames(const QString& aTable) {
    auto query = Prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    query.BindText(1, aTable);
    QStringList names;
    while (query.Step()) {
        names.append(query.ColumnText(0));
    }
    return names;
}

bool TSQLiteDatabase::IsReadOnly() const {
    // The call gives -1 for an unknown database name, so only 1 counts as read-only.
    return sqlite3_db_readonly(fDb, "main") == 1;
}

QStringList TSQLiteDatabase::QuickCheck(int aMaxFindings) {
    QStringList findings;
    try {
        // A limit of 0 or less becomes 1.
        auto check = Prepare(QStringLiteral("PRAGMA quick_check(%1)").arg(std::max(1, aMaxFindings)));
        while (check.Step()) {
            findings << check.ColumnText(0);
        }
    } catch (const ESQLiteException& e) {
        // With extended codes on, SQLITE_CORRUPT_VTAB (267) masks to 11, which is SQLITE_CORRUPT.
        const int primary = e.ErrorCode() & 0xFF;
        if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB) {
            throw;
        }
        // A database too damaged to check gives its error as the single finding; any other error
        // is raised again.
        findings << e.Message();
    }
    // A sound database answers with the single row "ok", which becomes an empty list.
    if (findings == QStringList{QStringLiteral("ok")}) {
        findings.clear();
    }
    return findings;
}

void TSQLiteDatabase::BackupTo(const QString& aFileName) {
    TSQLiteDatabase target(aFileName, TOpenMode::ReadWriteCreate);
    // Copies the whole "main" database; on failure the reason is read from the target's
    // connection, where SQLite reports it.
    sqlite3_backup* backup = sqlite3_backup_init(target.Handle(), "main", fDb, "main");
    if (backup == nullptr) {
        throw ESQLiteException(QStringLiteral("Cannot copy \"%1\" to \"%2\": %3")
                                   .arg(fFileName, aFileName, target.ErrorMessage()),
                               sqlite3_errcode(target.Handle()));
    }
    // A lock held by another connection is waited for as long as a statement would wait.
    constexpr int kPauseMs = 50;
    int waitedMs = 0;
    int result = SQLITE_OK;
    do {
        // Passing -1 copies all remaining pages in one step.
        result = sqlite3_backup_step(backup, -1);
        // Each busy or locked answer waits 50 ms, up to kDefaultBusyTimeoutMs in total; after that
        // the busy code leaves the loop and is raised below.
        if ((result == SQLITE_BUSY || result == SQLITE_LOCKED) && waitedMs < kDefaultBusyTimeoutMs) {
            sqlite3_sleep(kPauseMs);
            waitedMs += kPauseMs;
            result = SQLITE_OK;
        }
    } while (result == SQLITE_OK);
    // Finished before raising, so the backup handle is released either way; the target connection
    // closes when it leaves scope.
    sqlite3_backup_finish(backup);
    if (result != SQLITE_DONE) {
        throw ESQLiteException(QStringLiteral("Cannot copy \"%1\" to \"%2\": %3 (SQLite error %4)")
                                   .arg(fFileName, aFileName, QString::fromUtf8(sqlite3_errstr(result)))
                                   .arg(result),
                               result);
    }
}

QString TSQLiteDatabase::ErrorMessage() const {
    return QString::fromUtf8(sqlite3_errmsg(fDb));
}

// The constructor calls this with the connection lock still held, so the message belongs to
// aResult's failure.
void TSQLiteDatabase::RaiseError(int aResult, const QString& aSql) const {
    throw ESQLiteException(
        QStringLiteral("%1 (SQLite error %2) in \"%3\"").arg(ErrorMessage()).arg(aResult).arg(aSql), aResult);
}

// ---------------------------------------------------------------------------------------------

TSQLiteStatement::TSQLiteStatement(TSQLiteDatabase& aDatabase, const QString& aSql)
    : fDatabase(&aDatabase)
    , fSql(aSql) {
    const QByteArray sql = aSql.toUtf8();
    const char* tail = nullptr;
    // Held across prepare and RaiseError, so another thread's error cannot replace the message
    // that is read.
    const TSQLiteConnectionLock lock(aDatabase.Handle());
    const int result =
        sqlite3_prepare_v2(aDatabase.Handle(), sql.constData(), int(sql.size()), &fStmt, &tail);
    if (result != SQLITE_OK) {
        sqlite3_finalize(fStmt);
        fStmt = nullptr;
        aDatabase.RaiseError(result, aSql);
    }
    // An OK result with no statement means the text held only spaces or comments.
    if (fStmt == nullptr) {
        throw ESQLiteException(QStringLiteral("The SQL text holds no statement: \"%1\"").arg(aSql),
                               SQLITE_MISUSE);
    }
    // A prepared statement runs only its first statement; refuse text that would silently drop the rest.
    if (!IsOnlySeparators(tail)) {
        sqlite3_finalize(fStmt);
        fStmt = nullptr;
        throw ESQLiteException(QStringLiteral("The SQL text holds more than one statement: \"%1\"").arg(aSql),
                               SQLITE_MISUSE);
    }
}

TSQLiteStatement::~TSQLiteStatement() {
    sqlite3_finalize(fStmt);
}

TSQLiteStatement::TSQLiteStatement(TSQLiteStatement&& aOther) noexcept
    : fDatabase(aOther.fDatabase)
    , fStmt(aOther.fStmt)
    , fSql(std::move(aOther.fSql))
    , fFilling(aOther.fFilling)
    , fPendingMask(aOther.fPendingMask)
    , fBoundMask(aOther.fBoundMask) {
    // The rooms' bytes move with them, so what SQLite was given stays where it was.
    for (int room = 0; room < 2; ++room) {
        fRooms[room] = std::move(aOther.fRooms[room]);
        std::copy(std::begin(aOther.fKept[room]), std::end(aOther.fKept[room]), std::begin(fKept[room]));
    }
    // The moved-from statement keeps nothing to finalize and no kept texts to bind.
    aOther.fStmt = nullptr;
    aOther.fPendingMask = 0;
    aOther.fBoundMask = 0;
}

void TSQLiteStatement::CheckBind(int aResult, int aIndex) {
    // The text comes from the code alone, so no connection lock is needed to read it.
    if (aResult != SQLITE_OK) {
        throw ESQLiteException(QStringLiteral("Cannot bind parameter %1: %2 in \"%3\"")
                                   .arg(aIndex)
                                   .arg(QString::fromUtf8(sqlite3_errstr(aResult)), fSql),
                               aResult);
    }
}

TSQLiteStatement& TSQLiteStatement::BindText(int aIndex, const QString& aValue) {
    // A new value of any kind replaces a kept text, so its bit is cleared before the next Step
    // could bind it; the test skips this when no text is kept.
    if ((fPendingMask | fBoundMask) != 0) {
        ForgetKeptText(aIndex);
    }
    const QByteArray utf8 = aValue.toUtf8();
    // TRANSIENT makes SQLite copy the bytes, since utf8 is freed on return.
    CheckBind(sqlite3_bind_text64(fStmt, aIndex, utf8.constData(), sqlite3_uint64(utf8.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8),
              aIndex);
    return *this;
}

TSQLiteStatement& TSQLiteStatement::BindInt(int aIndex, qint64 aValue) {
    if ((fPendingMask | fBoundMask) != 0) {
        ForgetKeptText(aIndex);
    }
    CheckBind(sqlite3_bind_int64(fStmt, aIndex, aValue), aIndex);
    return *this;
}

TSQLiteStatement& TSQLiteStatement::BindDouble(int aIndex, double aValue) {
    if ((fPendingMask | fBoundMask) != 0) {
        ForgetKeptText(aIndex);
    }
    CheckBind(sqlite3_bind_double(fStmt, aIndex, aValue), aIndex);
    return *this;
}

TSQLiteStatement& TSQLiteStatement::BindBlob(int aIndex, const QByteArray& aValue) {
    if ((fPendingMask | fBoundMask) != 0) {
        ForgetKeptText(aIndex);
    }
    // An empty array binds a zero-length blob, not NULL; as there is nothing to copy, SQLite is told
    // so (a copy of nothing still takes room for every row).
    if (aValue.isEmpty()) {
        CheckBind(sqlite3_bind_blob64(fStmt, aIndex, "", 0, SQLITE_STATIC), aIndex);
        return *this;
    }
    CheckBind(sqlite3_bind_blob64(fStmt, aIndex, aValue.constData(), sqlite3_uint64(aValue.size()),
                                  SQLITE_TRANSIENT),
              aIndex);
    return *this;
}

namespace {
quint64 ParameterBit(int aIndex) {
    constexpr int kMax = 64;
    // Parameter 1 maps to bit 0 and parameter 64 to bit 63; 0 or anything above 64 gives no bit,
    // so those parameters are never kept.
    return aIndex >= 1 && aIndex <= kMax ? quint64(1) << (aIndex - 1) : 0;
}
} // namespace

char* TSQLiteStatement::KeepText(int aIndex, std::size_t aSize) {
    // Callers check ParameterBit first and pass only indexes 1 to 64, which keeps aIndex - 1
    // inside fKept.
    TKeptRoom& room = fRooms[fFilling];
    if (fPendingMask == 0) {
        // The first text for the next run: the room of the run before the last is free again.
        room.Size = 0;
    }
    // A text bound twice before a run leaves the room of the first unused.
    const std::size_t offset = room.Size;
    // One byte more, so that even an empty text has an address: a null one would bind NULL.
    const std::size_t end = offset + aSize + 1;
    if (end > room.Capacity) {
        // Only the texts of the next run are in this room, and SQLite has not been given them yet.
        const std::size_t capacity = std::max({end, 2 * room.Capacity, std::size_t(256)});
        auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
        if (offset > 0) {
            std::memcpy(bytes.get(), room.Bytes.get(), offset);
        }
        room.Bytes = std::move(bytes);
        room.Capacity = capacity;
    }
    room.Size = end;
    // Offsets rather than pointers are kept, since growing the room moves its bytes.
    fKept[fFilling][aIndex - 1] = {offset, aSize};
    fPendingMask |= ParameterBit(aIndex);
    return room.Bytes.get() + offset;
}

void TSQLiteStatement::ForgetKeptText(int aIndex) {
    // Clearing the bit in both masks stops BindKeptTexts from binding the old text again, whether
    // from this room or from the last.
    const quint64 bit = ParameterBit(aIndex);
    fPendingMask &= ~bit;
    fBoundMask &= ~bit;
}

void TSQLiteStatement::BindKeptTexts() {
    static_assert(kMaxKeptParameter == 64, "one bit of a mask for each parameter");
    // fFilling is the room filled since the last run; last is the room SQLite was given then.
    const int last = 1 - fFilling;
    // Texts of the last run whose parameters were not bound again keep their value as a copy.
    for (quint64 left = fBoundMask & ~fPendingMask; left != 0; left &= left - 1) {
        const int index = std::countr_zero(left);
        const TKeptText& text = fKept[last][index];
        CheckBind(sqlite3_bind_text64(fStmt, index + 1, fRooms[last].Bytes.get() + text.Offset, text.Size,
                                      SQLITE_TRANSIENT, SQLITE_UTF8),
                  index + 1);
    }
    for (quint64 left = fPendingMask; left != 0; left &= left - 1) {
        const int index = std::countr_zero(left);
        const TKeptText& text = fKept[fFilling][index];
        CheckBind(sqlite3_bind_text64(fStmt, index + 1, fRooms[fFilling].Bytes.get() + text.Offset, text.Size,
                                      SQLITE_STATIC, SQLITE_UTF8),
                  index + 1);
    }
    fBoundMask = fPendingMask;
    fPendingMask = 0;
    // The next texts go to the other room, whose bindings this call has just replaced.
    fFilling = last;
}

namespace {
// Writes aSize characters of aText to aOut, one byte each, the apostrophe and the double quote
// replaced as EscapeSQL replaces them when aEscape; returns the characters' bits ORed together, so
// that a result of 0x80 or more says the text was not ASCII (and aOut is of no use).
char16_t NarrowAscii(const char16_t* aText, qsizetype aSize, bool aEscape, char* aOut) {
    // i counts the characters already written; the SSE2 part sets it to aSize when it has handled
    // every character.
    qsizetype i = 0;
    char16_t any = 0;
#ifdef __SSE2__
    // Eight or sixteen characters a step: every saved row passes its texts here. A text of eight
    // characters or more ends with a step that overlaps the one before, writing the same bytes.
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i escapedApostrophe = _mm_set1_epi8('\x01');
    const __m128i escapedQuote = _mm_set1_epi8('\x02');
    __m128i bits = _mm_setzero_si128();
    // Sixteen characters as bytes; saturated, a character above 0xFF becomes 0xFF, which the bits
    // catch anyway.
    const auto narrow = [&](const __m128i aLow, const __m128i aHigh) {
        // The raw 16-bit characters are ORed before packing, so any character of 0x80 or more
        // shows in the result, whatever the packing made of it.
        bits = _mm_or_si128(bits, _mm_or_si128(aLow, aHigh));
        const __m128i bytes = _mm_packus_epi16(aLow, aHigh);
        if (!aEscape) {
            return bytes;
        }
        const __m128i isApostrophe = _mm_cmpeq_epi8(bytes, apostrophe);
        const __m128i isQuote = _mm_cmpeq_epi8(bytes, quote);
        // Keeps the other bytes and puts 0x01 or 0x02 in place of each quote, so "a'b" becomes
        // 'a', 0x01, 'b'.
        return _mm_or_si128(_mm_andnot_si128(_mm_or_si128(isApostrophe, isQuote), bytes),
                            _mm_or_si128(_mm_and_si128(isApostrophe, escapedApostrophe),
                                         _mm_and_si128(isQuote, escapedQuote)));
    };
    const auto load = [aText](qsizetype aAt) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(aText + aAt));
    };
    const auto step16 = [&](qsizetype aAt) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(aOut + aAt), narrow(load(aAt), load(aAt + 8)));
    };
    const auto step8 = [&](qsizetype aAt) {
        const __m128i chars = load(aAt);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(aOut + aAt), narrow(chars, chars));
    };
    // For 20 characters there is one step at 0, then one at 4 that rewrites positions 4 to 15 with
    // the same bytes.
    if (aSize >= 16) {
        for (; i + 16 <= aSize; i += 16) {
            step16(i);
        }
        if (i < aSize) {
            step16(aSize - 16);
        }
    } else if (aSize >= 8) {
        step8(0);
        // For 11 characters the steps are at 0 and 3, overlapping on positions 3 to 7.
        step8(aSize - 8);
    }
    if (aSize >= 8) {
        i = aSize;
        alignas(16) char16_t lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bits);
        for (const char16_t lane : lanes) {
            any |= lane;
        }
    }
#endif
    // Texts under eight characters, and every text without SSE2, go through here one character at
    // a time.
    for (; i < aSize; ++i) {
        const char16_t c = aText[i];
        any |= c;
        const auto byte = static_cast<char>(c);
        aOut[i] = !aEscape ? byte : byte == '\'' ? '\x01' : byte == '"' ? '\x02' : byte;
    }
    return any;
}
} // namespace

TSQLiteStatement& TSQLiteStatement::BindTextConverted(int aIndex, QStringView aValue, bool aEscape) {
    const qsizetype size = aValue.size();
    if (ParameterBit(aIndex) != 0) {
        // ASCII, nearly every text: one byte a character, converted and checked in one pass.
        if (NarrowAscii(aValue.utf16(), size, aEscape, KeepText(aIndex, std::size_t(size))) < 0x80) {
            return *this;
        }
        // Not ASCII after all: the room taken stays unused until the buffer is filled anew.
        ForgetKeptText(aIndex);
    }
    // The general conversion, the same bytes BindText binds.
    const QString value = aValue.toString();
    // This is also the path for parameters above 64, which have no bit.
    return BindText(aIndex, aEscape ? EscapeSQL(value) : value);
}

TSQLiteStatement& TSQLiteStatement::BindUtf8(int aIndex, QByteArrayView aUtf8) {
    if (ParameterBit(aIndex) == 0) {
        // A null pointer would bind NULL, so an empty view without data binds an empty text
        // instead.
        const char* const bytes = aUtf8.data() != nullptr ? aUtf8.data() : "";
        CheckBind(sqlite3_bind_text64(fStmt, aIndex, bytes, sqlite3_uint64(aUtf8.size()), SQLITE_TRANSIENT,
                                      SQLITE_UTF8),
                  aIndex);
        return *this;
    }
    if (!aUtf8.isEmpty()) {
        // The bytes are copied as given, to be bound at the next Step.
        std::memcpy(KeepText(aIndex, std::size_t(aUtf8.size())), aUtf8.data(), std::size_t(aUtf8.size()));
    } else {
        KeepText(aIndex, 0);
    }
    return *this;
}

TSQLiteStatement& TSQLiteStatement::BindNull(int aIndex) {
    if ((fPendingMask | fBoundMask) != 0) {
        ForgetKeptText(aIndex);
    }
    CheckBind(sqlite3_bind_null(fStmt, aIndex), aIndex);
    return *this;
}

TSQLiteStatement& TSQLiteStatement::BindText(const QString& aName, const QString& aValue) {
    return BindText(ParameterIndex(aName), aValue);
}
TSQLiteStatement& TSQLiteStatement::BindInt(const QString& aName, qint64 aValue) {
    return BindInt(ParameterIndex(aName), aValue);
}
TSQLiteStatement& TSQLiteStatement::BindDouble(const QString& aName, double aValue) {
    return BindDouble(ParameterIndex(aName), aValue);
}
TSQLiteStatement& TSQLiteStatement::BindBlob(const QString& aName, const QByteArray& aValue) {
    return BindBlob(ParameterIndex(aName), aValue);
}
TSQLiteStatement& TSQLiteStatement::BindNull(const QString& aName) {
    return BindNull(ParameterIndex(aName));
}

int TSQLiteStatement::ParameterIndex(const QString& aName) const {
    if (aName.startsWith(QLatin1Char(':')) || aName.startsWith(QLatin1Char('@')) ||
        aName.startsWith(QLatin1Char('$')) || aName.startsWith(QLatin1Char('?'))) {
        // Names written with their prefix are looked up exactly as given.
        const int index = sqlite3_bind_parameter_index(fStmt, aName.toUtf8().constData());
        if (index > 0) {
            return index;
        }
    } else {
        // The space is a placeholder that each prefix overwrites, so "id" tries ":id", "@id" and
        // "$id" in that order.
        QByteArray candidate = ' ' + aName.toUtf8();
        for (const char prefix : {':', '@', '$'}) {
            candidate[0] = prefix;
            const int index = sqlite3_bind_parameter_index(fStmt, candidate.constData());
            if (index > 0) {
                return index;
            }
        }
    }
    throw ESQLiteException(
        QStringLiteral("The statement has no parameter named \"%1\": \"%2\"").arg(aName, fSql), SQLITE_RANGE);
}

int TSQLiteStatement::ParameterCount() const {
    return sqlite3_bind_parameter_count(fStmt);
}

bool TSQLiteStatement::Step() {
    const TSQLiteConnectionLock lock(fDatabase->Handle());
    // Kept texts are bound only here, just before a run; later steps of the same run find nothing
    // pending.
    if (fPendingMask != 0) {
        BindKeptTexts();
    }
    const int result = sqlite3_step(fStmt);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    // Read the error while the connection is still ours, then make the statement reusable.
    const QString message = fDatabase->ErrorMessage();
    sqlite3_reset(fStmt);
    throw ESQLiteException(
        QStringLiteral("%1 (SQLite error %2) in \"%3\"").arg(message).arg(result).arg(fSql), result);
}

void TSQLiteStatement::Exec() {
    const TSQLiteConnectionLock lock(fDatabase->Handle());
    // The statement is reset after the last row, so it can be bound and run again.
    while (Step()) {
    }
    sqlite3_reset(fStmt);
}

qint64 TSQLiteStatement::ExecInsert() {
    // The connection mutex is recursive: Step() takes it again inside.
    const TSQLiteConnectionLock lock(fDatabase->Handle());
    while (Step()) {
    }
    // Read before the lock is released, so another thread's insert on the shared connection cannot
    // change it in between.
    const qint64 rowId = sqlite3_last_insert_rowid(fDatabase->Handle());
    sqlite3_reset(fStmt);
    return rowId;
}

int TSQLiteStatement::ExecChanges() {
    const TSQLiteConnectionLock lock(fDatabase->Handle());
    while (Step()) {
    }
    // Read under the lock for the same reason as the row id in ExecInsert.
    const int changes = sqlite3_changes(fDatabase->Handle());
    sqlite3_reset(fStmt);
    return changes;
}

void TSQLiteStatement::Reset() {
    // A reset keeps the bindings, kept texts included, for the next run.
    sqlite3_reset(fStmt);
}

void TSQLiteStatement::ClearBindings() {
    // The masks are cleared together with the bindings, so the next Step binds no kept text from
    // before.
    fPendingMask = 0;
    fBoundMask = 0;
    sqlite3_clear_bindings(fStmt);
}

int TSQLiteStatement::ColumnCount() const {
    return sqlite3_column_count(fStmt);
}

QString TSQLiteStatement::ColumnName(int aColumn) const {
    const char* name = sqlite3_column_name(fStmt, aColumn);
    return name != nullptr ? QString::fromUtf8(name) : QString();
}

int TSQLiteStatement::ColumnIndex(const QString& aName) const {
    const int count = ColumnCount();
    for (int i = 0; i < count; ++i) {
        // Compared ignoring case; when two columns share a name, the first one wins.
        if (ColumnName(i).compare(aName, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

int TSQLiteStatement::RequireColumn(const QString& aName) const {
    const int index = ColumnIndex(aName);
    if (index < 0) {
        throw ESQLiteException(
            QStringLiteral("The statement has no column named \"%1\": \"%2\"").arg(aName, fSql),
            SQLITE_RANGE);
    }
    return index;
}

TSQLiteType TSQLiteStatement::ColumnType(int aColumn) const {
    return static_cast<TSQLiteType>(sqlite3_column_type(fStmt, aColumn));
}

QString TSQLiteStatement::ColumnText(int aColumn) const {
    // The text is asked for before its size, so the byte count is that of the UTF-8 form; a NULL
    // value gives a null QString.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(fStmt, aColumn));
    const int bytes = sqlite3_column_bytes(fStmt, aColumn);
    return text != nullptr ? QString::fromUtf8(text, bytes) : QString();
}

QByteArrayView TSQLiteStatement::ColumnUtf8(int aColumn) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(fStmt, aColumn));
    const int bytes = sqlite3_column_bytes(fStmt, aColumn);
    // Points into the statement's memory and stays valid only until the next Step, Reset or
    // another conversion of the column; copy it before then.
    return text != nullptr ? QByteArrayView(text, bytes) : QByteArrayView();
}

qint64 TSQLiteStatement::ColumnInt(int aColumn) const {
    // A NULL value reads as 0.
    return sqlite3_column_int64(fStmt, aColumn);
}

double TSQLiteStatement::ColumnDouble(int aColumn) const {
    return sqlite3_column_double(fStmt, aColumn);
}

QByteArray TSQLiteStatement::ColumnBlob(int aColumn) const {
    // SQLite returns no pointer for a zero-length blob, so both that case and NULL give an empty
    // array.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(fStmt, aColumn));
    const int bytes = sqlite3_column_bytes(fStmt, aColumn);
    return data != nullptr ? QByteArray(data, bytes) : QByteArray();
}
