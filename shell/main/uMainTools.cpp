/*
 * Creates the main window's tool commands, connects each to its handler, and hooks the search
 * tabs, the criteria pane and the logger to this object. The events, export, keyword-patterns,
 * wizard and alerts windows are made lazily with the main window as parent; they are tracked
 * through QPointer members and made again if destroyed. Shortcuts, About, import, update and the
 * new-version notice are stack objects made for each use. Warnings and errors logged on any thread
 * are queued through the synchronizer and open the events window unless the program is exiting. An
 * update goes through the version check, a confirmation, and RunUpdate, which downloads into the
 * data folder, stops and saves the searches, and queues the exit.
 */
#include "uMainTools.h"

#include "fAlerts.h"
#include "fApplicationEvents.h"
#include "fExportCampaigns.h"
#include "fImport.h"
#include "fKeyboardShortcuts.h"
#include "fKeywordPatterns.h"
#include "fMain.h"
#include "fNewVersion.h"
#include "fSearchWizzard.h"
#include "fSettings.h"
#include "fSplash.h"
#include "fUpdate.h"
#include "uCampaignFile.h"
#include "uCriteriaPanels.h"
#include "uExceptions.h"
#include "uFileWindows.h"
#include "uInstallerLauncher.h"
#include "uLogger.h"
#include "uMainRibbon.h"
#include "uMainSettings.h"
#include "uReplyActions.h"
#include "uResellerVisitors.h"
#include "uSearch.h"
#include "uSearches.h"
#include "uSession.h"
#include "uSettings.h"
#include "uSharedClients.h"
#include "uSynchronizator.h"
#include "uUiHooks.h"
#include "uVSUser.h"
#include "uVersionCheck.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStyle>
#include <QUrl>

namespace {
// The action is owned by aParent, and its object name lets it be found by name.
QAction* NewToolAction(QObject* aParent, const QString& aName, const QString& aCaption, const QIcon& aIcon) {
    auto* action = new QAction(aIcon, aCaption, aParent);
    action->setObjectName(aName);
    return action;
}

// The folder of a file the program has just written, in the file manager.
void OpenFolderOf(const QString& aFileName) {
    // Opens the file's folder, not the file itself, as a local URL with the desktop's handler.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(aFileName).absolutePath()));
}

// Shows the busy state for one scope, and the destructor ends it even when the guarded work
// throws. Copying is deleted so that each start is paired with exactly one finish.
struct TBusyGuard {
    TBusyGuard() { UiHooks().BusyExecute(false, false, nullptr); }
    ~TBusyGuard() { UiHooks().BusyFinish(); }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;
};
} // namespace

