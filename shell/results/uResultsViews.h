// The results part of the main window: the count label, the report list and the thumbnail grid
// over one results model, their shared selection of checked entries, the sort order with its
// actions and header clicks, the visible columns and their widths, and the thumbnails. The main
// window places it, tells it which search is shown (a tab change), grows its rows in the idle
// update, and hands it the delete action; it tells the window when the selection changes (for the
// preview) and when a result was opened. UI thread only.
#pragma once

#include "uLVSelection.h"
#include "uResultsModel.h"
#include "uResultsSort.h"
#include "uViewHelper.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractItemView;
class QAction;
class QActionGroup;
class QLabel;
class TImageDownloader;
class TResultsListView;
class TSettings;
class TThumbnailLoader;
class TThumbnailsView;
class TformVisibleColumns;

// A results view's selected ads and the ad of its current row.
struct TViewSelectedAds {
    std::vector<IEntryPtr> Selected;
    IEntryPtr Current;
    int CurrentColumn = 0;
};

class TResultsViews : public QWidget {
    Q_OBJECT
public:
    // What an empty view shows.
    static inline const QString kNoResultsHint = QStringLiteral(
        "No results to show yet.\n\nSet up your search in the panel on the left: keywords, locations, "
        "categories and the websites to search. Then press \"Start search\".");
    // aSettings (colours, font, visible columns, column widths, the view shown) and aDownloader
    // (thumbnails) belong to the session and outlive the views; either may be nullptr in tests.
    TResultsViews(TSettings* aSettings, TImageDownloader* aDownloader, QWidget* aParent = nullptr);
    ~TResultsViews() override;

    // ---- What the main window tells it
    // The search whose results are shown (a tab change): rows follow its visible list, selection
    // cleared. The sort is left as it is (loading a search resets it through SetSort).
    void SetCurrentSearch(const std::shared_ptr<TSearch>& aSearch);
    std::shared_ptr<TSearch> GetCurrentSearch() const;
    // The idle update: grows the rows to the current search's live count when that is larger.
    // True when it grew them.
    bool GrowItemCount();
    // From when the window starts closing, every handler does nothing and no row is read.
    void SetExitting(bool aValue);
    // Whether the rows are the search's favourites (the count label says so).
    void SetShowingFavourites(bool aValue);
    // The delete action of the selection (returns whether anything was deleted); the Delete key runs it.
    void SetDeleteAction(std::function<bool()> aDeleteAction) { fDeleteAction = std::move(aDeleteAction); }

    // ---- Operations of the results views
    void UpdateResultsCountLabel();
    // Shows and hides columns as the visible-columns setting says.
    void ApplyVisibleColumns();
    // Opens the visible-columns dialog; afterwards the setting is saved and applied.
    void EditVisibleColumns();
    // The auto-reply thread's callback: a queued repaint of the view shown.
    void OnEntryReplied();
    // The end of a header drag: keeps aWidth for column aColumn of "lvResults" and saves it.
    void StoreColumnWidth(int aColumn, int aWidth);
    // Gives the columns the widths the column settings keep (at start).
    void RestoreColumnWidths();

    // ---- Sorting
    int SortIndex() const { return fSortIndex; }
    bool SortAscending() const { return fSortAscending; }
    // Sets column and direction (check marks of the actions, header picture) without sorting.
    void SetSort(int aSortIndex, bool aAscending);
    // Sorts the current search's visible list by the sort state and repaints; the selection stays
    // with its ads.
    void SortResults();
    // The current search's filter ran and rebuilt its visible list in the search's own order: the
    // rows take its count (the count label too) and the order the header shows, and the ads
    // selected before stay selected where they are still listed. An ad the filter hid is selected and
    // ticked no more (no action may work on an ad the user cannot see); an ad still shown keeps its
    // tick, however it got it. The preview hears of a selection the filter changed.
    void ShowFilterResults();
    using TKeptSelection = TViewSelectedAds;
    using TSelectedAds = std::pair<TKeptSelection, TKeptSelection>; // the list's, the grid's
    // The ads the user selected in either view, as they were selected. The rows move under them
    // (a sort, new results inserted above while a search runs, the filter running again), so
    // SelectAds selects the rows where they are now and the highlight stays on the same ads.
    const TSelectedAds& SelectedAds() const { return fSelectedAds; }
    void SelectAds(const TSelectedAds& aAds);
    // What today is for the date order: the current search's clock, else the system's.
    TSortContext SortContext() const;
    // A click on the header of column aColumn: columns 2 to 6 sort by it, descending first and
    // then flipping; other columns do nothing.
    void HeaderClick(int aColumn);

