/*
 * Runs the campaigns' searches for the main window: the start/stop, start-all and pause commands,
 * the alert timer, and the handling of each search's events. BindSearch gives a search callbacks
 * that reach the runner only through fAlive, a shared pointer to it whose weak copies lock to
 * nothing once the runner is gone. QueueCall defers work onto the UI thread in the same guarded
 * way. Automatic runs pass through fAutoSearchQueue: StartAllSearches fills it and queues
 * OnAutoSearch, which starts one search and queues itself again until the queue is empty.
 */
#include "uSearchRunner.h"

#include "uAlert.h"
#include "uClock.h"
#include "uConstants.h"
#include "uExceptions.h"
#include "uFilter.h"
#include "uLogger.h"
#include "uResultsViews.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSearches.h"
#include "uSession.h"
#include "uSettings.h"
#include "uSiteHosts.h"
#include "uSynchronizator.h"
#include "uUiHooks.h"
#include "uVCriticalSection.h"

#include <QAction>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// Names under which calls are queued with the synchronizer; each kind of deferred call uses its
// own name.
const QString kQueuedStartAll = QStringLiteral("TformMain.StartAllSearches");
const QString kQueuedAutoSearch = QStringLiteral("TformMain.OnAutoSearch");
const QString kQueuedSearchError = QStringLiteral("TformMain.OnSearchError");
const QString kQueuedErrorBalloonAgain = QStringLiteral("TformMain.OnSearchError:fCanShowErrorBalloon=true");
const QString kBalloonTitle = QStringLiteral("Quorvane");

// The Craigslist page that explains its keyword format.
QString CraigslistSearchHelpUrl() {
    return QStringLiteral("https://") + SiteHost(ssCraigslist) + QStringLiteral("/about/help/search");
}

// Queues aProc on the UI thread, run only while the runner lives.
void QueueCall(const std::weak_ptr<TSearchRunner*>& aAlive, const QString& aName, qint64 aAfterMs,
               bool aPushToFront, std::function<void(TSearchRunner&, const QString&)> aProc,
               const QString& aParams = QString()) {
    // The lambda holds only a weak pointer, so a call that runs after the runner is destroyed
    // finds lock() empty and does nothing.
    Synch().SynchronizeNonBlocking(
        aName,
        [aAlive, proc = std::move(aProc)](const QString& aQueuedParams) {
            if (const auto runner = aAlive.lock()) {
                proc(**runner, aQueuedParams);
            }
        },
        aParams, aAfterMs, aPushToFront, true, false, false);
}

} // namespace

// Interval mode counts from the last run. For example, last 10:00 with 30 minutes gives 10:30, and
// a search never run gives a day ago, so it is due at once.
QDateTime AlertDueTime(const TAlert& aAlert, const QDateTime& aNow) {
    const QDateTime last = aAlert.LastSearchedAt();
    const bool searchedBefore = last.isValid();
    if (aAlert.IsCheckIntervalMinutes()) {
        return searchedBefore ? last.addSecs(static_cast<qint64>(aAlert.IntervalMinutes()) * 60)
                              : aNow.addDays(-1);
    }
    // Daily mode: once searched today, the next time is tomorrow at the check time; otherwise it
    // is today's. With a check time of 08:00 and a last run yesterday, it is not due at 07:00 but
    // due at 09:00.
    const QTime checkAt = aAlert.CheckTime().time();
    if (searchedBefore && last.date() >= aNow.date()) {
        return QDateTime(aNow.date().addDays(1), checkAt);
    }
    return QDateTime(aNow.date(), checkAt);
}

bool AlertIsDue(const TAlert& aAlert, const QDateTime& aNow) {
    // A disabled alert is never due, whatever its time.
    return aAlert.Enabled() && aNow >= AlertDueTime(aAlert, aNow);
}

