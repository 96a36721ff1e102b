// The SQLite layer on real files: opening without side effects, binding by index and name, reading
// by index and name, and errors that carry SQLite's own text.
#include "uSQLite.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <tuple>
#include <vector>

namespace {

class SQLite : public ::testing::Test {
protected:
    void SetUp() override {
        fDb = std::make_unique<TSQLiteDatabase>(fDir.filePath(QStringLiteral("t.db")),
                                                TSQLiteDatabase::TOpenMode::ReadWriteCreate, 2000);
        fDb->ExecSQL(
            QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, txt TEXT, num INTEGER, real REAL, "
                           "data BLOB);"
                           "CREATE INDEX idx_t_num ON t(num);"));
    }
    QTemporaryDir fDir;
    std::unique_ptr<TSQLiteDatabase> fDb;
};

TEST(SQLiteOpen, ReadWriteOpenOfAMissingFileCreatesNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("missing.db"));
    try {
        TSQLiteDatabase db(file);
        FAIL() << "a missing file opened";
    } catch (const ESQLiteException& e) {
        EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(SQLite, ValuesOfEveryTypeRoundTrip) {
    const qint64 big = std::numeric_limits<qint64>::max() - 5;
    const QByteArray blob("\x00\x01\xff", 3);
    auto insert =
        fDb->Prepare(QStringLiteral("INSERT INTO t (txt, num, real, data) VALUES (?1, ?2, ?3, ?4)"));
    insert.BindText(1, QStringLiteral("\u00fcber \u2603"))
        .BindInt(2, big)
        .BindDouble(3, 0.25)
        .BindBlob(4, blob);
    const qint64 first = insert.ExecInsert();
    insert.BindText(1, QString()).BindNull(2).BindDouble(3, -1).BindBlob(4, QByteArray());
    const qint64 second = insert.ExecInsert();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(fDb->LastInsertRowId(), second);

    auto read = fDb->Prepare(QStringLiteral("SELECT id, txt, num, real, data FROM t ORDER BY id"));
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.ColumnInt(0), first);
    EXPECT_EQ(read.ColumnText(1), QStringLiteral("\u00fcber \u2603"));
    EXPECT_EQ(read.ColumnInt(QStringLiteral("NUM")), big);
    EXPECT_DOUBLE_EQ(read.ColumnDouble(QStringLiteral("real")), 0.25);
    EXPECT_EQ(read.ColumnBlob(QStringLiteral("data")), blob);
    EXPECT_EQ(read.ColumnType(4), TSQLiteType::Blob);
    ASSERT_TRUE(read.Step());
    // An empty text stays text and an empty blob stays a blob: neither becomes NULL.
    EXPECT_EQ(read.ColumnType(QStringLiteral("txt")), TSQLiteType::Text);
    EXPECT_TRUE(read.IsNull(QStringLiteral("num")));
    EXPECT_EQ(read.ColumnType(QStringLiteral("data")), TSQLiteType::Blob);
    EXPECT_FALSE(read.Step());
}

