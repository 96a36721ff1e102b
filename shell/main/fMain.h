// The main window: the ribbon of commands over the search tabs, the criteria pane on the left and
// the results with their preview on the right, the status bar and the tray icon. It drives the
// program's start (Init, Login, LoginSuccess), its two-stage exit, the hourly save, the window
// layout and orientation, and restores itself when another copy asks ("BringQuorvaneToFront").
// Running searches is TSearchRunner's, the criteria pane TCriteriaPanels', the tabs TSearchTabs'.
#pragma once

#include "uForwardProxyControl.h"
#include "uReplyActions.h"
#include "uSearchRunner.h"
#include "uSearchTabs.h"
#include "uSearchWindow.h"
#include "uUiHooks.h"

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>

class IInstallerLauncher;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QWebEnginePage;
class TCriteriaPanels;
class TFastBaloonHints;
class TFilterBar;
class TEmptyHint;
class TMainPreviews;
class TPreviewPane;
class TSelectionActions;
struct TPreviewHost;
class TMainRibbon;
class TMainSettings;
class TMainTools;
class TRestoreServer;
class TMailActions;
class TResultsViews;
class TSession;
class TWhisperSplitter;

// What the window is given beyond the session: the pieces a test replaces.
struct TformMainOptions {
    // The first-run window: given the orientation and the view mode, it stores the user's choice in
    // the settings. Empty: the settings are taken as they are.
    std::function<void(bool aLandscape, bool aThumbnails)> FirstRunWindow;
    // Listens for "BringQuorvaneToFront" from starts on this data folder; empty: no listener.
    QString RestoreFolder;
    // Gives the contact extractor and the reply-form sender their hidden browsers at login. Off
    // for the window tests that need no browser, so they do not start Chromium.
    bool HiddenBrowsers = false;
    // Starts a verified update installer; none: the desktop's handler for the file.
    std::shared_ptr<IInstallerLauncher> InstallerLauncher;
    // The running forward proxy that the settings windows tell of changes; no token: none runs.
    TForwardProxyControl ForwardProxy;
    // The splash window at start, shown for a few seconds before the tabs are built; empty: none.
    std::function<void()> SplashWindow;
    // At start, asks the maker's service (its address is a setting) for a newer version and offers
    // it. Off for the window tests, which have no service.
    bool CheckForUpdateAtStart = false;
};

