/*
 * Builds and runs the program's main window: the constructor makes the commands, then the panes
 * (ribbon and campaign tabs on top, criteria beside a splitter of results and preview, status
 * bar), the helper objects that own most commands (tools, settings, mail, replies, search runner),
 * the ribbon that places those commands, and the tray icon. Init starts the session and waits for
 * it in place; LoginSuccess then adds one tab per stored search, settles the orientation and
 * layout, and shows the window. While shown, a 100 ms idle timer refreshes command states, and the
 * window answers the runner, the tabs, the mail commands and the composer dialogs through host
 * methods and callbacks. Closing becomes Exit: fExitting is set, searches stop, and
 * ContinueWithExit saves and finishes the session, with fExitting and fContinuingWithExit letting
 * each step run only once. Orientation changes are applied later through Synch's queue, and the
 * preview splitter's event filter keeps the preview size afterwards.
 */
#include "fMain.h"

#include "fAttachments.h"
#include "fContentTag.h"
#include "fEmailReplyHistory.h"
#include "fForwardAds.h"
#include "fIgnoredEmailAddresses.h"
#include "fImportEmailAccounts.h"
#include "fMoreEmailSettings.h"
#include "fPreviewHtml.h"
#include "uAppHelpers.h"
#include "uAutoReplyThread.h"
#include "uClReplyInfoExtractorCef.h"
#include "uClassifiedAdsReplier.h"
#include "uComposerDialogs.h"
#include "uCriteriaPanels.h"
#include "uDataFolder.h"
#include "uEmptyHint.h"
#include "uExceptions.h"
#include "uExternalUrl.h"
#include "uFastBaloonHints.h"
#include "uFilter.h"
#include "uFilterBar.h"
#include "uHiddenBrowsers.h"
#include "uLocationsTree.h"
#include "uLogger.h"
#include "uMailWindows.h"
#include "uMainLayout.h"
#include "uMainPreviews.h"
#include "uMainRibbon.h"
#include "uMainSettings.h"
#include "uMainTools.h"
#include "uPlaces.h"
#include "uPreviewPane.h"
#include "uProxy.h"
#include "uProxyContainer.h"
#include "uResultsListView.h"
#include "uResultsViews.h"
#include "uRibbonIcons.h"
#include "uSearch.h"
#include "uSearches.h"
#include "uSelectionActions.h"
#include "uSession.h"
#include "uSettings.h"
#include "uSingleInstance.h"
#include "uSitesList.h"
#include "uSynchronizator.h"
#include "uThumbnailsView.h"
#include "uVSUser.h"
#include "uViewHelper.h"
#include "uWhisperSplitter.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cmath>

namespace {

// Settings key whose presence marks that the program has run before; its value is the version last
// started, read as a number in LoginSuccess and checked for presence in CheckFirstRun.
const QString kFirstRunValue = QStringLiteral("first_run");

// The binocular picture of the tray and the window; a red dot on it while new results wait.
QIcon BinocularIcon(bool aNewResults) {
    // A new 32x32 transparent picture is painted on every call: two 13-pixel lenses joined by a
    // bridge, each with a lighter inner circle.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1d, 0x3b, 0x6e), 2));
    painter.setBrush(QColor(0x4f, 0x86, 0xd9));
    painter.drawEllipse(QRectF(2, 12, 13, 13));
    painter.drawEllipse(QRectF(17, 12, 13, 13));
    painter.drawRect(QRectF(12, 14, 8, 5));
    painter.setBrush(QColor(0xd7, 0xe6, 0xfb));
    painter.drawEllipse(QRectF(5.5, 15.5, 6, 6));
    painter.drawEllipse(QRectF(20.5, 15.5, 6, 6));
    // The dot is 12 pixels wide in the top-right corner, covering x 20 to 32 and y 0 to 12.
    if (aNewResults) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe0, 0x2b, 0x2b));
        painter.drawEllipse(QRectF(20, 0, 12, 12));
    }
    return QIcon(pixmap);
}

QAction* NewAction(QObject* aParent, const QString& aName, const QString& aCaption, QIcon aIcon = QIcon(),
                   const QKeySequence& aShortcut = QKeySequence()) {
    // The parent owns the action; the object name lets it be found by name.
    auto* action = new QAction(aIcon, aCaption, aParent);
    action->setObjectName(aName);
    // An empty sequence leaves the action without a shortcut.
    if (!aShortcut.isEmpty()) {
        action->setShortcut(aShortcut);
        // Window context makes the key work anywhere in this window, but only once the action has
        // been added to the window, as CreateActions and CreateWidgets do.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    return action;
}

} // namespace

// ---- Creation (FormCreate)

TformMain::TformMain(TSession& aSession, TformMainOptions aOptions, QWidget* aParent)
    : QMainWindow(aParent)
    , fSession(aSession)
    , fOptions(std::move(aOptions)) {
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(kProductName);
    setWindowIcon(BinocularIcon(false));
    // The page-fetch clients of the shared client table (Craigslist through the browser when the
    // setting asks, CarsCom always).
    fSession.SharedHttpClients().FillWindowClients(fSession.ClientTableSettings());
    // The order matters: CreateRibbon places actions owned by fTools, fSettingsCommands, fMail,
    // fRunner and fReplyActions, so all of them must exist before it, and CreateTray forwards to
    // actExit from CreateActions.
    CreateActions();
    CreateWidgets();
    fTools = new TMainTools(*this, fOptions.InstallerLauncher);
    fSettingsCommands = new TMainSettings(*this, fOptions.ForwardProxy);
    CreateMailActions();
    BindComposerDialogs();
    CreateRibbon();
    CreateTray();
    // The restore server exists only when a restore folder was given.
    if (!fOptions.RestoreFolder.isEmpty()) {
        fRestoreServer = new TRestoreServer(fOptions.RestoreFolder, this);
        // The request restores the window whenever it arrives, hidden to the tray or not.
        connect(fRestoreServer, &TRestoreServer::RestoreRequested, this, &TformMain::pmTrayHideShowClick);
    }
    // The periodic save runs from construction onwards; TimerSaveSearchesTimer itself skips the
    // ticks that come while the session is not live or searches run.
    fTimerSaveSearches.setInterval(kSaveSearchesMs);
    connect(&fTimerSaveSearches, &QTimer::timeout, this, &TformMain::TimerSaveSearchesTimer);
    fTimerSaveSearches.start();
    // The idle timer is only set up here; LoginSuccess starts it once the tabs are filled, so
    // command states are not refreshed before there is anything to show.
    fTimerIdle.setInterval(100);
    connect(&fTimerIdle, &QTimer::timeout, this, &TformMain::ActionList1Update);
    // The destructor clears this registration again.
    fSession.SetSearchWindow(this);
}

TformMain::~TformMain() {
    // The composer falls back to its plain dialogs once this window's are gone.
    SetComposerDialogs({});
    // FormDestroy: nothing runs on after the window.
    fTimerIdle.stop();
    // Every timer is stopped before any pane drops its search, so no tick runs against a
    // half-cleared window.
    fTimerSaveSearches.stop();
    fPreviews->TimerRefreshPreviews().stop();
    fTabs->StopAnimation();
    fTabs->TimerAnimateSynch().stop();
    // The runner's timer can be null, so it is checked first.
    if (fRunner->timerCheckForNewResults != nullptr) {
        fRunner->timerCheckForNewResults->stop();
    }
    fSession.SetSearchWindow(nullptr);
    fSession.SetOnSessionInitialized(nullptr);
    // Each search is unbound from the runner so none keeps reporting into this window after it is
    // gone.
    for (const TSearchPtr& search : fSession.MySearches().AllSearches()) {
        fRunner->UnbindSearch(*search);
    }
    // The criteria and results panes let go of their searches last, after the runner.
    fCriteria->SetSearch(nullptr);
    fResults->SetCurrentSearch(nullptr);
    // The tray icon is null when CreateTray found no system tray.
    if (fTrayIcon != nullptr) {
        fTrayIcon->hide();
    }
}

