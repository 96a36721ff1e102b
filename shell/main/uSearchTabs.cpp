/*
 * Keeps the row of campaign tabs and the searches combo box in step, each tab holding a weak link
 * to its search, and runs every change of tab through two steps: tcTabsChanging copies the
 * criteria panels into the search shown so far, then tcTabsChange shows the new one through the
 * host. Closing a tab stops its search, waits for its site threads and then deletes it from the
 * session's list. The tab pictures are fed by two timers. A threaded timer reads each search's
 * searching and new-results state from fTabSearches, a locked copy of the tabs that MirrorTabs
 * refreshes, and stores the result in fAnimateData. A UI timer then reads that copy to advance
 * each tab's spinner frame and to tell the host whether new results wait.
 */
#include "uSearchTabs.h"

#include "uAppHelpers.h"
#include "uAutoReplyThread.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uSearch.h"
#include "uSearches.h"
#include "uSession.h"
#include "uSettings.h"
#include "uSynchronizator.h"
#include "uThreads.h"
#include "uUiHooks.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QThread>
#include <QToolButton>
#include <cmath>

namespace {

// What a tab holds: its search (weak: the searches list owns it) and the picture it shows.
struct TTabData {
    std::weak_ptr<TSearch> Search;
    // PaintTabImage draws any value below kFrameCount as a spinner frame and kImageNewResults as
    // the star; every other value gets the magnifier.
    int Image = TSearchTabs::kImageIdle;
    QString Error; // the last error of the search's run, in the tab's tool tip until its next run
};

// The tab's tool tip: its caption, and the last error of its search's run in full.
QString TabToolTip(const QString& aCaption, const QString& aError) {
    // An empty error gives the caption alone; otherwise the caption, a blank line,
    // kLastErrorCaption and the whole error text.
    return aError.isEmpty() ? aCaption
                            : aCaption + QStringLiteral("\n\n") + TSearchTabs::kLastErrorCaption + aError;
}

TTabData TabData(const QTabBar& aBar, int aIndex) {
    // A tab whose data was never set yields a default TTabData, whose Search is empty, so
    // SearchOfTab returns nullptr for it.
    return aBar.tabData(aIndex).value<TTabData>();
}

QPixmap PaintTabImage(int aImage) {
    constexpr int size = 16;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // An 11-pixel box centred on (8, 8) of the 16-pixel picture, so the 2.2-wide ring stays inside
    // the pixmap.
    const QRectF box(2.5, 2.5, 11, 11);
    if (aImage < TSearchTabs::kFrameCount) {
        // A ring with a bright arc that goes round once in 31 frames.
        painter.setPen(QPen(QColor(0xc8, 0xd3, 0xe6), 2.2));
        painter.drawEllipse(box);
        painter.setPen(QPen(QColor(0x1f, 0x6f, 0xd1), 2.2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree, and 90 * 16 is twelve o'clock. Each frame moves
        // the start clockwise by 360 * 16 / kFrameCount; with 31 frames, frame 1 starts at 1440 -
        // 185 = 1255. The product is taken before the division, so no step rounds to zero.
        const int start = 90 * 16 - aImage * 360 * 16 / TSearchTabs::kFrameCount;
        painter.drawArc(box, start, -110 * 16);
    } else if (aImage == TSearchTabs::kImageNewResults) {
        // A green star: new results wait on this tab.
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            // Ten points alternate between the outer radius 7 and the inner radius 3, 36 degrees
            // apart, starting straight up. Point 0 is (8, 1.5), the top tip of a five-pointed star
            // centred on (8, 8.5).
            const double radius = i % 2 == 0 ? 7.0 : 3.0;
            const double angle = -M_PI / 2 + i * M_PI / 5;
            const QPointF point(8 + radius * std::cos(angle), 8.5 + radius * std::sin(angle));
            i == 0 ? star.moveTo(point) : star.lineTo(point);
        }
        star.closeSubpath();
        painter.setPen(QPen(QColor(0x1e, 0x7b, 0x34), 1));
        painter.setBrush(QColor(0x3c, 0xc1, 0x5c));
        painter.drawPath(star);
    } else {
        // Idle: a small magnifier.
        painter.setPen(QPen(QColor(0x4a, 0x5d, 0x7e), 1.8));
        painter.drawEllipse(QRectF(2.5, 2.5, 8, 8));
        painter.setPen(QPen(QColor(0x4a, 0x5d, 0x7e), 2.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
    }
    return pixmap;
}

} // namespace

// Registers TTabData so it can be stored in the tab bar's QVariant tab data and read back with
// value<TTabData>().
Q_DECLARE_METATYPE(TTabData)

// ---- TAnimateData

TAnimateData::TAnimateData()
    : TThreadSafeObject(QStringLiteral("TAnimateData")) {}

// Every member takes the object's own lock. timerAnimateTimer calls Add, Clear and
// SetNewResultsAvailable while it already holds that lock.
void TAnimateData::Add(const TAnimatedTab& aAnimatedTab) {
    const TVLock lock(CriticalSection());
    fTabs.push_back(aAnimatedTab);
}

void TAnimateData::Clear() {
    const TVLock lock(CriticalSection());
    fTabs.clear();
    // Clear also drops the new-results flag, so a snapshot that is being rebuilt starts from
    // "none".
    fNewResultsAvailable = false;
}

// The pointer returned points into fTabs and stays valid only until the next Add or Clear.
// TimerAnimateSynchTimer keeps the data lock while it uses the pointer.
const TAnimatedTab* TAnimateData::FindTab(const TSearch* aTab) const {
    const TVLock lock(CriticalSection());
    for (const TAnimatedTab& tab : fTabs) {
        if (tab.fTab == aTab) {
            return &tab;
        }
    }
    return nullptr;
}

bool TAnimateData::NewResultsAvailable() const {
    const TVLock lock(CriticalSection());
    return fNewResultsAvailable;
}

void TAnimateData::SetNewResultsAvailable(bool aValue) {
    const TVLock lock(CriticalSection());
    fNewResultsAvailable = aValue;
}

int TAnimateData::Count() const {
    const TVLock lock(CriticalSection());
    return static_cast<int>(fTabs.size());
}

// ---- TSearchTabs

TSearchTabs::TSearchTabs(ISearchTabsHost& aHost, QWidget* aBarParent, QWidget* aComboParent, QObject* aParent)
    : QObject(aParent)
    , fHost(aHost)
    , fTabsCriticalSection(QStringLiteral("TformMain.fTabsCriticalSection")) {
    fTabsWidget = new QWidget(aBarParent);
    fTabsWidget->setObjectName(QStringLiteral("pnlTabs"));
    auto* row = new QHBoxLayout(fTabsWidget);
    row->setContentsMargins(2, 2, 2, 0);
    row->setSpacing(1);
    tcTabs = new QTabBar(fTabsWidget);
    tcTabs->setObjectName(QStringLiteral("tcTabs"));
    // Because tabs can be dragged, TabMoved must move the matching combo row as well.
    tcTabs->setMovable(true);
    tcTabs->setTabsClosable(false);
    tcTabs->setUsesScrollButtons(true);
    tcTabs->setExpanding(false);
    tcTabs->setElideMode(Qt::ElideRight);
    tcTabs->setContextMenuPolicy(Qt::CustomContextMenu);
    row->addWidget(tcTabs, 1);
    // The bar's own scroll buttons give no signal: these walk the tabs instead (left previous,
    // right next).
    btnScrollLeft = new QToolButton(fTabsWidget);
    btnScrollLeft->setObjectName(QStringLiteral("btnTabsPrevious"));
    btnScrollLeft->setArrowType(Qt::LeftArrow);
    btnScrollLeft->setAutoRaise(true);
    btnScrollRight = new QToolButton(fTabsWidget);
    btnScrollRight->setObjectName(QStringLiteral("btnTabsNext"));
    btnScrollRight->setArrowType(Qt::RightArrow);
    btnScrollRight->setAutoRaise(true);
    row->addWidget(btnScrollLeft);
    row->addWidget(btnScrollRight);
    connect(btnScrollLeft, &QToolButton::clicked, this, [this] { actPreviousSearchExecute(); });
    connect(btnScrollRight, &QToolButton::clicked, this, [this] { actNextSearchExecute(); });

    rcbSearches = new QComboBox(aComboParent);
    rcbSearches->setObjectName(QStringLiteral("rcbSearches"));
    rcbSearches->setMinimumWidth(180);
    // activated is emitted only for the user's choices. The setCurrentIndex calls made elsewhere
    // to follow the tabs therefore never come back into rcbSearchesChange.
    connect(rcbSearches, &QComboBox::activated, this, &TSearchTabs::rcbSearchesChange);

    // currentChanged is also emitted for changes made in code, so TabSelected ignores it while
    // fSelecting is set.
    connect(tcTabs, &QTabBar::currentChanged, this, &TSearchTabs::TabSelected);
    connect(tcTabs, &QTabBar::tabMoved, this, &TSearchTabs::TabMoved);

    // The UI timer runs from construction. The threaded timer below only gets its interval and
    // handler here and starts in StartAnimation.
    fTimerAnimateSynch.setInterval(kAnimateSynchMs);
    connect(&fTimerAnimateSynch, &QTimer::timeout, this, &TSearchTabs::TimerAnimateSynchTimer);
    fTimerAnimateSynch.start();

    fTimerAnimate = std::make_unique<TThreadedTimer>();
    fTimerAnimate->SetInterval(kAnimateThreadMs);
    // The handler runs on the timer's own thread. It touches only fTabSearches and fAnimateData,
    // each under its lock.
    fTimerAnimate->SetOnTimer([this](TThreadedTimer&) { timerAnimateTimer(); });
}

TSearchTabs::~TSearchTabs() {
    // Joins the animation thread before fTabSearches and fAnimateData, which it reads, are
    // destroyed.
    StopAnimation();
}

QIcon TSearchTabs::TabIcon(int aImage) {
    // Built once, on the first call, with one icon per image number from 0 to kImageNewResults.
    // The clamp below maps any other number to the nearest end.
    static const std::vector<QIcon> icons = [] {
        std::vector<QIcon> all;
        for (int image = 0; image <= kImageNewResults; ++image) {
            all.emplace_back(PaintTabImage(image));
        }
        return all;
    }();
    return icons.at(static_cast<size_t>(std::clamp(aImage, 0, kImageNewResults)));
}

std::shared_ptr<TSearch> TSearchTabs::SearchOfTab(int aIndex) const {
    // An index out of range gives nullptr, and so does a tab whose search was already deleted,
    // because lock() fails.
    if (aIndex < 0 || aIndex >= tcTabs->count()) {
        return nullptr;
    }
    return TabData(*tcTabs, aIndex).Search.lock();
}

std::shared_ptr<TSearch> TSearchTabs::GetCurrentSearch() const {
    return SearchOfTab(tcTabs->currentIndex());
}

int TSearchTabs::TabCount() const {
    return tcTabs->count();
}

// Linear scan by address. A null aSearch matches the first tab whose search has gone.
int TSearchTabs::TabOfSearch(const TSearch* aSearch) const {
    for (int i = 0; i < tcTabs->count(); ++i) {
        if (SearchOfTab(i).get() == aSearch) {
            return i;
        }
    }
    return -1;
}

int TSearchTabs::TabImage(int aIndex) const {
    return TabData(*tcTabs, aIndex).Image;
}

void TSearchTabs::SetTabImage(int aIndex, int aImage) {
    TTabData data = TabData(*tcTabs, aIndex);
    // Most ticks leave a tab's image as it is. Skipping them keeps the bar from setting the same
    // icon over and over.
    if (data.Image == aImage) {
        return;
    }
    data.Image = aImage;
    tcTabs->setTabData(aIndex, QVariant::fromValue(data));
    tcTabs->setTabIcon(aIndex, TabIcon(aImage));
}

// The copy is built without the lock and only swapped in under it. Every change to the list or
// order of tabs has to end here, or the animation thread keeps reading the old searches.
void TSearchTabs::MirrorTabs() {
    std::vector<std::weak_ptr<TSearch>> searches;
    for (int i = 0; i < tcTabs->count(); ++i) {
        searches.push_back(TabData(*tcTabs, i).Search);
    }
    // Short and on the UI thread: the animation thread holds the lock only while it reads flags.
    const TVLock lock(fTabsCriticalSection);
    fTabSearches = std::move(searches);
}

void TSearchTabs::SelectTab(int aIndex) {
    // While fSelecting is set, TabSelected does nothing. The callers then run tcTabsChanging
    // before this and tcTabsChange after it themselves, in that order.
    fSelecting = true;
    tcTabs->setCurrentIndex(aIndex);
    fSelecting = false;
}

// ---- Changing tabs

void TSearchTabs::tcTabsChanging() {
    if (fHost.TabsExitting()) {
        return;
    }
    // fShownSearch is the search whose criteria the panels hold. It is empty before the first tab
    // is shown and after the last one closes, and then nothing is copied.
    const std::shared_ptr<TSearch> shown = fShownSearch.lock();
    if (!shown) {
        return;
    }
    try {
        fHost.CopyPanelsInto(*shown);
    } catch (...) {
        // Leaving a tab never fails on what the panels held.
        Logger().Debug(QStringLiteral("Copying the criteria on a tab change: ") + CurrentExceptionMessage());
    }
}

void TSearchTabs::tcTabsChange() {
    const std::shared_ptr<TSearch> search = GetCurrentSearch();
    if (!search || tcTabs->currentIndex() < 0) {
        return;
    }
    // Combo rows sit at the same indexes as their tabs, so the tab's index selects its row.
    rcbSearches->setCurrentIndex(tcTabs->currentIndex());
    TSession* session = fHost.TabsSession();
    // While the session's list still holds more searches than there are tabs, the tabs are still
    // being loaded. With 5 searches and 2 tabs, loadingTabs is true.
    const bool loadingTabs = session != nullptr && tcTabs->count() < session->MySearches().Count();
    // Set before ShowSearch, so the next tab change copies the panels into this search.
    fShownSearch = search;
    fHost.ShowSearch(search, loadingTabs);
    // Showing a tab clears its new-results flag. On its next ticks the animation thread reads
    // false and the star gives way to the spinner or the idle picture.
    if (search->NewResultsAvailable().Available) {
        try {
            search->SetNewResultsAvailable(TNewResultsAvailable());
        } catch (...) {
            Logger().Debug(QStringLiteral("Clearing the new-results flag: ") + CurrentExceptionMessage());
        }
    }
}

void TSearchTabs::TabSelected(int aIndex) {
    // aIndex is -1 once the last tab is removed.
    if (fSelecting || fHost.TabsExitting() || aIndex < 0) {
        return;
    }
    // Qt tells of a new selection only after it happened: the panels still show the tab left.
    tcTabsChanging();
    tcTabsChange();
}

void TSearchTabs::TabMoved(int aFrom, int aTo) {
    // The combo box rows follow the tabs, so a row always names the search of the tab at its index.
    const QString text = rcbSearches->itemText(aFrom);
    const QVariant data = rcbSearches->itemData(aFrom);
    rcbSearches->removeItem(aFrom);
    rcbSearches->insertItem(aTo, text, data);
    rcbSearches->setCurrentIndex(tcTabs->currentIndex());
    MirrorTabs();
}

void TSearchTabs::AddTab(const std::shared_ptr<TSearch>& aSearch, bool aFillControls) {
    static_cast<void>(aFillControls);
    // The runner is bound before the tab can show the search or start it.
    fHost.BindSearch(*aSearch);
    if (tcTabs->count() > 1) {
        tcTabsChanging();
    }
    const bool first = tcTabs->count() == 0;
    // On an empty bar, addTab makes the new tab current and emits currentChanged. fSelecting keeps
    // TabSelected from handling that before the tab has its data.
    fSelecting = true;
    const int index = tcTabs->addTab(TabIcon(kImageIdle), kUntitled);
    tcTabs->setTabData(index, QVariant::fromValue(TTabData{aSearch, kImageIdle, QString()}));
    fSelecting = false;
    // The row's data is the search's address as an integer. rcbSearchesChange finds the tab by
    // comparing it with each tab's search.
    rcbSearches->addItem(kUntitled, QVariant::fromValue(reinterpret_cast<quintptr>(aSearch.get())));
    rcbSearches->setCurrentIndex(tcTabs->currentIndex());
    RefreshSearchesComboText();
    MirrorTabs();
    if (first) {
        // The bar selected its first tab by itself.
        tcTabsChange();
    } else {
        SelectTab(index);
        tcTabsChange();
    }
    // A search that is not yet in the session's list, such as a new or cloned one, is added and
    // ordered last. The fourth search gets order 3.
    if (TSession* session = fHost.TabsSession();
        session != nullptr && !session->MySearches().Contains(aSearch.get())) {
        session->MySearches().Add(aSearch);
        aSearch->SetOrder(session->MySearches().Count() - 1);
    }
    // Sets the tab's caption and its combo row's text from the name, so an empty name shows
    // kUntitled.
    UpdateTabCaption(*aSearch, aSearch->Name());
}

void TSearchTabs::ClearTabs() {
    fSelecting = true;
    // Tabs are removed from the end. fSelecting keeps the selection changes from copying the
    // panels into searches whose tabs are going.
    while (tcTabs->count() > 0) {
        tcTabs->removeTab(tcTabs->count() - 1);
    }
    fSelecting = false;
    rcbSearches->clear();
    fShownSearch.reset();
    MirrorTabs();
}

// The combo row with the same index goes too. Selecting the next tab is left to the caller.
void TSearchTabs::RemoveTab(int aIndex) {
    fSelecting = true;
    tcTabs->removeTab(aIndex);
    fSelecting = false;
    rcbSearches->removeItem(aIndex);
    rcbSearches->setCurrentIndex(tcTabs->currentIndex());
    RefreshSearchesComboText();
    MirrorTabs();
}

void TSearchTabs::actNewTabExecute() {
    TSession* session = fHost.TabsSession();
    if (session == nullptr) {
        return;
    }
    // The wizard, while the setting asks for it, adds the campaign it made; otherwise (or when the
    // user cancelled it) a new campaign starts empty. The wizard is modal, so the tab lock is taken
    // only where the tabs change (AddTab), never around it.
    if (session->Settings().ShowSearchWizzard() && OnNewCampaignWizard && OnNewCampaignWizard()) {
        return;
    }
    AddTab(TSearch::Create(session->MySearches().Services()), true);
}

void TSearchTabs::actCloseTabExecute() {
    // CloseCurrentTab returns true only when it deleted the last tab's search, and then the
    // program exits.
    if (CloseCurrentTab()) {
        fHost.ExitProgram();
    }
}

bool TSearchTabs::CloseCurrentTab() {
    // The wait below processes events, so a second close can arrive meanwhile. This flag turns it
    // away, and the rollback clears the flag on every return.
    if (fDeletingTab) {
        return false;
    }
    // The tab list is the window thread's alone; its lock guards only the copy the tab pictures'
    // thread reads (MirrorTabs), so the question and the wait below hold no lock.
    const QScopedValueRollback deleting(fDeletingTab, true);
    const int index = tcTabs->currentIndex();
    if (index < 0) {
        return false;
    }
    const std::shared_ptr<TSearch> search = SearchOfTab(index);
    TSession* session = fHost.TabsSession();
    // A tab with no live search, or with no session, is only removed. Removing the last one
    // finishes the session, and false is returned, so no exit is asked for.
    if (!search || session == nullptr) {
        RemoveTab(index);
        if (tcTabs->count() == 0 && session != nullptr) {
            session->FinishSession(true, true);
        }
        return false;
    }
    if (!UiHooks().ConfirmDefaultNo(QStringLiteral("Are you sure you want to delete your campaign named \"") +
                                    search->Name() + QStringLiteral("\"?") + QStringLiteral("\r\n") +
                                    QStringLiteral("All its data will be lost."))) {
        return false;
    }
    // The site threads read the search: they end before it goes.
    search->StopSearch();
    // The site threads may be waiting for calls on the UI thread. Running Synch's blocking calls
    // and the events lets them go on to their end, where only sleeping would never let them end.
    while (search->Searching()) {
        Synch().ProcessBlockingCalls();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    search->WaitForSiteSearches();
    // Queued auto-replies for this campaign are dropped before the campaign is deleted.
    session->AutoReplyThread().ClearQueuedRepliesForCampaign(search.get());
    fHost.UnbindSearch(*search);
    // Painting is held off while another tab is selected and this one removed, so the bar is drawn
    // once, afterwards.
    fTabsWidget->setUpdatesEnabled(false);
    if (tcTabs->count() > 1) {
        // Moving to the previous tab first copies the panels into the search that goes and shows
        // another search.
        actPreviousSearchExecute();
    }
    // Nothing to copy into the search that goes.
    fShownSearch = tcTabs->count() > 1 ? fShownSearch : std::weak_ptr<TSearch>();
    // Looked up again by search rather than by the saved index, because the selection changed in
    // between.
    RemoveTab(TabOfSearch(search.get()));
    fTabsWidget->setUpdatesEnabled(true);
    // Deleted only after its tab and binding are gone, so no tab refers to it any more.
    session->MySearches().DeleteSearch(search);
    return tcTabs->count() == 0;
}

void TSearchTabs::actCloneExecute() {
    const std::shared_ptr<TSearch> search = GetCurrentSearch();
    if (!search) {
        return;
    }
    bool ok = false;
    const QString answer = QInputDialog::getText(tcTabs->window(), QStringLiteral("Campaign name"),
                                                 QStringLiteral("Enter a name for the cloned campaign"),
                                                 QLineEdit::Normal, search->Name() + kClonedSuffix, &ok);
    if (!ok) {
        return;
    }
    const QString name = answer.trimmed();
    if (name.isEmpty()) {
        UiHooks().ShowWarning(QStringLiteral("No campaign name entered"));
        return;
    }
    // The busy state ends in the guard's destructor on every way out, including an exception from
    // Clone.
    UiHooks().BusyExecute(false, false, nullptr);
    struct TBusyGuard {
        ~TBusyGuard() { UiHooks().BusyFinish(); }
    } guard;
    QApplication::processEvents();
    // The panels are copied into the search before cloning, so the clone gets edits that were not
    // yet saved.
    fHost.CopyPanelsInto(*search);
    const std::shared_ptr<TSearch> clone = search->Clone();
    clone->SetName(name);
    AddTab(clone, true);
}

void TSearchTabs::actNextSearchExecute() {
    if (tcTabs->count() == 0) {
        return;
    }
    tcTabsChanging();
    const int current = tcTabs->currentIndex();
    // Wraps round: with 3 tabs, the next after index 2 is index 0.
    SelectTab(current >= tcTabs->count() - 1 ? 0 : current + 1);
    tcTabsChange();
}

void TSearchTabs::actPreviousSearchExecute() {
    if (tcTabs->count() == 0) {
        return;
    }
    tcTabsChanging();
    const int current = tcTabs->currentIndex();
    // Wraps round: from index 0, or with no selection, it goes to the last tab.
    SelectTab(current <= 0 ? tcTabs->count() - 1 : current - 1);
    tcTabsChange();
}

void TSearchTabs::rcbSearchesChange(int aRow) {
    if (aRow < 0) {
        return;
    }
    // Finds the tab by the search's address. A row whose search has no tab changes nothing.
    const auto key = rcbSearches->itemData(aRow).value<quintptr>();
    for (int i = 0; i < tcTabs->count(); ++i) {
        if (reinterpret_cast<quintptr>(SearchOfTab(i).get()) == key) {
            tcTabsChanging();
            SelectTab(i);
            tcTabsChange();
            return;
        }
    }
}

void TSearchTabs::RefreshSearchesComboText() {
    const int row = rcbSearches->currentIndex();
    rcbSearches->setCurrentIndex(row);
    // With no row selected, the box's text is emptied.
    if (row < 0) {
        rcbSearches->setCurrentText(QString());
    }
}

void TSearchTabs::SetTabError(const TSearch& aSearch, const QString& aError) {
    const int index = TabOfSearch(&aSearch);
    if (index < 0) {
        return;
    }
    TTabData data = TabData(*tcTabs, index);
    // The error is kept in the tab data as well, so a later caption change can rebuild the tool
    // tip with it.
    data.Error = aError;
    tcTabs->setTabData(index, QVariant::fromValue(data));
    tcTabs->setTabToolTip(index, TabToolTip(tcTabs->tabText(index), aError));
}

QString TSearchTabs::TabCaption(const TSearch& aSearch) const {
    const int index = TabOfSearch(&aSearch);
    return index < 0 ? QString() : tcTabs->tabText(index);
}

void TSearchTabs::UpdateTabCaption(TSearch& aSearch, const QString& aName) {
    // The tab of aSearch (the selected one when the panels change its name).
    const int index = TabOfSearch(&aSearch);
    // The name is trimmed. "  Cars " gives "Cars", and a name of only spaces gives kUntitled.
    const QString caption = aName.trimmed().isEmpty() ? kUntitled : aName.trimmed();
    if (index >= 0) {
        tcTabs->setTabText(index, caption);
        tcTabs->setTabToolTip(index, TabToolTip(caption, TabData(*tcTabs, index).Error));
        rcbSearches->setItemText(index, caption);
    }
    RefreshSearchesComboText();
}

void TSearchTabs::SaveTabsOrderToSearches() {
    // The stored order is what the next start sorts the list by; the list itself keeps every
    // search (it owns them), so no handler that runs meanwhile ever sees it empty.
    for (int i = 0; i < tcTabs->count(); ++i) {
        // The tab's index becomes the search's order. Tabs whose search is gone are skipped.
        if (const std::shared_ptr<TSearch> search = SearchOfTab(i)) {
            search->SetOrder(i);
        }
    }
}

// ---- Animation

void TSearchTabs::StartAnimation() {
    // Starting twice does nothing; the thread runs until StopAnimation.
    if (!fTimerAnimate->Started()) {
        fTimerAnimate->Start();
    }
}

void TSearchTabs::StopAnimation() {
    if (fTimerAnimate && fTimerAnimate->Started()) {
        // Asks the thread to end, then waits for it.
        fTimerAnimate->Terminate();
        fTimerAnimate->WaitFor();
    }
}

bool TSearchTabs::AnimationRunning() const {
    return fTimerAnimate->Started() && !fTimerAnimate->Finished();
}

void TSearchTabs::timerAnimateTimer() {
    // A tick that comes after Terminate does nothing.
    if (fTimerAnimate->Terminated()) {
        return;
    }
    // The tabs are copied under their lock and the searches read with no lock held: a search's
    // state takes the search's own lock, which the window thread may hold for a while, and a thread
    // that holds one lock never waits for a search's.
    std::vector<std::weak_ptr<TSearch>> tabs;
    {
        const TVLock tabsLock(fTabsCriticalSection);
        tabs = fTabSearches;
    }
    std::vector<TAnimatedTab> snapshot;
    snapshot.reserve(tabs.size());
    bool anyNew = false;
    for (const std::weak_ptr<TSearch>& weak : tabs) {
        if (const std::shared_ptr<TSearch> search = weak.lock()) {
            const bool newResults = search->NewResultsAvailable().Available;
            anyNew = anyNew || newResults;
            // The raw pointer serves only as a key for FindTab; no one follows it to the search.
            snapshot.emplace_back(search.get(), newResults, search->Searching());
        }
    }
    // The data lock is held over the whole rebuild, so the UI thread never reads a half-filled
    // snapshot.
    const TVLock dataLock(fAnimateData.CriticalSection());
    fAnimateData.Clear();
    for (const TAnimatedTab& tab : snapshot) {
        fAnimateData.Add(tab);
    }
    fAnimateData.SetNewResultsAvailable(anyNew);
}

void TSearchTabs::TimerAnimateSynchTimer() {
    try {
        // The UI thread never waits for the animation thread. While that thread holds the tabs
        // lock, this tick leaves the pictures as they are.
        if (fTabsCriticalSection.TryAcquire()) {
            // Takes over the lock that TryAcquire already holds and releases it at the end of the
            // block.
            const TVLock tabsLock(fTabsCriticalSection, std::adopt_lock);
            const TVLock dataLock(fAnimateData.CriticalSection());
            for (int i = 0; i < tcTabs->count(); ++i) {
                const TAnimatedTab* entry = fAnimateData.FindTab(SearchOfTab(i).get());
                if (entry == nullptr) {
                    // A tab added after the thread's last tick: the next tick has it.
                    return;
                }
                const int image = TabImage(i);
                // New results win over searching. A searching tab moves one frame on, and any
                // image at or past the last frame wraps to frame 0. Otherwise the tab goes idle.
                if (entry->fNewResultsAvailable) {
                    SetTabImage(i, kImageNewResults);
                } else if (entry->fSearching) {
                    SetTabImage(i, image < kFrameCount - 1 ? image + 1 : 0);
                } else {
                    SetTabImage(i, kImageIdle);
                }
            }
        }
        // The flag comes from the latest snapshot and is sent on every tick, even one that skipped
        // the pictures.
        fHost.ShowNewResultsSignal(fAnimateData.NewResultsAvailable());
    } catch (...) {
        // Errors are only logged, so the timer keeps ticking.
        Logger().Debug(QStringLiteral("The tab pictures: ") + CurrentExceptionMessage());
    }
}
