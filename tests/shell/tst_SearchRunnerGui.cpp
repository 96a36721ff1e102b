// Searches run from the window: a real session on a temporary data folder whose Craigslist sites
// are a local server with fixture pages, the real results views, and a small host standing in for
// the main window. Start and stop from the command, progress, results reaching the list while the
// run goes on, a second run adding only what is new; the start checks; the auto-run queue with
// alerts, deletion and pause; error balloons; the end of a run of a search not shown; the exit.
#include "CraigslistTestSites.h"
#include "GuiTestSupport.h"
#include "HttpTestPeers.h"
#include "LeftQueuedCalls.h"
#include "LogWatch.h"
#include "ManualClock.h"
#include "RelayTestStub.h"
#include "SessionTestSupport.h"
#include "SmtpTestPeer.h"
#include "fAutorunScripts.h"
#include "fImport.h"
#include "uAlert.h"
#include "uBaseSiteSearch.h"
#include "uCampaignFile.h"
#include "uColorSettings.h"
#include "uEmailAccount.h"
#include "uEmailMessageWithAccounts.h"
#include "uFilter.h"
#include "uPlace.h"
#include "uPlaces.h"
#include "uResultsColumns.h"
#include "uResultsListView.h"
#include "uResultsViews.h"
#include "uScriptCollection.h"
#include "uSearchRunner.h"
#include "uSearches.h"
#include "uSiteEngines.h"
#include "uSiteHosts.h"
#include "uThumbnailsView.h"
#include "uVSUser.h"

#include <QAction>
#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

namespace {
using namespace std::chrono_literals;

// Message boxes and the busy dialog, recorded; questions answered with fAnswer.
class TRunnerUiHooks : public IUiHooks {
public:
    void ShowInformation(const QString& aText) override { fShown << QStringLiteral("information: ") + aText; }
    void ShowWarning(const QString& aText) override { fShown << QStringLiteral("warning: ") + aText; }
    void ShowError(const QString& aText) override { fShown << QStringLiteral("error: ") + aText; }
    bool Confirm(const QString& aText) override {
        fShown << QStringLiteral("confirm: ") + aText;
        return fAnswer;
    }
    void BusyExecute(bool, bool, TOnCancelled) override {
        fShown << QStringLiteral("busy");
        fBusy = true;
    }
    void BusyReportProgress(double) override {}
    void BusyFinish() override {
        fShown << QStringLiteral("busy closed");
        fBusy = false;
    }
    bool BusyVisible() const override { return fBusy; }
    bool HasBusyDialog() const override { return true; }
    void ShowErrorWindow(const QString& aMessage, const QString&) override { fShown << aMessage; }
    void ShowExceptionWindow(const QString& aMessage, const QString&) override { fShown << aMessage; }
    IMainWindowState* MainWindow() const override { return nullptr; }

    QStringList fShown;
    bool fAnswer = true;
    bool fBusy = false;
};

// The main window as the runner sees it: the real results views and progress bar, the criteria
// panels reduced to flags, and a log of what the window was asked to do.
class TTestHost : public ISearchRunnerHost {
public:
    TTestHost(TSession* aSession, TSettings* aSettings)
        : fSession(aSession) {
        fWindow.resize(1000, 420);
        auto* layout = new QVBoxLayout(&fWindow);
        fViews = new TResultsViews(aSettings, aSession ? &aSession->ImageDownloader() : nullptr, &fWindow);
        fBar = new QProgressBar(&fWindow);
        fBar->setRange(0, 1000);
        fBar->hide();
        layout->addWidget(fViews, 1);
        layout->addWidget(fBar);
        fWindow.show();
    }

    // A tab change: only the shown search fills the list as it runs.
    void SetCurrent(const std::shared_ptr<TSearch>& aSearch) {
        if (fCurrent) {
            fCurrent->SetFillInLV(false);
        }
        if (aSearch) {
            aSearch->SetFillInLV(true);
        }
        fCurrent = aSearch;
        fViews->SetCurrentSearch(aSearch);
    }

    TSession* HostSession() const override { return fSession; }
    bool Exitting() const override { return fExitting; }
    std::shared_ptr<TSearch> CurrentSearch() const override { return fCurrent; }
    TResultsViews& ResultsViews() const override { return *fViews; }
    QProgressBar* ProgressBar() const override { return fBar; }
    QIcon ImageOf(int aImageIndex) const override {
        QPixmap picture(16, 16);
        picture.fill(QColor::fromHsv(aImageIndex % 360, 200, 200));
        return QIcon(picture);
    }
    TLocationsAndCategories CheckLocationsAndCategories(TSearch& aSearch) override {
        if (fTicked) {
            return *fTicked;
        }
        return {!aSearch.CompressedLocations().empty() || !aSearch.ZIPCode().isEmpty(),
                !aSearch.Categories().empty()};
    }
    bool ZipCodeSelected() const override { return fZipSelected; }
    bool AnySiteTicked() const override { return fSiteTicked; }
    std::vector<TSiteSearchEnum> TickedSites() const override {
        return fSiteTicked ? fTickedSites : std::vector<TSiteSearchEnum>();
    }
    void FocusCampaignName() override { Log(QStringLiteral("focus")); }
    void SetSearchZipCode(TSearch& aSearch, const QString& aCode) override {
        Log(QStringLiteral("zip %1 '%2'").arg(aSearch.Name(), aCode));
    }
    bool ClearResultsBeforeSearching() const override { return fClearBefore; }
    void FillSearch(TSearch& aSearch) override { Log(QStringLiteral("fill ") + aSearch.Name()); }
    void ShowSearchingNotice(bool aSearching) override { fNoticeShown = aSearching; }
    bool ShowingFavourites() const override { return false; }
    void ShowAllResultKinds() override { Log(QStringLiteral("all kinds")); }
    void EraseResults(TSearch& aSearch) override {
        Log(QStringLiteral("erase ") + aSearch.Name());
        aSearch.ClearResults(false);
        if (fCurrent.get() == &aSearch) {
            fViews->ViewHelper().SetItemCount(aSearch.Filter().ResultsCount());
        }
    }
    void RefreshResultsCounters() override {}
    void RefreshFilterCounters() override {}
    void CloseScriptResultsWindow() override { Log(QStringLiteral("close script results")); }
    void RunScripts(TSearch& aSearch,
                    const std::vector<std::shared_ptr<TScriptCollectionItem>>& aScripts) override {
        QStringList names;
        for (const auto& script : aScripts) {
            names << script->Name();
        }
        Log(QStringLiteral("scripts %1: %2").arg(aSearch.Name(), names.join(QLatin1Char(','))));
    }
    void ContinueWithExit() override { Log(QStringLiteral("continue exit")); }
    void ShowTrayBalloon(const QString&, const QString& aText, QSystemTrayIcon::MessageIcon aIcon,
                         int aMilliseconds) override {
        Log(QStringLiteral("balloon %1 %2ms: %3").arg(aIcon).arg(aMilliseconds).arg(aText));
    }
    void PlaySystemSound(const QString& aName) override { Log(QStringLiteral("sound ") + aName); }
    void ShowCriteriaSplitterBalloon(const QString&, int aMilliseconds) override {
        Log(QStringLiteral("splitter balloon %1ms").arg(aMilliseconds));
    }
    void ShowSearchError(TSearch& aSearch, const QString& aText) override {
        Log(QStringLiteral("error %1: %2").arg(aSearch.Name(), aText));
    }

