// Running searches from the main window: the "Start search", "Start all" and "Pause all" commands,
// the automatic runs of searches whose alerts are due, and what the window shows of every run
// (progress, errors, new results, the end of a run). It reaches the window only through
// ISearchRunnerHost, so it can be driven by a small host in tests. UI thread only; the searches'
// site threads reach it through Synch().
#pragma once

#include "uSiteSearchEnum.h"
#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QProgressBar;
class QTimer;
class TAlert;
class TResultsViews;
class TScriptCollectionItem;
class TSearch;
class TSession;

// What "Start search" checks in the criteria panels before it starts the current search.
struct TLocationsAndCategories {
    bool Locations = false;  // a location is ticked or the search has a ZIP code
    bool Categories = false; // a category is ticked
};

// The main window as the runner needs it. Every call is made on the UI thread.
class ISearchRunnerHost {
public:
    virtual ~ISearchRunnerHost() = default;

    // ---- State of the window
    // The session, or nullptr while there is none.
    virtual TSession* HostSession() const = 0;
    // True from when the window starts closing.
    virtual bool Exitting() const = 0;
    // The current tab's search, or nullptr.
    virtual std::shared_ptr<TSearch> CurrentSearch() const = 0;
    // The results views (list and grid) that show the current tab's search.
    virtual TResultsViews& ResultsViews() const = 0;
    // The status bar's progress bar (pbSearching), or nullptr.
    virtual QProgressBar* ProgressBar() const = 0;
    // The picture of the program's image list with that index (189 start, 284 stop, 188 pause).
    virtual QIcon ImageOf(int aImageIndex) const = 0;

    // ---- Criteria panels
    // Which of locations and categories are ticked for aSearch (the current one).
    virtual TLocationsAndCategories CheckLocationsAndCategories(TSearch& aSearch) = 0;
    // Whether a row of the ZIP-code list is selected.
    virtual bool ZipCodeSelected() const = 0;
    // Whether a row of the "Websites to search" list is ticked.
    virtual bool AnySiteTicked() const = 0;
    // The sites whose rows of the "Websites to search" list are ticked.
    virtual std::vector<TSiteSearchEnum> TickedSites() const = 0;
    virtual void FocusCampaignName() = 0;
    // The search's ZIP-code record: the one of aCode, or with an empty aCode the ZIP list's selection.
    virtual void SetSearchZipCode(TSearch& aSearch, const QString& aCode) = 0;
    // Whether "Clear results before searching" is ticked.
    virtual bool ClearResultsBeforeSearching() const = 0;
    // Copies the criteria panels, the trees included, into aSearch.
    virtual void FillSearch(TSearch& aSearch) = 0;
    // While the current search runs the criteria panels give way to the notice "Settings can not be
    // changed while searching." and the wizard is disabled; called at every idle update.
    virtual void ShowSearchingNotice(bool aSearching) = 0;

    // ---- Results filter, favourites and counters
    // Whether the views show the favourites ("Show only favorites").
    virtual bool ShowingFavourites() const = 0;
    // Unticks "Show only favorites" and the replied-to/non-replied views and applies that.
    virtual void ShowAllResultKinds() = 0;
    // Erases aSearch's results without asking (the deleted-links list stays); may raise.
    virtual void EraseResults(TSearch& aSearch) = 0;
    // The counters of shown results.
    virtual void RefreshResultsCounters() = 0;
    // The filter's counters and the results-type filter of the current search, after the filter ran.
    virtual void RefreshFilterCounters() = 0;

    // ---- Scripts
    virtual void CloseScriptResultsWindow() = 0;
    // Runs aScripts over aSearch's results (not centred), as at the end of a run.
    virtual void RunScripts(TSearch& aSearch,
                            const std::vector<std::shared_ptr<TScriptCollectionItem>>& aScripts) = 0;

    // ---- Exit
    // The rest of the exit once no search runs any more (runs once).
    virtual void ContinueWithExit() = 0;

