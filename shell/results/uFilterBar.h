// The filter box under the results: the query the user types (applied live, 700 ms after the last
// edit), the saved queries as removable bars, "Filter by" and "does NOT contain"; the menu of the
// kinds of results shown (new, old, visited, only favourites, only replied-to or non-replied); the
// favourite's note while favourites are shown; and the bar that says how many deleted ads later
// searches ignore. It runs the current search's filter and tells the views the new row count.
#pragma once

#include "uEntry.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class TFilterPanel;
class TFilterQuery;
class TResultsViews;
class TSearch;
class TVExtEdit;

class TFilterBar : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSuggestion =
        QStringLiteral("Enter query text here (filters titles of posts already scraped) ...");
    static inline const QString kAtLeastOneKind =
        QStringLiteral("At least one results category should be visible.");
    static constexpr int kLiveQueryDelayMs = 700;

    TFilterBar(TResultsViews& aViews, QWidget* aParent = nullptr);
    ~TFilterBar() override;

    // ---- What the window and the selection actions use
    bool ShowingFavourites() const { return fShowingFavourites; }
    // Runs the current search's filter over the results (or the favourites) and shows the rows, in
    // the order the header shows, the chosen ads still selected where they are still listed.
    void ExecuteFilter();
    void UpdateFilterMenuCounts();
    // The ignored-results bar: shown with its count while the search has deleted links.
    void UpdateIgnoredResults();
    // A search came into the window: the bars and the menu follow its filter.
    void LoadSearch();
    // How high the box may grow: the main panel's height and the preview's, the orientation. The
    // limit is worked out again whenever one of aSizeSources is shown or resized (the window shown,
    // maximised, resized or turned, a splitter moved), so it never keeps a size from before the
    // window had one.
    void SetHeightLimits(std::function<int()> aLimit, const QList<QWidget*>& aSizeSources);
    void AdjustFilterBoxHeight();
    // Called with "Favorites" or "Results" when the favourites are shown or hidden.
    std::function<void(const QString& aCaption)> OnResultsCaption;
    // Escape in the edit hands the focus here (the details panel's contact field).
    std::function<void()> OnEscapeFocus;
    // Called once the ignored-results bar shows the count, so the window's other view of it follows.
    std::function<void()> OnIgnoredResultsChanged;
    // The selected favourite, for the note.
    void ShowFavouriteNote(const IEntryPtr& aSelected);

    // ---- Handlers (public for the window's wiring and for tests)
    void edtFilterChange();
    void ApplyLiveQuery();
    void btnFilterClick();
    void edtFilterEscape();
    void cbShowFilterClick();
    void OnFilterPanelClose(QObject* aSender);
    // New, old or visited clicked.
    void pmiFilterShowResultsClick();
    void pmiShowOnlyFavoritesClick();
    void pmiShowOnlyRepliedClick();
    // Copies the menu into the filter (nothing when every item is off), and the filter into it.
    void CopyMenuToFilter(TSearch& aSearch);
    void CopyFilterToMenu(TSearch& aSearch);
    void SetLoadingSearch(bool aValue) { fLoadingSearch = aValue; }
    // Unticks "Show only favorites" and the replied-to pair and applies that (a search starts).
    void ShowAllResultKinds();

    QScrollArea* sbFilter = nullptr;
    QGroupBox* gbFilter = nullptr;
    QCheckBox* cbShowFilter = nullptr;
    TVExtEdit* edtFilter = nullptr;
    QComboBox* cbFilterBy = nullptr;
    QCheckBox* cbFilterNOT = nullptr;
    QPushButton* btnFilter = nullptr;
    QWidget* pnlFilterBars = nullptr;
    QToolButton* btnFilterByResultsType = nullptr;
    QMenu* pmFilterByResultsType = nullptr;
    QAction* pmiFilterShowNewResults = nullptr;
    QAction* pmiFilterShowOldResults = nullptr;
    QAction* pmiFilterShowVisitedResults = nullptr;
    QAction* pmiShowOnlyFavorites = nullptr;
    QAction* pmiShowOnlyRepliedToResults = nullptr;
    QAction* pmiShowOnlyNonRepliedResults = nullptr;
    QGroupBox* gbFavourites = nullptr;
    QPlainTextEdit* memoFavouriteNote = nullptr;
    QWidget* pnlIgrnoredResults = nullptr;
    QLabel* lblIgnoredResults = nullptr;
    QPushButton* btnRemoveIgnoreRule = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void CreateWidgets();
    void AddBar(TFilterQuery& aQuery);
    void RemoveBars();

    TResultsViews& fViews;
    std::function<int()> fHeightLimit;
    QList<QWidget*> fHeightSources;
    bool fShowingFavourites = false;
    bool fLoadingSearch = false;
    bool fNoteLoading = false;
    bool fIgnoreEdits = false; // the edit is changed by the program, not typed
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
