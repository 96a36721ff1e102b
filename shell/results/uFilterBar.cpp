/*
 * Builds and drives the filter panel above the results. It holds a strip counting results ignored
 * after deletion, a note editor for favourites, and a scrolling box with the live query edit, its
 * options, the result-kind menu and one TFilterPanel bar per saved query. Edits are debounced
 * through Synch into the current search's temporary query, "Save query" posts that query and adds
 * a bar, and menu choices are copied into the search's TFilter. Most changes end in ExecuteFilter,
 * which runs the filter under the search's lock and has the views show the outcome. LoadSearch
 * copies a newly current search's state into the widgets.
 */
#include "uFilterBar.h"

#include "uFilter.h"
#include "uFilterPanel.h"
#include "uResultsViews.h"
#include "uSearch.h"
#include "uSynchronizator.h"
#include "uUiHooks.h"
#include "uVExtEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keys under which Synch queues the deferred live query and the rerun after a bar closes.
const QString kLiveQueryCall = QStringLiteral("TformMain.edtFilterChange");
const QString kBarClosedCall = QStringLiteral("TformMain.OnFilterPanelClose:ApplyFilter");

// Lets the filter run over favourites through the same entry-list call it uses for search results.
std::vector<IEntryPtr> AsEntries(const std::vector<IFavoritePtr>& aFavourites) {
    return {aFavourites.begin(), aFavourites.end()};
}

} // namespace

TFilterBar::TFilterBar(TResultsViews& aViews, QWidget* aParent)
    : QWidget(aParent)
    , fViews(aViews) {
    setObjectName(QStringLiteral("pnlFilter"));
    CreateWidgets();
}

// Deferred callbacks test this flag through their weak pointer, so any that run after the bar is
// destroyed do nothing.
TFilterBar::~TFilterBar() {
    *fAlive = false;
}

