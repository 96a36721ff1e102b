/*
 * Wraps the report list and the thumbnail grid, two views over one results model, behind one
 * object that acts on whichever is shown. VisibleView picks the view, preferring the list when
 * both are shown; the repaint, focus, geometry and selected-entry calls go through it and return
 * nothing, 0 or the input unchanged when neither is shown. Selection is read differently per view:
 * the list by its lowest selected row, the grid by its current cell. ThumbnailPaintBasic paints a
 * grid cell's background and frame for the thumbnail delegate.
 */
#include "uViewHelper.h"

#include "uColorSettings.h"
#include "uFilter.h"
#include "uSearch.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace {

// The grid's frame colours ($BBGGRR).
constexpr TColor kSelectedPen = 0xCEA27D;
constexpr TColor kSelectedTop = 0xFCEADC;
constexpr TColor kSelectedBottom = 0xFCDCC1;
constexpr TColor kHotPen = 0xFDDE99;
constexpr TColor kHotTop = 0xFDFBF6;
constexpr TColor kHotBottom = 0xFDF5E6;
constexpr TColor kVisitedBottom = 0xFFFFFF;
constexpr TColor kInnerFocused = 0xF8F3EA;
constexpr TColor kInnerUnfocused = 0xF6F5F5;

// Vertical gradient: aTop at the rect's top edge, aBottom at its bottom.
void FillGradient(QPainter& aPainter, const QRect& aRect, TColor aTop, TColor aBottom) {
    QLinearGradient gradient(aRect.topLeft(), aRect.bottomLeft());
    gradient.setColorAt(0, ColorToQColor(aTop));
    gradient.setColorAt(1, ColorToQColor(aBottom));
    aPainter.fillRect(aRect, gradient);
}

} // namespace

TViewHelper::TViewHelper(QAbstractItemView* aListView, QAbstractItemView* aThumbnailsView,
                         TCurrentSearchProvider aGetCurrentSearch)
    : fListView(aListView)
    , fThumbnailsView(aThumbnailsView)
    , fModel(aListView != nullptr ? qobject_cast<TResultsModel*>(aListView->model()) : nullptr)
    , fGetCurrentSearch(std::move(aGetCurrentSearch)) {
    // Both views must share one TResultsModel, so fModel can answer for either; a null list view
    // leaves fModel null and also fails here.
    if (fModel == nullptr || fThumbnailsView == nullptr || fThumbnailsView->model() != fModel) {
        throw Exception(QStringLiteral("The results views must both show one results model."));
    }
}

bool TViewHelper::ShowsSearch(const TSearch& aSearch) const {
    // Identity check: true only when the provider's current search is this very object; without a
    // provider there is no current search and the answer is false.
    const std::shared_ptr<TSearch> current = fGetCurrentSearch ? fGetCurrentSearch() : nullptr;
    return current.get() == &aSearch;
}

QAbstractItemView* TViewHelper::VisibleView() const {
    // isHidden reads each view's own hidden flag, so the answer does not depend on whether the
    // window around them is shown; the list wins if neither is hidden.
    if (!fListView->isHidden()) {
        return fListView;
    }
    if (!fThumbnailsView->isHidden()) {
        return fThumbnailsView;
    }
    return nullptr;
}

void TViewHelper::ToggleView(bool aThumbnailsVisible) {
    fThumbnailsView->setVisible(aThumbnailsVisible);
    fListView->setVisible(!aThumbnailsVisible);
    // Cleared on every switch so no selection made before the switch remains in either view.
    ClearSelection();
}

void TViewHelper::ClearSelection() {
    fListView->clearSelection();
    fThumbnailsView->clearSelection();
}

void TViewHelper::LeaveOnlyLastSelectedInSelection() {
    QItemSelectionModel* selection = fThumbnailsView->selectionModel();
    const QModelIndex current = fThumbnailsView->currentIndex();
    if (current.isValid()) {
        // ClearAndSelect replaces the whole selection with the current cell; with no current cell
        // nothing is left selected.
        selection->select(current, QItemSelectionModel::ClearAndSelect);
    } else {
        selection->clearSelection();
    }
}

void TViewHelper::Repaint() {
    if (QAbstractItemView* view = VisibleView()) {
        view->viewport()->update();
    }
}

bool TViewHelper::HasSelected() const {
    return GetSelectedEntry() != nullptr;
}

