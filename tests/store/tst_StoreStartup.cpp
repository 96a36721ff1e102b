// The store's start against real files: a store damaged inside its pages, a store locked by a second
// process (the sqlite3 program), a data folder that cannot be written, files that are no store at
// all, and what becomes of the backup copy in each case.
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "uDataFolder.h"
#include "uObjectsStorage.h"
#include "uStoreStartup.h"
#include "uUiHooks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <ostream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace storetest;

// Readable test output; the same definition as the other core tests use.
inline void PrintTo(const QString& aText, std::ostream* aOut) {
    *aOut << '"' << aText.toStdString() << '"';
}

namespace {

const QString kBrokenStoreWarning = QStringLiteral(
    "The file that stores your search information appears to be broken. Trying to reload from the latest "
    "backup.");
const QString kNoBackupWarning =
    QStringLiteral("No backup was found. Please reinstall the program to fix the broken files.");

// The windows as the store's start meets them: only warnings are expected, and recorded.
class TRecordedNotices : public IUiHooks {
public:
    void ShowWarning(const QString& aText) override { Warnings << aText; }
    void ShowInformation(const QString& aText) override { Unexpected << aText; }
    void ShowError(const QString& aText) override { Unexpected << aText; }
    bool Confirm(const QString& aText) override {
        Unexpected << aText;
        return false;
    }
    void BusyExecute(bool, bool, TOnCancelled) override {}
    void BusyReportProgress(double) override {}
    void BusyFinish() override {}
    bool BusyVisible() const override { return false; }
    bool HasBusyDialog() const override { return false; }
    void ShowErrorWindow(const QString& aMessage, const QString&) override { Unexpected << aMessage; }
    void ShowExceptionWindow(const QString& aMessage, const QString&) override { Unexpected << aMessage; }
    IMainWindowState* MainWindow() const override { return nullptr; }

    QStringList Warnings;
    QStringList Unexpected;
};

std::string Digest(const QString& aFileName) {
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString()
               : std::string();
}

void WriteBytes(const QString& aFileName, const QByteArray& aBytes, qint64 aOffset = 0) {
    QFile file(aFileName);
    ASSERT_TRUE(file.open(aOffset == 0 ? QIODevice::WriteOnly : QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(aOffset));
    ASSERT_EQ(file.write(aBytes), aBytes.size());
}

// A store holding one search whose data is aSearch, and enough properties to fill many pages.
void MakeStore(const QString& aFileName, const QString& aSearch) {
    CopyTemplateStore(aFileName);
    TObjectsStorage storage(aFileName);
    TObjectsStorageTransaction transaction(storage);
    const qint32 id = storage.AddObject(QStringLiteral("search"), -1, aSearch, true);
    for (int i = 0; i < 400; ++i) {
        storage.SetObjectProp(id, QStringLiteral("p%1").arg(i), QString(200, QLatin1Char('a' + i % 26)));
    }
    transaction.Commit();
}

QString SearchOf(TObjectsStorage& aStorage) {
    const TDBObjectPtr search = aStorage.GetObject(QStringLiteral("search"), 0);
    return search ? search->Data() : QString();
}

// Overwrites the first bytes of the root page of aTable: the file header and the schema stay
// readable, so the store opens, but the table's pages are damaged.
void DamageTable(const QString& aFileName, const QString& aTable) {
    qint64 pageSize = 0;
    qint64 rootPage = 0;
    {
        TSQLiteDatabase db(aFileName);
        pageSize = ScalarInt(db, QStringLiteral("PRAGMA page_size"));
        auto query = db.Prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?1"));
        query.BindText(1, aTable);
        ASSERT_TRUE(query.Step());
        rootPage = query.ColumnInt(0);
    }
    ASSERT_GT(rootPage, 1);
    WriteBytes(aFileName, QByteArray(64, '\xFF'), (rootPage - 1) * pageSize);
}

// Runs aWork on a thread of its own without the rights that let root write anywhere, so folder
// permissions stop it as they stop any user (tests may run as root). Others run it as it is.
void RunWithFolderPermissionsEnforced(const std::function<void()>& aWork) {
    if (::geteuid() != 0) {
        aWork();
        return;
    }
    bool dropped = false;
    std::exception_ptr error;
    std::thread thread([&] {
        // Capabilities belong to each thread: only this one loses them, for good.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0) {
            return;
        }
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            data[capability / 32].effective &= ~(1u << (capability % 32));
            data[capability / 32].permitted &= ~(1u << (capability % 32));
        }
        if (::syscall(SYS_capset, &header, data) != 0) {
            return;
        }
        dropped = true;
        try {
            aWork();
        } catch (...) {
            error = std::current_exception();
        }
    });
    thread.join();
    ASSERT_TRUE(dropped) << "could not give up root's file rights on a test thread";
    if (error) {
        std::rethrow_exception(error);
    }
}

