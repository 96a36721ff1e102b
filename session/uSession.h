// The application root: one session per GUI process owns the settings, the data folder with its
// logs, the object store and its backup, the proxies, the shared HTTP clients, the service client,
// the thumbnail downloader, the user's messaging objects and searches and, once started, the
// reference data and the current user. Its start-up thread loads the reference files and the user's
// data; its finish thread saves everything at the end. Every change of its state (status, online,
// initialized) happens on the UI thread; the windows reach it through Session().
#pragma once

#include "uSQLite.h"
#include "uSharedClients.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class IProxyProvider;
class TAutoReplyThread;
class ISearchWindow;
class TCategories;
class TContentTags;
class TCriticalSectionsManager;
class TEmailAccounts;
class TEmailReplyHistory;
class TFinishSessionThread;
class TGSMNetworks;
class TIdLogFileThreadSafe;
class TImageDownloader;
class TInitSessionThread;
class TObjectsStorage;
class TPlaces;
class TProxyContainer;
class TRestClient;
class TSavedMessages;
class TScriptCollection;
class TScriptExecutorFactory;
class TSearchOptions;
class TSearches;
class TSettings;
class TSiteCategories;
class TVSUser;
class TZIPCodes;
struct TMessagingServices;
struct TScriptServices;
struct TSearchServices;

// Announces each step of creation ("create:1" to "create:15"), start-up ("init:" and the file or
// part being loaded) and finish ("finish:" and the part), on the thread running it, before the
// step runs. For the debug log and for tests that watch the order.
using TOnSessionStep = std::function<void(const QString& aStep)>;

// Where the session finds its folders; the program leaves them empty.
struct TSessionOptions {
    QString DataFolder;      // empty: GetDataFolder()
    QString ProgramsFolder;  // empty: the running program's folder
    QString TemplatesFolder; // where missing data files are copied from; empty: the installed ones
    int StoreBusyTimeoutMs = TSQLiteDatabase::kDefaultBusyTimeoutMs;
    // The pause before a running search's follow-up new-results notice; the session going down
    // ends it early.
    std::chrono::milliseconds NotificationFollowUpPause{5000};
    TOnSessionStep OnStep;
};

class TSession {
public:
    static inline const QString kStatusIdle = QStringLiteral("Idle");
    static inline const QString kStatusConnecting = QStringLiteral("Connecting...");
    static inline const QString kStatusDisconnecting = QStringLiteral("Disconnecting...");
    // Shown in a warning box when the start-up thread fails, before the error window.
    static inline const QString kInitError = QStringLiteral("Error occured during program initialization.");

    // Raised on the UI thread when start-up has ended, successfully (Initialized) or not.
    using TOnSessionInitialized = std::function<void(TSession& aSender)>;

    // Builds the session in its fifteen steps and makes it the process's session. Raises when no
    // store could be opened (the user has been warned by then); nothing of the session stays.
    explicit TSession(TSessionOptions aOptions = TSessionOptions());
    // Runs the finish step to its end when the session is still initialized, ends a start-up still
    // running, then frees everything; the store is closed last.
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // ---- Start-up and shut-down (UI thread)
    // Starts the start-up thread and returns at once; status "Connecting..." until it has ended.
    // Nothing while a start-up is running.
    void InitSession(const QString& aUserName, const QString& aPassword, bool aPassIsChecked);
    // Tells a running start-up thread to stop and marks the start-up as failed. Also from a worker.
    void StopInitialize();
    // Stores the results-panel layout, stops the searches and starts the finish thread; then shows
    // the busy dialog (aShowProgress, when there is one) or waits for the thread, keeping the UI
    // thread's events and the thread's blocking calls running. While a finish thread runs, only that
    // wait (without aShowProgress) is done.
    void FinishSession(bool aShowProgress, bool aTerminateApp);
    // Asks the application to end its event loop.
    void TerminateApplication();

