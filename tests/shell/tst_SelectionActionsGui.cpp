// The actions on checked results driven through their real widgets over a search whose visible list
// holds made-up ads: flagging Craigslist ads against a local server, the export from the command to
// the file (both questions answered through their widgets), and the export window's own rules.
#include "CraigslistTestSites.h"
#include "FileWindowTestSupport.h"
#include "GuiTestSupport.h"
#include "HttpTestPeers.h"
#include "LeftQueuedCalls.h"
#include "ResultsTestSupport.h"
#include "TestSupport.h"
#include "fExport.h"
#include "fInfo.h"
#include "uAdTextUtils.h"
#include "uDownload.h"
#include "uFilterBar.h"
#include "uResultsColumns.h"
#include "uResultsModel.h"
#include "uResultsViews.h"
#include "uSelectionActions.h"
#include "uSettings.h"
#include "uShellUiHooks.h"
#include "uSiteHosts.h"
#include "uSynchronizator.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <mutex>

using resultstest::TAd;
using resultstest::TResultsWorld;

namespace {
using namespace std::chrono_literals;

// The real busy dialog; message boxes recorded, questions answered with fAnswer.
class TRecordingHooks : public TShellUiHooks {
public:
    // Each message is kept with a prefix naming its kind. Tests can then compare one list holding
    // information, warnings, errors and questions in the order they came.
    void ShowInformation(const QString& aText) override { fShown << QStringLiteral("information: ") + aText; }
    void ShowWarning(const QString& aText) override { fShown << QStringLiteral("warning: ") + aText; }
    void ShowError(const QString& aText) override { fShown << QStringLiteral("error: ") + aText; }
    // Every question is recorded before it is answered. fAnswer starts true, so unless a test sets
    // it, every question gets Yes.
    bool Confirm(const QString& aText) override {
        fShown << QStringLiteral("confirm: ") + aText;
        return fAnswer;
    }
    QStringList fShown;
    bool fAnswer = true;
};

// Builds a window holding the result views, with the filter bar under them and the selection
// actions working over both. The download data folder points at a temporary folder for the test's
// life.
class SelectionActionsGui : public ::testing::Test {
protected:
    void SetUp() override {
        fHooks = std::make_shared<TRecordingHooks>();
        SetUiHooks(fHooks);
        // The folder in use before the test is saved so TearDown can put it back.
        fDownloadFolder = DownloadDataFolder();
        SetDownloadDataFolder(fFolder.path());
        auto* layout = new QVBoxLayout(&fWindow);
        fViews = new TResultsViews(nullptr, nullptr, &fWindow);
        fBar = new TFilterBar(*fViews, &fWindow);
        layout->addWidget(fViews, 1);
        layout->addWidget(fBar);
        // The actions, the views and the bar are all children of fWindow and are deleted with it.
        fActions = new TSelectionActions(*fViews, *fBar, &fWindow);
        fWindow.resize(900, 500);
    }
    void TearDown() override {
        // Calls still queued by the test are dropped while the hooks are still installed; then the
        // hooks and the download folder are restored.
        DropLeftQueuedCalls();
        SetUiHooks(nullptr);
        SetDownloadDataFolder(fDownloadFolder);
    }
    // Shows the world's ads and checks those at aChecked.
    void Show(std::initializer_list<int> aChecked) {
        // The row count comes from the search's filter, so every ad the world shows gets a row.
        // The indexes in aChecked are positions in fWorld.Entries, in the order the ads were
        // added.
        fWorld.Show();
        fViews->SetCurrentSearch(fWorld.Search);
        fViews->ViewHelper().SetItemCount(fWorld.Search->Filter().ResultsCount());
        for (const int index : aChecked) {
            fViews->Selection().Add(fWorld.Entries[static_cast<size_t>(index)]);
        }
    }

    QTemporaryDir fFolder;
    QString fDownloadFolder;
    std::shared_ptr<TRecordingHooks> fHooks;
    TResultsWorld fWorld;
    // fWindow is declared after fWorld, so the window and the views it owns are destroyed before
    // the world's search that they show.
    QWidget fWindow;
    TResultsViews* fViews = nullptr;
    TFilterBar* fBar = nullptr;
    TSelectionActions* fActions = nullptr;
};

} // namespace

