// The left pane of the main window: the criteria of the current tab's search (campaign name,
// keywords, Craigslist flags, places tree with the city/ZIP search and range, categories tree, the
// options grid, date window, pages, result flags and the sites to search), filled from a search and
// copied back into it, with its collapsible sections and the collapsed shortcut strip.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabBar;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCategories;
class TCriteriaSection;
class TFastBaloonHints;
class TPlace;
class TPlaces;
class TPropertyContainer;
class TSearch;
class TSearchOptions;
class TSearchOptionsGrid;
class TSession;
class TSettings;
class TSitesListView;
class TVExtEdit;
class TZIPCodes;
class TZipCode;

// What the pane reads: the session's reference data and settings. The session fills one with
// FromSession once its start-up has loaded the reference data; tests fill their own.
struct TCriteriaServices {
    const TPlaces* Places = nullptr;
    const TCategories* Categories = nullptr;
    const TZIPCodes* ZIPCodes = nullptr;
    const TSearchOptions* SearchOptions = nullptr;
    TSettings* Settings = nullptr;
    // Balloons (start hints, new options); none: no balloons.
    TFastBaloonHints* Hints = nullptr;

    // The same read again. FromSession sets it: the window builds the pane before the session's
    // start-up has loaded the reference data, so the pane reads it when it first shows a search.
    std::function<TCriteriaServices()> Reload;

    static TCriteriaServices FromSession(TSession& aSession, TFastBaloonHints* aHints = nullptr);
};

// The tick state of every place node of one search's locations tree (place -> 2 or 3): kept for the
// run only, so switching tabs restores exactly what the user ticked.
using TLocationStateHash = QHash<const TPlace*, int>;

class TCriteriaPanels : public QWidget {
    Q_OBJECT
public:
    // The six sections, in display order.
    enum TSectionId : int { csKeywords, csLocations, csCategories, csMoreOptions, csMisc, csWebsites };

    // Hooks the window gives; each may stay empty.
    // The trimmed name of aSearch differs from its tab caption: the tab and the searches combo box
    // show aName (UpdateTabCaption).
    std::function<void(TSearch& aSearch, const QString& aName)> OnUpdateTabCaption;
    // The caption the tab of aSearch shows now (to compare the name with).
    std::function<QString(TSearch& aSearch)> OnTabCaption;
    // Start hints should be looked at again (ShowStartHints with False).
    std::function<void()> OnShowStartHints;
    // The user pressed "Predefined keyword patterns" (the keyword patterns window; the window
    // answers by calling FillControls or KeywordsBox()->setPlainText).
    std::function<void(TSearch& aSearch)> OnPredefinedKeywordPatterns;
    // The pane collapsed or expanded to aWidth (the window's splitter gives it that width).
    std::function<void(int aWidth)> OnPaneWidth;
    // "Remove ignore rule" was pressed.
    std::function<void(TSearch& aSearch)> OnRemoveIgnoreRule;

    TCriteriaPanels(TCriteriaServices aServices, QWidget* aParent = nullptr);
    ~TCriteriaPanels() override;

    // Shows aSearch (FillControls with aLoadingTabs) or, with nullptr, empties and disables the
    // panels. The pane holds the search weakly: a search that has gone is no longer written to.
    void SetSearch(TSearch* aSearch, bool aLoadingTabs = false);
    // The search shown, or nullptr (also once it has gone).
    TSearch* CurrentSearch() const { return fSearchRef.expired() ? nullptr : fSearch; }

    // Shows a search in the panels.
    void FillControls(TSearch& aSearch, bool aLoadingTabs);
    // Copies the panels into aSearch under its data lock; the trees only with aStoreTrees. Nothing
    // without a search.
    void FillSearch(TSearch* aSearch, bool aStoreTrees);
    // aHasLocations: a place is ticked or partly ticked, or the search has a ZIP code; aHasCategories:
    // a category is. Answers both, kept for HasSelectedLocationsAndCategories.
    bool CheckLocationsAndCategories(TSearch* aSearch, bool& aHasLocations, bool& aHasCategories);
    bool HasSelectedLocationsAndCategories() const { return fHasSelectedLocationsAndCategories; }
    // Under the search's lock: its ZIP-code object from aCode, or from the selected ZIP row when aCode
    // is empty.
    void SetSearchZipCode(TSearch& aSearch, const QString& aCode);
    // The ZIP record of the selected ZIP row while the ZIP panel and its details show, else nullptr.
    const TZipCode* GetSelectedZipCode() const;
    // The tri-state toggle of a tree node (see the .cpp for the rules).
    void ToggleNode(QTreeWidgetItem* aNode, bool aStoreSearch, bool aPropagateToChildren,
                    bool aOnlyIfUnticked, TLocationStateHash* aHash);
    // Forgets the places-tree states kept for aSearch (the wizard changed its places, or it goes).
    void DropLocationsTreeHash(const TSearch* aSearch);
    TLocationStateHash* LocationsTreeHash(const TSearch* aSearch);