    // ---- Work for the windows
    // A property of the maker's web service, as the service client reads it.
    QString GetPropertyValue(const QString& aPropName);
    bool HasSearchesRunning() const;
    // Stops every search (UI thread); with aWait until none is searching. Whether any was.
    bool StopAllSearches(bool aWait);
    // Loads one user's stored data: reply history, accounts, saved messages, content tags, scripts,
    // searches, auto-reply queue. Raises "ObjectStorage not set when loading user specific data."
    // without a store.
    void LoadUserSpecificData(qint32 aUserId, bool aClearExisting);
    // In one transaction for the current user: scripts, content tags, saved messages, accounts,
    // reply history (an error there is logged and the rest goes on), auto-reply queue. Any other
    // error rolls back and is raised again.
    void SaveGlobalData();

    // ---- State (any thread)
    QString Status() const;
    bool Online() const { return fOnline.load(); }
    bool Initialized() const { return fInitialized.load(); }
    // Online and not disconnecting: what workers that touch windows check first.
    bool IsLive() const;
    // Whether a start-up or finish thread is running now.
    bool Starting() const;
    bool Finishing() const;

    void SetOnSessionInitialized(TOnSessionInitialized aEvent) { fOnSessionInitialized = std::move(aEvent); }
    // The main window, for the searches (nullptr while there is none).
    void SetSearchWindow(ISearchWindow* aWindow);

    // ---- What the session owns
    TSettings& Settings() const { return *fSettings; }
    const QString& DataFolder() const { return fDataFolder; }
    const QString& ProgramsFolder() const { return fProgramsFolder; }
    const QString& StoreFileName() const { return fStoreFileName; }
    const QString& StoreBackupFileName() const { return fStoreBackupFileName; }
    const QString& ProductLogoFileName() const { return fProductLogoFileName; }
    const QString& CompanyLogoFileName() const { return fCompanyLogoFileName; }
    TIdLogFileThreadSafe& SmtpLogger() const { return *fSmtpLogger; }
    TObjectsStorage& ObjectStorage() const { return *fObjectStorage; }
    TProxyContainer& ProxyContainer() const { return *fProxyContainer; }
    // The rotating HTTP proxy provider that the session's clients share.
    const std::shared_ptr<IProxyProvider>& ProxyProviderHttp() const { return fProxyProviderHttp; }
    TEmailAccounts& EmailAccounts() const { return *fEmailAccounts; }
    TSavedMessages& SavedMessages() const { return *fSavedMessages; }
    TContentTags& ContentTags() const { return *fContentTags; }
    TScriptCollection& Scripts() const { return *fScripts; }
    // Makes the executors of replies, script runs and compile checks, with the program's script
    // functions.
    const TScriptExecutorFactory& ScriptExecutorFactory() const { return *fScriptExecutorFactory; }
    TEmailReplyHistory& EmailReplyHistory() const { return *fEmailReplyHistory; }
    TAutoReplyThread& AutoReplyThread() const { return *fAutoReplyThread; }
    TSearches& MySearches() const { return *fMySearches; }
    TRestClient& TolvexRestClient() const { return *fTolvexRestClient; }
    TSharedHttpClients& SharedHttpClients() const { return *fSharedHttpClients; }
    // What the main window fills its page-fetch clients of the client table with.
    TSharedClientsSettings ClientTableSettings() const;
    TImageDownloader& ImageDownloader() const { return *fImageDownloader; }
    TCriticalSectionsManager& CriticalSectionsManager() const { return *fCriticalSectionsManager; }
    // What the searches and the accounts are given.
    const std::shared_ptr<TSearchServices>& SearchServices() const { return fSearchServices; }
    const std::shared_ptr<TMessagingServices>& MessagingServices() const { return fMessagingServices; }
    const std::shared_ptr<TScriptServices>& ScriptServices() const { return fScriptServices; }

    // Made by the start-up thread, freed by the finish thread (the ZIP codes by the destructor):
    // nullptr before and after. Used on the UI thread only once the start-up has ended.
    TVSUser* CurrentUser() const { return fCurrentUser.get(); }
    TPlaces* Places() const { return fPlaces.get(); }
    TSiteCategories* BackpageCategories() const { return fBackpageCategories.get(); }
    TSearchOptions* SearchOptions() const { return fSearchOptions.get(); }
    TCategories* Categories() const { return fCategories.get(); }
    TGSMNetworks* GSMNetworks() const { return fGSMNetworks.get(); }
    TZIPCodes* ZIPCodes() const { return fZIPCodes.get(); }

private:
    friend class TInitSessionThread;
    friend class TFinishSessionThread;

