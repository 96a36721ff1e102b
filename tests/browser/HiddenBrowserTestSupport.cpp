/*
 * Test support for the hidden-browser tests: fast worker timings, a scope that turns on debug
 * logging and keeps every logged line, a fake browser wrapper that records what it is asked to
 * load and run, and a local ad site whose pages, statuses and posted forms a test can steer and
 * inspect. The site answers on its server's own threads, so each of its recorded lists and maps is
 * read and written under fMutex. Its hanging and slow pages wait on fReleased until the destructor
 * sets fClosing. THiddenPage drives a real hidden page, and the last helpers build entries, count
 * the process's threads and wait for jobs.
 */
#include "HiddenBrowserTestSupport.h"

#include "uCommandLine.h"
#include "uHiddenBrowsers.h"
#include "uLogger.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <algorithm>

// Random always gives 0, so no random pause lengthens a test; a poll every 50 ms up to a 1500 ms
// limit allows about 30 polls before giving up.
TBrowserWorkerTimings ShortTimings() {
    TBrowserWorkerTimings timings;
    timings.Random = [](int) { return 0; };
    timings.IdleMs = 20;
    timings.PollIntervalMs = 50;
    timings.PollLimitMs = 1500;
    timings.JobWaitMs = 20000;
    timings.FillDelayMs = 100;
    timings.CallerWaitMs = 20000;
    return timings;
}

TDebugLogScope::TDebugLogScope()
    : fSavedArgs(CommandLineArgs()) {
    // Appending the level argument and rereading it makes the logger emit debug lines for the
    // scope's lifetime; the saved arguments are put back in the destructor.
    SetCommandLineArgs(fSavedArgs + QStringList{QStringLiteral("--logLevel=0")});
    Logger().ReadMinimalLogLevel();
    // Called under the logger's lock: it only keeps the line.
    Logger().SetOnLogEvent([this](const TLogEvent& aEvent) {
        // Log events can come from any thread while Count reads, so the list is only touched under
        // fMutex.
        const std::lock_guard lock(fMutex);
        fLines << aEvent.LogMessage();
    });
}

TDebugLogScope::~TDebugLogScope() {
    // The callback is cleared first, so no event reaches this object's lines after the scope is
    // gone; then the arguments and log level are restored.
    Logger().SetOnLogEvent({});
    SetCommandLineArgs(fSavedArgs);
    Logger().ReadMinimalLogLevel();
}

// Counts lines that contain aText, not occurrences: a line holding it twice counts once.
int TDebugLogScope::Count(const QString& aText) const {
    const std::lock_guard lock(fMutex);
    return static_cast<int>(std::count_if(fLines.cbegin(), fLines.cend(),
                                          [&aText](const QString& aLine) { return aLine.contains(aText); }));
}

// ---- TFakeChromiumWrapper

void TFakeChromiumWrapper::Load(const QString& aURL, TOnLoadEnd aOnLoadEnd,
                                TFrameCondition aIsExpectedFrame) {
    {
        // The lock is released before the callback runs, so a callback that calls Loads() does not
        // wait on the same lock.
        const std::lock_guard lock(fMutex);
        fUrl = aURL;
        fLoads << aURL;
    }
    const TBrowserFrame frame{true, aURL};
    // The load ends at once with status 200 and a main frame at the URL, unless HangLoads is set,
    // there is no callback, or the frame test rejects the frame; then it never ends, as a stuck
    // page would.
    if (!HangLoads && aOnLoadEnd && (!aIsExpectedFrame || aIsExpectedFrame(frame))) {
        aOnLoadEnd(200, frame);
    }
}

void TFakeChromiumWrapper::Stop() {
    // Only counts the call; the fake has no load to cancel.
    ++fStops;
}