void TformMain::CreateActions() {
    // Icons come from the current style, so they follow the platform's theme.
    const auto icon = [this](QStyle::StandardPixmap aPixmap) { return style()->standardIcon(aPixmap); };
    // Ctrl+T and Ctrl+W follow the common new-tab and close-tab keys; Ctrl+Shift+S is for saving,
    // leaving Ctrl+S to the runner's search command.
    actNewTab = NewAction(this, QStringLiteral("actNewTab"), QStringLiteral("New campaign"),
                          icon(QStyle::SP_FileIcon), QKeySequence(Qt::CTRL | Qt::Key_T));
    actCloseTab = NewAction(this, QStringLiteral("actCloseTab"), QStringLiteral("Delete search"),
                            icon(QStyle::SP_TrashIcon), QKeySequence(Qt::CTRL | Qt::Key_W));
    actClone = NewAction(this, QStringLiteral("actClone"), QStringLiteral("Clone campaign"),
                         icon(QStyle::SP_FileDialogNewFolder));
    actPreviousSearch = NewAction(this, QStringLiteral("actPreviousSearch"), QStringLiteral("Previous tab"),
                                  icon(QStyle::SP_ArrowLeft), QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    actNextSearch = NewAction(this, QStringLiteral("actNextSearch"), QStringLiteral("Next tab"),
                              icon(QStyle::SP_ArrowRight), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    actSaveMySearches =
        NewAction(this, QStringLiteral("actSaveMySearches"), QStringLiteral("Save My Searches"),
                  icon(QStyle::SP_DialogSaveButton), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    actExit = NewAction(this, QStringLiteral("actExit"), QStringLiteral("Exit"),
                        icon(QStyle::SP_DialogCloseButton), QKeySequence(Qt::ALT | Qt::Key_Q));
    actChangeOrientation = NewAction(this, QStringLiteral("actChangeOrientation"),
                                     QStringLiteral("Change orientation"), icon(QStyle::SP_BrowserReload));
    actHideToolbar = NewAction(this, QStringLiteral("actHideToolbar"), QStringLiteral("Collapse the toolbar"),
                               icon(QStyle::SP_TitleBarShadeButton));
    actMarkAllAsOld =
        NewAction(this, QStringLiteral("actMarkAllAsOld"), QStringLiteral("Mark all as \"old\""),
                  icon(QStyle::SP_DialogApplyButton), QKeySequence(Qt::CTRL | Qt::Key_O));
    actHelp =
        NewAction(this, QStringLiteral("actHelp"), QStringLiteral("Help"), icon(QStyle::SP_DialogHelpButton));
    actContactUs = NewAction(this, QStringLiteral("actContactUs"), QStringLiteral("Contact us"),
                             icon(QStyle::SP_MessageBoxInformation));
    // Adding each action to the window is what makes its window-wide shortcut fire when no menu or
    // ribbon button holds the focus.
    for (QAction* action :
         {actNewTab, actCloseTab, actClone, actPreviousSearch, actNextSearch, actSaveMySearches, actExit,
          actChangeOrientation, actHideToolbar, actMarkAllAsOld, actHelp, actContactUs}) {
        addAction(action);
    }
    // The lambdas read fTabs only when triggered, since the tabs are created later in
    // CreateWidgets.
    connect(actNewTab, &QAction::triggered, this, [this] { fTabs->actNewTabExecute(); });
    connect(actCloseTab, &QAction::triggered, this, [this] { fTabs->actCloseTabExecute(); });
    connect(actClone, &QAction::triggered, this, [this] { fTabs->actCloneExecute(); });
    connect(actPreviousSearch, &QAction::triggered, this, [this] { fTabs->actPreviousSearchExecute(); });
    connect(actNextSearch, &QAction::triggered, this, [this] { fTabs->actNextSearchExecute(); });
    connect(actSaveMySearches, &QAction::triggered, this, [this] { actSaveMySearchesExecute(true); });
    connect(actExit, &QAction::triggered, this, &TformMain::actExitExecute);
    connect(actChangeOrientation, &QAction::triggered, this, &TformMain::actChangeOrientationExecute);
    connect(actHideToolbar, &QAction::triggered, this, &TformMain::actHideToolbarExecute);
    // After Exit has begun the command does nothing, as the results are no longer read.
    connect(actMarkAllAsOld, &QAction::triggered, this, [this] {
        if (!fExitting) {
            fSelection->MarkAllResultsAsOld();
        }
    });
    // The page address is the service base address with "?page=" and the page name appended, so
    // Help opens the base address followed by ?page=Faq.
    const auto openMakerPage = [this](const QString& aPage) {
        OpenUrl(fSession.Settings().Text(TSettingsKey::ServiceBaseUrl) + QStringLiteral("?page=") + aPage);
    };
    connect(actHelp, &QAction::triggered, this, [openMakerPage] { openMakerPage(QStringLiteral("Faq")); });
    connect(actContactUs, &QAction::triggered, this,
            [openMakerPage] { openMakerPage(QStringLiteral("Contact")); });
}

void TformMain::CreateWidgets() {
    // The ribbon and the campaign tabs share one zero-margin column set as the menu widget, so
    // they sit above the central splitter and outside its layout.
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    fRibbon = new TMainRibbon(top);
    topLayout->addWidget(fRibbon);
    // The tab strip is created inside the top panel, and this window is passed as several of its
    // hosts.
    fTabs = new TSearchTabs(*this, top, this, this);
    topLayout->addWidget(fTabs->TabsWidget());
    setMenuWidget(top);

    // One balloon-hint object is shared by the criteria panels and the start hints.
    fHints = new TFastBaloonHints(this);
    fCriteria = new TCriteriaPanels(TCriteriaServices::FromSession(fSession, fHints), this);
    fCriteria->setObjectName(QStringLiteral("pnlLeft"));
    // The criteria pane never talks to the tabs directly: captions go through these callbacks.
    fCriteria->OnUpdateTabCaption = [this](TSearch& aSearch, const QString& aName) {
        fTabs->UpdateTabCaption(aSearch, aName);
    };
    fCriteria->OnTabCaption = [this](TSearch& aSearch) { return fTabs->TabCaption(aSearch); };
    fCriteria->OnShowStartHints = [this] { ShowStartHints(false); };
    // The criteria pane asks for its width, and the right side gets the rest minus the handle, at
    // least 1: with a total of 1200, a width of 300 and a 5-pixel handle the sizes become 300 and
    // 895.
    fCriteria->OnPaneWidth = [this](int aWidth) {
        const int total = fSplitterCriteriaBox->width();
        fSplitterCriteriaBox->setSizes(
            {aWidth, std::max(1, total - aWidth - fSplitterCriteriaBox->handleWidth())});
    };

    fResults = new TResultsViews(&fSession.Settings(), &fSession.ImageDownloader(), this);
    fResults->setObjectName(QStringLiteral("gbResults"));
    // Selecting a result refreshes the preview and the favourite note.
    connect(fResults, &TResultsViews::ResultSelected, this, &TformMain::ShowPreviewOf);

    // The results with the filter box below them.
    fGbResults = new QWidget(this);
    // The results take all spare height (stretch 1), and the filter bar keeps its own height below
    // them.
    fGbResults->setObjectName(QStringLiteral("pnlResults"));
    auto* resultsLayout = new QVBoxLayout(fGbResults);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    resultsLayout->addWidget(fResults, 1);
    fFilterBar = new TFilterBar(*fResults, fGbResults);
    resultsLayout->addWidget(fFilterBar);
    // The selection commands act on the results views and the filter bar, and their icons are set
    // just below.
    fSelection = new TSelectionActions(*fResults, *fFilterBar, this);
    const auto iconOf = [this](QStyle::StandardPixmap aPixmap) { return style()->standardIcon(aPixmap); };
    const std::pair<QAction*, QStyle::StandardPixmap> icons[] = {
        {fSelection->actExportToExcel, QStyle::SP_DriveFDIcon},
        {fSelection->actEraseResults, QStyle::SP_DialogResetButton},
        {fSelection->actSelectionDelete, QStyle::SP_TrashIcon},
        {fSelection->actSelectAll, QStyle::SP_DialogApplyButton},
        {fSelection->actSelectionClear, QStyle::SP_DialogCancelButton},
        {fSelection->actSelectionAddToFavourites, QStyle::SP_DialogYesButton},
        {fSelection->actAddToFavourites, QStyle::SP_DialogYesButton},
        {fSelection->actSelectionSpam, QStyle::SP_MessageBoxWarning},
        {fSelection->actSelectionMiscat, QStyle::SP_MessageBoxQuestion},
        {fSelection->actSelectionProhibited, QStyle::SP_MessageBoxCritical},
        {fSelection->actSelectionBest, QStyle::SP_MessageBoxInformation},
    };
    for (const auto& [action, pixmap] : icons) {
        action->setIcon(iconOf(pixmap));
    }
    // The preview pane gets its host callbacks, the default preview hosts from the service base
    // address, and the highlight script's path.
    fPcPreview = new TPreviewPane(PreviewHost(), DefaultPreviewHosts(fSession.Settings().ServiceBaseUrl()),
                                  HighlightLibraryPath(), this);
    // The hint over the web preview is shown while no entry is selected; the condition is checked
    // again each time Refresh runs, which ActionList1Update does on every idle tick.
    fPreviewHint = new TEmptyHint(fPcPreview->wbPreviewCef, kNoPreviewHint,
                                  [this] { return fPcPreview->GetCurrentEntry() == nullptr; });
    fPreviewHint->setObjectName(QStringLiteral("lblPreviewHint"));
    // Clearing the preview clears both the entry details and the web page.
    fSelection->OnClearPreview = [this] {
        fPcPreview->ClearEntryDetails();
        fPcPreview->ClearWebPreview();
    };
    // Escape in the filter bar moves the focus to the preview's contact field.
    fFilterBar->OnEscapeFocus = [this] { fPcPreview->edtContact->setFocus(); };
    // The ignore rules are counted under the list and in the criteria pane: a delete, an erase or
    // a removal in either place renews both, so they never show different numbers.
    fFilterBar->OnIgnoredResultsChanged = [this] {
        // Without a current search the panel is cleared rather than left on the old search's
        // counts.
        const auto search = GetCurrentSearch();
        if (!search) {
            fCriteria->UpdateIgnoredResultsPanel(nullptr);
            return;
        }
        // The panel reads the search's ignore rules while the search's lock is held.
        const TVLock lock(search->CriticalSection());
        fCriteria->UpdateIgnoredResultsPanel(search.get());
    };
    fCriteria->OnRemoveIgnoreRule = [this](TSearch& aSearch) {
        {
            // The inner block releases the search's lock before the filter bar refreshes, so that
            // refresh runs without it.
            const TVLock lock(aSearch.CriticalSection());
            aSearch.DeletedResults().Clear();
        }
        fFilterBar->UpdateIgnoredResults();
    };
    // "Highlight keywords" is kept in the settings: read now, written when the box is clicked (the
    // page shown is loaded again with or without the marks), and ticked again after Preferences saves.
    fPcPreview->cbHighlightkeywords->setChecked(fSession.Settings().HighlightKeywords());
    // Each click is written and saved at once, then the shown page reloads so the marks appear or
    // go.
    connect(fPcPreview->cbHighlightkeywords, &QCheckBox::clicked, this, [this](bool aChecked) {
        TSettings& settings = fSession.Settings();
        settings.SetHighlightKeywords(aChecked);
        settings.SaveSettings();
        fPcPreview->wbPreviewCef->reload();
    });
    // The previews read the current search and the exit flag through these callbacks each time
    // they need them, not once.
    fPreviews =
        new TMainPreviews(*fPcPreview, TMainPreviews::MapsFolder(fSession.ProgramsFolder()),
                          {[this] { return GetCurrentSearch(); }, [this] { return fExitting; }}, this);
    // The map overlay button on the results triggers the same command as the ribbon's "Show map
    // preview".
    connect(fResults, &TResultsViews::ShowMapOverlayClicked, fPreviews->actMap, &QAction::trigger);
    // The results' pop-up menu.
    auto* resultsMenu = new QMenu(this);
    // One pop-up menu serves both result views.
    resultsMenu->setObjectName(QStringLiteral("pmResults"));
    resultsMenu->addAction(fSelection->actAddToFavourites);
    resultsMenu->addAction(fSelection->actCopyUrl);
    // "Open in Web Browser" does the same as a double-click on a result.
    QAction* openInBrowser = resultsMenu->addAction(QStringLiteral("Open in Web Browser"));
    openInBrowser->setObjectName(QStringLiteral("pmiOpenInWebBrowser"));
    connect(openInBrowser, &QAction::triggered, fResults, &TResultsViews::ResultsDblClick);
    // For a scroll area the requested position is in viewport coordinates, so it is mapped from
    // the viewport to place the menu under the cursor.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(fResults->lvResults),
                                    static_cast<QAbstractItemView*>(fResults->rkvThumbnailedResults)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [view, resultsMenu](const QPoint& aPoint) {
            resultsMenu->popup(view->viewport()->mapToGlobal(aPoint));
        });
    }
    // These three result commands get window-wide shortcuts and are added to the window, so the
    // keys work without the focus on the list.
    fSelection->actAddToFavourites->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    fSelection->actEraseResults->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    fSelection->actSelectionDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    for (QAction* action :
         {fSelection->actAddToFavourites, fSelection->actEraseResults, fSelection->actSelectionDelete}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    // The filter bar's caption text is shown as the caption of ribbon page 1.
    fFilterBar->OnResultsCaption = [this](const QString& aCaption) { fRibbon->SetPageCaption(1, aCaption); };

    // The vertical splitter holds the results above the preview; neither side can be dragged shut,
    // and the event filter watches its resizes.
    fSplitterPreviewBox = new QSplitter(Qt::Vertical, this);
    fSplitterPreviewBox->setObjectName(QStringLiteral("splitterPreview"));
    fSplitterPreviewBox->addWidget(fGbResults);
    fSplitterPreviewBox->addWidget(fPcPreview);
    fSplitterPreviewBox->setChildrenCollapsible(false);
    fSplitterPreviewBox->installEventFilter(this);
    // The filter bar's height limit is computed when asked: landscape allows a quarter of the
    // panel's height, portrait a third of what the preview leaves. A 900-pixel panel gives 225 in
    // landscape, and with a 300-pixel preview 200 in portrait.
    fFilterBar->SetHeightLimits(
        [this] {
            const int main = fSplitterPreviewBox->height();
            const QList<int> sizes = fSplitterPreviewBox->sizes();
            // The size check covers a splitter that does not have two sizes yet.
            return fOrientationLandscape ? main / 4 : (main - (sizes.size() > 1 ? sizes[1] : 0)) / 3;
        },
        {fSplitterPreviewBox, fGbResults});

    // The horizontal splitter puts the criteria on the left; with stretch factors 0 and 1, a
    // change of the window's width goes to the results-and-preview side only.
    fSplitterCriteriaBox = new QSplitter(Qt::Horizontal, this);
    fSplitterCriteriaBox->setObjectName(QStringLiteral("splitterCriteria"));
    fSplitterCriteriaBox->addWidget(fCriteria);
    fSplitterCriteriaBox->addWidget(fSplitterPreviewBox);
    fSplitterCriteriaBox->setStretchFactor(0, 0);
    fSplitterCriteriaBox->setStretchFactor(1, 1);
    // These are only the starting sizes; ApplyOrientation and the criteria pane's OnPaneWidth set
    // the stored width later.
    fSplitterCriteriaBox->setSizes({kMinCriteriaPanelWidth + 23, 1000});
    setCentralWidget(fSplitterCriteriaBox);

    // The sky-blue gradient end of both decorated splitters.
    fSplitterCriteria = std::make_unique<TWhisperSplitter>(fSplitterCriteriaBox, true, fCriteria);
    // The handle's highlight follows the palette's selection colour.
    fSplitterCriteria->SetGradientEndColor(QColor(0xa6, 0xca, 0xf0));
    fSplitterCriteria->SetHighlightColor(palette().color(QPalette::Highlight));
    // A drag of the criteria handle is accepted only when splitterCriteriaCanResize agrees, and
    // that call also saves the accepted width.
    fSplitterCriteria->SetOnCanResize(
        [this](TWhisperSplitter*, int aNewSize) { return splitterCriteriaCanResize(aNewSize); });
    fSplitterCriteria->SetOnHideShow(
        [this](TWhisperSplitter*, QWidget*) { fCriteria->OnCriteriaHideShow(); });
    // The preview splitter is decorated the same way; its drags always succeed and save the
    // preview's size for the current orientation.
    fSplitterPreview = std::make_unique<TWhisperSplitter>(fSplitterPreviewBox, false, fPcPreview);
    fSplitterPreview->SetGradientEndColor(QColor(0xa6, 0xca, 0xf0));
    fSplitterPreview->SetHighlightColor(palette().color(QPalette::Highlight));
    fSplitterPreview->SetOnCanResize(
        [this](TWhisperSplitter*, int aNewSize) { return splitterPreviewCanResize(aNewSize); });

    // The status text takes stretch 1 and the search error 100, so the error line gets most of the
    // width whenever it is shown.
    fStatusText = new QLabel(this);
    fStatusText->setObjectName(QStringLiteral("lblStatus"));
    statusBar()->addWidget(fStatusText, 1);
    lblSearchError = new QLabel(this);
    lblSearchError->setObjectName(QStringLiteral("lblSearchError"));
    lblSearchError->setWordWrap(true);
    lblSearchError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSearchError->setStyleSheet(QStringLiteral("color: #9c1c1c;"));
    lblSearchError->hide();
    statusBar()->addWidget(lblSearchError, 100);
    // The progress bar stays hidden until the runner shows it; its range is 0 to 1000 and it holds
    // no text.
    pbSearching = new QProgressBar(this);
    pbSearching->setObjectName(QStringLiteral("pbSearching"));
    pbSearching->setRange(0, 1000);
    pbSearching->setMaximumWidth(220);
    pbSearching->setTextVisible(false);
    pbSearching->hide();
    statusBar()->addPermanentWidget(pbSearching);

    // The runner is created after the criteria, results and filter bar, which it reaches through
    // this window.
    fRunner = new TSearchRunner(*this, this);
    // A fallback icon is set only when the runner gave the command none.
    if (fRunner->actStartAllSearches->icon().isNull()) {
        fRunner->actStartAllSearches->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    }
    // Added to the window so their shortcuts work from anywhere in it.
    addAction(fRunner->actSearchExecute);
    addAction(fRunner->actStartAllSearches);
    addAction(fRunner->actPauseSearching);
    // Ctrl+S is the default only when the runner set no shortcut.
    if (fRunner->actSearchExecute->shortcut().isEmpty()) {
        fRunner->actSearchExecute->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    }
    // The pane's own button is the same command as the command bar's, and shows its state.
    connect(fCriteria->StartSearchButton(), &QPushButton::clicked, fRunner->actSearchExecute,
            &QAction::trigger);
    // Every change of the command updates the pane's button, and action data 1 is read as
    // "searching".
    connect(fRunner->actSearchExecute, &QAction::changed, this,
            [this] { fCriteria->SetSearchingState(fRunner->actSearchExecute->data().toInt() == 1); });
    // The results views get no delete action of their own.
    fResults->SetDeleteAction(nullptr);

    // The reply commands get the envelope pictures, open for Reply and closed for Share by Email.
    fReplyActions = new TReplyActions(*this, this);
    fReplyActions->actSelectionReply->setIcon(TReplyActions::EnvelopeIcon(true));
    fReplyActions->actSelectionSendToEmail->setIcon(TReplyActions::EnvelopeIcon(false));
    fReplyActions->actClearAutoReplyQueue->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
}

void TformMain::CreateMailActions() {
    // TMailActions reaches the window only through these callbacks, each of which reads the
    // current state when called.
    TMailActionsHost host;
    host.CurrentSearch = [this] { return GetCurrentSearch(); };
    host.ResultsView = [this]() -> std::shared_ptr<ISearchResultsView> { return fResults->ViewHelperPtr(); };
    host.RepaintResults = [this] {
        // The row count comes from the current search's filter, and is 0 when no tab is shown.
        fResults->ViewHelper().SetItemCount(GetCurrentSearch() ? GetCurrentSearch()->Filter().ResultsCount()
                                                               : 0);
        fResults->UpdateResultsCountLabel();
        fResults->ViewHelper().Repaint();
    };
    host.RefreshAfterScripts = [this](TSearch& aSearch) {
        // A script may have deleted results: the filter and the rows follow the search again.
        {
            // The results are copied and filtered again while the search's lock is held, so a
            // worker cannot change them in between.
            const TVLock lock(aSearch.CriticalSection());
            const std::vector<IEntryPtr> results = aSearch.SearchResults();
            aSearch.Filter().Execute(results);
        }
        // Only the search on screen repaints the list; for a search in another tab only its filter
        // is brought up to date.
        if (GetCurrentSearch().get() == &aSearch) {
            fResults->ShowFilterResults();
        }
        // The run ends with every check mark cleared.
        ActionsSelectNone();
    };
    // The host is moved into the mail commands, which keep it.
    fMail = new TMailActions(this, fSession, std::move(host));
    // These mail commands are added to the window so their shortcuts work.
    for (QAction* action :
         {fMail->actResultsScriptSetup, fMail->actAutorunScripts, fMail->actShowAutorunScriptResults,
          fMail->actEmailReplyHistory, fMail->actImportEmails}) {
        addAction(action);
    }
}

void TformMain::BindComposerDialogs() {
    // The composer lies below the messaging windows' users and opens them only through these slots;
    // the window of this session answers them while it lives.
    TComposerDialogs dialogs;
    // The dialogs can be called after this window is gone; through the guarded pointer each
    // callback then returns false, an empty list or nothing instead of touching it.
    QPointer<TformMain> self(this);
    dialogs.EditAccount = [self](QWidget* aParent, const IEmailAccountPtr& aAccount) {
        if (!self) {
            return false;
        }
        // The account editor gets the session's environment, plus a proxy editor that goes through
        // this window's settings commands.
        TEmailAccountEditorEnv env = AccountEditorEnv(self->fSession);
        // The modal account editor may outlive the window, so the guard is checked again when the
        // proxy editor is asked for.
        env.EditProxy = [self](QWidget* aOwner, const std::shared_ptr<TProxy>& aProxy) {
            return self && self->fSettingsCommands->EditProxy(aOwner, aProxy);
        };
        // The form runs modally here, and its result is the callback's answer.
        TformEmailAccount form(aParent, aAccount, std::move(env));
        return form.Execute();
    };
    // Imported accounts are returned only when the import dialog is accepted; otherwise the list
    // is empty.
    dialogs.ImportAccounts = [self](QWidget* aParent) -> std::vector<IEmailAccountPtr> {
        if (!self) {
            return {};
        }
        TformImportEmailAccounts form(aParent, &self->fSession.EmailAccounts(),
                                      self->fSession.MessagingServices());
        return form.Execute() ? form.TakeAccounts() : std::vector<IEmailAccountPtr>{};
    };
    dialogs.MoreEmailSettings = [self](QWidget* aParent) {
        if (!self) {
            return;
        }
        // Without a signed-in user the form gets an empty address.
        const TVSUser* user = self->fSession.CurrentUser();
        TformMoreEmailSettings form(aParent, self->fSession.Settings(), user ? user->EMail() : QString());
        form.Execute();
    };
    // The tag editor works on the session's content tags, and its answer says whether the tag was
    // saved.
    dialogs.EditTag = [self](QWidget* aParent, const IContentTagPtr& aTag) {
        if (!self) {
            return false;
        }
        TformContentTag form(aParent, &self->fSession.ContentTags());
        return form.Execute(aTag);
    };
    // Reply history opens the mail commands' own history window, and only while the window lives.
    dialogs.ReplyHistory = [self](QWidget*) {
        if (self) {
            self->fMail->FormEmailReplyHistory().Execute();
        }
    };
    // The attachments dialog needs nothing from the window, so it has no guard.
    dialogs.EditAttachments = [](QWidget* aParent, QStringList& aAttachments) {
        TformAttachments form(aParent);
        for (const QString& file : aAttachments) {
            form.AddAttachment(file);
        }
        form.Execute();
        // The list is edited in place: its rows count however it closes.
        aAttachments = form.FileNames();
        // The callback reports true even when the dialog was cancelled, matching the in-place edit
        // above.
        return true;
    };
    // The ignored-addresses dialog edits the given search directly.
    dialogs.IgnoredAddresses = [](QWidget* aParent, TSearch& aSearch) {
        TformIgnoredEmailAddresses form(aParent);
        form.Execute(aSearch);
    };
    // The HTML preview uses the session's data folder.
    dialogs.PreviewHtml = [self](QWidget* aParent, const QString& aHtml) {
        if (!self) {
            return;
        }
        TformPreviewHtml form(aParent, self->fSession.DataFolder());
        form.Execute(aHtml);
    };
    // On cancel it returns false and leaves aEmail and aThumbnails untouched; otherwise both take
    // the form's values.
    dialogs.ForwardAds = [](QWidget* aParent, QString& aEmail, bool& aThumbnails) {
        TformForwardAds form(aParent);
        if (!form.Execute(aEmail)) {
            return false;
        }
        aEmail = form.edtEmail->text();
        aThumbnails = form.cbIncludeThumbs->isChecked();
        return true;
    };
    // From here the composer uses these dialogs; the destructor installs an empty set again.
    SetComposerDialogs(std::move(dialogs));
}

void TformMain::CreateRibbon() {
    // add places a shared command on a ribbon group with a caption of its own; aLarge false gives
    // a small button.
    const auto add = [](TRibbonGroup* aGroup, QAction* aAction, const QString& aRibbonCaption,
                        bool aLarge = true) {
        // The ribbon shows its own caption for a command that menus and shortcuts share.
        auto* button = aGroup->AddAction(aAction, aLarge);
        // No mnemonics on the ribbon; a doubled "&&" stays, as a button shows it as one "&" (a lone
        // one before a blank would show as an underlined gap).
        const QString caption =
            RibbonCaption(aRibbonCaption).remove(QRegularExpression(QStringLiteral("(?<!&)&(?!&)")));
        // The tooltip is the command's text with its shortcut in brackets when it has one, for
        // example "New campaign (Ctrl+T)", and is rebuilt whenever the command changes.
        const auto toolTip = [aAction] {
            return aAction->text() +
                   (aAction->shortcut().isEmpty()
                        ? QString()
                        : QStringLiteral(" (") + aAction->shortcut().toString() + QLatin1Char(')'));
        };
        // The caption has lost its single ampersands: "C&lone" shows as "Clone", and "&Alerts &&&&
        // auto-reply" keeps its run of four, since each of those has a neighbouring ampersand, and
        // loses only the leading one.
        button->setText(caption);
        button->setToolTip(toolTip());
        // The button takes the command's texts again whenever the command changes (checked, enabled):
        // the ribbon's caption stays unless the command has a new caption of its own ("Stop").
        const QString ownCaption = aAction->iconText();
        // The command's icon text at the time it is added is the reference: while the command
        // still has that text the ribbon caption stays, and any other text replaces it until the
        // command goes back.
        QObject::connect(aAction, &QAction::changed, button, [button, aAction, caption, ownCaption, toolTip] {
            button->setText(aAction->iconText() == ownCaption ? caption : aAction->iconText());
            button->setToolTip(toolTip());
        });
    };
    // The first page added is "Campaigns", which is also the page shown at start.
    const int campaigns = fRibbon->AddPage(QStringLiteral("Campaigns"));
    TRibbonGroup* provisioning = fRibbon->AddGroup(campaigns, QStringLiteral("Provisioning"));
    add(provisioning, actNewTab, QStringLiteral("&New"));
    add(provisioning, actCloseTab, QStringLiteral("&Delete"));
    add(provisioning, actClone, QStringLiteral("C&lone"));
    add(provisioning, fTools->actWizzard, QStringLiteral("&Wizard"));
    TRibbonGroup* navigation = fRibbon->AddGroup(campaigns, QStringLiteral("Navigation"));
    add(navigation, actPreviousSearch, QStringLiteral("&Prev"));
    // The searches combo box sits between the Previous and Next buttons.
    navigation->AddWidget(fTabs->rcbSearches);
    add(navigation, actNextSearch, QStringLiteral("&Next"));
    // Small buttons in two columns: as six large ones they made this the widest page, wider than
    // many screens, and the window's smallest width then cut its captions.
    TRibbonGroup* misc = fRibbon->AddGroup(campaigns, QStringLiteral("Misc"));
    // These six go in as small buttons (false), so they are laid out in two columns.
    add(misc, fTools->actManageAlerts, QStringLiteral("&Alerts &&&& auto-reply"), false);
    add(misc, fReplyActions->actClearAutoReplyQueue, QStringLiteral("&Clear auto-reply queue"), false);
    add(misc, actSaveMySearches, QStringLiteral("&Save my settings"), false);
    add(misc, fTools->actExportSearchesToFile, QStringLiteral("&Export to file"), false);
    add(misc, fTools->actImportSearchesFromFile, QStringLiteral("Im&port campaigns"), false);
    add(misc, fMail->actImportEmails, QStringLiteral("Impor&t emails"), false);
    TRibbonGroup* execution = fRibbon->AddGroup(campaigns, QStringLiteral("Execution"));
    add(execution, fRunner->actSearchExecute, QStringLiteral("&Start"));
    add(execution, fRunner->actPauseSearching, QStringLiteral("&Pause all"));
    add(execution, fRunner->actStartAllSearches, QStringLiteral("S&tart all"));

    // The results commands get their pictures before the missing ones are filled in below.
    SetResultsCommandIcons(*fResults);
    // Every large button shows a picture; these commands come without one.
    const std::pair<QAction*, QStyle::StandardPixmap> plainCommands[] = {
        {fMail->actImportEmails, QStyle::SP_DialogOpenButton},
        {fMail->actResultsScriptSetup, QStyle::SP_MediaPlay},
        {fMail->actAutorunScripts, QStyle::SP_BrowserReload},
        {fMail->actShowAutorunScriptResults, QStyle::SP_FileDialogDetailedView},
        {fMail->actEmailReplyHistory, QStyle::SP_FileDialogContentsView},
    };
    // A picture is set only where the command has none, so any icon set elsewhere is kept.
    for (const auto& [action, picture] : plainCommands) {
        if (action->icon().isNull()) {
            action->setIcon(style()->standardIcon(picture));
        }
    }
    const int results = fRibbon->AddPage(QStringLiteral("Results"));
    TRibbonGroup* sortBy = fRibbon->AddGroup(results, QStringLiteral("Sort by"));
    add(sortBy, fResults->actSortByDate, QStringLiteral("&Date"), false);
    add(sortBy, fResults->actSortByCaption, QStringLiteral("&Caption"), false);
    add(sortBy, fResults->actSortByPrice, QStringLiteral("&Price"), false);
    add(sortBy, fResults->actSortByLocation, QStringLiteral("&Location"), false);
    add(sortBy, fResults->actSortByCategory, QStringLiteral("C&ategory"), false);
    TRibbonGroup* sortOrder = fRibbon->AddGroup(results, QStringLiteral("Sort order"));
    add(sortOrder, fResults->actSortOrderAscending, QStringLiteral("&Ascending"), false);
    add(sortOrder, fResults->actSortOrderDescending, QStringLiteral("&Descending"), false);
    TRibbonGroup* resultsMisc = fRibbon->AddGroup(results, QStringLiteral("Misc"));
    // "Delete" on the Results page erases the results, and "Delete" on the Selection page deletes
    // the checked ones; these are different commands.
    add(resultsMisc, fSelection->actEraseResults, QStringLiteral("&Delete"));
    add(resultsMisc, fPreviews->actMap, QStringLiteral("&Show map preview"));
    add(resultsMisc, fResults->actEditVisibleColumns, QStringLiteral("&Visible columns"));
    add(resultsMisc, actMarkAllAsOld, QStringLiteral("&Mark all as \"old\""));
    TRibbonGroup* view = fRibbon->AddGroup(results, QStringLiteral("View"));
    add(view, fResults->actResultsViewAsList, QStringLiteral("&as list"));
    add(view, fResults->actResultsViewAsThumbs, QStringLiteral("a&s thumbnails"));
    TRibbonGroup* scripts = fRibbon->AddGroup(results, QStringLiteral("Scripts"));
    add(scripts, fMail->actResultsScriptSetup, QStringLiteral("&Execute"));
    add(scripts, fMail->actAutorunScripts, QStringLiteral("&Autorun scripts"));
    add(scripts, fMail->actShowAutorunScriptResults, QStringLiteral("&Show results"));

    const int selection = fRibbon->AddPage(QStringLiteral("Selection"));
    TRibbonGroup* manage = fRibbon->AddGroup(selection, QStringLiteral("Manage"));
    add(manage, fSelection->actSelectionDelete, QStringLiteral("&Delete"));
    add(manage, fSelection->actSelectAll, QStringLiteral("&Select all"));
    add(manage, fSelection->actSelectionClear, QStringLiteral("S&elect none"));
    TRibbonGroup* email = fRibbon->AddGroup(selection, QStringLiteral("Email"));
    add(email, fReplyActions->actSelectionSendToEmail, QStringLiteral("&Share by Email"));
    add(email, fReplyActions->actSelectionReply, QStringLiteral("&Reply by Email"));
    add(email, fSelection->actExportToExcel, QStringLiteral("&Export"));
    add(email, fSelection->actSelectionAddToFavourites, QStringLiteral("&Add to favourites"));
    TRibbonGroup* flag = fRibbon->AddGroup(selection, QStringLiteral("Flag"));
    add(flag, fSelection->actSelectionSpam, QStringLiteral("&Spam"));
    add(flag, fSelection->actSelectionMiscat, QStringLiteral("&Miscategorized"));
    add(flag, fSelection->actSelectionProhibited, QStringLiteral("&Prohibited"));
    add(flag, fSelection->actSelectionBest, QStringLiteral("&Best"));

    const int tools = fRibbon->AddPage(QStringLiteral("Tools"));
    TRibbonGroup* toolsGroup = fRibbon->AddGroup(tools, QString());
    add(toolsGroup, fTools->actManageAlerts, QStringLiteral("A&lerts &&&& auto-reply"));
    // A command can sit on several pages; each button follows the same action.
    add(toolsGroup, fResults->actEditVisibleColumns, QStringLiteral("&Visible columns"));
    add(toolsGroup, fMail->actEmailReplyHistory, QStringLiteral("&Email reply history"));
    add(toolsGroup, actChangeOrientation, QStringLiteral("&Change orientation"));
    add(toolsGroup, actHideToolbar, QStringLiteral("C&ollapse the toolbar"));
    add(toolsGroup, fTools->actApplicationEvents, QStringLiteral("&Application events"));
    add(toolsGroup, fSettingsCommands->actSettings, QStringLiteral("&Settings"));

    const int help = fRibbon->AddPage(QStringLiteral("Help"));
    TRibbonGroup* helpGroup = fRibbon->AddGroup(help, QString());
    add(helpGroup, actHelp, QStringLiteral("&Help"));
    add(helpGroup, actContactUs, QStringLiteral("&Contact us"));
    add(helpGroup, fTools->actGenerateProblemReport, QStringLiteral("&Generate settings report"));
    add(helpGroup, fTools->actKeyboardShorcuts, QStringLiteral("&Keyboard shorcuts"));
    add(helpGroup, fTools->actAbout, QStringLiteral("&About"));
    add(helpGroup, fTools->actCheckForUpgrade, QStringLiteral("&Check for updates"));
    add(helpGroup, fTools->actUpdate, QStringLiteral("&Update"));

    // The application menu repeats alerts and save, and ends with Exit after a separator.
    fRibbon->ApplicationMenu()->addAction(fTools->actManageAlerts);
    fRibbon->ApplicationMenu()->addAction(actSaveMySearches);
    fRibbon->ApplicationMenu()->addSeparator();
    fRibbon->ApplicationMenu()->addAction(actExit);
    // The window opens on the Campaigns page.
    fRibbon->SetCurrentPage(campaigns);

    // The tab pop-up menu.
    auto* tabMenu = new QMenu(this);
    // The tab menu's own "Delete campaign" item triggers actCloseTab, so the menu can use that
    // name while the command keeps its other text.
    tabMenu->setObjectName(QStringLiteral("pmTabs"));
    tabMenu->addAction(actNewTab);
    QAction* deleteCampaign = tabMenu->addAction(QStringLiteral("Delete campaign"));
    connect(deleteCampaign, &QAction::triggered, actCloseTab, &QAction::trigger);
    tabMenu->addAction(actClone);
    tabMenu->addSeparator();
    tabMenu->addAction(fRunner->actSearchExecute);
    tabMenu->addAction(fSelection->actEraseResults);
    // A right-click on another tab first makes it current, so the menu's commands act on the
    // campaign that was clicked; outside any tab (index -1) the current tab stays.
    connect(fTabs->tcTabs, &QTabBar::customContextMenuRequested, this, [this, tabMenu](const QPoint& aPoint) {
        const int tab = fTabs->tcTabs->tabAt(aPoint);
        if (tab >= 0 && tab != fTabs->tcTabs->currentIndex()) {
            fTabs->tcTabs->setCurrentIndex(tab);
        }
        tabMenu->popup(fTabs->tcTabs->mapToGlobal(aPoint));
    });
}

void TformMain::CreateTray() {
    // Without a tray (a bare X server, some desktops) the window minimises as any other.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // fTrayIcon then stays null, and every use of it checks for that.
        return;
    }
    fTrayIcon = new QSystemTrayIcon(BinocularIcon(false), this);
    fTrayIcon->setToolTip(QStringLiteral("Quorvane - click to show"));
    fTrayMenu = new QMenu(this);
    // The Hide/Show item starts hidden; ActionList1Update shows it only when minimising to the
    // tray is on, and sets its text.
    pmTrayHideShow = fTrayMenu->addAction(QStringLiteral("Hide"));
    pmTrayHideShow->setVisible(false);
    // A visible window is hidden; a hidden one is brought back the way the tray click does it.
    connect(pmTrayHideShow, &QAction::triggered, this, [this] {
        if (isVisible()) {
            hide();
        } else {
            pmTrayHideShowClick();
        }
    });
    // Exit from the tray goes through the same command as Alt+Q.
    QAction* exit = fTrayMenu->addAction(QStringLiteral("Exit (Alt+Q)"));
    connect(exit, &QAction::triggered, actExit, &QAction::trigger);
    fTrayIcon->setContextMenu(fTrayMenu);
    connect(fTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason aReason) {
        // A single or double click restores the window even when it is already shown, which also
        // raises it.
        if (aReason == QSystemTrayIcon::Trigger || aReason == QSystemTrayIcon::DoubleClick) {
            pmTrayHideShowClick();
        }
    });
}