    void Step(const QString& aStep) const;
    void SeedDataFolder_(const QString& aTemplatesFolder) const;
    void OpenStore(int aBusyTimeoutMs);
    void CreateClientTable();
    void Destroy() noexcept;

    // UI thread: the state changes.
    void SetStatus(const QString& aStatus);
    void SetOnline(bool aValue) { fOnline = aValue; }
    void SetInitialized(bool aValue) { fInitialized = aValue; }
    void SessionInitialized();
    void SessionInitFailed();
    void RaiseOnSessionInitialized();
    void StoreResultsLayout() const;

    // The bodies of the two threads.
    void RunInitSession(TInitSessionThread& aThread);
    void RunFinishSession(TFinishSessionThread& aThread);
    void LoadReferenceData(TInitSessionThread& aThread);
    void FreeReferenceData();
    void FinishInMainThread(const TFinishSessionThread& aThread);
    // Asks a running start-up thread to stop and waits for it to end.
    void EndInitSessionThread();
    std::shared_ptr<TInitSessionThread> InitSessionThread_() const;
    std::shared_ptr<TFinishSessionThread> FinishSessionThread_() const;
    qint32 CurrentUserId() const;

    TOnSessionStep fOnStep;
    mutable std::mutex fStateMutex; // fStatus and the two thread handles
    QString fStatus;
    std::atomic<bool> fOnline{false};
    std::atomic<bool> fInitialized{false};
    TOnSessionInitialized fOnSessionInitialized;
    std::shared_ptr<TInitSessionThread> fInitSessionThread;
    std::shared_ptr<TFinishSessionThread> fFinishSessionThread;

    QString fDataFolder;
    QString fProgramsFolder;
    QString fStoreFileName;
    QString fStoreBackupFileName;
    QString fProductLogoFileName;
    QString fCompanyLogoFileName;

    // Declared in the reverse of the order they go in: the store outlives everything.
    std::unique_ptr<TObjectsStorage> fObjectStorage;
    std::unique_ptr<TIdLogFileThreadSafe> fSmtpLogger;
    std::unique_ptr<TSettings> fSettings;
    std::unique_ptr<TZIPCodes> fZIPCodes;
    std::unique_ptr<TProxyContainer> fProxyContainer;
    std::shared_ptr<IProxyProvider> fProxyProviderHttp;
    std::shared_ptr<TMessagingServices> fMessagingServices;
    std::shared_ptr<TSearchServices> fSearchServices;
    std::shared_ptr<TScriptServices> fScriptServices;
    std::shared_ptr<const TScriptExecutorFactory> fScriptExecutorFactory;
    std::unique_ptr<TVSUser> fCurrentUser;
    std::unique_ptr<TPlaces> fPlaces;
    std::unique_ptr<TSiteCategories> fBackpageCategories;
    std::unique_ptr<TSearchOptions> fSearchOptions;
    std::unique_ptr<TCategories> fCategories;
    std::unique_ptr<TGSMNetworks> fGSMNetworks;
    std::unique_ptr<TEmailReplyHistory> fEmailReplyHistory;
    std::unique_ptr<TEmailAccounts> fEmailAccounts;
    std::unique_ptr<TSavedMessages> fSavedMessages;
    std::shared_ptr<TContentTags> fContentTags;
    std::unique_ptr<TScriptCollection> fScripts;
    std::shared_ptr<TSharedHttpClients> fSharedHttpClients;
    std::unique_ptr<TSearches> fMySearches;
    std::unique_ptr<TAutoReplyThread> fAutoReplyThread;
    std::unique_ptr<TRestClient> fTolvexRestClient;
    std::unique_ptr<TImageDownloader> fImageDownloader;
    std::unique_ptr<TCriticalSectionsManager> fCriticalSectionsManager;
};

// The process's session, or nullptr before it is made and once it is being freed.
TSession* Session();