    // Renders aSearch's options into the grid (FillProperties runs first).
    void RenderCustomOptions(TSearch* aSearch);
    void RefreshCustomOptionsAndHints();
    // The container's fill event: adds the options the ticked sites and categories call for and
    // deletes the others. Called with the search's data lock held (by Render).
    void FillProperties(TPropertyContainer& aContainer);
    bool AnySiteTicked() const;

    // Collapses or expands the pane (queued, as the collapse button, splitter and strip do);
    // CriteriaHideShowNow does it at once.
    void OnCriteriaHideShow();
    void CriteriaHideShowNow();
    bool IsCollapsed() const { return fCollapsedWidth != 0; }
    // Applies the stored setting once at start-up.
    void ApplyCriteriaHidden(bool aHidden);
    // Expands one section and collapses every other except "Websites to search".
    void ExpandSection(TSectionId aSection);
    bool IsSectionExpanded(TSectionId aSection) const;

    void UpdateIgnoredResultsPanel(TSearch* aSearch);
    void AdjustKeywordsPanel(int aTextLength);
    // "Clear all fields".
    void ClearAllFields();

    // What the runner's idle update and the start/stop command set.
    void SetReadOnlyNoticeVisible(bool aVisible);
    void SetSearchingState(bool aSearching);
    // The date pickers and number boxes enabled exactly when their boxes are ticked; the empty-grid
    // note. Part of the window's idle update, also run after every tick here.
    void UpdateControlStates();

    // The controls, for the window (shortcuts, actions) and for tests.
    QAction* ClearAllFieldsAction() const { return fActClearAllFields; }
    QPushButton* StartSearchButton() const { return fBtnStartSearch; }
    QCheckBox* ClearResultsBeforeSearching() const { return fCbClearOldResults; }
    QLineEdit* NameEdit() const { return fEdtName; }
    QPlainTextEdit* KeywordsBox() const { return fMemoKeywords; }
    QCheckBox* HasImageBox() const { return fCbHasImage; }
    QCheckBox* OnlyTitlesBox() const { return fCbOnlyTitles; }
    QCheckBox* BrowseCategoriesBox() const { return fCbBrowseCategories; }
    QCheckBox* OnlyTopLevelBox() const { return fCbOnlyTopLevel; }
    QToolButton* KeywordButton(const QString& aCaption) const;
    TVExtEdit* LocationSearchBox() const { return fEdtSearchLocations; }
    QTreeWidget* LocationsTree() const { return fTvLocations; }
    QTreeWidget* CategoriesTree() const { return fTvCategories; }
    QTreeWidget* ZipList() const { return fLvZipCodes; }
    QGroupBox* ZipDetails() const { return fGbZipDetails; }
    QGroupBox* RangeGroup() const { return fGbRange; }
    QSlider* RangeTrackBar() const { return fTbRange; }
    QSpinBox* RangeBox() const { return fSeRange; }
    QCheckBox* FromDateBox() const { return fCbFromDate; }
    QCheckBox* ToDateBox() const { return fCbToDate; }
    QDateTimeEdit* FromDatePicker() const { return fDtFrom; }
    QDateTimeEdit* ToDatePicker() const { return fDtTo; }
    QCheckBox* LastDaysBox() const { return fCbLastDays; }
    QSpinBox* LastDaysEdit() const { return fSeLastDays; }
    QCheckBox* DaysOldBox() const { return fCbDaysOld; }
    QSpinBox* DaysOldEdit() const { return fSeDaysOld; }
    QSpinBox* PagesEdit() const { return fSePages; }
    QCheckBox* OmitIdenticalTitlesBox() const { return fCbOmitIdentical; }
    TSitesListView* SitesList() const { return fLvSites; }
    TSearchOptionsGrid* OptionsGrid() const { return fGrid; }
    QLabel* EmptyOptionsNote() const { return fLblNoOptions; }
    QFrame* ReadOnlyNotice() const { return fPnlReadOnly; }
    QFrame* IgnoredResultsPanel() const { return fPnlIgnored; }
    QLabel* IgnoredResultsLabel() const { return fLblIgnored; }
    QTabBar* ShortcutStrip() const { return fShortcutStrip; }
    QToolButton* CollapseButton() const { return fBtnCollapse; }
    QWidget* SectionWidget(TSectionId aSection) const;
    // The timer that copies the panels into the current search every 300 ms.
    QTimer* FillSearchTimer() const { return fTimerFillSearch; }

private:
    void BuildHeader();
    void BuildKeywordsSection();
    void BuildLocationsSection();
    void BuildCategoriesSection();
    void BuildMoreOptionsSection();
    void BuildMiscSection();
    void BuildWebsitesSection();
    void BuildFooter();
    // Fills the places and categories trees once the reference data is there (reloading the
    // services when some is still missing).
    void LoadReferenceData();
    // The ZIP code the panels give aSearch: the selected row's, else the hidden one of the search shown.
    QString ZipCodeFor(const TSearch& aSearch) const;