    // ---- Tray, sounds, balloons
    // A tray balloon (a status-bar message where there is no tray).
    virtual void ShowTrayBalloon(const QString& aTitle, const QString& aText,
                                 QSystemTrayIcon::MessageIcon aIcon, int aMilliseconds) = 0;
    // A system sound ("SystemNotification"), without waiting for it.
    virtual void PlaySystemSound(const QString& aName) = 0;
    // The balloon on the splitter beside the criteria panels.
    virtual void ShowCriteriaSplitterBalloon(const QString& aText, int aMilliseconds) = 0;
    // The last error of aSearch's run, shown until its next run starts (an empty aText: none).
    virtual void ShowSearchError(TSearch& aSearch, const QString& aText) = 0;
};

// The runner's time limits, shortened by tests.
struct TSearchRunnerTimings {
    int CheckForNewResultsMs = 60000; // timerCheckForNewResults
    int AutoSearchGapMs = 5000;       // between two automatic starts
    int ErrorBalloonPauseMs = 3300;   // errors dropped after a balloon
    int ErrorBalloonMs = 3000;
    int SplitterBalloonMs = 9000;
};

// Whether aAlert's search is due at aNow: only an enabled alert; interval checks are due
// IntervalMinutes after LastSearchedAt (at once when never searched), daily checks at the time of
// day of CheckTime, today unless already searched today.
bool AlertIsDue(const TAlert& aAlert, const QDateTime& aNow);
// The time aAlert's search is due (regardless of Enabled).
QDateTime AlertDueTime(const TAlert& aAlert, const QDateTime& aNow);

class TSearchRunner : public QObject {
    Q_OBJECT
public:
    // The command captions and messages.
    static inline const QString kStartSearch = QStringLiteral("Start search");
    static inline const QString kStopSearch = QStringLiteral("Stop search");
    static inline const QString kPauseAll = QStringLiteral("Pause all");
    static inline const QString kResumeAll = QStringLiteral("Resume all");
    static inline const QString kStartAll = QStringLiteral("Start all");
    static inline const QString kSelectLocations = QStringLiteral(
        "You must select some locations (from list or choose a ZIP code) and categories to search in.");
    static inline const QString kSelectWebsite = QStringLiteral(
        "You must select at least one website to search in (from the \"Websites to search\" panel in the "
        "\"Search settings\")");
    static inline const QString kSearchingPaused =
        QStringLiteral("Searching is currently paused. You should first resume searching.");
    static inline const QString kCommaQuestionStart = QStringLiteral(
        "The Craigslist keyword format does not support commas. Please double-check your keywords. "
        "\r\n\r\nMore on the Craigslist keyword format can be found at ");
    static inline const QString kCommaQuestionEnd =
        QStringLiteral("\r\n\r\nDo you want to continue and start the search?");
    static inline const QString kAutoReplyQuestion = QStringLiteral(
        "This campaign has activated auto-reply. \r\n\r\nDo you want the auto-reply message to be send to "
        "the posts found during this manual search?");
    // A start whose ticked websites have no search engine yet; %1 names them.
    static inline const QString kNoEngineForSites = QStringLiteral(
        "These websites cannot be searched yet: %1.\r\n\r\nTick another website in the \"Websites to "
        "search\" panel to start the search.");
    static inline const QString kSplitterHint = QStringLiteral(
        "When you have your search criteria ready, you might want to click on this blue splitter and "
        "Hide/Show the left criteria panel.");
    static constexpr int kImageStart = 189;
    static constexpr int kImageStop = 284;
    static constexpr int kImagePause = 188;
    static constexpr int kImageResume = 189;

    // aHost is not called before the first idle update or command.
    TSearchRunner(ISearchRunnerHost& aHost, QObject* aParent = nullptr,
                  TSearchRunnerTimings aTimings = TSearchRunnerTimings());
    ~TSearchRunner() override;

    // The time the alerts' due times are measured at: the program's clock.
    QDateTime Now() const;

    // ---- Commands (the window puts them in the ribbon's "Execution" group; the shared action
    // makes the group's item follow: its icon text is the item's caption, "Start"/"Stop",
    // "Pause all"/"Resume all"). actSearchExecute's data holds the shown state: 0 start, 1 stop.
    QAction* actSearchExecute = nullptr;
    QAction* actStartAllSearches = nullptr;
    QAction* actPauseSearching = nullptr;
    // Runs StartAllSearches(true) every CheckForNewResultsMs while some search has an enabled alert.
    QTimer* timerCheckForNewResults = nullptr;