// ---- Start-up

bool TformMain::Init() {
    // The session's initialisation callback refreshes the runner's alert timer once the session
    // reports it is ready.
    fOrientationLandscape = false; // portrait until the first-run check
    fRibbon->SetCaption(kProductName + QStringLiteral(", version ") + kVersion);
    setWindowTitle(kProductName);
    fRibbon->SetMinimized(false);
    // The first refresh fills the highlight box from the settings.
    fSession.SetOnSessionInitialized([this](TSession&) { fRunner->UpdateAlertsTimer(); });
    OnSettingsChanged();
    fResults->RestoreColumnWidths();
    // Painting stays off until the session has started, and is switched back on at the end.
    setUpdatesEnabled(false);
    fResults->ShowThumbnails(fSession.Settings().ResultsAsThumbnails());
    // The maker's service account is a setting; its defaults are the account every copy used.
    const auto settings = OpenSettingsKey();
    // The user name falls back to "test_user" when the setting is absent.
    const QString user =
        ReadSettingsText(*settings, QStringLiteral("ServiceUserName"), QStringLiteral("test_user"));
    const QString password = ReadSettingsText(*settings, QStringLiteral("ServicePassword"), QString());
    // The session starts here; the loop below waits for it in place.
    fSession.InitSession(user, password, false);
    // Init returns only once the session is idle and no longer starting; meanwhile it serves Qt
    // events and the calls queued through Synch, each pass waiting at most 10 ms for a blocking
    // call.
    while (fSession.Status() != TSession::kStatusIdle || fSession.Starting()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Synch().ProcessBlockingCalls();
        Synch().WaitForBlockingCall(std::chrono::milliseconds(10));
    }
    setUpdatesEnabled(true);
    // A start that failed has told the user (the error window); nothing loaded may be shown.
    return fSession.Online();
}

