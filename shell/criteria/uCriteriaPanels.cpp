/*
 * Builds the collapsible search-criteria pane and keeps it in step with one search at a time.
 * SetSearch binds a search, held weakly so a freed one is not touched, and FillControls copies it
 * into the sections. A 300 ms timer copies the sections back through FillSearch under the search's
 * lock. Tree ticks run through ToggleNode, whose tri-state rule also refreshes the offered
 * options. The pane collapses to a strip of shortcut tabs through a deferred call to
 * CriteriaHideShowNow. fSearchChanging suppresses hints and option balloons while controls are
 * filled or cleared.
 */
#include "uCriteriaPanels.h"

#include "uAdTextUtils.h"
#include "uBaseSiteSearch.h"
#include "uCriteriaControls.h"
#include "uCriteriaSection.h"
#include "uFastBaloonHints.h"
#include "uLocationsTree.h"
#include "uLogger.h"
#include "uPlace.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSearchOptions.h"
#include "uSearchOptionsGrid.h"
#include "uSession.h"
#include "uSettings.h"
#include "uSiteOptionsTable.h"
#include "uSitesList.h"
#include "uSynchronizator.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

namespace {

const QString kHeaderCaption = QStringLiteral("   Search settings");
const QString kIgnoredSuffix = QStringLiteral(" results will be ignored due to deletion");
// Pane widths in pixels: the default expanded width, and the fixed width of the collapsed strip,
// which is also the pane's minimum.
constexpr int kExpandedWidth = 317;
constexpr int kCollapsedWidth = 34;

} // namespace

// Reload captures the session by reference, so the session must outlive every copy of these
// services. LoadReferenceData calls Reload to fetch data that was missing.
TCriteriaServices TCriteriaServices::FromSession(TSession& aSession, TFastBaloonHints* aHints) {
    TCriteriaServices services;
    services.Places = aSession.Places();
    services.Categories = aSession.Categories();
    services.ZIPCodes = aSession.ZIPCodes();
    services.SearchOptions = aSession.SearchOptions();
    services.Settings = &aSession.Settings();
    services.Hints = aHints;
    services.Reload = [&aSession, aHints] { return FromSession(aSession, aHints); };
    return services;
}

// ---------------------------------------------------------------------------------------------
// Building the pane