TMainTools::TMainTools(TformMain& aMain, std::shared_ptr<IInstallerLauncher> aLauncher)
    : QObject(&aMain)
    , fMain(aMain)
    , fLauncher(aLauncher ? std::move(aLauncher) : std::make_shared<TDesktopInstallerLauncher>()) {
    setObjectName(QStringLiteral("MainTools"));
    // The reseller-visitors flag defaults to true when the setting is absent.
    fVisitors = std::make_unique<TResellerVisitors>(
        OpenSettingsKey()->value(kResellerVisitorsSetting, true).toBool());
    QStyle* style = aMain.style();
    actExportSearchesToFile = NewToolAction(this, QStringLiteral("actExportSearchesToFile"),
                                            QStringLiteral("Export searches to file"),
                                            style->standardIcon(QStyle::SP_DialogSaveButton));
    actImportSearchesFromFile =
        NewToolAction(this, QStringLiteral("actImportSearchesFromFile"), QStringLiteral("Import stuff"),
                      style->standardIcon(QStyle::SP_DialogOpenButton));
    actGenerateProblemReport = NewToolAction(this, QStringLiteral("actGenerateProblemReport"),
                                             QStringLiteral("Generate settings report"),
                                             style->standardIcon(QStyle::SP_FileDialogDetailedView));
    actApplicationEvents =
        NewToolAction(this, QStringLiteral("actApplicationEvents"), QStringLiteral("Application events"),
                      style->standardIcon(QStyle::SP_MessageBoxWarning));
    actKeyboardShorcuts =
        NewToolAction(this, QStringLiteral("actKeyboardShorcuts"), QStringLiteral("Keyboard shorcuts"),
                      style->standardIcon(QStyle::SP_ComputerIcon));
    actAbout = NewToolAction(this, QStringLiteral("actAbout"), QStringLiteral("About"),
                             style->standardIcon(QStyle::SP_MessageBoxInformation));
    actCheckForUpgrade =
        NewToolAction(this, QStringLiteral("actCheckForUpgrade"), QStringLiteral("Check for updates"),
                      style->standardIcon(QStyle::SP_BrowserReload));
    actWizzard = NewToolAction(this, QStringLiteral("actWizzard"), QStringLiteral("Wizard"),
                               style->standardIcon(QStyle::SP_FileDialogContentsView));
    actUpdate = NewToolAction(this, QStringLiteral("actUpdate"), QStringLiteral("Update"),
                              style->standardIcon(QStyle::SP_ArrowDown));
    // The default prompt shows the new-version notice modally; the start-up check calls it only
    // when a newer version is known.
    NewVersionPrompt = [this] {
        TformNewVersion notice(TformMain::kProductName, &fMain);
        return notice.Execute();
    };

    connect(actExportSearchesToFile, &QAction::triggered, this, &TMainTools::actExportSearchesToFileExecute);
    connect(actImportSearchesFromFile, &QAction::triggered, this,
            &TMainTools::actImportSearchesFromFileExecute);
    connect(actGenerateProblemReport, &QAction::triggered, this,
            &TMainTools::actGenerateProblemReportExecute);
    // The events window is reused across opens and is opened here without any event.
    connect(actApplicationEvents, &QAction::triggered, this, [this] { EventsWindow().Execute(); });
    connect(actKeyboardShorcuts, &QAction::triggered, this, [this] {
        TformKeyboardShortcuts window(&fMain);
        window.Execute();
    });
    connect(actAbout, &QAction::triggered, this, [this] {
        TSession& session = fMain.MainSession();
        TformSplash splash(TformMain::kProductName, session.CompanyLogoFileName(),
                           session.Settings().Text(TSettingsKey::ServiceBaseUrl), &fMain);
        splash.Execute(true, 0);
    });
    connect(actCheckForUpgrade, &QAction::triggered, this, &TMainTools::actCheckForUpgradeExecute);
    connect(actUpdate, &QAction::triggered, this, &TMainTools::RunUpdate);
    connect(actWizzard, &QAction::triggered, this, &TMainTools::actWizzardExecute);
    // The ribbon caption "&&&&" is turned into the action form, which shows a single "&".
    actManageAlerts = NewToolAction(this, QStringLiteral("actManageAlerts"),
                                    RibbonCaption(QStringLiteral("Alerts &&&& auto-reply")),
                                    style->standardIcon(QStyle::SP_MessageBoxInformation));
    connect(actManageAlerts, &QAction::triggered, this, &TMainTools::actManageAlertsExecute);
    // "New campaign" in the search tabs runs the wizard and reports whether a campaign was made.
    fMain.SearchTabs().OnNewCampaignWizard = [this] { return NewCampaignWizard(); };

    fMain.CriteriaPanels().OnPredefinedKeywordPatterns = [this](TSearch& aSearch) {
        TformKeywordPatterns& patterns = KeywordPatternsWindow();
        // On confirm, the generated keywords are written to both the search and the keywords box,
        // so the pane and the search agree.
        if (patterns.ExecuteForSearch(aSearch)) {
            const QString keywords = patterns.BuildKeywordsFromPattern();
            aSearch.SetKeywords(keywords);
            fMain.CriteriaPanels().KeywordsBox()->setPlainText(keywords);
        }
    };

    // A guarded self pointer, so a queued call that arrives after this object is destroyed does
    // nothing.
    QPointer<TMainTools> self(this);
    Logger().SetOnLogEvent([self](const TLogEvent& aEvent) {
        // Events below warning level are dropped before anything is queued.
        if (aEvent.LogLevel() < llWarning) {
            return;
        }
        // Called under the logger's lock, from any thread: only queue.
        Synch().SynchronizeNonBlockingPushToBack(
            QStringLiteral("TformMain.OnLogEvent"),
            [self, event = aEvent](const QString&) {
                if (self) {
                    self->OnLogEvent(event);
                }
            },
            QString(), 0);
    });
}

