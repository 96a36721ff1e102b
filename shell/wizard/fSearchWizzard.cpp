/*
 * Provides a three-page modal wizard that creates or edits a search campaign (TSearch). Execute
 * picks or makes the search and fills the pages from it via LoadFromSearch, holding the search's
 * lock. It then runs the dialog and, on Finish, writes every field back through SaveToSearch; on
 * cancel a newly made search is dropped. Pages change only through the Previous, Next and Finish
 * buttons, with ValidatePage requiring ticked locations and categories, and a 200 ms timer running
 * TimerTimer keeps the step list, buttons and date pickers in step. The location and category
 * trees hold tri-state ticks kept consistent by ToggleNode, and the two helper windows are made on
 * first use and reused.
 */
#include "fSearchWizzard.h"

#include "fChooseSearch.h"
#include "fKeywordPatterns.h"
#include "uAdTextUtils.h"
#include "uBaseSiteSearch.h"
#include "uCriteriaPanels.h"
#include "uLocationsTree.h"
#include "uPlace.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSettings.h"
#include "uSitesList.h"
#include "uUiHooks.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The form's light blue ($FFD2B0 as the window system writes it).
const QColor kFormColor(0xb0, 0xd2, 0xff);

QCheckBox* NewCheckBox(const QString& aName, const QString& aCaption, QWidget* aParent) {
    auto* box = new QCheckBox(aCaption, aParent);
    box->setObjectName(aName);
    return box;
}

// The header is hidden because each tree has one column of place or category names.
QTreeWidget* NewTree(const QString& aName, QWidget* aParent) {
    auto* tree = new QTreeWidget(aParent);
    tree->setObjectName(aName);
    tree->setHeaderHidden(true);
    tree->setMinimumHeight(220);
    return tree;
}

// A partly ticked child counts as both ticked and unticked. Example: children ticked and unticked
// give partly ticked; all ticked give ticked; none ticked give unticked. A node with no children
// gives ticked.
TTreeCheckState StateFromChildren(const QTreeWidgetItem* aNode) {
    bool anyTicked = false;
    bool anyUnticked = false;
    for (int i = 0; i < aNode->childCount(); ++i) {
        const TTreeCheckState state = NodeState(aNode->child(i));
        anyTicked = anyTicked || state != tcsUnticked;
        anyUnticked = anyUnticked || state != tcsTicked;
    }
    if (!anyUnticked) {
        return tcsTicked;
    }
    return anyTicked ? tcsPartlyTicked : tcsUnticked;
}

// Recursively sets the same state on the node and all of its descendants.
void SetSubtreeState(QTreeWidgetItem* aNode, TTreeCheckState aState) {
    SetNodeState(aNode, aState);
    for (int i = 0; i < aNode->childCount(); ++i) {
        SetSubtreeState(aNode->child(i), aState);
    }
}
} // namespace