    void Log(const QString& aText) { fLog << aText; }
    QStringList Logged(const QString& aPrefix) const {
        return fLog.filter(QRegularExpression(u'^' + aPrefix));
    }

    QWidget fWindow;
    TResultsViews* fViews = nullptr;
    QProgressBar* fBar = nullptr;
    TSession* fSession;
    std::shared_ptr<TSearch> fCurrent;
    std::optional<TLocationsAndCategories> fTicked;
    bool fZipSelected = false;
    bool fSiteTicked = true;
    std::vector<TSiteSearchEnum> fTickedSites{ssCraigslist};
    bool fClearBefore = false;
    bool fExitting = false;
    bool fNoticeShown = false;
    QStringList fLog;
};

QStringList Captions(const TResultsViews& aViews) {
    QStringList captions;
    for (int row = 0; row < aViews.Model().rowCount(); ++row) {
        captions << aViews.Model().index(row, rcCaption).data().toString();
    }
    return captions;
}

bool IsNewColoured(const TResultsViews& aViews, int aRow) {
    const QVariant brush = aViews.Model().index(aRow, rcCaption).data(Qt::BackgroundRole);
    return brush.isValid() && brush.value<QBrush>().color() == ColorToQColor(cDefaultNewBackgroundColor);
}

// A started session on a temporary data folder, the sites, a host and a runner with short limits.
class SearchRunnerGui : public sessiontest::SessionTestBase {
protected:
    void SetUp() override {
        SessionTestBase::SetUp();
        fUiHooks = std::make_shared<TRunnerUiHooks>();
        SetUiHooks(fUiHooks);
        // The window's idle update.
        QObject::connect(&fIdle, &QTimer::timeout, [this] { fRunner->UpdateActions(); });
        Start();
    }
    void Start() {
        fSession = NewSession();
        StartAndWait(*fSession);
        ASSERT_TRUE(fSession->Online());
        fSession->Settings().SetResultsAsThumbnails(false);
        fHost = std::make_unique<TTestHost>(fSession.get(), &fSession->Settings());
        TSearchRunnerTimings timings;
        timings.CheckForNewResultsMs = 50;
        timings.AutoSearchGapMs = 300;
        timings.ErrorBalloonPauseMs = 1000;
        fRunner = std::make_unique<TSearchRunner>(*fHost, nullptr, timings);
        fIdle.start(20);
    }
    // Ends this session as the program's exit does (saving everything) and starts another on the
    // same data folder, with a new window and runner.
    void Restart() {
        fIdle.stop();
        fRunner.reset();
        fHost.reset();
        fSession->FinishSession(false, false);
        fSession.reset();
        Start();
    }
    TSearchPtr Named(const QString& aName) const {
        for (const TSearchPtr& search : fSession->MySearches().AllSearches()) {
            if (search->Name() == aName) {
                return search;
            }
        }
        return nullptr;
    }
    void TearDown() override {
        fIdle.stop();
        fSites.Release();
        if (fSession) {
            fSession->StopAllSearches(true);
        }
        fRunner.reset();
        fHost.reset();
        fSession.reset();
        DropLeftQueuedCalls();
        SetUiHooks(nullptr);
        SessionTestBase::TearDown();
    }

    // A Craigslist search in the session's list over the real places and categories, bound to the
    // runner as the window's AddTab does.
    TSearchPtr NewSearch(const QString& aName, std::initializer_list<qint32> aPlaces = {1002, 1003}) {
        TSearchPtr search = fSession->MySearches().AddNewSearch();
        search->SetName(aName);
        std::vector<TPlace*> places;
        for (const qint32 id : aPlaces) {
            places.push_back(fSession->Places()->GetPlaceByID(id));
            EXPECT_NE(places.back(), nullptr) << id;
        }
        search->SetCompressedLocations(places);
        search->SetCategories({fSession->Categories()->GetCategoryByID(32)});
        fRunner->BindSearch(*search);
        return search;
    }
    bool WaitUntil(const std::function<bool()>& aCondition, std::chrono::milliseconds aTimeout = 30s) {
        return WaitOnUiThread(aCondition, aTimeout);
    }
    bool WaitStopped(const TSearchPtr& aSearch) {
        // Stopped, and the end of the run has reached the window.
        return WaitUntil([&] { return !aSearch->Searching() && !aSearch->View(); });
    }
    // Saves the list, exports aOnly (every campaign when empty) into a campaign file and imports that
    // file as the window's "Import" does, the imported campaigns bound to the runner; how many came in.
    int ExportAndImport(const std::vector<TSearchPtr>& aOnly = {}) {
        // Saved first: a campaign has its id in the store from then on.
        fSession->MySearches().SaveMySearches();
        const QString file = fDir.filePath(QStringLiteral("campaigns.cur"));
        ExportCampaigns(
            fSession->ObjectStorage(), fSession->StoreBackupFileName(), file, [&aOnly](qint32 aID) {
                return aOnly.empty() ||
                       std::any_of(aOnly.cbegin(), aOnly.cend(),
                                   [aID](const TSearchPtr& aSearch) { return aSearch->ID() == aID; });
            });
        TCampaignImportHost host;
        host.Services = fSession->MySearches().Services();
        host.LiveStoreFileName = fSession->StoreFileName();
        host.CurrentUserId = fSession->CurrentUser()->ID();
        host.AddTab = [this](const TSearchPtr& aSearch, bool) {
            fSession->MySearches().Add(aSearch);
            fRunner->BindSearch(*aSearch);
        };
        TformImport import(std::move(host), nullptr);
        return import.ImportFile(file);
    }

