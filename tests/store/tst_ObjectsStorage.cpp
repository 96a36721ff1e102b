// The object store on real files: opening errors, the object tree, the stored value conventions,
// nested transactions (also across threads) and the failure of a write inside a transaction.
#include "StoreTestSupport.h"
#include "uObjectsStorage.h"
#include "uSynchronizator.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace storetest;

namespace {

// Each test opens a fresh copy of the template store in its own temporary directory. Count runs a
// one-value query on the storage's own connection, so tests can check the tables directly.
class ObjectsStorage : public ::testing::Test {
protected:
    void SetUp() override {
        CopyTemplateStore(fFile);
        fStorage = std::make_unique<TObjectsStorage>(fFile, 20000);
    }
    qint64 Count(const QString& aSql) { return ScalarInt(fStorage->SQLLiteDB(), aSql); }

    // Members are built in declaration order, so fDir exists before fFile uses it. They are
    // destroyed in reverse order, so fStorage closes the file before the directory is removed.
    QTemporaryDir fDir;
    QString fFile = fDir.filePath(QStringLiteral("object_storage.cur"));
    // Held by pointer so the storage is built in SetUp, after the template has been copied.
    std::unique_ptr<TObjectsStorage> fStorage;
};

// ---- opening -------------------------------------------------------------------------------

TEST(ObjectsStorageOpen, MissingFileIsRefusedAndNotCreated) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("none.cur"));
    try {
        // The constructor must throw before it creates anything, so the path still does not exist
        // afterwards.
        TObjectsStorage storage(file);
        FAIL() << "a missing file opened";
    } catch (const Exception& e) {
        // The message must match word for word, including the quoted path.
        EXPECT_EQ(e.Message(), QStringLiteral("The file \"") + file + QStringLiteral("\" does not exist."));
    }
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(ObjectsStorageOpen, EmptyFileIsRefused) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("empty.cur"));
    // Opening for writing and dropping the temporary creates a zero-byte file.
    QFile(file).open(QIODevice::WriteOnly);
    try {
        TObjectsStorage storage(file);
        FAIL() << "an empty file opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The file \"") + file + QStringLiteral("\" is 0 at  size."));
    }
    // The failed open must not write to the file either.
    EXPECT_EQ(QFileInfo(file).size(), 0);
}

TEST(ObjectsStorageOpen, ReadOnlyFileIsMadeWritable) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ro.cur"));
    CopyTemplateStore(file);
    // Only owner read is left; opening must give owner write back, and a write must then succeed
    // with a positive id.
    QFile::setPermissions(file, QFile::ReadOwner);
    TObjectsStorage storage(file);
    EXPECT_TRUE(QFile::permissions(file).testFlag(QFile::WriteOwner));
    EXPECT_GT(storage.AddObject(QStringLiteral("search"), -1, QStringLiteral("x"), true), 0);
}

// ---- the object tree -----------------------------------------------------------------------

TEST_F(ObjectsStorage, AddObjectSingletonReusesAndListItemsAdd) {
    // With the last argument true, each call inserts a row, so the same type and parent give two
    // ids.
    const qint32 search = fStorage->AddObject(QStringLiteral("search"), -1, QStringLiteral("s"), true);
    const qint32 other = fStorage->AddObject(QStringLiteral("search"), -1, QStringLiteral("t"), true);
    EXPECT_NE(search, other);

    // With false, an existing object of this type under this parent is looked for first.
    const qint32 container =
        fStorage->AddObject(QStringLiteral("property_container"), search, QStringLiteral("a"), false);
    // Same type under the same parent: the old id, with the new data.
    EXPECT_EQ(fStorage->AddObject(QStringLiteral("property_container"), search, QStringLiteral("b"), false),
              container);
    // Under another parent it is a new object...
    const qint32 otherContainer =
        fStorage->AddObject(QStringLiteral("property_container"), other, QStringLiteral("c"), false);
    EXPECT_NE(otherContainer, container);
    // ...but with parent 0 any parent matches, and the first one is taken.
    EXPECT_EQ(fStorage->AddObject(QStringLiteral("property_container"), 0, QStringLiteral("d"), false),
              container);

    // The data reads "d" because the parent-0 call updated this container last.
    const TDBObjectPtr object = fStorage->GetObject(QStringLiteral("property_container"), search);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->ID(), container);
    EXPECT_EQ(object->ParentID(), search);
    EXPECT_EQ(object->Data(), QStringLiteral("d"));
    EXPECT_EQ(object->Storage(), fStorage.get());
    // Two rows remain: the container, reused three times, and otherContainer.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM objects WHERE type = 'property_container'")), 2);
}

