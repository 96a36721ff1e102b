/*
 * Owns one run of the application's session. The constructor builds the settings, data folder,
 * logs, store, proxies, the services that searches, scripts and messaging share, and the HTTP
 * clients, in numbered steps reported through the step callback, and publishes the session
 * globally only when every step succeeded. InitSession starts a thread that creates the user and
 * loads the reference and user data, then reports success or failure on the UI thread.
 * FinishSession stops the searches and starts a thread that saves, compacts the store and frees
 * the reference data. The status and both thread handles are shared under fStateMutex, and Destroy
 * frees everything in dependency order, logging each failure instead of raising it.
 */
#include "uSession.h"

#include "uAffiliate.h"
#include "uAlert.h"
#include "uAppHelpers.h"
#include "uAutoReplyThread.h"
#include "uBackpageCategory.h"
#include "uClReplyInfoExtractorCef.h"
#include "uContentTags.h"
#include "uCraigslistSearch.h"
#include "uCriticalSectionsManager.h"
#include "uDataFolder.h"
#include "uDownload.h"
#include "uEmailAccounts.h"
#include "uEmailReplyHistory.h"
#include "uExceptionLogger.h"
#include "uExceptions.h"
#include "uGSMNetworks.h"
#include "uImageDownloader.h"
#include "uLogger.h"
#include "uMessagingServices.h"
#include "uNotifications.h"
#include "uObjectsStorage.h"
#include "uPlaces.h"
#include "uProxyContainer.h"
#include "uProxyMigration.h"
#include "uReplyScriptExecutor.h"
#include "uRestClient.h"
#include "uSavedMessages.h"
#include "uScriptCollection.h"
#include "uScriptExtensions.h"
#include "uSearchOptions.h"
#include "uSearchServices.h"
#include "uSearches.h"
#include "uSessionThreads.h"
#include "uSettings.h"
#include "uShutdown.h"
#include "uSiteCategories.h"
#include "uSiteEngines.h"
#include "uStoreStartup.h"
#include "uSynchronizator.h"
#include "uUiHooks.h"
#include "uVSUser.h"
#include "uZipCodes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <utility>
#include <vector>

namespace {

// The version string is part of both log file names.
const QString kVersion = QStringLiteral(QV_VERSION);
const QString kTemplateStoreName = QStringLiteral("object_storage.cur");

// This is set only at the end of a successful constructor and cleared at the start of destruction,
// so Session() never returns a half-built or half-freed session.
std::atomic<TSession*> gSession{nullptr};

QString WithSlash(const QString& aFolder) {
    // For example, "data" becomes "data/", while "data/" is kept as it is; later concatenations
    // such as "logs/" and the reference file names rely on the trailing slash.
    return aFolder.endsWith(QLatin1Char('/')) ? aFolder : aFolder + QLatin1Char('/');
}

// Runs aStep, logging (never raising) what it throws: the shut-down saves go on past a failed one.
template <class TStep> void Guarded(const QString& aWhat, TStep&& aStep) {
    // Catches everything, so Destroy, which is noexcept, can use it for every step.
    try {
        aStep();
    } catch (...) {
        Logger().Error(QStringLiteral("%1 failed: %2").arg(aWhat, CurrentExceptionMessage()));
    }
}

// Keeps aThread in aSlot (under aMutex) and starts it. The handle it replaces is of a thread that
// has ended; it goes outside the lock.
template <class TThread>
void KeepAndStart(std::mutex& aMutex, std::shared_ptr<TThread>& aSlot,
                  const std::shared_ptr<TThread>& aThread) {
    // Only the pointer swap happens under the mutex; the new handle is stored before Start, so
    // Starting and Finishing see the thread from the moment it is launched.
    std::shared_ptr<TThread> previous;
    {
        const std::lock_guard lock(aMutex);
        previous = std::exchange(aSlot, aThread);
    }
    previous.reset();
    aThread->Start();
}

} // namespace

TSession* Session() {
    // Null before any constructor completes and after a destructor begins.
    return gSession.load();
}

// ---- Creation