TMainTools::~TMainTools() {
    // Clears the subscription, so the logger keeps no callback bound to this object.
    Logger().SetOnLogEvent(nullptr);
}

void TMainTools::OnLogEvent(const TLogEvent& aEvent) {
    // While exiting, logged problems no longer open the window.
    if (fMain.Exitting()) {
        return;
    }
    EventsWindow().Execute(aEvent);
}

TformApplicationEvents& TMainTools::EventsWindow() {
    if (!fEvents) {
        fEvents = new TformApplicationEvents(&fMain);
    }
    return *fEvents;
}

TformExportCampaigns& TMainTools::ExportWindow() {
    if (!fExport) {
        fExport = new TformExportCampaigns(&fMain);
    }
    return *fExport;
}

TformKeywordPatterns& TMainTools::KeywordPatternsWindow() {
    if (!fPatterns) {
        fPatterns = new TformKeywordPatterns(&fMain);
    }
    return *fPatterns;
}

TformSearchWizzard& TMainTools::WizardWindow() {
    if (!fWizard) {
        // Made once the session has loaded its reference data; its trees are kept for the run.
        TSession& session = fMain.MainSession();
        const TCriteriaServices criteria = TCriteriaServices::FromSession(session);
        TSearchWizardServices services;
        services.SearchServices = session.MySearches().Services();
        services.Places = criteria.Places;
        services.Categories = criteria.Categories;
        services.Settings = &session.Settings();
        // Reads the list on every call, so the wizard always sees the current searches rather than
        // a copy.
        services.AllSearches = [&session] { return session.MySearches().AllSearches(); };
        fWizard = new TformSearchWizzard(std::move(services), &fMain);
    }
    return *fWizard;
}

void TMainTools::actWizzardExecute() {
    const std::shared_ptr<TSearch> search = fMain.GetCurrentSearch();
    // Does nothing without a current search, or while that search is running.
    if (!search || search->Searching()) {
        return;
    }
    // The pane's edits go into the search first, so the wizard starts from what the user sees.
    fMain.CriteriaPanels().FillSearch(search.get(), true);
    // If the wizard is cancelled, the pane's controls are left as they were.
    if (!WizardWindow().Execute(search)) {
        return;
    }
    // Clears the pane's locations-tree hash for this search, then refills the controls from the
    // search the wizard changed.
    fMain.CriteriaPanels().DropLocationsTreeHash(search.get());
    fMain.CriteriaPanels().FillControls(*search, false);
    WizardFollowUp(search);
}

bool TMainTools::NewCampaignWizard() {
    TformSearchWizzard& wizard = WizardWindow();
    // A null search makes the wizard start a new campaign; on cancel no tab is added and false is
    // returned.
    if (!wizard.Execute(nullptr)) {
        return false;
    }
    const std::shared_ptr<TSearch> search = wizard.Search();
    fMain.SearchTabs().AddTab(search, true);
    WizardFollowUp(search);
    return true;
}

void TMainTools::WizardFollowUp(const std::shared_ptr<TSearch>& aSearch) {
    TformSearchWizzard& wizard = WizardWindow();
    // The checkboxes are read after the wizard has closed, so they hold the user's final choice.
    if (wizard.cbSetupAlerts->isChecked()) {
        ShowAlerts(aSearch);
    }
    // Run as the command runs, not through its action: at the first start the action is still
    // disabled (nothing enables it before the window's first idle update), and a disabled action
    // ignores a trigger.
    if (wizard.cbStartSearch->isChecked() && !aSearch->Searching() && fMain.GetCurrentSearch() == aSearch) {
        // The guard above lets this run only for an idle search that is still the current one.
        fMain.Runner().actSearchExecuteExecute();
    }
}