TEST_F(ObjectsStorage, GetObjectsFiltersByTypeAndParentInIdOrder) {
    const qint32 a = fStorage->AddObject(QStringLiteral("search"), -1, QString(), true);
    const qint32 b = fStorage->AddObject(QStringLiteral("search"), -1, QString(), true);
    const qint32 a1 = fStorage->AddObject(QStringLiteral("loc_id"), a, QStringLiteral("1"), true);
    const qint32 a2 = fStorage->AddObject(QStringLiteral("cat_id"), a, QStringLiteral("2"), true);
    const qint32 b1 = fStorage->AddObject(QStringLiteral("loc_id"), b, QStringLiteral("3"), true);

    // Keeps the ids in the order GetObjects returns them, so the checks also test the order.
    const auto ids = [](const TDBObjects& aObjects) {
        QList<qint32> result;
        for (const auto& object : aObjects) {
            result << object->ID();
        }
        return result;
    };
    EXPECT_EQ(ids(fStorage->GetObjects(QStringLiteral("loc_id"), a)), (QList<qint32>{a1}));
    // Parent -1 returns a1 and b1, whose parents are a and b, so here -1 does not restrict the
    // parent.
    EXPECT_EQ(ids(fStorage->GetObjects(QStringLiteral("loc_id"), -1)), (QList<qint32>{a1, b1}));
    // An empty type matches every type under the given parent.
    EXPECT_EQ(ids(fStorage->GetObjects(QString(), a)), (QList<qint32>{a1, a2}));
    // Empty type with parent 0 gives all five objects in id order.
    EXPECT_EQ(ids(fStorage->GetObjects(QString(), 0)), (QList<qint32>{a, b, a1, a2, b1}));
    EXPECT_TRUE(fStorage->GetObjects(QStringLiteral("nothing"), 0).empty());
    EXPECT_EQ(fStorage->GetObject(QStringLiteral("nothing"), a), nullptr);
    EXPECT_TRUE(fStorage->ObjectExists(b1));
    // An id 100 past the last one added does not exist in this fresh store.
    EXPECT_FALSE(fStorage->ObjectExists(b1 + 100));
}

TEST_F(ObjectsStorage, DeleteObjectRemovesPropsAndOptionallyDescendants) {
    const qint32 root = fStorage->AddObject(QStringLiteral("search"), -1, QString(), true);
    const qint32 child = fStorage->AddObject(QStringLiteral("filter"), root, QString(), true);
    const qint32 grandChild = fStorage->AddObject(QStringLiteral("query"), child, QString(), true);
    const qint32 keep = fStorage->AddObject(QStringLiteral("search"), -1, QString(), true);
    // Each object gets one property, so the final count shows which properties survived.
    for (const qint32 id : {root, child, grandChild, keep}) {
        fStorage->SetObjectProp(id, QStringLiteral("name"), QStringLiteral("v"));
    }

    // The object's own properties go even without recursion.
    fStorage->DeleteObject(root, false);
    EXPECT_FALSE(fStorage->ObjectExists(root));
    EXPECT_TRUE(fStorage->ObjectExists(child)); // without recursion children stay
    EXPECT_FALSE(fStorage->ObjectPropExists(root, QStringLiteral("name")));

    fStorage->DeleteObject(child, true);
    EXPECT_FALSE(fStorage->ObjectExists(child));
    EXPECT_FALSE(fStorage->ObjectExists(grandChild));
    EXPECT_FALSE(fStorage->ObjectPropExists(grandChild, QStringLiteral("name")));
    EXPECT_TRUE(fStorage->ObjectExists(keep));
    // Only keep's property is left: root's went with root, and child's and grandChild's went with
    // the recursive delete.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM props")), 1);
}

// Parents 0 and -1 mean no object. Deleting those ids recursively must not remove objects that
// hang under them.
TEST_F(ObjectsStorage, DeleteObjectOfNoIdLeavesTopLevelObjectsAlone) {
    const qint32 root = fStorage->AddObject(QStringLiteral("search"), 0, QString(), true);
    const qint32 other = fStorage->AddObject(QStringLiteral("email_accounts_-1"), -1, QString(), true);
    fStorage->DeleteObject(0, true);
    fStorage->DeleteObject(-1, true);
    EXPECT_TRUE(fStorage->ObjectExists(root));
    EXPECT_TRUE(fStorage->ObjectExists(other));
}

TEST_F(ObjectsStorage, DeleteObjectsSelectsByTypeAndParent) {
    const qint32 a = fStorage->AddObject(QStringLiteral("search"), -1, QString(), true);
    const qint32 b = fStorage->AddObject(QStringLiteral("search"), -1, QString(), true);
    const qint32 qa = fStorage->AddObject(QStringLiteral("query"), a, QString(), true);
    const qint32 qaChild = fStorage->AddObject(QStringLiteral("option"), qa, QString(), true);
    const qint32 qb = fStorage->AddObject(QStringLiteral("query"), b, QString(), true);
    const qint32 qbChild = fStorage->AddObject(QStringLiteral("option"), qb, QString(), true);
    fStorage->SetObjectProp(qa, QStringLiteral("p"), 1);
    fStorage->SetObjectProp(qb, QStringLiteral("p"), 1);

    // Removes only the queries under a. Its child stays without recursion, and qb keeps its
    // property.
    fStorage->DeleteObjects(QStringLiteral("query"), a, false);
    EXPECT_FALSE(fStorage->ObjectExists(qa));
    EXPECT_TRUE(fStorage->ObjectExists(qaChild)); // left behind without recursion
    EXPECT_TRUE(fStorage->ObjectExists(qb));
    EXPECT_FALSE(fStorage->ObjectPropExists(qa, QStringLiteral("p")));
    EXPECT_TRUE(fStorage->ObjectPropExists(qb, QStringLiteral("p")));

    fStorage->DeleteObjects(QStringLiteral("query"), -1, true); // any parent, with descendants
    EXPECT_FALSE(fStorage->ObjectExists(qb));
    EXPECT_FALSE(fStorage->ObjectExists(qbChild));
    EXPECT_TRUE(fStorage->ObjectExists(a));

    // Empty type with parent 0 matches every object, and the properties go with them.
    fStorage->DeleteObjects(QString(), 0, false); // everything
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM objects")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM props")), 0);
}