bool TformMain::Login() {
    // Login has no step of its own: it runs LoginSuccess and always reports success.
    LoginSuccess();
    return true;
}

void TformMain::LoginSuccess() {
    // The hidden browsers are bound only when the options ask for them.
    if (fOptions.HiddenBrowsers) {
        BindHiddenBrowsers();
    }
    if (fOptions.SplashWindow) {
        fOptions.SplashWindow();
    }
    // The top-level-only box of the criteria pane is hidden from the start.
    fCriteria->OnlyTopLevelBox()->hide();
    fTabs->StartAnimation();
    // The session is marked as logged in before the tabs are built.
    SetHasLoggedIn(true);
    if (fOptions.CheckForUpdateAtStart) {
        fTools->CheckForUpdateAtStart();
    }
    // While fOnShowing is true the idle update keeps the tray icon hidden and the start hints see
    // the window as still showing.
    fOnShowing = true;
    fTabs->ClearTabs();
    // A copy: AddTab appends a search that is not in the list.
    const std::vector<TSearchPtr> searches = fSession.MySearches().AllSearches();
    // Each stored search gets a tab, in the order of the session's list.
    for (const TSearchPtr& search : searches) {
        fTabs->AddTab(search, false);
    }
    fOnShowing = false;
    emit StartupStep(QStringLiteral("tabs"));
    // CheckFirstRun reads whether the first-run key exists before the version check below writes
    // it, so the order of these steps matters.
    CheckFirstRun(false);
    // Pushed to the back of Synch's queue, so it runs after what is already queued; the guarded
    // pointer skips it if the window is gone by then.
    Synch().SynchronizeNonBlockingPushToBack(
        QStringLiteral("TformMain.LoginSuccess:OnFilterResized(nil)"),
        [self = QPointer<TformMain>(this)](const QString&) {
            if (self) {
                self->ApplyOrientation();
            }
        },
        QString(), 0);
    // The check for new results runs once now instead of waiting for its timer.
    fRunner->timerCheckForNewResultsTimer();
    // With no campaign stored, a new one is made; if none exists even then, the window is not
    // shown and the idle timer never starts.
    if (fTabs->TabCount() == 0) {
        fTabs->actNewTabExecute();
    }
    if (fTabs->TabCount() == 0) {
        return;
    }
    // The version check: a copy older than this one started last time keeps the criteria pane
    // open at this first start of the new version.
    const auto settings = OpenSettingsKey();
    // Worked example: a stored "1.5" with a current version of 1.6 counts as an older version,
    // while a missing or unreadable value does not.
    bool ok = false;
    const double stored = settings->value(kFirstRunValue).toString().toDouble(&ok);
    const bool olderVersionBefore = settings->contains(kFirstRunValue) && ok && stored < kVersion.toDouble();
    // The current version is written at every start and synced at once.
    settings->setValue(kFirstRunValue, kVersion);
    settings->sync();
    // The criteria pane starts collapsed only when the setting asks for it, it is not collapsed
    // already, and this is not the first start after an upgrade.
    if (!olderVersionBefore && !fCriteria->IsCollapsed() && fSession.Settings().CriteriaHidden()) {
        fCriteria->ApplyCriteriaHidden(true);
    }
    // Command states are refreshed from now on, every 100 ms.
    fTimerIdle.start();
    // The minimum size is set before maximising, so the maximised window respects it.
    ApplyWindowSizes();
    showMaximized();
    raise();
    activateWindow();
    // The first time the window is shown, the commands are refreshed at once instead of on the
    // next tick.
    if (!fShownBefore) {
        fShownBefore = true;
        ActionList1Update();
    }
    // Once the window has its place on the screen, which the balloons point into.
    QTimer::singleShot(0, this, [this] { ShowStartHints(true); });
    // The step's signal is emitted once the window is raised and active.
    emit StartupStep(QStringLiteral("shown"));
}