TEST_F(SelectionActionsGui, FlagsReachCraigslistForCraigslistAdsOnlyAndEveryCheckedAdIsCounted) {
    TLocalHttpServer server;
    std::mutex mutex;
    QStringList requests;
    // The handler runs on the server's own threads, hence the lock. Query parameters are sorted so
    // each request reads the same whatever order they came in; for example,
    // postingID=7001&flagCode=15 is recorded as ?flagCode=15&postingID=7001.
    server.Server().Get(".*", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
        const std::lock_guard lock(mutex);
        QString target = QString::fromStdString(aRequest.path);
        if (!aRequest.params.empty()) {
            QStringList query;
            for (const auto& [key, value] : aRequest.params) {
                query << QString::fromStdString(key + "=" + value);
            }
            query.sort();
            target += QLatin1Char('?') + query.join(QLatin1Char('&'));
        }
        requests << target;
        aResponse.set_content("thanks", "text/plain");
    });
    server.Start();
    const QString host = QStringLiteral("127.0.0.1:") + QString::number(server.Port());
    // With the local server's host as the Craigslist domain, flag requests go to it instead of to
    // the public site.
    fActions->SetCraigslistDomain(host);
    fWorld.Add({.Title = QStringLiteral("Bike"),
                .Link = QStringLiteral("http://%1/bik/d/bike/7001.html").arg(host)});
    {
        // The eBay ad is built directly as a parsed entry, so its site is set to eBay while its
        // link is on the same host.
        TParsedEntry parsed;
        parsed.Name = QStringLiteral("eBay bike");
        parsed.Link = QStringLiteral("http://%1/ebay/7002.html").arg(host);
        parsed.Site = ssEBay;
        fWorld.Entries.push_back(std::make_shared<TEntry>(fWorld.Search, parsed));
    }
    fWorld.Add(
        {.Title = QStringLiteral("Unchecked"), .Link = QStringLiteral("http://%1/bik/7003.html").arg(host)});
    Show({0, 1});

    // Both checked ads are counted, yet only the Craigslist one sends a request. The posting ID is
    // the number in its link, and the spam flag goes out as flagCode=15.
    EXPECT_EQ(fActions->FlagSelectedAds(TSelectionActions::fcSpam), 2);
    EXPECT_EQ(requests, QStringList{QStringLiteral("/flag/?flagCode=15&postingID=7001")});
    // The same posting is sent again with flagCode=9. The eBay ad and the unchecked ad are never
    // requested, so there are two requests in all.
    fActions->actSelectionBest->trigger();
    EXPECT_EQ(requests.value(1), QStringLiteral("/flag/?flagCode=9&postingID=7001"));
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(SelectionActionsGui, ExportWritesTheCheckedAdsWithTheOptionsChosenInTheWindows) {
    // The price is written with two decimals, so 12.3456 gives 12.35.
    fWorld.Add({.Title = QStringLiteral("Red bike"), .Price = 12.3456});
    // A title starting with "=" is written with an apostrophe in front, and a zero price is
    // written as "---".
    fWorld.Add({.Title = QStringLiteral("=cmd|' /C calc'!A0"),
                .Price = 0,
                .Link = QStringLiteral("http://newyork.craigslist.org/bik/5002.html")});
    fWorld.Add({.Title = QStringLiteral("Not checked"),
                .Link = QStringLiteral("http://newyork.craigslist.org/bik/5003.html")});
    Show({0, 1});
    const QString file = fFolder.filePath(QStringLiteral("export.csv"));
    // The save window is replaced by a fixed path, so the only modal windows left are the two the
    // answerer handles.
    fActions->OnSaveFileName = [&file] { return file; };
    fHooks->fAnswer = false; // do not open the file
    QStringList seen;
    // The answerer handles each modal window as it opens. First comes the what-to-export choice,
    // which starts on selected posts because ads are checked. Then comes the options window, where
    // the favourite note stays hidden for this search.
    TModalAnswerer answerer([&seen](QWidget& aDialog) {
        if (auto* what = qobject_cast<TformPostsToExport*>(&aDialog)) {
            seen << QStringLiteral("what: ") + (what->rbSelectedPosts->isChecked() ? "selected" : "all");
            SaveScreenshot(aDialog, QStringLiteral("export-what-to-export"));
            what->accept();
        } else if (auto* form = qobject_cast<TformExport*>(&aDialog)) {
            seen << QStringLiteral("note offered: ") + (form->cbFavoriteNote->isVisible() ? "yes" : "no");
            SaveScreenshot(aDialog, QStringLiteral("export-options"));
            // Only Caption, Price and Ad URL stay ticked, as the header line shows, with ";"
            // between them.
            form->cbDate->setChecked(false);
            form->cbLocation->setChecked(false);
            form->cbCategory->setChecked(false);
            form->cbColor->setChecked(false);
            form->cbStockNumber->setChecked(false);
            form->edtSeparatorSymbol->setText(QStringLiteral(";"));
            QTest::mouseClick(form->btnExport, Qt::LeftButton);
        }
    });
    fActions->actExportToExcel->trigger();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("what: selected"), QStringLiteral("note offered: no")}));
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark and ends each line with CR LF. The unchecked
    // ad has no row, and the first ad, added without a link, is written with the link the world
    // gave it.
    EXPECT_EQ(read.readAll(),
              QByteArray("\xEF\xBB\xBF"
                         "Caption;Price;Ad URL\r\n"
                         "Red bike;12.35;http://newyork.craigslist.org/bik/5001.html\r\n"
                         "'=cmd|' /C calc'!A0;---;http://newyork.craigslist.org/bik/5002.html\r\n"));
    // The last message is the question whether to open the file, which is answered No.
    EXPECT_EQ(fHooks->fShown.last(), QStringLiteral("confirm: ") + TSelectionActions::kExported);
}