TEST_F(ObjectsStorage, RecursiveDeleteEndsOnACycleOfParents) {
    const qint32 a = fStorage->AddObject(QStringLiteral("x"), -1, QString(), true);
    const qint32 b = fStorage->AddObject(QStringLiteral("x"), a, QString(), true);
    // A raw UPDATE makes a and b each other's parent. The recursive delete must still end and
    // remove both.
    auto loop =
        fStorage->SQLLiteDB().Prepare(QStringLiteral("UPDATE objects SET parent_id = ?1 WHERE id = ?2"));
    loop.BindInt(1, b).BindInt(2, a);
    loop.Exec();
    fStorage->DeleteObject(a, true);
    EXPECT_FALSE(fStorage->ObjectExists(a));
    EXPECT_FALSE(fStorage->ObjectExists(b));
}

// New ids come from the inserted row even while other threads insert into flat tables on the
// same connection.
TEST_F(ObjectsStorage, NewIdsNameTheInsertedRowsWhileOtherThreadsInsert) {
    // The writer keeps inserting into entries on the same connection for as long as the 300
    // objects are being added.
    std::atomic<bool> stop{false};
    std::thread flatWriter([&] {
        auto insert = fStorage->SQLLiteDB().Prepare(
            QStringLiteral("INSERT INTO entries (search_id, type, name) VALUES (?1, 'search_result', ?2)"));
        for (int i = 0; !stop.load(); ++i) {
            insert.BindInt(1, 1).BindText(2, QString::number(i));
            insert.Exec();
        }
    });
    // Each returned id is kept with the data it was given. An id taken from another thread's
    // insert would show up below as a mismatch.
    QList<QPair<qint32, QString>> added;
    for (int i = 0; i < 300; ++i) {
        const QString data = QStringLiteral("object %1").arg(i);
        added << qMakePair(fStorage->AddObject(QStringLiteral("item"), -1, data, true), data);
    }
    stop = true;
    flatWriter.join();
    QHash<qint32, QString> stored;
    // Parent 0 lists every item, whatever its parent.
    for (const auto& object : fStorage->GetObjects(QStringLiteral("item"), 0)) {
        stored.insert(object->ID(), object->Data());
    }
    for (const auto& [id, data] : added) {
        EXPECT_EQ(stored.value(id), data) << id;
    }
}

// ---- properties and value conventions -------------------------------------------------------

TEST_F(ObjectsStorage, PropertiesRoundTripByType) {
    const qint32 id = fStorage->AddObject(QStringLiteral("search"), -1, QString(), true);
    fStorage->SetObjectProp(id, QStringLiteral("text"), QStringLiteral("caf\u00e9 \u2603"));
    // A string literal must be stored as text, not as a bool, to which a const char* converts
    // ahead of QString.
    fStorage->SetObjectProp(id, QStringLiteral("literal"), "plain");
    fStorage->SetObjectProp(id, QStringLiteral("int"), -42);
    fStorage->SetObjectProp(id, QStringLiteral("yes"), true);
    fStorage->SetObjectProp(id, QStringLiteral("no"), false);
    fStorage->SetObjectProp(id, QStringLiteral("float"), 2.5);
    fStorage->SetObjectProp(id, QStringLiteral("precise"), 0.1 + 0.2);

    EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("text"), {}),
              QStringLiteral("caf\u00e9 \u2603"));
    EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("literal"), {}), QStringLiteral("plain"));
    // Booleans are stored as "-1" and "0".
    EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("yes"), {}), QStringLiteral("-1"));
    EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("no"), {}), QStringLiteral("0"));
    EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("float"), {}), QStringLiteral("2.5"));
    EXPECT_EQ(fStorage->GetObjectPropInt(id, QStringLiteral("int"), 0), -42);
    EXPECT_TRUE(fStorage->GetObjectPropBool(id, QStringLiteral("yes"), false));
    EXPECT_FALSE(fStorage->GetObjectPropBool(id, QStringLiteral("no"), true));
    // 0.1 + 0.2 is slightly above 0.3. Written with 15 significant digits it becomes "0.3" and
    // reads back equal.
    EXPECT_DOUBLE_EQ(fStorage->GetObjectPropFloat(id, QStringLiteral("precise"), 0), 0.3);
    EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("absent"), QStringLiteral("def")),
              QStringLiteral("def"));
    EXPECT_EQ(fStorage->GetObjectPropInt(id, QStringLiteral("absent"), 7), 7);

    // Writing again replaces the value; a large value is kept whole.
    const QString large(5000, QLatin1Char('z'));
    fStorage->SetObjectProp(id, QStringLiteral("text"), large);
    EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("text"), {}), large);
    // Overwriting keeps a single row, and the 5000 characters come back whole.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM props WHERE name = 'text'")), 1);
}

TEST_F(ObjectsStorage, SetObjectPropUpdatesEveryRowOfThatName) {
    const qint32 id = fStorage->AddObject(QStringLiteral("search"), -1, QString(), true);
    // Two rows with the same name are inserted straight into props. SetObjectProp must rewrite
    // both rather than add a third.
    auto insert = fStorage->SQLLiteDB().Prepare(
        QStringLiteral("INSERT INTO props (object_id, name, value) VALUES (?1, 'dup', ?2)"));
    insert.BindInt(1, id).BindText(2, QStringLiteral("one"));
    insert.Exec();
    insert.BindInt(1, id).BindText(2, QStringLiteral("two"));
    insert.Exec();
    fStorage->SetObjectProp(id, QStringLiteral("dup"), QStringLiteral("new"));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM props WHERE name = 'dup' AND value = 'new'")), 2);
}