IEntryPtr TViewHelper::GetSelectedEntry() const {
    QAbstractItemView* view = VisibleView();
    if (view == fListView) {
        const QModelIndexList rows = fListView->selectionModel()->selectedRows();
        if (rows.isEmpty()) {
            return nullptr;
        }
        // The lowest row, not the first clicked: rows 7, 2 and 5 selected give row 2.
        const auto first =
            std::min_element(rows.begin(), rows.end(),
                             [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        return fModel->EntryAt(first->row());
    }
    if (view == fThumbnailsView) {
        const QModelIndex current = fThumbnailsView->currentIndex();
        // The grid answers by its current index, not by what is selected.
        return current.isValid() ? fModel->EntryAt(current.row()) : nullptr;
    }
    return nullptr;
}

bool TViewHelper::Focused() const {
    const QAbstractItemView* view = VisibleView();
    return view != nullptr && view->hasFocus();
}

void TViewHelper::SetFocus() {
    if (QAbstractItemView* view = VisibleView()) {
        view->setFocus();
    }
}

QPoint TViewHelper::ScreenToClient(const QPoint& aPoint) const {
    const QAbstractItemView* view = VisibleView();
    return view != nullptr ? view->mapFromGlobal(aPoint) : aPoint;
}

int TViewHelper::Height() const {
    const QAbstractItemView* view = VisibleView();
    return view != nullptr ? view->height() : 0;
}

int TViewHelper::Width() const {
    const QAbstractItemView* view = VisibleView();
    return view != nullptr ? view->width() : 0;
}

void TViewHelper::SetFont(const QFont& aFont) {
    // Set on both views so the font holds after ToggleView switches them.
    fListView->setFont(aFont);
    fThumbnailsView->setFont(aFont);
}

int TViewHelper::ItemCount() const {
    return fModel->ItemCount();
}

void TViewHelper::SetItemCount(int aValue) {
    fModel->SetItemCount(aValue);
}

void TViewHelper::ThumbnailPaintBasic(QPainter& aPainter, const QRect& aRect, const TCellState& aState,
                                      const IEntry& aEntry) const {
    aPainter.setBrush(Qt::NoBrush);
    // The visited colour comes from the model's colour settings, or the default when the model has
    // none.
    const TColorSettings* colors = fModel->ColorSettings();
    const TColor visited =
        colors != nullptr ? colors->VisitedBackgroundColor() : cDefaultVisitedBackgroundColor;
    // A cell neither selected nor hot gets no frame, only the visited gradient if the entry is
    // visited.
    if (!aState.Selected && !aState.Hot) {
        if (aEntry.GetVisited()) {
            FillGradient(aPainter, aRect, visited, kVisitedBottom);
        }
        return;
    }
    QPen pen = aPainter.pen();
    TColor top = kHotTop;
    TColor bottom = kHotBottom;
    // Selected, or checked while hot, takes the selected colours; a hot visited cell keeps the
    // caller's pen with the visited gradient; any other hot cell uses the hot colours.
    if (aState.Selected || aEntry.GetChecked()) {
        pen.setColor(ColorToQColor(kSelectedPen));
        top = kSelectedTop;
        bottom = kSelectedBottom;
    } else if (aEntry.GetVisited()) {
        top = visited;
        bottom = kVisitedBottom;
    } else {
        pen.setColor(ColorToQColor(kHotPen));
    }
    FillGradient(aPainter, aRect, top, bottom);
    aPainter.setPen(pen);
    // Shrunk by one so the 1 px frame's right and bottom lines fall on the cell's last pixels, not
    // the next cell's first.
    aPainter.drawRect(aRect.adjusted(0, 0, -1, -1));

    // The outer edges as the frame's coordinates count them: right and bottom are past the cell.
    const int left = aRect.left();
    const int topEdge = aRect.top();
    const int right = aRect.left() + aRect.width();
    const int bottomEdge = aRect.top() + aRect.height();
    const QColor inner = ColorToQColor(fThumbnailsView->hasFocus() ? kInnerFocused : kInnerUnfocused);
    aPainter.setPen(QPen(inner, 1));
    // Example: a cell at (0,0) sized 150 by 160 gives right 150 and bottom 160, so the line runs
    // down x 1 from y 2 to 158, along y 158 to x 148, and up to y 1.
    aPainter.drawPolyline(QPolygon({QPoint(left + 1, topEdge + 2), QPoint(left + 1, bottomEdge - 2),
                                    QPoint(right - 2, bottomEdge - 2), QPoint(right - 2, topEdge + 1)}));
    // The four corner pixels of the frame are painted over with the inner colour.
    for (const QPoint corner : {QPoint(left, topEdge), QPoint(right - 1, topEdge),
                                QPoint(left, bottomEdge - 1), QPoint(right - 1, bottomEdge - 1)}) {
        aPainter.drawPoint(corner);
    }
}
