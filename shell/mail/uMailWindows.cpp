/*
 * Creates the mail and script menu actions and the windows behind them, each window built on first
 * use with the main window as its parent. Every command asks the host for the current search and
 * does nothing without one. RunScripts starts a script run and sets fScriptsRunning until the
 * run's end step. That step refreshes the host's results, closes the busy dialog and shows the
 * results window. A weak pointer guards the end step, so a run finishing after this object is gone
 * touches nothing of it.
 */
#include "uMailWindows.h"

#include "fAutorunScripts.h"
#include "fEmailReplyHistory.h"
#include "fImportEmailAddresses.h"
#include "fScript.h"
#include "fScriptResults.h"
#include "uScriptCollection.h"
#include "uScriptRun.h"
#include "uSearch.h"
#include "uSession.h"
#include "uSettings.h"
#include "uUiHooks.h"
#include "uVSUser.h"

#include <QAction>
#include <QUrl>
#include <QWidget>

namespace {

// The action is owned by aParent, and its object name lets it be found with findChild.
QAction* NewAction(QObject* aParent, const char* aName, const QString& aCaption) {
    auto* action = new QAction(aCaption, aParent);
    action->setObjectName(QString::fromLatin1(aName));
    return action;
}

} // namespace

// env keeps a pointer to the session's proxy container, so it must not outlive aSession; without a
// current user the test address stays empty. The installer path begins with a slash, so resolving
// it keeps only the scheme and host of the configured base and drops any path the base has.
TEmailAccountEditorEnv AccountEditorEnv(const TSession& aSession) {
    TEmailAccountEditorEnv env;
    env.Proxies = &aSession.ProxyContainer();
    env.Services = aSession.MessagingServices();
    if (const TVSUser* user = aSession.CurrentUser()) {
        env.DefaultTestAddress = user->EMail();
    }
    // The companion mailer's installer lies on the maker's site; the browser fetches it, nothing runs it
    // here.
    env.QuillpostDownloadUrl = QUrl(aSession.Settings().Text(TSettingsKey::ServiceBaseUrl))
                                   .resolved(QUrl(QStringLiteral("/bin/quillpost/setupQuillpost.exe")))
                                   .toString();
    return env;
}

// A child of aWindow, deleted with it; the lambdas are connected with this as their context, so Qt
// drops them when this object goes.
TMailActions::TMailActions(QWidget* aWindow, TSession& aSession, TMailActionsHost aHost)
    : QObject(aWindow)
    , fWindow(aWindow)
    , fSession(aSession)
    , fHost(std::move(aHost)) {
    setObjectName(QStringLiteral("MailActions"));
    actResultsScriptSetup = NewAction(this, "actResultsScriptSetup", QStringLiteral("Execute"));
    actAutorunScripts = NewAction(this, "actAutorunScripts", QStringLiteral("Autorun scripts"));
    actShowAutorunScriptResults =
        NewAction(this, "actShowAutorunScriptResults", QStringLiteral("Show results"));
    actEmailReplyHistory = NewAction(this, "actEmailReplyHistory", QStringLiteral("Email reply history"));
    actImportEmails = NewAction(this, "actImportEmails", QStringLiteral("Third-party emails"));
    connect(actResultsScriptSetup, &QAction::triggered, this, &TMailActions::ScriptSetup);
    connect(actAutorunScripts, &QAction::triggered, this, &TMailActions::AutorunScripts);
    connect(actShowAutorunScriptResults, &QAction::triggered, this, &TMailActions::ShowAutorunScriptResults);
    connect(actEmailReplyHistory, &QAction::triggered, this, [this] { FormEmailReplyHistory().Execute(); });
    connect(actImportEmails, &QAction::triggered, this, [this] {
        // A host without a ResultsView hook passes nullptr to the import window.
        if (const std::shared_ptr<TSearch> search = fHost.CurrentSearch ? fHost.CurrentSearch() : nullptr) {
            FormImportEmailAddresses().Execute(*search, fHost.ResultsView ? fHost.ResultsView() : nullptr,
                                               fHost.RepaintResults);
        }
    });
}

TMailActions::~TMailActions() {
    *fAlive = false;
}

// Built once and parented to fWindow; each later call returns the same window, and Qt deletes it
// with the main window. The other Form methods below follow the same pattern.
TformScript& TMailActions::FormScript() {
    if (fFormScript == nullptr) {
        fFormScript = new TformScript(fWindow, fSession.Scripts(), &fSession.MySearches(),
                                      fSession.ScriptExecutorFactory());
    }
    return *fFormScript;
}

