/*
 * Builds the results area of the main window: a count label and a "Show map overlay" link above a
 * report list and a thumbnail grid, which share one TResultsModel. The current search sits in a
 * shared slot that the model and the view helper read through a provider lambda, so swapping the
 * search never rebuilds them. Each view's selection is kept as entries, not rows, in fSelectedAds,
 * and SelectAds puts it back after a sort, growth or filter moves the rows. The sort state lives
 * in fSortIndex and fSortAscending, and ShowSortState mirrors it to the actions and the model.
 * Code that reads the filter's rows locks the search's critical section first and the filter's
 * second.
 */
#include "uResultsViews.h"

#include "fVisibleColumns.h"
#include "uEmptyHint.h"
#include "uFilter.h"
#include "uNameValueList.h"
#include "uResultsColumns.h"
#include "uResultsListView.h"
#include "uSearch.h"
#include "uSettings.h"
#include "uSynchronizator.h"
#include "uTextUtils.h"
#include "uThumbnailLoader.h"
#include "uThumbnailsView.h"
#include "uVCriticalSection.h"
#include "uWindowHelpers.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Keeps the wait cursor up while it lives.
class TWaitCursor {
public:
    // The override cursor is set here and restored in the destructor, so it also comes back when
    // the scope is left by an exception.
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // Copying is deleted so that each set is matched by exactly one restore.
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The action is owned by aParent and joins aGroup; a QActionGroup is exclusive by default, so
// checking one action unchecks the others in its group.
QAction* CheckableAction(QObject* aParent, const char* aName, const QString& aText, QActionGroup* aGroup) {
    auto* action = new QAction(aText, aParent);
    action->setObjectName(QString::fromLatin1(aName));
    action->setCheckable(true);
    aGroup->addAction(action);
    return action;
}

} // namespace

