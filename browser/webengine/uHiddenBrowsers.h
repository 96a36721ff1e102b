// The hidden browsers of the two workers: viewless pages that run their timers at full speed, bound
// to a worker with the worker's "Referrer" header rule for the page's own requests.
#pragma once

#include <chrono>
#include <memory>

class QObject;
class QWebEnginePage;
class QWebEngineProfile;
class TBrowserJobWorker;

// A viewless page (aProfile, or the default profile when none; owned by aParent). A page without a
// view counts as hidden and its timers are slowed down, which stalls the scripts of an ad's reply
// panel, so it is made visible once its first load has ended.
QWebEnginePage* CreateHiddenPage(QObject* aParent, QWebEngineProfile* aProfile = nullptr);

// Wraps aPage (not thread-safe) and binds it to aWorker, whose header rule then applies to every
// request of the page. Raises "Browser is already set!" when the worker has one.
void BindHiddenBrowser(const std::shared_ptr<TBrowserJobWorker>& aWorker, QWebEnginePage* aPage);

// The program's exit: ends the reply-form sender, then the contact extractor (each when it
// exists), waiting at most aWait for each, before the session and the pages go. True when both
// have ended.
bool EndHiddenBrowserWorkers(std::chrono::milliseconds aWait);