TCriteriaPanels::TCriteriaPanels(TCriteriaServices aServices, QWidget* aParent)
    : QWidget(aParent)
    , fServices(aServices) {
    setObjectName(QStringLiteral("pnlCriteria"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    BuildHeader();
    layout->addWidget(fPnlHeader);
    layout->addWidget(fPnlReadOnly);
    layout->addWidget(fPnlIgnored);

    auto* middle = new QWidget(this);
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    // The strip stands in for the sections while the pane is collapsed. Its five tabs follow the
    // order of bySlot in CriteriaHideShowNow, and index -1 means no tab is chosen.
    fShortcutStrip = new QTabBar(middle);
    fShortcutStrip->setObjectName(QStringLiteral("tsCriteriaShortcuts"));
    fShortcutStrip->setShape(QTabBar::RoundedWest);
    for (const char* caption : {" Keywords ", " Locations ", " Categories ", " More Options ", " Misc "}) {
        fShortcutStrip->addTab(QString::fromLatin1(caption));
    }
    fShortcutStrip->setCurrentIndex(-1);
    fShortcutStrip->hide();
    // A click records the tab and then toggles the pane. The strip is shown only while collapsed,
    // so the click expands the pane and the recorded index picks the section to open.
    connect(fShortcutStrip, &QTabBar::tabBarClicked, this, [this](int aIndex) {
        fShortcutStrip->setCurrentIndex(aIndex);
        OnCriteriaHideShow();
    });
    middleLayout->addWidget(fShortcutStrip, 0, Qt::AlignTop);

    fScroll = new QScrollArea(middle);
    fScroll->setObjectName(QStringLiteral("cpgCriteria"));
    fScroll->setWidgetResizable(true);
    fScroll->setFrameShape(QFrame::NoFrame);
    fScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // fGroupHost holds the sections in a vertical layout. AddSection appends to it, so the calls
    // below fix the sections' order.
    fGroupHost = new QWidget(fScroll);
    auto* groupLayout = new QVBoxLayout(fGroupHost);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    groupLayout->setSpacing(3);
    fScroll->setWidget(fGroupHost);
    middleLayout->addWidget(fScroll, 1);
    layout->addWidget(middle, 1);

    fKeywords = new TKeywordsSection(*this);
    AddSection(csKeywords, QStringLiteral("Keywords"), QStringLiteral("cpKeywords"), fKeywords);
    fLocations = new TLocationsSection(*this);
    AddSection(csLocations, QStringLiteral("Locations"), QStringLiteral("cpLocations"), fLocations);
    fCategories = new TCategoriesSection(*this);
    AddSection(csCategories, QStringLiteral("Categories"), QStringLiteral("cpCategories"), fCategories);
    fMoreOptions = new TMoreOptionsSection;
    AddSection(csMoreOptions, QStringLiteral("More Options"), QStringLiteral("cpMoreOptions"), fMoreOptions);
    fMisc = new TMiscSection(*this);
    AddSection(csMisc, QStringLiteral("Misc"), QStringLiteral("cpMisc"), fMisc);
    fWebsites = new TWebsitesSection(*this);
    AddSection(csWebsites, QStringLiteral("Websites to search"), QStringLiteral("cpWebsites"), fWebsites);
    // The stretch after the last section keeps the sections packed at the top.
    groupLayout->addStretch(1);
    for (auto& [id, section] : fSections) {
        // The id is copied out because a structured binding cannot be captured by a lambda before
        // C++20.
        const TSectionId sectionId = id;
        connect(section, &TCriteriaSection::Expanded, this,
                [this, sectionId] { SectionExpanded(sectionId); });
    }
    // At start only the keywords and the sites are open, as the accordion leaves them.
    for (auto& [id, section] : fSections) {
        section->SetExpanded(id == csKeywords || id == csWebsites);
    }

    BuildFooter();
    layout->addWidget(fPnlFooter);

    fActClearAllFields = new QAction(QStringLiteral("Clear all fields"), this);
    fActClearAllFields->setObjectName(QStringLiteral("actClearAllFields"));
    connect(fActClearAllFields, &QAction::triggered, this, [this] { ClearAllFields(); });

    fTimerFillSearch = new QTimer(this);
    fTimerFillSearch->setObjectName(QStringLiteral("TimerFillSearch"));
    fTimerFillSearch->setInterval(300);
    connect(fTimerFillSearch, &QTimer::timeout, this, [this] { TimerFillSearchTimer(); });
    // Starts at once and runs for the life of the pane; TimerFillSearchTimer stops it when the
    // application is closing.
    fTimerFillSearch->start();

    LoadReferenceData();
    // The sites list is filled before it is measured below.
    fWebsites->Fill(nullptr);
    // Tall enough for every site, so only the pane scrolls.
    TSitesListView* sites = fWebsites->SitesList();
    // Row height times row count, plus both frames and a small margin. For example, 30 rows of 20
    // pixels with a 1-pixel frame give 600 + 2 + 4 = 606.
    sites->setFixedHeight(sites->sizeHintForRow(0) * sites->count() + 2 * sites->frameWidth() + 4);
    // With no search bound, the sections and the footer start disabled.
    SetSearch(nullptr);
    setMinimumWidth(kCollapsedWidth);
    resize(kExpandedWidth, 700);
}

TCriteriaPanels::~TCriteriaPanels() {
    // The search's container must not call back into a pane that is gone.
    if (const TSearchPtr search = fSearchRef.lock()) {
        const TVLock lock(search->CriticalSection());
        search->PropertyContainer().SetValueListEditor(nullptr);
        search->PropertyContainer().SetOnFillWithProperties(nullptr);
    }
}

void TCriteriaPanels::BuildHeader() {
    fPnlHeader = new QFrame(this);
    fPnlHeader->setObjectName(QStringLiteral("pnlCriteriaHeader"));
    fPnlHeader->setFrameShape(QFrame::StyledPanel);
    fPnlHeader->setStyleSheet(QStringLiteral(
        "QFrame#pnlCriteriaHeader { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5b84b1,"
        " stop:1 #3d6591); border: 1px solid #2f5279; }"
        "QLabel { color: white; font-weight: bold; }"));
    auto* layout = new QHBoxLayout(fPnlHeader);
    layout->setContentsMargins(2, 2, 2, 2);
    fLblHeader = new QLabel(kHeaderCaption, fPnlHeader);
    fLblHeader->setObjectName(QStringLiteral("lblCriteriaHeader"));
    layout->addWidget(fLblHeader, 1);
    fBtnCollapse = new QToolButton(fPnlHeader);
    fBtnCollapse->setObjectName(QStringLiteral("btnCriteriaHideShow"));
    fBtnCollapse->setToolTip(QStringLiteral("Collapse/Expand the settings pane"));
    fBtnCollapse->setArrowType(Qt::LeftArrow);
    fBtnCollapse->setAutoRaise(true);
    connect(fBtnCollapse, &QToolButton::clicked, this, [this] { OnCriteriaHideShow(); });
    layout->addWidget(fBtnCollapse);

    fPnlReadOnly = new QFrame(this);
    fPnlReadOnly->setObjectName(QStringLiteral("pnlCantChangeWhileSearching"));
    fPnlReadOnly->setFrameShape(QFrame::StyledPanel);
    fPnlReadOnly->setStyleSheet(
        QStringLiteral("QFrame#pnlCantChangeWhileSearching { background: #fff4c2; }"));
    auto* readOnlyLayout = new QVBoxLayout(fPnlReadOnly);
    fLblReadOnly = new QLabel(QStringLiteral("Settings can not be changed while searching."), fPnlReadOnly);
    fLblReadOnly->setWordWrap(true);
    fLblReadOnly->setAlignment(Qt::AlignCenter);
    readOnlyLayout->addWidget(fLblReadOnly);
    fPnlReadOnly->hide();

    fPnlIgnored = new QFrame(this);
    fPnlIgnored->setObjectName(QStringLiteral("pnlIgnoredResults"));
    fPnlIgnored->setFrameShape(QFrame::StyledPanel);
    auto* ignoredLayout = new QHBoxLayout(fPnlIgnored);
    ignoredLayout->setContentsMargins(4, 2, 4, 2);
    fLblIgnored = new QLabel(fPnlIgnored);
    fLblIgnored->setObjectName(QStringLiteral("lblIgnoredResults"));
    fLblIgnored->setWordWrap(true);
    ignoredLayout->addWidget(fLblIgnored, 1);
    fBtnRemoveIgnoreRule = new QPushButton(QStringLiteral("Remove ignore rule"), fPnlIgnored);
    fBtnRemoveIgnoreRule->setObjectName(QStringLiteral("btnRemoveIgnoreRule"));
    // Acts only when there is a current search and a handler is set.
    connect(fBtnRemoveIgnoreRule, &QPushButton::clicked, this, [this] {
        if (CurrentSearch() != nullptr && OnRemoveIgnoreRule) {
            OnRemoveIgnoreRule(*fSearch);
        }
    });
    ignoredLayout->addWidget(fBtnRemoveIgnoreRule);
    fPnlIgnored->hide();
}

void TCriteriaPanels::AddSection(TSectionId aId, const QString& aCaption, const QString& aName,
                                 QWidget* aBody) {
    // Each body is wrapped in a collapsible TCriteriaSection and recorded in fSections under its
    // id.
    auto* section = new TCriteriaSection(aCaption, aBody, fGroupHost);
    section->setObjectName(aName);
    fSections[aId] = section;
    fGroupHost->layout()->addWidget(section);
}

void TCriteriaPanels::BuildFooter() {
    fPnlFooter = new QFrame(this);
    fPnlFooter->setObjectName(QStringLiteral("pnlCriteriaFooter"));
    fPnlFooter->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(fPnlFooter);
    layout->setContentsMargins(4, 4, 4, 4);
    fCbClearOldResults = MakeCheckBox(QStringLiteral("cbClearResultsBeforeSearching"),
                                      QStringLiteral("Clear results before searching"), fPnlFooter);
    layout->addWidget(fCbClearOldResults, 1);
    fBtnStartSearch = new QPushButton(QStringLiteral("Start search"), fPnlFooter);
    fBtnStartSearch->setObjectName(QStringLiteral("btnStartSearch"));
    fBtnStartSearch->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    fBtnStartSearch->setMinimumHeight(30);
    QFont bold = fBtnStartSearch->font();
    bold.setBold(true);
    fBtnStartSearch->setFont(bold);
    // The tag is 0 while idle and 1 while searching, matching what SetSearchingState sets.
    fBtnStartSearch->setProperty("tag", 0);
    layout->addWidget(fBtnStartSearch);
}

// ---------------------------------------------------------------------------------------------
// Search <-> panels

void TCriteriaPanels::LoadReferenceData() {
    // If any of the four reference sources is missing and Reload is set, all services are fetched
    // afresh from the session.
    const bool missing = fServices.Places == nullptr || fServices.Categories == nullptr ||
                         fServices.ZIPCodes == nullptr || fServices.SearchOptions == nullptr;
    if (missing && fServices.Reload) {
        fServices = fServices.Reload();
    }
    // Trees are filled only while they are empty, so repeated calls do not add nodes twice.
    if (fServices.Places != nullptr && LocationsTree()->topLevelItemCount() == 0) {
        FillLocationsTreeView(*LocationsTree(), fServices.Places->Countries(), {});
    }
    if (fServices.Categories != nullptr && CategoriesTree()->topLevelItemCount() == 0) {
        FillLocationsTreeView(*CategoriesTree(), fServices.Categories->MainCategories(), {});
    }
}

void TCriteriaPanels::SetSearch(TSearch* aSearch, bool aLoadingTabs) {
    // Reference data may have been missing when the pane was built, so loading is tried again on
    // each bind.
    if (aSearch != nullptr) {
        LoadReferenceData();
    }
    // A different previous search that still exists loses its editor and fill callback under its
    // own lock, so it no longer calls into this pane. Rebinding the same search keeps them.
    if (const TSearchPtr previous = fSearchRef.lock(); previous && previous.get() != aSearch) {
        const TVLock lock(previous->CriticalSection());
        previous->PropertyContainer().SetValueListEditor(nullptr);
        previous->PropertyContainer().SetOnFillWithProperties(nullptr);
    }
    fLocations->DropExpiredHashes();
    fSearch = aSearch;
    // Held weakly alongside the raw pointer, so the destructor and the next SetSearch can tell
    // whether the search still exists.
    fSearchRef = aSearch != nullptr ? aSearch->weak_from_this() : std::weak_ptr<TSearch>();
    if (aSearch != nullptr) {
        fGroupHost->setEnabled(true);
        fPnlFooter->setEnabled(true);
        FillControls(*aSearch, aLoadingTabs);
        return;
    }
    // With no search, everything is cleared while fSearchChanging is set, so clearing raises no
    // hints or option balloons.
    fSearchChanging = true;
    OptionsGrid()->SetSearch(nullptr);
    OptionsGrid()->ClearRows();
    fKeywords->Clear();
    fCategories->Clear();
    fLocations->Clear();
    fWebsites->Fill(nullptr);
    fGroupHost->setEnabled(false);
    fPnlFooter->setEnabled(false);
    UpdateIgnoredResultsPanel(nullptr);
    fSearchChanging = false;
    UpdateControlStates();
}

void TCriteriaPanels::FillControls(TSearch& aSearch, bool aLoadingTabs) {
    Q_UNUSED(aLoadingTabs) // the favourites view and the results list are the window's
    fSearchChanging = true;
    // If the search is not the bound one, SetSearch binds it and calls back here, where this check
    // then passes.
    if (fSearch != &aSearch) {
        SetSearch(&aSearch, aLoadingTabs);
        return;
    }
    OptionsGrid()->SetSearch(&aSearch);
    fKeywords->Fill(aSearch);
    fLocations->Fill(aSearch);
    fMisc->Fill(aSearch);
    fCategories->Fill(aSearch);

    {
        const TVLock lock(aSearch.CriticalSection());
        // The container calls FillProperties to build its option rows and shows them in the
        // options grid. Both hooks are set under the search's lock.
        aSearch.PropertyContainer().SetOnFillWithProperties(
            [this](TPropertyContainer& aContainer) { FillProperties(aContainer); });
        aSearch.PropertyContainer().SetValueListEditor(OptionsGrid());
    }

    bool hasLocations = false;
    bool hasCategories = false;
    // Run for its side effect on fHasSelectedLocationsAndCategories; the out values are not used
    // here.
    CheckLocationsAndCategories(&aSearch, hasLocations, hasCategories);
    {
        const TVLock lock(aSearch.CriticalSection());
        UpdateIgnoredResultsPanel(&aSearch);
    }

    // Filling the sites list can tick sites, which calls SiteTicked. Rendering is held off during
    // the fill and done once afterwards.
    fCanRenderCustomOptions = false;
    fWebsites->Fill(&aSearch);
    fCanRenderCustomOptions = true;
    RenderCustomOptions(&aSearch);

    SetSearchingState(aSearch.Searching());
    fCbClearOldResults->setChecked(aSearch.ClearOldResults());

    fSearchChanging = false;
    UpdateControlStates();
    ShowStartHints();
}

void TCriteriaPanels::FillSearch(TSearch* aSearch, bool aStoreTrees) {
    if (aSearch == nullptr) {
        return;
    }
    // FillSearch takes the lock itself, so a caller that already holds it, as the timer does,
    // takes it twice on one thread.
    const TVLock lock(aSearch->CriticalSection());
    fKeywords->Store(*aSearch);
    fLocations->Store(*aSearch, aStoreTrees);
    // The category tree is stored only when asked. ToggleNode passes true and the timer passes
    // false, so a timer tick writes every other section.
    if (aStoreTrees) {
        fCategories->Store(*aSearch);
    }
    fMisc->Store(*aSearch);
    const QString trimmed = aSearch->Name().trimmed();
    // The tab caption is updated only when a handler exists and, where the current caption can be
    // read, it differs from the trimmed name.
    if (OnUpdateTabCaption && (!OnTabCaption || OnTabCaption(*aSearch) != trimmed)) {
        OnUpdateTabCaption(*aSearch, trimmed);
    }
    fWebsites->Store(*aSearch);
    aSearch->SetClearOldResults(fCbClearOldResults->isChecked());
}

void TCriteriaPanels::TimerFillSearchTimer() {
    // Once the application is closing, the timer stops for good.
    if (QCoreApplication::closingDown()) {
        fTimerFillSearch->stop();
        return;
    }
    TSearch* const search = CurrentSearch();
    // A worker that holds the search (a script run over its results) must not freeze the window,
    // whose busy dialog offers the stop: this tick is skipped, a later one copies.
    if (search != nullptr && !search->CriticalSection().TryAcquire()) {
        return;
    }
    std::optional<TVLock> held;
    if (search != nullptr) {
        // The lock taken by TryAcquire is adopted, so it is released on every way out, a thrown
        // error included.
        held.emplace(search->CriticalSection(), std::adopt_lock);
    }
    try {
        FillSearch(search, false);
        // Clearing after a success lets a repeat of an earlier error be logged again.
        fFillSearchError.clear();
    } catch (...) {
        // The next tick tries again; the log gets each failure once, not three times a second.
        const QString error = CurrentExceptionMessage();
        if (error != fFillSearchError) {
            fFillSearchError = error;
            Logger().Error(QStringLiteral("The search panels could not be copied into the search: ") + error);
        }
    }
}

bool TCriteriaPanels::CheckLocationsAndCategories(TSearch* aSearch, bool& aHasLocations,
                                                  bool& aHasCategories) {
    aHasLocations = false;
    aHasCategories = false;
    fHasSelectedLocationsAndCategories = false;
    // Locations count as chosen when any node is ticked or the ZIP code is not blank. The result
    // is true only when both locations and categories are chosen.
    aHasLocations =
        AnyNodeSelected(*LocationsTree()) || (aSearch != nullptr && !aSearch->ZIPCode().trimmed().isEmpty());
    aHasCategories = AnyNodeSelected(*CategoriesTree());
    fHasSelectedLocationsAndCategories = aHasLocations && aHasCategories;
    return fHasSelectedLocationsAndCategories;
}

// ---------------------------------------------------------------------------------------------
// Trees

// The tri-state toggle: an unticked node becomes ticked, a ticked or partly ticked one unticked,
// optionally with everything below it; then each ancestor takes the state its children agree on, or
// partly ticked, up to the first one that does not change. Changed nodes are mirrored into aHash.
void TCriteriaPanels::ToggleNode(QTreeWidgetItem* aNode, bool aStoreSearch, bool aPropagateToChildren,
                                 bool aOnlyIfUnticked, TLocationStateHash* aHash) {
    // Nothing happens for a null node, or when aOnlyIfUnticked is set and the node is already
    // ticked or partly ticked.
    if (aNode == nullptr || (aOnlyIfUnticked && NodeState(aNode) != tcsUnticked)) {
        return;
    }
    std::vector<QTreeWidgetItem*> changed;
    const bool ticking = NodeState(aNode) == tcsUnticked;
    const TTreeCheckState target = ticking ? tcsTicked : tcsUnticked;
    SetNodeState(aNode, target);
    changed.push_back(aNode);
    if (aPropagateToChildren) {
        // Every descendant is visited, even below a child that already had the target state,
        // because its own children may differ. Only the nodes that changed are recorded.
        std::function<void(QTreeWidgetItem*)> down = [&](QTreeWidgetItem* aParent) {
            for (int i = 0; i < aParent->childCount(); ++i) {
                QTreeWidgetItem* child = aParent->child(i);
                if (NodeState(child) != target) {
                    SetNodeState(child, target);
                    changed.push_back(child);
                }
                down(child);
            }
        };
        down(aNode);
    }
    // Example: a parent has children A ticked and B and C unticked. Ticking B leaves C unticked,
    // so the parent becomes partly ticked; ticking C then makes all three ticked, and the parent
    // becomes ticked. The walk stops at the first ancestor whose state stays the same, since
    // nothing above it can change.
    for (QTreeWidgetItem* parent = aNode->parent(); parent != nullptr; parent = parent->parent()) {
        bool others = false;
        for (int i = 0; i < parent->childCount(); ++i) {
            const TTreeCheckState state = NodeState(parent->child(i));
            others = others || (ticking ? state != tcsTicked : state != tcsUnticked);
        }
        const TTreeCheckState state = others ? tcsPartlyTicked : target;
        if (NodeState(parent) == state) {
            break;
        }
        SetNodeState(parent, state);
        changed.push_back(parent);
    }
    if (aHash != nullptr) {
        for (QTreeWidgetItem* node : changed) {
            const TTreeCheckState state = NodeState(node);
            // States ordered below tcsTicked are removed from aHash; the rest are stored with
            // their state.
            if (state < tcsTicked) {
                aHash->remove(NodePlace(node));
            } else {
                aHash->insert(NodePlace(node), state);
            }
        }
    }
    // Storing recomputes the selection flags and writes the search, category tree included.
    if (aStoreSearch) {
        bool hasLocations = false;
        bool hasCategories = false;
        CheckLocationsAndCategories(CurrentSearch(), hasLocations, hasCategories);
        FillSearch(CurrentSearch(), true);
    }
    // A change in the categories tree changes which options are offered, so they are rendered
    // again unless a search is being switched. Other trees only refresh the start hints.
    if (aNode->treeWidget() == CategoriesTree()) {
        if (!fSearchChanging) {
            RefreshCustomOptionsAndHints();
            CategoriesTree()->setFocus();
        }
    } else {
        ShowStartHints();
    }
}

// ---------------------------------------------------------------------------------------------
// Options

void TCriteriaPanels::RenderCustomOptions(TSearch* aSearch) {
    if (aSearch == nullptr) {
        return;
    }
    {
        const TVLock lock(aSearch->CriticalSection());
        // Rendered only while an editor is attached; FillControls attaches it and SetSearch
        // removes it.
        if (aSearch->PropertyContainer().ValueListEditor() != nullptr) {
            aSearch->PropertyContainer().Render();
        }
    }
    UpdateControlStates();
}

void TCriteriaPanels::RefreshCustomOptionsAndHints() {
    RenderCustomOptions(CurrentSearch());
    ShowStartHints();
}

void TCriteriaPanels::FillProperties(TPropertyContainer& aContainer) {
    TOptionConditions conditions;
    QTreeWidget* categories = CategoriesTree();
    // Only top-level categories that are ticked or partly ticked add their option category to the
    // conditions.
    for (int i = 0; i < categories->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = categories->topLevelItem(i);
        if (NodeState(top) != tcsUnticked) {
            conditions.Categories |= OptionCategoryOfName(top->text(0));
        }
    }
    std::set<TSiteSearchEnum> sites;
    // Sites[i] records whether site i is ticked, and the ticked sites also go into a set used for
    // the file options.
    for (int i = 0; i < kSiteCount; ++i) {
        const auto site = static_cast<TSiteSearchEnum>(i);
        conditions.Sites[static_cast<std::size_t>(i)] = SitesList()->IsSiteChecked(site);
        if (conditions.Sites[static_cast<std::size_t>(i)]) {
            sites.insert(site);
        }
    }
    const QSet<QString> fileOptions = CollectFileOptionNames(CheckedTree(*categories), sites);
    const TFillPropertiesResult result =
        FillSearchProperties(aContainer, conditions, fServices.SearchOptions, fileOptions);
    // The new-options balloon, pointing at the More Options section, appears only when options
    // were offered, some are new, no search switch is in progress and a hint service exists.
    if (result.Offered && result.AnyNew && !fSearchChanging && fServices.Hints != nullptr) {
        fServices.Hints->ShowNewOptionsBalloon(fSections.at(csMoreOptions));
    }
}

bool TCriteriaPanels::AnySiteTicked() const {
    return SitesList()->AnySiteTicked();
}

void TCriteriaPanels::SiteTicked() {
    // Held off while FillControls fills the sites list.
    if (fCanRenderCustomOptions) {
        RenderCustomOptions(CurrentSearch());
    }
}

// ---------------------------------------------------------------------------------------------
// The pane

void TCriteriaPanels::SectionExpanded(TSectionId aSection) {
    // Accordion rule: every other section closes except the websites, which stay open. Signals are
    // blocked so closing a section raises no Expanded.
    for (auto& [id, section] : fSections) {
        if (id != aSection && id != csWebsites) {
            const QSignalBlocker quiet(section);
            section->SetExpanded(false);
        }
    }
    // The pane scrolls back to the top, and the opened section's main control takes the focus.
    fScroll->verticalScrollBar()->setValue(0);
    switch (aSection) {
    case csCategories:
        CategoriesTree()->setFocus();
        break;
    case csMoreOptions:
        OptionsGrid()->setFocus();
        break;
    case csLocations:
        fLocations->FocusTree();
        break;
    default:
        break;
    }
}

void TCriteriaPanels::ExpandSection(TSectionId aSection) {
    TCriteriaSection* section = fSections.at(aSection);
    // A section that is already open still gets the accordion step and the focus.
    if (section->IsExpanded()) {
        SectionExpanded(aSection);
    } else {
        section->SetExpanded(true);
    }
}

bool TCriteriaPanels::IsSectionExpanded(TSectionId aSection) const {
    return fSections.at(aSection)->IsExpanded();
}

QWidget* TCriteriaPanels::SectionWidget(TSectionId aSection) const {
    return fSections.at(aSection);
}

void TCriteriaPanels::OnCriteriaHideShow() {
    // The toggle runs later through Synch. The guard turns the call into nothing if the pane has
    // been destroyed in the meantime.
    QPointer<TCriteriaPanels> guard(this);
    Synch().SynchronizeNonBlocking(
        QStringLiteral("TformMain.OnCriteriaHideShow"),
        [guard](const QString&) {
            if (guard) {
                guard->CriteriaHideShowNow();
            }
        },
        QString(), 0, true, true, false, false);
}

void TCriteriaPanels::CriteriaHideShowNow() {
    setUpdatesEnabled(false);
    // A non-zero fCollapsedWidth means the pane is collapsed and holds its width from before
    // collapsing.
    if (fCollapsedWidth != 0) {
        // A width under 50 falls back to the default, so a pane collapsed at 34 pixels reopens at
        // 317.
        const int width = fCollapsedWidth < 50 ? kExpandedWidth : fCollapsedWidth;
        // Undoes the fixed width set when collapsing.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        resize(width, height());
        if (OnPaneWidth) {
            OnPaneWidth(width);
        }
        fCollapsedWidth = 0;
        fBtnCollapse->setArrowType(Qt::LeftArrow);
        fLblHeader->setText(kHeaderCaption);
        fPnlFooter->show();
        // While the read-only notice shows, it replaces the sections, so the scroll area and the
        // strip are left to SetReadOnlyNoticeVisible.
        if (fPnlReadOnly->isHidden()) {
            fShortcutStrip->hide();
            fScroll->show();
            static const TSectionId bySlot[] = {csKeywords, csLocations, csCategories, csMoreOptions, csMisc};
            // The tab clicked on the strip picks the section to open. An index of -1 opens none,
            // and the websites section always reopens.
            const int slot = fShortcutStrip->currentIndex();
            if (slot >= 0 && slot < 5) {
                ExpandSection(bySlot[slot]);
            }
            fSections.at(csWebsites)->SetExpanded(true);
            fShortcutStrip->setCurrentIndex(-1);
        }
    } else {
        // At least 1, so the value still marks the pane collapsed even if its width was 0.
        fCollapsedWidth = qMax(1, width());
        setFixedWidth(kCollapsedWidth);
        if (OnPaneWidth) {
            OnPaneWidth(kCollapsedWidth);
        }
        fBtnCollapse->setArrowType(Qt::RightArrow);
        fLblHeader->clear();
        fScroll->hide();
        fPnlFooter->hide();
        if (fPnlReadOnly->isHidden()) {
            // Signals are blocked while the selection is cleared. The strip then appears only if
            // the read-only notice is hidden.
            const QSignalBlocker quiet(fShortcutStrip);
            fShortcutStrip->setCurrentIndex(-1);
            fShortcutStrip->show();
        }
    }
    // The notice text is hidden while collapsed, and the collapsed state is saved to the settings
    // at once.
    fLblReadOnly->setVisible(!IsCollapsed());
    if (fServices.Settings != nullptr) {
        fServices.Settings->SetCriteriaHidden(IsCollapsed());
        fServices.Settings->SaveSettings();
    }
    setUpdatesEnabled(true);
    // The ignored-results bar depends on the collapsed state, so it is redone under the search's
    // lock.
    if (CurrentSearch() != nullptr) {
        const TVLock lock(fSearch->CriticalSection());
        UpdateIgnoredResultsPanel(CurrentSearch());
    }
}

void TCriteriaPanels::ApplyCriteriaHidden(bool aHidden) {
    // CriteriaHideShowNow flips the state, so it is called only when the wanted state differs.
    if (aHidden != IsCollapsed()) {
        CriteriaHideShowNow();
    }
}

void TCriteriaPanels::UpdateIgnoredResultsPanel(TSearch* aSearch) {
    // Callers passing a search hold its lock. The bar shows only when the pane is expanded and at
    // least one result was deleted; a count of 3 gives "3 results will be ignored due to
    // deletion".
    const int count = aSearch != nullptr ? aSearch->DeletedResults().Count() : 0;
    fPnlIgnored->setVisible(!IsCollapsed() && aSearch != nullptr && count > 0);
    fLblIgnored->setText(QString::number(count) + kIgnoredSuffix);
}

void TCriteriaPanels::ClearAllFields() {
    fKeywords->ClearFields();
    fLocations->ClearFields();
    fCategories->Clear();
    // Clears the remembered location tick states of the current search, if it has such a hash.
    if (TLocationStateHash* hash = LocationsTreeHash(CurrentSearch())) {
        hash->clear();
    }
    RefreshCustomOptionsAndHints();
    bool hasLocations = false;
    bool hasCategories = false;
    // Recomputes the selection flag after the clear.
    CheckLocationsAndCategories(CurrentSearch(), hasLocations, hasCategories);
}

void TCriteriaPanels::SetReadOnlyNoticeVisible(bool aVisible) {
    fPnlReadOnly->setVisible(aVisible);
    // The notice takes the place of the sections, and the strip comes back only while the pane is
    // collapsed.
    fScroll->setVisible(!aVisible && !IsCollapsed());
    if (aVisible) {
        fShortcutStrip->hide();
    } else if (IsCollapsed()) {
        fShortcutStrip->show();
    }
}

void TCriteriaPanels::SetSearchingState(bool aSearching) {
    fBtnStartSearch->setText(aSearching ? QStringLiteral("Stop search") : QStringLiteral("Start search"));
    fBtnStartSearch->setIcon(style()->standardIcon(aSearching ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    fBtnStartSearch->setProperty("tag", aSearching ? 1 : 0);
}

void TCriteriaPanels::UpdateControlStates() {
    fMisc->UpdateControlStates();
    fMoreOptions->UpdateControlStates();
}

void TCriteriaPanels::ShowStartHints() {
    // Hints wait until a fill or clear has finished.
    if (!fSearchChanging && OnShowStartHints) {
        OnShowStartHints();
    }
}