TSession::TSession(TSessionOptions aOptions)
    : fOnStep(std::move(aOptions.OnStep)) {
    // On any failure Destroy frees whatever was already built, and the exception propagates;
    // gSession stays unset.
    try {
        // 1. The state, and the settings first of all.
        Step(QStringLiteral("create:1"));
        fStatus = kStatusIdle;
        fSettings = std::make_unique<TSettings>();
        // The places and categories read later carry the parts of every site with an engine.
        RegisterSiteEngines();

        // 2. The data folder.
        Step(QStringLiteral("create:2"));
        // An option overrides the default folder.
        fDataFolder = WithSlash(aOptions.DataFolder.isEmpty() ? GetDataFolder() : aOptions.DataFolder);
        SetDownloadDataFolder(fDataFolder);

        // 3. The store and its backup: a relative name is taken within the data folder.
        Step(QStringLiteral("create:3"));
        const TStoreFileNames names = GetStoreFileNames(fDataFolder);
        fStoreFileName = names.StoreFile;
        fStoreBackupFileName = names.BackupFile;

        // 4. The programs folder.
        Step(QStringLiteral("create:4"));
        fProgramsFolder = WithSlash(aOptions.ProgramsFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                      : aOptions.ProgramsFolder);

        // 5. The logs.
        Step(QStringLiteral("create:5"));
        const QString logs = fDataFolder + QStringLiteral("logs/");
        // A log folder that cannot be made is only logged, and start-up goes on.
        if (!QDir().mkpath(logs)) {
            Logger().Error(QStringLiteral("The log folder \"%1\" could not be created.").arg(logs));
        }
        Logger().SetFilename(logs + QStringLiteral("log-") + kVersion + QStringLiteral(".log"));
        fSmtpLogger = std::make_unique<TIdLogFileThreadSafe>();
        fSmtpLogger->SetFilename(logs + QStringLiteral("smtp-") + kVersion + QStringLiteral(".log"));
        fSmtpLogger->SetActive(true);

        // 6. Branding.
        Step(QStringLiteral("create:6"));
        const TAffiliateLogos logos = ReadAffiliateLogos(fProgramsFolder);
        fProductLogoFileName = logos.ProductLogoFileName;
        fCompanyLogoFileName = logos.CompanyLogoFileName;

        // 7. to 9. The files missing from the data folder, the backup in place of a missing store, the
        // store, and the backup refreshed from it.
        Step(QStringLiteral("create:7"));
        // Seeding runs before OpenStore, so an empty data folder receives the template store
        // before the store is opened.
        SeedDataFolder_(aOptions.TemplatesFolder.isEmpty() ? InstalledTemplatesFolder()
                                                           : aOptions.TemplatesFolder);
        OpenStore(aOptions.StoreBusyTimeoutMs);

        // 10. The proxies.
        Step(QStringLiteral("create:10"));
        fProxyContainer = std::make_unique<TProxyContainer>();
        fProxyContainer->Load(*fObjectStorage);
        fProxyProviderHttp = fProxyContainer->GetProxyProviderHttp();

        // 11. The single proxy of older versions moves into the list, once.
        Step(QStringLiteral("create:11"));
        // The callback lets the migration write the settings.
        MigrateProxySettings(fSettings->ProxySettings(), *fProxyContainer, *fObjectStorage,
                             [this] { fSettings->SaveSettings(); });

        // 12. The user's messaging objects and searches (empty until start-up loads them), the reply
        // history and the auto-reply thread.
        Step(QStringLiteral("create:12"));
        // From here on the service objects hold raw pointers into objects this session owns;
        // FreeReferenceData and Destroy clear several of them before the objects go.
        fEmailReplyHistory = std::make_unique<TEmailReplyHistory>();
        fMessagingServices = std::make_shared<TMessagingServices>();
        fMessagingServices->Settings = fSettings.get();
        fMessagingServices->SmtpLog = fSmtpLogger.get();
        fMessagingServices->ReplyHistory = fEmailReplyHistory.get();
        // The accounts receive the messaging services, which then point back at the accounts.
        fEmailAccounts = std::make_unique<TEmailAccounts>(fMessagingServices);
        fMessagingServices->EmailAccounts = fEmailAccounts.get();
        fSavedMessages = std::make_unique<TSavedMessages>();
        fContentTags = std::make_shared<TContentTags>();
        fScripts = std::make_unique<TScriptCollection>();
        fScriptServices = std::make_shared<TScriptServices>();
        fScriptServices->Settings = fSettings.get();
        fScriptExecutorFactory = std::make_shared<TQuorvaneScriptExtensionsExecutorFactory>(fScriptServices);
        fSearchServices = std::make_shared<TSearchServices>();
        fSearchServices->Storage = fObjectStorage.get();
        fSearchServices->Settings = fSettings.get();
        fSearchServices->ContentTags = fContentTags.get();
        fSearchServices->Scripts = fScripts.get();
        fSearchServices->MakeReplyScriptHost = MakeReplyScriptHostFactory(fScriptExecutorFactory);
        fSearchServices->MessagingServices = fMessagingServices;
        fSearchServices->ProxyContainer = fProxyContainer.get();
        fSearchServices->IsSessionLive = [this] { return IsLive(); };
        // A running search's follow-up notice waits its pause unless the session goes down meanwhile.
        fSearchServices->NotificationFollowUpPause = [this, pause = aOptions.NotificationFollowUpPause] {
            SleepInterruptible(pause, [this] { return !IsLive(); });
        };
        fSearchServices->SiteSearchFactory = CreateSiteSearch;
        fSearchServices->MakeAlert = AlertFactory();
        fSearchServices->NewResultsNotifications = SendNewResultsNotifications;
        fMySearches = std::make_unique<TSearches>(fSearchServices);
        // Set to true only by SessionInitialized.
        fInitialized = false;
        // The auto-reply thread runs from here on, with an empty queue until start-up loads it.
        fAutoReplyThread = std::make_unique<TAutoReplyThread>();
        fSearchServices->AutoReplyThread = fAutoReplyThread.get();

        // 13. The client of the maker's web service.
        Step(QStringLiteral("create:13"));
        // The account is set later, by InitSession.
        fTolvexRestClient = std::make_unique<TRestClient>(fProxyProviderHttp, fSettings->ServiceBaseUrl(),
                                                          QString(), QString());

        // 14. The shared HTTP clients.
        Step(QStringLiteral("create:14"));
        CreateClientTable();

        // 15. The thumbnail downloader and the named locks of the user's scripts; the contact
        // extractor paces its jobs by the session's settings.
        Step(QStringLiteral("create:15"));
        fImageDownloader = std::make_unique<TImageDownloader>(fProxyProviderHttp);
        fCriticalSectionsManager = std::make_unique<TCriticalSectionsManager>();
        fScriptServices->CriticalSections = fCriticalSectionsManager.get();
        // The extractor is a singleton outside the session, so Destroy clears this settings
        // pointer before the settings are freed.
        TClReplyInfoExtractorCef::GetInstance()->SetSettings(fSettings.get());
        InstallContactExtractor();
    } catch (...) {
        Destroy();
        throw;
    }
    gSession = this;
}