void TformMain::ApplyWindowSizes() {
    // The ribbon sits above the window's layout, which does not hold the window to its width.
    const QSize hint = minimumSizeHint();
    // Without a screen the sizes are computed for 1280x1024.
    const QSize available = screen() != nullptr ? screen()->availableGeometry().size() : QSize(1280, 1024);
    // The window's own size hint is widened to the ribbon panel's minimum width before the minimum
    // size is derived from it.
    const QSize minimum =
        MinimumWindowSize(hint.expandedTo(QSize(menuWidget()->minimumSizeHint().width(), 0)), available);
    setMinimumSize(minimum);
    // Where nothing maximises the window (no window manager) it opens at this size, unless it was
    // given one before.
    if (!fShownBefore && !testAttribute(Qt::WA_Resized)) {
        // Testing WA_Resized keeps a size given earlier.
        resize(DefaultWindowSize(available, minimum));
    }
}

void TformMain::BindHiddenBrowsers() {
    // Without its browser a worker only queues: the program still runs, without reading contacts
    // through the browser or sending reply forms.
    const auto bind = [this](const QString& aName, QWebEnginePage*& aPage, const auto& aWorker) {
        // Each browser is bound inside its own try, so a failure is logged and the other one is
        // still bound.
        try {
            // The page is created once and stored in the member through the reference; a later
            // call binds the existing page again.
            if (aPage == nullptr) {
                aPage = CreateHiddenPage(this);
                aPage->setObjectName(aName);
            }
            BindHiddenBrowser(aWorker, aPage);
        } catch (...) {
            Logger().Error(QStringLiteral("The hidden browser %1 was not bound: %2")
                               .arg(aName, CurrentExceptionMessage()));
        }
    };
    bind(QStringLiteral("wbReplyInfoCef"), wbReplyInfoCef, TClReplyInfoExtractorCef::GetInstance());
    bind(QStringLiteral("wbReplyClassifiedAds"), wbReplyClassifiedAds, TClassifiedAdsReplier::GetInstance());
}

