/*
 * Runs a list of scripts over a search's filtered results and collects one "name=value" line per
 * script, either on the calling thread or on a one-shot worker thread. The factory overload only
 * obtains an executor and hands it to the reference overload, which does the work. That overload
 * first copies the filter's results into the executor's extensions listener under the search's and
 * the filter's locks, then executes each non-blank script with the locks released. StartScriptsRun
 * obtains the executor before the thread starts, so the stop closure it returns can reach it, and
 * posts the finished lines to the UI thread through Synch.
 */
#include "uScriptRun.h"

#include "uEntry.h"
#include "uExceptions.h"
#include "uFilter.h"
#include "uScriptCollection.h"
#include "uScriptExtensions.h"
#include "uSearch.h"
#include "uSynchronizator.h"
#include "uThreads.h"

QStringList RunScriptsOverResults(const std::shared_ptr<TSearch>& aSearch,
                                  const std::vector<std::shared_ptr<TScriptCollectionItem>>& aScripts,
                                  const TScriptExecutorFactory& aExecutors) {
    // The executor obtained here lives only for this call.
    const IScriptExecutorPtr executor = aExecutors.GetExecutor();
    return RunScriptsOverResults(aSearch, aScripts, *executor);
}

QStringList RunScriptsOverResults(const std::shared_ptr<TSearch>& aSearch,
                                  const std::vector<std::shared_ptr<TScriptCollectionItem>>& aScripts,
                                  IScriptExecutor& aExecutor) {
    QStringList results;
    IScriptExecutor* const executor = &aExecutor;
    // Only an executor that has an extensions listener receives the search and its posts; any
    // other executor runs the scripts without them.
    if (TQuorvaneScriptExtensionsListener* listener = ExtensionsListenerOf(*executor)) {
        // The locks are held only while the posts are copied: the window paints its rows under them,
        // and a script may run for minutes. What a script changes (DeletePost) takes them itself.
        const TVLock searchLock(aSearch->CriticalSection());
        const TVLock filterLock(aSearch->Filter().CriticalSection());
        listener->SetSearch(aSearch);
        const auto& entries = aSearch->Filter().Results();
        // The posts are handed over from the last filter result to the first.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            listener->AddPost(**it);
        }
    }
    for (const std::shared_ptr<TScriptCollectionItem>& script : aScripts) {
        const QString text = script->Script();
        // A blank or whitespace-only script adds no line at all, so the result can hold fewer
        // lines than aScripts has items.
        if (text.trimmed().isEmpty()) {
            continue;
        }
        QString value;
        try {
            value = executor->Execute(text);
            // A blank output is quoted so it stays visible: a script named "count" that returns an
            // empty string gives the line count="".
            if (value.trimmed().isEmpty()) {
                value = QLatin1Char('"') + value + QLatin1Char('"');
            }
        } catch (...) {
            // A failing script only fills its own line with the error message; the scripts after
            // it still run.
            value = CurrentExceptionMessage();
        }
        results << script->Name() + QLatin1Char('=') + value;
    }
    return results;
}

TStopScriptsRun StartScriptsRun(const std::shared_ptr<TSearch>& aSearch,
                                std::vector<std::shared_ptr<TScriptCollectionItem>> aScripts,
                                const TScriptExecutorFactory& aExecutors, TOnScriptsRun aDone) {
    // Made here, so the caller can stop the run before the worker even reaches its first script.
    const IScriptExecutorPtr executor = aExecutors.GetExecutor();
    const std::shared_ptr<TSimpleThread> thread = TSimpleThread::Create();
    // The thread's lambda holds its own copies of the search, scripts, executor and callback, so
    // they outlive the caller's until the run ends.
    thread->SetExecuteMethod(
        [aSearch, scripts = std::move(aScripts), executor, done = std::move(aDone)](TNameValueList&) {
            QStringList results;
            try {
                results = RunScriptsOverResults(aSearch, scripts, *executor);
            } catch (...) {
                // This catches a failure outside the per-script handling, such as while copying
                // the posts; the list then holds only this one "error=" line.
                results << QStringLiteral("error=") + CurrentExceptionMessage();
            }
            // The results and the callback are captured by value, so done runs later on the UI
            // thread with its own copy of the lines.
            Synch().SynchronizeNonBlocking(
                QStringLiteral("TformMain.actRunScriptExecute:frmInfo.Finish"),
                [done, results](const QString&) { done(results); }, QString(), 0, true, true, false, false);
        });
    thread->Start();
    // The stop only asks the executor to abort; the thread still posts whatever lines were
    // collected.
    return [executor] { executor->RequestAbort(); };
}