void TSession::Step(const QString& aStep) const {
    Logger().Debug(QStringLiteral("Session: ") + aStep);
    // The step callback is optional; every step is logged at debug level regardless.
    if (fOnStep) {
        fOnStep(aStep);
    }
}

void TSession::SeedDataFolder_(const QString& aTemplatesFolder) const {
    QStringList files = DataFolderTemplateFiles();
    // The template store starts only a store that has never been: not one named elsewhere, and not
    // one whose backup is there to bring it back.
    const bool defaultStore = QFileInfo(fStoreFileName) == QFileInfo(fDataFolder + kTemplateStoreName);
    if (!defaultStore || QFileInfo::exists(fStoreBackupFileName)) {
        files.removeAll(kTemplateStoreName);
    }
    try {
        // Seeding failures are only logged.
        SeedDataFolder(fDataFolder, aTemplatesFolder, files);
    } catch (...) {
        // What is missing fails later with its own message (the store, or a reference file).
        Logger().Error(CurrentExceptionMessage());
    }
}

void TSession::OpenStore(int aBusyTimeoutMs) {
    // A broken store file is set aside and the backup takes its place; the user is warned.
    fObjectStorage = OpenStoreAtStart({fStoreFileName, fStoreBackupFileName}, UiHooks(), aBusyTimeoutMs);
}

