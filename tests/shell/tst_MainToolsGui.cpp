// The tool windows reached from the main window: their ribbon commands, the alerts window opened by
// its command and by the wizard's "Setup alerts" tick, the events window opened by a logged warning
// (not while the window closes), the criteria pane's keyword patterns button, and the settings
// report, which holds none of the stored secrets.
#include "FileWindowTestSupport.h"
#include "MainWindowTestSupport.h"
#include "fAlerts.h"
#include "fApplicationEvents.h"
#include "fKeywordPatterns.h"
#include "fSearchWizzard.h"
#include "fSettings.h"
#include "uAlert.h"
#include "uCampaignFile.h"
#include "uDataProtection.h"
#include "uEmailAccount.h"
#include "uEmailAccounts.h"
#include "uLogger.h"
#include "uMainRibbon.h"
#include "uMainSettings.h"
#include "uMainTools.h"
#include "uObjectsStorage.h"
#include "uSQLite.h"
#include "uSearchRunner.h"
#include "uSession.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace mainwintest;

namespace {
// Adds nothing to the base fixture. The tests reach the window, the session and the recorded
// messages through the base's members.
class MainToolsGui : public MainWindowTestBase {};

} // namespace

TEST_F(MainToolsGui, RibbonCarriesTheToolCommands) {
    Start();
    QStringList commands;
    for (QAction* action : fWindow->Ribbon().Commands()) {
        commands << action->text();
    }
    // Each caption is looked up in the ribbon's list, so order and any further commands do not
    // matter. A missing caption is named in the failure message.
    for (const char* command :
         {"Wizard", "Export searches to file", "Import stuff", "Application events",
          "Generate settings report", "Keyboard shorcuts", "About", "Check for updates", "Update"}) {
        EXPECT_TRUE(commands.contains(QString::fromLatin1(command))) << command;
    }
}

TEST_F(MainToolsGui, AlertsCommandOpensTheWindowOnTheCurrentCampaignAndTheAutomaticRunsFollow) {
    Start();
    AddSearch(QStringLiteral("Cars"));
    const auto boats = AddSearch(QStringLiteral("Boats"));
    // AddSearch makes its campaign the current one, so the alerts window must open on Boats and
    // not on Cars.
    ASSERT_EQ(fWindow->GetCurrentSearch(), boats);
    // No alert is on yet, so the timer for automatic runs has to be idle before the window is
    // used; this makes the final check meaningful.
    EXPECT_FALSE(fWindow->Runner().timerCheckForNewResults->isActive());
    QString title;
    bool changeEmailHidden = false;
    {
        // Any window other than the alerts window is closed at once. The alerts window records its
        // group title and the hidden state of its change-email button, ticks Enabled and closes.
        TModalAnswerer answer([&](QWidget& aDialog) {
            auto* alerts = qobject_cast<TformAlerts*>(&aDialog);
            if (alerts == nullptr) {
                aDialog.close();
                return;
            }
            title = alerts->gbEditAlert->title();
            // The reseller build's visitors hide the item that changes the notification address.
            changeEmailHidden = alerts->btnChangeEmail->isHidden();
            alerts->cbEnabled->click();
            alerts->close();
        });
        fWindow->Tools().actManageAlerts->trigger();
    }
    // Both captured values start empty or false, so these checks pass only if the alerts window
    // was really reached.
    EXPECT_EQ(title, QStringLiteral("Edit alert \"Boats\""));
    EXPECT_TRUE(changeEmailHidden);
    // Ticking Enabled in the window turned the Boats alert on; AlertOf reads it back from the
    // campaign.
    EXPECT_TRUE(AlertOf(*boats).Enabled());
    // With an alert on, the automatic runs are timed.
    EXPECT_TRUE(fWindow->Runner().timerCheckForNewResults->isActive());
}