// Texts bound from the statement's own buffer: each run stores its own row's texts (the buffer is
// filled anew for every run, by turns), a text left unbound keeps the value of the run before, a
// value bound another way replaces a converted one, and the stored bytes are BindText's.
TEST_F(SQLite, ConvertedTextsStoreWhatBindTextStores) {
    struct TCase {
        QString Text;
        bool Escape;
    };
    const std::vector<TCase> cases = {
        {QStringLiteral("plain ascii"), false},
        {QStringLiteral("it's \"quoted\""), true},
        {QStringLiteral("it's \"quoted\""), false},
        {QString(), true},
        {QStringLiteral("\u00fcber caf\u00e9's \u2603"), true},
        {QString(300, QLatin1Char('x')), false},
        // Texts are converted eight or sixteen characters a step, a last step overlapping the one
        // before, and shorter ones one by one: the escaped characters and a first character that
        // is not ASCII at either side of a step's edge, in texts of a step's length, one less and
        // one more.
        {QStringLiteral("012345'"), true},
        {QStringLiteral("0123456\u00e9"), true},
        {QStringLiteral("\"1234567'"), true},
        {QStringLiteral("\u00e9123456'8"), true},
        {QStringLiteral("01234567\u00e9"), true},
        {QStringLiteral("0123456789abcde'"), true},
        {QStringLiteral("0123456789abcdef\""), true},
        {QStringLiteral("'123456789abcdef0123456789abcde\""), true},
        {QStringLiteral("'123456789abcdef0123456789abcde\""), false},
        {QStringLiteral("0123456789abcd'"), true},
        {QStringLiteral("0123456789abcdef\u00e9"), true},
        {QStringLiteral("012345678\u00e9abcdef'"), true},
        {QStringLiteral("0123456789abcde\u0080"), false},
        {QStringLiteral("0123456789abcde\u007f"), false},
        // Above 0xFF: its low byte is ASCII, a step must not take it for one.
        {QStringLiteral("0123456789\u0127bcdef"), true},
        {QStringLiteral("0123456789abcdef\u0127"), true},
        // Control characters, among them the two the escaping writes, stay as they are.
        {QStringLiteral("\u0001\u0002\t\r\n0123456789abcdef\u0001"), true},
        {QString(1000, QLatin1Char('"')), true},
    };
    auto converted = fDb->Prepare(QStringLiteral("INSERT INTO t (txt, data) VALUES (?1, 'converted')"));
    auto plain = fDb->Prepare(QStringLiteral("INSERT INTO t (txt, data) VALUES (?1, 'plain')"));
    for (const TCase& c : cases) {
        converted.BindTextConverted(1, c.Text, c.Escape).Exec();
        plain.BindText(1, c.Escape ? EscapeSQL(c.Text) : c.Text).Exec();
    }
    auto read = fDb->Prepare(QStringLiteral("SELECT a.txt, b.txt, typeof(a.txt) FROM t a JOIN t b ON b.id = "
                                            "a.id + 1 WHERE a.data = 'converted'"));
    std::size_t rows = 0;
    while (read.Step()) {
        ASSERT_LT(rows, cases.size());
        EXPECT_EQ(read.ColumnUtf8(0), read.ColumnUtf8(1)) << "case " << rows;
        EXPECT_EQ(read.ColumnText(2), QStringLiteral("text")) << "case " << rows;
        ++rows;
    }
    EXPECT_EQ(rows, cases.size());
}

TEST_F(SQLite, ConvertedTextsOfEarlierRunsKeepTheirValues) {
    auto insert = fDb->Prepare(QStringLiteral("INSERT INTO t (txt, data, num) VALUES (?1, ?2, ?3)"));
    // Run 1 binds all three as converted texts.
    insert.BindTextConverted(1, QStringLiteral("first"), false)
        .BindTextConverted(2, QStringLiteral("kept"), false)
        .BindUtf8(3, QByteArrayView("7"));
    insert.Exec();
    // Run 2 binds the first anew only: the others keep run 1's values.
    insert.BindTextConverted(1, QStringLiteral("second"), false).Exec();
    // Run 3 fills the buffer run 1 used: run 1's texts still bound must not change.
    insert.BindTextConverted(1, QStringLiteral("third, a longer text than the others"), false).Exec();
    // Run 4 binds the second another way, which replaces its kept text.
    insert.BindText(2, QStringLiteral("replaced")).BindTextConverted(1, QStringLiteral("fourth"), false);
    insert.BindInt(3, 9);
    insert.Exec();
    // Run 5: a cleared binding is NULL, whatever was kept.
    insert.ClearBindings();
    insert.BindTextConverted(1, QStringLiteral("fifth"), false).Exec();

    auto read = fDb->Prepare(QStringLiteral("SELECT txt, data, num FROM t ORDER BY id"));
    const std::vector<std::tuple<QString, QString, QString>> expected = {
        {QStringLiteral("first"), QStringLiteral("kept"), QStringLiteral("7")},
        {QStringLiteral("second"), QStringLiteral("kept"), QStringLiteral("7")},
        {QStringLiteral("third, a longer text than the others"), QStringLiteral("kept"), QStringLiteral("7")},
        {QStringLiteral("fourth"), QStringLiteral("replaced"), QStringLiteral("9")},
        {QStringLiteral("fifth"), QString(), QString()},
    };
    for (const auto& [text, data, number] : expected) {
        ASSERT_TRUE(read.Step());
        EXPECT_EQ(read.ColumnText(0), text);
        EXPECT_EQ(read.ColumnText(1), data) << text.toStdString();
        EXPECT_EQ(read.ColumnText(2), number) << text.toStdString();
    }
    EXPECT_FALSE(read.Step());
}

