// The session's store at creation, on real files: only the backup left, a broken store with and
// without a usable backup (the user warned, the broken file set aside, never deleted), and the
// store named by "dataFile", absolute or within the data folder.
#include "SessionTestSupport.h"
#include "uObjectsStorage.h"
#include "uProxyContainer.h"

using namespace sessiontest;

namespace {

// Each test gets marked stores, a way to read back which proxies a store file holds, and a list of
// the broken stores set aside in the data folder.
class SessionStore : public SessionTestBase {
protected:
    // A store file holding one proxy on aHost, so a test can tell which file the session opened.
    static void MakeMarkedStore(const QString& aFileName, const QString& aHost) {
        // Starts from a copy of the template store, so the file already has a store's layout
        // before the single proxy is saved into it.
        storetest::CopyTemplateStore(aFileName);
        TObjectsStorage store(aFileName);
        TProxyContainer proxies;
        auto proxy = std::make_shared<TProxy>();
        proxy->SetHost(aHost);
        proxy->SetPort(8080);
        proxies.Add(proxy);
        proxies.Save(store, true);
    }

    // Opens its own TObjectsStorage on the file, so it reads what is on disk rather than what a
    // live session holds.
    static QStringList StoredProxyHosts(const QString& aFileName) {
        TObjectsStorage store(aFileName);
        TProxyContainer proxies;
        proxies.Load(store);
        QStringList hosts;
        for (const auto& proxy : proxies.GetAllProxies()) {
            hosts << proxy->Host();
        }
        return hosts;
    }

    // Counts any file in fData whose name begins "object_storage.cur.broken-". The rest of the
    // name is not checked.
    QStringList SetAside() const {
        return QDir(fData).entryList({QStringLiteral("object_storage.cur.broken-*")}, QDir::Files);
    }
};

TEST_F(SessionStore, OnlyTheBackupLeftBecomesTheStoreAndIsRefreshedFromIt) {
    QDir().mkpath(fData);
    MakeMarkedStore(BackupPath(), QStringLiteral("backup.example"));
    QStringList found;
    fOnStep = [&](const QString& aStep) {
        // "create:10" is a creation step. By then the backup must already have become the store. A
        // true from QFileInfo::exists formats as "1".
        if (aStep == QStringLiteral("create:10")) {
            found << QStringLiteral("store: %1").arg(QFileInfo::exists(StorePath()));
        }
    };
    auto session = NewSession();
    // A single entry shows the step ran once and the store existed at that moment.
    EXPECT_EQ(found, QStringList({"store: 1"}));
    EXPECT_EQ(fHooks->Shown(), QStringList());
    EXPECT_NE(session->ProxyContainer().FindByHost(QStringLiteral("backup.example")), nullptr);
    // Not the template: the backup's content.
    session.reset();
    EXPECT_EQ(StoredProxyHosts(StorePath()), QStringList({"backup.example"}));
    EXPECT_EQ(StoredProxyHosts(BackupPath()), QStringList({"backup.example"}));
}

TEST_F(SessionStore, ABrokenStoreIsSetAsideAndTheBackupTakesItsPlaceWhenThereIsOne) {
    struct TCase {
        const char* Name;
        std::optional<QByteArray> Backup; // nothing: no backup file; empty: an empty one
        bool Created;
        QStringList Shown;
    };
    // Only a tag for the comparison below, which picks MakeMarkedStore. These bytes are never
    // written.
    const QByteArray marked = "marked";
    const TCase cases[] = {
        {"usable backup", marked, true, {kBrokenWarning}},
        {"empty backup", QByteArray(), false, {kBrokenWarning, kNoBackupWarning}},
        {"no backup", std::nullopt, false, {kBrokenWarning, kNoBackupWarning}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with an empty data folder and fresh hooks. Files and warnings from an
        // earlier case then cannot count.
        fDir.remove();
        ASSERT_TRUE(QDir().mkpath(fData));
        fHooks = std::make_shared<TRecordingUiHooks>();
        SetUiHooks(fHooks);
        // The line is 23 characters, so 100 copies make 2300 bytes of non-database text. Its
        // SHA-256 later proves the set-aside file is the whole broken store.
        const QByteArray broken = QByteArray("this is not a database ").repeated(100);
        WriteFile(StorePath(), broken);
        if (c.Backup == marked) {
            MakeMarkedStore(BackupPath(), QStringLiteral("backup.example"));
        } else if (c.Backup) {
            WriteFile(BackupPath(), *c.Backup);
        }

        std::unique_ptr<TSession> session;
        // Creation may throw when no usable backup exists. The exception is swallowed so the
        // checks still run, and a null session then stands for "not created".
        try {
            session = NewSession();
        } catch (...) {
        }
        EXPECT_EQ(session != nullptr, c.Created);
        EXPECT_EQ(fHooks->Shown(), c.Shown);
        // The broken file is kept, whole, beside the store.
        const QStringList aside = SetAside();
        // Exactly one set-aside file is expected, because the folder was wiped for this case.
        ASSERT_EQ(aside.size(), 1);
        // fData is joined to the bare file name, so it must end with a separator.
        EXPECT_EQ(FileHash(fData + aside.front()),
                  QCryptographicHash::hash(broken, QCryptographicHash::Sha256));
        if (c.Created) {
            EXPECT_EQ(Session(), session.get());
            EXPECT_NE(session->ProxyContainer().FindByHost(QStringLiteral("backup.example")), nullptr);
            session.reset();
            EXPECT_EQ(StoredProxyHosts(StorePath()), QStringList({"backup.example"}));
            EXPECT_EQ(StoredProxyHosts(BackupPath()), QStringList({"backup.example"}));
        } else {
            EXPECT_EQ(Session(), nullptr);
            // Without a usable backup, neither file is left in place, not even the empty backup.
            EXPECT_FALSE(QFileInfo::exists(BackupPath()));
            EXPECT_FALSE(QFileInfo::exists(StorePath()));
        }
    }
}

TEST_F(SessionStore, DataFileNamesTheStoreAbsoluteOrWithinTheDataFolder) {
    const QString elsewhere = fDir.filePath(QStringLiteral("elsewhere/campaign.db"));
    struct TCase {
        QString Value;
        QString Store;
    };
    // An absolute value is used as given. A bare name like "mine.db" resolves to fData +
    // "mine.db".
    const TCase cases[] = {
        {elsewhere, elsewhere},
        {QStringLiteral("mine.db"), fData + QStringLiteral("mine.db")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value.toStdString());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.Store).absolutePath()));
        MakeMarkedStore(c.Store, QStringLiteral("named.example"));
        const TCommandLineGuard commandLine(
            {QStringLiteral("quorvane"), QStringLiteral("dataFile"), c.Value});
        {
            auto session = NewSession();
            EXPECT_EQ(session->StoreFileName(), c.Store);
            // The backup name is the store's name plus ".tmp", for example fData + "mine.db.tmp".
            EXPECT_EQ(session->StoreBackupFileName(), c.Store + QStringLiteral(".tmp"));
            EXPECT_NE(session->ProxyContainer().FindByHost(QStringLiteral("named.example")), nullptr);
        }
        EXPECT_EQ(StoredProxyHosts(c.Store + QStringLiteral(".tmp")), QStringList({"named.example"}));
        // The store of the data folder is neither made nor used for a named store.
        EXPECT_FALSE(QFileInfo::exists(StorePath()));
        EXPECT_EQ(fHooks->Shown(), QStringList());
    }
}

} // namespace