void TformMain::CheckFirstRun(bool aForce) {
    // A first run is one where the settings key is absent.
    const bool firstRun = !OpenSettingsKey()->contains(kFirstRunValue);
    TSettings& settings = fSession.Settings();
    // A forced check (the orientation command) runs this branch even after the first start.
    if (aForce || firstRun) {
        emit StartupStep(QStringLiteral("first run"));
        if (fOptions.FirstRunWindow) {
            // The first-run window gets the current orientation and thumbnail choice, and the
            // settings are read back after it.
            fOptions.FirstRunWindow(fOrientationLandscape, settings.ResultsAsThumbnails());
        } else if (aForce) {
            // Without the first-run window the command simply turns the window round.
            settings.SetOrentationLandscape(!fOrientationLandscape);
            settings.SaveSettings();
        }
        // SetOrientation does nothing when the orientation is already the one asked for.
        SetOrientation(settings.OrentationLandscape());
        fResults->ShowThumbnails(settings.ResultsAsThumbnails());
    } else {
        SetOrientation(settings.OrentationLandscape());
    }
    // From here ApplyOrientation and the resize filter start working, and the stored layout is
    // applied.
    fOrientationChecked = true;
    RestoreLayout();
}

void TformMain::OnSettingsChanged() {
    // Repaints the list and takes the highlight option again from the settings, as Preferences may
    // have changed both.
    fResults->ViewHelper().Repaint();
    fPcPreview->cbHighlightkeywords->setChecked(fSession.Settings().HighlightKeywords());
}

// ---- Idle update and the runner's host

void TformMain::ActionList1Update() {
    // Once Exit has begun the idle update does nothing, leaving every command as it was.
    if (fExitting) {
        return;
    }
    if (fTrayIcon != nullptr) {
        // While the tabs are rebuilt the tray icon stays away.
        fTrayIcon->setVisible(!fOnShowing);
        // The Hide/Show item is visible only when minimising to the tray is on, and its text
        // follows the window's visibility.
        if (pmTrayHideShow != nullptr) {
            pmTrayHideShow->setVisible(fSession.Settings().MinimizeToTray());
            pmTrayHideShow->setText(isVisible() ? QStringLiteral("Hide") : QStringLiteral("Show"));
        }
    }
    // Closing, cloning, marking as old and the map all need a campaign shown.
    const bool hasSearch = GetCurrentSearch() != nullptr;
    // The tab may have changed: the status bar shows the error of the shown search's run.
    ShowCurrentSearchError();
    // This runs the hint's condition again, showing or hiding it.
    fPreviewHint->Refresh();
    actCloseTab->setEnabled(hasSearch);
    actClone->setEnabled(hasSearch);
    actMarkAllAsOld->setEnabled(hasSearch);
    fPreviews->actMap->setEnabled(hasSearch);
    // The caption names the action the click will take.
    actHideToolbar->setText(fRibbon->Minimized() ? QStringLiteral("Expand the toolbar")
                                                 : QStringLiteral("Collapse the toolbar"));
    // The runner refreshes its own commands last.
    fRunner->UpdateActions();
}

std::shared_ptr<TSearch> TformMain::GetCurrentSearch() const {
    return fTabs->GetCurrentSearch();
}

QIcon TformMain::ImageOf(int aImageIndex) const {
    // Maps the runner's image indices to style icons; any other index gives an empty icon.
    switch (aImageIndex) {
    case TSearchRunner::kImageStart:
        return style()->standardIcon(QStyle::SP_MediaPlay);
    case TSearchRunner::kImageStop:
        return style()->standardIcon(QStyle::SP_MediaStop);
    case TSearchRunner::kImagePause:
        return style()->standardIcon(QStyle::SP_MediaPause);
    default:
        return {};
    }
}

TLocationsAndCategories TformMain::CheckLocationsAndCategories(TSearch& aSearch) {
    TLocationsAndCategories result;
    fCriteria->CheckLocationsAndCategories(&aSearch, result.Locations, result.Categories);
    return result;
}

bool TformMain::ZipCodeSelected() const {
    return fCriteria->GetSelectedZipCode() != nullptr;
}

bool TformMain::AnySiteTicked() const {
    return fCriteria->AnySiteTicked();
}

std::vector<TSiteSearchEnum> TformMain::TickedSites() const {
    std::vector<TSiteSearchEnum> sites;
    // Every site value from 0 to kSiteCount - 1 is checked, so the list comes out in the enum's
    // order.
    for (int site = 0; site < kSiteCount; ++site) {
        if (fCriteria->SitesList()->IsSiteChecked(static_cast<TSiteSearchEnum>(site))) {
            sites.push_back(static_cast<TSiteSearchEnum>(site));
        }
    }
    return sites;
}

void TformMain::FocusCampaignName() {
    fCriteria->NameEdit()->setFocus();
}

void TformMain::SetSearchZipCode(TSearch& aSearch, const QString& aCode) {
    fCriteria->SetSearchZipCode(aSearch, aCode);
}

bool TformMain::ClearResultsBeforeSearching() const {
    return fCriteria->ClearResultsBeforeSearching()->isChecked();
}

void TformMain::FillSearch(TSearch& aSearch) {
    fCriteria->FillSearch(&aSearch, true);
}

void TformMain::ShowSearchingNotice(bool aSearching) {
    fCriteria->SetReadOnlyNoticeVisible(aSearching);
}

bool TformMain::ShowingFavourites() const {
    return fFilterBar->ShowingFavourites();
}

void TformMain::ShowAllResultKinds() {
    fFilterBar->ShowAllResultKinds();
}

void TformMain::EraseResults(TSearch& aSearch) {
    fSelection->EraseResults(aSearch, false, false);
}

void TformMain::RefreshResultsCounters() {
    fResults->UpdateResultsCountLabel();
}

void TformMain::RefreshFilterCounters() {
    fFilterBar->UpdateFilterMenuCounts();
    fResults->UpdateResultsCountLabel();
}

void TformMain::CloseScriptResultsWindow() {
    fMail->CloseScriptResultsWindow();
}

void TformMain::RunScripts(TSearch& aSearch,
                           const std::vector<std::shared_ptr<TScriptCollectionItem>>& aScripts) {
    // shared_from_this requires the search to be owned by a shared pointer.
    fMail->RunScripts(aSearch.shared_from_this(), aScripts, false);
}

// ---- The mail and script commands' host

void TformMain::ActionsSelectAll() {
    // Without a tab shown there is nothing to select.
    const TSearchPtr search = GetCurrentSearch();
    if (!search) {
        return;
    }
    // The filter's results are copied under both locks and selected after the locks are released.
    std::vector<IEntryPtr> results;
    {
        const TVLock lock(search->CriticalSection());
        const TVLock filterLock(search->Filter().CriticalSection());
        results.assign(search->Filter().Results().begin(), search->Filter().Results().end());
    }
    for (const IEntryPtr& entry : results) {
        // The check avoids adding an entry that is already selected.
        if (!fResults->Selection().Contains(entry)) {
            fResults->Selection().Add(entry);
        }
    }
    fResults->ViewHelper().Repaint();
}

void TformMain::ActionsSelectNone() {
    // Check marks are cleared on the filter's results while both locks are held, then the
    // selection is emptied for any search.
    if (const TSearchPtr search = GetCurrentSearch()) {
        const TVLock lock(search->CriticalSection());
        const TVLock filterLock(search->Filter().CriticalSection());
        for (const IEntryPtr& entry : search->Filter().Results()) {
            entry->SetChecked(false);
        }
    }
    fResults->Selection().Clear();
    fResults->ViewHelper().Repaint();
}

void TformMain::ActionsRepaintResults() {
    fResults->ViewHelper().Repaint();
}

void TformMain::ShowTrayBalloon(const QString& aTitle, const QString& aText,
                                QSystemTrayIcon::MessageIcon aIcon, int aMilliseconds) {
    // A visible tray icon shows the message as a balloon.
    if (fTrayIcon != nullptr && fTrayIcon->isVisible()) {
        fTrayIcon->showMessage(aTitle, aText, aIcon, aMilliseconds);
        return;
    }
    // A search error has a line of its own that stays (lblSearchError): a passing message would
    // only cover it.
    if (aIcon == QSystemTrayIcon::Warning) {
        // Warnings are dropped when there is no tray, because the error line already shows the
        // search's error.
        return;
    }
    // Without a title the status bar shows the text alone; with one it shows "Title: text". The
    // message disappears after aMilliseconds.
    statusBar()->showMessage(aTitle.isEmpty() ? aText : aTitle + QStringLiteral(": ") + aText, aMilliseconds);
}

void TformMain::ShowSearchError(TSearch& aSearch, const QString& aText) {
    // The error is kept on the tab first, then the status line shows it if that tab is current.
    fTabs->SetTabError(aSearch, aText);
    ShowCurrentSearchError();
}

void TformMain::ShowCurrentSearchError() {
    // The error of the current search, or none when there is no tab; an empty error hides the
    // line.
    const QString error = fRunner->LastSearchError(GetCurrentSearch());
    const QString text = error.isEmpty() ? QString() : TSearchTabs::kLastErrorCaption + error;
    // The text is set only when it differs, since this runs on every idle tick; the tooltip holds
    // the error without the caption.
    if (lblSearchError->text() != text) {
        lblSearchError->setText(text);
        lblSearchError->setToolTip(error);
    }
    lblSearchError->setVisible(!text.isEmpty());
}