TEST_F(ObjectsStorage, FloatsAreWrittenWithAPointWhateverTheLocale) {
    // A default-built QLocale captures the current default so it can be restored.
    const QLocale previous;
    // German uses a comma as the decimal separator, so 1234.5 would become "1234,5" if the locale
    // were followed.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const qint32 id = fStorage->AddObject(QStringLiteral("search"), -1, QString(), true);
    fStorage->SetObjectProp(id, QStringLiteral("f"), 1234.5);
    // Restored before the checks, so later tests run under the previous locale.
    QLocale::setDefault(previous);
    EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("f"), {}), QStringLiteral("1234.5"));
}

// One stored text and what each reader must return for it.
struct TConversionCase {
    const char* Stored;
    int Int;      // read with default 99
    bool Bool;    // read with default false
    bool BoolAlt; // read with default true
    double Float; // read with default -1
};

class StoredValueConversion : public ::testing::TestWithParam<TConversionCase> {};

// Bool is read with both defaults to show which texts fall back to the default and which are
// decided by the text.
TEST_P(StoredValueConversion, ReadsByTheStoredConventions) {
    const TConversionCase& c = GetParam();
    const QString text = QString::fromUtf8(c.Stored);
    EXPECT_EQ(StoreStrToInt(text, 99), c.Int);
    EXPECT_EQ(StoreStrToBool(text, false), c.Bool);
    EXPECT_EQ(StoreStrToBool(text, true), c.BoolAlt);
    EXPECT_DOUBLE_EQ(StoreStrToFloat(text, -1), c.Float);
}

// Any nonzero number reads as true and "0" or "0.0" as false. "TRUE" and "false" are read by name.
// Texts that are not integers give Int 99, and "2,5" reads as 2.5 like "2.5". "yes" and "" give
// each default back.
INSTANTIATE_TEST_SUITE_P(Texts, StoredValueConversion,
                         ::testing::Values(TConversionCase{"-1", -1, true, true, -1.0},
                                           TConversionCase{"0", 0, false, false, 0.0},
                                           TConversionCase{"2", 2, true, true, 2.0},
                                           TConversionCase{"TRUE", 99, true, true, -1.0},
                                           TConversionCase{"false", 99, false, false, -1.0},
                                           TConversionCase{"2,5", 99, true, true, 2.5},
                                           TConversionCase{"2.5", 99, true, true, 2.5},
                                           TConversionCase{"0.0", 99, false, false, 0.0},
                                           TConversionCase{"yes", 99, false, true, -1.0},
                                           TConversionCase{"", 99, false, true, -1.0},
                                           TConversionCase{"1e3", 99, true, true, 1000.0}));

TEST(StoredValueWriting, BooleansAndNumbers) {
    EXPECT_EQ(StoreBoolToStr(true), QStringLiteral("-1"));
    EXPECT_EQ(StoreBoolToStr(false), QStringLiteral("0"));
    EXPECT_EQ(StoreFloatToStr(0.1), QStringLiteral("0.1"));
    // One third keeps 15 significant digits.
    EXPECT_EQ(StoreFloatToStr(1.0 / 3.0), QStringLiteral("0.333333333333333"));
    EXPECT_EQ(StoreIntToStr(-7), QStringLiteral("-7"));
}

TEST_F(ObjectsStorage, TextsReadBackUnEscaped) {
    const qint32 id =
        fStorage->AddObject(QStringLiteral("message"), -1, QStringLiteral("it\u0001s \u0002q\u0002"), true);
    fStorage->SetObjectProp(id, QStringLiteral("body"), QStringLiteral("don\u0001t"));
    EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("body"), {}), QStringLiteral("don't"));
    // Reading restores the quotes from the markers.
    EXPECT_EQ(fStorage->GetObject(QStringLiteral("message"), 0)->Data(), QStringLiteral("it's \"q\""));
}

TEST_F(ObjectsStorage, QuotesInValuesCannotChangeStatements) {
    // The same text serves as type, property name and value. It must round-trip, and the objects
    // table must still exist, so none of it ran as SQL.
    const QString hostile = QStringLiteral("x'); DROP TABLE objects; -- \"");
    const qint32 id = fStorage->AddObject(hostile, -1, hostile, true);
    fStorage->SetObjectProp(id, hostile, hostile);
    EXPECT_EQ(fStorage->GetObjectPropText(id, hostile, {}), hostile);
    EXPECT_EQ(fStorage->GetObject(hostile, 0)->Data(), hostile);
    EXPECT_TRUE(fStorage->SQLLiteDB().TableExists(QStringLiteral("objects")));
}

// Every position of a quote, around the blocks the scan takes at a time, in texts of many lengths.
TEST(StoredText, EscapingFindsAQuoteAtAnyPlace) {
    // Lengths 0 to 20, every position and both quote kinds. Escaping maps ' to U+0001 and " to
    // U+0002, one character each, so the length never changes.
    for (int length = 0; length <= 20; ++length) {
        const QString plain(length, QLatin1Char('a'));
        EXPECT_EQ(EscapeSQL(plain), plain);
        EXPECT_EQ(UnEscapeSQL(plain), plain);
        for (int at = 0; at < length; ++at) {
            for (const QChar quote : {QLatin1Char('\''), QLatin1Char('"')}) {
                QString text = plain;
                text[at] = quote;
                QString expected = plain;
                expected[at] = quote == QLatin1Char('\'') ? QChar(0x0001) : QChar(0x0002);
                EXPECT_EQ(EscapeSQL(text), expected) << length << " " << at;
                EXPECT_EQ(UnEscapeSQL(expected), text) << length << " " << at;
            }
        }
    }
}