// "cancel" while an ad's page is held: that ad's page read is cut short and gives no text, so its
// odometer, ZIP code and contact name are not kept (blank for good otherwise, in the list and in
// the store); the next export reads the page again and gets them.
TEST_F(SelectionActionsGui, ACancelDuringAHeldPageKeepsNothingOfThatAdAndTheNextReadGetsThePagesValues) {
    // Both sites serve the same ad page, but the bham one holds its answer until Release is
    // called. Its read can therefore be cancelled while it waits.
    TCraigslistTestSites sites;
    sites.Serve(QStringLiteral("ad-details.html"));
    sites.Serve(QStringLiteral("bham"), QStringLiteral("ad-details.html"), true);
    TLocalHttpServer geocoding;
    // Each looked-up place comes back with the postal code 62701, the ZIP code both rows expect.
    geocoding.Server().Get("/geocode/json", [](const httplib::Request&, httplib::Response& aResponse) {
        aResponse.set_content(
            R"({"results":[{"address_components":[{"long_name":"62701","short_name":"62701",)"
            R"("types":["postal_code"]}]}]})",
            "application/json");
    });
    geocoding.Start();
    const QString endpoint = GeocodingEndpoint();
    SetGeocodingEndpoint(geocoding.Url(QStringLiteral("/geocode/json")));
    // The guard puts the original endpoint back when the test ends, whether it failed or not.
    const auto restoreEndpoint = qScopeGuard([endpoint] { SetGeocodingEndpoint(endpoint); });
    // Links on the local sites' domain; "*.localhost" reaches the loopback address.
    const QString domain = SiteDomain(ssCraigslist);
    const IEntryPtr auburn =
        fWorld.Add({.Title = QStringLiteral("Auburn truck"),
                    .Link = QStringLiteral("http://auburn.craigslist.%1/cto/7001.html").arg(domain)});
    const IEntryPtr bham =
        fWorld.Add({.Title = QStringLiteral("Bham truck"),
                    .Link = QStringLiteral("http://bham.craigslist.%1/cto/7002.html").arg(domain)});
    Show({});

    const QString file = fFolder.filePath(QStringLiteral("details.csv"));
    fActions->OnSaveFileName = [&file] { return file; };
    // Opening the file is replaced by a no-op, so the Yes the hooks give to the final question
    // opens nothing.
    fActions->OnOpenFile = [](const QString&) {};
    // All posts are chosen because none are checked. The default columns are unticked and the
    // three slow ones clicked on, which puts them in the header as Odometer, Contact name and ZIP
    // code. The hooks' default Yes answers the question those columns raise.
    TModalAnswerer answerer([](QWidget& aDialog) {
        if (auto* what = qobject_cast<TformPostsToExport*>(&aDialog)) {
            what->rbAllPosts->setChecked(true);
            what->accept();
        } else if (auto* form = qobject_cast<TformExport*>(&aDialog)) {
            for (QCheckBox* box : {form->cbDate, form->cbPrice, form->cbLocation, form->cbCategory,
                                   form->cbAdURL, form->cbColor, form->cbStockNumber}) {
                box->setChecked(false);
            }
            for (QCheckBox* box : {form->cbMileage, form->cbZip, form->cbSeller}) {
                QTest::mouseClick(box, Qt::LeftButton);
            }
            form->edtSeparatorSymbol->setText(QStringLiteral(";"));
            QTest::mouseClick(form->btnExport, Qt::LeftButton);
        }
    });
    // "cancel" once the held page is waited for.
    bool cancelled = false;
    // This is the busy window the export itself shows, taken from the hooks.
    TfrmInfo& busy = fHooks->FrmInfo();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        // Cancel is clicked once, and only when the busy window shows with Cancel enabled and a
        // page request is held. The 5 ms timer keeps checking while the export runs its own loop.
        if (!cancelled && busy.isVisible() && busy.btnCancel->isEnabled() && sites.Waiting() > 0) {
            cancelled = true;
            QTest::mouseClick(busy.btnCancel, Qt::LeftButton);
        }
    });
    watch.start(5);
    // The byte order mark must be present and is cut off. Because every line ends in CR LF, the
    // split leaves an empty last item, hence the QString() at the end of each expected list. A
    // missing file gives an empty list.
    const auto fileLines = [&file] {
        QFile read(file);
        if (!read.open(QIODevice::ReadOnly)) {
            return QStringList();
        }
        const QByteArray bytes = read.readAll();
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        return QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    };
    const QStringList keys = {QStringLiteral("mileage"), QStringLiteral("seller"), QStringLiteral("zip")};
    const auto kept = [&keys](const IEntryPtr& aEntry) {
        QStringList values;
        for (const QString& key : keys) {
            values << (aEntry->GetEntryProperties()->HasProp(key)
                           ? aEntry->GetEntryProperties()->GetPropValue(key)
                           : QStringLiteral("<none>"));
        }
        return values;
    };
    const QStringList pageValues = {QStringLiteral("85000"), QStringLiteral("Jane Roe"),
                                    QStringLiteral("62701")};
    // Returns the text the results model shows in the three columns for a row; row 1 is the bham
    // ad.
    const auto listed = [this](int aRow) {
        QStringList values;
        for (const int column : {rcMileage, rcSeller, rcZip}) {
            values << fViews->Model().index(aRow, column).data().toString();
        }
        return values;
    };

    // The export runs to its end inside trigger(), so the file and the entries can be checked
    // straight after it.
    fActions->actExportToExcel->trigger();
    ASSERT_TRUE(cancelled);
    // The held request is still waiting, yet the export has returned, because the cancelled read
    // gave up on it.
    EXPECT_EQ(sites.Waiting(), 1);
    // Only Auburn, whose page was read in full, has a row; Bham's row is left out of the file.
    EXPECT_EQ(fileLines(), (QStringList{"Caption;Odometer;Contact name;ZIP code",
                                        "Auburn truck;85000;Jane Roe;62701", QString()}));
    EXPECT_EQ(kept(auburn), pageValues);
    EXPECT_EQ(kept(bham), (QStringList{"<none>", "<none>", "<none>"}));
    EXPECT_EQ(listed(1), (QStringList{QString(), QString(), QString()}));

    // The page comes again: the next export reads it, and the list shows what it found.
    sites.Release();
    // Release lets the held page answer. The wait lasts up to 30 seconds, until no request is held
    // any more.
    ASSERT_TRUE(WaitFor([&sites] { return sites.Waiting() == 0; }, 30s));
    fActions->actExportToExcel->trigger();
    EXPECT_EQ(fileLines(),
              (QStringList{"Caption;Odometer;Contact name;ZIP code", "Auburn truck;85000;Jane Roe;62701",
                           "Bham truck;85000;Jane Roe;62701", QString()}));
    // After this second read, the bham values are both stored on the entry and shown in its row.
    EXPECT_EQ(kept(bham), pageValues);
    EXPECT_EQ(listed(1), pageValues);
}