void TFakeChromiumWrapper::ExecuteJavaScript(const QString& aScript, TScriptResult aOnResult) {
    {
        const std::lock_guard lock(fMutex);
        fScripts << aScript;
    }
    // Every script answers at once with the same ScriptResult, whatever its text.
    if (aOnResult) {
        aOnResult(ScriptResult);
    }
}

void TFakeChromiumWrapper::GetMainFrameSource(TSourceVisitor aVisitor) {
    QString url;
    {
        const std::lock_guard lock(fMutex);
        url = fUrl;
    }
    // The source is what SourceOf makes of the last loaded URL, or empty text when SourceOf is not
    // set.
    aVisitor(SourceOf ? SourceOf(url) : QString());
}

QStringList TFakeChromiumWrapper::Loads() const {
    const std::lock_guard lock(fMutex);
    return fLoads;
}

QStringList TFakeChromiumWrapper::Scripts() const {
    const std::lock_guard lock(fMutex);
    return fScripts;
}

// ---- TAdSite

namespace {

// The panel's markers are put together by the script, so a page's source holds them only once
// the panel is revealed.
QString ReplyAdPage(const QString& aKind, const QString& aId, int aDelay) {
    // The panel is pasted into the script as a JavaScript expression, so each one is a quoted
    // literal, and a kind not listed reveals an empty panel.
    QString panel = QStringLiteral("''");
    if (aKind == QLatin1String("ok")) {
        panel = QStringLiteral("'<div class=\"reply' + '_options\">contact of %1</div>"
                               "<b>contact name:</b><ul><li>Pat Seller %1</li></ul>'")
                    .arg(aId);
    } else if (aKind == QLatin1String("blocked")) {
        panel = QStringLiteral("'<p>This IP has been automatically ' + 'blocked.</p>'");
    } else if (aKind == QLatin1String("captcha")) {
        panel = QStringLiteral("'<div class=\"g-re' + 'captcha\"></div>'");
    } else if (aKind == QLatin1String("below")) {
        panel = QStringLiteral("'<b>reply ' + 'below</b>'");
    }
    // With "nobutton" there is nothing to click, so reveal() is never called and the panel stays
    // empty.
    const QString button =
        aKind == QLatin1String("nobutton")
            ? QString()
            : QStringLiteral("<button class=\"reply_button\" onclick=\"reveal()\">reply</button>");
    // The panel appears aDelay milliseconds after the click: with 300 it is filled 300 ms later.
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>ad %1</title></head><body>"
                          "<h2>ad %1</h2>%2<div id=\"panel\"></div><script>"
                          "function reveal() { setTimeout(function () {"
                          " document.getElementById('panel').innerHTML = %3; }, %4); }"
                          "</script></body></html>")
        .arg(aId, button, panel, QString::number(aDelay));
}

QString FormAdPage(const QString& aKind, const QString& aId) {
    // "noform" gives no form, "silent" posts to the page that answers without a confirmation
    // heading, and "nofields" leaves out the message field.
    if (aKind == QLatin1String("noform")) {
        return QStringLiteral("<html><body><h2>ad %1</h2><p>Call the seller.</p></body></html>").arg(aId);
    }
    const QString action =
        aKind == QLatin1String("silent") ? QStringLiteral("/silent.php") : QStringLiteral("/respond.php");
    const QString message = aKind == QLatin1String("nofields")
                                ? QString()
                                : QStringLiteral("<textarea name=\"message\"></textarea>");
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><h2>ad %1</h2>"
                          "<a href=\"/respond.php?id=%1\">Reply to this ad</a>"
                          "<form id=\"contactform\" method=\"post\" action=\"%2?id=%1\">"
                          "<input type=\"text\" name=\"name\"><input type=\"text\" name=\"email\">%3"
                          "</form></body></html>")
        .arg(aId, action, message);
}