// Whole numbers take a shorter way to their text; every value keeps the general format's text.
TEST(StoredText, FloatsKeepTheGeneralFormat) {
    // The list includes signed zero, both sides of 1e15 and the infinities and NaN. With 'g' and
    // 15 digits, 999999999999999 stays fixed while 1e15 and 1e15 + 2 both become "1e+15".
    const double values[] = {0.0,
                             -0.0,
                             1,
                             -1,
                             100,
                             1234.5,
                             0.1,
                             1e-7,
                             1e14,
                             -1e14,
                             999999999999999.0,
                             1e15,
                             -1e15,
                             1e15 + 2,
                             1e300,
                             -2.5e-300,
                             4503599627370496.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const double value : values) {
        EXPECT_EQ(StoreFloatToStr(value), QString::number(value, 'g', 15)) << value;
    }
}

TEST_F(ObjectsStorage, EscapedFlatTableTextRoundTrips) {
    const QString text = QStringLiteral("O'Brien said \"hi\" \u00e9");
    // Escaping swaps characters one for one, so the size is unchanged.
    EXPECT_EQ(EscapeSQL(text).size(), text.size());
    EXPECT_EQ(EscapeSQL(text), QStringLiteral("O\u0001Brien said \u0002hi\u0002 \u00e9"));

    auto insert = fStorage->SQLLiteDB().Prepare(QStringLiteral(
        "INSERT INTO entries (search_id, type, name) VALUES (:pSearchID, 'search_result', :pName)"));
    // The parameter is found whether or not its name carries the colon.
    insert.BindInt(QStringLiteral(":pSearchID"), 5).BindText(QStringLiteral("pName"), EscapeSQL(text));
    insert.Exec();

    auto read =
        fStorage->SQLLiteDB().Prepare(QStringLiteral("SELECT name FROM entries WHERE search_id = ?1"));
    read.BindInt(1, 5);
    ASSERT_TRUE(read.Step());
    // The column is found by name regardless of case. The stored text still holds the markers, not
    // quotes.
    EXPECT_FALSE(read.ColumnText(QStringLiteral("NAME")).contains(QLatin1Char('\''))); // kept escaped on disk
    EXPECT_EQ(UnEscapeSQL(read.ColumnText(QStringLiteral("name"))), text);
}

TEST_F(ObjectsStorage, BlobPropertiesAndExistence) {
    const qint32 id = fStorage->AddObject(QStringLiteral("fav"), -1, QString(), true);
    // The bytes contain a zero, so the length 8 is given explicitly. Reading all 8 back shows the
    // blob is not cut at the zero.
    const QByteArray image("\xff\xd8\x00\x01jpeg", 8);
    auto insert = fStorage->SQLLiteDB().Prepare(
        QStringLiteral("INSERT INTO props (object_id, name, value) VALUES (?1, 'original_image', ?2)"));
    insert.BindInt(1, id).BindBlob(2, image);
    insert.Exec();

    EXPECT_EQ(fStorage->GetObjectPropBlob(id, QStringLiteral("original_image")), image);
    // An absent blob gives an empty optional, not an empty array.
    EXPECT_FALSE(fStorage->GetObjectPropBlob(id, QStringLiteral("resized_image")).has_value());
    EXPECT_TRUE(fStorage->ObjectPropExists(id, QStringLiteral("original_image")));
    EXPECT_FALSE(fStorage->ObjectPropExists(id, QStringLiteral("resized_image")));

    // Any error answers false.
    fStorage->SQLLiteDB().ExecSQL(QStringLiteral("DROP TABLE props"));
    // With props dropped, the lookup fails inside ObjectPropExists, which returns false.
    EXPECT_FALSE(fStorage->ObjectPropExists(id, QStringLiteral("original_image")));
}

// ---- transactions --------------------------------------------------------------------------

TEST_F(ObjectsStorage, OnlyTheOutermostTransactionDecides) {
    fStorage->BeginTransaction();
    const qint32 kept = fStorage->AddObject(QStringLiteral("kept"), -1, QString(), true);
    fStorage->BeginTransaction();
    EXPECT_EQ(fStorage->TransactionLevel(), 2);
    fStorage->AddObject(QStringLiteral("inner"), -1, QString(), true);
    fStorage->Commit();
    // The inner commit only lowers the level. The outer roll back undoes both adds, including
    // "inner".
    fStorage->RollBack();
    EXPECT_EQ(fStorage->TransactionLevel(), 0);
    EXPECT_FALSE(fStorage->ObjectExists(kept));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM objects")), 0);

    fStorage->BeginTransaction();
    fStorage->BeginTransaction();
    fStorage->AddObject(QStringLiteral("inner"), -1, QString(), true);
    fStorage->Commit();
    // The real commit happens at the outermost level, after which the connection is no longer in a
    // transaction.
    fStorage->Commit();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM objects WHERE type = 'inner'")), 1);
    EXPECT_FALSE(fStorage->SQLLiteDB().InTransaction());

    // Unmatched calls at level 0 change nothing.
    fStorage->Commit();
    fStorage->RollBack();
    EXPECT_EQ(fStorage->TransactionLevel(), 0);
}