void TSession::CreateClientTable() {
    fSharedHttpClients = std::make_shared<TSharedHttpClients>();
    // The clients take a snapshot of these settings, and SetCurrentSharedHttpClients makes them
    // the program-wide clients that Destroy later unsets.
    fSharedHttpClients->FillSessionClients(ClientTableSettings());
    SetCurrentSharedHttpClients(fSharedHttpClients);
}

TSharedClientsSettings TSession::ClientTableSettings() const {
    TSharedClientsSettings settings;
    settings.ProxyProvider = fProxyProviderHttp;
    settings.UseChromeForCraigslistRequests = fSettings->UseChromeForCraigslistRequests();
    settings.DisableNetworkCompression = fSettings->DisableNetworkCompression();
    settings.NetworkRequestTimeoutSeconds = fSettings->NetworkRequestTimeoutSeconds();
    settings.IsCefSingleProcess = fSettings->IsCefSingleProcess();
    settings.CraigslistRedirect = &TCraigSiteSearch::OnRedirect;
    settings.DataFolder = fDataFolder;
    return settings;
}

// ---- State

QString TSession::Status() const {
    const std::lock_guard lock(fStateMutex);
    return fStatus;
}

void TSession::SetStatus(const QString& aStatus) {
    const std::lock_guard lock(fStateMutex);
    fStatus = aStatus;
}

bool TSession::IsLive() const {
    // Becomes false as soon as FinishSession sets the disconnecting status, before the finish
    // thread sets Online to false.
    return Online() && Status() != kStatusDisconnecting;
}

// The handle is copied under the mutex, so the caller uses it without the lock, and the thread
// object stays alive even if KeepAndStart replaces the slot meanwhile.
std::shared_ptr<TInitSessionThread> TSession::InitSessionThread_() const {
    const std::lock_guard lock(fStateMutex);
    return fInitSessionThread;
}

std::shared_ptr<TFinishSessionThread> TSession::FinishSessionThread_() const {
    const std::lock_guard lock(fStateMutex);
    return fFinishSessionThread;
}

bool TSession::Starting() const {
    const auto thread = InitSessionThread_();
    // False both when no start-up thread was ever made and when the last one has ended.
    return thread && !thread->Finished();
}

bool TSession::Finishing() const {
    const auto thread = FinishSessionThread_();
    return thread && !thread->Finished();
}

void TSession::SetSearchWindow(ISearchWindow* aWindow) {
    fSearchServices->Window = aWindow;
}

qint32 TSession::CurrentUserId() const {
    // With no user yet, or after FreeReferenceData, this falls back to the id of a default-built
    // TVSUser.
    return fCurrentUser ? fCurrentUser->ID() : TVSUser().ID();
}

void TSession::RaiseOnSessionInitialized() {
    if (fOnSessionInitialized) {
        fOnSessionInitialized(*this);
    }
}

// Runs on the UI thread; the handler tells success from failure by Initialized().
void TSession::SessionInitialized() {
    SetStatus(kStatusIdle);
    SetOnline(true);
    SetInitialized(true);
    RaiseOnSessionInitialized();
}

void TSession::SessionInitFailed() {
    SetStatus(kStatusIdle);
    SetOnline(false);
    SetInitialized(false);
    RaiseOnSessionInitialized();
}

// ---- Start-up

void TSession::InitSession(const QString& aUserName, const QString& aPassword, bool aPassIsChecked) {
    // A call made while a start-up thread still runs is ignored.
    if (Starting()) {
        Logger().Warning(QStringLiteral("The session is starting already."));
        return;
    }
    // The credentials and the connecting status are set before the thread starts.
    fTolvexRestClient->SetAccount(aUserName, aPassword);
    SetStatus(kStatusConnecting);
    KeepAndStart(fStateMutex, fInitSessionThread,
                 std::make_shared<TInitSessionThread>(*this, aUserName, aPassIsChecked));
}