// An export while the site answers only errors: the file is written with the ads' odometer, ZIP
// code and contact name blank, the question says how many ads could not be read, and nothing of
// them is kept; the next export, with the site up, reads them and says the export went well.
TEST_F(SelectionActionsGui, AnExportWhileTheSiteFailsSaysHowManyAdsWereNotReadAndTheNextOneReadsThem) {
    // Any page the sites do not serve is answered with status 503, so at first every ad page read
    // fails.
    TCraigslistTestSites sites;
    // Every page fails until the site serves the ad page.
    sites.AnswerUnservedWith(503);
    TLocalHttpServer geocoding;
    geocoding.Server().Get("/geocode/json", [](const httplib::Request&, httplib::Response& aResponse) {
        aResponse.set_content(
            R"({"results":[{"address_components":[{"long_name":"62701","short_name":"62701",)"
            R"("types":["postal_code"]}]}]})",
            "application/json");
    });
    geocoding.Start();
    const QString endpoint = GeocodingEndpoint();
    SetGeocodingEndpoint(geocoding.Url(QStringLiteral("/geocode/json")));
    const auto restoreEndpoint = qScopeGuard([endpoint] { SetGeocodingEndpoint(endpoint); });
    const QString domain = SiteDomain(ssCraigslist);
    const IEntryPtr auburn =
        fWorld.Add({.Title = QStringLiteral("Auburn truck"),
                    .Link = QStringLiteral("http://auburn.craigslist.%1/cto/7001.html").arg(domain)});
    const IEntryPtr bham =
        fWorld.Add({.Title = QStringLiteral("Bham truck"),
                    .Link = QStringLiteral("http://bham.craigslist.%1/cto/7002.html").arg(domain)});
    Show({});
    const QString file = fFolder.filePath(QStringLiteral("site-down.csv"));
    fActions->OnSaveFileName = [&file] { return file; };
    fActions->OnOpenFile = [](const QString&) {};
    TModalAnswerer answerer([](QWidget& aDialog) {
        if (auto* what = qobject_cast<TformPostsToExport*>(&aDialog)) {
            what->rbAllPosts->setChecked(true);
            what->accept();
        } else if (auto* form = qobject_cast<TformExport*>(&aDialog)) {
            for (QCheckBox* box : {form->cbDate, form->cbPrice, form->cbLocation, form->cbCategory,
                                   form->cbAdURL, form->cbColor, form->cbStockNumber}) {
                box->setChecked(false);
            }
            for (QCheckBox* box : {form->cbMileage, form->cbZip, form->cbSeller}) {
                QTest::mouseClick(box, Qt::LeftButton);
            }
            form->edtSeparatorSymbol->setText(QStringLiteral(";"));
            QTest::mouseClick(form->btnExport, Qt::LeftButton);
        }
    });
    // Unlike the previous test, a missing file counts as a failure here.
    const auto fileLines = [&file] {
        QFile read(file);
        EXPECT_TRUE(read.open(QIODevice::ReadOnly));
        return QString::fromUtf8(read.readAll().mid(3)).split(QStringLiteral("\r\n"));
    };
    const auto kept = [](const IEntryPtr& aEntry) {
        QStringList values;
        for (const QString& key :
             {QStringLiteral("mileage"), QStringLiteral("seller"), QStringLiteral("zip")}) {
            values << (aEntry->GetEntryProperties()->HasProp(key)
                           ? aEntry->GetEntryProperties()->GetPropValue(key)
                           : QStringLiteral("<none>"));
        }
        return values;
    };

    fActions->actExportToExcel->trigger();
    // fShown.value gives an empty string if nothing was recorded. Otherwise it is the last
    // message, which must be the question carrying the count of the two unread ads.
    EXPECT_EQ(fHooks->fShown.value(fHooks->fShown.size() - 1),
              QStringLiteral("confirm: ") + TSelectionActions::ExportUnreadMessage(2));
    // Both rows are still written, each value left blank as a single space, and none of the three
    // properties is stored on either entry.
    EXPECT_EQ(fileLines(), (QStringList{"Caption;Odometer;Contact name;ZIP code", "Auburn truck; ; ; ",
                                        "Bham truck; ; ; ", QString()}));
    for (const IEntryPtr& entry : {auburn, bham}) {
        EXPECT_EQ(kept(entry), (QStringList{"<none>", "<none>", "<none>"}));
    }

    // From here on the ad page is served, so the next export reads both ads and stores the same
    // values on them.
    sites.Serve(QStringLiteral("ad-details.html"));
    fActions->actExportToExcel->trigger();
    EXPECT_EQ(fHooks->fShown.value(fHooks->fShown.size() - 1),
              QStringLiteral("confirm: ") + TSelectionActions::kExported);
    EXPECT_EQ(fileLines(),
              (QStringList{"Caption;Odometer;Contact name;ZIP code", "Auburn truck;85000;Jane Roe;62701",
                           "Bham truck;85000;Jane Roe;62701", QString()}));
    for (const IEntryPtr& entry : {auburn, bham}) {
        EXPECT_EQ(kept(entry), (QStringList{"85000", "Jane Roe", "62701"}));
    }
}

