// The main window's mail and script commands whose windows live here: the script manager and
// its run over the results, the auto-run choice and results, the reply history and the import
// of external addresses. The windows are made on first use and live as long as the main window.
#pragma once

#include "fEmailAccount.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class ISearchResultsView;
class QAction;
class QWidget;
class TScriptCollectionItem;
class TSearch;
class TSession;
class TformAutorunScripts;
class TformEmailReplyHistory;
class TformImportEmailAddresses;
class TformScript;
class TformScriptResults;

// The account editor's surroundings in the program: the session's proxies and messaging services,
// the local user's address for test sends, and the page of the companion mailer.
TEmailAccountEditorEnv AccountEditorEnv(const TSession& aSession);

// What the commands need of the main window.
struct TMailActionsHost {
    std::function<std::shared_ptr<TSearch>()> CurrentSearch;
    // The results view that shows new rows, and its repaint.
    std::function<std::shared_ptr<ISearchResultsView>()> ResultsView;
    std::function<void()> RepaintResults;
    // After a script run: the filter runs again over aSearch's results, the rows and counters follow.
    std::function<void(TSearch& aSearch)> RefreshAfterScripts;
};

class TMailActions : public QObject {
    Q_OBJECT
public:
    TMailActions(QWidget* aWindow, TSession& aSession, TMailActionsHost aHost);
    ~TMailActions() override;

    QAction* actResultsScriptSetup = nullptr;       // "Execute"
    QAction* actAutorunScripts = nullptr;           // "Autorun scripts"
    QAction* actShowAutorunScriptResults = nullptr; // "Show results"
    QAction* actEmailReplyHistory = nullptr;        // "Email reply history"
    QAction* actImportEmails = nullptr;             // "Third-party emails"

    // Runs aScripts over aSearch's shown results on a worker, with the busy dialog, then shows the
    // results window (when aSearch is still the current search).
    void RunScripts(const std::shared_ptr<TSearch>& aSearch,
                    const std::vector<std::shared_ptr<TScriptCollectionItem>>& aScripts,
                    bool aPositionAtCenter);
    void CloseScriptResultsWindow();
    // True from a script run's start until its end step.
    bool ScriptsRunning() const { return fScriptsRunning; }

    TformScript& FormScript();
    TformAutorunScripts& FormAutorunScripts();
    TformScriptResults& FormScriptResults();
    TformEmailReplyHistory& FormEmailReplyHistory();
    TformImportEmailAddresses& FormImportEmailAddresses();

private:
    void ScriptSetup();
    void AutorunScripts();
    void ShowAutorunScriptResults();

    QWidget* fWindow;
    TSession& fSession;
    TMailActionsHost fHost;
    TformScript* fFormScript = nullptr;
    TformAutorunScripts* fFormAutorunScripts = nullptr;
    TformScriptResults* fFormScriptResults = nullptr;
    TformEmailReplyHistory* fFormEmailReplyHistory = nullptr;
    TformImportEmailAddresses* fFormImportEmailAddresses = nullptr;
    bool fScriptsRunning = false;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