    TCraigslistTestSites fSites;
    std::shared_ptr<TRunnerUiHooks> fUiHooks;
    std::unique_ptr<TSession> fSession;
    std::unique_ptr<TTestHost> fHost;
    std::unique_ptr<TSearchRunner> fRunner;
    QTimer fIdle;
};

} // namespace

TEST_F(SearchRunnerGui, StartStopAndASecondRunThatAddsOnlyNewResults) {
    // Three sites with the same ads (the copies are dropped); the third request is held, so the run
    // is still going while the list fills.
    for (const char* site : {"auburn", "bham", "boston"}) {
        fSites.Serve(QString::fromLatin1(site), QStringLiteral("results.html"));
    }
    fSites.HoldFrom(3);
    const TSearchPtr search = NewSearch(QStringLiteral("Bikes"), {1002, 1003, 4000});
    fHost->SetCurrent(search);
    QList<int> progress;
    QObject::connect(fHost->fBar, &QProgressBar::valueChanged,
                     [&progress](int aValue) { progress << aValue; });

    ASSERT_TRUE(WaitUntil([&] { return fRunner->actSearchExecute->isEnabled(); }));
    fRunner->actSearchExecute->trigger();
    EXPECT_TRUE(search->Searching());
    EXPECT_EQ(fRunner->actSearchExecute->text(), "Stop search");
    EXPECT_EQ(fRunner->actSearchExecute->iconText(), "Stop");
    EXPECT_EQ(fRunner->SearchCommandState(), 1);
    EXPECT_EQ(fHost->Logged("fill|zip|all kinds|focus|close script"),
              QStringList({"focus", "zip Bikes ''", "all kinds", "fill Bikes", "close script results"}));
    // The first run shows the criteria balloon once.
    EXPECT_EQ(fHost->Logged("splitter"), QStringList({"splitter balloon 9000ms"}));
    EXPECT_EQ(fSession->Settings().CriteriaSplitterBalloonHintShown(), 1);

    // Results reach the list while the run goes on; progress moves; the criteria give way.
    ASSERT_TRUE(WaitUntil([&] { return fHost->fViews->Model().rowCount() >= 1 && fSites.Waiting() > 0; }))
        << fHost->fViews->Model().rowCount() << " rows, " << search->ResultsCount() << " results, "
        << search->Filter().ResultsCount() << " visible, " << fSites.Requests(QStringLiteral("auburn"))
        << " + " << fSites.Requests(QStringLiteral("bham")) << " requests, " << fSites.Waiting()
        << " waiting";
    ASSERT_TRUE(WaitUntil([&] { return !progress.isEmpty() && progress.last() > 0; })) << progress.size();
    EXPECT_TRUE(search->Searching());
    EXPECT_TRUE(fHost->fBar->isVisible());
    EXPECT_TRUE(fHost->fNoticeShown);
    const QStringList firstRows = Captions(*fHost->fViews);
    for (int row = 0; row < firstRows.size(); ++row) {
        EXPECT_TRUE(IsNewColoured(*fHost->fViews, row)) << row;
    }
    SaveScreenshot(fHost->fWindow, QStringLiteral("runner-list-running"));

    // Stop mid-run: what was found stays, in the search and in the list.
    const QString heldSite = fSites.HeldSite();
    ASSERT_FALSE(heldSite.isEmpty());
    fSites.Serve(heldSite, QStringLiteral("no-results.html"));
    fRunner->actSearchExecute->trigger();
    EXPECT_EQ(fRunner->actSearchExecute->text(), "Start search");
    EXPECT_EQ(fRunner->SearchCommandState(), 0);
    fSites.Release();
    ASSERT_TRUE(WaitStopped(search));
    ASSERT_TRUE(WaitUntil([&] { return !fHost->fBar->isVisible() && !fHost->fNoticeShown; }));
    QStringList afterStop = Captions(*fHost->fViews);
    EXPECT_EQ(afterStop.size(), search->ResultsCount());
    for (const QString& caption : firstRows) {
        EXPECT_TRUE(afterStop.contains(caption)) << caption.toStdString();
    }
    const int firstCount = search->ResultsCount();
    ASSERT_GT(firstCount, 0);

    // A second run finds the same ads again and the held site's new ones: only those are added, and
    // only they are coloured as new.
    fSites.Serve(heldSite, QStringLiteral("results-non-ascii.html"));
    fRunner->actSearchExecute->trigger();
    ASSERT_TRUE(WaitStopped(search));
    ASSERT_TRUE(WaitUntil([&] { return fRunner->SearchCommandState() == 0; }));
    EXPECT_EQ(fRunner->actSearchExecute->text(), "Start search");
    const QStringList all = Captions(*fHost->fViews);
    EXPECT_GT(all.size(), firstCount);
    EXPECT_EQ(all.size(), search->ResultsCount());
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size()) << all.join(" | ").toStdString();
    int coloured = 0;
    for (int row = 0; row < all.size(); ++row) {
        const bool wasThere = afterStop.contains(all[row]);
        EXPECT_NE(IsNewColoured(*fHost->fViews, row), wasThere) << all[row].toStdString();
        coloured += IsNewColoured(*fHost->fViews, row) ? 1 : 0;
    }
    EXPECT_EQ(coloured, all.size() - firstCount);
    // The balloon is not shown again.
    EXPECT_EQ(fHost->Logged("splitter").size(), 1);
    SaveScreenshot(fHost->fWindow, QStringLiteral("runner-list-second-run"));

    fHost->fViews->ShowThumbnails(true);
    EXPECT_EQ(fHost->fViews->rkvThumbnailedResults->model()->rowCount(), all.size());
    QTest::qWait(50);
    SaveScreenshot(fHost->fWindow, QStringLiteral("runner-grid"));
}