    // ---- Views
    // Shows the grid (true) or the list; the setting remembers it.
    void ShowThumbnails(bool aThumbnails);
    TViewHelper& ViewHelper() const { return *fViewHelper; }
    // The view helper as the searches keep it (TSearch::Search).
    std::shared_ptr<TViewHelper> ViewHelperPtr() const { return fViewHelper; }
    TLVSelection& Selection() { return fLVSelection; }
    TResultsModel& Model() const { return *fModel; }
    TThumbnailLoader& ThumbnailLoader() const { return *fThumbnailLoader; }

    // ---- Handlers (public for the window's own wiring and for tests)
    // The list's or the grid's selection changed: the checked entries become the selected ones.
    void lvResultsSelectionChanged();
    void rkvThumbnailedResultsSelectionChanged();
    // A left press in the check-mark area of row aRow: toggles its check mark.
    void lvResultsCheckAreaClick(int aRow);
    // A key let go on the list: Space toggles the selected row's check mark, Delete deletes.
    void lvResultsKeyUp(int aKey, Qt::KeyboardModifiers aModifiers);
    // A double-click on either view: the selected result is opened (and marked visited).
    void ResultsDblClick();

    QLabel* lblResultsCount = nullptr;
    // "Show map overlay": a link at the right of the count; a click asks for the map of the results.
    QLabel* lblShowMapOverlay = nullptr;
    TResultsListView* lvResults = nullptr;
    TThumbnailsView* rkvThumbnailedResults = nullptr;
    TformVisibleColumns* formVisibleColumns = nullptr;

    QAction* actSortByDate = nullptr;
    QAction* actSortByCaption = nullptr;
    QAction* actSortByPrice = nullptr;
    QAction* actSortByLocation = nullptr;
    QAction* actSortByCategory = nullptr;
    QAction* actSortOrderAscending = nullptr;
    QAction* actSortOrderDescending = nullptr;
    QAction* actResultsViewAsList = nullptr;
    QAction* actResultsViewAsThumbs = nullptr;
    QAction* actEditVisibleColumns = nullptr;

signals:
    // Show the selected result in the preview; aTakeFocus false keeps the focus on the views.
    void ResultSelected(bool aTakeFocus);
    void ShowMapOverlayClicked();
    // The user opened a result (it is marked visited and its link went to the browser).
    void ResultOpened();

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void SetMapOverlayHot(bool aHot);
    void CreateActions();
    // The sort-by actions with their columns.
    std::array<std::pair<QAction*, int>, 5> SortByActions() const;
    // Applies the sort state to the action check marks and the header picture.
    void ShowSortState();
    // Every ad of aSearch that its filter no longer shows loses its tick and leaves the selection;
    // ads still shown keep theirs.
    void UncheckHiddenAds(TSearch& aSearch);
    // Toggles aEntry's check mark and its membership of the selection.
    void ToggleChecked(const IEntryPtr& aEntry);
    TKeptSelection ReadSelection(const QAbstractItemView& aView) const;
    // Selects the rows of aAds' ads where they are now; the current row goes with its ad, or
    // nowhere when that ad is not listed.
    void SelectRowsOf(QAbstractItemView& aView, const TKeptSelection& aAds);

    TSettings* fSettings;
    std::shared_ptr<TCurrentSearchSlot> fCurrentSearch;
    TResultsModel* fModel = nullptr;
    std::shared_ptr<TViewHelper> fViewHelper;
    std::unique_ptr<TThumbnailLoader> fThumbnailLoader;
    TLVSelection fLVSelection;
    TSelectedAds fSelectedAds;
    std::function<bool()> fDeleteAction;
    int fSortIndex;
    bool fSortAscending = false;
    bool fExitting = false;
    bool fShowingFavourites = false;
    // While the filter's rows come and go the views select whatever rows are left, not ads anyone
    // chose: the selection handlers leave the chosen ads alone.
    bool fRebuildingRows = false;
};