TEST_F(MainToolsGui, TheWizardsSetupAlertsTickOpensTheAlertsWindowOnItsCampaign) {
    Start();
    AddSearch(QStringLiteral("Cars"));
    const auto vans = AddSearch(QStringLiteral("Vans"));
    QStringList seen;
    {
        TModalAnswerer answer([&](QWidget& aDialog) {
            if (auto* wizard = qobject_cast<TformSearchWizzard*>(&aDialog)) {
                seen << QStringLiteral("wizard");
                // The first child under the first top-level item of each tree is ticked, giving
                // the wizard one location and one category before TimerTimer is called directly.
                ClickTick(*wizard->tvLocations, wizard->tvLocations->topLevelItem(0)->child(0));
                ClickTick(*wizard->tvCategories, wizard->tvCategories->topLevelItem(0)->child(0));
                wizard->TimerTimer();
                wizard->cbSetupAlerts->setChecked(true);
                // Start search is unticked, so the campaign is not run; the final check that Vans
                // is not searching depends on this.
                wizard->cbStartSearch->setChecked(false);
                wizard->btnFinish->click();
                // If Finish left the wizard open, that is recorded and the wizard is rejected, so
                // the problem shows in the seen list.
                if (wizard->isVisible()) {
                    seen << QStringLiteral("wizard not finished");
                    wizard->reject();
                }
            } else if (auto* alerts = qobject_cast<TformAlerts*>(&aDialog)) {
                seen << alerts->gbEditAlert->title();
                alerts->close();
            } else {
                seen << aDialog.objectName();
                aDialog.close();
            }
        });
        fWindow->Tools().actWizzard->trigger();
    }
    // Exactly the wizard and then the alerts window on the new campaign must appear, in that
    // order. On a mismatch the messages the hooks recorded are printed.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("wizard"), QStringLiteral("Edit alert \"Vans\"")}))
        << fMainHooks->fShown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(vans->Searching());
}

// "Settings" opens Preferences on its General page.
TEST_F(MainToolsGui, SettingsCommandOpensPreferencesOnTheGeneralPage) {
    Start();
    QString opened;
    {
        TModalAnswerer answerer([&](QWidget& aDialog) {
            if (auto* settings = qobject_cast<TformSettings*>(&aDialog)) {
                // The title and the current tree item's text are joined with a slash, so one
                // comparison checks both the window and the page it opened on.
                opened =
                    settings->windowTitle() + QLatin1Char('/') + settings->tvSettings->currentItem()->text(0);
                settings->reject();
            }
        });
        fWindow->SettingsCommands().actSettings->trigger();
    }
    EXPECT_EQ(opened, QStringLiteral("Preferences/General"));
}

TEST_F(MainToolsGui, WarningsOpenTheEventsWindowUnlessTheWindowIsClosing) {
    Start();
    TformApplicationEvents& events = fWindow->Tools().EventsWindow();
    // An info line is logged and the Synch queue is drained. The events window must stay hidden,
    // so lower levels than a warning do not open it.
    Logger().Info(QStringLiteral("an info line"));
    ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
    EXPECT_FALSE(events.isVisible());

    Logger().Warning(QStringLiteral("a warning for the events window"));
    // The warning must open the window within five seconds, with that warning's line selected in
    // its list.
    ASSERT_TRUE(WaitFor([&] { return events.isVisible(); }, 5s));
    ASSERT_NE(events.lvEvents->currentItem(), nullptr);
    EXPECT_EQ(events.lvEvents->currentItem()->text(), QStringLiteral("a warning for the events window"));
    // Hidden again, so the check after exit can pass only if the error does not reopen the window.
    events.hide();

    // Closing has begun, so the error logged next must leave the window hidden. FinishExit then
    // completes the close.
    fWindow->actExitExecute();
    Logger().Error(QStringLiteral("an error while closing"));
    QApplication::processEvents();
    // Processing events and a short wait give a queued open the chance to happen before the check.
    QTest::qWait(50);
    EXPECT_FALSE(events.isVisible());
    FinishExit();
}