// Which start is refused, with which message; a refused start starts nothing.
TEST_F(SearchRunnerGui, StartChecksLocationsCategoriesAndSites) {
    const TSearchPtr search = NewSearch(QStringLiteral("Pets"), {});
    search->SetCategories({});
    fHost->SetCurrent(search);
    const QString locations = QStringLiteral("information: ") + TSearchRunner::kSelectLocations;
    const QString website = QStringLiteral("information: ") + TSearchRunner::kSelectWebsite;
    TBaseSiteSearch* craigslist = search->SiteSearch(ssCraigslist);
    ASSERT_NE(craigslist, nullptr);
    struct TCase {
        const char* Name;
        TLocationsAndCategories Ticked;
        bool ZipSelected;
        bool CraigslistTicked; // the one site that needs places
        bool SiteTicked;
        QString Shown; // empty: it starts
    };
    const TCase cases[] = {
        {"no place, only place-free sites, no category", {false, false}, false, false, true, locations},
        {"no place, only place-free sites, a category", {false, true}, false, false, true, {}},
        {"no place, a site that needs places", {false, true}, false, true, true, locations},
        {"a ZIP code chosen in the list", {false, true}, true, true, true, {}},
        {"places but no category", {true, false}, false, true, true, locations},
        {"no website", {true, true}, false, true, false, website},
    };
    for (const TCase& c : cases) {
        fUiHooks->fShown.clear();
        fHost->fLog.clear();
        fHost->fTicked = c.Ticked;
        fHost->fZipSelected = c.ZipSelected;
        fHost->fSiteTicked = c.SiteTicked;
        craigslist->SetDoSearch(c.CraigslistTicked);
        fRunner->actSearchExecuteExecute();
        if (c.Shown.isEmpty()) {
            EXPECT_TRUE(fUiHooks->fShown.isEmpty()) << c.Name;
            EXPECT_EQ(fHost->Logged("fill"), QStringList({"fill Pets"})) << c.Name;
            // The search had nothing to search (no category of its own): it ends at once, and the
            // next idle update puts the command back.
            EXPECT_TRUE(WaitUntil([&] { return fRunner->SearchCommandState() == 0; })) << c.Name;
        } else {
            EXPECT_EQ(fUiHooks->fShown, QStringList({c.Shown})) << c.Name;
            EXPECT_TRUE(fHost->Logged("fill").isEmpty()) << c.Name;
            EXPECT_EQ(fRunner->SearchCommandState(), 0) << c.Name;
        }
    }
}

// The questions before a start: commas in the keywords, auto-reply of a manual run.
TEST_F(SearchRunnerGui, CommaAndAutoReplyQuestions) {
    fSites.Serve(QStringLiteral("auburn"), QStringLiteral("no-results.html"));
    fSites.Serve(QStringLiteral("bham"), QStringLiteral("no-results.html"));
    const TSearchPtr search = NewSearch(QStringLiteral("Commas"));
    fHost->SetCurrent(search);
    search->SetKeywords(QStringLiteral("bike, trek"));
    ASSERT_TRUE(search->Keywords().contains(QLatin1Char(',')));
    fUiHooks->fAnswer = false;
    fRunner->actSearchExecuteExecute();
    ASSERT_EQ(fUiHooks->fShown.size(), 1);
    EXPECT_TRUE(
        fUiHooks->fShown[0].startsWith(QStringLiteral("confirm: ") + TSearchRunner::kCommaQuestionStart));
    EXPECT_TRUE(
        fUiHooks->fShown[0].contains(QStringLiteral("/about/help/search\r\n\r\nDo you want to continue")));
    EXPECT_FALSE(search->Searching());
    EXPECT_TRUE(fHost->Logged("fill").isEmpty());

    // Yes to the commas; the auto-reply question answered No still starts, without auto-reply.
    search->SetKeywords(QStringLiteral("bike"));
    TAlert& alert = AlertOf(*search);
    alert.SetEnabled(true);
    alert.SetAutoReply(true);
    alert.SetAutoReplyMessage(std::make_shared<TEmailMessageWithAccounts>());
    fUiHooks->fShown.clear();
    fRunner->actSearchExecuteExecute();
    EXPECT_EQ(fUiHooks->fShown,
              QStringList({QStringLiteral("confirm: ") + TSearchRunner::kAutoReplyQuestion}));
    EXPECT_EQ(fHost->Logged("fill"), QStringList({"fill Commas"}));
    EXPECT_TRUE(search->CalledFromUser());
    EXPECT_FALSE(search->CanAutoReply());
    ASSERT_TRUE(WaitStopped(search));
}

TEST_F(SearchRunnerGui, AlertDueTimes) {
    const TSearchPtr search = NewSearch(QStringLiteral("Due"));
    TAlert& alert = AlertOf(*search);
    const QDate today(2026, 3, 10);
    const auto at = [](QDate aDate, int aHour, int aMinute) {
        return QDateTime(aDate, QTime(aHour, aMinute));
    };
    struct TCase {
        const char* Name;
        bool Interval;
        QDateTime Last;
        QDateTime Now;
        QDateTime Due;
        bool IsDue;
    };
    const QDateTime never;
    const TCase cases[] = {
        {"interval, before", true, at(today, 10, 0), at(today, 10, 29), at(today, 10, 30), false},
        {"interval, on time", true, at(today, 10, 0), at(today, 10, 30), at(today, 10, 30), true},
        {"interval, never searched", true, never, at(today, 10, 0), at(today.addDays(-1), 10, 0), true},
        {"daily, last yesterday evening", false, at(today.addDays(-1), 20, 0), at(today, 8, 0),
         at(today, 8, 0), true},
        {"daily, before the time", false, at(today.addDays(-1), 20, 0), at(today, 7, 59), at(today, 8, 0),
         false},
        {"daily, searched today", false, at(today, 8, 5), at(today, 9, 0), at(today.addDays(1), 8, 0), false},
        {"daily, never searched", false, never, at(today, 8, 0), at(today, 8, 0), true},
    };
    alert.SetIntervalMinutes(30);
    alert.SetCheckTime(at(QDate(2020, 1, 1), 8, 0));
    for (const TCase& c : cases) {
        alert.SetIsCheckIntervalMinutes(c.Interval);
        alert.SetLastSearchedAt(c.Last);
        alert.SetEnabled(true);
        EXPECT_EQ(AlertDueTime(alert, c.Now), c.Due) << c.Name;
        EXPECT_EQ(AlertIsDue(alert, c.Now), c.IsDue) << c.Name;
        alert.SetEnabled(false);
        EXPECT_FALSE(AlertIsDue(alert, c.Now)) << c.Name;
    }
}

