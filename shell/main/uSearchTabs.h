// The search tabs of the main window: one tab per saved search ("campaign") in a movable tab bar,
// one row per tab in the ribbon's searches combo box, the commands that add, clone, delete and walk
// the tabs, the saved tab order, and the tab pictures that show a running search or new results.
// The pictures are worked out by a timer thread into a snapshot that the UI thread paints from; the
// thread reads only the searches (never a widget), through a list of them kept under the tab lock.
#pragma once

#include "uVCriticalSection.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QTabBar;
class QToolButton;
class QWidget;
class TSearch;
class TSession;
class TThreadedTimer;

// What the tabs need of the main window. UI thread only.
class ISearchTabsHost {
public:
    virtual ~ISearchTabsHost() = default;
    virtual TSession* TabsSession() const = 0;
    virtual bool TabsExitting() const = 0;
    // Copies the criteria panels, the trees included, into aSearch.
    virtual void CopyPanelsInto(TSearch& aSearch) = 0;
    // Shows aSearch in the criteria panels, the results views and the commands.
    virtual void ShowSearch(const std::shared_ptr<TSearch>& aSearch, bool aLoadingTabs) = 0;
    // Binds aSearch's events to the window; Unbind before the search goes.
    virtual void BindSearch(TSearch& aSearch) = 0;
    virtual void UnbindSearch(TSearch& aSearch) = 0;
    // "Exit" (deleting the last tab ends the program).
    virtual void ExitProgram() = 0;
    // The tray's new-results signal, every UI tick: on while some search has new results.
    virtual void ShowNewResultsSignal(bool aNewResults) = 0;
};

// One tab as the animation thread saw it.
class TAnimatedTab {
public:
    TAnimatedTab(const TSearch* aTab, bool aNewResultsAvailable, bool aSearching)
        : fTab(aTab)
        , fNewResultsAvailable(aNewResultsAvailable)
        , fSearching(aSearching) {}
    // The tab is known by its search; the pointer is compared, never followed.
    const TSearch* fTab;
    bool fNewResultsAvailable;
    bool fSearching;
};

// The snapshot the animation thread writes and the UI timer reads; every operation holds its lock.
class TAnimateData : public TThreadSafeObject {
public:
    TAnimateData();
    void Add(const TAnimatedTab& aAnimatedTab);
    void Clear();
    // The entry of that tab, or nullptr; the caller holds the lock.
    const TAnimatedTab* FindTab(const TSearch* aTab) const;
    bool NewResultsAvailable() const;
    void SetNewResultsAvailable(bool aValue);
    int Count() const;

private:
    std::vector<TAnimatedTab> fTabs;
    bool fNewResultsAvailable = false;
};

class TSearchTabs : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameCount = 31; // pictures 0 to 30 while searching
    static constexpr int kImageIdle = 31;
    static constexpr int kImageNewResults = 33;
    static constexpr int kAnimateThreadMs = 20;
    static constexpr int kAnimateSynchMs = 50;
    static inline const QString kUntitled = QStringLiteral("(Untitled)");
    static inline const QString kClonedSuffix = QStringLiteral(" (Cloned search)");

    // The bar and the combo box are made with the given parents.
    TSearchTabs(ISearchTabsHost& aHost, QWidget* aBarParent, QWidget* aComboParent,
                QObject* aParent = nullptr);
    ~TSearchTabs() override;

    QTabBar* tcTabs = nullptr;
    QComboBox* rcbSearches = nullptr;
    // The bar's own "previous" and "next" buttons.
    QToolButton* btnScrollLeft = nullptr;
    QToolButton* btnScrollRight = nullptr;
    // The bar with its buttons, for the window's layout.
    QWidget* TabsWidget() const { return fTabsWidget; }

    TVCriticalSection& TabsCriticalSection() const { return fTabsCriticalSection; }
    TAnimateData& AnimateData() { return fAnimateData; }

    // The search of the selected tab, or nullptr.
    std::shared_ptr<TSearch> GetCurrentSearch() const;
    std::shared_ptr<TSearch> SearchOfTab(int aIndex) const;
    int TabCount() const;
    int TabOfSearch(const TSearch* aSearch) const;
    // The picture a tab shows now.
    int TabImage(int aIndex) const;

    // ---- Operations
    void AddTab(const std::shared_ptr<TSearch>& aSearch, bool aFillControls);
    // "New campaign" offers the search wizard through this while ShowSearchWizzard is on; true when
    // the wizard made the campaign and added its tab.
    std::function<bool()> OnNewCampaignWizard;
    // Empties the bar and the combo box (the start-up rebuild), under the tab lock.
    void ClearTabs();
    void actNewTabExecute();
    void actCloseTabExecute();
    void actCloneExecute();
    void actNextSearchExecute();
    void actPreviousSearchExecute();
    void tcTabsChanging();
    void tcTabsChange();
    void rcbSearchesChange(int aRow);
    void RefreshSearchesComboText();
    void UpdateTabCaption(TSearch& aSearch, const QString& aName);
    QString TabCaption(const TSearch& aSearch) const;
    // Shows aError, the last error of aSearch's run, in its tab's tool tip (empty: none).
    void SetTabError(const TSearch& aSearch, const QString& aError);
    static inline const QString kLastErrorCaption = QStringLiteral("Last search error: ");
    void SaveTabsOrderToSearches();

    // ---- Animation
    // The thread starts at the end of the start-up and is ended (and joined) at exit.
    void StartAnimation();
    void StopAnimation();
    bool AnimationRunning() const;
    // The thread's tick and the UI timer's tick (public for tests).
    void timerAnimateTimer();
    void TimerAnimateSynchTimer();
    QTimer& TimerAnimateSynch() { return fTimerAnimateSynch; }
    static QIcon TabIcon(int aImage);

private:
    // Closes the current tab after the user confirms, holding no lock while it asks and waits for
    // the search to stop; true when it was the last one.
    bool CloseCurrentTab();
    void TabSelected(int aIndex);
    void TabMoved(int aFrom, int aTo);
    // Rebuilds the animation thread's list of tab searches, under the tab lock.
    void MirrorTabs();
    void SetTabImage(int aIndex, int aImage);
    void SelectTab(int aIndex);
    void RemoveTab(int aIndex);

    ISearchTabsHost& fHost;
    QWidget* fTabsWidget = nullptr;
    // Lock order: the tab lock before the snapshot's lock. Each is held only for a copy or a short
    // update, never while waiting for a search's lock or while the window thread runs an event loop:
    // the tab pictures' thread waits for both.
    mutable TVCriticalSection fTabsCriticalSection;
    TAnimateData fAnimateData;
    // What the animation thread reads: the tabs' searches in bar order (under the tab lock).
    std::vector<std::weak_ptr<TSearch>> fTabSearches;
    // The search the panels show now: the one a tab change copies the panels into.
    std::weak_ptr<TSearch> fShownSearch;
    std::unique_ptr<TThreadedTimer> fTimerAnimate;
    QTimer fTimerAnimateSynch;
    bool fSelecting = false; // the code changes the selection itself
    // A delete waits for its search with events running (holding no lock): a second delete started
    // meanwhile would run inside the first one.
    bool fDeletingTab = false;
};