// The save window opens in the home folder, then in the folder of the last export while that is
// there; a cancelled window forgets nothing. Never in the program's working folder.
TEST_F(SelectionActionsGui, ExportFileWindowStartsAtHomeThenWhereTheLastExportWent) {
    // The settings are cleared so that no folder from an earlier run is remembered.
    OpenSettingsKey()->clear();
    const TElsewhereWorkingFolder working;
    fWorld.Add({.Title = QStringLiteral("Red bike")});
    Show({0});
    fHooks->fAnswer = false; // do not open the file
    // Canonical paths are used so that folders reached through symbolic links compare equal to
    // where the file window says it started.
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    QTemporaryDir mine;
    const QString folder = QFileInfo(mine.path()).canonicalFilePath();
    QString choose;
    QString startedIn;
    // No OnSaveFileName is set, so the real file window opens. AnswerFileWindow picks choose, or
    // cancels when choose is empty, and gives back the folder the window started in.
    TModalAnswerer answerer([&](QWidget& aDialog) {
        if (auto* what = qobject_cast<TformPostsToExport*>(&aDialog)) {
            what->accept();
        } else if (auto* form = qobject_cast<TformExport*>(&aDialog)) {
            QTest::mouseClick(form->btnExport, Qt::LeftButton);
        } else if (auto* files = qobject_cast<QFileDialog*>(&aDialog)) {
            SaveScreenshot(*files, QStringLiteral("export-file-window"));
            startedIn = AnswerFileWindow(*files, choose);
        }
    });
    // Trace of the cases: the first export starts at home and saves in mine. The next starts in
    // mine and is cancelled. The third still starts in mine, since the cancel forgot nothing. Once
    // mine is removed, the fourth starts at home again.
    const struct {
        const char* Name;
        QString Choose;    // empty: cancelled
        bool RemoveFolder; // the folder of the last export is gone by then
        QString Expected;
    } cases[] = {
        {"the first export", folder + QStringLiteral("/bikes.csv"), false, home},
        {"the next one, cancelled", QString(), false, folder},
        {"after a cancelled one", folder + QStringLiteral("/more.csv"), false, folder},
        {"the folder gone", QString(), true, home},
    };
    for (const auto& c : cases) {
        if (c.RemoveFolder) {
            // The folder is removed only before the last case, so the remembered folder no longer
            // exists when the window opens.
            ASSERT_TRUE(mine.remove());
        }
        choose = c.Choose;
        startedIn.clear();
        fActions->actExportToExcel->trigger();
        EXPECT_EQ(startedIn, c.Expected) << c.Name;
        // Only a chosen name must leave a file behind.
        if (!c.Choose.isEmpty()) {
            EXPECT_TRUE(QFile::exists(c.Choose)) << c.Name;
        }
    }
}