void TFilterBar::CreateWidgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    pnlIgrnoredResults = new QWidget(this);
    pnlIgrnoredResults->setObjectName(QStringLiteral("pnlIgrnoredResults"));
    auto* ignoredLayout = new QHBoxLayout(pnlIgrnoredResults);
    ignoredLayout->setContentsMargins(4, 0, 4, 0);
    lblIgnoredResults = new QLabel(pnlIgrnoredResults);
    lblIgnoredResults->setObjectName(QStringLiteral("lblIgnoredResults"));
    btnRemoveIgnoreRule = new QPushButton(QStringLiteral("Remove ignore rule"), pnlIgrnoredResults);
    btnRemoveIgnoreRule->setObjectName(QStringLiteral("btnRemoveIgnoreRule"));
    ignoredLayout->addWidget(lblIgnoredResults, 1);
    ignoredLayout->addWidget(btnRemoveIgnoreRule);
    // The horizontal Ignored policy keeps a long label from widening the panel.
    pnlIgrnoredResults->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    pnlIgrnoredResults->hide();
    layout->addWidget(pnlIgrnoredResults);
    // Clearing the search's deleted results removes the ignore rule; UpdateIgnoredResults then
    // hides the strip and calls the hook.
    connect(btnRemoveIgnoreRule, &QPushButton::clicked, this, [this] {
        if (const auto search = fViews.GetCurrentSearch()) {
            const TVLock lock(search->CriticalSection());
            search->DeletedResults().Clear();
        }
        UpdateIgnoredResults();
    });

    gbFavourites = new QGroupBox(QStringLiteral("Note"), this);
    gbFavourites->setObjectName(QStringLiteral("gbFavourites"));
    auto* noteLayout = new QVBoxLayout(gbFavourites);
    memoFavouriteNote = new QPlainTextEdit(gbFavourites);
    memoFavouriteNote->setObjectName(QStringLiteral("memoFavouriteNote"));
    memoFavouriteNote->setMaximumHeight(60);
    noteLayout->addWidget(memoFavouriteNote);
    gbFavourites->hide();
    layout->addWidget(gbFavourites);
    connect(memoFavouriteNote, &QPlainTextEdit::textChanged, this, [this] {
        // fNoteLoading stops the bar's own fills and clears from being saved as the note; outside
        // favourites mode nothing is saved.
        if (fNoteLoading || !fShowingFavourites) {
            return;
        }
        // The note is written to the entry selected in the views, and only when that entry is a
        // favourite.
        const auto favourite = std::dynamic_pointer_cast<IFavorite>(fViews.ViewHelper().GetSelectedEntry());
        if (favourite) {
            favourite->SetNote(memoFavouriteNote->toPlainText());
        }
    });

    sbFilter = new QScrollArea(this);
    sbFilter->setObjectName(QStringLiteral("sbFilter"));
    sbFilter->setWidgetResizable(true);
    sbFilter->setFrameShape(QFrame::NoFrame);
    // A zero minimum width lets the panel shrink beside the preview.
    sbFilter->setMinimumWidth(0);

    gbFilter = new QGroupBox(sbFilter);
    gbFilter->setObjectName(QStringLiteral("gbFilter"));
    auto* filterLayout = new QVBoxLayout(gbFilter);
    filterLayout->setContentsMargins(4, 4, 4, 4);
    filterLayout->setSpacing(3);

    auto* header = new QWidget(gbFilter);
    header->setObjectName(QStringLiteral("pnlFilterHeader"));
    // Two rows, so that the box fits beside the preview too: the query, then its options.
    auto* headerRows = new QVBoxLayout(header);
    headerRows->setContentsMargins(0, 0, 0, 0);
    headerRows->setSpacing(3);
    auto* headerLayout = new QHBoxLayout();
    auto* optionsLayout = new QHBoxLayout();
    auto* showLayout = new QHBoxLayout();
    headerRows->addLayout(headerLayout);
    headerRows->addLayout(optionsLayout);
    headerRows->addLayout(showLayout);
    btnFilterByResultsType = new QToolButton(header);
    btnFilterByResultsType->setObjectName(QStringLiteral("btnFilterByResultsType"));
    btnFilterByResultsType->setText(QStringLiteral("Filter by results type"));
    btnFilterByResultsType->setToolTip(QStringLiteral("Filter by results type"));
    btnFilterByResultsType->setArrowType(Qt::DownArrow);
    btnFilterByResultsType->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnFilterByResultsType->setPopupMode(QToolButton::InstantPopup);
    edtFilter = new TVExtEdit(header);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setToolTip(
        QStringLiteral("To use a regular expression just surround it in slashes. Example: /2007.*?toyota/"));
    edtFilter->SetSuggestionText(kSuggestion);
    // The filter catches Escape before the edit sees it; see eventFilter.
    edtFilter->installEventFilter(this);
    auto* filterByLabel = new QLabel(QStringLiteral("Filter by"), header);
    cbFilterBy = new QComboBox(header);
    cbFilterBy->setObjectName(QStringLiteral("cbFilterBy"));
    // The item index is what SetFilterBy receives: 0 is any field, 1 date, and so on up to 6 site.
    cbFilterBy->addItems({QStringLiteral("any field"), QStringLiteral("date"), QStringLiteral("caption"),
                          QStringLiteral("price"), QStringLiteral("location"), QStringLiteral("category"),
                          QStringLiteral("site")});
    cbFilterNOT = new QCheckBox(QStringLiteral("does NOT contain"), header);
    cbFilterNOT->setObjectName(QStringLiteral("cbFilterNOT"));
    btnFilter = new QPushButton(QStringLiteral("Save query"), header);
    btnFilter->setObjectName(QStringLiteral("btnFilter"));
    cbShowFilter = new QCheckBox(QStringLiteral("Show active filter controls  "), header);
    cbShowFilter->setObjectName(QStringLiteral("cbShowFilter"));
    // Starts ticked, so saved queries are shown as bars by default.
    cbShowFilter->setChecked(true);
    headerLayout->addWidget(btnFilterByResultsType);
    headerLayout->addWidget(edtFilter, 1);
    headerLayout->addWidget(btnFilter);
    optionsLayout->addWidget(filterByLabel);
    optionsLayout->addWidget(cbFilterBy);
    optionsLayout->addWidget(cbFilterNOT);
    optionsLayout->addStretch(1);
    showLayout->addWidget(cbShowFilter);
    showLayout->addStretch(1);
    filterLayout->addWidget(header);
    pnlFilterBars = new QWidget(gbFilter);
    pnlFilterBars->setObjectName(QStringLiteral("pnlFilterBars"));
    auto* barsLayout = new QVBoxLayout(pnlFilterBars);
    barsLayout->setContentsMargins(0, 0, 0, 0);
    barsLayout->setSpacing(0);
    barsLayout->setAlignment(Qt::AlignTop);
    filterLayout->addWidget(pnlFilterBars);
    sbFilter->setWidget(gbFilter);
    // The box's content asks for a new layout whenever bars come, go or are replaced, once they
    // are laid out; that is when the box's height can follow them.
    gbFilter->installEventFilter(this);
    layout->addWidget(sbFilter);

    pmFilterByResultsType = new QMenu(this);
    pmFilterByResultsType->setObjectName(QStringLiteral("pmFilterByResultsType"));
    const auto item = [this](const QString& aName, const QString& aCaption) {
        QAction* action = pmFilterByResultsType->addAction(aCaption);
        action->setObjectName(aName);
        action->setCheckable(true);
        // Each menu item starts ticked. The favourites item and the replied pair are unticked
        // below.
        action->setChecked(true);
        return action;
    };
    pmiFilterShowNewResults =
        item(QStringLiteral("pmiFilterShowNewResults"), QStringLiteral("Show new results"));
    pmiFilterShowOldResults =
        item(QStringLiteral("pmiFilterShowOldResults"), QStringLiteral("Show old results "));
    pmiFilterShowVisitedResults =
        item(QStringLiteral("pmiFilterShowVisitedResults"), QStringLiteral("Show visited results"));
    pmFilterByResultsType->addSeparator();
    pmiShowOnlyFavorites =
        item(QStringLiteral("pmiShowOnlyFavorites"), QStringLiteral("Show only favorites"));
    pmiShowOnlyFavorites->setChecked(false);
    pmFilterByResultsType->addSeparator();
    pmiShowOnlyRepliedToResults = item(QStringLiteral("pmiShowOnlyRepliedToResults"),
                                       QStringLiteral("Show only \"replied-to\" results"));
    pmiShowOnlyNonRepliedResults = item(QStringLiteral("pmiShowOnlyNonRepliedResults"),
                                        QStringLiteral("Show only \"non-replied\" results"));
    pmiShowOnlyRepliedToResults->setChecked(false);
    pmiShowOnlyNonRepliedResults->setChecked(false);
    auto* repliedPair = new QActionGroup(this);
    // At most one of the replied pair can be ticked, but both may be off.
    repliedPair->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    repliedPair->addAction(pmiShowOnlyRepliedToResults);
    repliedPair->addAction(pmiShowOnlyNonRepliedResults);
    btnFilterByResultsType->setMenu(pmFilterByResultsType);

    for (QAction* action : {pmiFilterShowNewResults, pmiFilterShowOldResults, pmiFilterShowVisitedResults}) {
        connect(action, &QAction::triggered, this, &TFilterBar::pmiFilterShowResultsClick);
    }
    connect(pmiShowOnlyFavorites, &QAction::triggered, this, &TFilterBar::pmiShowOnlyFavoritesClick);
    connect(pmiShowOnlyRepliedToResults, &QAction::triggered, this, &TFilterBar::pmiShowOnlyRepliedClick);
    connect(pmiShowOnlyNonRepliedResults, &QAction::triggered, this, &TFilterBar::pmiShowOnlyRepliedClick);

    // The hint taken away or put back as the focus comes and goes is no new query.
    connect(edtFilter, &TVExtEdit::ContentChanged, this, &TFilterBar::edtFilterChange);
    // activated and clicked fire only on user action, so the resets by setCurrentIndex and
    // setChecked in btnFilterClick start no query.
    connect(cbFilterBy, &QComboBox::activated, this, &TFilterBar::edtFilterChange);
    connect(cbFilterNOT, &QCheckBox::clicked, this, &TFilterBar::edtFilterChange);
    connect(edtFilter, &QLineEdit::returnPressed, this, [this] {
        // Enter saves the query only when the edit holds one.
        if (!edtFilter->IsEmpty()) {
            btnFilter->click();
        }
    });
    connect(btnFilter, &QPushButton::clicked, this, &TFilterBar::btnFilterClick);
    connect(cbShowFilter, &QCheckBox::clicked, this, &TFilterBar::cbShowFilterClick);
}