    // ---- What the window calls
    // Binds aSearch's events to the runner (the window's AddTab); UnbindSearch before a search goes.
    void BindSearch(TSearch& aSearch);
    void UnbindSearch(TSearch& aSearch);
    // The searching part of the idle update (ActionList1Update): grows the views' rows, enables the
    // commands, hides the progress bar when the current search is not running, returns the command
    // to "Start search" when that search stopped by itself, and swaps the criteria notice.
    void UpdateActions();
    // Enables timerCheckForNewResults exactly while the session's list has a search with an enabled
    // alert (at session start and after the alerts window).
    void UpdateAlertsTimer();
    // Grows the views' rows to aSearch's filter count (never shrinks them).
    void RefreshResultsCount(const std::shared_ptr<TSearch>& aSearch);
    // The command shows the current search's state (tab change): "Stop search" while it runs.
    void ShowSearchState();

    // ---- Operations
    // Starts aSearch on its own (not by the user); true when it is searching afterwards.
    bool StartSearch(const std::shared_ptr<TSearch>& aSearch, bool aWithAlerts);
    // Queues every search (with aWithAlerts only the due ones) and schedules OnAutoSearch.
    void StartAllSearches(bool aWithAlerts);
    // Starts the next queued search and schedules itself again.
    void OnAutoSearch(bool aWithAlerts);

    // ---- Command handlers (public for the window's shortcuts and for tests)
    void actSearchExecuteExecute();
    void actStartAllSearchesExecute();
    void actPauseSearchingExecute();
    void timerCheckForNewResultsTimer();

    // ---- Search events (bound by BindSearch)
    void OnSearchStarted(TSearch* aSender);
    void OnSearchProgress(TSearch* aSender, double aProgress);
    void OnSearchError(TSearch* aSender, const QString& aErrorText);
    void OnSearchStopped(TSearch* aSender);

    // ---- State
    bool SearchingPaused() const { return fSearchingPaused; }
    bool CanShowErrorBalloon() const { return fCanShowErrorBalloon; }
    // The searches waiting in the auto-run queue (those still alive).
    std::vector<std::shared_ptr<TSearch>> AutoSearchQueue() const;
    // The idle state of the command: 0 "Start search", 1 "Stop search".
    int SearchCommandState() const;
    // The last error of aSearch's latest run; empty when it had none or has started again.
    QString LastSearchError(const std::shared_ptr<TSearch>& aSearch) const;

private:
    void ShowSearchCommand(bool aRunning);
    void ShowPauseCommand();
    void ShowErrorOnUiThread(const std::weak_ptr<TSearch>& aSearch, const QString& aErrorText);
    // Whether a ticked site can be searched; tells the user when none can.
    bool CheckTickedSitesHaveEngines(const TSearch& aSearch);
    void OnSearchStoppedCurrent(TSearch& aSearch);
    // Whether aSearch is the current tab's search.
    bool IsCurrent(const TSearch* aSearch) const;

    ISearchRunnerHost& fHost;
    TSearchRunnerTimings fTimings;
    // Searches queued by StartAllSearches; weak, so a search deleted meanwhile is skipped.
    std::deque<std::weak_ptr<TSearch>> fAutoSearchQueue;
    bool fSearchingPaused = false;
    bool fCanShowErrorBalloon = true;
    // The last error of each search's latest run (weak: a deleted search's goes with it).
    std::map<std::weak_ptr<TSearch>, QString, std::owner_less<>> fLastErrors;
    bool fImagesShown = false; // the commands' pictures, set at the first idle update
    // The exit was asked to go on: searches that end after each other may all find nothing
    // running once their ends reach the UI thread, and the exit goes on only once.
    bool fExitContinued = false;
    // Given to what site threads and queued calls keep of the runner: gone with the runner.
    std::shared_ptr<TSearchRunner*> fAlive;
};