// Due searches start one after the other, a gap apart; a search deleted while queued is skipped;
// the alert timer runs exactly while some alert is on.
TEST_F(SearchRunnerGui, DueSearchesStartInTurnAndADeletedOneIsSkipped) {
    for (const char* site : {"auburn", "bham", "boston"}) {
        fSites.Serve(QString::fromLatin1(site), QStringLiteral("no-results.html"), true);
    }
    const TSearchPtr first = NewSearch(QStringLiteral("First"), {1002});
    const TSearchPtr second = NewSearch(QStringLiteral("Second"), {1003});
    const TSearchPtr third = NewSearch(QStringLiteral("Third"), {4000});
    const TSearchPtr notDue = NewSearch(QStringLiteral("Not due"), {1002});
    fHost->SetCurrent(first);
    fRunner->UpdateAlertsTimer();
    EXPECT_FALSE(fRunner->timerCheckForNewResults->isActive());
    // The runner reads the program's clock: a manual one, so "now" stays put.
    const TManualClockScope clock(QDateTime::currentDateTime());
    const QDateTime now = clock->Now();
    for (const TSearchPtr& search : {first, second, third, notDue}) {
        AlertOf(*search).SetIsCheckIntervalMinutes(true);
        AlertOf(*search).SetIntervalMinutes(30);
        AlertOf(*search).SetLastSearchedAt(search == notDue ? now : QDateTime());
        AlertOf(*search).SetEnabled(true);
    }
    fRunner->UpdateAlertsTimer();
    EXPECT_TRUE(fRunner->timerCheckForNewResults->isActive());

    // The timer's tick queues the three due searches.
    ASSERT_TRUE(WaitUntil([&] { return first->Searching(); }));
    fRunner->timerCheckForNewResults->stop();
    EXPECT_EQ(AlertOf(*first).LastSearchedAt(), now);
    EXPECT_FALSE(first->CalledFromUser());
    EXPECT_EQ(fRunner->SearchCommandState(), 1); // the current tab's search
    EXPECT_EQ(fRunner->AutoSearchQueue(), (std::vector<TSearchPtr>{second, third}));
    EXPECT_FALSE(second->Searching());
    // Deleted while it waits.
    fRunner->UnbindSearch(*second);
    fSession->MySearches().DeleteSearch(second);
    ASSERT_TRUE(WaitUntil([&] { return third->Searching(); }));
    EXPECT_FALSE(second->Searching());
    EXPECT_FALSE(notDue->Searching());
    EXPECT_TRUE(fRunner->AutoSearchQueue().empty());
    // Another tick while these run queues nothing new that is not due.
    for (const TSearchPtr& search : {first, third}) {
        AlertOf(*search).SetEnabled(false);
    }
    AlertOf(*notDue).SetEnabled(false);
    fRunner->UpdateAlertsTimer();
    EXPECT_FALSE(fRunner->timerCheckForNewResults->isActive());
}

// Pausing stops every search behind the busy dialog, refuses "Start all" and empties the queue at
// the next turn; resuming allows it again.
TEST_F(SearchRunnerGui, PauseStopsEverythingAndDropsTheQueue) {
    for (const char* site : {"auburn", "bham"}) {
        fSites.Serve(QString::fromLatin1(site), QStringLiteral("no-results.html"), true);
    }
    const TSearchPtr first = NewSearch(QStringLiteral("First"), {1002});
    const TSearchPtr second = NewSearch(QStringLiteral("Second"), {1003});
    const TSearchPtr third = NewSearch(QStringLiteral("Third"), {1003});
    fRunner->actStartAllSearches->trigger();
    ASSERT_TRUE(WaitUntil([&] { return first->Searching(); }));
    EXPECT_EQ(fRunner->AutoSearchQueue().size(), 2u);

    fSites.Release();
    fRunner->actPauseSearching->trigger();
    EXPECT_TRUE(fRunner->SearchingPaused());
    EXPECT_FALSE(first->Searching());
    EXPECT_EQ(fUiHooks->fShown, QStringList({"busy", "busy closed"}));
    EXPECT_EQ(fRunner->actPauseSearching->text(), "Resume all");
    EXPECT_EQ(fRunner->actPauseSearching->iconText(), "Resume all");
    ASSERT_TRUE(WaitUntil([&] { return fRunner->AutoSearchQueue().empty(); }));
    QTest::qWait(400); // past the gap: nothing else starts
    EXPECT_FALSE(second->Searching());
    EXPECT_FALSE(third->Searching());

    fUiHooks->fShown.clear();
    fRunner->actStartAllSearches->trigger();
    EXPECT_EQ(fUiHooks->fShown, QStringList({QStringLiteral("warning: ") + TSearchRunner::kSearchingPaused}));
    EXPECT_TRUE(fRunner->AutoSearchQueue().empty());

    fRunner->actPauseSearching->trigger();
    EXPECT_FALSE(fRunner->SearchingPaused());
    EXPECT_EQ(fRunner->actPauseSearching->text(), "Pause all");
    fRunner->actStartAllSearches->trigger();
    ASSERT_TRUE(WaitUntil([&] { return first->Searching() || !fRunner->AutoSearchQueue().empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return fRunner->AutoSearchQueue().empty(); }));
}

// Errors from site threads: one balloon with a sound, then errors are dropped for a while.
TEST_F(SearchRunnerGui, ErrorBalloonsAreThrottled) {
    const TSearchPtr search = NewSearch(QStringLiteral("Errors"));
    const auto fromSiteThread = [&search](const QString& aText) {
        std::thread site([&search, aText] { search->OnError(search.get(), aText); });
        site.join();
    };
    fromSiteThread(QStringLiteral("first"));
    fromSiteThread(QStringLiteral("second"));
    // Both errors handled: only the call that allows balloons again is left.
    ASSERT_TRUE(WaitUntil([&] { return !fHost->Logged("balloon").isEmpty() && Synch().QueueCount() == 1; }));
    EXPECT_EQ(fHost->Logged("balloon|sound"),
              QStringList({QStringLiteral("balloon %1 3000ms: first").arg(QSystemTrayIcon::Warning),
                           "sound SystemNotification"}));
    ASSERT_TRUE(WaitUntil([&] { return fRunner->CanShowErrorBalloon(); }));
    fromSiteThread(QStringLiteral("third"));
    ASSERT_TRUE(WaitUntil([&] { return fHost->Logged("balloon").size() == 2; }));
    EXPECT_TRUE(fHost->Logged("balloon").last().endsWith(": third"));
}