// Filters on the old sources are removed first, so a widget left out of the new list stops driving
// the height. The height is then applied once straight away.
void TFilterBar::SetHeightLimits(std::function<int()> aLimit, const QList<QWidget*>& aSizeSources) {
    fHeightLimit = std::move(aLimit);
    for (QWidget* source : fHeightSources) {
        source->removeEventFilter(this);
    }
    fHeightSources = aSizeSources;
    for (QWidget* source : fHeightSources) {
        source->installEventFilter(this);
    }
    AdjustFilterBoxHeight();
}

bool TFilterBar::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if ((aEvent->type() == QEvent::Resize || aEvent->type() == QEvent::Show) &&
        fHeightSources.contains(qobject_cast<QWidget*>(aWatched))) {
        AdjustFilterBoxHeight();
    }
    if (aWatched == gbFilter && aEvent->type() == QEvent::LayoutRequest) {
        AdjustFilterBoxHeight();
    }
    if (aWatched == edtFilter && aEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(aEvent)->key() == Qt::Key_Escape) {
        edtFilterEscape();
        // Returning true keeps Escape from reaching the edit or any other handler.
        return true;
    }
    return QWidget::eventFilter(aWatched, aEvent);
}

// ---- Running the filter

void TFilterBar::ExecuteFilter() {
    // Without a current search nothing is run and the views are left as they are.
    const auto search = fViews.GetCurrentSearch();
    if (!search) {
        return;
    }
    {
        const TVLock lock(search->CriticalSection());
        // In favourites mode the filter runs over the favourites, otherwise over the search
        // results. The menu counts are refreshed under the same lock, so they match this run.
        if (fShowingFavourites) {
            search->Filter().Execute(AsEntries(search->Favourites()));
        } else {
            search->Filter().Execute(search->SearchResults());
        }
        UpdateFilterMenuCounts();
    }
    // The filter lists the results in the search's own order: the rows take the order the header
    // shows and keep the ads the user chose.
    fViews.ShowFilterResults();
}