TSearchRunner::TSearchRunner(ISearchRunnerHost& aHost, QObject* aParent, TSearchRunnerTimings aTimings)
    : QObject(aParent)
    , fHost(aHost)
    , fTimings(aTimings)
    , fAlive(std::make_shared<TSearchRunner*>(this)) {
    // The action's data holds the command's state: 0 shows start, 1 shows stop. It starts disabled
    // until UpdateActions sees a current search.
    actSearchExecute = new QAction(kStartSearch, this);
    actSearchExecute->setObjectName(QStringLiteral("actSearchExecute"));
    actSearchExecute->setIconText(QStringLiteral("Start"));
    actSearchExecute->setData(0);
    actSearchExecute->setEnabled(false);
    actStartAllSearches = new QAction(kStartAll, this);
    actStartAllSearches->setObjectName(QStringLiteral("actStartAllSearches"));
    actPauseSearching = new QAction(kPauseAll, this);
    actPauseSearching->setObjectName(QStringLiteral("actPauseSearching"));
    actPauseSearching->setIconText(kPauseAll);
    connect(actSearchExecute, &QAction::triggered, this, [this] { actSearchExecuteExecute(); });
    connect(actStartAllSearches, &QAction::triggered, this, [this] { actStartAllSearchesExecute(); });
    connect(actPauseSearching, &QAction::triggered, this, [this] { actPauseSearchingExecute(); });

    timerCheckForNewResults = new QTimer(this);
    timerCheckForNewResults->setObjectName(QStringLiteral("timerCheckForNewResults"));
    // The interval is set here, but the timer only starts in UpdateAlertsTimer.
    timerCheckForNewResults->setInterval(fTimings.CheckForNewResultsMs);
    connect(timerCheckForNewResults, &QTimer::timeout, this, [this] { timerCheckForNewResultsTimer(); });
}

// The default destructor releases fAlive, which ends every queued call and bound callback that
// would reach this runner.
TSearchRunner::~TSearchRunner() = default;

QDateTime TSearchRunner::Now() const {
    return Clock()->Now();
}

// ---- Binding

void TSearchRunner::BindSearch(TSearch& aSearch) {
    const std::weak_ptr<TSearchRunner*> alive = fAlive;
    // Callbacks are assigned under the search's own critical section, the same one UnbindSearch
    // takes to clear them.
    const TVLock lock(aSearch.CriticalSection());
    aSearch.OnSearchStarted = [alive](TSearch* aSender) {
        if (const auto runner = alive.lock()) {
            (*runner)->OnSearchStarted(aSender);
        }
    };
    aSearch.OnProgress = [alive](TSearch* aSender, double aProgress) {
        if (const auto runner = alive.lock()) {
            (*runner)->OnSearchProgress(aSender, aProgress);
        }
    };
    // On a site thread: only queued work touches the runner, on the UI thread.
    aSearch.OnError = [alive, search = aSearch.weak_from_this()](TSearch*, const QString& aError) {
        // The error callback keeps only a weak pointer to the search, so a queued error does not
        // keep a deleted search alive.
        QueueCall(
            alive, kQueuedSearchError, 0, false,
            [search](TSearchRunner& aRunner, const QString& aText) {
                aRunner.ShowErrorOnUiThread(search, aText);
            },
            aError);
    };
    aSearch.OnSearchStopped = [alive](TSearch* aSender) {
        if (const auto runner = alive.lock()) {
            (*runner)->OnSearchStopped(aSender);
        }
    };
}

void TSearchRunner::UnbindSearch(TSearch& aSearch) {
    // After this no event of aSearch reaches the runner; all four callbacks are cleared together
    // under the same lock.
    const TVLock lock(aSearch.CriticalSection());
    aSearch.OnSearchStarted = nullptr;
    aSearch.OnProgress = nullptr;
    aSearch.OnError = nullptr;
    aSearch.OnSearchStopped = nullptr;
}

// ---- Command state

int TSearchRunner::SearchCommandState() const {
    return actSearchExecute->data().toInt();
}