TEST_F(ObjectsStorage, InnerRollBackUndoesOnlyItsOwnWrites) {
    fStorage->BeginTransaction();
    fStorage->AddObject(QStringLiteral("outer"), -1, QString(), true);
    fStorage->BeginTransaction();
    fStorage->AddObject(QStringLiteral("inner"), -1, QString(), true);
    // The roll back at level 2 reaches back only to where level 2 began, so "outer" survives.
    fStorage->RollBack();
    fStorage->Commit();
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM objects WHERE type = 'outer'")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM objects WHERE type = 'inner'")), 0);
}

TEST_F(ObjectsStorage, TransactionHolderRollsBackUnlessCommitted) {
    {
        // The holder begins a transaction when built. If it ends without Commit it rolls back, so
        // "lost" disappears.
        TObjectsStorageTransaction transaction(*fStorage);
        fStorage->AddObject(QStringLiteral("lost"), -1, QString(), true);
    }
    {
        TObjectsStorageTransaction transaction(*fStorage);
        fStorage->AddObject(QStringLiteral("saved"), -1, QString(), true);
        transaction.Commit();
        // After Commit the holder is inactive, so its destructor does nothing.
        EXPECT_FALSE(transaction.Active());
    }
    EXPECT_EQ(fStorage->TransactionLevel(), 0);
    EXPECT_EQ(fStorage->GetObject(QStringLiteral("lost"), 0), nullptr);
    EXPECT_NE(fStorage->GetObject(QStringLiteral("saved"), 0), nullptr);
}

// A rollback handler runs when the level it was registered at, or one around it, is rolled back,
// and is forgotten when the outermost level commits. Each row: the steps after registering at the
// given level ("B" begin, "C" commit, "R" roll back, until level 0), and whether it ran.
TEST_F(ObjectsStorage, RollBackHandlersRunWhenTheirWritesAreUndone) {
    struct TCase {
        int Level;
        const char* Steps;
        bool Runs;
    };
    // For example, {2, "CR"}: the commit lowers the level to 1, and the roll back at 1 encloses
    // the registration, so the handler runs. {1, "BRC"}: the roll back undoes only level 2, inside
    // the registration level, and the commit then forgets the handler. {1, "CBR"}: the commit ends
    // the outermost level first, so the later roll back finds nothing.
    const TCase cases[] = {
        {1, "R", true},   {1, "C", false},   {2, "CR", true},    {2, "RC", true},
        {2, "CC", false}, {1, "BRC", false}, {1, "BCR", true},   {3, "CCR", true},
        {3, "RCC", true}, {2, "BCRC", true}, {2, "BRCC", false}, {1, "CBR", false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.Steps) + " at level " + std::to_string(test.Level));
        for (int i = 0; i < test.Level; ++i) {
            fStorage->BeginTransaction();
        }
        int runs = 0;
        // Registers at the current level. Runs must be exactly one when expected, so the handler
        // never runs twice.
        fStorage->OnRollBack([&runs] { ++runs; });
        for (const char* step = test.Steps; *step != '\0'; ++step) {
            switch (*step) {
            case 'B':
                fStorage->BeginTransaction();
                break;
            case 'C':
                fStorage->Commit();
                break;
            // Any letter other than B and C rolls back.
            default:
                fStorage->RollBack();
            }
        }
        EXPECT_EQ(fStorage->TransactionLevel(), 0);
        EXPECT_EQ(runs, test.Runs ? 1 : 0);
    }
    // Outside a transaction nothing can be undone later: the handler is dropped.
    int runs = 0;
    fStorage->OnRollBack([&runs] { ++runs; });
    fStorage->BeginTransaction();
    fStorage->RollBack();
    EXPECT_EQ(runs, 0);
}

// Inside a transaction, the properties of an object just added are inserted without looking for
// them first. Whatever else wrote meanwhile, a name is never stored twice for one object.
TEST_F(ObjectsStorage, PropertiesOfANewObjectAreKeptOncePerName) {
    struct TCase {
        const char* Name;
        // Between the first write of "a" and the writes of "a" and "b".
        std::function<void(TObjectsStorage&, qint32)> Between;
        bool OrphanFirst; // a row of "a" is left in the store for the id the object will get
    };
    // Writes a "b" row straight through the connection, so SetObjectProp did not make it.
    const auto rawInsert = [](TObjectsStorage& aStorage, qint32 aID) {
        auto insert = aStorage.SQLLiteDB().Prepare(
            QStringLiteral("INSERT INTO props (object_id, name, value) VALUES (?1, 'b', 'raw')"));
        insert.BindInt(1, aID);
        insert.Exec();
    };
    const TCase cases[] = {
        {"set twice", nullptr, false},
        {"a row of \"b\" added through the handle", rawInsert, false},
        {"an inner level rolled back",
         [](TObjectsStorage& aStorage, qint32 aID) {
             aStorage.BeginTransaction();
             aStorage.SetObjectProp(aID, QStringLiteral("b"), QStringLiteral("gone"));
             aStorage.RollBack();
         },
         false},
        {"the id of an object deleted without its properties", nullptr, true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        if (test.OrphanFirst) {
            // coalesce yields 1 when objects is empty, so the orphan row still gets an id.
            fStorage->SQLLiteDB().ExecSQL(QStringLiteral(
                "INSERT INTO props (object_id, name, value) SELECT coalesce(max(id), 0) + 1, 'a', 'orphan' "
                "FROM objects"));
        }
        // Each case runs in its own outer transaction, so the new object's properties are written
        // inside one.
        TObjectsStorageTransaction transaction(*fStorage);
        const qint32 id = fStorage->AddObject(QStringLiteral("item"), -1, QString(), true);
        fStorage->SetObjectProp(id, QStringLiteral("a"), QStringLiteral("1"));
        if (test.Between) {
            test.Between(*fStorage, id);
        }
        // The second write of "a" and the first of "b" must each leave exactly one row per name,
        // whatever was written in between.
        fStorage->SetObjectProp(id, QStringLiteral("a"), QStringLiteral("2"));
        fStorage->SetObjectProp(id, QStringLiteral("b"), QStringLiteral("3"));
        transaction.Commit();
        EXPECT_EQ(
            Count(QStringLiteral("SELECT count(*) FROM props WHERE object_id = %1 AND name = 'a'").arg(id)),
            1);
        EXPECT_EQ(
            Count(QStringLiteral("SELECT count(*) FROM props WHERE object_id = %1 AND name = 'b'").arg(id)),
            1);
        // Called without a default: the values read back must be the last ones set.
        EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("a")), QStringLiteral("2"));
        EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("b")), QStringLiteral("3"));
    }
}