void TFilterBar::UpdateFilterMenuCounts() {
    const auto search = fViews.GetCurrentSearch();
    const auto caption = [](const QString& aText, int aCount) {
        // A count of 0 leaves the plain caption; 5 discarded new results gives "Show new results
        // (5)".
        return aCount > 0 ? aText + QStringLiteral(" (") + QString::number(aCount) + QLatin1Char(')') : aText;
    };
    const TFilter* filter = search ? &search->Filter() : nullptr;
    pmiFilterShowNewResults->setText(
        caption(QStringLiteral("Show new results"), filter ? filter->DiscardedResultsNew() : 0));
    pmiFilterShowOldResults->setText(
        caption(QStringLiteral("Show old results "), filter ? filter->DiscardedResultsOld() : 0));
    pmiFilterShowVisitedResults->setText(
        caption(QStringLiteral("Show visited results"), filter ? filter->DiscardedResultsVisited() : 0));
}

void TFilterBar::UpdateIgnoredResults() {
    const auto search = fViews.GetCurrentSearch();
    // The strip shows only for a positive count. The hook is called on every update, even when the
    // count is unchanged.
    const int count = search ? search->DeletedResults().Count() : 0;
    lblIgnoredResults->setText(QString::number(count) +
                               QStringLiteral(" results will be ignored due to deletion"));
    pnlIgrnoredResults->setVisible(count > 0);
    if (OnIgnoredResultsChanged) {
        OnIgnoredResultsChanged();
    }
}