TEST_F(SelectionActionsGui, ExportOfOnlySelectedPostsWithNoneCheckedSaysSoAndWritesNothing) {
    fWorld.Add({});
    Show({});
    bool asked = false;
    // Records whether a file name was ever asked for; with nothing to export, it must not be.
    fActions->OnSaveFileName = [&asked] {
        asked = true;
        return QString();
    };
    TModalAnswerer answerer([](QWidget& aDialog) {
        if (auto* what = qobject_cast<TformPostsToExport*>(&aDialog)) {
            // With no ad checked, the window starts on all posts; the test switches it to selected
            // posts by hand.
            EXPECT_TRUE(what->rbAllPosts->isChecked());
            what->rbSelectedPosts->setChecked(true);
            what->accept();
        }
    });
    fActions->ExportToExcel();
    // The only message is the information that there is nothing to export; no question follows it.
    EXPECT_EQ(fHooks->fShown,
              QStringList{QStringLiteral("information: ") + TSelectionActions::kNothingToExport});
    EXPECT_FALSE(asked);
}

TEST_F(SelectionActionsGui, ExportWindowOffersTheNoteOnlyForFavouritesAndAsksBeforeSlowColumns) {
    bool showingFavourites = false;
    int answered = 0;
    // Only the options window is handled; any other window is left alone.
    TModalAnswerer answerer([&](QWidget& aDialog) {
        auto* window = qobject_cast<TformExport*>(&aDialog);
        if (window == nullptr) {
            return;
        }
        ++answered;
        EXPECT_EQ(window->cbFavoriteNote->isVisible(), showingFavourites);
        // The separator box starts with the system's list separator.
        EXPECT_EQ(window->edtSeparatorSymbol->text(), QString(SystemListSeparator()));
        // Ticking the e-mail column enables and ticks both kinds; unticking both unticks it.
        EXPECT_FALSE(window->cbContactPersonal->isEnabled());
        QTest::mouseClick(window->cbContact, Qt::LeftButton);
        EXPECT_TRUE(window->cbContactPersonal->isEnabled() && window->cbContactPersonal->isChecked());
        EXPECT_TRUE(window->cbContactCraigslist->isChecked());
        QTest::mouseClick(window->cbContactPersonal, Qt::LeftButton);
        EXPECT_TRUE(window->cbContact->isChecked());
        QTest::mouseClick(window->cbContactCraigslist, Qt::LeftButton);
        EXPECT_FALSE(window->cbContact->isChecked());
        EXPECT_FALSE(window->cbContactPersonal->isEnabled());
        // A slow column asks first; "No" keeps the window open, "Yes" exports.
        window->cbZip->setChecked(true);
        fHooks->fAnswer = false;
        window->btnExport->click();
        EXPECT_TRUE(window->isVisible());
        fHooks->fAnswer = true;
        window->btnExport->click();
    });
    // A window each time: the answerer takes a dialog once.
    TformExport first;
    EXPECT_TRUE(first.Execute(showingFavourites));
    showingFavourites = true;
    TformExport second;
    EXPECT_TRUE(second.Execute(showingFavourites));
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(fHooks->fShown.count(QStringLiteral("confirm: ") + TformExport::kSlowQuestion), 4);
}

