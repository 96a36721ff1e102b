// What the hidden-browser worker tests share: short worker limits, a scripted page for the tests
// without a browser, a local ad site for the tests with one (Craigslist-like ads whose reply button
// reveals its panel by script after a delay, ClassifiedAds-like ads with a contact form whose posts
// are recorded), and a look at the program's own threads.
#pragma once

#include "CraigslistTestSupport.h" // readable QStrings in test failures
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "uBrowserJobWorker.h"
#include "uEntry.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class QWebEnginePage;

// Limits of a few hundred milliseconds and a random source that always answers 0.
TBrowserWorkerTimings ShortTimings();

// Turns on debug logging for one scope and keeps the lines logged meanwhile.
class TDebugLogScope {
public:
    TDebugLogScope();
    ~TDebugLogScope();
    TDebugLogScope(const TDebugLogScope&) = delete;
    TDebugLogScope& operator=(const TDebugLogScope&) = delete;

    // How many lines logged in this scope contain aText.
    int Count(const QString& aText) const;

private:
    QStringList fSavedArgs;
    mutable std::mutex fMutex;
    QStringList fLines;
};

// A page without a browser: every load ends at once with status 200 (unless HangLoads), its source
// is what SourceOf gives for the loaded address, and scripts answer ScriptResult.
class TFakeChromiumWrapper : public IChromiumWrapper {
public:
    std::function<QString(const QString& aUrl)> SourceOf;
    QVariant ScriptResult = true;
    std::atomic<bool> HangLoads{false};

    void Load(const QString& aURL, TOnLoadEnd aOnLoadEnd, TFrameCondition aIsExpectedFrame) override;
    void Stop() override;
    void ExecuteJavaScript(const QString& aScript, TScriptResult aOnResult) override;
    void GetMainFrameSource(TSourceVisitor aVisitor) override;

    QStringList Loads() const;
    QStringList Scripts() const;
    int Stops() const { return fStops.load(); }

private:
    mutable std::mutex fMutex;
    QString fUrl;
    QStringList fLoads;
    QStringList fScripts;
    std::atomic<int> fStops{0};
};

// One contact form post as the site received it.
struct TFormPost {
    QString Id;
    QString Name;
    QString Email;
    QString Message;
};

// The local ad site, on 127.0.0.1 and a free port.
// Craigslist-like ads: "/p/<kind>/<id>.html", where a click on the reply button reveals, after
// <delay> ms (the "delay" query key; 300 by default), the panel of the kind: "ok" the reply options
// (with the text "contact of <id>") and the contact name "Pat Seller <id>", "blocked" the block
// notice, "captcha" a captcha, "below" ">reply below<", "never" nothing; "nobutton" has no reply
// button at all. An id given another status (SetStatus) answers it with an error page instead.
// "/hang/<id>.html" never answers until the site goes.
// ClassifiedAds-like ads: "/ads/<kind>/<id>.htm": "form" a contact form that posts to
// "/respond.php?id=<id>", which records the post and confirms "<h1>Message sent</h1>"; "silent" the
// same form posting to "/silent.php?id=<id>", which records but never confirms; "slow" the form,
// answered after 1500 ms; "nofields" a form without its message field; "noform" no form at all.
class TAdSite {
public:
    TAdSite();
    ~TAdSite();
    TAdSite(const TAdSite&) = delete;
    TAdSite& operator=(const TAdSite&) = delete;

    QString Url(const QString& aPath) const { return fServer.Url(aPath); }
    QString HostAndPort() const { return fServer.HostAndPort(); }
    // The ad pages of aId answer aStatus from now on (200: the ad page again).
    void SetStatus(const QString& aId, int aStatus);

    // Requests of ad pages by path, and the "Referrer" header each came with.
    int Requests(const QString& aPath) const;
    QString Referrer(const QString& aPath) const;
    std::vector<TFormPost> Posts() const;

private:
    void Count(const httplib::Request& aRequest);

    TLocalHttpServer fServer;
    mutable std::mutex fMutex;
    std::condition_variable fReleased;
    bool fClosing = false;
    QMap<QString, int> fRequests;
    QMap<QString, QString> fReferrers;
    QMap<QString, int> fStatuses;
    std::vector<TFormPost> fPosts;
};

// A viewless page for one test (the program's hidden page), freed with the object.
class THiddenPage {
public:
    THiddenPage();
    ~THiddenPage();
    THiddenPage(const THiddenPage&) = delete;
    THiddenPage& operator=(const THiddenPage&) = delete;
    QWebEnginePage* Page() const { return fPage.get(); }
    // Runs aScript on the page and returns its value as text (empty when it never answers).
    QString Evaluate(const QString& aScript);
    // Loads aUrl and waits for its end: the first load of a process starts the browser, which can
    // take longer than the short limits of the workers under test allow.
    bool WarmUp(const QString& aUrl);

private:
    std::unique_ptr<QWebEnginePage> fPage;
};

// A Craigslist entry for aLink found by the search at aSearchUrl.
std::shared_ptr<TEntry> CraigslistEntry(const QString& aLink, const QString& aSearchUrl = QString());
std::shared_ptr<TEntry> ClassifiedAdsEntry(const QString& aLink, const QString& aSearchUrl);

// The threads of this program's own code (the browser's named threads are not counted).
int ProgramThreadCount();

// Waits, keeping the UI thread running, until aJob is complete; false after aTimeout.
bool WaitForJob(const IEntryJobPtr& aJob, std::chrono::milliseconds aTimeout);
