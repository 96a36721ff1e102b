// The proxies table on real store files: the stored form of each column, load order, rows that
// cannot be written, and the move of the older single proxy into the table.
#include "ProxyTestHelpers.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "uDataProtection.h"
#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uProxyContainer.h"
#include "uProxyMigration.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace storetest;

namespace {

// Fixture giving each test its own store file inside a temporary folder, opened through
// TObjectsStorage. Its helpers read and write the proxies table with plain SQL, so a test can set
// what the container saved against what is really stored, and plant rows the container would not
// write itself.
class ProxyStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The copy is made before fStorage is built, so the storage opens the copied file at fFile
        // and never a file left by another test.
        CopyTemplateStore(fFile);
        fStorage = std::make_unique<TObjectsStorage>(fFile, 20000);
    }
    TSQLiteDatabase& Db() { return fStorage->SQLLiteDB(); }
    // Counts rows with SQL instead of through a container, so the result shows what Save really
    // left in the table.
    qint64 Count() { return ScalarInt(Db(), QStringLiteral("select count(*) from proxies")); }
    // Writes one row without the container. It binds every value as text to positional parameters
    // in column order, which lets tests plant flags such as "True" or "-1" and passwords without
    // protection.
    void InsertRaw(const QStringList& aValues) {
        auto insert =
            Db().Prepare(QStringLiteral("insert into proxies values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                                        "?10, ?11, ?12, ?13)"));
        for (int i = 0; i < aValues.size(); ++i) {
            // SQL parameters are numbered from 1, so list index i binds parameter i + 1.
            insert.BindText(i + 1, aValues[i]);
        }
        insert.Exec();
    }
    // Hosts in list order, so load order and save order can each be checked in one comparison.
    QStringList Hosts(const TProxyList& aProxies) {
        QStringList hosts;
        for (const auto& proxy : aProxies) {
            hosts << proxy->Host();
        }
        return hosts;
    }

    // fDir is declared before fFile because fFile's initializer calls fDir.filePath, and members
    // are built in declaration order.
    QTemporaryDir fDir;
    QString fFile = fDir.filePath(QStringLiteral("object_storage.cur"));
    // Declared last, so it is destroyed first and closes the store before fDir removes the folder.
    std::unique_ptr<TObjectsStorage> fStorage;
};

// Keeps only the warnings that contain aText. A test can then check that exactly one warning names
// a given proxy.
QStringList WarningsMentioning(const TLogCapture& aLog, const QString& aText) {
    return aLog.Messages(llWarning).filter(aText);
}

} // namespace

TEST_F(ProxyStore, RoundTripKeepsEveryFieldAndStoresEscapedTextAndNoClearPassword) {
    // The password holds both quote kinds, so escaping and password protection are tested on the
    // same value.
    const QString password = QStringLiteral("pa'ss\"w0rd");
    auto proxy = MakeProxy({.Type = ptSocks5,
                            .Host = QStringLiteral("o'brien\"s.example"),
                            .Port = 1080,
                            .Enabled = false,
                            .Auth = true,
                            .User = QStringLiteral("jo'e"),
                            .Password = password,
                            .Http = false,
                            .Smtp = true});
    proxy->SetStatus(psWarning);
    proxy->SetHttpException(QStringLiteral("said \"no\""));
    proxy->SetSmtpException(QStringLiteral("won't"));
    TProxyContainer container;
    container.Add(proxy);
    container.Add(MakeProxy({.Host = QStringLiteral("second.example")}));
    container.Save(*fStorage, true);
    // A level of 0 after Save shows that Save closed every transaction it opened.
    EXPECT_EQ(fStorage->TransactionLevel(), 0);

    auto raw = Db().Prepare(QStringLiteral("select * from proxies where port = 1080"));
    ASSERT_TRUE(raw.Step());
    EXPECT_EQ(raw.ColumnText(QStringLiteral("id")), proxy->Id());
    EXPECT_EQ(raw.ColumnText(QStringLiteral("host")), QStringLiteral("o\u0001brien\u0002s.example"));
    EXPECT_EQ(raw.ColumnText(QStringLiteral("authUsername")), QStringLiteral("jo\u0001e"));
    EXPECT_EQ(raw.ColumnText(QStringLiteral("httpException")), QStringLiteral("said \u0002no\u0002"));
    // Flag columns are written as "0" for false and "-1" for true.
    EXPECT_EQ(raw.ColumnText(QStringLiteral("isEnabled")), QStringLiteral("0"));
    EXPECT_EQ(raw.ColumnText(QStringLiteral("isSmtpEnabled")), QStringLiteral("-1"));
    // Type and status are stored as integers, and here ptSocks5 and psWarning both come out as 2.
    EXPECT_EQ(raw.ColumnInt(QStringLiteral("type")), 2);
    EXPECT_EQ(raw.ColumnInt(QStringLiteral("status")), 2);
    const QString storedPassword = raw.ColumnText(QStringLiteral("authPassword"));
    // The stored password starts with kProtectedPrefix and holds none of the clear text, which the
    // "w0rd" fragment checks.
    EXPECT_TRUE(storedPassword.startsWith(kProtectedPrefix));
    EXPECT_FALSE(storedPassword.contains(QStringLiteral("w0rd")));
    // A second row with port 1080 would mean the proxy had been written twice.
    EXPECT_FALSE(raw.Step());

    TProxyContainer loaded;
    loaded.Load(*fStorage);
    ASSERT_EQ(loaded.GetAllProxies().size(), 2u);
    const auto back = loaded.FindById(proxy->Id());
    ASSERT_NE(back, nullptr);
    // Equals compares the whole proxy. The checks below name the fields whose loss is hardest to
    // spot: password, quoted text and status.
    EXPECT_TRUE(back->Equals(proxy.get()));
    EXPECT_EQ(back->AuthPassword(), password);
    EXPECT_EQ(back->Host(), proxy->Host());
    EXPECT_EQ(back->Status(), psWarning);
    EXPECT_EQ(back->HttpException(), QStringLiteral("said \"no\""));
    EXPECT_EQ(back->SmtpException(), QStringLiteral("won't"));
}