// The end of a run of a search that is not shown runs its trusted auto-run scripts and leaves the
// views alone; while the window closes, the last search to stop continues the exit.
TEST_F(SearchRunnerGui, EndOfARunNotShownAndDuringExit) {
    fSites.Serve(QStringLiteral("auburn"), QStringLiteral("results.html"));
    fSites.Serve(QStringLiteral("bham"), QStringLiteral("results-non-ascii.html"));
    const TSearchPtr shown = NewSearch(QStringLiteral("Shown"), {1003});
    const TSearchPtr background = NewSearch(QStringLiteral("Background"), {1002});
    fHost->SetCurrent(shown);
    const TScriptCollectionItemPtr script = fSession->Scripts().Add();
    script->SetName(QStringLiteral("Tally"));
    background->SetAutoScriptNames({QStringLiteral("Tally")});

    ASSERT_TRUE(fRunner->StartSearch(background, false));
    EXPECT_EQ(fRunner->SearchCommandState(), 0); // not the current tab's search
    ASSERT_TRUE(WaitStopped(background));
    ASSERT_TRUE(WaitUntil([&] { return !fHost->Logged("scripts").isEmpty(); }));
    EXPECT_EQ(fHost->Logged("scripts"), QStringList({"scripts Background: Tally"}));
    EXPECT_GT(background->ResultsCount(), 0);
    EXPECT_EQ(fHost->fViews->Model().rowCount(), 0);

    // An untrusted campaign runs nothing by itself.
    fHost->fLog.clear();
    background->SetTrusted(false);
    ASSERT_TRUE(fRunner->StartSearch(background, false));
    ASSERT_TRUE(WaitStopped(background));
    QTest::qWait(50);
    EXPECT_TRUE(fHost->Logged("scripts").isEmpty());

    // Exit: only once the last search has stopped.
    fSites.Serve(QStringLiteral("bham"), QStringLiteral("no-results.html"), true);
    fSites.Serve(QStringLiteral("auburn"), QStringLiteral("no-results.html"), true);
    ASSERT_TRUE(fRunner->StartSearch(shown, false));
    ASSERT_TRUE(fRunner->StartSearch(background, false));
    EXPECT_FALSE(fRunner->StartSearch(background, false)); // already searching
    fHost->fExitting = true;
    fHost->fLog.clear();
    fSession->StopAllSearches(false);
    fSites.Release();
    // Both site threads end before the UI thread hears of either, so each end finds nothing running
    // (the order a loaded machine gives): the exit still goes on once.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((shown->Searching() || background->Searching()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(fSession->HasSearchesRunning());
    ASSERT_TRUE(WaitStopped(shown));
    ASSERT_TRUE(WaitStopped(background));
    ASSERT_TRUE(WaitUntil([] { return Synch().QueueCount() == 0; }));
    EXPECT_EQ(fHost->Logged("continue exit|scripts"), QStringList({"continue exit"}));
}

// A campaign imported from a file runs its auto-run scripts by itself only once the user trusts it
// in the auto-run choice; the trust is kept with the campaign through a restart.
TEST_F(SearchRunnerGui, AnImportedCampaignRunsItsAutorunScriptsOnlyOnceTrusted) {
    fSites.Serve(QStringLiteral("auburn"), QStringLiteral("results.html"));
    const QString scriptName = PredefinedScripts()[0].first;
    // The file: a campaign of this installation with an auto-run script, exported.
    const TSearchPtr source = NewSearch(QStringLiteral("Source"), {1002});
    source->SetAutoScriptNames({scriptName});
    ASSERT_EQ(ExportAndImport({source}), 1);
    const QString name = QStringLiteral("Source") + TformImport::kImportedSuffix;
    fSession->MySearches().SaveMySearches();
    Restart();

    // Untrusted, also after the restart: its run ends without its scripts.
    TSearchPtr imported = Named(name);
    ASSERT_NE(imported, nullptr);
    EXPECT_FALSE(imported->IsTrusted());
    EXPECT_EQ(imported->AutoScriptNames(), QStringList{scriptName});
    fRunner->BindSearch(*imported);
    ASSERT_TRUE(fRunner->StartSearch(imported, false));
    ASSERT_TRUE(WaitStopped(imported));
    ASSERT_GT(imported->ResultsCount(), 0);
    ASSERT_TRUE(WaitUntil([] { return Synch().QueueCount() == 0; }));
    EXPECT_TRUE(fHost->Logged("scripts").isEmpty());

    // Trusted where its auto-run scripts are chosen, confirmed once, saved, and the program restarted.
    TformAutorunScripts autorun(nullptr, fSession->Scripts());
    QTimer::singleShot(0, &autorun, [&autorun] {
        EXPECT_FALSE(autorun.cbTrusted->isChecked());
        autorun.cbTrusted->click();
        autorun.btnOk->click();
    });
    fUiHooks->fShown.clear();
    ASSERT_TRUE(autorun.Execute(*imported));
    EXPECT_EQ(fUiHooks->fShown.filter(QStringLiteral("confirm: Do you trust this campaign?")).size(), 1);
    fSession->MySearches().SaveMySearches();
    imported.reset();
    Restart();

    imported = Named(name);
    ASSERT_NE(imported, nullptr);
    EXPECT_TRUE(imported->IsTrusted());
    fRunner->BindSearch(*imported);
    ASSERT_TRUE(fRunner->StartSearch(imported, false));
    ASSERT_TRUE(WaitStopped(imported));
    ASSERT_TRUE(WaitUntil([&] { return !fHost->Logged("scripts").isEmpty(); }));
    EXPECT_EQ(fHost->Logged("scripts"), QStringList{QStringLiteral("scripts %1: %2").arg(name, scriptName)});
}

