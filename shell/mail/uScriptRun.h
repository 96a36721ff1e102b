// Runs scripts over a campaign's shown results on a worker thread: each script's output, or the
// message of its error, as "name=value" lines handed to the UI thread when all have run.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TScriptCollectionItem;
class TScriptExecutorFactory;
class TSearch;

using TOnScriptsRun = std::function<void(const QStringList& aResults)>;

// The work itself, on the calling thread: holds the search's lock and its filter's lock for the
// whole run. Blank scripts are left out; a blank output shows as a pair of double quotes.
QStringList RunScriptsOverResults(const std::shared_ptr<TSearch>& aSearch,
                                  const std::vector<std::shared_ptr<TScriptCollectionItem>>& aScripts,
                                  const TScriptExecutorFactory& aExecutors);

// Starts RunScriptsOverResults on a one-shot thread; aDone runs on the UI thread afterwards.
void StartScriptsRun(const std::shared_ptr<TSearch>& aSearch,
                     std::vector<std::shared_ptr<TScriptCollectionItem>> aScripts,
                     const TScriptExecutorFactory& aExecutors, TOnScriptsRun aDone);
