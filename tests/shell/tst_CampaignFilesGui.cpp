// Campaign files end to end: the export window chooses campaigns and a file, the export writes a
// pruned copy of the store, and the import window adds the file's campaigns to a second data
// folder with marked names; files that are not usable add nothing and change nothing.
#include "FileWindowTestSupport.h"
#include "GuiTestSupport.h"
#include "SearchTestSupport.h"
#include "fExportCampaigns.h"
#include "fImport.h"
#include "uCampaignFile.h"
#include "uDataProtection.h"
#include "uResellerVisitors.h"
#include "uSQLite.h"
#include "uSettings.h"
#include "uUiHooks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
using searchtest::TWorld;

// Records the message boxes; the busy dialog does nothing.
class TBoxRecorder : public IUiHooks {
public:
    // Each box is stored with its kind in front, as in "warning: Please select a file…", so a test
    // can compare the whole sequence of boxes, kinds included, with one list.
    void ShowInformation(const QString& aText) override { fShown << QStringLiteral("information: ") + aText; }
    void ShowWarning(const QString& aText) override { fShown << QStringLiteral("warning: ") + aText; }
    void ShowError(const QString& aText) override { fShown << QStringLiteral("error: ") + aText; }
    // Every confirmation is recorded and then answered yes, so code that asks before acting goes
    // on without a dialog. The unused-tag scan in the composer tests depends on this kind of yes.
    bool Confirm(const QString& aText) override {
        fShown << QStringLiteral("confirm: ") + aText;
        return true;
    }
    // The busy dialog calls do nothing. BusyVisible and HasBusyDialog both report false, so code
    // that checks for a busy dialog finds none and does not wait for one.
    void BusyExecute(bool, bool, TOnCancelled) override {}
    void BusyReportProgress(double) override {}
    void BusyFinish() override {}
    bool BusyVisible() const override { return false; }
    bool HasBusyDialog() const override { return false; }
    // Error and exception windows are stored as the bare message with no kind in front, unlike the
    // three boxes above.
    void ShowErrorWindow(const QString& aMessage, const QString&) override { fShown << aMessage; }
    void ShowExceptionWindow(const QString& aMessage, const QString&) override { fShown << aMessage; }
    // No main window state is offered to the code under test; it gets null here.
    IMainWindowState* MainWindow() const override { return nullptr; }
    // Returns a copy of the list, so a list a test has read does not grow when later boxes are
    // recorded.
    QStringList Shown() const { return fShown; }

private:
    QStringList fShown;
};

const QString kSearchUrl = QStringLiteral("http://h.example/search?q=x");

// An ad found on the page aSearchUrl, kept by the search as its link stands.
void Report(TSearch& aSearch, const QString& aTitle, const QString& aLink,
            const QString& aSearchUrl = kSearchUrl) {
    // Only the title, the link, the page and the description change from call to call; every other
    // argument is the same each time. The link is passed as given, and the link test then finds
    // each result by that exact text.
    aSearch.ProcessResult(ssOodle, aSearchUrl, nullptr, QString(), aTitle, aLink, 100, false, 0, 0, true,
                          QDateTime(), QStringLiteral("desc of ") + aTitle,
                          QStringLiteral("seller@example.com"), QStringLiteral("555-123-4567"), QString(),
                          nullptr);
}

// Returns the first column of the first row, or -1 when the query gives no row. That way a query
// that yields nothing cannot pass for a count of zero.
qint64 Count(TObjectsStorage& aStore, const QString& aSql) {
    TSQLiteStatement query = aStore.SQLLiteDB().Prepare(aSql);
    return query.Step() ? query.ColumnInt(0) : -1;
}

// Places are compared by ID, with -1 for a null entry. An imported copy points into the second
// folder's own place tree, so its pointers differ from the original's even when the places match.
QList<qint32> Ids(const std::vector<TPlace*>& aPlaces) {
    QList<qint32> ids;
    for (const TPlace* place : aPlaces) {
        ids << (place != nullptr ? place->ID() : -1);
    }
    return ids;
}