void TFilterBar::AdjustFilterBoxHeight() {
    const int frame = 2 * sbFilter->frameWidth();
    int height = gbFilter->sizeHint().height() + frame;
    if (fHeightLimit) {
        // The limit keeps many saved queries from crowding out the results; the query, its options
        // and the show box above them are always shown whole, whatever room the window leaves.
        const int bars = pnlFilterBars->isVisibleTo(gbFilter) ? pnlFilterBars->sizeHint().height() : 0;
        // Example: a content height of 300 with 200 of bars. A limit of 150 gives min(300,
        // max(100, 150)) = 150, a limit of 50 gives 100 so the header stays whole, and a limit of
        // 400 gives 300, never taller than the content.
        height = std::min(height, std::max(height - bars, fHeightLimit()));
    }
    sbFilter->setFixedHeight(height);
}

void TFilterBar::LoadSearch() {
    // The click handlers check fLoadingSearch and skip writing the menu back into the filter while
    // it is being filled from that filter.
    fLoadingSearch = true;
    if (const auto search = fViews.GetCurrentSearch()) {
        const TVLock lock(search->CriticalSection());
        CopyFilterToMenu(*search);
    }
    fLoadingSearch = false;
    // Emptying the edit here starts no live query. cbShowFilterClick then rebuilds the bars from
    // the new search's saved queries.
    fIgnoreEdits = true;
    edtFilter->SetText(QString());
    fIgnoreEdits = false;
    cbShowFilterClick();
    UpdateFilterMenuCounts();
    UpdateIgnoredResults();
}

// ---- The live query and the saved ones

void TFilterBar::edtFilterChange() {
    if (fIgnoreEdits || !fViews.GetCurrentSearch()) {
        return;
    }
    // Only the last of a burst of edits runs.
    const std::weak_ptr<bool> alive = fAlive;
    Synch().SynchronizeNonBlocking(
        kLiveQueryCall,
        [this, alive](const QString&) {
            // Runs only if the bar still exists when Synch calls back.
            if (const auto stillAlive = alive.lock(); stillAlive && *stillAlive) {
                ApplyLiveQuery();
            }
        },
        QString(), kLiveQueryDelayMs, true, true, false, true);
}

void TFilterBar::ApplyLiveQuery() {
    const auto search = fViews.GetCurrentSearch();
    if (!search) {
        return;
    }
    {
        TFilter& filter = search->Filter();
        // The filter's lock is released at the end of this block, before ExecuteFilter takes the
        // search's lock.
        const TVLock lock(filter.CriticalSection());
        if (edtFilter->IsEmpty()) {
            filter.ClearTempQuery();
        } else {
            TFilterQuery& query = filter.TempQuery();
            query.SetText(edtFilter->Text());
            query.SetIsNOT(cbFilterNOT->isChecked());
            query.SetFilterBy(cbFilterBy->currentIndex());
        }
    }
    ExecuteFilter();
    if (!edtFilter->IsEmpty()) {
        QPalette palette = edtFilter->palette();
        // The query text turns red when it matches nothing and black otherwise.
        palette.setColor(QPalette::Text, search->Filter().ResultsCount() > 0 ? Qt::black : Qt::red);
        edtFilter->setPalette(palette);
    }
}

void TFilterBar::edtFilterEscape() {
    edtFilter->SetRawText(QString());
    if (OnEscapeFocus) {
        OnEscapeFocus();
    }
    // The temporary query is cleared and the filter rerun here directly, without waiting for a
    // debounced live run.
    if (const auto search = fViews.GetCurrentSearch()) {
        search->Filter().ClearTempQuery();
        ExecuteFilter();
    }
}

void TFilterBar::AddBar(TFilterQuery& aQuery) {
    const QPixmap close = style()->standardIcon(QStyle::SP_TitleBarCloseButton).pixmap(16, 16);
    // The box's height follows once the bar is laid out (the content's layout request), not here,
    // where the new bar is not shown yet.
    auto* bar = new TFilterPanel(pnlFilterBars, &aQuery, aQuery.Caption(), close, nullptr);
    bar->SetOnClose([this](QObject* aSender) { OnFilterPanelClose(aSender); });
}

