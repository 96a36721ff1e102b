// The data folder: where it is, first-start seeding from the templates, the store and backup
// names from the command line, and the backup copy around opening the store.
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "uDataFolder.h"
#include "uObjectsStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace storetest;

namespace {

// ASSERT in a void helper ends only this helper on failure, not the calling test.
void WriteFile(const QString& aFileName, const QByteArray& aContent) {
    QFile file(aFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(aContent);
}

// A file that cannot be opened reads as empty, so a missing file compares unequal to any content
// that is not empty.
QByteArray ReadFile(const QString& aFileName) {
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DataFolder, IsTheProductFolderInTheUsersDataFolder) {
    // The expected folder is XDG_DATA_HOME followed by the product folder and a closing slash.
    const QString expected = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quorvane/");
    EXPECT_EQ(GetDataFolder(), expected);
}

TEST(DataFolder, InstalledTemplatesAreFoundFromTheProgramsFolder) {
    // A program in the build tree finds the templates the build made.
    EXPECT_EQ(InstalledTemplatesFolder(),
              QDir::cleanPath(QStringLiteral(QV_BUILD_DIR "/data")) + QLatin1Char('/'));
}

class DataFolderSeeding : public ::testing::Test {
protected:
    // Each template gets the content "template <name>", so a copy can be matched to its source and
    // told apart from the user's own file.
    void SetUp() override {
        QDir().mkpath(fTemplates);
        for (const QString& name : DataFolderTemplateFiles()) {
            WriteFile(fTemplates + name, "template " + name.toUtf8());
        }
    }
    QTemporaryDir fDir;
    // These paths are built from fDir, which must stay declared above them so that it is
    // constructed first.
    QString fTemplates = fDir.filePath(QStringLiteral("templates/"));
    QString fData = fDir.filePath(QStringLiteral("home/Quorvane/"));
};

// An existing file in the data folder is not overwritten; only the files that are absent are
// copied.
TEST_F(DataFolderSeeding, CopiesMissingFilesAndKeepsTheUsersOwn) {
    QDir().mkpath(fData);
    WriteFile(fData + QStringLiteral("Places.cur"), "the user's places");

    SeedDataFolder(fData, fTemplates);

    EXPECT_EQ(ReadFile(fData + QStringLiteral("Places.cur")), QByteArray("the user's places"));
    for (const QString& name : DataFolderTemplateFiles()) {
        if (name != QStringLiteral("Places.cur")) {
            EXPECT_EQ(ReadFile(fData + name), "template " + name.toUtf8()) << name.toStdString();
        }
    }
    // Exactly one file per template name is left, so seeding adds nothing else.
    EXPECT_EQ(QDir(fData).entryList(QDir::Files).size(), DataFolderTemplateFiles().size()); // no leftovers
}

// A missing template raises an Exception whose message names the file in quotes and the templates
// folder. The other templates are still copied first.
TEST_F(DataFolderSeeding, MissingTemplateIsNamedAfterTheOthersAreCopied) {
    QFile::remove(fTemplates + QStringLiteral("ZIPCodes.cur"));
    try {
        SeedDataFolder(fData, fTemplates);
        FAIL() << "a missing template went unnoticed";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"ZIPCodes.cur\""))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(fTemplates)) << e.Message().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(fData + QStringLiteral("object_storage.cur")));
    EXPECT_FALSE(QFileInfo::exists(fData + QStringLiteral("ZIPCodes.cur")));

    // Not needed once the user has the file.
    WriteFile(fData + QStringLiteral("ZIPCodes.cur"), "own");
    // A template is needed only for a file that the data folder lacks.
    EXPECT_NO_THROW(SeedDataFolder(fData, fTemplates));
}

TEST(DataFolderSeedingTemplate, SeededStoreOpensUnchanged) {
    QTemporaryDir dir;
    const QString templates = dir.filePath(QStringLiteral("templates/"));
    QDir().mkpath(templates);
    CopyTemplateStore(templates + QStringLiteral("object_storage.cur"));
    for (const QString& name : DataFolderTemplateFiles()) {
        if (!QFileInfo::exists(templates + name)) {
            WriteFile(templates + name, "x");
        }
    }
    const QString data = dir.filePath(QStringLiteral("data/"));
    SeedDataFolder(data, templates);
    TObjectsStorage storage(data + QStringLiteral("object_storage.cur"));
    EXPECT_TRUE(storage.UpgradeSteps().isEmpty());
}

struct TNamesCase {
    const char* Name;
    QStringList CommandLine;
    QString Store;
    QString Backup;
};

class StoreFileNames : public ::testing::TestWithParam<TNamesCase> {};

TEST_P(StoreFileNames, ResolveAgainstTheDataFolder) {
    const TNamesCase& c = GetParam();
    // The lambda is called at once, so the guard sets the command line only for the lookup and
    // restores it before the checks.
    const TStoreFileNames names = [&c] {
        const TCommandLineGuard guard(c.CommandLine);
        return GetStoreFileNames(QStringLiteral("/data/Quorvane/"));
    }();
    EXPECT_EQ(names.StoreFile, c.Store);
    EXPECT_EQ(names.BackupFile, c.Backup);
}