void TSearchRunner::ShowSearchCommand(bool aRunning) {
    // Text, icon text, icon and data change together, so SearchCommandState always matches what
    // the button shows.
    actSearchExecute->setText(aRunning ? kStopSearch : kStartSearch);
    actSearchExecute->setIconText(aRunning ? QStringLiteral("Stop") : QStringLiteral("Start"));
    actSearchExecute->setIcon(fHost.ImageOf(aRunning ? kImageStop : kImageStart));
    actSearchExecute->setData(aRunning ? 1 : 0);
}

void TSearchRunner::ShowPauseCommand() {
    const QString caption = fSearchingPaused ? kResumeAll : kPauseAll;
    actPauseSearching->setText(caption);
    actPauseSearching->setIconText(caption);
    actPauseSearching->setIcon(fHost.ImageOf(fSearchingPaused ? kImageResume : kImagePause));
}

void TSearchRunner::ShowSearchState() {
    const std::shared_ptr<TSearch> search = fHost.CurrentSearch();
    // With no current search, or one not running, the button shows start and the progress bar
    // hides.
    ShowSearchCommand(search && search->Searching());
    if (QProgressBar* bar = fHost.ProgressBar()) {
        bar->setVisible(search && search->Searching());
    }
}

bool TSearchRunner::IsCurrent(const TSearch* aSearch) const {
    const std::shared_ptr<TSearch> current = fHost.CurrentSearch();
    // Compares pointer identity with the host's current search; a null sender is never current.
    return aSearch != nullptr && current.get() == aSearch;
}

std::vector<std::shared_ptr<TSearch>> TSearchRunner::AutoSearchQueue() const {
    std::vector<std::shared_ptr<TSearch>> result;
    // A snapshot in queue order that skips entries whose search has been deleted.
    for (const auto& weak : fAutoSearchQueue) {
        if (auto search = weak.lock()) {
            result.push_back(std::move(search));
        }
    }
    return result;
}

// ---- "Start search"

void TSearchRunner::actSearchExecuteExecute() {
    if (fHost.Exitting()) {
        return;
    }
    const std::shared_ptr<TSearch> search = fHost.CurrentSearch();
    if (!search) {
        return;
    }
    // Stopping needs none of the start's checks: a running search can always be stopped.
    if (SearchCommandState() == 1) {
        fHost.FocusCampaignName();
        search->StopSearch();
        ShowSearchCommand(false);
        return;
    }
    const TLocationsAndCategories ticked = fHost.CheckLocationsAndCategories(*search);
    // Locations are required unless a ZIP code is chosen or only sites needing no location are
    // ticked; categories are always required.
    if ((!ticked.Locations && !fHost.ZipCodeSelected() &&
         !search->OnlySelectedSitesThatDontRequireLocations()) ||
        !ticked.Categories) {
        UiHooks().ShowInformation(kSelectLocations);
        return;
    }
    if (!fHost.AnySiteTicked()) {
        UiHooks().ShowInformation(kSelectWebsite);
        return;
    }
    // CheckTickedSitesHaveEngines shows its own message when it refuses.
    if (!CheckTickedSitesHaveEngines(*search)) {
        return;
    }
    fHost.FocusCampaignName();

    // A comma in the keywords asks for confirmation only when no new results are waiting;
    // declining leaves the search unstarted.
    if (!search->NewResultsAvailable().Available && search->Keywords().contains(QLatin1Char(','))) {
        if (!UiHooks().Confirm(kCommaQuestionStart + CraigslistSearchHelpUrl() + kCommaQuestionEnd)) {
            return;
        }
    }
    bool canAutoReply = true;
    const TAlert& alert = AlertOf(*search);
    if (alert.Enabled() && alert.AutoReply() && alert.AutoReplyMessage()) {
        // Declining only turns off auto-replies for this run; the search still starts.
        canAutoReply = UiHooks().Confirm(kAutoReplyQuestion);
    }
    fHost.SetSearchZipCode(*search, QString());
    if (fHost.ClearResultsBeforeSearching()) {
        try {
            // A failed erase is logged and the search still starts with the old results in place.
            fHost.EraseResults(*search);
        } catch (...) {
            Logger().Error(QStringLiteral("Clearing the results before a search failed: ") +
                           CurrentExceptionMessage());
        }
    }
    TResultsViews& views = fHost.ResultsViews();
    fHost.ShowAllResultKinds();
    // Order matters: results are marked old and the view repainted before FillSearch and Search,
    // so new results stand apart from earlier ones.
    search->MarkAllResultsAsOld();
    views.ViewHelper().Repaint();
    fHost.FillSearch(*search);
    search->Search(views.ViewHelperPtr(), true, canAutoReply);
    ShowSearchCommand(true);

    if (TSession* session = fHost.HostSession()) {
        TSettings& settings = session->Settings();
        // The splitter hint shows only while the counter is 0 or less; raising and saving it keeps
        // the hint from showing again.
        if (settings.CriteriaSplitterBalloonHintShown() <= 0) {
            fHost.ShowCriteriaSplitterBalloon(kSplitterHint, fTimings.SplitterBalloonMs);
            settings.SetCriteriaSplitterBalloonHintShown(settings.CriteriaSplitterBalloonHintShown() + 1);
            settings.SaveSettings();
        }
    }
}