// Form bodies encode spaces as '+', which QUrlQuery keeps as '+', so each is turned into %20
// first: "name=Pat+Seller" gives "Pat Seller". A typed plus arrives as %2B and is not touched.
QString FormValue(const std::string& aBody, const QString& aName) {
    QString body = QString::fromStdString(aBody);
    body.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrlQuery(body).queryItemValue(aName, QUrl::FullyDecoded);
}

const char* const kHtml = "text/html; charset=utf-8";

} // namespace

TAdSite::TAdSite() {
    httplib::Server& server = fServer.Server();
    // The browser keeps its connections open; the site must not wait long for them when it stops.
    server.set_keep_alive_timeout(1);
    // A status set by SetStatus for the id wins over 200, and any status other than 200 gets an
    // error page instead of the ad.
    server.Get(R"(/p/(\w+)/(\w+)\.html)", [this](const httplib::Request& aRequest,
                                                 httplib::Response& aResponse) {
        Count(aRequest);
        const QString id = QString::fromStdString(aRequest.matches[2]);
        {
            const std::lock_guard lock(fMutex);
            aResponse.status = fStatuses.value(id, 200);
        }
        if (aResponse.status != 200) {
            aResponse.set_content(QStringLiteral("<html><body><h1>Error %1</h1></body></html>")
                                      .arg(aResponse.status)
                                      .toStdString(),
                                  kHtml);
            return;
        }
        // "?delay=0" reveals the panel at once; without the parameter it appears 300 ms after the
        // click.
        const int delay = aRequest.has_param("delay") ? std::stoi(aRequest.get_param_value("delay")) : 300;
        aResponse.set_content(
            ReplyAdPage(QString::fromStdString(aRequest.matches[1]), id, delay).toStdString(), kHtml);
    });
    server.Get(R"(/hang/(\w+)\.html)",
               [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                   Count(aRequest);
                   std::unique_lock lock(fMutex);
                   // The predicate ends the wait as soon as fClosing is set, so destroying the
                   // site releases a hanging request instead of holding it the full 60 seconds.
                   fReleased.wait_for(lock, std::chrono::seconds(60), [this] { return fClosing; });
                   aResponse.set_content("<html><body>late</body></html>", kHtml);
               });
    server.Get(R"(/ads/(\w+)/(\w+)\.htm)",
               [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                   Count(aRequest);
                   const QString kind = QString::fromStdString(aRequest.matches[1]);
                   // A "slow" form page is held up to 1.5 seconds, or until the site closes.
                   if (kind == QLatin1String("slow")) {
                       std::unique_lock lock(fMutex);
                       fReleased.wait_for(lock, std::chrono::milliseconds(1500), [this] { return fClosing; });
                   }
                   aResponse.set_content(
                       FormAdPage(kind, QString::fromStdString(aRequest.matches[2])).toStdString(), kHtml);
               });
    const auto post = [this](const httplib::Request& aRequest, httplib::Response& aResponse, bool aConfirm) {
        {
            const std::lock_guard lock(fMutex);
            // The id comes from the query of the form's action, the other fields from the posted
            // body; a missing field is recorded as empty text.
            fPosts.push_back(TFormPost{QString::fromStdString(aRequest.get_param_value("id")),
                                       FormValue(aRequest.body, QStringLiteral("name")),
                                       FormValue(aRequest.body, QStringLiteral("email")),
                                       FormValue(aRequest.body, QStringLiteral("message"))});
        }
        // aConfirm picks a "Message sent" heading for /respond.php and a plain thank-you for
        // /silent.php.
        aResponse.set_content(aConfirm ? "<html><body><h1>Message sent</h1></body></html>"
                                       : "<html><body><p>Thank you.</p></body></html>",
                              kHtml);
    };
    server.Post("/respond.php", [post](const httplib::Request& aRequest, httplib::Response& aResponse) {
        post(aRequest, aResponse, true);
    });
    server.Post("/silent.php", [post](const httplib::Request& aRequest, httplib::Response& aResponse) {
        post(aRequest, aResponse, false);
    });
    // Started only after every route is registered.
    fServer.Start();
}