TformAlerts& TMainTools::AlertsWindow() {
    if (!fAlerts) {
        TAlertsWindowEnv env;
        // The composer is looked up through the reply actions on each use, not stored.
        env.Composer = [this]() -> TformSendMail& { return fMain.ReplyActions().Composer(); };
        env.Visitors = fVisitors.get();
        env.OpenNotificationSettings = [this] {
            // The alerts window's notification link opens Preferences on its Alerts page.
            fMain.SettingsCommands().ShowSettings(TformSettings::pgAlerts);
        };
        fAlerts = new TformAlerts(fMain.MainSession(), std::move(env), &fMain);
    }
    return *fAlerts;
}

bool TMainTools::AlertsWindowOpen() const {
    // False before the window is first made, after it has been destroyed, and while it is hidden.
    return fAlerts && fAlerts->isVisible();
}

void TMainTools::ShowAlerts(const std::shared_ptr<TSearch>& aSearch) {
    AlertsWindow().Execute(aSearch);
    // Runs after the alerts window closes, so the runner's timer reflects any alerts that were
    // turned on or off.
    fMain.Runner().UpdateAlertsTimer();
}

void TMainTools::actManageAlertsExecute() {
    ShowAlerts(fMain.GetCurrentSearch());
}

QString TMainTools::MakerDownloadPage() const {
    return fMain.MainSession().Settings().Text(TSettingsKey::ServiceBaseUrl) +
           QStringLiteral("?page=Download");
}

void TMainTools::actCheckForUpgradeExecute() {
    // The wait cursor stays up for the whole check and is restored on every return, including when
    // the check throws.
    struct TCursorGuard {
        TCursorGuard() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~TCursorGuard() { QApplication::restoreOverrideCursor(); }
    } cursor;
    const TVersionCheck check = CheckVersion(
        fMain.MainSession().GetPropertyValue(QStringLiteral("DRAVIK_VERSION_LATEST")), TformMain::kVersion);
    // When nothing is known about the versions, the command ends silently.
    if (check == TVersionCheck::NothingKnown) {
        return;
    }
    if (check == TVersionCheck::LatestInUse) {
        UiHooks().ShowInformation(
            QStringLiteral("You are currently using the latest version of \r\nQuorvane. \r\n\r\nThank you!"));
        return;
    }
    if (UiHooks().Confirm(
            QStringLiteral("A new version of Quorvane is available.\n\rDo you wish to update?"))) {
        // Pops the wait cursor and pushes an arrow for the update window; the guard's destructor
        // pops the arrow afterwards.
        QApplication::restoreOverrideCursor();
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        RunUpdate();
    }
}

// Unlike the command, the start-up check catches every exception, so a failed check never stops
// the program from starting.
void TMainTools::CheckForUpdateAtStart() {
    TVersionCheck check = TVersionCheck::NothingKnown;
    try {
        check = CheckVersion(fMain.MainSession().GetPropertyValue(QStringLiteral("DRAVIK_VERSION_LATEST")),
                             TformMain::kVersion);
    } catch (...) {
        // Offline or a service that answers nonsense: the program starts as usual.
        Logger().Info(QStringLiteral("The check for a newer version failed: ") + CurrentExceptionMessage());
        return;
    }
    // An unset prompt counts as "No".
    if (check == TVersionCheck::NewerAvailable && NewVersionPrompt && NewVersionPrompt()) {
        RunUpdate();
    }
}