void TFilterBar::btnFilterClick() {
    const auto search = fViews.GetCurrentSearch();
    if (!search || edtFilter->IsEmpty()) {
        return;
    }
    {
        TFilter& filter = search->Filter();
        const TVLock lock(filter.CriticalSection());
        // Updates stay off while the bar is built, so it is not painted half-made.
        setUpdatesEnabled(false);
        // The edit's text goes in now, even when its live run has not come yet.
        TFilterQuery& query = filter.TempQuery();
        query.SetText(edtFilter->Text());
        query.SetIsNOT(cbFilterNOT->isChecked());
        query.SetFilterBy(cbFilterBy->currentIndex());
        AddBar(query);
        filter.PostTempQuery(false);
        setUpdatesEnabled(true);
    }
    ExecuteFilter();
    // The query is kept: emptying the edit has nothing left to run.
    fIgnoreEdits = true;
    edtFilter->SetText(QString());
    // Index 0 is "any field", so the options return to their starting state along with the edit.
    cbFilterBy->setCurrentIndex(0);
    cbFilterNOT->setChecked(false);
    fIgnoreEdits = false;
}

void TFilterBar::RemoveBars() {
    // Only direct children are taken, and each is deleted at once.
    for (TFilterPanel* bar : pnlFilterBars->findChildren<TFilterPanel*>(Qt::FindDirectChildrenOnly)) {
        delete bar;
    }
}

void TFilterBar::cbShowFilterClick() {
    setUpdatesEnabled(false);
    RemoveBars();
    // A hidden bar box counts as zero height in AdjustFilterBoxHeight.
    pnlFilterBars->setVisible(cbShowFilter->isChecked());
    if (cbShowFilter->isChecked()) {
        if (const auto search = fViews.GetCurrentSearch()) {
            const TVLock lock(search->Filter().CriticalSection());
            // The bars are rebuilt from the filter's saved queries under the filter's lock.
            for (const auto& query : search->Filter().Queries()) {
                AddBar(*query);
            }
        }
    }
    setUpdatesEnabled(true);
    // The height is set here directly as well as on the content's later layout request.
    AdjustFilterBoxHeight();
}

void TFilterBar::OnFilterPanelClose(QObject* aSender) {
    if (auto* bar = qobject_cast<TFilterPanel*>(aSender)) {
        setUpdatesEnabled(false);
        // Hidden at once but deleted later, because this call comes from the bar's own close
        // handler.
        bar->hide();
        bar->deleteLater();
        setUpdatesEnabled(true);
    }
    const std::weak_ptr<bool> alive = fAlive;
    // The rerun is queued behind other pending Synch calls with no delay, and it is skipped if the
    // bar has been destroyed by then.
    Synch().SynchronizeNonBlockingPushToBack(
        kBarClosedCall,
        [this, alive](const QString&) {
            if (const auto stillAlive = alive.lock(); stillAlive && *stillAlive) {
                ExecuteFilter();
            }
        },
        QString(), 0);
}

// ---- The kinds of results shown

void TFilterBar::CopyMenuToFilter(TSearch& aSearch) {
    // When all five items are off, the filter is left unchanged. The favourites item is not part
    // of this check.
    const bool anyOn = pmiFilterShowNewResults->isChecked() || pmiFilterShowOldResults->isChecked() ||
                       pmiFilterShowVisitedResults->isChecked() || pmiShowOnlyRepliedToResults->isChecked() ||
                       pmiShowOnlyNonRepliedResults->isChecked();
    if (!anyOn) {
        return;
    }
    TFilter& filter = aSearch.Filter();
    filter.SetShowNewResults(pmiFilterShowNewResults->isChecked());
    filter.SetShowOldResults(pmiFilterShowOldResults->isChecked());
    filter.SetShowVisitedResults(pmiFilterShowVisitedResults->isChecked());
    filter.SetShowOnlyRepliedToResults(pmiShowOnlyRepliedToResults->isChecked());
    filter.SetShowOnlyNotRepliedToResults(pmiShowOnlyNonRepliedResults->isChecked());
}

void TFilterBar::CopyFilterToMenu(TSearch& aSearch) {
    const TFilter& filter = aSearch.Filter();
    pmiFilterShowNewResults->setChecked(filter.ShowNewResults());
    pmiFilterShowOldResults->setChecked(filter.ShowOldResults());
    pmiFilterShowVisitedResults->setChecked(filter.ShowVisitedResults());
    pmiShowOnlyRepliedToResults->setChecked(filter.ShowOnlyRepliedToResults());
    pmiShowOnlyNonRepliedResults->setChecked(filter.ShowOnlyNotRepliedToResults());
}