// Runs on the start-up thread, and each start-up creates a fresh user object.
void TSession::RunInitSession(TInitSessionThread& aThread) {
    try {
        Step(QStringLiteral("init:user"));
        fCurrentUser = std::make_unique<TVSUser>();
        fSearchServices->CurrentUser = fCurrentUser.get();
        fScriptServices->CurrentUser = fCurrentUser.get();
        LoadReferenceData(aThread);
        // The report runs on the UI thread, where a stop request made meanwhile has already marked
        // the start-up as failed: then it reports nothing.
        Synch().SynchronizeBlocking([this, &aThread] {
            if (!aThread.Terminated()) {
                SessionInitialized();
            }
        });
    } catch (...) {
        // Both texts are taken here, inside the catch block, because GetCurrentExceptionDebugInfo
        // needs the active exception; the UI-thread lambda reads them by reference, which holds
        // because SynchronizeBlocking returns only after the lambda has run.
        const QString message = CurrentExceptionMessage();
        const QString debugInfo = ExceptionLogger().GetCurrentExceptionDebugInfo();
        Logger().Error(kInitError + QLatin1Char(' ') + message);
        Synch().SynchronizeBlocking([this, &aThread, &message, &debugInfo] {
            if (aThread.Terminated()) {
                return;
            }
            SessionInitFailed();
            UiHooks().ShowWarning(kInitError);
            UiHooks().ShowErrorWindow(message, debugInfo);
        });
    }
}

void TSession::LoadReferenceData(TInitSessionThread& aThread) {
    // In this order: the places are read before the search options, so they hold no options of their
    // own. A stop request ends the loading between two parts; what was read stays in the session.
    const std::vector<std::pair<QString, std::function<void(const QString&)>>> parts{
        {QStringLiteral("Places.cur"),
         [this](const QString& aFile) {
             fPlaces = TPlaces::CreateFromFile(aFile);
             fSearchServices->Places = fPlaces.get();
         }},
        {QStringLiteral("cats-bckpg.cur"),
         [this](const QString& aFile) {
             fBackpageCategories =
                 std::make_unique<TSiteCategories>(aFile, CategoryClassOf<TBackpageCategory>());
         }},
        {QStringLiteral("SearchOptions.cur"),
         [this](const QString& aFile) {
             fSearchOptions = std::make_unique<TSearchOptions>();
             fSearchOptions->Load(aFile);
         }},
        {QStringLiteral("Categories.cur"),
         [this](const QString& aFile) {
             fCategories = std::make_unique<TCategories>(aFile, fSearchOptions.get());
             fSearchServices->Categories = fCategories.get();
         }},
        {QStringLiteral("GSMNetworks.cur"),
         [this](const QString& aFile) {
             fGSMNetworks = TGSMNetworks::CreateFromFile(aFile);
             fSearchServices->GSMNetworks = fGSMNetworks.get();
         }},
        {QStringLiteral("user data"),
         [this](const QString&) { LoadUserSpecificData(fCurrentUser->ID(), true); }},
        {QStringLiteral("ZIPCodes.cur"),
         [this](const QString& aFile) {
             fZIPCodes = std::make_unique<TZIPCodes>(aFile);
             fSearchServices->ZIPCodes = fZIPCodes.get();
         }},
    };
    // For example, a stop during Categories.cur means the mobile networks, user data and ZIP codes
    // are never read; "user data" is only a label, and its path is ignored.
    for (const auto& [name, load] : parts) {
        if (aThread.Terminated()) {
            return;
        }
        Step(QStringLiteral("init:") + name);
        load(fDataFolder + name);
    }
}

// Throws when the store is missing; the loads run in a fixed order.
void TSession::LoadUserSpecificData(qint32 aUserId, bool aClearExisting) {
    if (!fObjectStorage) {
        throw Exception(QStringLiteral("ObjectStorage not set when loading user specific data."));
    }
    TObjectsStorage& store = *fObjectStorage;
    fEmailReplyHistory->Load(store, aUserId);
    fEmailAccounts->Load(store, aUserId, fProxyContainer.get());
    fSavedMessages->Load(store, aUserId);
    fContentTags->Load(store, aUserId);
    fScripts->Load(store, aUserId, aClearExisting);
    fMySearches->LoadSearches(aUserId, aClearExisting);
    // Last: the queue refers to searches and their results.
    fAutoReplyThread->Load(store, aUserId, *fMySearches);
    // Hands the thread the store and reply history only after its queue has been loaded.
    fAutoReplyThread->SetRecordStore(&store, aUserId, fEmailReplyHistory.get());
}