void TMainTools::RunUpdate() {
    TSession& session = fMain.MainSession();
    const QString url = session.GetPropertyValue(QStringLiteral("DRAVIK_VERSION_URL")).trimmed();
    const QUrl parsed(url);
    // Only a non-empty http or https URL is accepted; anything else shows an error that points to
    // the download page.
    if (url.isEmpty() ||
        (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http"))) {
        UiHooks().ShowError(
            QStringLiteral("Download error!\r\nPlease download the latest version directly from ") +
            MakerDownloadPage());
        return;
    }
    // Keep the installer's own name: its type decides what installs it.
    QString name = parsed.fileName();
    if (name.isEmpty()) {
        name = QStringLiteral("setup");
    }
    // The data folder is joined with "updates" without a separator, so it must already end with
    // one for the folder to sit inside it.
    const QString folder = session.DataFolder() + QStringLiteral("updates");
    QDir().mkpath(folder);
    // Restricts the download folder to the owner: read, write and execute only.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The signing key comes from the settings and is an empty string when unset.
    TformUpdate update(*fLauncher, OpenSettingsKey()->value(kUpdateKeySetting).toString(),
                       MakerDownloadPage(), &fMain);
    // Once the download has finished, every search is stopped and the searches are saved before
    // anything installs.
    update.OnDownloadFinished = [&session] {
        session.StopAllSearches(true);
        session.MySearches().SaveMySearches();
    };
    update.OnExitProgram = [this] {
        // Queued so the exit runs only after the update window and this call have returned, not
        // from inside them.
        QMetaObject::invokeMethod(&fMain, &TformMain::actExitExecute, Qt::QueuedConnection);
    };
    update.Execute(session.SharedHttpClients().GeneralClient(), url, folder + QLatin1Char('/') + name, true);
}

void TMainTools::actExportSearchesToFileExecute() {
    TSession& session = fMain.MainSession();
    TformExportCampaigns& window = ExportWindow();
    // If the export window is cancelled, nothing is saved or written.
    if (!window.Execute(session.MySearches().AllSearches())) {
        return;
    }
    {
        // The busy state covers only the save and the export, and ends before the success message
        // appears.
        const TBusyGuard busy;
        // The searches are saved first, and then the campaigns are exported from the object
        // storage.
        fMain.actSaveMySearchesExecute(false);
        ExportCampaigns(session.ObjectStorage(), session.StoreBackupFileName(), window.fFileName,
                        [&window](qint32 aID) { return window.IsCampaignSelected(aID); });
    }
    UiHooks().ShowInformation(QStringLiteral("Your searches have been successfully exported."));
    OpenFolderOf(window.fFileName);
}

void TMainTools::actImportSearchesFromFileExecute() {
    TSession& session = fMain.MainSession();
    TCampaignImportHost host;
    host.Services = session.MySearches().Services();
    host.LiveStoreFileName = session.StoreFileName();
    // Without a signed-in user, the ID of a default-constructed user is used.
    host.CurrentUserId = session.CurrentUser() != nullptr ? session.CurrentUser()->ID() : TVSUser().ID();
    host.AddTab = [this](const std::shared_ptr<TSearch>& aSearch, bool aLast) {
        fMain.SearchTabs().AddTab(aSearch, aLast);
    };
    TformImport window(std::move(host), fVisitors.get(), &fMain);
    // Passes the current search, which may be null.
    window.Execute(fMain.GetCurrentSearch().get());
}

void TMainTools::actGenerateProblemReportExecute() {
    UiHooks().ShowInformation(QStringLiteral(
        "Generating a settings report saves all your settings to a file that you can send to our "
        "support team in order to investigate any problems you may be experiencing. \r\n\r\nPlease "
        "type in the file name in the next dialog."));
    const QString fileName = ChooseSaveFileName(&fMain, QStringLiteral("Generate settings report"),
                                                TformExportCampaigns::kFileFilter, QStringLiteral("Reports"));
    // An empty name means the save dialog was cancelled.
    if (fileName.isEmpty()) {
        return;
    }
    TSession& session = fMain.MainSession();
    fMain.actSaveMySearchesExecute(false);
    // Unlike the export, the global data is saved as well.
    session.SaveGlobalData();
    ExportCampaigns(session.ObjectStorage(), session.StoreBackupFileName(), fileName,
                    [](qint32) { return true; });
    UiHooks().ShowInformation(
        QStringLiteral(
            "The problem report was generated successfully.\r\nYou can now attach it to an email and send "
            "it to ") +
        session.Settings().Text(TSettingsKey::RelaySupportRecipient) + QStringLiteral("\r\nThanks!"));
    OpenFolderOf(fileName);
}