bool TSearchRunner::CheckTickedSitesHaveEngines(const TSearch& aSearch) {
    // The search has a site search for exactly the sites the engine table knows; a ticked site
    // without one would be passed over without a word.
    QStringList withoutEngine;
    bool anyEngine = false;
    // Ticked sites A (with an engine) and B (without) log a warning and return true. Only B shows
    // a message and returns false. No ticked site returns true.
    for (const TSiteSearchEnum site : fHost.TickedSites()) {
        if (aSearch.SiteSearch(site) != nullptr) {
            anyEngine = true;
        } else {
            withoutEngine << SiteSearchName(site);
        }
    }
    if (withoutEngine.isEmpty()) {
        return true;
    }
    const QString names = withoutEngine.join(QStringLiteral(", "));
    if (anyEngine) {
        Logger().Warning(QStringLiteral("Not searched, no search engine yet: ") + names);
        return true;
    }
    Logger().Warning(QStringLiteral("The search did not start: no search engine yet for ") + names);
    UiHooks().ShowInformation(kNoEngineForSites.arg(names));
    return false;
}

// ---- Automatic runs

bool TSearchRunner::StartSearch(const std::shared_ptr<TSearch>& aSearch, bool aWithAlerts) {
    // Returns false without touching the search when exiting, when given null, or when the search
    // already runs.
    if (fHost.Exitting() || !aSearch || aSearch->Searching()) {
        return false;
    }
    // The ZIP list shows the current campaign's choice, not this one's: a search without a stored
    // ZIP code searches its places.
    const QString zipCode = aSearch->ZIPCode().trimmed();
    // An empty stored ZIP code drops the search's ZIP object under its lock, so the search uses
    // its places instead.
    if (zipCode.isEmpty()) {
        const TVLock lock(aSearch->CriticalSection());
        aSearch->SetZIPCodeObject(nullptr);
    } else {
        fHost.SetSearchZipCode(*aSearch, zipCode);
    }
    if (aWithAlerts) {
        // An alert run stamps LastSearchedAt before searching, which moves AlertDueTime on even
        // when the start fails. Only manual start-all runs clear old results.
        AlertOf(*aSearch).SetLastSearchedAt(Now());
    } else if (aSearch->ClearOldResults()) {
        try {
            fHost.EraseResults(*aSearch);
        } catch (...) {
            Logger().Error(QStringLiteral("Clearing the old results before a search failed: ") +
                           CurrentExceptionMessage());
        }
    }
    aSearch->Search(fHost.ResultsViews().ViewHelperPtr(), false, true);
    // Reports whether the search runs right after Search returns; the button changes only for the
    // current campaign.
    const bool searching = aSearch->Searching();
    if (searching && IsCurrent(aSearch.get())) {
        ShowSearchCommand(true);
    }
    return searching;
}

