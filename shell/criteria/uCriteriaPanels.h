// The left pane of the main window: the criteria of the current tab's search, filled from a search and
// copied back into it. Each collapsible section is a class of its own (keywords, locations,
// categories, more options, misc, websites); the pane holds them in the accordion with the header,
// the notices, the collapsed shortcut strip and the start button, and does what spans sections: the
// tree ticks, the options the ticked sites and categories call for, the search shown.
#pragma once

#include "uCategoriesSection.h"
#include "uKeywordsSection.h"
#include "uLocationsSection.h"
#include "uMiscSection.h"
#include "uMoreOptionsSection.h"
#include "uWebsitesSection.h"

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
    void SetSearchZipCode(TSearch& aSearch, const QString& aCode) {
        fLocations->SetSearchZipCode(aSearch, aCode);
    }
    // The ZIP record of the selected ZIP row while the ZIP panel and its details show, else nullptr.
    const TZipCode* GetSelectedZipCode() const { return fLocations->GetSelectedZipCode(); }
    // The tri-state toggle of a tree node (see the .cpp for the rules).
    void ToggleNode(QTreeWidgetItem* aNode, bool aStoreSearch, bool aPropagateToChildren,
                    bool aOnlyIfUnticked, TLocationStateHash* aHash);
    // Forgets the places-tree states kept for aSearch (the wizard changed its places, or it goes).
    void DropLocationsTreeHash(const TSearch* aSearch) { fLocations->DropLocationsTreeHash(aSearch); }
    TLocationStateHash* LocationsTreeHash(const TSearch* aSearch) {
        return fLocations->LocationsTreeHash(aSearch);
    }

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
    void AdjustKeywordsPanel(int aTextLength) { fKeywords->AdjustKeywordsPanel(aTextLength); }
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
    QLineEdit* NameEdit() const { return fKeywords->NameEdit(); }
    QPlainTextEdit* KeywordsBox() const { return fKeywords->KeywordsBox(); }
    QCheckBox* HasImageBox() const { return fKeywords->HasImageBox(); }
    QCheckBox* OnlyTitlesBox() const { return fKeywords->OnlyTitlesBox(); }
    QCheckBox* BrowseCategoriesBox() const { return fKeywords->BrowseCategoriesBox(); }
    QCheckBox* OnlyTopLevelBox() const { return fLocations->OnlyTopLevelBox(); }
    QToolButton* KeywordButton(const QString& aCaption) const { return fKeywords->KeywordButton(aCaption); }
    TVExtEdit* LocationSearchBox() const { return fLocations->LocationSearchBox(); }
    QTreeWidget* LocationsTree() const { return fLocations->LocationsTree(); }
    QTreeWidget* CategoriesTree() const { return fCategories->CategoriesTree(); }
    QTreeWidget* ZipList() const { return fLocations->ZipList(); }
    QGroupBox* ZipDetails() const { return fLocations->ZipDetails(); }
    QGroupBox* RangeGroup() const { return fLocations->RangeGroup(); }
    QSlider* RangeTrackBar() const { return fLocations->RangeTrackBar(); }
    QSpinBox* RangeBox() const { return fLocations->RangeBox(); }
    QCheckBox* FromDateBox() const { return fMisc->FromDateBox(); }
    QCheckBox* ToDateBox() const { return fMisc->ToDateBox(); }
    QDateTimeEdit* FromDatePicker() const { return fMisc->FromDatePicker(); }
    QDateTimeEdit* ToDatePicker() const { return fMisc->ToDatePicker(); }
    QCheckBox* LastDaysBox() const { return fMisc->LastDaysBox(); }
    QSpinBox* LastDaysEdit() const { return fMisc->LastDaysEdit(); }
    QCheckBox* DaysOldBox() const { return fMisc->DaysOldBox(); }
    QSpinBox* DaysOldEdit() const { return fMisc->DaysOldEdit(); }
    QSpinBox* PagesEdit() const { return fMisc->PagesEdit(); }
    QCheckBox* OmitIdenticalTitlesBox() const { return fMisc->OmitIdenticalTitlesBox(); }
    TSitesListView* SitesList() const { return fWebsites->SitesList(); }
    TSearchOptionsGrid* OptionsGrid() const { return fMoreOptions->OptionsGrid(); }
    QLabel* EmptyOptionsNote() const { return fMoreOptions->EmptyOptionsNote(); }
    QFrame* ReadOnlyNotice() const { return fPnlReadOnly; }
    QFrame* IgnoredResultsPanel() const { return fPnlIgnored; }
    QLabel* IgnoredResultsLabel() const { return fLblIgnored; }
    QTabBar* ShortcutStrip() const { return fShortcutStrip; }
    QToolButton* CollapseButton() const { return fBtnCollapse; }
    QWidget* SectionWidget(TSectionId aSection) const;
    // The timer that copies the panels into the current search every 300 ms.
    QTimer* FillSearchTimer() const { return fTimerFillSearch; }

    // What the sections read and call back.
    const TCriteriaServices& Services() const { return fServices; }
    // The pane is showing a search: the controls' own reactions (questions, hints, checks) stay quiet.
    bool SearchChanging() const { return fSearchChanging; }
    // Start hints should be looked at again (not while a search is being shown).
    void ShowStartHints();
    // A site was ticked or unticked.
    void SiteTicked();

private:
    void BuildHeader();
    // Wraps a section's body in its collapsible header and adds it to the accordion.
    void AddSection(TSectionId aId, const QString& aCaption, const QString& aName, QWidget* aBody);
    void BuildFooter();
    // Fills the places and categories trees once the reference data is there (reloading the
    // services when some is still missing).
    void LoadReferenceData();
    void TimerFillSearchTimer();
    void SectionExpanded(TSectionId aSection);

    TCriteriaServices fServices;
    TSearch* fSearch = nullptr;
    std::weak_ptr<TSearch> fSearchRef;
    bool fSearchChanging = false;
    // The last failure of the periodic copy that was logged; empty after a copy that worked.
    QString fFillSearchError;
    bool fCanRenderCustomOptions = true;
    bool fHasSelectedLocationsAndCategories = false;
    int fCollapsedWidth = 0; // the pane's width before it was collapsed; 0 = expanded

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

    TKeywordsSection* fKeywords = nullptr;
    TLocationsSection* fLocations = nullptr;
    TCategoriesSection* fCategories = nullptr;
    TMoreOptionsSection* fMoreOptions = nullptr;
    TMiscSection* fMisc = nullptr;
    TWebsitesSection* fWebsites = nullptr;

    QTimer* fTimerFillSearch = nullptr;
};