class TformMain : public QMainWindow,
                  public ISearchRunnerHost,
                  public ISearchTabsHost,
                  public IMainWindowState,
                  public ISearchWindow,
                  public IReplyActionsHost {
    Q_OBJECT
public:
    static inline const QString kProductName = QStringLiteral("Quorvane");
    // What the blank preview says until a result is chosen.
    static inline const QString kNoPreviewHint =
        QStringLiteral("Choose a result in the list to see the ad and its details here.");
    static inline const QString kVersion = QStringLiteral(QV_VERSION);
    static inline const QString kExitQuestion = QStringLiteral(
        "Your alerts won't work while the program is stopped.\r\n\r\nDo you want to continue?");
    static inline const QString kSaveQuestion = QStringLiteral(
        "Searches are saved automatically when closing the program. Are you sure you want to save them "
        "manually now?");
    // What the busy dialog says while the exit waits.
    static inline const QString kStoppingSearches = QStringLiteral("Stopping the searches\u2026");
    static inline const QString kSaving = QStringLiteral("Saving\u2026");
    static inline const QString kMinimizedToTray = QStringLiteral(
        "Quorvane was minimized to tray.\r\nDouble-click the binocular icon to bring it back to front.");
    static inline const QString kNewResultsBalloon = QStringLiteral("There are new results available.");
    static inline const QString kNewResultsMessage = QStringLiteral(
        "There are new results available for one or more of your searches.\r\n\r\nYou can disable this "
        "message from \"Tools\" -> \"Preferences\" -> \"General\".");
    static constexpr int kSaveSearchesMs = 3600000;

    // FormCreate: builds the window over the session (which must outlive it).
    explicit TformMain(TSession& aSession, TformMainOptions aOptions = TformMainOptions(),
                       QWidget* aParent = nullptr);
    ~TformMain() override;

    // ---- The program's start
    // Starts the session and waits for it, keeping the window's events running; whether it came
    // online (a failed start ends the program after the error window).
    bool Init();
    // LoginSuccess; true (the single-copy check is made before the session exists).
    bool Login();
    void LoginSuccess();
    void CheckFirstRun(bool aForce);
    void OnSettingsChanged();
    // The balloons that lead a new user through the panes: locations first, then categories.
    void ShowStartHints(bool aForce);

    // ---- Exit
    void FormCloseQuery();
    void actExitExecute();
    void ContinueWithExit() override;
    bool Exitting() const override { return fExitting; }
    bool ContinuingWithExit() const { return fContinuingWithExit; }

    // ---- Commands of this window
    void actSaveMySearchesExecute(bool aFromCommand);
    void TimerSaveSearchesTimer();
    void actChangeOrientationExecute();
    void actHideToolbarExecute();

    // ---- Layout, orientation, tray
    void RestoreLayout();
    void SetOrientation(bool aLandscape);
    void ApplyOrientation();
    bool OrientationLandscape() const { return fOrientationLandscape; }
    bool splitterCriteriaCanResize(int aNewWidth);
    bool splitterPreviewCanResize(int aNewSize);
    void OnAppMinimize();
    void pmTrayHideShowClick();
    bool TrayAvailable() const { return fTrayIcon != nullptr; }
    // The idle update: the window's part and the runner's.
    void ActionList1Update();

    // ---- What the other parts reach
    std::shared_ptr<TSearch> GetCurrentSearch() const;
    TSession& MainSession() const { return fSession; }
    TSearchTabs& SearchTabs() const { return *fTabs; }
    TSearchRunner& Runner() const { return *fRunner; }
    TCriteriaPanels& CriteriaPanels() const { return *fCriteria; }
    TMainRibbon& Ribbon() const { return *fRibbon; }
    TMainTools& Tools() const { return *fTools; }
    TMainSettings& SettingsCommands() const { return *fSettingsCommands; }
    TResultsViews& ResultsViews() const override { return *fResults; }
    QSplitter* SplitterCriteria() const { return fSplitterCriteriaBox; }
    QSplitter* SplitterPreview() const { return fSplitterPreviewBox; }
    QWidget* ResultsGroup() const { return fGbResults; }
    QWidget* PreviewPages() const;
    TPreviewPane& Preview() const { return *fPcPreview; }
    // The map and timeline pages of the preview.
    TMainPreviews& Previews() const { return *fPreviews; }
    TFilterBar& FilterBar() const { return *fFilterBar; }
    TSelectionActions& SelectionActions() const { return *fSelection; }
    TFastBaloonHints& Hints() const { return *fHints; }
    TRestoreServer* RestoreServer() const { return fRestoreServer; }
    // How often the new-results message box and tray balloon were shown (the tray's own count).
    int NewResultsSignals() const { return fNewResultsSignals; }
    bool TrayShowsNewResults() const { return fTrayShowsNewResults; }
    QTimer& TimerSaveSearches() { return fTimerSaveSearches; }

    // ---- ISearchRunnerHost
    TSession* HostSession() const override { return &fSession; }
    std::shared_ptr<TSearch> CurrentSearch() const override { return GetCurrentSearch(); }
    QProgressBar* ProgressBar() const override { return pbSearching; }
    QIcon ImageOf(int aImageIndex) const override;
    TLocationsAndCategories CheckLocationsAndCategories(TSearch& aSearch) override;
    bool ZipCodeSelected() const override;
    bool AnySiteTicked() const override;
    std::vector<TSiteSearchEnum> TickedSites() const override;
    void FocusCampaignName() override;
    void SetSearchZipCode(TSearch& aSearch, const QString& aCode) override;
    bool ClearResultsBeforeSearching() const override;
    void FillSearch(TSearch& aSearch) override;
    void ShowSearchingNotice(bool aSearching) override;
    bool ShowingFavourites() const override;
    void ShowAllResultKinds() override;
    void EraseResults(TSearch& aSearch) override;
    void RefreshResultsCounters() override;
    void RefreshFilterCounters() override;
    void CloseScriptResultsWindow() override;
    void RunScripts(TSearch& aSearch,
                    const std::vector<std::shared_ptr<TScriptCollectionItem>>& aScripts) override;
    void ShowTrayBalloon(const QString& aTitle, const QString& aText, QSystemTrayIcon::MessageIcon aIcon,
                         int aMilliseconds) override;
    void PlaySystemSound(const QString& aName) override;
    void ShowCriteriaSplitterBalloon(const QString& aText, int aMilliseconds) override;
    void ShowSearchError(TSearch& aSearch, const QString& aText) override;

    // ---- ISearchTabsHost
    TSession* TabsSession() const override { return &fSession; }
    bool TabsExitting() const override { return fExitting; }
    void CopyPanelsInto(TSearch& aSearch) override;
    void ShowSearch(const std::shared_ptr<TSearch>& aSearch, bool aLoadingTabs) override;
    void BindSearch(TSearch& aSearch) override;
    void UnbindSearch(TSearch& aSearch) override;
    void ExitProgram() override { actExitExecute(); }
    void ShowNewResultsSignal(bool aNewResults) override;

    // ---- IMainWindowState
    TMainWindowLayout Layout() const override;
    void StopTimers() override;

    // ---- ISearchWindow
    void OpenUrl(const QString& aURL) override;

    // ---- IReplyActionsHost (the results' reply, share and auto-reply queue commands)
    TReplyActions& ReplyActions() const { return *fReplyActions; }
    // The script, reply-history and import commands with their windows.
    TMailActions& MailActions() const { return *fMail; }
    TSession& ActionsSession() const override { return fSession; }
    QWidget* ActionsParent() const override { return const_cast<TformMain*>(this); }
    std::shared_ptr<TSearch> ActionsCurrentSearch() const override { return GetCurrentSearch(); }
    void ActionsSelectAll() override;
    void ActionsSelectNone() override;
    void ActionsRepaintResults() override;

    // ---- Commands
    QAction* actNewTab = nullptr;
    QAction* actCloseTab = nullptr;
    QAction* actClone = nullptr;
    QAction* actPreviousSearch = nullptr;
    QAction* actNextSearch = nullptr;
    QAction* actSaveMySearches = nullptr;
    QAction* actExit = nullptr;
    QAction* actChangeOrientation = nullptr;
    QAction* actHideToolbar = nullptr;
    QAction* actMarkAllAsOld = nullptr;
    QAction* actHelp = nullptr;
    QAction* actContactUs = nullptr;
    QAction* pmTrayHideShow = nullptr;
    QProgressBar* pbSearching = nullptr;

signals:
    // LoginSuccess reached a step (for the start-up order): "tabs", "first run", "shown".
    void StartupStep(const QString& aStep);

protected:
    void closeEvent(QCloseEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;
    // A new size of the results and preview's panel gives the preview its size by the layout rule.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void CreateActions();
    void CreateMailActions();
    // The composer's dialogs: the messaging windows of this window's session.
    void BindComposerDialogs();
    void CreateRibbon();
    void CreateWidgets();
    void CreateTray();
    void ApplyOrientationNow();
    // The preview's size by the layout rule (the stored one, else half of the panel); the results
    // take the rest.
    void ApplyPreviewSize();
    void BindHiddenBrowsers();
    void ShowPreviewOf(bool aTakeFocus);
    TPreviewHost PreviewHost();
    QString HighlightLibraryPath() const;
    int MainPanelSize(bool aAlongLandscape) const;
    // The status bar's line with the last error of the current search's run.
    void ShowCurrentSearchError();
    // The smallest size at which nothing of the window is cut, and the size it opens at unmaximised.
    void ApplyWindowSizes();

    TSession& fSession;
    TformMainOptions fOptions;

    bool fShownBefore = false;
    bool fOrientationLandscape = false;
    bool fOrientationChecked = false;
    bool fExitting = false;
    bool fContinuingWithExit = false;
    bool fHasBeenMinimizedToTray = false;
    bool fOnShowing = false;
    bool fTrayShowsNewResults = false;
    int fNewResultsSignals = 0;

    TMainRibbon* fRibbon = nullptr;
    TMainTools* fTools = nullptr;
    TMainSettings* fSettingsCommands = nullptr;
    TSearchTabs* fTabs = nullptr;
    TSearchRunner* fRunner = nullptr;
    TCriteriaPanels* fCriteria = nullptr;
    TResultsViews* fResults = nullptr;
    TReplyActions* fReplyActions = nullptr;
    // The script and mail commands and their windows.
    TMailActions* fMail = nullptr;
    TFastBaloonHints* fHints = nullptr;
    QSplitter* fSplitterCriteriaBox = nullptr;
    QSplitter* fSplitterPreviewBox = nullptr;
    // Decorators without a Qt parent: they go with the window, before its splitters.
    std::unique_ptr<TWhisperSplitter> fSplitterCriteria;
    std::unique_ptr<TWhisperSplitter> fSplitterPreview;
    QWidget* fGbResults = nullptr;
    TPreviewPane* fPcPreview = nullptr;
    TMainPreviews* fPreviews = nullptr;
    TFilterBar* fFilterBar = nullptr;
    TSelectionActions* fSelection = nullptr;
    QLabel* fStatusText = nullptr;
    // The last error of the current search's run, in full, until its next run.
    QLabel* lblSearchError = nullptr;
    TEmptyHint* fPreviewHint = nullptr;
    QSystemTrayIcon* fTrayIcon = nullptr;
    QMenu* fTrayMenu = nullptr;
    TRestoreServer* fRestoreServer = nullptr;
    // The workers' hidden browsers, owned by the window: the contact extractor's and the reply-form
    // sender's.
    QWebEnginePage* wbReplyInfoCef = nullptr;
    QWebEnginePage* wbReplyClassifiedAds = nullptr;

    QTimer fTimerSaveSearches;
    QTimer fTimerIdle; // stands in for the idle update of the action list
};