TformSearchWizzard::TformSearchWizzard(TSearchWizardServices aServices, QWidget* aParent)
    : QDialog(aParent)
    , fServices(std::move(aServices)) {
    setObjectName(QStringLiteral("formSearchWizzard"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette blue = palette();
    blue.setColor(QPalette::Window, kFormColor);
    setPalette(blue);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* steps = new QGroupBox(QStringLiteral("Steps"), this);
    auto* stepsLayout = new QVBoxLayout(steps);
    lbSteps = new QListWidget(steps);
    lbSteps->setObjectName(QStringLiteral("lbSteps"));
    lbSteps->setFocusPolicy(Qt::NoFocus);
    lbSteps->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse events pass through, so the list only mirrors the current page, which TimerTimer
    // selects.
    lbSteps->setAttribute(Qt::WA_TransparentForMouseEvents); // read-only
    lbSteps->setFixedWidth(190);
    stepsLayout->addWidget(lbSteps);
    row->addWidget(steps);
    pcPages = new QTabWidget(this);
    pcPages->setObjectName(QStringLiteral("pcPages"));
    pcPages->tabBar()->setAttribute(Qt::WA_TransparentForMouseEvents); // pages change by the buttons
    pcPages->setStyleSheet(QStringLiteral("QTabBar::tab { background: #b0d2ff; padding: 4px 14px; }"
                                          "QTabBar::tab:selected { background: #d7e8ff; }"));
    // ValidatePage, TimerTimer and the Previous handler compare tab indices with wpKeywords and
    // wpLocations, so the order of these tabs determines which page is checked.
    pcPages->addTab(BuildKeywordsPage(), QStringLiteral("Search Keywords"));
    pcPages->addTab(BuildLocationsPage(), QStringLiteral("Locations && Categories"));
    pcPages->addTab(BuildOptionsPage(), QStringLiteral("Search Options"));
    row->addWidget(pcPages, 1);
    layout->addLayout(row, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnPrevious = new QPushButton(QStringLiteral("Previous"), this);
    btnPrevious->setObjectName(QStringLiteral("btnPrevious"));
    btnNext = new QPushButton(QStringLiteral("Next"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    btnFinish = new QPushButton(QStringLiteral("Finish"), this);
    btnFinish->setObjectName(QStringLiteral("btnFinish"));
    for (QPushButton* button : {btnPrevious, btnNext, btnFinish}) {
        // With auto-default off, focus moving to Previous or Finish does not take Enter away from
        // Next.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(btnPrevious, &QPushButton::clicked, this, [this] {
        // On the first page Previous acts as Cancel and goes through reject(), which asks for
        // confirmation.
        if (pcPages->currentIndex() == wpKeywords) {
            reject();
        } else {
            pcPages->setCurrentIndex(pcPages->currentIndex() - 1);
            // Refreshes the button captions and the step list at once rather than on the next
            // timer tick.
            TimerTimer();
        }
    });
    connect(btnNext, &QPushButton::clicked, this, [this] {
        // Next validates only the page being left, with a message. On the last page nothing
        // happens, though TimerTimer also disables the button there.
        if (ValidatePage(pcPages->currentIndex(), true) && pcPages->currentIndex() < pcPages->count() - 1) {
            pcPages->setCurrentIndex(pcPages->currentIndex() + 1);
            TimerTimer();
        }
    });
    connect(btnFinish, &QPushButton::clicked, this, [this] {
        // -1 makes ValidatePage check locations and categories whichever page is shown, so Finish
        // works from any page.
        if (ValidatePage(-1, true)) {
            accept();
        }
    });
    fTimer = new QTimer(this);
    // The timer is started and stopped by Execute, so it polls only while the wizard is showing.
    fTimer->setInterval(200);
    connect(fTimer, &QTimer::timeout, this, &TformSearchWizzard::TimerTimer);
    resize(860, 600);
}

TformSearchWizzard::~TformSearchWizzard() = default;

QWidget* TformSearchWizzard::BuildKeywordsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Campaign name"), page));
    edtName = new QLineEdit(page);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setPlaceholderText(QStringLiteral("Enter a title for your search"));
    layout->addWidget(edtName);
    auto* keywords = new QGroupBox(QStringLiteral("Search keywords "), page);
    keywords->setObjectName(QStringLiteral("gbKeywords"));
    auto* keywordsLayout = new QVBoxLayout(keywords);
    auto* buttons = new QHBoxLayout;
    // The button whose caption starts with "Predefined" opens the patterns window. Every other
    // button passes its caption to EditKeywords on the memo.
    for (const TKeywordButtonDef& def : KeywordButtonDefs()) {
        const QString caption = QString::fromLatin1(def.Caption);
        auto* button = new QToolButton(keywords);
        button->setObjectName(QString::fromLatin1(def.Name));
        button->setToolTip(QString::fromLatin1(def.Hint));
        if (caption.startsWith(QLatin1String("Predefined"))) {
            button->setText(QStringLiteral("Use predefined keyword patterns"));
            btnKeywordPatterns = button;
            connect(button, &QToolButton::clicked, this, &TformSearchWizzard::UsePatterns);
        } else {
            button->setText(caption);
            connect(button, &QToolButton::clicked, this,
                    [this, caption] { EditKeywords(*memoKeywords, caption); });
        }
        fKeywordButtons.push_back(button);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    keywordsLayout->addLayout(buttons);
    memoKeywords = new QPlainTextEdit(keywords);
    memoKeywords->setObjectName(QStringLiteral("memoKeywords"));
    keywordsLayout->addWidget(memoKeywords);
    cbHasImage = NewCheckBox(QStringLiteral("cbHasImage"), QStringLiteral("Has image"), keywords);
    cbOnlyTitles =
        NewCheckBox(QStringLiteral("cbOnlyTitles"), QStringLiteral("Only search titles"), keywords);
    cbOnlyCatListings = NewCheckBox(QStringLiteral("cbOnlyCatListings"),
                                    QStringLiteral("Only search in category listings"), keywords);
    keywordsLayout->addWidget(cbHasImage);
    keywordsLayout->addWidget(cbOnlyTitles);
    keywordsLayout->addWidget(cbOnlyCatListings);
    connect(cbOnlyCatListings, &QCheckBox::toggled, this, &TformSearchWizzard::UpdateCatListingDependencies);
    layout->addWidget(keywords, 1);
    return page;
}

QWidget* TformSearchWizzard::BuildLocationsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QGridLayout(page);
    auto* locations = new QGroupBox(QStringLiteral("Locations to search in * "), page);
    auto* locationsLayout = new QVBoxLayout(locations);
    edtSearchLocations = new QLineEdit(locations);
    edtSearchLocations->setObjectName(QStringLiteral("edtSearchLocations"));
    edtSearchLocations->setPlaceholderText(QStringLiteral("Search in locations"));
    connect(edtSearchLocations, &QLineEdit::textChanged, this, &TformSearchWizzard::SearchLocations);
    locationsLayout->addWidget(edtSearchLocations);
    tvLocations = NewTree(QStringLiteral("tvLocations"), locations);
    locationsLayout->addWidget(tvLocations, 1);
    gbRange = new QGroupBox(locations);
    gbRange->setObjectName(QStringLiteral("gbRange"));
    auto* rangeLayout = new QVBoxLayout(gbRange);
    tbRange = new QSlider(Qt::Horizontal, gbRange);
    tbRange->setObjectName(QStringLiteral("tbRange"));
    // The slider value is stored unchanged as the search's distance, in miles per the caption.
    tbRange->setRange(0, 10000);
    connect(tbRange, &QSlider::valueChanged, this, &TformSearchWizzard::UpdateRangeCaption);
    rangeLayout->addWidget(tbRange);
    locationsLayout->addWidget(gbRange);
    layout->addWidget(locations, 0, 0);
    auto* categories = new QGroupBox(QStringLiteral("Categories to serarch in * "), page);
    auto* categoriesLayout = new QVBoxLayout(categories);
    tvCategories = NewTree(QStringLiteral("tvCategories"), categories);
    categoriesLayout->addWidget(tvCategories);
    layout->addWidget(categories, 0, 1);
    btnCopyFromSearch = new QPushButton(QStringLiteral("Copy from another search"), page);
    btnCopyFromSearch->setObjectName(QStringLiteral("btnCopyFromSearch"));
    connect(btnCopyFromSearch, &QPushButton::clicked, this, &TformSearchWizzard::CopyFromAnotherSearch);
    layout->addWidget(btnCopyFromSearch, 1, 1, Qt::AlignRight);
    for (QTreeWidget* tree : {tvLocations, tvCategories}) {
        // Both trees send tick clicks through a filter whose callback is ToggleNode, so parent and
        // child ticks stay consistent.
        new TTreeTickFilter(tree, [this](QTreeWidgetItem* aNode) { ToggleNode(aNode); });
    }
    // Sets the range caption before any search is loaded, when the slider is still at 0.
    UpdateRangeCaption();
    return page;
}

QWidget* TformSearchWizzard::BuildOptionsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* pagesRow = new QHBoxLayout;
    pagesRow->addWidget(new QLabel(QStringLiteral("Gather results from the first"), page));
    sePages = new QSpinBox(page);
    sePages->setObjectName(QStringLiteral("sePages"));
    sePages->setRange(1, 25);
    sePages->setValue(1);
    pagesRow->addWidget(sePages);
    pagesRow->addWidget(new QLabel(QStringLiteral("page(s)"), page));
    pagesRow->addStretch();
    layout->addLayout(pagesRow);

    auto* dates = new QGroupBox(QStringLiteral("Search within a date range"), page);
    auto* datesLayout = new QGridLayout(dates);
    cbFromDate = NewCheckBox(QStringLiteral("cbFromDate"), QStringLiteral("From date"), dates);
    dtFrom = new QDateTimeEdit(dates);
    dtFrom->setObjectName(QStringLiteral("dtFrom"));
    dtFrom->setCalendarPopup(true);
    cbToDate = NewCheckBox(QStringLiteral("cbToDate"), QStringLiteral("To date"), dates);
    dtTo = new QDateTimeEdit(dates);
    dtTo->setObjectName(QStringLiteral("dtTo"));
    dtTo->setCalendarPopup(true);
    cbLastDays = NewCheckBox(QStringLiteral("cbLastDays"), QStringLiteral("Search within the last"), dates);
    seLastDays = new QSpinBox(dates);
    seLastDays->setObjectName(QStringLiteral("seLastDays"));
    seLastDays->setRange(1, 25);
    datesLayout->addWidget(cbFromDate, 0, 0);
    datesLayout->addWidget(dtFrom, 0, 1);
    datesLayout->addWidget(cbToDate, 1, 0);
    datesLayout->addWidget(dtTo, 1, 1);
    datesLayout->addWidget(new QLabel(QStringLiteral("- OR -"), dates), 2, 0, 1, 2, Qt::AlignHCenter);
    datesLayout->addWidget(cbLastDays, 3, 0);
    auto* lastDays = new QHBoxLayout;
    lastDays->addWidget(seLastDays);
    lastDays->addWidget(new QLabel(QStringLiteral("day(s)"), dates));
    lastDays->addStretch();
    datesLayout->addLayout(lastDays, 3, 1);
    datesLayout->setRowStretch(4, 1);
    // Ticking From or To clears "last days" and resets that picker to now. The opposite handler
    // clears both dates, so the two ways of giving a range exclude each other.
    connect(cbFromDate, &QCheckBox::toggled, this, [this](bool aOn) {
        if (aOn) {
            cbLastDays->setChecked(false);
            dtFrom->setDateTime(QDateTime::currentDateTime());
        }
    });
    connect(cbToDate, &QCheckBox::toggled, this, [this](bool aOn) {
        if (aOn) {
            cbLastDays->setChecked(false);
            dtTo->setDateTime(QDateTime::currentDateTime());
        }
    });
    connect(cbLastDays, &QCheckBox::toggled, this, [this](bool aOn) {
        if (aOn) {
            cbFromDate->setChecked(false);
            cbToDate->setChecked(false);
        }
    });
    // The pickers follow their boxes at once, not only on the next tick.
    for (QCheckBox* box : {cbFromDate, cbToDate, cbLastDays}) {
        connect(box, &QCheckBox::toggled, this, &TformSearchWizzard::TimerTimer);
    }

    auto* middle = new QHBoxLayout;
    middle->addWidget(dates);
    auto* sites = new QGroupBox(QStringLiteral("Websites to search "), page);
    auto* sitesLayout = new QVBoxLayout(sites);
    lvSites = new TSitesListView(sites);
    lvSites->setObjectName(QStringLiteral("lvSites"));
    sitesLayout->addWidget(lvSites);
    middle->addWidget(sites, 1);
    layout->addLayout(middle, 1);

    auto* after = new QGroupBox(QStringLiteral("Things to do after this wizard is complete "), page);
    auto* afterLayout = new QVBoxLayout(after);
    cbSetupAlerts = NewCheckBox(QStringLiteral("cbSetupAlerts"),
                                QStringLiteral("Setup alerts and automatic email replies"), after);
    cbStartSearch =
        NewCheckBox(QStringLiteral("cbStartSearch"), QStringLiteral("Start the search campaign"), after);
    cbStartSearch->setChecked(true);
    afterLayout->addWidget(cbSetupAlerts);
    afterLayout->addWidget(cbStartSearch);
    layout->addWidget(after);
    cbClearOldResults = NewCheckBox(QStringLiteral("cbClearOldResults"),
                                    QStringLiteral("Clear old results when starting the search"), page);
    cbShowWizard = NewCheckBox(QStringLiteral("cbShowWizard"),
                               QStringLiteral("Show wizard for new search campaigns"), page);
    cbOmitIdentical = NewCheckBox(QStringLiteral("cbOmitIdentical"),
                                  QStringLiteral("Omit results with identical titles"), page);
    layout->addWidget(cbClearOldResults);
    layout->addWidget(cbShowWizard);
    layout->addWidget(cbOmitIdentical);
    return page;
}

// Created on first use with the wizard as parent, so later calls reuse it and its boxes keep their
// last text.
TformKeywordPatterns* TformSearchWizzard::KeywordPatterns() {
    if (fPatterns == nullptr) {
        fPatterns = new TformKeywordPatterns(this);
    }
    return fPatterns;
}

TformChooseSearch* TformSearchWizzard::ChooseSearch() {
    if (fChooseSearch == nullptr) {
        fChooseSearch = new TformChooseSearch(this);
    }
    return fChooseSearch;
}

// The trees are filled once per wizard object. Later runs only reset and re-tick them in
// LoadFromSearch. A missing Places or Categories service leaves its tree empty.
void TformSearchWizzard::FillTreesOnce() {
    if (fTreesFilled) {
        return;
    }
    fTreesFilled = true;
    if (fServices.Places != nullptr) {
        FillLocationsTreeView(*tvLocations, fServices.Places->Countries(), {});
    }
    if (fServices.Categories != nullptr) {
        FillLocationsTreeView(*tvCategories, fServices.Categories->MainCategories(), {});
    }
}

bool TformSearchWizzard::Execute(std::shared_ptr<TSearch> aSearch) {
    fTimer->start();
    FillTreesOnce();
    // An existing search is edited in place, but only on Finish. A new one is made here and stays
    // in fSearch only if the wizard finishes.
    if (aSearch) {
        fSearchCreated = false;
        fSearch = std::move(aSearch);
        setWindowTitle(QStringLiteral("Modify search campaign"));
    } else {
        fSearchCreated = true;
        fSearch = TSearch::Create(fServices.SearchServices);
        setWindowTitle(QStringLiteral("New search campaign"));
    }
    // Cleared on each run, so pattern fields are stored only if the patterns window was accepted
    // during this run.
    fFillSearchKeywordPatterns = false;
    pcPages->setCurrentIndex(wpKeywords);
    RebuildSteps();
    LoadFromSearch(*fSearch);
    // With no settings service the box starts ticked, and its value is then not saved.
    cbShowWizard->setChecked(fServices.Settings == nullptr || fServices.Settings->ShowSearchWizzard());
    TimerTimer();
    const bool finished = exec() == QDialog::Accepted;
    fTimer->stop();
    if (finished) {
        SaveToSearch(*fSearch);
        if (fServices.Settings != nullptr) {
            fServices.Settings->SetShowSearchWizzard(cbShowWizard->isChecked());
            fServices.Settings->SaveSettings();
        }
        return true;
    }
    if (fSearchCreated) {
        fSearch.reset();
    }
    return false;
}

void TformSearchWizzard::RebuildSteps() {
    lbSteps->clear();
    for (int i = 0; i < pcPages->count(); ++i) {
        // Tab captions escape "&" as "&&". For example, tab 2 is listed as "2. Locations &
        // Categories".
        lbSteps->addItem(QString::number(i + 1) + QStringLiteral(". ") +
                         pcPages->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&")));
    }
    lbSteps->setCurrentRow(0);
}

void TformSearchWizzard::LoadFromSearch(TSearch& aSearch) {
    // The whole load runs under the search's lock, so the fields read belong to one consistent
    // state.
    const TVLock lock(aSearch.CriticalSection());
    edtName->setText(aSearch.Name());
    memoKeywords->setPlainText(aSearch.NonValidatedKeywords());
    cbHasImage->setChecked(aSearch.HasImage());
    cbOnlyTitles->setChecked(aSearch.OnlySearchTitles());
    cbOnlyCatListings->setChecked(aSearch.OnlyCatListings());
    // setChecked emits toggled only on a change, so dependent controls are brought into line
    // explicitly.
    UpdateCatListingDependencies();
    // The reset comes first because CheckListedNodes toggles nodes and expects them unticked.
    ResetTree(*tvLocations);
    ResetTree(*tvCategories);
    CheckListedNodes(*tvLocations, aSearch.CompressedLocations());
    CheckListedNodes(*tvCategories, aSearch.Categories());
    tbRange->setValue(aSearch.Distance());
    UpdateRangeCaption();
    const QDateTime from = aSearch.DateFrom();
    const QDateTime to = aSearch.DateTo();
    // The blockers keep the date boxes' handlers from clearing one another and from overwriting
    // the stored dates with now while they are restored.
    const QSignalBlocker quietFrom(cbFromDate);
    const QSignalBlocker quietTo(cbToDate);
    const QSignalBlocker quietLast(cbLastDays);
    // An invalid date means "no limit", matching the empty QDateTime that SaveToSearch writes for
    // an unticked box.
    cbFromDate->setChecked(from.isValid());
    dtFrom->setDateTime(from.isValid() ? from : QDateTime::currentDateTime());
    cbToDate->setChecked(to.isValid());
    dtTo->setDateTime(to.isValid() ? to : QDateTime::currentDateTime());
    cbLastDays->setChecked(aSearch.DoSearchLastDays());
    seLastDays->setValue(aSearch.NumberOfLastDaysToSearch());
    sePages->setValue(aSearch.PagesCount());
    // A site is ticked only if the search has a site search for it and that site search is
    // enabled.
    lvSites->Fill([&aSearch](TSiteSearchEnum aSite) {
        const TBaseSiteSearch* site = aSearch.SiteSearch(aSite);
        return site != nullptr && site->DoSearch();
    });
    cbClearOldResults->setChecked(aSearch.ClearOldResults());
    cbOmitIdentical->setChecked(aSearch.OmitResultsWithIdenticalTitles());
    // The after-wizard choices are not stored in the search, so every run starts with alerts off
    // and start-search on.
    cbSetupAlerts->setChecked(false);
    cbStartSearch->setChecked(true);
}

void TformSearchWizzard::SaveToSearch(TSearch& aSearch) {
    const TVLock lock(aSearch.CriticalSection());
    aSearch.SetName(edtName->text().trimmed());
    // Stores the patterns window's boxes as they stand, under the lock already held here.
    if (fFillSearchKeywordPatterns) {
        KeywordPatterns()->StorePatternFields(aSearch);
    }
    aSearch.SetKeywords(memoKeywords->toPlainText());
    aSearch.SetHasImage(cbHasImage->isChecked());
    aSearch.SetOnlySearchTitles(cbOnlyTitles->isChecked());
    aSearch.SetOnlyCatListings(cbOnlyCatListings->isChecked());
    const std::vector<TPlace*> locations = GetCompressedLocations(CheckedTree(*tvLocations));
    aSearch.SetCompressedLocations(locations);
    // The flag is raised when locations are present and never lowered here.
    if (!locations.empty()) {
        aSearch.SetLocationsChanged(true);
    }
    aSearch.SetCategories(GetCompressedLocations(CheckedTree(*tvCategories)));
    // The wizard has no ZIP-code choice.
    aSearch.SetZIPCode(QString());
    aSearch.SetDistance(tbRange->value());
    // An unticked box stores an empty QDateTime, whatever date its picker shows.
    aSearch.SetDateFrom(cbFromDate->isChecked() ? dtFrom->dateTime() : QDateTime());
    aSearch.SetDateTo(cbToDate->isChecked() ? dtTo->dateTime() : QDateTime());
    aSearch.SetDoSearchLastDays(cbLastDays->isChecked());
    aSearch.SetNumberOfLastDaysToSearch(seLastDays->value());
    aSearch.SetPagesCount(sePages->value());
    // Sites with no site search in this campaign are skipped and keep no setting.
    for (int i = 0; i < kSiteCount; ++i) {
        const auto site = static_cast<TSiteSearchEnum>(i);
        if (TBaseSiteSearch* siteSearch = aSearch.SiteSearch(site)) {
            siteSearch->SetDoSearch(lvSites->IsSiteChecked(site));
        }
    }
    aSearch.SetClearOldResults(cbClearOldResults->isChecked());
    aSearch.SetOmitResultsWithIdenticalTitles(cbOmitIdentical->isChecked());
}

bool TformSearchWizzard::ValidatePage(int aPage, bool aShowMessage) {
    // Any page other than Locations always passes. -1 stands for "all pages" and checks both
    // trees.
    if (aPage >= 0 && aPage != wpLocations) {
        return true;
    }
    if (!AnyNodeSelected(*tvLocations)) {
        if (aShowMessage) {
            UiHooks().ShowWarning(QStringLiteral("There are no locations selected."));
        }
        return false;
    }
    if (!AnyNodeSelected(*tvCategories)) {
        if (aShowMessage) {
            UiHooks().ShowWarning(QStringLiteral("There are no categories selected."));
        }
        return false;
    }
    return true;
}

// Runs on every timer tick and after each page change or date-box toggle. aShowMessage is false
// here, so the Finish state is updated without warnings.
void TformSearchWizzard::TimerTimer() {
    const int page = pcPages->currentIndex();
    lbSteps->setCurrentRow(page);
    btnPrevious->setText(page == wpKeywords ? QStringLiteral("Cancel") : QStringLiteral("Previous"));
    dtFrom->setEnabled(cbFromDate->isChecked());
    dtTo->setEnabled(cbToDate->isChecked());
    seLastDays->setEnabled(cbLastDays->isChecked());
    btnNext->setEnabled(page != pcPages->count() - 1);
    btnFinish->setEnabled(ValidatePage(-1, false));
}

void TformSearchWizzard::reject() {
    // The confirmation defaults to No, and cancelling the question keeps the wizard open.
    if (UiHooks().ConfirmDefaultNo(kExitQuestion)) {
        QDialog::reject();
    }
}

void TformSearchWizzard::keyPressEvent(QKeyEvent* aEvent) {
    if (aEvent->key() == Qt::Key_Escape) {
        // Escape acts like Previous, so on a later page it steps back rather than closing, and on
        // the first page it asks to cancel.
        btnPrevious->click();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}

void TformSearchWizzard::ToggleNode(QTreeWidgetItem* aNode) {
    if (aNode == nullptr) {
        return;
    }
    // An unticked node ticks its whole subtree. A ticked or partly ticked node unticks it.
    SetSubtreeState(aNode, NodeState(aNode) == tcsUnticked ? tcsTicked : tcsUnticked);
    for (QTreeWidgetItem* parent = aNode->parent(); parent != nullptr; parent = parent->parent()) {
        const TTreeCheckState state = StateFromChildren(parent);
        // Once an ancestor's state is unchanged, the ancestors above it cannot change either, so
        // the walk stops there.
        if (state == NodeState(parent)) {
            break;
        }
        SetNodeState(parent, state);
    }
}

void TformSearchWizzard::ResetTree(QTreeWidget& aTree) {
    for (QTreeWidgetItem* node : AllNodes(aTree)) {
        SetNodeState(node, tcsUnticked);
    }
    aTree.collapseAll();
    if (aTree.topLevelItemCount() > 0) {
        aTree.scrollToItem(aTree.topLevelItem(0));
    }
}

void TformSearchWizzard::CheckListedNodes(QTreeWidget& aTree, const std::vector<TPlace*>& aList) {
    // Nodes are matched by TPlace pointer, so the list must hold the same objects the tree was
    // filled from. Because ToggleNode flips state, callers reset the tree first.
    const QSet<const TPlace*> wanted(aList.begin(), aList.end());
    const std::vector<QTreeWidgetItem*> nodes = AllNodes(aTree);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (wanted.contains(NodePlace(*it))) {
            ToggleNode(*it);
        }
    }
    if (aTree.topLevelItemCount() > 0) {
        aTree.scrollToItem(aTree.topLevelItem(0));
    }
}

void TformSearchWizzard::UpdateCatListingDependencies() {
    // "Only category listings" turns off the keyword memo, its buttons and the keyword-only
    // options.
    const bool keywordsOn = !cbOnlyCatListings->isChecked();
    cbHasImage->setEnabled(keywordsOn);
    cbOnlyTitles->setEnabled(keywordsOn);
    memoKeywords->setEnabled(keywordsOn);
    for (QToolButton* button : fKeywordButtons) {
        button->setEnabled(keywordsOn);
    }
}

void TformSearchWizzard::SearchLocations(const QString& aText) {
    const QString wanted = aText.trimmed();
    // Empty input returns early and leaves the text colour from the previous search as it was.
    if (wanted.isEmpty()) {
        return;
    }
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItem* node : AllNodes(*tvLocations)) {
        // The first node in AllNodes order whose text contains the input, case-sensitively, is
        // selected. With no match the text turns red.
        if (node->text(0).contains(wanted, Qt::CaseSensitive)) {
            found = node;
            break;
        }
    }
    QPalette palette = edtSearchLocations->palette();
    palette.setColor(QPalette::Text, found != nullptr ? Qt::black : Qt::red);
    edtSearchLocations->setPalette(palette);
    if (found != nullptr) {
        tvLocations->setCurrentItem(found);
        tvLocations->scrollToItem(found);
    }
}

void TformSearchWizzard::UpdateRangeCaption() {
    gbRange->setTitle(QStringLiteral("Include places in the range of ") + QString::number(tbRange->value()) +
                      QStringLiteral(" miles"));
}

void TformSearchWizzard::UsePatterns() {
    TformKeywordPatterns* patterns = KeywordPatterns();
    QString all;
    QString exact;
    QString or1;
    QString or2;
    QString or3;
    QString none;
    {
        // The stored pattern fields are read, not the memo, so the window reopens with the
        // search's saved boxes.
        const TVLock lock(fSearch->CriticalSection());
        all = fSearch->AllThese();
        exact = fSearch->Exact();
        or1 = fSearch->OR1();
        or2 = fSearch->OR2();
        or3 = fSearch->OR3();
        none = fSearch->NoneOfThese();
    }
    if (patterns->Execute(all, exact, or1, or2, or3, none)) {
        memoKeywords->setPlainText(patterns->BuildKeywordsFromPattern());
        // The memo is overwritten only on OK. The flag makes SaveToSearch store the boxes, and
        // only if the wizard itself finishes.
        fFillSearchKeywordPatterns = true;
    }
}

void TformSearchWizzard::CopyFromAnotherSearch() {
    const std::vector<std::shared_ptr<TSearch>> searches =
        fServices.AllSearches ? fServices.AllSearches() : std::vector<std::shared_ptr<TSearch>>();
    TformChooseSearch* choose = ChooseSearch();
    if (!choose->Execute(searches, fSearch.get()) || !choose->fSearchChosen) {
        return;
    }
    {
        // Only locations and categories are copied. The local shared_ptr keeps the chosen search
        // alive while its lock is held.
        const std::shared_ptr<TSearch> chosen = choose->fSearchChosen;
        const TVLock lock(chosen->CriticalSection());
        ResetTree(*tvLocations);
        ResetTree(*tvCategories);
        CheckListedNodes(*tvLocations, chosen->CompressedLocations());
        CheckListedNodes(*tvCategories, chosen->Categories());
    }
    // Clearing the choice makes the next use start empty, so the check before the copy cannot act
    // on an earlier choice.
    choose->fSearchChosen.reset();
}