TformAutorunScripts& TMailActions::FormAutorunScripts() {
    if (fFormAutorunScripts == nullptr) {
        fFormAutorunScripts = new TformAutorunScripts(fWindow, fSession.Scripts());
    }
    return *fFormAutorunScripts;
}

TformScriptResults& TMailActions::FormScriptResults() {
    if (fFormScriptResults == nullptr) {
        fFormScriptResults = new TformScriptResults(fWindow);
    }
    return *fFormScriptResults;
}

TformEmailReplyHistory& TMailActions::FormEmailReplyHistory() {
    if (fFormEmailReplyHistory == nullptr) {
        fFormEmailReplyHistory = new TformEmailReplyHistory(fWindow, fSession.EmailReplyHistory());
    }
    return *fFormEmailReplyHistory;
}

TformImportEmailAddresses& TMailActions::FormImportEmailAddresses() {
    if (fFormImportEmailAddresses == nullptr) {
        fFormImportEmailAddresses = new TformImportEmailAddresses(fWindow);
    }
    return *fFormImportEmailAddresses;
}

void TMailActions::ScriptSetup() {
    const std::shared_ptr<TSearch> search = fHost.CurrentSearch ? fHost.CurrentSearch() : nullptr;
    if (!search) {
        return;
    }
    // Execute returns nullptr when the user leaves the window without running, so only a chosen
    // script runs, its results centred on the screen.
    if (const TScriptCollectionItemPtr script = FormScript().Execute(search.get())) {
        RunScripts(search, {script}, true);
    }
}

void TMailActions::AutorunScripts() {
    if (const std::shared_ptr<TSearch> search = fHost.CurrentSearch ? fHost.CurrentSearch() : nullptr) {
        FormAutorunScripts().Execute(*search);
    }
}

void TMailActions::ShowAutorunScriptResults() {
    const std::shared_ptr<TSearch> search = fHost.CurrentSearch ? fHost.CurrentSearch() : nullptr;
    if (!search) {
        return;
    }
    IUiHooks& ui = UiHooks();
    if (fFormScriptResults != nullptr && fFormScriptResults->isVisible()) {
        ui.ShowInformation(QStringLiteral("The autorun script results screen is already visible."));
    }
    // The campaign's own auto-run list is run, its results also centred.
    const auto scripts = search->GetAutoScripts();
    if (scripts.empty()) {
        ui.ShowInformation(QStringLiteral("You have no auto-run scripts set for this search campaign."));
        return;
    }
    RunScripts(search, scripts, true);
}

void TMailActions::RunScripts(const std::shared_ptr<TSearch>& aSearch,
                              const std::vector<std::shared_ptr<TScriptCollectionItem>>& aScripts,
                              bool aPositionAtCenter) {
    // With nothing to run or no search, fScriptsRunning is left as it was.
    if (aScripts.empty() || !aSearch) {
        return;
    }
    IUiHooks& ui = UiHooks();
    fScriptsRunning = true;
    const TStopScriptsRun stop = StartScriptsRun(
        aSearch, aScripts, fSession.ScriptExecutorFactory(),
        [this, alive = std::weak_ptr<bool>(fAlive), aSearch, aPositionAtCenter](const QStringList& aResults) {
            if (!alive.lock()) {
                return;
            }
            // Cleared first, before the host refresh and the results window.
            fScriptsRunning = false;
            if (fHost.RefreshAfterScripts) {
                fHost.RefreshAfterScripts(*aSearch);
            }
            IUiHooks& hooks = UiHooks();
            if (hooks.BusyVisible()) {
                hooks.BusyFinish();
            }
            // Results of a search the user has since left are not shown; with no CurrentSearch
            // hook they always are.
            if (!fHost.CurrentSearch || fHost.CurrentSearch() == aSearch) {
                FormScriptResults().Execute(aResults, aPositionAtCenter);
            }
        });
    // The dialog's Cancel stops the run: a script that never ends would hold the search's lock
    // until the program exits. The end step above closes the dialog either way.
    if (ui.HasBusyDialog()) {
        // The stop is handed to the busy dialog only when one exists.
        ui.BusyExecute(false, true, stop);
    }
}

// Hidden, not destroyed; no longer visible, the window is placed again by its next Execute.
void TMailActions::CloseScriptResultsWindow() {
    if (fFormScriptResults != nullptr) {
        fFormScriptResults->hide();
    }
}