// Anything but a comma, a semicolon, a tab or "|" typed as the separator (a blank, an apostrophe, a
// character of the program's own values): the note under the box says which separator the file gets
// instead; a separator the export takes hides it again.
TEST_F(SelectionActionsGui, ExportWindowSaysWhenTheTypedSeparatorCannotSeparateTheColumns) {
    // The expected note names the system's list separator as the one used instead. A "," needs a
    // note only where the list separator is something else.
    const QString listSeparator(SystemListSeparator());
    const QString otherNote =
        QStringLiteral("This character cannot separate the columns: \"%1\" is used.").arg(listSeparator);
    struct TCase {
        QString Typed;
        QString Note; // empty: no note
    };
    // "|" and ";" come back between the refused characters, to check that each accepted separator
    // hides the note again.
    const TCase cases[] = {
        {QStringLiteral(" "),
         QStringLiteral("A blank cannot separate the columns: \"%1\" is used.").arg(listSeparator)},
        {QStringLiteral(";"), QString()},
        {QStringLiteral("'"),
         QStringLiteral("An apostrophe cannot separate the columns: \"%1\" is used.").arg(listSeparator)},
        {QStringLiteral("\""),
         QStringLiteral("A double quote cannot separate the columns: \"%1\" is used.").arg(listSeparator)},
        {QString(), QString()},
        // The characters of the program's own numbers, dates, times, prices and links.
        {QStringLiteral("-"), otherNote},
        {QStringLiteral("|"), QString()},
        {QStringLiteral("."), otherNote},
        {QStringLiteral(":"), otherNote},
        {QStringLiteral("/"), otherNote},
        {QStringLiteral("+"), otherNote},
        {QStringLiteral("7"), otherNote},
        {QStringLiteral("e"), otherNote},
        {QStringLiteral(","), listSeparator == QStringLiteral(",") ? QString() : otherNote},
        // The characters of links with a query and of e-mail addresses.
        {QStringLiteral("?"), otherNote},
        {QStringLiteral("|"), QString()},
        {QStringLiteral("="), otherNote},
        {QStringLiteral("&"), otherNote},
        {QStringLiteral("%"), otherNote},
        {QStringLiteral("#"), otherNote},
        {QStringLiteral("~"), otherNote},
        {QStringLiteral("_"), otherNote},
        {QStringLiteral("@"), otherNote},
        {QStringLiteral(";"), QString()},
    };
    int answered = 0;
    TModalAnswerer answerer([&](QWidget& aDialog) {
        auto* window = qobject_cast<TformExport*>(&aDialog);
        if (window == nullptr) {
            return;
        }
        ++answered;
        // Closed whatever fails below.
        const auto close = qScopeGuard([window] { window->reject(); });
        EXPECT_FALSE(window->lblSeparatorNote->isVisible());
        // The size is taken before any note shows. This checks that a note keeps the width, and
        // that the height comes back once the note goes.
        const int width = window->width();
        const int height = window->height();
        for (const TCase& c : cases) {
            window->edtSeparatorSymbol->clear();
            QTest::keyClicks(window->edtSeparatorSymbol, c.Typed);
            EXPECT_EQ(window->edtSeparatorSymbol->text(), c.Typed);
            EXPECT_EQ(window->lblSeparatorNote->isVisible(), !c.Note.isEmpty()) << c.Typed.toStdString();
            if (!c.Note.isEmpty()) {
                EXPECT_EQ(window->lblSeparatorNote->text(), c.Note);
                // Right under the box, inside the window, which keeps its width.
                EXPECT_GT(window->lblSeparatorNote->y(), window->edtSeparatorSymbol->geometry().bottom());
                EXPECT_LT(window->lblSeparatorNote->y(), window->cbExportOnlyNew->y());
                EXPECT_LE(window->lblSeparatorNote->geometry().right(), window->width());
                EXPECT_EQ(window->width(), width);
                // While a note shows, the options give the first character of the list separator
                // as the one the file gets.
                EXPECT_EQ(ExportSeparator(window->Options()), listSeparator.at(0));
            } else {
                // A note that goes gives its room back.
                EXPECT_TRUE(WaitFor([&] { return window->height() == height; }, std::chrono::seconds(5)))
                    << c.Typed.toStdString() << ": " << window->height() << " against " << height;
            }
        }
        // The handler ends with a note showing and the longitude column ticked, for the
        // screenshot.
        window->edtSeparatorSymbol->clear();
        window->cbLongitude->setChecked(true);
        QTest::keyClicks(window->edtSeparatorSymbol, QStringLiteral("-"));
        SaveScreenshot(*window, QStringLiteral("export-options-separator-note"));
    });
    TformExport window;
    EXPECT_FALSE(window.Execute(false));
    EXPECT_EQ(answered, 1);
}