TEST_F(ProxyStore, LoadsEnabledProxiesFirstAndReadsTextFlagsAndPlainPasswords) {
    InsertRaw({"a", "0", "0", "first-disabled", "1", "0", "", "", "-1", "0", "0", "", ""});
    // Going by b's checks below, the columns run id, enabled, type, host, port, auth, user,
    // password, http, smtp, status, then the two exception texts. The flags take other text forms
    // and the password is stored plain, to show that Load accepts them.
    InsertRaw({"b", "-1", "1", "second-enabled", "2", "True", "u", "plain-pw", "False", "true", "1", "", ""});
    InsertRaw({"c", "-1", "0", "third-enabled", "3", "0", "", "", "-1", "0", "0", "", ""});
    TProxyContainer container;
    container.Load(*fStorage);
    const TProxyList proxies = container.GetAllProxies();
    // Enabled rows come first, and each group keeps insertion order, so b and c come before a.
    EXPECT_EQ(Hosts(proxies), (QStringList{"second-enabled", "third-enabled", "first-disabled"}));

    const auto b = container.FindById(QStringLiteral("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_EQ(b->ProxyType(), ptSocks4);
    EXPECT_TRUE(b->IsAuthEnabled());
    EXPECT_FALSE(b->IsHttpEnabled());
    EXPECT_TRUE(b->IsSmtpEnabled());
    EXPECT_EQ(b->Status(), psOk);
    // A password without kProtectedPrefix is returned as it stands.
    EXPECT_EQ(b->AuthPassword(), QStringLiteral("plain-pw"));
    EXPECT_FALSE(container.FindById(QStringLiteral("a"))->IsEnabled());
}

TEST_F(ProxyStore, SaveReplacesTheRowsInListOrder) {
    // Planted row that Save must remove, since Save replaces the table's contents.
    InsertRaw({"old", "-1", "0", "old.example", "1", "0", "", "", "-1", "0", "0", "", ""});
    TProxyContainer container;
    container.Add(MakeProxy({.Host = QStringLiteral("x"), .Port = 1}));
    container.Add(MakeProxy({.Host = QStringLiteral("y"), .Port = 2}));
    container.Save(*fStorage, false);
    // rowid rises with each insert, so this order is the order in which Save wrote the rows.
    auto query = Db().Prepare(QStringLiteral("select host from proxies order by rowid"));
    QStringList hosts;
    while (query.Step()) {
        hosts << query.ColumnText(0);
    }
    // The old row is gone and x and y appear in container order.
    EXPECT_EQ(hosts, (QStringList{"x", "y"}));
}

TEST_F(ProxyStore, ARowThatCannotBeWrittenIsLoggedAndTheOthersAreKept) {
    const TLogCapture log; // only this test's events: a repeated run must not count the earlier ones
    // The trigger aborts the insert for one host only, so a single row fails while its neighbours
    // go through.
    Db().ExecSQL(
        QStringLiteral("CREATE TRIGGER refuse_bad BEFORE INSERT ON proxies WHEN new.host = 'bad.example' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    TProxyContainer container;
    container.Add(MakeProxy({.Host = QStringLiteral("good-1.example")}));
    container.Add(MakeProxy({.Host = QStringLiteral("bad.example"),
                             .Port = 8081,
                             .Auth = true,
                             .User = QStringLiteral("u"),
                             .Password = QStringLiteral("hush-hush")}));
    container.Add(MakeProxy({.Host = QStringLiteral("good-2.example")}));
    container.Save(*fStorage, true);

    // Both good rows were written even though the insert between them was aborted.
    EXPECT_EQ(Count(), 2);
    // The warning names the failed proxy as host:port.
    const QStringList warnings = WarningsMentioning(log, QStringLiteral("bad.example:8081"));
    ASSERT_EQ(warnings.size(), 1);
    // The warning carries SQLite's error text and never the proxy's password.
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("refused")));
    EXPECT_FALSE(warnings[0].contains(QStringLiteral("hush-hush")));
}

TEST_F(ProxyStore, AFailedSaveLosesNothingAndRaises) {
    InsertRaw({"kept", "-1", "0", "kept.example", "1", "0", "", "", "-1", "0", "0", "", ""});
    // The trigger blocks the delete that Save runs before it writes the new rows, so this Save
    // fails before anything is replaced.
    Db().ExecSQL(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON proxies "
                                "BEGIN SELECT RAISE(ABORT, 'locked table'); END;"));
    TProxyContainer container;
    container.Add(MakeProxy({.Host = QStringLiteral("new.example")}));
    // A failed delete raises Exception, while a single refused insert, as above, is only logged.
    EXPECT_THROW(container.Save(*fStorage, true), Exception);
    // After the failure no transaction is left open and the old row is still there.
    EXPECT_EQ(fStorage->TransactionLevel(), 0);
    EXPECT_EQ(Count(), 1);
    TProxyContainer loaded;
    loaded.Load(*fStorage);
    EXPECT_EQ(Hosts(loaded.GetAllProxies()), QStringList{QStringLiteral("kept.example")});
}

TEST_F(ProxyStore, OlderSingleProxyMovesIntoTheTableOnce) {
    TProxySettings settings;
    settings.SetEnabled(true);
    // Host, user name and password carry spaces, which the move trims, as the checks below show.
    settings.SetHost(QStringLiteral(" old.example "));
    settings.SetPort(1080);
    settings.SetIsSOCKS(true);
    // SOCKS version "v5" becomes ptSocks5 in the table.
    settings.SetSOCKSVersion(QStringLiteral("v5"));
    settings.SetUsername(QStringLiteral(" joe "));
    settings.SetPassword(QStringLiteral(" pw "));
    TProxyContainer container;
    container.Load(*fStorage);
    int saves = 0;
    // The callback counts how often the migration asks for the older settings to be saved: one
    // move means one save.
    const auto moved = MigrateProxySettings(settings, container, *fStorage, [&] { ++saves; });
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(saves, 1);
    // The older single proxy is switched off once it has moved.
    EXPECT_FALSE(settings.Enabled());
    EXPECT_EQ(fStorage->TransactionLevel(), 0);

    // A fresh container loaded from the store proves the proxy reached the file and not just the
    // in-memory list.
    TProxyContainer loaded;
    loaded.Load(*fStorage);
    const auto proxy = loaded.FindByHost(QStringLiteral("old.example"));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->ProxyType(), ptSocks5);
    EXPECT_EQ(proxy->Port(), 1080);
    EXPECT_TRUE(proxy->IsAuthEnabled());
    EXPECT_EQ(proxy->AuthUsername(), QStringLiteral("joe"));
    EXPECT_EQ(proxy->AuthPassword(), QStringLiteral("pw"));

    // Off now, so the next start moves nothing.
    EXPECT_EQ(MigrateProxySettings(settings, loaded, *fStorage, [&] { ++saves; }), nullptr);
    // No second save request and no second row.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(Count(), 1);
}

TEST_F(ProxyStore, OlderProxyOnAListedHostStaysWhereItIs) {
    TProxyContainer container;
    container.Add(MakeProxy({.Host = QStringLiteral("old.example"), .Port = 3128}));
    container.Save(*fStorage, true);
    TProxySettings settings;
    settings.SetEnabled(true);
    // The trailing space is trimmed, which makes this the listed host, so nothing is moved.
    settings.SetHost(QStringLiteral("old.example "));
    bool saved = false;
    EXPECT_EQ(MigrateProxySettings(settings, container, *fStorage, [&] { saved = true; }), nullptr);
    // Nothing moved: no save was asked for, the older setting stays on, and the table still has
    // one row.
    EXPECT_FALSE(saved);
    EXPECT_TRUE(settings.Enabled());
    EXPECT_EQ(container.GetAllProxies().size(), 1u);
    EXPECT_EQ(Count(), 1);
}