TEST_F(SQLite, NamedParametersWithOrWithoutPrefix) {
    auto insert = fDb->Prepare(QStringLiteral("INSERT INTO t (txt, num) VALUES (:pText, @pNum)"));
    insert.BindText(QStringLiteral("pText"), "a").BindInt(QStringLiteral("@pNum"), 3);
    insert.Exec();
    insert.BindText(QStringLiteral(":pText"), "b").BindInt(QStringLiteral("pNum"), 4);
    insert.Exec();
    EXPECT_THROW(insert.BindText(QStringLiteral("pOther"), "c"), ESQLiteException);

    auto count = fDb->Prepare(QStringLiteral("SELECT count(*), sum(num) FROM t WHERE txt IN ('a', 'b')"));
    ASSERT_TRUE(count.Step());
    EXPECT_EQ(count.ColumnInt(0), 2);
    EXPECT_EQ(count.ColumnInt(1), 7);
}

TEST_F(SQLite, ErrorsCarrySQLitesTextAndTheStatement) {
    try {
        fDb->Prepare(QStringLiteral("SELECT * FROM nope"));
        FAIL();
    } catch (const ESQLiteException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no such table: nope"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("SELECT * FROM nope")));
    }
    try {
        fDb->ExecSQL(QStringLiteral("CREATE TABLE t (x);"));
        FAIL();
    } catch (const ESQLiteException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("already exists"))) << e.Message().toStdString();
    }
    EXPECT_THROW(fDb->Prepare(QStringLiteral("SELECT 1; DELETE FROM t")), ESQLiteException);
    EXPECT_THROW(fDb->Prepare(QStringLiteral("SELECT 1")).ColumnText(QStringLiteral("missing")),
                 ESQLiteException);
}

TEST_F(SQLite, StatementIsReusableAfterAFailedStep) {
    fDb->ExecSQL(QStringLiteral("CREATE UNIQUE INDEX idx_t_txt ON t(txt);"));
    auto insert = fDb->Prepare(QStringLiteral("INSERT INTO t (txt) VALUES (?1)"));
    insert.BindText(1, "same");
    insert.Exec();
    try {
        insert.Exec();
        FAIL();
    } catch (const ESQLiteException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("UNIQUE constraint failed")))
            << e.Message().toStdString();
    }
    insert.BindText(1, "other");
    EXPECT_NO_THROW(insert.Exec());
}

TEST_F(SQLite, SchemaQuestions) {
    EXPECT_TRUE(fDb->TableExists(QStringLiteral("t")));
    EXPECT_TRUE(fDb->TableExists(QStringLiteral("T")));
    EXPECT_FALSE(fDb->TableExists(QStringLiteral("idx_t_num")));
    EXPECT_TRUE(fDb->IndexExists(QStringLiteral("idx_t_num")));
    EXPECT_EQ(fDb->ColumnNames(QStringLiteral("t")),
              (QStringList{QStringLiteral("id"), QStringLiteral("txt"), QStringLiteral("num"),
                           QStringLiteral("real"), QStringLiteral("data")}));
    EXPECT_TRUE(fDb->ColumnNames(QStringLiteral("nope")).isEmpty());
}

TEST_F(SQLite, BackupToWritesAConsistentCopy) {
    auto insert = fDb->Prepare(QStringLiteral("INSERT INTO t (txt) VALUES (?1)"));
    insert.BindText(1, "copied");
    insert.Exec();
    const QString copy = fDir.filePath(QStringLiteral("copy.db"));
    fDb->BackupTo(copy);
    TSQLiteDatabase other(copy);
    auto read = other.Prepare(QStringLiteral("SELECT txt FROM t"));
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.ColumnText(0), QStringLiteral("copied"));
}

} // namespace
