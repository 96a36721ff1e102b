// Opening store files left by older versions: which upgrade steps run, in which order, what they
// change, and that a failed upgrade leaves the file as it was.
#include "StoreTestSupport.h"
#include "uObjectsStorage.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace storetest;

namespace {

// The final layout that every upgrade path must reach. Tests compare a sorted copy of this list
// with the sorted column names of "entries", so only the twenty names matter and their order here
// carries no meaning.
const QStringList kCurrentEntriesColumns = {
    QStringLiteral("search_id"),     QStringLiteral("type"),        QStringLiteral("site"),
    QStringLiteral("search_url"),    QStringLiteral("date_str"),    QStringLiteral("name"),
    QStringLiteral("price"),         QStringLiteral("location"),    QStringLiteral("category"),
    QStringLiteral("link"),          QStringLiteral("has_image"),   QStringLiteral("visited"),
    QStringLiteral("new"),           QStringLiteral("location_id"), QStringLiteral("description"),
    QStringLiteral("replied"),       QStringLiteral("image_url"),   QStringLiteral("original_image"),
    QStringLiteral("resized_image"), QStringLiteral("props")};

// Hashes the whole file with SHA-256 so a test can show the bytes were left untouched. A file that
// cannot be opened yields an empty array, which compares equal to any other failed read.
QByteArray FileDigest(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// One row of the upgrade table. Name labels the test in reports, Layout is what BuildLegacyStore
// writes, and ExpectedSteps is the exact ordered list that UpgradeSteps must return.
struct TUpgradeCase {
    const char* Name;
    TLegacyLayout Layout;
    QList<int> ExpectedSteps;
};

// Test reports name the case instead of dumping its bytes.
void PrintTo(const TUpgradeCase& aCase, std::ostream* aOut) {
    *aOut << aCase.Name;
}

// fDir is declared before fFile and members are initialised in that order, so fFile is taken from
// a directory that already exists. Each test gets a directory of its own.
class ObjectsStorageUpgrade : public ::testing::TestWithParam<TUpgradeCase> {
protected:
    QTemporaryDir fDir;
    QString fFile = fDir.filePath(QStringLiteral("object_storage.cur"));
};

TEST_P(ObjectsStorageUpgrade, RunsExactlyTheStepsOfTheStoredVersion) {
    const TUpgradeCase& c = GetParam();
    BuildLegacyStore(fFile, c.Layout);
    // An unversioned layout has no Versions, and that counts here as no rows at all.
    QStringList rowsBefore = c.Layout.Versions.value_or(QStringList());

    QList<int> steps;
    {
        // The end of the block destroys the storage before the file is opened directly below.
        TObjectsStorage storage(fFile, 5000);
        steps = storage.UpgradeSteps();
    }
    EXPECT_EQ(steps, c.ExpectedSteps);

    TSQLiteDatabase db(fFile);
    // One version row is added exactly when a step ran.
    QStringList expectedRows = rowsBefore;
    // Example: "CurrentWithoutCampaignName" starts with {"12.61"}, runs step 1042 and must end
    // with {"12.61", "12.61"}. "PaddedComparison" runs nothing and keeps its two rows.
    if (!c.ExpectedSteps.isEmpty()) {
        expectedRows << QStringLiteral("12.61");
    }
    EXPECT_EQ(VersionRows(db), expectedRows);

    // Whatever ran, the file now has the current layout and still holds its data.
    QStringList columns = db.ColumnNames(QStringLiteral("entries"));
    // The order of ColumnNames depends on how the table was built, so both sides are sorted.
    columns.sort();
    QStringList expectedColumns = kCurrentEntriesColumns;
    expectedColumns.sort();
    EXPECT_EQ(columns, expectedColumns);
    EXPECT_TRUE(
        db.ColumnNames(QStringLiteral("email_reply_history")).contains(QStringLiteral("campaign_name")));
    EXPECT_TRUE(db.TableExists(QStringLiteral("auto_reply")));
    EXPECT_TRUE(db.TableExists(QStringLiteral("proxies")));
    for (const char* index :
         {"idx_props_object_id", "idx_props_name", "idx_entries_search_id", "idx_entries_type"}) {
        EXPECT_TRUE(db.IndexExists(QString::fromLatin1(index))) << index;
    }
    // Exactly one 'kept' row must remain in objects, so no step may drop or duplicate existing
    // data.
    EXPECT_EQ(ScalarInt(db, QStringLiteral("SELECT count(*) FROM objects WHERE data = 'kept'")), 1);

    // A second opening finds nothing to do.
    TObjectsStorage again(fFile, 5000);
    EXPECT_TRUE(again.UpgradeSteps().isEmpty());
    EXPECT_EQ(VersionRows(db), expectedRows);
}

// Builds a layout with the given version rows and stored number, as in Versioned({"7.00", "6.50"},
// 700).
TLegacyLayout Versioned(const QStringList& aRows, int aNumber) {
    TLegacyLayout layout;
    layout.Versions = aRows;
    layout.VersionNumber = aNumber;
    return layout;
}

// Each argument overwrites its field, so passing {} leaves that field unset rather than keeping
// the value aLayout had.
TLegacyLayout With(TLegacyLayout aLayout, std::optional<bool> aProxies, std::optional<bool> aAutoReply,
                   std::optional<bool> aCampaignName) {
    aLayout.HasProxies = aProxies;
    aLayout.HasAutoReply = aAutoReply;
    aLayout.HasCampaignName = aCampaignName;
    return aLayout;
}

// A default layout: Versions stays unset, so no version rows are written.
const TLegacyLayout kUnversioned{};

// The name generator turns each Name into the test's name, so names must stay unique and valid as
// identifiers. From 10.41, steps 1042, 1045, 1062, 1080 and 1215 run, and with proxies and auto
// reply already present, 1045 and 1062 drop out. At 12.61, missing proxies and auto reply bring
// back 1045 and 1062, and a missing campaign_name brings back 1042.
INSTANTIATE_TEST_SUITE_P(
    StoredVersions, ObjectsStorageUpgrade,
    ::testing::Values(
        TUpgradeCase{"Current", Versioned({QStringLiteral("12.61")}, 1261), {}},
        // Padded to ten characters before comparing: "9.99" would win an unpadded comparison.
        TUpgradeCase{
            "PaddedComparison", Versioned({QStringLiteral("9.99"), QStringLiteral("12.61")}, 1261), {}},
        TUpgradeCase{"CurrentWithoutProxiesAndAutoReply",
                     With(Versioned({QStringLiteral("12.61")}, 1261), false, false, {}),
                     {1045, 1062}},
        TUpgradeCase{"CurrentWithoutCampaignName",
                     With(Versioned({QStringLiteral("12.61")}, 1261), {}, {}, false),
                     {1042}},
        TUpgradeCase{"NoGlobalProps", kUnversioned, {}},
        TUpgradeCase{
            "NoGlobalPropsWithoutForcedTables", With(kUnversioned, false, false, false), {1042, 1045, 1062}},
        TUpgradeCase{
            "Version1041", Versioned({QStringLiteral("10.41")}, 1041), {1042, 1045, 1062, 1080, 1215}},
        TUpgradeCase{"Version1041WithProxiesAndAutoReply",
                     With(Versioned({QStringLiteral("10.41")}, 1041), true, true, {}),
                     {1042, 1080, 1215}},
        TUpgradeCase{"Version736",
                     Versioned({QStringLiteral("7.36")}, 736),
                     {800, 826, 883, 1042, 1045, 1062, 1080, 1215}},
        TUpgradeCase{"Version700",
                     Versioned({QStringLiteral("7.00"), QStringLiteral("6.50")}, 700),
                     {736, 800, 826, 883, 1042, 1045, 1062, 1080, 1215}}),
    [](const ::testing::TestParamInfo<TUpgradeCase>& aInfo) { return std::string(aInfo.param.Name); });

TEST(ObjectsStorageUpgradeColumns, AColumnAlreadyThereIsKeptAndTheStoreOpens) {
    // Stores whose version rows say less than their columns: the rows were lost, or a step's column
    // came with the file. Adding such a column again would fail and leave the store unopenable.
    struct TCase {
        const char* Name;
        TLegacyLayout Layout;
        const char* ExtraColumns;
        QList<int> ExpectedSteps;
    };
    // In the second case both columns already exist, yet all five steps from 10.41 are still
    // reported. A step therefore counts as run even when its column was kept rather than added.
    const TCase cases[] = {
        {"NoGlobalPropsButDescription", kUnversioned, "ALTER TABLE entries ADD COLUMN description TEXT;", {}},
        {"Version1041WithSearchUrlAndCampaignName",
         Versioned({QStringLiteral("10.41")}, 1041),
         "ALTER TABLE entries ADD COLUMN search_url TEXT;"
         "ALTER TABLE email_reply_history ADD COLUMN campaign_name TEXT;",
         {1042, 1045, 1062, 1080, 1215}},
    };
    for (const TCase& c : cases) {
        // Labels every failure inside this iteration with the case name.
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("object_storage.cur"));
        BuildLegacyStore(file, c.Layout);
        // The temporary connection adds the extra columns and closes before the storage opens the
        // file.
        TSQLiteDatabase(file).ExecSQL(QString::fromLatin1(c.ExtraColumns));

        QList<int> steps;
        // A throw here fails the test and stops the remaining cases.
        ASSERT_NO_THROW({
            TObjectsStorage storage(file, 5000);
            steps = storage.UpgradeSteps();
        });
        EXPECT_EQ(steps, c.ExpectedSteps);
        TSQLiteDatabase db(file);
        QStringList columns = db.ColumnNames(QStringLiteral("entries"));
        columns.sort();
        QStringList expected = kCurrentEntriesColumns;
        expected.sort();
        EXPECT_EQ(columns, expected);
        EXPECT_EQ(ScalarInt(db, QStringLiteral("SELECT count(*) FROM objects WHERE data = 'kept'")), 1);
    }
}

class ObjectsStorageUpgradeFailure : public ::testing::Test {
protected:
    QTemporaryDir fDir;
    QString fFile = fDir.filePath(QStringLiteral("object_storage.cur"));
};

TEST_F(ObjectsStorageUpgradeFailure, FailedStepLeavesNothingOfTheUpgrade) {
    // No entries table: "global_props" is made, then adding "description" fails.
    TLegacyLayout layout;
    layout.HasEntries = false;
    BuildLegacyStore(fFile, layout);

    // The storage is built inside EXPECT_THROW, so the constructor itself must throw.
    EXPECT_THROW(TObjectsStorage(fFile, 5000), ESQLiteException);

    TSQLiteDatabase db(fFile);
    // No global_props after the throw shows that the work done before the failing step was rolled
    // back.
    EXPECT_FALSE(db.TableExists(QStringLiteral("global_props")));
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(ObjectsStorageUpgradeFailure, FileThatIsNoDatabaseIsRefusedUnchanged) {
    {
        QFile file(fFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Writes 4096 bytes of 'x'. The block closes the file before the digest is taken.
        file.write(QByteArray(4096, 'x'));
    }
    const QByteArray before = FileDigest(fFile);
    try {
        TObjectsStorage storage(fFile, 5000);
        // Reached only if opening succeeded.
        FAIL() << "a file that is no database opened";
    } catch (const ESQLiteException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not a database"))) << e.Message().toStdString();
    }
    // The refused file must hold exactly the bytes it had before.
    EXPECT_EQ(FileDigest(fFile), before);
}

TEST_F(ObjectsStorageUpgradeFailure, UnreadableVersionIsRefused) {
    // "twelve" cannot be read as a version, even though the stored number 1261 is current.
    BuildLegacyStore(fFile, Versioned({QStringLiteral("twelve")}, 1261));
    try {
        TObjectsStorage storage(fFile, 5000);
        FAIL() << "an unreadable version opened";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("twelve"))) << e.Message().toStdString();
    }
    TSQLiteDatabase db(fFile);
    // The row is left as it was and no new version row is added.
    EXPECT_EQ(VersionRows(db), QStringList{QStringLiteral("twelve")});
}

TEST(ObjectsStorageTemplate, ShippedTemplateOpensWithoutChange) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("object_storage.cur"));
    CopyTemplateStore(file);
    const QByteArray before = FileDigest(file);
    {
        TObjectsStorage storage(file, 5000);
        EXPECT_TRUE(storage.UpgradeSteps().isEmpty());
    }
    // The same digest shows that opening the shipped template writes nothing, not even a version
    // row.
    EXPECT_EQ(FileDigest(file), before);
    TSQLiteDatabase db(file);
    EXPECT_EQ(VersionRows(db), QStringList{QStringLiteral("12.61")});
    QStringList columns = db.ColumnNames(QStringLiteral("entries"));
    columns.sort();
    QStringList expected = kCurrentEntriesColumns;
    expected.sort();
    EXPECT_EQ(columns, expected);
}

} // namespace