// Marks the start-up thread terminated without waiting for it, then reports failure on the UI
// thread; the start-up thread's own report checks Terminated, so it cannot overwrite this.
void TSession::StopInitialize() {
    if (const auto thread = InitSessionThread_()) {
        thread->Terminate();
    }
    Synch().SynchronizeBlocking([this] { SessionInitFailed(); });
}

// Unlike StopInitialize, this waits until the start-up thread has ended.
void TSession::EndInitSessionThread() {
    if (const auto thread = InitSessionThread_()) {
        thread->Terminate();
        thread->WaitFor();
    }
}

// ---- Shut-down

void TSession::StoreResultsLayout() const {
    // With no main window, nothing is stored.
    IMainWindowState* window = UiHooks().MainWindow();
    if (window == nullptr) {
        return;
    }
    const TMainWindowLayout layout = window->Layout();
    const auto registry = OpenSettingsKey();
    // Only the size that matches the current orientation is written; the other keeps its stored
    // value.
    if (layout.Portrait) {
        registry->setValue(QStringLiteral("gbResultsHeight"), layout.ResultsHeight);
    } else {
        registry->setValue(QStringLiteral("gbResultsWidth"), layout.ResultsWidth);
    }
    registry->setValue(QStringLiteral("lvResultsColumn3Width"), layout.ResultsColumn3Width);
    registry->sync();
}

// A call made while a finish thread runs starts nothing: without progress it waits for that
// thread, and with progress it returns at once.
void TSession::FinishSession(bool aShowProgress, bool aTerminateApp) {
    if (const auto running = FinishSessionThread_(); running && !running->Finished()) {
        Logger().Warning(QStringLiteral("The session is finishing already."));
        if (!aShowProgress) {
            running->WaitFor();
        }
        return;
    }
    // The layout is stored first, while the main window still exists.
    Guarded(QStringLiteral("Storing the results layout"), [this] { StoreResultsLayout(); });
    // When the application will quit, the timers stop and the thumbnail downloader ends before
    // anything else.
    if (aTerminateApp) {
        if (IMainWindowState* window = UiHooks().MainWindow()) {
            window->StopTimers();
        }
        if (fImageDownloader) {
            fImageDownloader->Terminate();
            fImageDownloader->WaitFor();
        }
    }
    // The searches are only told to stop here; FreeReferenceData waits for them.
    StopAllSearches(false);
    // This makes IsLive false at once, which cuts follow-up pauses short.
    SetStatus(kStatusDisconnecting);
    const auto thread = std::make_shared<TFinishSessionThread>(*this, aShowProgress, aTerminateApp);
    KeepAndStart(fStateMutex, fFinishSessionThread, thread);
    if (aShowProgress && UiHooks().HasBusyDialog()) {
        UiHooks().BusyExecute(false, false, nullptr);
        QCoreApplication::processEvents();
    } else {
        // Keeps the thread's blocking calls running while it waits.
        thread->WaitFor();
    }
}