// The SHA-256 of the whole file shows that the file is unchanged byte for byte. If the file will
// not open, a failure is recorded and the hash is taken of empty data.
QByteArray FileHash(const QString& aFileName) {
    QFile file(aFileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << aFileName.toStdString();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class CampaignFilesGui : public ::testing::Test {
protected:
    // The recorder is installed before any window or store work, so every box raised from here on
    // is recorded. The source folder gets alpha, beta and gamma; the target folder gets one
    // campaign of its own.
    void SetUp() override {
        fHooks = std::make_shared<TBoxRecorder>();
        SetUiHooks(fHooks);
        const QStringList names{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
        for (int i = 0; i < names.size(); ++i) {
            const TSearchPtr search = fSource.NewSearch();
            search->SetName(names[i]);
            search->SetKeywords(names[i] + QStringLiteral(" keywords"));
            // Gives 2, 3 and 4 pages, so each campaign differs and a copy's PagesCount can only
            // match its own original.
            search->SetPagesCount(i + 2);
            // Place 100 and category 52 come from the source tree. The import test checks that a
            // copy holds the target tree's Place(100), which has the same ID but is a different
            // object.
            search->SetCompressedLocations({fSource.Place(100)});
            search->SetCategories({fSource.Category(52)});
            // r runs from 0 to i+1, which gives alpha 2 results, beta 3 and gamma 4. The export
            // test checks gamma's 4.
            for (int r = 0; r <= i + 1; ++r) {
                Report(*search, names[i] + QString::number(r),
                       QStringLiteral("http://h.example/%1/%2.html").arg(names[i]).arg(r));
            }
            // Each campaign is saved so the export, which works on the store and not on these
            // objects, finds it.
            search->SaveToDB();
            fSearches.push_back(search);
        }
        // The target's own campaign, with one result. The import must leave its name and result
        // alone, and saved copies must get IDs other than its ID.
        fOwn = fTarget.NewSearch();
        fOwn->SetName(QStringLiteral("own"));
        Report(*fOwn, QStringLiteral("mine"), QStringLiteral("http://h.example/own/1.html"));
        fOwn->SaveToDB();
        // The campaign file sits in the source folder. The import reads it from there into the
        // separate target folder.
        fFile = fSource.fDir.filePath(QStringLiteral("exported.cur"));
    }
    // Clears the hooks so no code that runs after this fixture calls into its recorder.
    void TearDown() override { SetUiHooks(nullptr); }

    // The export window run as the user would: untick beta, choose the file, OK.
    void ExportAlphaAndGamma() {
        // ChooseFile is replaced so the Browse button returns fFile without opening a file dialog.
        TformExportCampaigns window;
        window.ChooseFile = [this] { return fFile; };
        // A zero-time timer fires once Execute has started its modal loop, so the clicks land on a
        // window that is shown. A failed ASSERT in the lambda only leaves the lambda; the window
        // then stays open.
        QTimer::singleShot(0, &window, [&] {
            ASSERT_EQ(window.lvCampaigns->count(), 3);
            // The list shows the campaigns in the order passed in, so row 1 is beta. The checks
            // below confirm that beta, fSearches[1], is not selected.
            window.lvCampaigns->item(1)->setCheckState(Qt::Unchecked);
            QTest::mouseClick(window.btnBrowse, Qt::LeftButton);
            SaveScreenshot(window, QStringLiteral("export-campaigns"));
            QTest::mouseClick(window.btnOK, Qt::LeftButton);
        });
        // Execute returns true after OK. The window keeps the file name and the selection after it
        // closes, which is what the export below reads.
        ASSERT_TRUE(window.Execute(fSearches));
        ASSERT_EQ(window.fSelectedCampaigns.size(), 2u);
        EXPECT_EQ(window.fFileName, fFile);
        EXPECT_TRUE(window.IsCampaignSelected(fSearches[0]->ID()));
        EXPECT_FALSE(window.IsCampaignSelected(fSearches[1]->ID()));
        // Same order as the program: the window only chooses, and ExportCampaigns writes the file
        // from the source store, asking the window about each campaign ID.
        ExportCampaigns(*fSource.fStorage, QString(), window.fFileName,
                        [&window](qint32 aID) { return window.IsCampaignSelected(aID); });
    }

    // The import window run with aFile chosen; the campaigns it added.
    std::vector<TSearchPtr> Import(const QString& aFile) {
        // added holds each campaign passed to AddTab, in order; last holds the flag passed with
        // each one.
        std::vector<TSearchPtr> added;
        std::vector<bool> last;
        TCampaignImportHost host;
        // The host ties the import to the target folder. Its store path is also the file the last
        // unusable-file case hands to the import.
        host.Services = fTarget.fServices;
        host.LiveStoreFileName = fTarget.fStorePath;
        // Each copy's UserId is checked against this 7.
        host.CurrentUserId = 7;
        host.AddTab = [&](const TSearchPtr& aSearch, bool aLast) {
            added.push_back(aSearch);
            last.push_back(aLast);
        };
        const TResellerVisitors visitors(true);
        TformImport window(std::move(host), &visitors);
        window.ChooseFile = [aFile] { return aFile; };
        // The timer clicks the import button once the window is shown. That click calls
        // ChooseFile, which returns aFile without a dialog, and an empty aFile acts as a cancel.
        QTimer::singleShot(0, &window, [&] {
            SaveScreenshot(window, QStringLiteral("import-campaigns"));
            QTest::mouseClick(window.btnImportCampaignsFromFile, Qt::LeftButton);
        });
        window.Execute(nullptr);
        // The window is expected to be closed after Execute whatever the outcome: campaigns added,
        // no campaigns, an unusable file or a cancel.
        EXPECT_FALSE(window.isVisible());
        // When anything was added, exactly one AddTab call has the flag set, and it is the last
        // one. Two campaigns give the flags {false, true}.
        if (!last.empty()) {
            EXPECT_TRUE(last.back());
            EXPECT_EQ(std::count(last.begin(), last.end(), true), 1);
        }
        return added;
    }

    // The fixture keeps a reference so Shown can be read after the windows have closed. Tests swap
    // in a fresh recorder to start an empty record.
    std::shared_ptr<TBoxRecorder> fHooks;
    TWorld fSource;
    TWorld fTarget; // a second data folder
    std::vector<TSearchPtr> fSearches;
    TSearchPtr fOwn;
    QString fFile;
};

} // namespace

TEST_F(CampaignFilesGui, ExportKeepsTheChosenCampaignsWithTheirResultsOnly) {
    ExportAlphaAndGamma();
    // Opens the exported file as a store of its own, to read what the export wrote.
    TObjectsStorage exported(fFile);
    const auto objects = exported.GetObjects(QStringLiteral("search"), -1);
    // Alpha and gamma remain, in that order; beta, unticked in the window, is gone.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->ID(), fSearches[0]->ID());
    EXPECT_EQ(objects[1]->ID(), fSearches[2]->ID());
    // Not one row of beta's is left in the file, of any type, not only its results.
    EXPECT_EQ(
        Count(exported,
              QStringLiteral("select count(*) from entries where search_id = %1").arg(fSearches[1]->ID())),
        0);
    // Gamma keeps all 4 of its results, r = 0 to 3, so pruning removed beta without touching the
    // chosen campaigns' rows.
    EXPECT_EQ(Count(exported, QStringLiteral("select count(*) from entries where search_id = %1 and type = "
                                             "'search_result'")
                                  .arg(fSearches[2]->ID())),
              4);
    // The live store keeps all three.
    EXPECT_EQ(fSource.fStorage->GetObjects(QStringLiteral("search"), -1).size(), 3u);
    // Never into the program's own store.
    EXPECT_THROW(
        ExportCampaigns(*fSource.fStorage, QString(), fSource.fStorePath, [](qint32) { return false; }),
        Exception);
    // A refused export into the program's own store leaves all three campaigns there.
    EXPECT_EQ(fSource.fStorage->GetObjects(QStringLiteral("search"), -1).size(), 3u);
}

// The file leaves the user's machine: no stored password goes with it, in whatever form the store
// keeps it.
TEST_F(CampaignFilesGui, ExportedFileHoldsNoStoredPassword) {
    // Secret is the plain password; Stored is the exact text written to the proxies table.
    struct TSecret {
        const char* Name;
        QString Secret;
        QString Stored;
    };
    // The two forms a store may hold: protected by ProtectString, or in plain text. Neither form
    // may appear in the file.
    const TSecret secrets[] = {
        {"a proxy's password, protected", QStringLiteral("proxy-secret-0815"),
         ProtectString(QStringLiteral("proxy-secret-0815"))},
        {"an older store's proxy password, in the clear", QStringLiteral("plain-proxy-secret-1066"),
         QStringLiteral("plain-proxy-secret-1066")},
    };
    int row = 0;
    for (const TSecret& secret : secrets) {
        ++row;
        // The rows are written with plain SQL into the source store, so the export meets both
        // forms just as a store on disk would hold them.
        TSQLiteStatement insert = fSource.fStorage->SQLLiteDB().Prepare(QStringLiteral(
            "INSERT INTO proxies (id, isEnabled, type, host, port, isAuthEnabled, authUsername, "
            "authPassword) VALUES (?1, 'True', 0, '127.0.0.1', 3128, 'True', ?2, ?3)"));
        // IDs p1 and p2 and users user1 and user2. The ORDER BY id below then lists user1 first.
        insert.BindText(1, QStringLiteral("p%1").arg(row))
            .BindText(2, QStringLiteral("user%1").arg(row))
            .BindText(3, secret.Stored);
        insert.Exec();
    }
    // The export runs only after both proxies exist, so they are part of what it copies.
    ExportAlphaAndGamma();
    QFile file(fFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The raw file bytes are searched, not only the password column, so a copy of the password
    // anywhere in the file would fail the check.
    for (const TSecret& secret : secrets) {
        EXPECT_FALSE(bytes.contains(secret.Secret.toUtf8())) << secret.Name;
        EXPECT_FALSE(bytes.contains(secret.Stored.toUtf8())) << secret.Name;
    }
    // The proxies go with the file, without their passwords; the user's store keeps them.
    TObjectsStorage exported(fFile);
    // The same query runs on both stores. The file must have each user name with an empty
    // password, and the user's store must keep its stored form unchanged.
    for (TObjectsStorage* store : {&exported, fSource.fStorage.get()}) {
        TSQLiteStatement proxies = store->SQLLiteDB().Prepare(
            QStringLiteral("SELECT authUsername, authPassword FROM proxies ORDER BY id"));
        QStringList rows;
        while (proxies.Step()) {
            rows << proxies.ColumnText(0) + QLatin1Char('=') + proxies.ColumnText(1);
        }
        // Rows read "user=password", so "user1=" means the user name came along and the password
        // is empty.
        EXPECT_EQ(rows, store == &exported ? (QStringList{QStringLiteral("user1="), QStringLiteral("user2=")})
                                           : (QStringList{QStringLiteral("user1=") + secrets[0].Stored,
                                                          QStringLiteral("user2=") + secrets[1].Stored}));
    }
}

TEST_F(CampaignFilesGui, ExportWindowWarnsWithoutCampaignOrFile) {
    TformExportCampaigns window;
    // ChooseFile is replaced so clicking the file field fills it without a dialog.
    window.ChooseFile = [this] { return fFile; };
    QStringList visibleAfter;
    // Both refusals happen inside one modal run. After each OK, the window being still shown is
    // what proves the refusal.
    QTimer::singleShot(0, &window, [&] {
        // No file chosen yet.
        QTest::mouseClick(window.btnOK, Qt::LeftButton);
        visibleAfter << (window.isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
        // A file, but every campaign unticked.
        QTest::mouseClick(window.edtFileName, Qt::LeftButton);
        EXPECT_EQ(window.edtFileName->text(), fFile);
        // Every row is unticked, so a file is set but no campaign is selected.
        for (int i = 0; i < window.lvCampaigns->count(); ++i) {
            window.lvCampaigns->item(i)->setCheckState(Qt::Unchecked);
        }
        QTest::mouseClick(window.btnOK, Qt::LeftButton);
        visibleAfter << (window.isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
        // Escape closes the window without OK, so Execute returns false.
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_FALSE(window.Execute(fSearches));
    EXPECT_EQ(visibleAfter, (QStringList{QStringLiteral("open"), QStringLiteral("open")}));
    // Exactly two warnings are expected, in the order of the two refusals, and no other box.
    EXPECT_EQ(fHooks->Shown(),
              (QStringList{QStringLiteral("warning: Please select a file to store the exported campaigns in"),
                           QStringLiteral("warning: You have to select at least 1 campaign")}));
}

// The export's save window and the import's open window start in the home folder, then in the
// folder of the campaign file last chosen in either while that is there; never in the program's
// working folder.
TEST_F(CampaignFilesGui, FileWindowsStartAtHomeThenWhereTheLastCampaignFileWas) {
    // Clears the settings so no last folder is remembered from an earlier run.
    OpenSettingsKey()->clear();
    const TElsewhereWorkingFolder working;
    // Canonical paths, so a home or temporary folder reached through a link compares equal to what
    // the dialog reports.
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    QTemporaryDir mine;
    const QString folder = QFileInfo(mine.path()).canonicalFilePath();
    const QString file = folder + QStringLiteral("/sent.cur");
    TformExportCampaigns exportWindow;
    // The import window is made with an empty host and no visitors; only its ChooseFile is used
    // here.
    TformImport importWindow(TCampaignImportHost{}, nullptr);
    QString choose;
    QString startedIn;
    // Answers each modal file dialog: it records the folder the dialog started in and answers with
    // choose, where an empty choose cancels.
    TModalAnswerer answerer([&](QWidget& aDialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&aDialog)) {
            startedIn = AnswerFileWindow(*files, choose);
        }
    });
    // Traced: the first export starts at home and saves sent.cur. The import then starts in that
    // file's folder. A cancelled import keeps that folder for the next export. Once the folder is
    // removed, the import falls back to home.
    const struct {
        const char* Name;
        bool Import;       // else the export's window
        QString Choose;    // empty: cancelled
        bool RemoveFolder; // the folder last chosen is gone by then
        QString Expected;
    } cases[] = {
        {"export, the first time", false, file, false, home},
        {"import after it", true, QString(), false, folder},
        {"export after a cancelled import", false, QString(), false, folder},
        {"import, the folder gone", true, QString(), true, home},
    };
    for (const auto& c : cases) {
        if (c.RemoveFolder) {
            // Removes the temporary folder, with sent.cur in it, before the last case.
            ASSERT_TRUE(mine.remove());
        }
        choose = c.Choose;
        // Cleared first, so a case whose dialog never opened fails instead of keeping the previous
        // folder.
        startedIn.clear();
        // Each window is asked for a file exactly as its own button would ask. The return is the
        // chosen path, or empty after a cancel.
        const QString chosen = c.Import ? importWindow.ChooseFile() : exportWindow.ChooseFile();
        EXPECT_EQ(startedIn, c.Expected) << c.Name;
        EXPECT_EQ(chosen, c.Choose) << c.Name;
    }
}

TEST_F(CampaignFilesGui, ImportAddsMarkedUntrustedCopiesWithCriteriaAndResults) {
    ExportAlphaAndGamma();
    // The file's hash before the import, to show the import only reads it.
    const QByteArray fileBefore = FileHash(fFile);
    const std::vector<TSearchPtr> added = Import(fFile);
    ASSERT_EQ(added.size(), 2u);
    // No box of kind error appeared.
    EXPECT_TRUE(fHooks->Shown().filter(QStringLiteral("error")).isEmpty());
    for (std::size_t i = 0; i < added.size(); ++i) {
        // added[0] is alpha's copy and added[1] is gamma's, in the file's order.
        const TSearchPtr& original = fSearches[i == 0 ? 0 : 2];
        const TSearchPtr& copy = added[i];
        EXPECT_EQ(copy->Name(), original->Name() + QStringLiteral(" - imported"));
        // ID 0: the copy is not yet in any store until SaveToDB below.
        EXPECT_EQ(copy->ID(), 0);
        EXPECT_EQ(copy->UserId(), 7);
        // Copies come in untrusted. The summary box tells the user where to trust them.
        EXPECT_FALSE(copy->IsTrusted());
        EXPECT_EQ(copy->Keywords(), original->Keywords());
        EXPECT_EQ(copy->PagesCount(), original->PagesCount());
        // The places of the second folder's own tree, by id.
        EXPECT_EQ(Ids(copy->CompressedLocations()), Ids(original->CompressedLocations()));
        EXPECT_EQ(Ids(copy->Categories()), Ids(original->Categories()));
        ASSERT_FALSE(copy->CompressedLocations().empty());
        EXPECT_EQ(copy->CompressedLocations().front(), fTarget.Place(100));
        EXPECT_EQ(copy->SearchResults().size(), original->SearchResults().size());
        // Saved into the second folder's store as new campaigns.
        copy->SaveToDB();
        EXPECT_GT(copy->ID(), 0);
        EXPECT_NE(copy->ID(), fOwn->ID());
    }
    // The campaign already there is as it was; the chosen file was not changed by the import.
    EXPECT_EQ(Count(*fTarget.fStorage, QStringLiteral("select count(*) from entries where search_id = %1 and "
                                                      "type = 'search_result'")
                                           .arg(fOwn->ID())),
              1);
    // The own campaign's name in the store is still "own", so the import renamed only the copies.
    EXPECT_EQ(fTarget.fStorage->GetObjectPropText(fOwn->ID(), QStringLiteral("name")), QStringLiteral("own"));
    // Three campaigns: the own one plus the two copies just saved.
    EXPECT_EQ(fTarget.fStorage->GetObjects(QStringLiteral("search"), -1).size(), 3u);
    // The import did not write to the campaign file.
    EXPECT_EQ(FileHash(fFile), fileBefore);
    // The summary: what came in, and that it waits for the user's trust.
    EXPECT_EQ(fHooks->Shown(), QStringList{QStringLiteral(
                                   "information: 2 campaigns were imported.\r\n\r\nAn imported campaign "
                                   "runs no scripts and sends no auto-replies, e-mail or SMS by itself "
                                   "until you trust it in \"Autorun scripts\".")});

    // A file of one campaign, and one of none.
    struct TCase {
        // IsSelected picks the campaigns to export; Added is how many the import should add; Shown
        // is the one box it should raise.
        std::function<bool(qint32)> IsSelected;
        std::size_t Added;
        QString Shown;
    };
    // One campaign, beta, gives the singular wording; an empty selection gives "holds no
    // campaigns" and adds nothing.
    const TCase cases[] = {
        {[this](qint32 aID) { return aID == fSearches[1]->ID(); }, 1,
         QStringLiteral("information: 1 campaign was imported.\r\n\r\nAn imported campaign runs no scripts "
                        "and sends no auto-replies, e-mail or SMS by itself until you trust it in "
                        "\"Autorun scripts\".")},
        {[](qint32) { return false; }, 0, QStringLiteral("information: The file holds no campaigns.")},
    };
    for (const TCase& c : cases) {
        const QString file = fSource.fDir.filePath(QStringLiteral("some.cur"));
        // Both cases export to the same path, some.cur, and each import reads the file its own
        // case just wrote.
        ExportCampaigns(*fSource.fStorage, QString(), file, c.IsSelected);
        // A fresh recorder, so each case compares only the box its own import raised.
        fHooks = std::make_shared<TBoxRecorder>();
        SetUiHooks(fHooks);
        EXPECT_EQ(Import(file).size(), c.Added);
        EXPECT_EQ(fHooks->Shown(), QStringList{c.Shown});
    }
}

// A file's results come from whoever made it: their links pass the rule of every searched ad. A link
// a search makes absolute comes in absolute, against the page the ad was found on; what is then no
// web page is left out, counted in the summary and not remembered as deleted; the results "Import
// emails" made from addresses stay as they are; nothing else of the campaign is lost.
TEST_F(CampaignFilesGui, ImportTakesTheResultsLinksByTheRuleOfASearch) {
    // A secure page, so a scheme-relative link found on it resolves with "https" rather than
    // "http".
    const QString secure = QStringLiteral("https://h.example/search?q=x");
    struct TCase {
        const char* Name;
        QString Link;
        QString SearchUrl;
        // An empty Kept means the result must not come in. Each such case adds 1 to the count in
        // the summary.
        QString Kept; // empty: left out
    };
    const TCase cases[] = {
        {"script", QStringLiteral("javascript:alert(document.cookie)"), kSearchUrl, QString()},
        {"script in capitals after blanks", QStringLiteral("  JavaScript:alert(1)"), kSearchUrl, QString()},
        {"a tab among the blanks before a script", QStringLiteral(" \t javascript:alert(3)"), kSearchUrl,
         QString()},
        {"a tab in the scheme", QStringLiteral("java\tscript:alert(1)"), kSearchUrl, QString()},
        {"line breaks in the scheme", QStringLiteral("JAVA\r\nSCRIPT:alert(2)"), kSearchUrl, QString()},
        {"a local file", QStringLiteral("file:///etc/passwd"), kSearchUrl, QString()},
        {"an inline page", QStringLiteral("data:text/html,<script>alert(1)</script>"), kSearchUrl, QString()},
        {"a mail address", QStringLiteral("mailto:seller@example.com"), kSearchUrl, QString()},
        {"a secure web page", QStringLiteral("https://h.example/alpha/secure.html"), kSearchUrl,
         QStringLiteral("https://h.example/alpha/secure.html")},
        {"a web page in capitals", QStringLiteral("HTTP://h.example/alpha/loud.html"), kSearchUrl,
         QStringLiteral("HTTP://h.example/alpha/loud.html")},
        {"scheme-relative", QStringLiteral("//host.example/x"), kSearchUrl,
         QStringLiteral("http://host.example/x")},
        {"scheme-relative from a secure page", QStringLiteral("//host.example/y"), secure,
         QStringLiteral("https://host.example/y")},
        {"scheme-relative, a one-letter host", QStringLiteral("//h/z"), kSearchUrl,
         QStringLiteral("http://h/z")},
        {"scheme-relative without a host", QStringLiteral("//"), kSearchUrl, QString()},
        {"a Windows share", QStringLiteral("\\\\host\\share\\x"), kSearchUrl,
         QStringLiteral("http://h.example/\\\\host\\share\\x")},
        {"a web page without a host", QStringLiteral("http:///x"), kSearchUrl, QString()},
        {"a plain relative path", QStringLiteral("alpha/relative.html"), kSearchUrl,
         QStringLiteral("http://h.example/alpha/relative.html")},
        {"a path from the site's root", QStringLiteral("/alpha/rooted.html"), kSearchUrl,
         QStringLiteral("http://h.example/alpha/rooted.html")},
        // The same ad as the first result of the campaign: it comes in once.
        {"a result's own link, relative", QStringLiteral("/alpha/0.html"), kSearchUrl,
         QStringLiteral("http://h.example/alpha/0.html")},
        // Control characters at either end of a link are no part of it. (In the file \x01 and \x02
        // stand for an apostrophe and a double quote, so they are not among them here.)
        {"a NUL before a web page", QChar(0) + QStringLiteral("http://ok.example/nul"), kSearchUrl,
         QStringLiteral("http://ok.example/nul")},
        {"control characters and blanks before a web page", QStringLiteral("\x03\x1f  http://ok.example/c0"),
         kSearchUrl, QStringLiteral("http://ok.example/c0")},
        {"DEL after a path", QStringLiteral("/alpha/del.html\x7f"), kSearchUrl,
         QStringLiteral("http://h.example/alpha/del.html")},
        {"DEL before a script", QStringLiteral("\x7fjavascript:alert(4)"), kSearchUrl, QString()},
        {"nothing but control characters", QStringLiteral("\x03\x7f"), kSearchUrl, QString()},
        {"no link", QString(), kSearchUrl, QString()},
        // "Import emails" makes these: an address, no page.
        {"an imported e-mail address", QStringLiteral("about:blank/?email=seller@example.com"), kSearchUrl,
         QStringLiteral("about:blank/?email=seller@example.com")},
        {"an imported e-mail address without a page", QStringLiteral("about:blank/?email=buyer@example.com"),
         QString(), QStringLiteral("about:blank/?email=buyer@example.com")},
        {"the address marker without an address", QStringLiteral("about:blank/?email="), QString(),
         QString()},
        {"the address marker not at the start",
         QStringLiteral("javascript:x//about:blank/?email=a@b.example"), kSearchUrl, QString()},
    };
    // All link cases are added to alpha, which is exported and imported again, so the rule applies
    // to results that are in a real file.
    const TSearchPtr alpha = fSearches[0];
    QStringList expected;
    // The expected list starts with alpha's own results, both already absolute, which must come in
    // unchanged and first.
    for (const IEntryPtr& result : alpha->SearchResults()) {
        expected << result->GetLink();
    }
    int leftOut = 0;
    int row = 0;
    for (const TCase& c : cases) {
        // Each case is a new ad titled "case N", found on its own page. That page is what a
        // relative link is resolved against.
        Report(*alpha, QStringLiteral("case %1").arg(++row), c.Link, c.SearchUrl);
        // The search keeps each link as it was given, even a script link, so the rule applies when
        // the file is imported, not when the ad is found.
        ASSERT_NE(alpha->GetResultByLink(c.Link), nullptr) << c.Name;
        if (c.Kept.isEmpty()) {
            ++leftOut;
        } else if (!expected.contains(c.Kept)) {
            expected << c.Kept;
        }
    }
    // Favourites pass the same rule: one left out, one kept as it is, one made absolute.
    for (const QString& link : {cases[0].Link, cases[8].Link, cases[10].Link}) {
        // Favourites on three results: the script link (left out), the secure page (kept as it is)
        // and "//host.example/x" (made absolute).
        alpha->AddFavourite(std::make_shared<TFavourite>(alpha, *alpha->GetResultByLink(link), QString()));
    }
    // The left-out favourite is counted too. 15 cases have an empty Kept; with it the summary must
    // say 16.
    ++leftOut;
    // Saved so the export, which reads the store, sees the new results and favourites.
    alpha->SaveToDB();
    ExportAlphaAndGamma();

    const std::vector<TSearchPtr> added = Import(fFile);
    ASSERT_EQ(added.size(), 2u);
    // The first campaign added is alpha's copy.
    const TSearchPtr copy = added[0];
    QStringList links;
    for (const IEntryPtr& result : copy->SearchResults()) {
        links << result->GetLink();
    }
    // Alpha's two own links come first, then the kept cases in case order, with no duplicate.
    EXPECT_EQ(links, expected);
    for (const TCase& c : cases) {
        if (!c.Kept.isEmpty()) {
            EXPECT_NE(copy->GetResultByLink(c.Kept), nullptr) << c.Name;
        }
    }
    QStringList favourites;
    for (const IFavoritePtr& favourite : copy->Favourites()) {
        favourites << favourite->GetLink();
    }
    EXPECT_EQ(favourites, (QStringList{cases[8].Kept, cases[10].Kept}));
    // Results left out are not remembered as deleted.
    EXPECT_EQ(copy->DeletedResults().Count(), 0);
    EXPECT_EQ(copy->Keywords(), alpha->Keywords());
    // Gamma, which has no such links, comes in with all its results.
    EXPECT_EQ(added[1]->SearchResults().size(), fSearches[2]->SearchResults().size());
    EXPECT_EQ(
        fHooks->Shown(),
        QStringList{QStringLiteral("information: 2 campaigns were imported. %1 results were left out: "
                                   "their links are not web pages.\r\n\r\nAn imported campaign runs "
                                   "no scripts and sends no auto-replies, e-mail or SMS by itself until "
                                   "you trust it in \"Autorun scripts\".")
                        .arg(leftOut)});

    // Saved into the second folder's store with those links, and none of the others comes back.
    copy->SaveToDB();
    QStringList stored;
    {
        // Reads the stored links in the order they were inserted, to compare with the expected
        // order.
        TSQLiteStatement query = fTarget.fStorage->SQLLiteDB().Prepare(QStringLiteral(
            "select link from entries where search_id = ?1 and type = 'search_result' order by rowid"));
        query.BindInt(1, copy->ID());
        while (query.Step()) {
            // Links are unescaped first, so they compare with the links as the search reports
            // them.
            stored << UnEscapeSQL(query.ColumnText(0));
        }
    }
    // The store holds exactly the kept links; no left-out link was written.
    EXPECT_EQ(stored, expected);
    // The results and the two favourites.
    EXPECT_EQ(Count(*fTarget.fStorage,
                    QStringLiteral("select count(*) from entries where search_id = %1").arg(copy->ID())),
              expected.size() + 2);
    // Searched over the whole target store, in any campaign: no script, local file, inline page,
    // mail address or scheme-relative link is present anywhere.
    EXPECT_EQ(Count(*fTarget.fStorage, QStringLiteral("select count(*) from entries where link like "
                                                      "'%javascript%' or link like 'file:%' or link like "
                                                      "'data:%' or link like 'mailto:%' or link like '//%'")),
              0);
}

TEST_F(CampaignFilesGui, UnusableFilesAddNothingAndChangeNothing) {
    ExportAlphaAndGamma();
    // A text file of 200 identical lines, long enough to look like a file but not a store.
    const QString text = fSource.fDir.filePath(QStringLiteral("text.cur"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("this is not a store\n").repeated(200));
    }
    // A real export whose first 8192 bytes, the header and the first pages, are overwritten with
    // one repeated byte.
    const QString damaged = fSource.fDir.filePath(QStringLiteral("damaged.cur"));
    {
        QFile source(fFile);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        // The header and the first pages overwritten.
        bytes.replace(0, 8192, QByteArray(8192, '\x5a'));
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A valid copy of the export with a version row added to global_props. The case below expects
    // it to be refused as made by a newer program.
    const QString newer = fSource.fDir.filePath(QStringLiteral("newer.cur"));
    ASSERT_TRUE(QFile::copy(fFile, newer));
    {
        // The store closes when the block ends, so the row is on disk before the file is imported.
        TObjectsStorage store(newer);
        TSQLiteStatement insert = store.SQLLiteDB().Prepare(
            QStringLiteral("insert into global_props (name, value) values ('version', '99.10')"));
        insert.Exec();
    }
    struct TCase {
        QString File;
        QString Shown;
    };
    // Each file must raise exactly its one error and add nothing.
    const TCase cases[] = {
        {text, QStringLiteral("error: Import failed! Invalid file format.")},
        {damaged, QStringLiteral("error: Import failed! Invalid file format.")},
        {newer, QStringLiteral("error: Import failed! The file was made by a newer version of the program.")},
        {fTarget.fStorePath, QStringLiteral("error: Import failed! This is the program's own store, not a "
                                            "campaign file.")},
    };
    fTarget.fStorage.reset(); // the store file compares byte for byte while closed
    // The store's hash, taken while it is closed, is compared again after all the cases.
    const QByteArray storeBefore = FileHash(fTarget.fStorePath);
    // Reopened so the imports below run against an open target store, as in the program.
    fTarget.ReopenStore();
    for (const TCase& c : cases) {
        // A fresh recorder, so each case checks only its own error.
        fHooks = std::make_shared<TBoxRecorder>();
        SetUiHooks(fHooks);
        const QByteArray fileBefore = FileHash(c.File);
        EXPECT_TRUE(Import(c.File).empty()) << c.File.toStdString();
        // Exactly one box of kind error, with the text expected for that file.
        EXPECT_EQ(fHooks->Shown().filter(QStringLiteral("error")), QStringList{c.Shown})
            << c.File.toStdString();
        // The own store is left out here because it is open; it is compared once it has been
        // closed below.
        if (c.File != fTarget.fStorePath) {
            EXPECT_EQ(FileHash(c.File), fileBefore) << c.File.toStdString();
        }
    }
    fTarget.fStorage.reset();
    // After every unusable file, the target store is byte for byte as it was.
    EXPECT_EQ(FileHash(fTarget.fStorePath), storeBefore);
    fTarget.ReopenStore();

    // Cancelling the file choice closes the window and adds nothing.
    EXPECT_TRUE(Import(QString()).empty());
}