void TSearchRunner::StartAllSearches(bool aWithAlerts) {
    const TSession* session = fHost.HostSession();
    // A non-empty queue means an earlier pass is still working through it, so overlapping timer
    // ticks add nothing.
    if (session == nullptr || !fAutoSearchQueue.empty()) {
        return;
    }
    const QDateTime now = Now();
    for (const TSearchPtr& search : session->MySearches().AllSearches()) {
        if (aWithAlerts && !AlertIsDue(AlertOf(*search), now)) {
            continue;
        }
        fAutoSearchQueue.push_back(search);
        // Only the first search added queues OnAutoSearch; when no alert is due, nothing is
        // queued.
        if (fAutoSearchQueue.size() == 1) {
            QueueCall(
                fAlive, kQueuedStartAll, 0, true,
                [aWithAlerts](TSearchRunner& aRunner, const QString&) { aRunner.OnAutoSearch(aWithAlerts); });
        }
    }
}

void TSearchRunner::OnAutoSearch(bool aWithAlerts) {
    if (fHost.Exitting()) {
        return;
    }
    const TSession* session = fHost.HostSession();
    std::shared_ptr<TSearch> taken;
    // Pops entries until one is alive, still in the session and not running. While paused, every
    // entry is popped and dropped, so the queue ends empty.
    while (!fAutoSearchQueue.empty()) {
        std::shared_ptr<TSearch> search = fAutoSearchQueue.front().lock();
        fAutoSearchQueue.pop_front();
        if (!search || session == nullptr || !session->MySearches().Contains(search.get())) {
            continue;
        }
        if (fSearchingPaused || search->Searching()) {
            continue;
        }
        taken = std::move(search);
        break;
    }
    // When nothing is found, the chain stops here, which leaves the queue empty for the next
    // StartAllSearches.
    if (!taken || fSearchingPaused) {
        return;
    }
    const bool started = StartSearch(taken, aWithAlerts);
    // After a start, the next one waits AutoSearchGapMs; after a failed start, the next search is
    // tried at once.
    QueueCall(fAlive, kQueuedAutoSearch, started ? fTimings.AutoSearchGapMs : 0, true,
              [aWithAlerts](TSearchRunner& aRunner, const QString&) { aRunner.OnAutoSearch(aWithAlerts); });
}

void TSearchRunner::actStartAllSearchesExecute() {
    if (fSearchingPaused) {
        // Starting all is refused while paused, with a warning instead.
        UiHooks().ShowWarning(kSearchingPaused);
        return;
    }
    StartAllSearches(false);
}

void TSearchRunner::actPauseSearchingExecute() {
    // Resuming starts nothing by itself; only pausing acts, stopping every running search.
    fSearchingPaused = !fSearchingPaused;
    if (fSearchingPaused) {
        const bool busy = UiHooks().HasBusyDialog();
        if (busy) {
            UiHooks().BusyExecute(false, false, nullptr);
        }
        // BusyFinish runs on scope exit, even if StopAllSearches throws, and only when a busy
        // dialog was open before the stop.
        struct TCloseBusy {
            bool Busy;
            ~TCloseBusy() {
                if (Busy) {
                    UiHooks().BusyFinish();
                }
            }
        } closeBusy{busy};
        if (TSession* session = fHost.HostSession()) {
            session->StopAllSearches(true);
        }
    }
    ShowPauseCommand();
}

void TSearchRunner::timerCheckForNewResultsTimer() {
    // Each tick runs only the searches whose alerts are due.
    StartAllSearches(true);
}