// Runs on the finish thread; Initialized and Online are read and changed only through the UI
// thread.
void TSession::RunFinishSession(TFinishSessionThread& aThread) {
    Step(QStringLiteral("finish:start"));
    bool wasInitialized = false;
    Synch().SynchronizeBlocking([this, &wasInitialized] {
        wasInitialized = Initialized();
        SetOnline(false);
    });
    Guarded(QStringLiteral("Stopping the start-up"), [this] {
        StopInitialize();
        // Nothing is saved or freed while the start-up thread may still be loading.
        EndInitSessionThread();
    });
    // Data is saved only when start-up completed, so a session stopped during start-up saves
    // nothing and frees no reference data here.
    if (wasInitialized) {
        // Each save is tried whatever became of the one before.
        Step(QStringLiteral("finish:global data"));
        Guarded(QStringLiteral("Saving the global data"), [this] { SaveGlobalData(); });
        Step(QStringLiteral("finish:searches"));
        Guarded(QStringLiteral("Saving the searches"),
                [this] { Synch().SynchronizeBlocking([this] { fMySearches->SaveMySearches(); }); });
        // The queue was saved before the searches: a search saved now for the first time only has
        // its id from here on, and a queued reply of it would not find it again.
        Guarded(QStringLiteral("Saving the auto-reply queue"),
                [this] { fAutoReplyThread->Save(*fObjectStorage, CurrentUserId()); });
        Step(QStringLiteral("finish:vacuum"));
        // The store is compacted after all the saves.
        Guarded(QStringLiteral("Compacting the store"),
                [this] { fObjectStorage->SQLLiteDB().ExecSQL(QStringLiteral("VACUUM")); });
        Guarded(QStringLiteral("Waiting for the new-results notices"), [this] {
            // The loop walks a copy of the list, so it does not depend on the live list while each
            // wait runs.
            for (const TSearchPtr& search : std::vector<TSearchPtr>(fMySearches->AllSearches())) {
                search->WaitForNewResultsNotice();
            }
        });
        Step(QStringLiteral("finish:reference data"));
        Guarded(QStringLiteral("Freeing the reference data"),
                [this] { Synch().SynchronizeBlocking([this] { FreeReferenceData(); }); });
        Synch().SynchronizeBlocking([this] { SetInitialized(false); });
    }
    Step(QStringLiteral("finish:end"));
    // This runs whether or not the session was initialized, so the busy dialog always closes.
    Synch().SynchronizeBlocking([this, &aThread] { FinishInMainThread(aThread); });
}

void TSession::FreeReferenceData() {
    // Site threads read the reference data: none may still run when it goes.
    StopAllSearches(true);
    // The service pointers are cleared before the objects are freed; the Backpage categories and
    // ZIP codes stay until Destroy.
    fSearchServices->Places = nullptr;
    fSearchServices->Categories = nullptr;
    fSearchServices->GSMNetworks = nullptr;
    fSearchServices->CurrentUser = nullptr;
    fScriptServices->CurrentUser = nullptr;
    fPlaces.reset();
    fCategories.reset();
    fSearchOptions.reset();
    fGSMNetworks.reset();
    fCurrentUser.reset();
}

void TSession::FinishInMainThread(const TFinishSessionThread& aThread) {
    // The busy dialog is closed only when one was shown.
    if (aThread.ShowProgress()) {
        UiHooks().BusyFinish();
    }
    if (aThread.TerminateApp()) {
        // The quit is queued, so it runs after this UI-thread callback returns.
        TerminateApplication();
    }
    SetInitialized(false);
}

void TSession::TerminateApplication() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

// One transaction covers these saves. A failure of any save except the reply history skips Commit
// and reaches the caller's Guarded, while a failure of the reply history is only logged.
void TSession::SaveGlobalData() {
    TObjectsStorage& store = *fObjectStorage;
    const qint32 userId = CurrentUserId();
    TObjectsStorageTransaction transaction(store);
    fScripts->Save(store, userId);
    fContentTags->Save(store, userId);
    fSavedMessages->Save(store, userId);
    fEmailAccounts->Save(store, userId);
    Guarded(QStringLiteral("Saving the reply history"), [&] { fEmailReplyHistory->Save(store, userId); });
    fAutoReplyThread->Save(store, userId);
    transaction.Commit();
}

// ---- Work for the windows

QString TSession::GetPropertyValue(const QString& aPropName) {
    return fTolvexRestClient->Prop().GetValue(aPropName);
}

bool TSession::HasSearchesRunning() const {
    // Returns true at the first search still searching.
    for (const TSearchPtr& search : fMySearches->AllSearches()) {
        if (search->Searching()) {
            return true;
        }
    }
    return false;
}

bool TSession::StopAllSearches(bool aWait) {
    return ::StopAllSearches(*fMySearches, aWait);
}

// ---- Destruction

TSession::~TSession() {
    // Finishes a live session synchronously, with no progress shown and the application quitting,
    // then waits for both threads before anything is freed.
    try {
        // The finish step runs to its end before anything goes.
        if (Initialized()) {
            FinishSession(false, true);
        }
        if (const auto finishing = FinishSessionThread_()) {
            finishing->WaitFor();
        }
        EndInitSessionThread();
    } catch (...) {
        Logger().Error(QStringLiteral("Finishing the session failed: ") + CurrentExceptionMessage());
    }
    // The global pointer is cleared before anything is freed.
    gSession = nullptr;
    Destroy();
}