// fSortIndex starts at rcDate and fSortAscending defaults to false, so the first sort state is
// date, descending.
TResultsViews::TResultsViews(TSettings* aSettings, TImageDownloader* aDownloader, QWidget* aParent)
    : QWidget(aParent)
    , fSettings(aSettings)
    , fCurrentSearch(std::make_shared<TCurrentSearchSlot>())
    , fSortIndex(rcDate) {
    setObjectName(QStringLiteral("ResultsViews"));
    // The provider captures the slot, not this, so copies held by the model or the shared view
    // helper stay valid; after the destructor empties the slot they see no search.
    const std::shared_ptr<TCurrentSearchSlot> slot = fCurrentSearch;
    const TCurrentSearchProvider provider = [slot] { return slot->Get(); };
    fModel = new TResultsModel(provider, this);
    // Settings may be absent; the model then keeps its own colour settings.
    if (fSettings != nullptr) {
        fModel->SetColorSettings(&fSettings->ColorSettings());
    }

    lblResultsCount = new QLabel(this);
    lblResultsCount->setObjectName(QStringLiteral("lblResultsCount"));
    lblShowMapOverlay = new QLabel(this);
    lblShowMapOverlay->setObjectName(QStringLiteral("lblShowMapOverlay"));
    lblShowMapOverlay->setCursor(Qt::PointingHandCursor);
    lblShowMapOverlay->setAttribute(Qt::WA_Hover);
    lblShowMapOverlay->installEventFilter(this);
    // Gives the link its first, blue text before any hover event arrives.
    SetMapOverlayHot(false);
    // Both views sit on the same fModel, so a sort or a row-count change shows in both.
    lvResults = new TResultsListView(*fModel, this);
    rkvThumbnailedResults = new TThumbnailsView(this);
    rkvThumbnailedResults->setModel(fModel);
    fViewHelper = std::make_shared<TViewHelper>(lvResults, rkvThumbnailedResults, provider);
    // The loader's repaint callback holds only a guarded pointer, so a callback that arrives after
    // the viewport is gone does nothing.
    QPointer<QWidget> gridViewport = rkvThumbnailedResults->viewport();
    fThumbnailLoader = std::make_unique<TThumbnailLoader>(aDownloader, [gridViewport] {
        if (gridViewport) {
            gridViewport->update();
        }
    });
    // The grid's delegate draws cells through the view helper and the thumbnail loader, which are
    // members that live as long as this widget.
    rkvThumbnailedResults->setItemDelegate(
        new TThumbnailDelegate(*rkvThumbnailedResults, *fViewHelper, *fThumbnailLoader));
    if (fSettings != nullptr) {
        fViewHelper->SetFont(fSettings->ColorSettings().Font().ToQFont());
    }

    // The layout has no margins; the header row puts the count on the left and the link on the
    // right, with a 10-pixel right margin.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 10, 0);
    header->addWidget(lblResultsCount);
    header->addStretch();
    header->addWidget(lblShowMapOverlay);
    layout->addLayout(header);
    // Both views get stretch 1; ToggleView keeps one of them hidden, so the visible one fills the
    // space.
    layout->addWidget(lvResults, 1);
    layout->addWidget(rkvThumbnailedResults, 1);

    // An empty view says how results come.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(lvResults),
                                    static_cast<QAbstractItemView*>(rkvThumbnailedResults)}) {
        TEmptyHint::ForView(view, kNoResultsHint);
    }

    formVisibleColumns = new TformVisibleColumns(this);
    // CreateActions must run before ShowSortState, which checks the sort actions and passes the
    // sort state to the model.
    CreateActions();
    ShowSortState();

    connect(lvResults->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TResultsViews::lvResultsSelectionChanged);
    connect(lvResults, &TResultsListView::CheckAreaClicked, this, &TResultsViews::lvResultsCheckAreaClick);
    connect(lvResults, &TResultsListView::KeyReleased, this, &TResultsViews::lvResultsKeyUp);
    connect(lvResults, &TResultsListView::DoubleClicked, this, &TResultsViews::ResultsDblClick);
    // A click on a header section goes to HeaderClick, which sorts only the columns that have a
    // compare function.
    connect(lvResults->header(), &QHeaderView::sectionClicked, this, &TResultsViews::HeaderClick);
    // A width is kept once the user lets go of a divider, not at every step of the drag.
    lvResults->SetOnEndColumnResize(
        [this](QObject*, int aColumn, int aWidth) { StoreColumnWidth(aColumn, aWidth); });
    connect(rkvThumbnailedResults->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TResultsViews::rkvThumbnailedResultsSelectionChanged);
    connect(rkvThumbnailedResults, &TThumbnailsView::DoubleClicked, this, &TResultsViews::ResultsDblClick);

    // The columns are shown or hidden from the settings before the first view is chosen.
    ApplyVisibleColumns();
    // Without settings the list is shown. setChecked does not emit triggered, so ShowThumbnails is
    // not called here and the view is switched directly.
    const bool thumbnails = fSettings != nullptr && fSettings->ResultsAsThumbnails();
    (thumbnails ? actResultsViewAsThumbs : actResultsViewAsList)->setChecked(true);
    fViewHelper->ToggleView(thumbnails);
    UpdateResultsCountLabel();
}

TResultsViews::~TResultsViews() {
    // The views go with the widget's children, after the members: nothing may be read meanwhile,
    // and the searches that keep the helper no longer count as shown.
    fModel->SetExitting(true);
    fCurrentSearch->Set(nullptr);
}