TEST_F(MainToolsGui, PatternsButtonFillsKeywordsAndStoresTheFields) {
    Start();
    const auto search = AddSearch(QStringLiteral("Cars"));
    ASSERT_EQ(fWindow->GetCurrentSearch(), search);
    TformKeywordPatterns& patterns = fWindow->Tools().KeywordPatternsWindow();
    // The zero-delay timer is queued before the click that opens the patterns window. It fills
    // both fields and presses OK once events are processed, and the checks below rely on that
    // having happened.
    QTimer::singleShot(0, &patterns, [&patterns] {
        patterns.edtAllThese->setText(QStringLiteral("red car"));
        patterns.edtNoneOfThese->setText(QStringLiteral("2000 2001"));
        QTest::mouseClick(patterns.btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(fWindow->CriteriaPanels().KeywordButton(QStringLiteral("Predefined keyword patterns")),
                      Qt::LeftButton);
    // Each word of None of these gets a minus sign after the All these text: "2000 2001" becomes
    // "-2000 -2001".
    EXPECT_EQ(fWindow->CriteriaPanels().KeywordsBox()->toPlainText(), QStringLiteral("red car -2000 -2001"));
    // The campaign stores both raw fields as typed, as well as the combined keyword text.
    EXPECT_EQ(search->AllThese(), QStringLiteral("red car"));
    EXPECT_EQ(search->NoneOfThese(), QStringLiteral("2000 2001"));
    EXPECT_EQ(search->NonValidatedKeywords(), QStringLiteral("red car -2000 -2001"));
}

// The report's file window opens in the home folder, then where the last report went; never in the
// program's working folder.
TEST_F(MainToolsGui, SettingsReportFileWindowStartsAtHomeThenWhereTheLastReportWent) {
    const TElsewhereWorkingFolder working;
    Start();
    QTemporaryDir dir;
    QStringList startedIn;
    // Each file window reports the folder it opened in through AnswerFileWindow. It is answered
    // with report0.cur, then report1.cur, numbered by how many windows were answered so far.
    TModalAnswerer answerer([&](QWidget& aDialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&aDialog)) {
            startedIn << AnswerFileWindow(*files,
                                          dir.filePath(QStringLiteral("report%1.cur").arg(startedIn.size())));
        }
    });
    fWindow->Tools().actGenerateProblemReport->trigger();
    fWindow->Tools().actGenerateProblemReport->trigger();
    // Canonical paths are compared, so a linked home or temporary folder still matches. The second
    // start folder is the temporary folder the first report was saved to.
    EXPECT_EQ(startedIn, (QStringList{QFileInfo(QDir::homePath()).canonicalFilePath(),
                                      QFileInfo(dir.path()).canonicalFilePath()}));
    // report1.cur exists, so the second answer was saved too.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("report1.cur"))));
}

TEST_F(MainToolsGui, SettingsReportHoldsNoStoredSecret) {
    Start();
    AddSearch(QStringLiteral("Cars"));
    // An account's SMTP password (saved protected by the report's own save), a proxy's password as
    // the proxy list stores it, an older store's proxy password kept in the clear and another
    // protected value.
    const QString smtpSecret = QStringLiteral("smtp-secret-4711");
    auto account = std::make_shared<TEmailAccount>();
    account->SetUsername(QStringLiteral("mailer@example.org"));
    account->SetPassword(smtpSecret);
    fSession->EmailAccounts().Add(account);
    const QString proxySecret = QStringLiteral("proxy-secret-0815");
    const QString plainProxySecret = QStringLiteral("plain-proxy-secret-1066");
    const QString otherSecret = QStringLiteral("other-secret-2342");
    TObjectsStorage& live = fSession->ObjectStorage();
    // The p1 password is stored in the protected form ProtectString gives, while the p2 password
    // goes in as plain text, as an older store keeps it.
    live.SQLLiteDB().ExecSQL(
        QStringLiteral("INSERT INTO proxies (id, isEnabled, type, host, port, isAuthEnabled, authUsername, "
                       "authPassword) "
                       "VALUES ('p1', 'True', 0, '127.0.0.1', 3128, 'True', 'proxyuser', '%1')")
            .arg(ProtectString(proxySecret)));
    live.SQLLiteDB().ExecSQL(
        QStringLiteral("INSERT INTO proxies (id, isEnabled, type, host, port, isAuthEnabled, authUsername, "
                       "authPassword) "
                       "VALUES ('p2', 'True', 0, '127.0.0.2', 3128, 'True', 'olduser', '%1')")
            .arg(plainProxySecret));
    // A protected value under an unrelated global property, to show that blanking is not limited
    // to account and proxy passwords.
    live.SQLLiteDB().ExecSQL(
        QStringLiteral("INSERT INTO global_props (name, value) VALUES ('some_token', '%1')")
            .arg(ProtectString(otherSecret)));

    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.cur"));
    TModalAnswerer answerer([&](QWidget& aDialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&aDialog)) {
            files->selectFile(report);
            static_cast<QDialog*>(files)->accept();
        }
    });
    fWindow->Tools().actGenerateProblemReport->trigger();
    ASSERT_TRUE(QFile::exists(report)) << fMainHooks->fShown.join(QLatin1Char('\n')).toStdString();
    // The last message shown must be the success notice, so the report was written without an
    // error on the way.
    ASSERT_TRUE(fMainHooks->fShown.last().startsWith(
        QStringLiteral("information: The problem report was generated successfully.")));

    // The live store keeps every secret, protected (the older one as it was).
    QStringList storedForms;
    {
        // The three protected forms are read back from the live store: the account password, the
        // p1 proxy password and the token.
        TSQLiteStatement query = live.SQLLiteDB().Prepare(QStringLiteral(
            "SELECT value FROM props WHERE name = 'password' UNION ALL SELECT authPassword FROM proxies "
            "WHERE id = 'p1' UNION ALL SELECT value FROM global_props WHERE name = 'some_token'"));
        while (query.Step()) {
            storedForms << query.ColumnText(0);
        }
    }
    ASSERT_EQ(storedForms.size(), 3);
    for (const QString& stored : storedForms) {
        // Each value still carries kProtectedPrefix, so generating the report neither unprotected
        // nor blanked the live store.
        ASSERT_TRUE(stored.startsWith(kProtectedPrefix)) << stored.toStdString();
    }
    {
        TSQLiteStatement older =
            live.SQLLiteDB().Prepare(QStringLiteral("SELECT authPassword FROM proxies WHERE id = 'p2'"));
        ASSERT_TRUE(older.Step());
        // The older plain password on p2 is left exactly as it was inserted.
        ASSERT_EQ(older.ColumnText(0), plainProxySecret);
    }

    // The report's bytes hold none of them, neither plain nor protected.
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const QString& secret : QStringList{smtpSecret, proxySecret, plainProxySecret, otherSecret}) {
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
    }
    // Each protected form without its prefix is also searched for, so the report holds neither the
    // plain secret nor its protected body. The prefix itself must not appear anywhere either.
    for (const QString& stored : storedForms) {
        EXPECT_FALSE(bytes.contains(stored.mid(kProtectedPrefix.size()).toUtf8())) << stored.toStdString();
    }
    EXPECT_FALSE(bytes.contains(kProtectedPrefix.toUtf8()));
    // It is still the user's store: the account and the proxy are there, without their passwords.
    TObjectsStorage copy(report);
    TSQLiteStatement accounts = copy.SQLLiteDB().Prepare(
        QStringLiteral("SELECT count(*) FROM props WHERE name = 'password' AND value = ''"));
    ASSERT_TRUE(accounts.Step());
    // Exactly one password property is empty, the one of the single account added above.
    EXPECT_EQ(accounts.ColumnInt(0), 1);
    TSQLiteStatement proxies = copy.SQLLiteDB().Prepare(
        QStringLiteral("SELECT authUsername, authPassword FROM proxies ORDER BY id"));
    QStringList proxyRows;
    while (proxies.Step()) {
        proxyRows << proxies.ColumnText(0) + QLatin1Char('=') + proxies.ColumnText(1);
    }
    // Rows are ordered by id, so p1 comes before p2. Each keeps its user name and has an empty
    // password.
    EXPECT_EQ(proxyRows, (QStringList{QStringLiteral("proxyuser="), QStringLiteral("olduser=")}));
}

