// The facade over the two results views (the report list and the thumbnail grid), so the rest of
// the program can repaint, count, focus and query whichever is shown without knowing which it is.
// Searches keep it as their results view and ask it, from their threads, whether it shows them.
#pragma once

#include "uResultsModel.h"
#include "uSearchWindow.h"

#include <QPoint>
#include <QRect>

class QAbstractItemView;
class QFont;
class QPainter;

// The state of a grid cell as it is painted.
struct TCellState {
    bool Selected = false;
    bool Hot = false; // under the mouse
};

class TViewHelper : public ISearchResultsView {
public:
    // Both views show aListView's model, which must be a TResultsModel; neither view is owned.
    // aGetCurrentSearch must be thread-safe (see TCurrentSearchProvider).
    TViewHelper(QAbstractItemView* aListView, QAbstractItemView* aThumbnailsView,
                TCurrentSearchProvider aGetCurrentSearch);

    bool ShowsSearch(const TSearch& aSearch) const override;

    // Shows the grid or the list and hides the other, then clears the selection.
    void ToggleView(bool aThumbnailsVisible);
    // Clears the selection of both views.
    void ClearSelection();
    // Leaves only the current cell selected in the grid.
    void LeaveOnlyLastSelectedInSelection();
    // Repaints whichever view is shown.
    void Repaint();
    // List: a selected row with an entry; grid: a current cell below the live count.
    bool HasSelected() const;
    // List: the entry of the first selected row; grid: the entry of the current cell; or nullptr.
    IEntryPtr GetSelectedEntry() const;

    // Of the view shown; nothing (0) when neither is.
    bool Focused() const;
    void SetFocus();
    QPoint ScreenToClient(const QPoint& aPoint) const;
    int Height() const;
    int Width() const;
    void SetFont(const QFont& aFont);

    int ItemCount() const;
    // The row count of both views.
    void SetItemCount(int aValue);

    int Tag() const { return fTag; }
    void SetTag(int aValue) { fTag = aValue; }

    // A cell's background and frame: the colour table of the grid by selection, check mark,
    // visited state and hover, the inner line by the grid's focus.
    void ThumbnailPaintBasic(QPainter& aPainter, const QRect& aRect, const TCellState& aState,
                             const IEntry& aEntry) const;

    TResultsModel& Model() const { return *fModel; }
    QAbstractItemView* ListView() const { return fListView; }
    QAbstractItemView* ThumbnailsView() const { return fThumbnailsView; }

private:
    // The view shown, or nullptr.
    QAbstractItemView* VisibleView() const;

    QAbstractItemView* fListView;
    QAbstractItemView* fThumbnailsView;
    TResultsModel* fModel;
    int fTag = 0;
    TCurrentSearchProvider fGetCurrentSearch;
};