// "dataFile" is matched case-insensitively and takes the next argument as the store name. Relative
// names resolve against the data folder and absolute ones stand as given. The backup is the store
// name plus ".tmp", except for the default store, whose backup is object_storage.tmp. Other
// arguments such as --logLevel are ignored.
INSTANTIATE_TEST_SUITE_P(
    Values, StoreFileNames,
    ::testing::Values(TNamesCase{"Default",
                                 {QStringLiteral("--logLevel=1")},
                                 QStringLiteral("/data/Quorvane/object_storage.cur"),
                                 QStringLiteral("/data/Quorvane/object_storage.tmp")},
                      TNamesCase{"Relative",
                                 {QStringLiteral("dataFile"), QStringLiteral("Other.DB")},
                                 QStringLiteral("/data/Quorvane/Other.DB"),
                                 QStringLiteral("/data/Quorvane/Other.DB.tmp")},
                      TNamesCase{"Absolute",
                                 {QStringLiteral("--logLevel=1"), QStringLiteral("DATAFILE"),
                                  QStringLiteral("/Tmp/My Store.cur")},
                                 QStringLiteral("/Tmp/My Store.cur"),
                                 QStringLiteral("/Tmp/My Store.cur.tmp")}),
    [](const ::testing::TestParamInfo<TNamesCase>& aInfo) { return std::string(aInfo.param.Name); });

class StoreBackup : public ::testing::Test {
protected:
    QTemporaryDir fDir;
    TStoreFileNames fNames = ResolveStoreFileNames(fDir.path(), QStringLiteral("object_storage.cur"),
                                                   QStringLiteral("object_storage.tmp"));
};

// The backup is copied into place only when no store exists, and the call returns true. With a
// store present it returns false and leaves the store's content as it was.
TEST_F(StoreBackup, OnlyTheBackupPresentBecomesTheStore) {
    CopyTemplateStore(fNames.BackupFile);
    EXPECT_TRUE(RestoreStoreFromBackup(fNames));
    EXPECT_EQ(ReadFile(fNames.StoreFile), ReadFile(fNames.BackupFile));
    // Never over an existing store.
    WriteFile(fNames.StoreFile, "newer");
    EXPECT_FALSE(RestoreStoreFromBackup(fNames));
    EXPECT_EQ(ReadFile(fNames.StoreFile), QByteArray("newer"));
}

// The object is added after opening, and the refreshed backup must hold it, replacing the stale
// content.
TEST_F(StoreBackup, RefreshedBackupHoldsTheStoreAsOpened) {
    CopyTemplateStore(fNames.StoreFile);
    WriteFile(fNames.BackupFile, "stale");
    TObjectsStorage storage(fNames.StoreFile);
    storage.AddObject(QStringLiteral("search"), -1, QStringLiteral("mine"), true);
    RefreshStoreBackup(fNames, storage.SQLLiteDB());

    // No ".part" file may be left next to the backup after the refresh.
    EXPECT_FALSE(QFileInfo::exists(fNames.BackupFile + QStringLiteral(".part")));
    TObjectsStorage backup(fNames.BackupFile);
    const TDBObjectPtr search = backup.GetObject(QStringLiteral("search"), 0);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->Data(), QStringLiteral("mine"));
}

// 2048 bytes of 'x' cannot be read as a store, and a stale journal sits beside it.
TEST_F(StoreBackup, BrokenStoreIsSetAsideAndReplacedByTheBackup) {
    WriteFile(fNames.StoreFile, QByteArray(2048, 'x'));
    WriteFile(fNames.StoreFile + QStringLiteral("-journal"), "stale journal");
    CopyTemplateStore(fNames.BackupFile);

    EXPECT_TRUE(ReplaceBrokenStoreWithBackup(fNames));

    // Leaving the journal under the store's name could let it be applied to the store brought in
    // from the backup, so it must be gone.
    EXPECT_FALSE(QFileInfo::exists(fNames.StoreFile + QStringLiteral("-journal")));
    const QStringList aside =
        QDir(fDir.path()).entryList({QStringLiteral("object_storage.cur.broken-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 2) << aside.join(QLatin1Char(' ')).toStdString(); // the file and its journal
    TObjectsStorage storage(fNames.StoreFile);
    EXPECT_TRUE(storage.UpgradeSteps().isEmpty());
}

TEST_F(StoreBackup, WithoutAUsableBackupTheEmptyBackupIsDeleted) {
    WriteFile(fNames.StoreFile, QByteArray(2048, 'x'));
    WriteFile(fNames.BackupFile, QByteArray());
    // With an empty backup the call returns false. The empty backup is deleted, and the broken
    // file no longer sits under the store's name either.
    EXPECT_FALSE(ReplaceBrokenStoreWithBackup(fNames));
    EXPECT_FALSE(QFileInfo::exists(fNames.BackupFile));
    EXPECT_FALSE(QFileInfo::exists(fNames.StoreFile));
}

} // namespace