// Runs without a main window, on a copy of the template store, calling the blanking step directly.
TEST(SettingsReportSecrets, OlderStoresPlainPasswordsAndEmbeddedProtectedValuesAreBlanked) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.cur"));
    storetest::CopyTemplateStore(path);
    const QString embedded = ProtectString(QStringLiteral("inner-secret"));
    {
        TObjectsStorage store(path);
        // An email account whose password is stored in plain text, as an older store holds it,
        // together with a user name that must survive.
        const qint32 account = store.AddObject(TEmailAccount::ObjectType(), -1, QString(), true);
        store.SetObjectProp(account, QStringLiteral("password"), QStringLiteral("plain-old-password"));
        store.SetObjectProp(account, QStringLiteral("username"), QStringLiteral("kept-user"));
        // A non-account object whose data holds a protected value on a pass= line between two
        // other lines.
        const qint32 other =
            store.AddObject(QStringLiteral("search"), -1,
                            QStringLiteral("a=1\r\npass=") + embedded + QStringLiteral("\r\nb=2"), true);
        // A password property on an object that is not an account. The expected rows show that it
        // is kept, so only account passwords are blanked.
        store.SetObjectProp(other, QStringLiteral("password"), QStringLiteral("not-an-account"));
        TObjectsStorageTransaction transaction(store);
        // Blanking runs inside a transaction that is committed before the rows are read back.
        BlankStoredSecrets(store);
        transaction.Commit();
        TSQLiteStatement query = store.SQLLiteDB().Prepare(QStringLiteral(
            "SELECT object_id, name, value FROM props WHERE object_id IN (?1, ?2) ORDER BY id"));
        query.BindInt(1, account).BindInt(2, other);
        QStringList rows;
        while (query.Step()) {
            rows << QStringLiteral("%1 %2=%3")
                        .arg(query.ColumnInt(0) == account ? QStringLiteral("account")
                                                           : QStringLiteral("search"),
                             query.ColumnText(1), query.ColumnText(2));
        }
        EXPECT_EQ(rows, (QStringList{QStringLiteral("account password="),
                                     QStringLiteral("account username=kept-user"),
                                     QStringLiteral("search password=not-an-account")}));
        TSQLiteStatement data =
            store.SQLLiteDB().Prepare(QStringLiteral("SELECT data FROM objects WHERE id = ?1"));
        data.BindInt(1, other);
        ASSERT_TRUE(data.Step());
        // Only the protected value inside the data is removed. The pass= key and the lines around
        // it stay, with their line breaks.
        EXPECT_EQ(data.ColumnText(0), QStringLiteral("a=1\r\npass=\r\nb=2"));
    }
}