TAdSite::~TAdSite() {
    {
        const std::lock_guard lock(fMutex);
        // fClosing is set under the lock before notify_all, so a handler that checks it just
        // before waiting still sees it. The destructor body runs before fServer is destroyed, so
        // waiting handlers wake and finish before the server stops.
        fClosing = true;
    }
    fReleased.notify_all();
}

void TAdSite::Count(const httplib::Request& aRequest) {
    const QString path = QString::fromStdString(aRequest.path);
    const std::lock_guard lock(fMutex);
    // Every handler counts its path first, even one that then answers with an error; only the last
    // request's Referrer header is kept, empty when the header is missing.
    ++fRequests[path];
    fReferrers[path] = QString::fromStdString(aRequest.get_header_value("Referrer"));
}

void TAdSite::SetStatus(const QString& aId, int aStatus) {
    const std::lock_guard lock(fMutex);
    fStatuses[aId] = aStatus;
}

int TAdSite::Requests(const QString& aPath) const {
    const std::lock_guard lock(fMutex);
    return fRequests.value(aPath);
}

QString TAdSite::Referrer(const QString& aPath) const {
    const std::lock_guard lock(fMutex);
    return fReferrers.value(aPath);
}

std::vector<TFormPost> TAdSite::Posts() const {
    const std::lock_guard lock(fMutex);
    return fPosts;
}

// ---- THiddenPage

THiddenPage::THiddenPage()
    : fPage(CreateHiddenPage(nullptr)) {}

THiddenPage::~THiddenPage() = default;

QString THiddenPage::Evaluate(const QString& aScript) {
    // The result arrives asynchronously; the shared slot stays alive if the answer comes after the
    // 10-second wait ends, and on timeout the empty text is returned.
    auto result = std::make_shared<std::optional<QString>>();
    fPage->runJavaScript(aScript, [result](const QVariant& aValue) { *result = aValue.toString(); });
    WaitFor([&result] { return result->has_value(); }, std::chrono::seconds(10));
    return result->value_or(QString());
}

bool THiddenPage::WarmUp(const QString& aUrl) {
    bool loaded = false;
    const QMetaObject::Connection connection =
        QObject::connect(fPage.get(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    fPage->load(QUrl(aUrl));
    const bool ended = WaitFor([&loaded] { return loaded; }, std::chrono::seconds(60));
    // Disconnecting before return keeps a late loadFinished from writing into the gone local flag.
    QObject::disconnect(connection);
    return ended;
}

// ---- Entries and threads

std::shared_ptr<TEntry> CraigslistEntry(const QString& aLink, const QString& aSearchUrl) {
    // The entry belongs to no search: only its site, search URL and link are set.
    return std::make_shared<TEntry>(
        std::weak_ptr<TSearch>(), TParsedEntry{.Site = ssCraigslist, .SearchUrl = aSearchUrl, .Link = aLink});
}

std::shared_ptr<TEntry> ClassifiedAdsEntry(const QString& aLink, const QString& aSearchUrl) {
    return std::make_shared<TEntry>(
        std::weak_ptr<TSearch>(),
        TParsedEntry{.Site = ssClassifiedAds, .SearchUrl = aSearchUrl, .Link = aLink});
}

int ProgramThreadCount() {
    const auto readName = [](const QString& aPath) {
        QFile file(aPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };
    // Counts this process's threads under /proc whose name equals the process name, so threads
    // that gave themselves another name are not counted.
    const QByteArray program = readName(QStringLiteral("/proc/self/comm"));
    int count = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (readName(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm")) == program) {
            ++count;
        }
    }
    return count;
}

bool WaitForJob(const IEntryJobPtr& aJob, std::chrono::milliseconds aTimeout) {
    // True when the job is complete within aTimeout.
    return WaitFor([&aJob] { return aJob->GetIsComplete(); }, aTimeout);
}