// A transaction for reading works where no write could (a store opened read-only) and leaves the
// file unlocked for writing once it ends.
TEST_F(ObjectsStorage, AReadingTransactionWorksOnAReadOnlyStore) {
    const qint32 id = fStorage->AddObject(QStringLiteral("search"), -1, QString(), true);
    fStorage->SetObjectProp(id, QStringLiteral("name"), QStringLiteral("kept"));
    {
        // A second storage opens the same file read-only while fStorage stays open.
        TObjectsStorage reader(fFile, 20000, TObjectsStorage::TAccess::ReadOnly);
        // The second argument asks for a reading transaction, which raises the level to 1 even
        // though no write is possible.
        TObjectsStorageTransaction reading(reader, true);
        EXPECT_EQ(reader.TransactionLevel(), 1);
        EXPECT_EQ(reader.GetObjectPropText(id, QStringLiteral("name")), QStringLiteral("kept"));
        reading.Commit();
        EXPECT_EQ(reader.TransactionLevel(), 0);
        EXPECT_FALSE(reader.SQLLiteDB().InTransaction());
    }
    // Runs after the reader's transaction has committed and the reader has been destroyed at the
    // end of the block.
    fStorage->SetObjectProp(id, QStringLiteral("name"), QStringLiteral("changed"));
    EXPECT_EQ(fStorage->GetObjectPropText(id, QStringLiteral("name")), QStringLiteral("changed"));
}

// A write that fails inside a caller's transaction takes back only its own changes; the caller's
// earlier writes and its commit go through.
TEST_F(ObjectsStorage, FailingWriteIsRolledBackWithinItsTransaction) {
    // guard aborts the delete of any object of type "guarded", and boom aborts inserting a
    // property named "boom".
    fStorage->SQLLiteDB().ExecSQL(
        QStringLiteral("CREATE TRIGGER guard BEFORE DELETE ON objects WHEN OLD.type = 'guarded' "
                       "BEGIN SELECT RAISE(ABORT, 'guarded object'); END;"
                       "CREATE TRIGGER boom BEFORE INSERT ON props WHEN NEW.name = 'boom' "
                       "BEGIN SELECT RAISE(ABORT, 'no boom'); END;"));
    // root has two children: "alert", which gets a property, and "guarded".
    const qint32 root = fStorage->AddObject(QStringLiteral("search"), -1, QString(), true);
    const qint32 first = fStorage->AddObject(QStringLiteral("alert"), root, QString(), true);
    fStorage->AddObject(QStringLiteral("guarded"), root, QString(), true);
    fStorage->SetObjectProp(first, QStringLiteral("name"), QStringLiteral("v"));

    fStorage->BeginTransaction();
    const qint32 before = fStorage->AddObject(QStringLiteral("before"), -1, QString(), true);
    try {
        fStorage->DeleteObject(root, true); // removes the root and "alert", then fails on "guarded"
        FAIL() << "the guarded delete went through";
    } catch (const ESQLiteException& e) {
        // The trigger's text comes through in the ESQLiteException message.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("guarded object"))) << e.Message().toStdString();
    }
    try {
        fStorage->SetObjectProp(before, QStringLiteral("boom"), QStringLiteral("x"));
        FAIL() << "the refused insert went through";
    } catch (const ESQLiteException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no boom"))) << e.Message().toStdString();
    }
    // Neither failure ended the caller's transaction; it is still at level 1.
    EXPECT_EQ(fStorage->TransactionLevel(), 1);
    fStorage->Commit();

    // The partial recursive delete was undone, so root, first and its property are back. before,
    // written earlier in the same transaction, was kept.
    EXPECT_TRUE(fStorage->ObjectExists(root));
    EXPECT_TRUE(fStorage->ObjectExists(first));
    EXPECT_TRUE(fStorage->ObjectPropExists(first, QStringLiteral("name")));
    EXPECT_TRUE(fStorage->ObjectExists(before));
    EXPECT_FALSE(fStorage->SQLLiteDB().InTransaction());
}