    void TimerFillSearchTimer();
    void FillLocationsTreeStates(TSearch& aSearch);
    void FillCategoriesTreeStates(TSearch& aSearch);
    void ApplyBrowseCategoriesDependencies();
    void TreeClicked(QTreeWidget* aTree, QTreeWidgetItem* aItem, int aColumn);
    void TreeToggleSelected(QTreeWidget* aTree);
    void EdtSearchLocationsChange();
    void LvZipCodesSelectItem();
    void ClearZipList();
    void RangeTrackBarChange();
    void RangeBoxChange();
    void PagesValueChanged(int aValue);
    void PagesEditingFinished();
    void FromDateTicked(bool aChecked);
    void ToDateTicked(bool aChecked);
    void LastDaysTicked(bool aChecked);
    void DaysOldTicked(bool aChecked);
    void FromDateChanged();
    void ToDateChanged();
    void CraigslistFlagTicked(QCheckBox* aBox, const QString& aQuestion);
    void KeywordButtonClick(const QString& aKind);
    void SiteTicked();
    void SectionExpanded(TSectionId aSection);
    void ShowStartHints();

    TCriteriaServices fServices;
    TSearch* fSearch = nullptr;
    std::weak_ptr<TSearch> fSearchRef;
    bool fSearchChanging = false;
    // The last failure of the periodic copy that was logged; empty after a copy that worked.
    QString fFillSearchError;
    bool fCanRenderCustomOptions = true;
    bool fHasSelectedLocationsAndCategories = false;
    int fCollapsedWidth = 0; // the pane's width before it was collapsed; 0 = expanded
    // Keyed by the search's control block, so a new search at a freed address starts afresh.
    std::map<std::weak_ptr<const TSearch>, TLocationStateHash, std::owner_less<>> fLocationsTreeHashes;
    QString fKeywordsShown; // what the enabled keywords box last showed of the search
    // The ZIP code of the search shown that the location box leaves out because places are ticked:
    // copying the panels keeps it until the user types into the box.
    QString fHiddenZipCode;

    QFrame* fPnlHeader = nullptr;
    QLabel* fLblHeader = nullptr;
    QToolButton* fBtnCollapse = nullptr;
    QFrame* fPnlReadOnly = nullptr;
    QLabel* fLblReadOnly = nullptr;
    QFrame* fPnlIgnored = nullptr;
    QLabel* fLblIgnored = nullptr;
    QPushButton* fBtnRemoveIgnoreRule = nullptr;
    QScrollArea* fScroll = nullptr;
    QWidget* fGroupHost = nullptr;
    std::map<TSectionId, TCriteriaSection*> fSections;
    QTabBar* fShortcutStrip = nullptr;
    QFrame* fPnlFooter = nullptr;
    QCheckBox* fCbClearOldResults = nullptr;
    QPushButton* fBtnStartSearch = nullptr;
    QAction* fActClearAllFields = nullptr;

    QLineEdit* fEdtName = nullptr;
    QGroupBox* fGbKeywords = nullptr;
    QPlainTextEdit* fMemoKeywords = nullptr;
    std::map<QString, QToolButton*> fKeywordButtons;
    QCheckBox* fCbHasImage = nullptr;
    QCheckBox* fCbOnlyTitles = nullptr;
    QCheckBox* fCbBrowseCategories = nullptr;
    QCheckBox* fCbOnlyTopLevel = nullptr;

    QGroupBox* fGbRange = nullptr;
    QSlider* fTbRange = nullptr;
    QSpinBox* fSeRange = nullptr;
    TVExtEdit* fEdtSearchLocations = nullptr;
    QWidget* fPnlLocations = nullptr;
    QTreeWidget* fTvLocations = nullptr;
    QWidget* fPnlZip = nullptr;
    QTreeWidget* fLvZipCodes = nullptr;
    QGroupBox* fGbZipDetails = nullptr;
    QLabel* fLblZipCity = nullptr;
    QLabel* fLblZipCountry = nullptr;
    QLabel* fLblZipState = nullptr;
    QLabel* fLblZipCode = nullptr;

    QTreeWidget* fTvCategories = nullptr;
    TSearchOptionsGrid* fGrid = nullptr;
    QLabel* fLblNoOptions = nullptr;

    QCheckBox* fCbFromDate = nullptr;
    QDateTimeEdit* fDtFrom = nullptr;
    QCheckBox* fCbToDate = nullptr;
    QDateTimeEdit* fDtTo = nullptr;
    QCheckBox* fCbLastDays = nullptr;
    QSpinBox* fSeLastDays = nullptr;
    QCheckBox* fCbDaysOld = nullptr;
    QSpinBox* fSeDaysOld = nullptr;
    QSpinBox* fSePages = nullptr;
    int fPagesPosition = 2;
    QCheckBox* fCbOmitIdentical = nullptr;
    TSitesListView* fLvSites = nullptr;

    QTimer* fTimerFillSearch = nullptr;
};