void TformMain::PlaySystemSound(const QString& aName) {
    // The sound's name is unused: every sound is the same beep.
    static_cast<void>(aName);
    QApplication::beep();
}

void TformMain::ShowStartHints(bool aForce) {
    // The hints decide from this snapshot of the panes whether a balloon is due.
    TStartHintsState state;
    state.LoadingSearch = fCriteria->SearchChanging();
    state.Showing = fOnShowing;
    state.CriteriaHidden = fCriteria->IsCollapsed();
    if (const TSearchPtr search = GetCurrentSearch()) {
        // What the panes show, which the search gets only at the next copy.
        const TLocationsAndCategories ticked = CheckLocationsAndCategories(*search);
        state.HasSearch = true;
        // A selected zip code counts as a location.
        state.HasLocations = ticked.Locations || ZipCodeSelected();
        state.HasCategories = ticked.Categories;
    }
    // The balloons point at the locations and categories sections.
    fHints->ShowStartHints(aForce, state, fCriteria->SectionWidget(TCriteriaPanels::csLocations),
                           fCriteria->SectionWidget(TCriteriaPanels::csCategories));
}

void TformMain::ShowCriteriaSplitterBalloon(const QString& aText, int aMilliseconds) {
    // Nothing is shown when the splitter has no handle.
    if (QSplitterHandle* handle = fSplitterCriteria->Handle()) {
        fHints->ShowFastBaloonHint(handle, aText, 0, 0, aMilliseconds);
    }
}

// ---- The tabs' host

void TformMain::CopyPanelsInto(TSearch& aSearch) {
    // The panels' criteria are copied into the search.
    fCriteria->FillSearch(&aSearch, true);
}

void TformMain::ShowSearch(const std::shared_ptr<TSearch>& aSearch, bool aLoadingTabs) {
    // Only the search shown fills the results list while it runs.
    if (const auto shown = fResults->GetCurrentSearch(); shown && shown != aSearch) {
        // The search left loses the list, so its worker stops filling rows.
        shown->SetFillInLV(false);
    }
    aSearch->SetFillInLV(true);
    // The keywords section is opened at every tab change.
    fCriteria->ExpandSection(TCriteriaPanels::csKeywords);
    fCriteria->SetSearch(aSearch.get(), aLoadingTabs);
    // A running search keeps its own filter results, and the view does not sort them here.
    const bool idle = !aSearch->Searching();
    if (idle) {
        // A search read from the store has not been through its filter yet: without this its
        // results would stay hidden until it runs again.
        const TVLock lock(aSearch->CriticalSection());
        // A copy of the results is filtered while the search's lock is held.
        const std::vector<IEntryPtr> results = aSearch->SearchResults();
        aSearch->Filter().Execute(results);
    }
    // Sorting only makes sense once the view holds this search.
    fResults->SetCurrentSearch(aSearch);
    if (idle) {
        fResults->SortResults();
    }
    // The runner, filter bar and preview then follow the new search.
    fRunner->ShowSearchState();
    fFilterBar->LoadSearch();
    fPcPreview->ClearEntryDetails();
    // Another campaign: the preview shows its web page (the map and timeline show the new one when
    // their tab is chosen again).
    fPcPreview->setCurrentIndex(0);
}

void TformMain::BindSearch(TSearch& aSearch) {
    fRunner->BindSearch(aSearch);
}

void TformMain::UnbindSearch(TSearch& aSearch) {
    // Every pane that points at the search lets go of it, starting with the runner.
    fRunner->UnbindSearch(aSearch);
    // The criteria pane is cleared only if it shows this search.
    if (fCriteria->CurrentSearch() == &aSearch) {
        fCriteria->SetSearch(nullptr);
    }
    // The cached locations tree of the search is dropped in every case.
    fCriteria->DropLocationsTreeHash(&aSearch);
    if (fResults->GetCurrentSearch().get() == &aSearch) {
        fResults->SetCurrentSearch(nullptr);
    }
}

void TformMain::ShowNewResultsSignal(bool aNewResults) {
    // Only changes act: three calls with true, true and false give one signal and then one reset
    // of the icon.
    if (aNewResults && !fTrayShowsNewResults) {
        // Set first: the message box below runs a loop of its own in which this timer fires again.
        fTrayShowsNewResults = true;
        // Counts every signal given.
        ++fNewResultsSignals;
        if (fTrayIcon != nullptr) {
            fTrayIcon->setIcon(BinocularIcon(true));
        }
        // The sound name is ignored by PlaySystemSound.
        PlaySystemSound(QStringLiteral("SystemExclamation"));
        ShowTrayBalloon(QString(), kNewResultsBalloon, QSystemTrayIcon::Information, 3000);
        // The message box appears only when the setting asks for it and the window does not
        // minimise to the tray.
        if (fSession.Settings().MsgBoxNewResults() && !fSession.Settings().MinimizeToTray()) {
            UiHooks().ShowInformation(kNewResultsMessage);
        }
    } else if (!aNewResults && fTrayShowsNewResults) {
        // The plain icon comes back when the new results have been seen.
        fTrayShowsNewResults = false;
        if (fTrayIcon != nullptr) {
            fTrayIcon->setIcon(BinocularIcon(false));
        }
    }
}

void TformMain::OpenUrl(const QString& aURL) {
    OpenExternalUrl(aURL);
}

void TformMain::ShowPreviewOf(bool aTakeFocus) {
    static_cast<void>(aTakeFocus);
    fFilterBar->ShowFavouriteNote(fResults->ViewHelper().GetSelectedEntry());
    fPcPreview->OnResultSelected();
}

TPreviewHost TformMain::PreviewHost() {
    // The preview pane reads all of these through the host each time, so they follow the current
    // tab and selection.
    TPreviewHost host;
    host.CurrentSearch = [this] { return GetCurrentSearch(); };
    host.SelectedEntry = [this] { return fResults->ViewHelper().GetSelectedEntry(); };
    host.LastSelected = [this] { return fResults->Selection().GetLastSelected(); };
    host.Exitting = [this] { return fExitting; };
    host.Landscape = [this] { return fOrientationLandscape; };
    host.ShowMobileVersion = [this] { return fSession.Settings().ShowMobileVersionInWebPreview(); };
    host.ScrollSelectedIntoView = [this] {
        // The list scrolls to its current row only when it is visible and has one.
        const QModelIndex current = fResults->lvResults->currentIndex();
        if (fResults->lvResults->isVisible() && current.isValid()) {
            fResults->lvResults->scrollTo(current);
        }
    };
    host.OpenExternal = [](const QString& aUrl) { OpenExternalUrl(aUrl); };
    // Mail links go through the same opener with its flag set.
    host.OpenMail = [](const QString& aUrl) { OpenExternalUrl(aUrl, true); };
    host.ProxyCredentials = [this](const QString& aHost) -> std::optional<std::pair<QString, QString>> {
        // The browser names the proxy's host only; its port is the one the program set.
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        // Credentials are given only for the application's own proxy, with the host compared
        // case-insensitively.
        if (proxy.hostName().compare(aHost, Qt::CaseInsensitive) != 0) {
            return std::nullopt;
        }
        // The stored proxy must match both the host and the application's port, be enabled, and
        // have authentication on; otherwise the browser gets nothing.
        const auto found = fSession.ProxyContainer().FindByHostAndPort(aHost, proxy.port());
        if (!found || !found->IsEnabled() || !found->IsAuthEnabled()) {
            return std::nullopt;
        }
        return std::make_pair(found->AuthUsername(), found->AuthPassword());
    };
    return host;
}

QString TformMain::HighlightLibraryPath() const {
    // Beside the program first, then beside the templates it ships with.
    const QString besideProgram = QDir(fSession.ProgramsFolder()).filePath(QStringLiteral("jsHighlight.js"));
    // An empty programs folder skips the first place.
    if (!fSession.ProgramsFolder().isEmpty() && QFileInfo::exists(besideProgram)) {
        return besideProgram;
    }
    // Otherwise the script is looked for in the installed templates folder.
    return InstalledTemplatesFolder() + QStringLiteral("jsHighlight.js");
}

// ---- Hourly save and "Save My Searches"

void TformMain::TimerSaveSearchesTimer() {
    // A tick is skipped during Exit, while the session is not live, when autosave is off, while
    // any search runs, or while a busy window is shown.
    if (fExitting || !fSession.IsLive() || !fSession.Settings().AutoSaveSearches() ||
        fSession.HasSearchesRunning() || UiHooks().BusyVisible()) {
        return;
    }
    actSaveMySearchesExecute(false);
}

void TformMain::actSaveMySearchesExecute(bool aFromCommand) {
    // Only the command asks first; the timer saves without a question.
    if (aFromCommand && !UiHooks().Confirm(kSaveQuestion)) {
        return;
    }
    // The guard closes the busy window on every way out, including a throw.
    UiHooks().BusyExecute(false, false, nullptr);
    struct TBusyGuard {
        ~TBusyGuard() { UiHooks().BusyFinish(); }
    } guard;
    // Global data is saved first, then searches are stopped.
    fSession.SaveGlobalData();
    fSession.StopAllSearches(true);
    // Edits in the panels that are not yet copied into the search are copied now, so they are
    // saved with it.
    if (const auto search = GetCurrentSearch()) {
        fCriteria->FillSearch(search.get(), true);
    }
    // Saves the searches once they have stopped.
    fSession.MySearches().SaveMySearches();
}

// ---- Exit

void TformMain::closeEvent(QCloseEvent* aEvent) {
    // The application's own end closes every window once more: by then the exit has run.
    if (fContinuingWithExit) {
        // The close event is accepted only after ContinueWithExit has started.
        aEvent->accept();
        return;
    }
    // Closing never closes the window directly: it becomes "Exit", which ends the program.
    aEvent->ignore();
    // The window stays open until the exit has run.
    FormCloseQuery();
}

void TformMain::FormCloseQuery() {
    // A question is asked only while alerts are enabled; a refusal leaves the program running.
    if (fSession.MySearches().HasEnabledAlerts() && !UiHooks().Confirm(kExitQuestion)) {
        return;
    }
    actExitExecute();
}

void TformMain::actExitExecute() {
    // A second Exit while the first runs is ignored.
    if (fExitting) {
        return;
    }
    fExitting = true;
    // The idle updates and the results views stop first.
    fTimerIdle.stop();
    fResults->SetExitting(true);
    // Only with a tab shown is the list emptied on screen.
    if (const auto search = GetCurrentSearch()) {
        // Nothing is read from the results any more; the list is left to the save.
        fResults->ViewHelper().SetItemCount(0);
        fResults->ViewHelper().Repaint();
    }
    // A false answer means nothing had to stop, so the exit continues at once.
    if (!fSession.StopAllSearches(false)) {
        ContinueWithExit();
    } else {
        // The runner continues once the last search has stopped.
        UiHooks().BusySetText(kStoppingSearches);
    }
    // The busy window appears unless it is already shown or the session is finishing.
    if (!UiHooks().BusyVisible() && !fSession.Finishing()) {
        UiHooks().BusyExecute(false, false, nullptr);
    }
}