void TSearchRunner::UpdateAlertsTimer() {
    const TSession* session = fHost.HostSession();
    const bool enabled = session != nullptr && session->MySearches().HasEnabledAlerts();
    // The timer runs only while some alert is enabled. It is started only when idle, since
    // starting a running QTimer restarts its interval.
    if (!enabled) {
        timerCheckForNewResults->stop();
    } else if (!timerCheckForNewResults->isActive()) {
        timerCheckForNewResults->start();
    }
}

// ---- Search events

void TSearchRunner::OnSearchStarted(TSearch* aSender) {
    // A new run: the error of the last one no longer stands.
    if (aSender != nullptr) {
        // The shown error is cleared, with empty text, only when the search had a stored error.
        if (fLastErrors.erase(aSender->weak_from_this()) > 0) {
            fHost.ShowSearchError(*aSender, QString());
        }
    }
    if (IsCurrent(aSender) && !fHost.Exitting()) {
        fHost.CloseScriptResultsWindow();
    }
}

void TSearchRunner::OnSearchProgress(TSearch* aSender, double aProgress) {
    if (!IsCurrent(aSender)) {
        return;
    }
    if (QProgressBar* bar = fHost.ProgressBar()) {
        // Progress 0..1 becomes 0..1000 with values outside clamped: 0.4567 gives 457.
        bar->setValue(static_cast<int>(std::lround(1000 * std::clamp(aProgress, 0.0, 1.0))));
        bar->setVisible(aSender->Searching());
    }
    fHost.ResultsViews().ViewHelper().Repaint();
}

void TSearchRunner::OnSearchError(TSearch* aSender, const QString& aErrorText) {
    // Errors raised through this method are also handed to the UI thread through the queue.
    std::weak_ptr<TSearch> search = aSender != nullptr ? aSender->weak_from_this() : std::weak_ptr<TSearch>();
    QueueCall(
        fAlive, kQueuedSearchError, 0, false,
        [search](TSearchRunner& aRunner, const QString& aText) {
            aRunner.ShowErrorOnUiThread(search, aText);
        },
        aErrorText);
}

QString TSearchRunner::LastSearchError(const std::shared_ptr<TSearch>& aSearch) const {
    if (!aSearch) {
        return {};
    }
    // Looked up by a weak pointer to the same search; a null search gives an empty text.
    const auto found = fLastErrors.find(std::weak_ptr<TSearch>(aSearch));
    return found != fLastErrors.end() ? found->second : QString();
}

void TSearchRunner::ShowErrorOnUiThread(const std::weak_ptr<TSearch>& aSearch, const QString& aErrorText) {
    // The balloon goes after a few seconds and is not shown for every error; the last error stays
    // with its search until its next run, so the user can still read why it found nothing.
    if (const std::shared_ptr<TSearch> search = aSearch.lock()) {
        // Entries of deleted searches are pruned before storing, so the map does not grow with
        // searches that are gone.
        std::erase_if(fLastErrors, [](const auto& aError) { return aError.first.expired(); });
        fLastErrors[search] = aErrorText;
        fHost.ShowSearchError(*search, aErrorText);
    }
    // After a balloon, later errors are still stored and shown on their search, but get no balloon
    // or sound until the queued call after ErrorBalloonPauseMs sets the flag again.
    if (!fCanShowErrorBalloon) {
        return;
    }
    fHost.ShowTrayBalloon(kBalloonTitle, aErrorText, QSystemTrayIcon::Warning, fTimings.ErrorBalloonMs);
    fHost.PlaySystemSound(QStringLiteral("SystemNotification"));
    fCanShowErrorBalloon = false;
    QueueCall(fAlive, kQueuedErrorBalloonAgain, fTimings.ErrorBalloonPauseMs, false,
              [](TSearchRunner& aRunner, const QString&) { aRunner.fCanShowErrorBalloon = true; });
}