// An imported campaign sends nothing by itself until the user trusts it. Its alert came with the
// file as it was made: on, due, a recipient and even an SMTP account of its own. Its timed runs
// search, but neither its e-mail (through the relay or its account) nor its SMS goes out, while the
// user's own campaigns send as before; once trusted, the results that waited go out after its next
// timed run.
TEST_F(SearchRunnerGui, AnImportedCampaignSendsNothingUntilTrusted) {
    fSites.Serve(QStringLiteral("auburn"), QStringLiteral("results.html"));
    TLocalHttpServer relayServer;
    TRelayStub relay(relayServer);
    relayServer.Start();
    TSmtpTestPeer smtp;
    QString error;
    ASSERT_TRUE(smtp.Start({}, error)) << error.toStdString();
    fSession->Settings().SetRelayHost(relayServer.HostAndPort());
    fSession->Settings().SetRelaySenderAccount(QStringLiteral("alerts@maker.example"));
    fSession->Settings().SetGSMNetworkID(1);
    fSession->CurrentUser()->SetPhone(QStringLiteral("+1 (555) 010-9999"));

    // The user's own campaigns: one told through the relay by e-mail and SMS, one by its account.
    const auto alertOn = [](TSearch& aSearch, const QString& aRecipient) {
        TAlert& alert = AlertOf(aSearch);
        alert.SetIsCheckIntervalMinutes(true);
        alert.SetIntervalMinutes(30);
        alert.SetSendToEmail(true);
        alert.SetEmail(aRecipient);
        alert.SetImageThumbsInEmail(false);
        alert.SetEnabled(true);
    };
    const TSearchPtr byRelay = NewSearch(QStringLiteral("Relay"), {1002});
    alertOn(*byRelay, QStringLiteral("relay-me@example.com"));
    AlertOf(*byRelay).SetSendToSMS(true);
    const TSearchPtr byAccount = NewSearch(QStringLiteral("Account"), {1002});
    alertOn(*byAccount, QStringLiteral("account-me@example.com"));
    auto account = std::make_shared<TEmailAccount>(fSession->MessagingServices());
    account->SetSMTPHost(QStringLiteral("127.0.0.1"));
    account->SetSMTPPort(smtp.Port());
    account->SetUseSSL(false);
    account->SetFrom(QStringLiteral("notices@example.com"));
    AlertOf(*byAccount).SetSmtpEmailAccount(account);

    // Both go into a campaign file, which comes back as two imported campaigns.
    ASSERT_EQ(ExportAndImport(), 2);
    const TSearchPtr importedRelay = Named(QStringLiteral("Relay") + TformImport::kImportedSuffix);
    const TSearchPtr importedAccount = Named(QStringLiteral("Account") + TformImport::kImportedSuffix);
    ASSERT_NE(importedRelay, nullptr);
    ASSERT_NE(importedAccount, nullptr);
    EXPECT_FALSE(importedRelay->IsTrusted());
    EXPECT_FALSE(importedAccount->IsTrusted());
    // The alerts as the file had them.
    EXPECT_TRUE(AlertOf(*importedRelay).Enabled());
    EXPECT_TRUE(AlertOf(*importedRelay).SendToSMS());
    EXPECT_EQ(AlertOf(*importedRelay).Email(), QStringLiteral("relay-me@example.com"));
    ASSERT_NE(AlertOf(*importedAccount).SmtpEmailAccount(), nullptr);
    EXPECT_EQ(AlertOf(*importedAccount).SmtpEmailAccount()->GetSMTPPort(), smtp.Port());

    const std::vector<TSearchPtr> all{byRelay, byAccount, importedRelay, importedAccount};
    // The alert timer's pass with every campaign due, until each has run and its end has been told.
    const auto timedPass = [&] {
        for (const TSearchPtr& search : all) {
            AlertOf(*search).SetLastSearchedAt(QDateTime());
        }
        fRunner->StartAllSearches(true);
        return WaitUntil([&] {
            return std::all_of(all.begin(), all.end(), [](const TSearchPtr& aSearch) {
                return AlertOf(*aSearch).LastSearchedAt().isValid() && !aSearch->Searching() &&
                       !aSearch->View();
            });
        });
    };
    // What went out: "to: subject" of the relay's posts and the SMTP server's mails.
    const auto relayed = [&relay] {
        QStringList sent;
        for (const TRelayPost& post : relay.Posts()) {
            const auto field = [&post](const char* aName) {
                const auto found = post.Fields.find(aName);
                return found == post.Fields.end() ? QString() : QString::fromStdString(found->second);
            };
            sent << field("to") + QStringLiteral(": ") + field("subject");
        }
        return sent;
    };
    const auto mailed = [&smtp] {
        QStringList sent;
        for (const TSmtpDelivery& delivery : smtp.Deliveries()) {
            QString parseError;
            const QJsonObject mail = TSmtpTestPeer::ParseMail(delivery.EmlPath, parseError);
            sent << delivery.RcptTos.join(QLatin1Char(',')) + QStringLiteral(": ") +
                        mail.value(QStringLiteral("subject")).toString();
        }
        return sent;
    };

    ASSERT_TRUE(timedPass());
    for (const TSearchPtr& search : all) {
        EXPECT_GT(search->ResultsCount(), 0) << search->Name().toStdString();
    }
    EXPECT_EQ(relayed(),
              QStringList({QStringLiteral("15550109999@txt.att.net: Relay"),
                           QStringLiteral("relay-me@example.com: New results available for Relay")}));
    EXPECT_EQ(mailed(),
              QStringList{QStringLiteral("account-me@example.com: New results available for Account")});

    // Trusted where the user trusts a campaign; the question names the alert.
    fUiHooks->fShown.clear();
    for (const TSearchPtr& imported : {importedRelay, importedAccount}) {
        TformAutorunScripts autorun(nullptr, fSession->Scripts());
        QTimer::singleShot(0, &autorun, [&autorun] {
            autorun.cbTrusted->click();
            autorun.btnOk->click();
        });
        ASSERT_TRUE(autorun.Execute(*imported));
        EXPECT_TRUE(imported->IsTrusted());
    }
    EXPECT_EQ(fUiHooks->fShown
                  .filter(QStringLiteral("sends its auto-replies and its alert's e-mail and SMS by "
                                         "itself"))
                  .size(),
              2);

    // The next pass finds nothing new; the imported campaigns' waiting results go out now.
    ASSERT_TRUE(timedPass());
    EXPECT_EQ(
        relayed().mid(2),
        QStringList({QStringLiteral("15550109999@txt.att.net: Relay - imported"),
                     QStringLiteral("relay-me@example.com: New results available for Relay - imported")}));
    EXPECT_EQ(mailed().mid(1), QStringList{QStringLiteral("account-me@example.com: New results available for "
                                                          "Account - imported")});
}

// A search error stays with its search, in full, until its next run, while the balloons are
// throttled: every error reaches the window's status line and tab, the last one stands.
TEST_F(SearchRunnerGui, TheLastErrorStaysUntilTheNextRun) {
    fSites.Serve(QStringLiteral("auburn"), QStringLiteral("no-results.html"));
    fSites.Serve(QStringLiteral("bham"), QStringLiteral("no-results.html"));
    const TSearchPtr search = NewSearch(QStringLiteral("Errors"));
    const TSearchPtr other = NewSearch(QStringLiteral("Other"));
    fHost->SetCurrent(search);
    const auto fromSiteThread = [](const TSearchPtr& aSearch, const QString& aText) {
        std::thread site([&aSearch, aText] { aSearch->OnError(aSearch.get(), aText); });
        site.join();
    };
    const QString longError =
        QStringLiteral("The page https://auburn.craigslist.org/search/bia?query=road+bike "
                       "could not be read: Connection refused (the site may be down or "
                       "your network may be offline)");
    fromSiteThread(search, QStringLiteral("first"));
    fromSiteThread(search, longError);
    fromSiteThread(other, QStringLiteral("other's"));
    ASSERT_TRUE(WaitUntil([&] { return fHost->Logged("error").size() == 3; }));
    EXPECT_EQ(fHost->Logged("error"),
              QStringList({"error Errors: first", "error Errors: " + longError, "error Other: other's"}));
    // One balloon only; the text that stays is the last one, whole.
    EXPECT_EQ(fHost->Logged("balloon").size(), 1);
    EXPECT_EQ(fRunner->LastSearchError(search), longError);
    EXPECT_EQ(fRunner->LastSearchError(other), "other's");

    // Still there long after the balloon would have gone.
    ASSERT_TRUE(WaitUntil([&] { return fRunner->CanShowErrorBalloon(); }));
    EXPECT_EQ(fRunner->LastSearchError(search), longError);

    // The next run of that search clears its error, and only its error.
    fHost->fLog.clear();
    fRunner->actSearchExecuteExecute();
    EXPECT_EQ(fHost->Logged("error"), QStringList({"error Errors: "}));
    EXPECT_TRUE(fRunner->LastSearchError(search).isEmpty());
    EXPECT_EQ(fRunner->LastSearchError(other), "other's");
    ASSERT_TRUE(WaitStopped(search));
}