// Also called from the constructor's catch block, so any member may still be null; resetting a
// null pointer does nothing, and each free is guarded.
void TSession::Destroy() noexcept {
    const auto free = [](const QString& aWhat, auto& aObject) {
        Guarded(QStringLiteral("Freeing ") + aWhat, [&aObject] { aObject.reset(); });
    };
    {
        // The thread handles are dropped under the mutex that guards them.
        const std::lock_guard lock(fStateMutex);
        fInitSessionThread.reset();
        fFinishSessionThread.reset();
    }
    // The scripts' pointer to the named locks is cleared before the locks go.
    if (fScriptServices) {
        fScriptServices->CriticalSections = nullptr;
    }
    free(QStringLiteral("the named locks"), fCriticalSectionsManager);
    free(QStringLiteral("the thumbnail downloader"), fImageDownloader);
    free(QStringLiteral("the service client"), fTolvexRestClient);
    // The auto-reply thread sends to the searches' results: it has ended before they go.
    if (fAutoReplyThread) {
        fAutoReplyThread->Terminate();
        Guarded(QStringLiteral("Ending the auto-reply thread"), [this] { fAutoReplyThread->WaitFor(); });
    }
    // The searches lose their pointer to the thread before they and the thread are freed.
    if (fSearchServices) {
        fSearchServices->AutoReplyThread = nullptr;
    }
    free(QStringLiteral("the searches"), fMySearches);
    free(QStringLiteral("the auto-reply thread"), fAutoReplyThread);
    free(QStringLiteral("the scripts"), fScripts);
    free(QStringLiteral("the content tags"), fContentTags);
    free(QStringLiteral("the saved messages"), fSavedMessages);
    free(QStringLiteral("the e-mail accounts"), fEmailAccounts);
    free(QStringLiteral("the reply history"), fEmailReplyHistory);
    // The program-wide clients are unset before the session's own are freed.
    if (fSharedHttpClients) {
        SetCurrentSharedHttpClients(nullptr);
        free(QStringLiteral("the shared HTTP clients"), fSharedHttpClients);
    }
    free(QStringLiteral("the current user"), fCurrentUser);
    free(QStringLiteral("the places"), fPlaces);
    free(QStringLiteral("the Backpage categories"), fBackpageCategories);
    free(QStringLiteral("the categories"), fCategories);
    free(QStringLiteral("the search options"), fSearchOptions);
    free(QStringLiteral("the mobile networks"), fGSMNetworks);
    // The proxies are saved while both the container and the store still exist; the provider taken
    // from the container is released before the container goes.
    if (fProxyContainer && fObjectStorage) {
        Guarded(QStringLiteral("Saving the proxies"),
                [this] { fProxyContainer->Save(*fObjectStorage, false); });
    }
    fProxyProviderHttp.reset();
    free(QStringLiteral("the proxies"), fProxyContainer);
    free(QStringLiteral("the ZIP codes"), fZIPCodes);
    SetContactExtractorSource({});
    if (fSettings) {
        // Only an existing extractor is told to drop its settings pointer.
        if (TClReplyInfoExtractorCef::HasInstance()) {
            TClReplyInfoExtractorCef::GetInstance()->SetSettings(nullptr);
        }
        // Freeing the settings writes them.
        free(QStringLiteral("the settings"), fSettings);
    }
    if (fSmtpLogger) {
        fSmtpLogger->SetActive(false);
        free(QStringLiteral("the SMTP log"), fSmtpLogger);
    }
    fMessagingServices.reset();
    fSearchServices.reset();
    fScriptExecutorFactory.reset();
    fScriptServices.reset();
    // The store goes last, after every step that may still write to it.
    free(QStringLiteral("the store"), fObjectStorage);
    // The download folder is reset only when the constructor got as far as setting it.
    if (!fDataFolder.isEmpty()) {
        SetDownloadDataFolder(QString());
    }
}
