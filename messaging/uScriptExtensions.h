// The program's own script functions: the posts a script runs over, mail to the user, the
// session's named locks, downloads, e-mail and phone extraction and deleting a post from the
// search. The executors of replies, script runs and compile checks get them through the factory.
#pragma once

#include "uDownload.h"
#include "uScriptExecutor.h"
#include "uVHttpClient.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class IEntry;
class TCriticalSectionsManager;
class TSearch;
class TSettings;
class TUser;

// What the functions need of the program around them. The objects pointed to belong to the
// session and outlive every executor; tests fill their own.
struct TScriptServices {
    // The mail relay's settings for EmailMe; none: EmailMe fails.
    const TSettings* Settings = nullptr;
    // The signed-in user, whose address EmailMe writes to; none: EmailMe fails.
    const TUser* CurrentUser = nullptr;
    // The session's named locks; none: the lock functions fail.
    TCriticalSectionsManager* CriticalSections = nullptr;
    // How DownloadUrl reads a page; unset: the program's download without a client. aContinue
    // answers false once the script's run is stopped: the function should then end at once (what it
    // returns is not used). It is valid during the call only. An answer past aMaxBytes ends the
    // transfer and comes back TooLarge.
    std::function<TDownloadResult(const QString& aUrl, const TActiveFunction& aContinue, qint64 aMaxBytes)>
        Download;
    // How long "Sleep(1)" sleeps.
    std::chrono::milliseconds SleepSecond{1000};
    // How long one run may take when no settings are given (0: no limit); with settings, their
    // script time limit.
    std::chrono::milliseconds TimeLimit{0};
};
using TScriptServicesPtr = std::shared_ptr<const TScriptServices>;

class TQuorvaneScriptExtensionsListener : public TScriptExecutorListener {
public:
    explicit TQuorvaneScriptExtensionsListener(TScriptServicesPtr aServices);
    ~TQuorvaneScriptExtensionsListener() override;

    void OnScriptCompile(TScriptEnvironment& aEnvironment) override;
    void OnScriptExecute(TScriptRun& aRun) override;

    // The search DeletePost acts on; may be none.
    const std::shared_ptr<TSearch>& Search() const { return fSearch; }
    void SetSearch(std::shared_ptr<TSearch> aSearch) { fSearch = std::move(aSearch); }
    // One line per result, its text the result's link, with an attached name=value list. The list
    // and the attached lists belong to the listener: a script's Free leaves them alone.
    TScriptStringList& Posts() const { return *fPosts; }
    // Adds a result's line with its values "caption", "date", "url", "price" (the scripts' own
    // number notation, so StrToFloat reads it back), "urlThumb", "location", "category", "email".
    void AddPost(const IEntry& aEntry);

private:
    // The named locks the running script holds, with how often it entered each; each entry holds a
    // use of the name in the session's manager, so the lock stays registered while it is held.
    struct THeldLock {
        TVCriticalSection* Lock = nullptr;
        int Count = 0;
    };
    using THeldLocks = QHash<QString, THeldLock>;

    void EnterLock(TScriptRun& aRun, const QString& aName);
    void LeaveLock(const QString& aName);
    // The page at aUrl; a stop of aRun meanwhile ends the transfer and raises EScriptAborted. A
    // page larger than the run may hold ends its transfer there and raises an error saying so.
    QString DownloadUrl(TScriptRun& aRun, const QString& aUrl) const;
    bool DeletePost(const QString& aUrl) const;

    TScriptServicesPtr fServices;
    std::shared_ptr<TSearch> fSearch;
    std::shared_ptr<TScriptStringList> fPosts;
    std::shared_ptr<THeldLocks> fHeldLocks; // of the current run
};

// The extensions listener of an executor made by the factory below, or nullptr.
TQuorvaneScriptExtensionsListener* ExtensionsListenerOf(const IScriptExecutor& aExecutor);

class TQuorvaneScriptExtensionsExecutorFactory : public TScriptExecutorFactory {
public:
    explicit TQuorvaneScriptExtensionsExecutorFactory(TScriptServicesPtr aServices);
    // A new executor with a new extensions listener (no search, no posts).
    IScriptExecutorPtr GetExecutor() const override;

private:
    TScriptServicesPtr fServices;
};