// Creates three exclusive groups (sort column, sort direction, view kind) and the visible-columns
// action.
void TResultsViews::CreateActions() {
    auto* sortBy = new QActionGroup(this);
    actSortByDate = CheckableAction(this, "actSortByDate", QStringLiteral("Date"), sortBy);
    actSortByCaption = CheckableAction(this, "actSortByCaption", QStringLiteral("Caption"), sortBy);
    actSortByPrice = CheckableAction(this, "actSortByPrice", QStringLiteral("Price"), sortBy);
    actSortByLocation = CheckableAction(this, "actSortByLocation", QStringLiteral("Location"), sortBy);
    actSortByCategory = CheckableAction(this, "actSortByCategory", QStringLiteral("Category"), sortBy);
    // Each sort-by action keeps the current direction and changes only the column. The
    // init-capture copies column because a structured binding cannot be captured directly before
    // C++20.
    for (const auto& [action, column] : SortByActions()) {
        connect(action, &QAction::triggered, this, [this, column = column] {
            SetSort(column, fSortAscending);
            SortResults();
        });
    }

    auto* order = new QActionGroup(this);
    actSortOrderAscending =
        CheckableAction(this, "actSortOrderAscending", QStringLiteral("Ascending"), order);
    actSortOrderDescending =
        CheckableAction(this, "actSortOrderDescending", QStringLiteral("Descending"), order);
    // The direction actions keep the current column and only flip the direction.
    connect(actSortOrderAscending, &QAction::triggered, this, [this] {
        SetSort(fSortIndex, true);
        SortResults();
    });
    connect(actSortOrderDescending, &QAction::triggered, this, [this] {
        SetSort(fSortIndex, false);
        SortResults();
    });

    auto* view = new QActionGroup(this);
    actResultsViewAsList = CheckableAction(this, "actResultsViewAsList", QStringLiteral("List"), view);
    actResultsViewAsThumbs =
        CheckableAction(this, "actResultsViewAsThumbs", QStringLiteral("Thumbnails"), view);
    // Both view actions read the thumbnails action, which after either trigger says which view was
    // chosen, because the group is exclusive.
    for (QAction* action : {actResultsViewAsList, actResultsViewAsThumbs}) {
        connect(action, &QAction::triggered, this,
                [this] { ShowThumbnails(actResultsViewAsThumbs->isChecked()); });
    }

    actEditVisibleColumns = new QAction(QStringLiteral("Visible columns..."), this);
    actEditVisibleColumns->setObjectName(QStringLiteral("actEditVisibleColumns"));
    connect(actEditVisibleColumns, &QAction::triggered, this, &TResultsViews::EditVisibleColumns);
}

// Pairs each sort-by action with its column. A sort column not among these five, for example one
// set by a header click, leaves all five unchecked in ShowSortState.
std::array<std::pair<QAction*, int>, 5> TResultsViews::SortByActions() const {
    return {{{actSortByDate, rcDate},
             {actSortByCaption, rcCaption},
             {actSortByPrice, rcPrice},
             {actSortByLocation, rcLocation},
             {actSortByCategory, rcCategory}}};
}

// ---- What the main window tells it

void TResultsViews::SetCurrentSearch(const std::shared_ptr<TSearch>& aSearch) {
    // The old search's rows and selection are dropped before the slot changes, so the views never
    // show old rows while the new search is already current.
    fViewHelper->SetItemCount(0);
    fViewHelper->ClearSelection();
    fCurrentSearch->Set(aSearch);
    // A null search gives zero rows.
    fViewHelper->SetItemCount(aSearch ? aSearch->Filter().ResultsCount() : 0);
    UpdateResultsCountLabel();
    fViewHelper->Repaint();
}

std::shared_ptr<TSearch> TResultsViews::GetCurrentSearch() const {
    return fCurrentSearch->Get();
}

// Only grows the rows. For example, with 40 rows and a live count of 55 it sets 55 and returns
// true; at 55 against 55 it returns false. Shrinking is left to ShowFilterResults and
// SetCurrentSearch.
bool TResultsViews::GrowItemCount() {
    const std::shared_ptr<TSearch> search = GetCurrentSearch();
    if (fExitting || !search) {
        return false;
    }
    const int live = search->Filter().ResultsCount();
    // Compares the filter's live count with the number of rows the views show now.
    if (live <= fViewHelper->ItemCount()) {
        return false;
    }
    fViewHelper->SetItemCount(live);
    // A running search inserts its new results above the old ones.
    SelectAds(fSelectedAds);
    UpdateResultsCountLabel();
    return true;
}