// Thread A's transaction must not take thread B's write with it when A rolls back.
TEST_F(ObjectsStorage, AnotherThreadsWriteWaitsForTheTransactionAndSurvivesItsRollBack) {
    std::atomic<bool> aBegan{false};
    std::atomic<bool> bWriting{false};
    std::atomic<bool> bDone{false};
    // A opens a transaction and adds an object. It waits until B starts writing, waits 100 ms
    // more, then checks that B is still blocked and rolls back.
    std::thread a([&] {
        fStorage->BeginTransaction();
        fStorage->AddObject(QStringLiteral("from_a"), -1, QString(), true);
        aBegan = true;
        while (!bWriting.load()) {
            std::this_thread::yield();
        }
        // Give B time to reach the store; whatever the timing, B cannot write inside A's transaction.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // B's AddObject must still be waiting while A's transaction is open.
        EXPECT_FALSE(bDone.load());
        fStorage->RollBack();
    });
    std::thread b([&] {
        while (!aBegan.load()) {
            std::this_thread::yield();
        }
        // Commit and RollBack of a thread without a transaction do nothing to A's.
        fStorage->RollBack();
        fStorage->Commit();
        // From B the level reads 1, which is A's level, while InTransaction is false for B: the
        // level is shared and InTransaction belongs to the thread.
        EXPECT_EQ(fStorage->TransactionLevel(), 1);
        EXPECT_FALSE(fStorage->InTransaction());
        bWriting = true;
        fStorage->AddObject(QStringLiteral("from_b"), -1, QString(), true);
        bDone = true;
    });
    a.join();
    b.join();
    // from_a went with A's roll back; from_b, written afterwards, stays.
    EXPECT_EQ(fStorage->TransactionLevel(), 0);
    EXPECT_EQ(fStorage->GetObject(QStringLiteral("from_a"), 0), nullptr);
    EXPECT_NE(fStorage->GetObject(QStringLiteral("from_b"), 0), nullptr);
}

TEST_F(ObjectsStorage, TheUiThreadWaitingForATransactionRunsTheHoldersBlockingCall) {
    // A worker inside its transaction asks the UI thread for something and waits; the UI thread,
    // meanwhile waiting to write, must still run that call, or neither would ever go on.
    std::atomic<bool> began{false};
    std::atomic<bool> ranOnUi{false};
    std::thread worker([&] {
        TObjectsStorageTransaction transaction(*fStorage);
        fStorage->AddObject(QStringLiteral("from_worker"), -1, QString(), true);
        began = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Runs the lambda on the UI thread and waits for it, recording whether it really ran
        // there.
        Synch().SynchronizeBlocking([&ranOnUi] { ranOnUi = IsUiThread(); });
        transaction.Commit();
    });
    while (!began.load()) {
        std::this_thread::yield();
    }
    // The test's main thread must be the UI thread, or the waiting described above would not
    // arise.
    ASSERT_TRUE(IsUiThread());
    // Blocks until the worker commits, and must serve the worker's call meanwhile.
    fStorage->AddObject(QStringLiteral("from_ui"), -1, QString(), true);
    worker.join();
    EXPECT_TRUE(ranOnUi);
    EXPECT_EQ(fStorage->TransactionLevel(), 0);
    EXPECT_NE(fStorage->GetObject(QStringLiteral("from_worker"), 0), nullptr);
    EXPECT_NE(fStorage->GetObject(QStringLiteral("from_ui"), 0), nullptr);
}

TEST_F(ObjectsStorage, NestedTransactionsOnManyThreadsLoseNoWrites) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 60;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread uses its own type, so its objects can be counted apart from the other
        // threads'.
        threads.emplace_back([this, t] {
            const QString type = QStringLiteral("thread_%1").arg(t);
            for (int i = 0; i < kRounds; ++i) {
                TObjectsStorageTransaction outer(*fStorage);
                const qint32 id = fStorage->AddObject(type, -1, QString::number(i), true);
                {
                    TObjectsStorageTransaction inner(*fStorage);
                    // Committed inside the outer level, so it stands or falls with the outer one.
                    fStorage->SetObjectProp(id, QStringLiteral("round"), i);
                    inner.Commit();
                }
                {
                    // The holder ends without Commit, so the "dropped" property is rolled back
                    // every round.
                    TObjectsStorageTransaction dropped(*fStorage);
                    fStorage->SetObjectProp(id, QStringLiteral("dropped"), true);
                } // rolled back
                // Rounds 0, 4, ..., 56 are rolled back: 15 of the 60, leaving 45 objects, which is
                // kRounds - kRounds / 4.
                if (i % 4 != 0) {
                    outer.Commit();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(fStorage->TransactionLevel(), 0);
    for (int t = 0; t < kThreads; ++t) {
        const TDBObjects objects = fStorage->GetObjects(QStringLiteral("thread_%1").arg(t), 0);
        EXPECT_EQ(int(objects.size()), kRounds - kRounds / 4) << t;
        for (const auto& object : objects) {
            // Each kept object's "round" property equals its data, so the inner write survived the
            // outer commit.
            EXPECT_EQ(fStorage->GetObjectPropInt(object->ID(), QStringLiteral("round"), -1),
                      object->Data().toInt());
            EXPECT_FALSE(fStorage->ObjectPropExists(object->ID(), QStringLiteral("dropped")));
        }
    }
    // No "dropped" row is left from any thread.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM props WHERE name = 'dropped'")), 0);
}

} // namespace