void TFilterBar::pmiFilterShowResultsClick() {
    const auto search = fViews.GetCurrentSearch();
    if (!search || fLoadingSearch) {
        return;
    }
    // At least one of new, old and visited must stay ticked. Unticking the last of them shows
    // kAtLeastOneKind and restores the menu from the filter.
    if (pmiFilterShowNewResults->isChecked() || pmiFilterShowOldResults->isChecked() ||
        pmiFilterShowVisitedResults->isChecked()) {
        {
            const TVLock lock(search->CriticalSection());
            CopyMenuToFilter(*search);
        }
        ExecuteFilter();
        return;
    }
    UiHooks().ShowWarning(kAtLeastOneKind);
    const TVLock lock(search->CriticalSection());
    CopyFilterToMenu(*search);
    UpdateFilterMenuCounts();
}

void TFilterBar::pmiShowOnlyFavoritesClick() {
    const auto search = fViews.GetCurrentSearch();
    if (!search) {
        return;
    }
    const bool on = pmiShowOnlyFavorites->isChecked();
    gbFavourites->setVisible(on);
    // While favourites are shown the kind items are disabled, and new, old and visited are all
    // switched on in the filter.
    for (QAction* action : {pmiFilterShowNewResults, pmiFilterShowOldResults, pmiFilterShowVisitedResults,
                            pmiShowOnlyRepliedToResults, pmiShowOnlyNonRepliedResults}) {
        action->setEnabled(!on);
    }
    fShowingFavourites = on;
    fViews.SetShowingFavourites(on);
    if (on) {
        fNoteLoading = true;
        // Clearing the memo is not saved as the selected favourite's note.
        memoFavouriteNote->clear();
        fNoteLoading = false;
        {
            const TVLock lock(search->CriticalSection());
            search->Filter().SetShowNewResults(true);
            search->Filter().SetShowOldResults(true);
            search->Filter().SetShowVisitedResults(true);
        }
    } else if (!fLoadingSearch) {
        const TVLock lock(search->CriticalSection());
        CopyMenuToFilter(*search);
    }
    ExecuteFilter();
    if (OnResultsCaption) {
        OnResultsCaption(on ? QStringLiteral("Favorites") : QStringLiteral("Results"));
    }
}

void TFilterBar::pmiShowOnlyRepliedClick() {
    // Goes through the favourites handler first, which sets the note pane, the items' enabled
    // state and the caption from the favourites item before the replied choice is copied.
    pmiShowOnlyFavoritesClick();
    const auto search = fViews.GetCurrentSearch();
    if (!search || fLoadingSearch) {
        return;
    }
    {
        const TVLock lock(search->CriticalSection());
        CopyMenuToFilter(*search);
    }
    ExecuteFilter();
}

void TFilterBar::ShowAllResultKinds() {
    // Both flags are read before anything is unticked. At most one handler then runs to apply the
    // change, and none runs when neither was on; new, old and visited are left as they are.
    const bool wasFavourites = pmiShowOnlyFavorites->isChecked();
    const bool wasReplied =
        pmiShowOnlyRepliedToResults->isChecked() || pmiShowOnlyNonRepliedResults->isChecked();
    pmiShowOnlyRepliedToResults->setChecked(false);
    pmiShowOnlyNonRepliedResults->setChecked(false);
    if (wasFavourites) {
        pmiShowOnlyFavorites->setChecked(false);
        pmiShowOnlyFavoritesClick();
    } else if (wasReplied) {
        pmiShowOnlyRepliedClick();
    }
}

void TFilterBar::ShowFavouriteNote(const IEntryPtr& aSelected) {
    // Outside favourites mode the memo keeps its text. fNoteLoading keeps the fill from being
    // saved back as an edit.
    if (!fShowingFavourites) {
        return;
    }
    fNoteLoading = true;
    const auto favourite = std::dynamic_pointer_cast<IFavorite>(aSelected);
    memoFavouriteNote->setPlainText(favourite ? favourite->GetNote() : QString());
    fNoteLoading = false;
}