// The model gets the flag too, so that it stops reading rows.
void TResultsViews::SetExitting(bool aValue) {
    fExitting = aValue;
    fModel->SetExitting(aValue);
}

void TResultsViews::SetShowingFavourites(bool aValue) {
    fShowingFavourites = aValue;
    UpdateResultsCountLabel();
}

// ---- Operations

bool TResultsViews::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // Only the link label is watched. Enter and Leave recolour it. A left-button release emits the
    // signal and returns true, which consumes the event; other buttons fall through.
    if (aWatched == lblShowMapOverlay) {
        switch (aEvent->type()) {
        case QEvent::Enter:
            SetMapOverlayHot(true);
            break;
        case QEvent::Leave:
            SetMapOverlayHot(false);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(aEvent)->button() == Qt::LeftButton) {
                emit ShowMapOverlayClicked();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(aWatched, aEvent);
}

void TResultsViews::SetMapOverlayHot(bool aHot) {
    // Blue, red while the mouse is over it, as a link.
    lblShowMapOverlay->setText(QStringLiteral("<span style=\"color:%1; text-decoration:underline\">Show map "
                                              "overlay</span>")
                                   .arg(aHot ? QStringLiteral("red") : QStringLiteral("blue")));
}

// For example, 12 rows with 3 entries in the selection list read "Results (12) (3 selected) ". The
// count comes from the view helper, not from the filter.
void TResultsViews::UpdateResultsCountLabel() {
    QString text = (fShowingFavourites ? QStringLiteral("Favorites (") : QStringLiteral("Results (")) +
                   QString::number(fViewHelper->ItemCount()) + QStringLiteral(") ");
    if (fLVSelection.Count() > 0) {
        text += QStringLiteral("(") + QString::number(fLVSelection.Count()) + QStringLiteral(" selected) ");
    }
    lblResultsCount->setText(text);
}

// The setting's lines are read as name=value pairs under the settings lock. A column is shown when
// its key has any non-empty value, and a missing key hides it.
void TResultsViews::ApplyVisibleColumns() {
    if (fSettings == nullptr) {
        return;
    }
    const TVLock lock(fSettings->CriticalSection());
    const TNameValueList visible(SplitTextLines(fSettings->VisibleColumns()));
    for (const int column : {rcImage, rcDate, rcPrice, rcLocation, rcCategory, rcFoundOn, rcMileage, rcColor,
                             rcSeller, rcZip, rcStockNumber}) {
        const TResultsColumnDef& def = ResultsColumn(column);
        // Columns are found by caption; a caption the list does not have (-1) is skipped.
        // rcCaption is not among these columns, so this never hides it.
        const int found = GetListViewColumnByCaption(QString::fromLatin1(def.Caption));
        if (found >= 0) {
            lvResults->SetColumnVisible(found,
                                        !visible.Values(QString::fromLatin1(def.VisibleKey)).isEmpty());
        }
    }
}

// The dialog edits the lines in place. Without settings it still opens, but nothing is kept. The
// order is store, save, then apply.
void TResultsViews::EditVisibleColumns() {
    if (fExitting) {
        return;
    }
    QStringList lines = fSettings != nullptr ? SplitTextLines(fSettings->VisibleColumns()) : QStringList();
    formVisibleColumns->Execute(lines);
    if (fSettings == nullptr) {
        return;
    }
    fSettings->SetVisibleColumns(JoinTextLines(lines));
    fSettings->SaveSettings();
    ApplyVisibleColumns();
}

// The repaint is queued through Synch; the guarded pointer drops it if the widget is gone by the
// time it runs.
void TResultsViews::OnEntryReplied() {
    QPointer<TResultsViews> self(this);
    Synch().SynchronizeNonBlockingPushToBack(
        QStringLiteral("TformMain.OnEntryReplied:fViewHelper.Repaint"),
        [self](const QString&) {
            if (self) {
                self->fViewHelper->Repaint();
            }
        },
        QString(), 0);
}

// Out-of-range columns and negative widths are ignored. Each accepted width is saved at once.
void TResultsViews::StoreColumnWidth(int aColumn, int aWidth) {
    if (fSettings == nullptr || aColumn < 0 || aColumn >= cResultsColumnCount || aWidth < 0) {
        return;
    }
    fSettings->ColumnsSettings().SetColumnWidth(kResultsListName, aColumn, aWidth);
    fSettings->SaveSettings();
}

// A negative stored width means no width was kept. Hidden sections are left at their size.
void TResultsViews::RestoreColumnWidths() {
    if (fSettings == nullptr) {
        return;
    }
    QHeaderView* header = lvResults->header();
    for (int column = 0; column < cResultsColumnCount; ++column) {
        const int width = fSettings->ColumnsSettings().GetColumnWidth(kResultsListName, column);
        if (width >= 0 && !header->isSectionHidden(column)) {
            header->resizeSection(column, width);
        }
    }
}

// ---- Sorting

void TResultsViews::SetSort(int aSortIndex, bool aAscending) {
    // Records the sort and updates the check marks and the model, but does not reorder anything;
    // callers run SortResults afterwards when they need it.
    fSortIndex = aSortIndex;
    fSortAscending = aAscending;
    ShowSortState();
}

void TResultsViews::ShowSortState() {
    for (const auto& [action, column] : SortByActions()) {
        action->setChecked(column == fSortIndex);
    }
    actSortOrderAscending->setChecked(fSortAscending);
    actSortOrderDescending->setChecked(!fSortAscending);
    // The model receives the sort state so that the header can show it.
    fModel->SetSortState(fSortIndex, fSortAscending);
}

// Only the direction is filled in; the other fields keep TSortContext's defaults.
TSortContext TResultsViews::SortContext() const {
    TSortContext context;
    context.Ascending = fSortAscending;
    return context;
}

void TResultsViews::SortResults() {
    const std::shared_ptr<TSearch> search = GetCurrentSearch();
    if (!search) {
        return;
    }
    // The views select rows and the rows are re-ordered under them: the selection moves with its
    // ads, or the highlight, the check marks and the details pane would disagree.
    SortSearchResults(*search, fSortIndex, SortContext());
    SelectAds(fSelectedAds);
    fViewHelper->Repaint();
}

void TResultsViews::ShowFilterResults() {
    const std::shared_ptr<TSearch> search = GetCurrentSearch();
    if (fExitting || !search) {
        return;
    }
    // The chosen ads are copied before the row count changes, because the views react to the
    // change by selecting whatever rows are left.
    const TSelectedAds chosen = fSelectedAds;
    {
        // The rollback sets fRebuildingRows for this block only, so the selection handlers leave
        // fSelectedAds alone while the count changes.
        const QScopedValueRollback rebuilding(fRebuildingRows, true);
        fViewHelper->SetItemCount(search->Filter().ResultsCount());
    }
    // Sorting also reapplies fSelectedAds, which the handlers did not touch, so the chosen ads are
    // selected wherever they now are.
    SortResults();
    UncheckHiddenAds(*search);
    const bool listShown = !lvResults->isHidden();
    QAbstractItemView& shown =
        listShown ? static_cast<QAbstractItemView&>(*lvResults) : *rkvThumbnailedResults;
    QAbstractItemView& hidden =
        listShown ? static_cast<QAbstractItemView&>(*rkvThumbnailedResults) : *lvResults;
    (listShown ? fSelectedAds.second : fSelectedAds.first) = ReadSelection(hidden);
    const TKeptSelection& before = listShown ? chosen.first : chosen.second;
    const TKeptSelection now = ReadSelection(shown);
    // The filter hid some of the selected rows: the rows left stay selected and every tick on an ad
    // still shown stays (rebuilding the ticks from the rows would take those of the check boxes
    // away). Only the preview has to follow.
    if (now.Selected.size() != before.Selected.size() || now.Current != before.Current) {
        (listShown ? fSelectedAds.first : fSelectedAds.second) = now;
        emit ResultSelected(false);
    }
    fViewHelper->Repaint();
    UpdateResultsCountLabel();
}

void TResultsViews::UncheckHiddenAds(TSearch& aSearch) {
    // Locks the search and then its filter, in the same order as the other code here that reads
    // the filter.
    const TVLock lock(aSearch.CriticalSection());
    const TFilter& filter = aSearch.Filter();
    const TVLock filterLock(filter.CriticalSection());
    QSet<const IEntry*> shown;
    shown.reserve(filter.ResultsCount());
    for (const IEntryPtr& entry : filter.Results()) {
        shown.insert(entry.get());
    }
    // A null entry never counts as hidden.
    const auto hidden = [&shown](const IEntryPtr& aEntry) { return aEntry && !shown.contains(aEntry.get()); };
    // A copy: members leave the list on the way.
    const std::vector<IEntryPtr> members = fLVSelection.Items();
    for (const IEntryPtr& entry : members) {
        if (hidden(entry)) {
            entry->SetChecked(false);
            fLVSelection.Remove(entry);
        }
    }
    // Ticks outside the selection list too ("Clear results" ticks every result, say): the actions
    // read the ticks of the search's results and favourites, shown or not.
    for (const IEntryPtr& entry : aSearch.SearchResults()) {
        if (entry->GetChecked() && hidden(entry)) {
            entry->SetChecked(false);
        }
    }
    for (const IFavoritePtr& favourite : aSearch.Favourites()) {
        if (favourite->GetChecked() && hidden(favourite)) {
            favourite->SetChecked(false);
        }
    }
}

void TResultsViews::SelectAds(const TSelectedAds& aAds) {
    // Stored first, so later reapplications (after a sort or growth) use these ads. The list gets
    // the first entry of the pair and the grid the second.
    fSelectedAds = aAds;
    SelectRowsOf(*lvResults, aAds.first);
    SelectRowsOf(*rkvThumbnailedResults, aAds.second);
}

TResultsViews::TKeptSelection TResultsViews::ReadSelection(const QAbstractItemView& aView) const {
    TKeptSelection kept;
    const QItemSelectionModel* selection = aView.selectionModel();
    if (selection == nullptr) {
        return kept;
    }
    // selectedIndexes gives one index per cell; keeping only column 0 gives one entry per row.
    // Rows for which the model returns no entry are skipped.
    for (const QModelIndex& index : selection->selectedIndexes()) {
        if (index.column() == 0) {
            if (IEntryPtr entry = fModel->EntryAt(index.row())) {
                kept.Selected.push_back(std::move(entry));
            }
        }
    }
    if (selection->currentIndex().isValid()) {
        kept.Current = fModel->EntryAt(selection->currentIndex().row());
        kept.CurrentColumn = selection->currentIndex().column();
    }
    return kept;
}

void TResultsViews::SelectRowsOf(QAbstractItemView& aView, const TKeptSelection& aKept) {
    QItemSelectionModel* selection = aView.selectionModel();
    // An empty kept selection with no current ad leaves the view's selection as it is.
    if (fExitting || selection == nullptr || (aKept.Selected.empty() && !aKept.Current)) {
        return;
    }
    const std::shared_ptr<TSearch> search = GetCurrentSearch();
    if (!search) {
        return;
    }
    QHash<const IEntry*, int> rows;
    {
        const TVLock lock(search->CriticalSection());
        const TFilter& filter = search->Filter();
        const TVLock filterLock(filter.CriticalSection());
        // Only rows present in both the filter and the model are mapped, so no index goes past
        // either of them.
        const int count = std::min(filter.ResultsCount(), fModel->rowCount());
        for (int row = 0; row < count; ++row) {
            rows.insert(filter.Results()[static_cast<std::size_t>(row)].get(), row);
        }
    }
    QItemSelection moved;
    const int lastColumn = std::max(0, fModel->columnCount() - 1);
    // Each ad found is selected across the whole row. Ads no longer listed are dropped. For
    // example, an ad that was at row 5 and sorts to row 0 gets row 0 selected.
    for (const IEntryPtr& entry : aKept.Selected) {
        const auto row = rows.constFind(entry.get());
        if (row != rows.cend()) {
            moved.select(fModel->index(*row, 0), fModel->index(*row, lastColumn));
        }
    }
    // The same ads stay selected, so the selection list and the preview need not hear of it.
    const QSignalBlocker blocker(selection);
    const auto current = aKept.Current ? rows.constFind(aKept.Current.get()) : rows.cend();
    // A current row whose ad is not listed would stand for another ad (the grid's selected ad is
    // its current cell).
    selection->setCurrentIndex(current != rows.cend() ? fModel->index(*current, aKept.CurrentColumn)
                                                      : QModelIndex(),
                               QItemSelectionModel::NoUpdate);
    selection->select(moved, QItemSelectionModel::ClearAndSelect);
}

void TResultsViews::HeaderClick(int aColumn) {
    // A column without a compare function cannot be sorted, so the click does nothing.
    if (fExitting || !GetCurrentCompareFunc(aColumn)) {
        return;
    }
    // The column's picture shows descending only when it is the sort column, descending.
    const bool showsDescending = aColumn == fSortIndex && !fSortAscending;
    // For example, with column 2 descending, a click on 2 makes it ascending and the next click
    // makes it descending again. A click on any other column starts that column descending.
    SetSort(aColumn, showsDescending);
    SortResults();
}

// ---- Views

void TResultsViews::ShowThumbnails(bool aThumbnails) {
    (aThumbnails ? actResultsViewAsThumbs : actResultsViewAsList)->setChecked(true);
    // The setting is written and saved only when it changes.
    if (fSettings != nullptr && fSettings->ResultsAsThumbnails() != aThumbnails) {
        fSettings->SetResultsAsThumbnails(aThumbnails);
        fSettings->SaveSettings();
    }
    // The view already shown stays as it is, with its checks, selected result and scroll position:
    // a new orientation runs this too.
    // (One of the two is always hidden: the other is the one shown.)
    if ((aThumbnails ? lvResults : static_cast<QAbstractItemView*>(rkvThumbnailedResults))->isHidden()) {
        return;
    }
    // Updates are off during the switch, so the swap paints only once.
    setUpdatesEnabled(false);
    fViewHelper->ToggleView(aThumbnails);
    setUpdatesEnabled(true);
}

// ---- Handlers

void TResultsViews::lvResultsSelectionChanged() {
    // During exit or a row rebuild the chosen ads and the selection list stay as they were.
    if (fExitting || fRebuildingRows) {
        return;
    }
    if (const std::shared_ptr<TSearch> search = GetCurrentSearch()) {
        const TVLock lock(search->CriticalSection());
        const TFilter& filter = search->Filter();
        const TVLock filterLock(filter.CriticalSection());
        // The selection list is rebuilt from the selected rows, each row being an index into the
        // filter's results; rows at or beyond the filter's count are skipped.
        fSelectedAds.first = ReadSelection(*lvResults);
        fLVSelection.Clear();
        const int count = filter.ResultsCount();
        for (const QModelIndex& row : lvResults->selectionModel()->selectedRows()) {
            if (row.row() < count) {
                fLVSelection.Add(filter.Results()[static_cast<std::size_t>(row.row())]);
            }
        }
    }
    // The repaint, the label and the signal run even without a search; ResultSelected(true) lets
    // the preview take focus.
    fViewHelper->Repaint();
    UpdateResultsCountLabel();
    emit ResultSelected(true);
}

void TResultsViews::rkvThumbnailedResultsSelectionChanged() {
    const std::shared_ptr<TSearch> search = GetCurrentSearch();
    // Unlike the list handler, the grid handler stops before repainting when there is no search.
    if (fExitting || fRebuildingRows || !search) {
        return;
    }
    const QModelIndexList selected = rkvThumbnailedResults->selectionModel()->selectedIndexes();
    {
        const TVLock lock(search->CriticalSection());
        const TFilter& filter = search->Filter();
        const TVLock filterLock(filter.CriticalSection());
        fSelectedAds.second = ReadSelection(*rkvThumbnailedResults);
        fLVSelection.Clear();
        const int count = filter.ResultsCount();
        for (const QModelIndex& cell : selected) {
            if (cell.row() >= 0 && cell.row() < count) {
                fLVSelection.Add(filter.Results()[static_cast<std::size_t>(cell.row())]);
            }
        }
    }
    fViewHelper->Repaint();
    UpdateResultsCountLabel();
    // The preview is told only when exactly one cell is selected.
    if (selected.size() == 1) {
        emit ResultSelected(true);
    }
}

void TResultsViews::ToggleChecked(const IEntryPtr& aEntry) {
    if (!aEntry) {
        return;
    }
    // A tick adds the entry once (Contains prevents duplicates); removing a tick takes it out of
    // the list.
    aEntry->SetChecked(!aEntry->GetChecked());
    if (aEntry->GetChecked()) {
        if (!fLVSelection.Contains(aEntry)) {
            fLVSelection.Add(aEntry);
        }
    } else {
        fLVSelection.Remove(aEntry);
    }
}

void TResultsViews::lvResultsCheckAreaClick(int aRow) {
    const std::shared_ptr<TSearch> search = GetCurrentSearch();
    if (fExitting || !search) {
        return;
    }
    {
        // The tick changes under the search's lock.
        const TVLock lock(search->CriticalSection());
        ToggleChecked(fModel->EntryAt(aRow));
    }
    UpdateResultsCountLabel();
    fViewHelper->Repaint();
}

void TResultsViews::lvResultsKeyUp(int aKey, Qt::KeyboardModifiers aModifiers) {
    // Keys released while Ctrl is held are ignored. Both keys need a search and a selected row.
    if (fExitting || aModifiers.testFlag(Qt::ControlModifier)) {
        return;
    }
    const std::shared_ptr<TSearch> search = GetCurrentSearch();
    if (!search || !fViewHelper->HasSelected()) {
        return;
    }
    if (aKey == Qt::Key_Space) {
        {
            const TVLock lock(search->CriticalSection());
            ToggleChecked(fViewHelper->GetSelectedEntry());
        }
        fViewHelper->Repaint();
        UpdateResultsCountLabel();
        // The preview follows the toggled row without taking focus from the list.
        emit ResultSelected(false);
    } else if (aKey == Qt::Key_Delete) {
        // The delete action is optional, and its result is not used here.
        if (fDeleteAction) {
            fDeleteAction();
        }
        // The count is taken before the list is cleared and is passed to the queued callback as
        // text.
        const int selected = fLVSelection.Count();
        fLVSelection.Clear();
        UpdateResultsCountLabel();
        // One deleted row: the row that took its place gets the check mark, as if Space were pressed.
        QPointer<TResultsViews> self(this);
        Synch().SynchronizeNonBlockingPushToBack(
            QStringLiteral("TformMain.lvResultsKeyUp:VK_DELETE"),
            [self](const QString& aParams) {
                // For example, deleting one row passes "1", and if rows remain a Space is posted
                // to the list. Deleting three rows passes "3", and nothing is posted.
                if (self && aParams.toInt() == 1 && self->fViewHelper->ItemCount() > 0) {
                    PostKeyExHWND(self->lvResults, Qt::Key_Space, Qt::NoModifier, false);
                }
            },
            QString::number(selected), 0);
    }
}

void TResultsViews::ResultsDblClick() {
    if (fExitting) {
        return;
    }
    const std::shared_ptr<TSearch> search = GetCurrentSearch();
    const IEntryPtr entry = fViewHelper->GetSelectedEntry();
    if (!search || !entry) {
        return;
    }
    {
        // The wait cursor is shown only while the entry is visited.
        const TWaitCursor wait;
        search->VisitEntry(entry);
    }
    // Repaints so the view shows the visit, then tells the window that a result was opened.
    fViewHelper->Repaint();
    emit ResultOpened();
}