class StoreStartup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(fFolder)); }

    // Files named like the store but not the store or its backup (a broken store set aside, a part copy).
    QStringList Leftovers() const {
        QStringList names = QDir(fFolder).entryList({QStringLiteral("object_storage.*")}, QDir::Files);
        names.removeAll(QStringLiteral("object_storage.cur"));
        names.removeAll(QStringLiteral("object_storage.tmp"));
        names.removeAll(QStringLiteral("object_storage.cur-journal")); // a lock holder's journal
        return names;
    }
    // The message of the error OpenStoreAtStart raised; empty when it opened.
    QString OpenError(int aBusyTimeoutMs = 5000) {
        try {
            OpenStoreAtStart(fNames, fNotices, aBusyTimeoutMs);
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }

    QTemporaryDir fDir;
    QString fFolder = fDir.filePath(QStringLiteral("Quorvane"));
    TStoreFileNames fNames = ResolveStoreFileNames(fFolder, QStringLiteral("object_storage.cur"),
                                                   QStringLiteral("object_storage.tmp"));
    TRecordedNotices fNotices;
};

TEST_F(StoreStartup, ASoundStoreOpensAndBecomesTheBackup) {
    MakeStore(fNames.StoreFile, QStringLiteral("current"));
    MakeStore(fNames.BackupFile, QStringLiteral("last good"));
    const auto storage = OpenStoreAtStart(fNames, fNotices);
    EXPECT_EQ(SearchOf(*storage), QStringLiteral("current"));
    TObjectsStorage backup(fNames.BackupFile);
    EXPECT_EQ(SearchOf(backup), QStringLiteral("current"));
    EXPECT_TRUE(fNotices.Warnings.isEmpty());
    EXPECT_TRUE(fNotices.Unexpected.isEmpty());
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST_F(StoreStartup, AStoreDamagedInsideItsPagesKeepsTheLastGoodBackup) {
    MakeStore(fNames.StoreFile, QStringLiteral("current"));
    MakeStore(fNames.BackupFile, QStringLiteral("last good"));
    DamageTable(fNames.StoreFile, QStringLiteral("props"));
    const std::string backupBefore = Digest(fNames.BackupFile);
    const TLogCapture log;

    const auto storage = OpenStoreAtStart(fNames, fNotices);

    // The damaged store is still the user's to work with; the backup is not replaced by it.
    EXPECT_EQ(SearchOf(*storage), QStringLiteral("current"));
    EXPECT_EQ(Digest(fNames.BackupFile), backupBefore);
    ASSERT_EQ(fNotices.Warnings.size(), 1);
    const QString warning = fNotices.Warnings[0];
    EXPECT_TRUE(warning.contains(fNames.StoreFile)) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("damaged"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(fNames.BackupFile)) << warning.toStdString();
    EXPECT_EQ(log.Messages(llWarning).filter(fNames.StoreFile).size(), 1) << log.Text().toStdString();
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST_F(StoreStartup, AStoreLockedByAnotherProgramIsNamedAndNothingChanges) {
    const QString sqlite = FindProgram(QStringLiteral("sqlite3"));
    ASSERT_FALSE(sqlite.isEmpty()) << "sqlite3 is not installed: install the Debian package sqlite3";
    struct Case {
        const char* name;
        QByteArray statements; // what the other program runs and then holds
    };
    const Case cases[] = {
        {"writing",
         "BEGIN IMMEDIATE;\nINSERT INTO global_props (name, value) VALUES ('other', 'program');\n"},
        {"exclusive", "BEGIN EXCLUSIVE;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeStore(fNames.StoreFile, QStringLiteral("current"));
        MakeStore(fNames.BackupFile, QStringLiteral("last good"));
        const std::string storeBefore = Digest(fNames.StoreFile);
        const std::string backupBefore = Digest(fNames.BackupFile);

        QProcess other;
        other.start(sqlite, {fNames.StoreFile});
        ASSERT_TRUE(other.waitForStarted(10000));
        // The other program waits for this one's probes below rather than failing on them.
        other.write(".timeout 20000\n" + c.statements);
        // Locked once this process cannot begin a write of its own.
        ASSERT_TRUE(WaitFor(
            [&] {
                TSQLiteDatabase probe(fNames.StoreFile, TSQLiteDatabase::TOpenMode::ReadWrite, 0);
                try {
                    probe.ExecSQL(QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;"));
                    return false;
                } catch (const ESQLiteException&) {
                    return true;
                }
            },
            std::chrono::seconds(30)))
            << other.readAllStandardError().toStdString();

        const QString error = OpenError(300);

        other.closeWriteChannel(); // the other program ends and rolls back
        ASSERT_TRUE(other.waitForFinished(10000));
        EXPECT_TRUE(error.contains(QStringLiteral("\"") + fNames.StoreFile + QStringLiteral("\"")))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("locked by another program"))) << error.toStdString();
        EXPECT_TRUE(fNotices.Warnings.isEmpty()) << fNotices.Warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Digest(fNames.StoreFile), storeBefore);
        EXPECT_EQ(Digest(fNames.BackupFile), backupBefore);
        EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
        // Once the other program is gone the same store opens.
        const auto storage = OpenStoreAtStart(fNames, fNotices);
        EXPECT_EQ(SearchOf(*storage), QStringLiteral("current"));
    }
}

TEST_F(StoreStartup, AReadOnlyDataFolderIsNamedAtOnceAndNothingChanges) {
    MakeStore(fNames.StoreFile, QStringLiteral("current"));
    MakeStore(fNames.BackupFile, QStringLiteral("last good"));
    const std::string storeBefore = Digest(fNames.StoreFile);
    const std::string backupBefore = Digest(fNames.BackupFile);
    const QFile::Permissions writable = QFile::permissions(fFolder);
    ASSERT_TRUE(QFile::setPermissions(fFolder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    QString error;
    RunWithFolderPermissionsEnforced([&] { error = OpenError(); });
    QFile::setPermissions(fFolder, writable);

    EXPECT_TRUE(error.contains(QStringLiteral("\"") + QDir::cleanPath(fFolder) + QStringLiteral("/\"")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("cannot be written"))) << error.toStdString();
    EXPECT_TRUE(fNotices.Warnings.isEmpty()) << fNotices.Warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Digest(fNames.StoreFile), storeBefore);
    EXPECT_EQ(Digest(fNames.BackupFile), backupBefore);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();
}

TEST_F(StoreStartup, AStoreFileOfAnotherUserThatCannotBeWrittenIsNamed) {
    // The store gives its owner write permission back by itself; a file of another user stays
    // read-only, and SQLite would open it read-only without a word. Only root can make such a file.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the store file to another user";
    }
    MakeStore(fNames.StoreFile, QStringLiteral("current"));
    ASSERT_EQ(::chown(QFile::encodeName(fNames.StoreFile).constData(), 65534, 65534), 0);
    ASSERT_TRUE(
        QFile::setPermissions(fNames.StoreFile, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const std::string storeBefore = Digest(fNames.StoreFile);
    QString error;
    RunWithFolderPermissionsEnforced([&] { error = OpenError(); });
    EXPECT_TRUE(
        error.contains(QStringLiteral("\"") + fNames.StoreFile + QStringLiteral("\" cannot be written")))
        << error.toStdString();
    EXPECT_EQ(Digest(fNames.StoreFile), storeBefore);
    EXPECT_FALSE(QFileInfo::exists(fNames.BackupFile));
}

TEST_F(StoreStartup, OnlyABrokenStoreFileIsReplacedByTheBackup) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"no database", [](const QString& aFile) { WriteBytes(aFile, QByteArray(4096, 'x')); }},
        {"empty", [](const QString& aFile) { WriteBytes(aFile, QByteArray()); }},
        {"damaged schema",
         [](const QString& aFile) {
             CopyTemplateStore(aFile);
             WriteBytes(aFile, QByteArray(3900, '\xFF'), 100); // the schema page after the file header
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fNotices.Warnings.clear();
        for (const QString& name : QDir(fFolder).entryList(QDir::Files)) {
            QFile::remove(QDir(fFolder).filePath(name));
        }
        c.make(fNames.StoreFile);
        MakeStore(fNames.BackupFile, QStringLiteral("last good"));

        const auto storage = OpenStoreAtStart(fNames, fNotices);

        EXPECT_EQ(SearchOf(*storage), QStringLiteral("last good"));
        EXPECT_EQ(fNotices.Warnings, QStringList{kBrokenStoreWarning});
        EXPECT_EQ(Leftovers().filter(QStringLiteral(".broken-")).size(), 1)
            << Leftovers().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(StoreStartup, ABrokenStoreWithoutABackupEndsTheStart) {
    WriteBytes(fNames.StoreFile, QByteArray(4096, 'x'));
    EXPECT_FALSE(OpenError().isEmpty());
    EXPECT_EQ(fNotices.Warnings, (QStringList{kBrokenStoreWarning, kNoBackupWarning}));
    EXPECT_FALSE(QFileInfo::exists(fNames.BackupFile));
}

} // namespace