void TSearchRunner::OnSearchStopped(TSearch* aSender) {
    if (aSender == nullptr) {
        return;
    }
    const bool exitting = fHost.Exitting();
    if (!exitting && IsCurrent(aSender)) {
        OnSearchStoppedCurrent(*aSender);
    } else if (exitting) {
        // Once: the last search to stop goes on with the exit, which stops the tab pictures' thread.
        const TSession* session = fHost.HostSession();
        // fExitContinued makes sure ContinueWithExit runs once, after no search in the session is
        // still running.
        if (!fExitContinued && (session == nullptr || !session->HasSearchesRunning())) {
            fExitContinued = true;
            fHost.ContinueWithExit();
        }
    }
    if (!exitting) {
        // Only what the user trusts runs by itself (a campaign imported from someone else's file
        // runs nothing until confirmed).
        const auto scripts = aSender->GetAutoScriptsToRunAutomatically();
        // No scripts run during exit.
        if (!scripts.empty()) {
            fHost.RunScripts(*aSender, scripts);
        }
    }
}

void TSearchRunner::OnSearchStoppedCurrent(TSearch& aSearch) {
    TResultsViews& views = fHost.ResultsViews();
    TViewHelper& viewHelper = views.ViewHelper();
    viewHelper.Repaint();
    // A failure while counting is logged, and the filter below still runs again.
    try {
        viewHelper.SetItemCount(aSearch.Filter().ResultsCount());
        views.UpdateResultsCountLabel();
        viewHelper.Repaint();
        fHost.RefreshResultsCounters();
    } catch (...) {
        Logger().Error(QStringLiteral("Refreshing the results at the end of a search failed: ") +
                       CurrentExceptionMessage());
    }
    const bool favourites = fHost.ShowingFavourites();
    {
        // The filter runs under the search's lock over either its favourites or its results,
        // whichever the view shows.
        const TVLock lock(aSearch.CriticalSection());
        std::vector<IEntryPtr> shown;
        if (favourites) {
            for (const IFavoritePtr& favourite : aSearch.Favourites()) {
                shown.push_back(favourite);
            }
        } else {
            shown = aSearch.SearchResults();
        }
        aSearch.Filter().Execute(shown);
        fHost.RefreshFilterCounters();
    }
    // The filter may now show fewer or more than before it ran again: the rows follow it, in the
    // header's order, with the ads the user chose.
    views.ShowFilterResults();
}

// ---- Idle update

void TSearchRunner::RefreshResultsCount(const std::shared_ptr<TSearch>& aSearch) {
    // Skipped while favourites are shown, while offline and while disconnecting.
    if (!aSearch || fHost.ShowingFavourites()) {
        return;
    }
    const TSession* session = fHost.HostSession();
    if (session == nullptr || !session->Online() || session->Status() == TSession::kStatusDisconnecting) {
        return;
    }
    // Counters refresh only when GrowItemCount reports that the view grew.
    if (fHost.ResultsViews().GrowItemCount()) {
        fHost.RefreshResultsCounters();
    }
}

void TSearchRunner::UpdateActions() {
    // The command images are set on the first call only, not in the constructor.
    if (!fImagesShown) {
        fImagesShown = true;
        ShowSearchCommand(SearchCommandState() == 1);
        ShowPauseCommand();
    }
    if (fHost.Exitting() || fHost.HostSession() == nullptr) {
        return;
    }
    const std::shared_ptr<TSearch> search = fHost.CurrentSearch();
    RefreshResultsCount(search);
    actSearchExecute->setEnabled(search != nullptr);
    const bool searching = search && search->Searching();
    if (!searching) {
        if (QProgressBar* bar = fHost.ProgressBar()) {
            bar->setVisible(false);
        }
    }
    // It stopped by itself.
    if (search && SearchCommandState() == 1 && !searching) {
        ShowSearchCommand(false);
    }
    fHost.ShowSearchingNotice(searching);
}