// Ticked websites whose engine the table does not have: a start with only such sites is refused
// with a message naming them; with a site that can be searched it starts. The search's engines
// come from a table without BoatTrader and LostMyDoggie, so the check does not depend on which
// engines the program has today.
TEST_F(SearchRunnerGui, TickedSitesWithoutAnEngineAreNamed) {
    auto services = std::make_shared<TSearchServices>(*fSession->SearchServices());
    services->SiteSearchFactory = [](TSearch& aParent,
                                     TSiteSearchEnum aSite) -> std::unique_ptr<TBaseSiteSearch> {
        return aSite == ssBoattrader || aSite == ssLostMyDoggie ? nullptr : CreateSiteSearch(aParent, aSite);
    };
    const TSearchPtr search = TSearch::Create(services);
    search->SetName(QStringLiteral("Boats"));
    ASSERT_EQ(search->SiteSearch(ssBoattrader), nullptr);
    ASSERT_NE(search->SiteSearch(ssCraigslist), nullptr);
    fRunner->BindSearch(*search);
    fHost->SetCurrent(search);
    fHost->fTicked = TLocationsAndCategories{true, true};
    const QString refused = QStringLiteral("information: ") + TSearchRunner::kNoEngineForSites;
    struct TCase {
        const char* Name;
        std::vector<TSiteSearchEnum> Ticked;
        QString Shown; // empty: it starts
    };
    const TCase cases[] = {
        {"one site without an engine", {ssBoattrader}, refused.arg("BoatTrader.com")},
        {"two sites without an engine",
         {ssBoattrader, ssLostMyDoggie},
         refused.arg("BoatTrader.com, LostMyDoggie.com")},
        {"one without and one with an engine", {ssCraigslist, ssBoattrader}, {}},
        {"only sites with an engine", {ssCraigslist, ssBoatsCom}, {}},
    };
    for (const TCase& c : cases) {
        fUiHooks->fShown.clear();
        fHost->fLog.clear();
        fHost->fTickedSites = c.Ticked;
        const TLogWatch log;
        fRunner->actSearchExecuteExecute();
        if (c.Shown.isEmpty()) {
            EXPECT_TRUE(fUiHooks->fShown.isEmpty()) << c.Name;
            EXPECT_EQ(fHost->Logged("fill"), QStringList({"fill Boats"})) << c.Name;
            // A site passed over is named in the log.
            EXPECT_EQ(log.Messages(llWarning, QStringLiteral("no search engine yet: BoatTrader.com")).size(),
                      c.Ticked.size() == 2 && c.Ticked[1] == ssBoattrader ? 1 : 0)
                << c.Name;
            EXPECT_TRUE(WaitUntil([&] { return fRunner->SearchCommandState() == 0; })) << c.Name;
        } else {
            EXPECT_EQ(fUiHooks->fShown, QStringList({c.Shown})) << c.Name;
            EXPECT_TRUE(fHost->Logged("fill").isEmpty()) << c.Name;
            EXPECT_FALSE(search->Searching()) << c.Name;
            EXPECT_EQ(log.Messages(llWarning, QStringLiteral("no search engine yet")).size(), 1) << c.Name;
        }
    }
    fRunner->UnbindSearch(*search);
}

// The end of a run filters and sorts the rows again, and a run inserts its new results above the
// old ones: the highlighted row is the same ad before and after, not the same row number.
TEST_F(SearchRunnerGui, TheSelectionStaysOnTheAdWhenTheRowsMove) {
    fSites.Serve(QStringLiteral("auburn"), QStringLiteral("results.html"));
    fSites.Serve(QStringLiteral("bham"), QStringLiteral("no-results.html"));
    const TSearchPtr search = NewSearch(QStringLiteral("Bikes"));
    fHost->SetCurrent(search);
    fRunner->actSearchExecuteExecute();
    ASSERT_TRUE(WaitStopped(search));
    ASSERT_TRUE(WaitUntil([&] { return fRunner->SearchCommandState() == 0; }));
    TResultsViews& views = *fHost->fViews;
    const int before = views.Model().rowCount();
    ASSERT_GT(before, 2);
    // The user highlights the first row and the details pane would show its ad.
    const QModelIndex first = views.Model().index(0, rcCaption);
    views.lvResults->setCurrentIndex(first);
    views.lvResults->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    const IEntryPtr chosen = views.ViewHelper().GetSelectedEntry();
    ASSERT_NE(chosen, nullptr);
    const QString caption = first.data().toString();

    // A second run finds new ads (new ones sort above the old ones).
    fSites.Serve(QStringLiteral("bham"), QStringLiteral("results-non-ascii.html"));
    fRunner->actSearchExecuteExecute();
    ASSERT_TRUE(WaitStopped(search));
    ASSERT_TRUE(WaitUntil([&] { return fRunner->SearchCommandState() == 0; }));
    ASSERT_GT(views.Model().rowCount(), before);
    const QModelIndexList rows = views.lvResults->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_GT(rows[0].row(), 0) << "the new ads sort above the chosen one";
    EXPECT_EQ(views.ViewHelper().GetSelectedEntry(), chosen);
    EXPECT_EQ(views.Model().index(rows[0].row(), rcCaption).data().toString(), caption);
    EXPECT_EQ(views.lvResults->currentIndex().row(), rows[0].row());
    EXPECT_TRUE(chosen->GetChecked());
}