void TformMain::ContinueWithExit() {
    // Runs only once, whoever calls it first.
    if (fContinuingWithExit) {
        return;
    }
    // Set first, so the close events that come next are accepted.
    fContinuingWithExit = true;
    fTabs->StopAnimation();
    // Copies the panels into the search shown (the exit skips this once it has begun).
    if (const auto search = GetCurrentSearch()) {
        // A failure while copying is logged, and the exit goes on.
        try {
            fCriteria->FillSearch(search.get(), true);
        } catch (...) {
            Logger().Debug(QStringLiteral("Copying the criteria at exit: ") + CurrentExceptionMessage());
        }
    }
    // The tabs' order is saved into the searches before the session finishes.
    fTabs->SaveTabsOrderToSearches();
    UiHooks().BusySetText(kSaving);
    // FinishSession saves and ends the session.
    fSession.FinishSession(true, true);
}

TMainWindowLayout TformMain::Layout() const {
    TMainWindowLayout layout;
    // The layout is described in the results' terms: the orientation, the results pane's size, and
    // the width of column 3 of the list.
    layout.Portrait = !fOrientationLandscape;
    layout.ResultsHeight = fGbResults->height();
    layout.ResultsWidth = fGbResults->width();
    layout.ResultsColumn3Width = fResults->lvResults->header()->sectionSize(3);
    return layout;
}

void TformMain::StopTimers() {
    // The criteria's fill timer may not exist.
    if (QTimer* timer = fCriteria->FillSearchTimer()) {
        timer->stop();
    }
    fTabs->StopAnimation();
}

// ---- Layout and orientation

QWidget* TformMain::PreviewPages() const {
    return fPcPreview;
}

int TformMain::MainPanelSize(bool aAlongLandscape) const {
    // The size of the preview splitter along its axis: width when aAlongLandscape, height
    // otherwise.
    return aAlongLandscape ? fSplitterPreviewBox->width() : fSplitterPreviewBox->height();
}

void TformMain::RestoreLayout() {
    // A stored size wins; otherwise a default is derived from the screen.
    const TStoredLayout stored = ReadStoredLayout();
    const QRect screen =
        this->screen() != nullptr ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
    const int handle = fSplitterPreviewBox->handleWidth();
    // Portrait measures heights and takes away the tabs, ribbon and frame; landscape measures
    // widths and takes away the criteria pane and frame.
    const int total = MainPanelSize(fOrientationLandscape);
    int results = 0;
    if (!fOrientationLandscape) {
        results = stored.ResultsHeight.value_or(
            DefaultResultsSize(screen.height(), fTabs->TabsWidget()->height() + fRibbon->height(),
                               frameGeometry().height() - height()));
    } else {
        results = stored.ResultsWidth.value_or(
            DefaultResultsSize(screen.width(), fCriteria->width(), frameGeometry().width() - width()));
    }
    // Before the splitter has a size, total is 0 and the sizes stay. Otherwise both sides keep at
    // least one pixel: with a total of 800, a 5-pixel handle and a stored 900, the results get 794
    // and the preview 1.
    if (total > 0) {
        results = std::clamp(results, 1, std::max(1, total - handle - 1));
        fSplitterPreviewBox->setSizes({results, std::max(1, total - handle - results)});
    }
    QHeaderView* header = fResults->lvResults->header();
    // Column 3's width is set only when RestoredColumnWidth gives a value.
    if (const auto width = RestoredColumnWidth(stored.Column3Width, header->sectionSize(3))) {
        header->resizeSection(3, *width);
    }
}

void TformMain::SetOrientation(bool aLandscape) {
    // Asking for the same orientation does nothing and queues nothing.
    if (aLandscape == fOrientationLandscape) {
        return;
    }
    fOrientationLandscape = aLandscape;
    // Deferred: it reads the orientation when it runs, so two quick changes end in the last one.
    // The window may be gone before the queue runs it.
    Synch().SynchronizeNonBlocking(
        QStringLiteral("TformMain.SetOrientation"),
        [self = QPointer<TformMain>(this)](const QString&) {
            if (self) {
                self->ApplyOrientationNow();
            }
        },
        QString(), 0, true, true, false, false);
}

void TformMain::ApplyOrientationNow() {
    // Nothing is laid out once Exit has begun.
    if (fExitting) {
        return;
    }
    // Read before the switch: previewAcross is the preview's size on the old axis and mainAcross
    // the panel's size on that same axis, so the preview's share can be carried to the new axis.
    const QList<int> sizes = fSplitterPreviewBox->sizes();
    const int previewAcross = sizes.size() > 1 ? sizes[1] : 0;
    const int mainAcross =
        fOrientationLandscape ? fSplitterPreviewBox->height() : fSplitterPreviewBox->width();
    // Painting is off while the axis changes, so the window never shows the old sizes on the new
    // axis.
    setUpdatesEnabled(false);
    fSplitterPreviewBox->setOrientation(fOrientationLandscape ? Qt::Horizontal : Qt::Vertical);
    const int mainAlong = MainPanelSize(fOrientationLandscape);
    // The preview's size on the new axis is worked out from its old share.
    const int preview = ProportionalPreviewSize(previewAcross, mainAcross, mainAlong);
    // The results get the rest, at least one pixel.
    fSplitterPreviewBox->setSizes({std::max(1, mainAlong - preview), preview});
    setUpdatesEnabled(true);
    // The stored criteria width and preview size then override the proportional result.
    ApplyOrientation();
}

void TformMain::ApplyOrientation() {
    // Nothing is applied until CheckFirstRun has set the orientation.
    if (!fOrientationChecked) {
        return;
    }
    TSettings& settings = fSession.Settings();
    const int criteriaWidth = settings.CriteriaPanelWidth();
    // A stored width of 0 or below, or one the check rejects, leaves the splitter as it is; an
    // accepted one is also saved again.
    if (criteriaWidth > 0 && splitterCriteriaCanResize(criteriaWidth)) {
        const int total = fSplitterCriteriaBox->width();
        fSplitterCriteriaBox->setSizes({criteriaWidth, std::max(1, total - criteriaWidth)});
    }
    // The preview size is always applied.
    ApplyPreviewSize();
}

void TformMain::ApplyPreviewSize() {
    const TSettings& settings = fSession.Settings();
    const int main = MainPanelSize(fOrientationLandscape);
    // The stored size for the current orientation (width in landscape, height in portrait) is
    // turned into a size for the panel's present extent.
    const int preview = PreviewSizeFor(
        fOrientationLandscape ? settings.PreviewPanelWidth() : settings.PreviewPanelHeight(), main);
    // The results get the rest minus the handle: a 1000-pixel panel with a 300-pixel preview and a
    // 5-pixel handle gives 695 and 300.
    fSplitterPreviewBox->setSizes(
        {std::max(1, main - preview - fSplitterPreviewBox->handleWidth()), preview});
}

bool TformMain::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // The panes are laid out before the window has its size: while it is hidden behind the first
    // start's windows, and before the window manager has maximised it. Once the panel has its size,
    // and whenever it changes later, the preview keeps the size the rule gives it (the user's own,
    // kept when dragged) and the results take the rest; the splitter's own share of the change would
    // make the layout depend on when it was first applied.
    if (aWatched == fSplitterPreviewBox && aEvent->type() == QEvent::Resize && fOrientationChecked &&
        !fExitting) {
        const auto* resize = static_cast<const QResizeEvent*>(aEvent);
        // Only a change along the splitter's axis counts; in portrait a width change alone is left
        // to the splitter.
        const bool along = fOrientationLandscape ? resize->size().width() != resize->oldSize().width()
                                                 : resize->size().height() != resize->oldSize().height();
        if (along) {
            ApplyPreviewSize();
        }
    }
    // The event always goes on to the base filter.
    return QMainWindow::eventFilter(aWatched, aEvent);
}

bool TformMain::splitterCriteriaCanResize(int aNewWidth) {
    // A refused width is neither applied nor stored.
    if (!CriteriaWidthAccepted(aNewWidth, fCriteria->IsCollapsed())) {
        return false;
    }
    // An accepted width is saved at once.
    fSession.Settings().SetCriteriaPanelWidth(aNewWidth);
    fSession.Settings().SaveSettings();
    return true;
}

bool TformMain::splitterPreviewCanResize(int aNewSize) {
    // The size is kept per orientation, so each one keeps its own.
    if (fOrientationLandscape) {
        fSession.Settings().SetPreviewPanelWidth(aNewSize);
    } else {
        fSession.Settings().SetPreviewPanelHeight(aNewSize);
    }
    fSession.Settings().SaveSettings();
    // A drag of the preview handle is always accepted.
    return true;
}

void TformMain::actChangeOrientationExecute() {
    // The command runs the first-run check as forced: with its window the user chooses, without it
    // the orientation flips.
    CheckFirstRun(true);
}

void TformMain::actHideToolbarExecute() {
    // The command's caption follows at once instead of on the next tick.
    fRibbon->SetMinimized(!fRibbon->Minimized());
    ActionList1Update();
}

// ---- Tray and restore

void TformMain::changeEvent(QEvent* aEvent) {
    // The base class handles the event first.
    QMainWindow::changeEvent(aEvent);
    // Only a change into the minimised state hides the window.
    if (aEvent->type() == QEvent::WindowStateChange && isMinimized()) {
        OnAppMinimize();
    }
}

void TformMain::OnAppMinimize() {
    // Without the setting or a tray the window minimises as usual.
    if (!fSession.Settings().MinimizeToTray() || fTrayIcon == nullptr) {
        return;
    }
    // Hidden only where a tray can bring it back.
    QTimer::singleShot(0, this, [this] {
        // The hide is queued, so it happens after the state change has been handled.
        hide();
        ActionList1Update();
        // The balloon explaining where the window went appears only the first time.
        if (!fHasBeenMinimizedToTray) {
            fTrayIcon->showMessage(QString(), kMinimizedToTray, QSystemTrayIcon::Information, 3000);
        }
        fHasBeenMinimizedToTray = true;
    });
}

void TformMain::pmTrayHideShowClick() {
    // Nothing is restored once Exit has begun.
    if (fExitting) {
        return;
    }
    // The tray item's text is updated both before and after showing.
    ActionList1Update();
    show();
    // The window always comes back maximised, raised and active.
    showMaximized();
    raise();
    activateWindow();
    ActionList1Update();
}
