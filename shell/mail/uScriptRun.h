// Runs scripts over a campaign's shown results on a worker thread: each script's output, or the
// message of its error, as "name=value" lines handed to the UI thread when all have run.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IScriptExecutor;
class TScriptCollectionItem;
class TScriptExecutorFactory;
class TSearch;

using TOnScriptsRun = std::function<void(const QStringList& aResults)>;
// Stops a started run: the script running now ends at once, the ones after it do not run. Callable
// from any thread, also after the run ended.
using TStopScriptsRun = std::function<void()>;

// The work itself, on the calling thread: the scripts see the filter's results as they were when
// the run began (copied under the search's and the filter's locks, which the scripts themselves do
// not hold). Blank scripts are left out; a blank output shows as a pair of double quotes.
QStringList RunScriptsOverResults(const std::shared_ptr<TSearch>& aSearch,
                                  const std::vector<std::shared_ptr<TScriptCollectionItem>>& aScripts,
                                  const TScriptExecutorFactory& aExecutors);
// The same with the executor given (one whose stop the caller holds).
QStringList RunScriptsOverResults(const std::shared_ptr<TSearch>& aSearch,
                                  const std::vector<std::shared_ptr<TScriptCollectionItem>>& aScripts,
                                  IScriptExecutor& aExecutor);

// Starts RunScriptsOverResults on a one-shot thread; aDone runs on the UI thread afterwards, also
// after a stop (a stopped script's line holds why it ended).
TStopScriptsRun StartScriptsRun(const std::shared_ptr<TSearch>& aSearch,
                                std::vector<std::shared_ptr<TScriptCollectionItem>> aScripts,
                                const TScriptExecutorFactory& aExecutors, TOnScriptsRun aDone);
