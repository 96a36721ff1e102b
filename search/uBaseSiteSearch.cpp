/*
 * Runs one site's part of a search on a worker thread and feeds what it finds back to the parent
 * search. Search builds the engine's thread through CreateSearchThread, wires its finish, progress
 * and error callbacks and starts it. The thread's Execute calls RunRequests, which takes the
 * engine's request list, downloads each page and hands it to the engine's parser. The parser's
 * per-ad callback, ResultParsed, filters each link and forwards the ad to TSearch::ProcessResult.
 * When the thread ends it drops its request and parser and calls SearchThreadFinished, which marks
 * the site search idle and tells the parent; flags and progress shared across threads are guarded
 * by fCriticalSection.
 */
#include "uBaseSiteSearch.h"

#include "uConstants.h"
#include "uDownload.h"
#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uPlaces.h"
#include "uRedact.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSettings.h"
#include "uSharedClients.h"
#include "uSynchronizator.h"

#include <QSet>
#include <cmath>

namespace {
// Line break placed inside the multi-line error messages built below.
const QString kCRLF = QStringLiteral("\r\n");

// The address up to its "?".
QString AddressWithoutQuery(const QString& aURL) {
    const qsizetype query = aURL.indexOf(QLatin1Char('?'));
    return query < 0 ? aURL : aURL.left(query);
}
} // namespace

// ---- TBaseSiteSearch

TBaseSiteSearch::TBaseSiteSearch(TSearch& aParentSearch)
    : fParentSearch(aParentSearch)
    , fCriticalSection(QStringLiteral("TBaseSiteSearch.fCriticalSection")) {}

// Stop must come first: waiting on a thread that was never asked to terminate would last until its
// whole run had ended.
TBaseSiteSearch::~TBaseSiteSearch() {
    Stop();
    WaitForThread();
}

void TBaseSiteSearch::SaveToDB(TObjectsStorage& aStorage, qint32 aParentObjectID) {
    // The site is stored as the enum's integer value; FromDB takes it back only when IsValidSite
    // accepts it.
    const qint32 id = aStorage.AddObject(QStringLiteral("site_search"), aParentObjectID, QString(), true);
    aStorage.SetObjectProp(id, QStringLiteral("site"), static_cast<qint32>(fSite));
    aStorage.SetObjectProp(id, QStringLiteral("do_search"), DoSearch());
}

void TBaseSiteSearch::FromDB(TObjectsStorage& aStorage, qint32 aObjectID) {
    // A missing or invalid stored site leaves fSite as the engine's constructor set it, and a
    // missing "do_search" reads as false.
    const qint32 site = aStorage.GetObjectPropInt(aObjectID, QStringLiteral("site"), 0);
    if (IsValidSite(site)) {
        fSite = static_cast<TSiteSearchEnum>(site);
    }
    SetDoSearch(aStorage.GetObjectPropBool(aObjectID, QStringLiteral("do_search"), false));
}

TSearchLinks TBaseSiteSearch::MakeSearchLinks(TBaseSearchThread&) {
    return {};
}

void TBaseSiteSearch::Search(TOnSiteSearchProgress aOnProgress, TOnSiteSearchError aOnError) {
    // The lock is held through Start, so a thread that ends at once blocks in SearchThreadFinished
    // until fSearchThread has been assigned, and its reset can never run before that assignment.
    const TVLock lock(fCriticalSection);
    fSearching = true;
    fProgress = 0;
    try {
        std::shared_ptr<TBaseSearchThread> thread = CreateSearchThread();
        thread->SetSearch(this);
        // The finish callback keeps a raw pointer to this site search; the destructor's Stop and
        // WaitForThread keep this object alive until the thread has ended.
        thread->SetOnFinished([this](TBaseSearchThread&) { SearchThreadFinished(); });
        thread->SetOnProgress(std::move(aOnProgress));
        thread->SetOnError(std::move(aOnError));
        // fSearchThread owns the running thread and is what Stop terminates; fLastThread only
        // observes it, so it stays usable after SearchThreadFinished drops the owning pointer.
        fSearchThread = thread;
        fLastThread = thread;
        thread->Start();
    } catch (...) {
        fSearching = false;
        fSearchThread.reset();
        throw;
    }
}

void TBaseSiteSearch::CheckForNewResults() {}

std::shared_ptr<IVHTTPCLient> TBaseSiteSearch::GetDownloader() {
    return GetSiteDownloader(fSite);
}

void TBaseSiteSearch::Stop() {
    const TVLock lock(fCriticalSection);
    // A running thread keeps fSearching true until it reaches SearchThreadFinished; only when no
    // thread is running is the flag cleared here.
    if (fSearchThread) {
        fSearchThread->Terminate();
    } else {
        fSearching = false;
    }
}

void TBaseSiteSearch::WaitForThread() {
    std::shared_ptr<TBaseSearchThread> thread;
    {
        const TVLock lock(fCriticalSection);
        // The weak pointer is read under the data lock but waited on outside it, since the
        // finishing thread takes that same lock in SearchThreadFinished and waiting while holding
        // it would deadlock.
        thread = fLastThread.lock();
    }
    // A thread already freed gives a null pointer and nothing to wait for; a call made on the
    // search thread itself is skipped, since waiting for itself would never return.
    if (thread && TvThread::CurrentThread() != thread.get()) {
        thread->WaitFor();
    }
}

void TBaseSiteSearch::SearchThreadFinished() {
    {
        // State is cleared before the parent is told, so the parent already sees this site search
        // as idle. Dropping fSearchThread does not free the thread, because the reference taken in
        // Start keeps it alive.
        const TVLock lock(fCriticalSection);
        fSearching = false;
        fSearchThread.reset();
    }
    fParentSearch.OnSiteSearchFinished(this);
}

double TBaseSiteSearch::Progress() const {
    const TVLock lock(fCriticalSection);
    return fProgress;
}

void TBaseSiteSearch::SetProgress(double aProgress) {
    const TVLock lock(fCriticalSection);
    fProgress = aProgress;
}

bool TBaseSiteSearch::Searching() const {
    const TVLock lock(fCriticalSection);
    return fSearching;
}

bool TBaseSiteSearch::DoSearch() const {
    const TVLock lock(fCriticalSection);
    return fDoSearch;
}

void TBaseSiteSearch::SetDoSearch(bool aValue) {
    const TVLock lock(fCriticalSection);
    fDoSearch = aValue;
}

bool TBaseSiteSearch::CheckingForNewResults() const {
    const TVLock lock(fCriticalSection);
    return fCheckingForNewResults;
}

void TBaseSiteSearch::SetCheckingForNewResults(bool aValue) {
    const TVLock lock(fCriticalSection);
    fCheckingForNewResults = aValue;
}

// ---- TBaseSearchThread

TBaseSearchThread::TBaseSearchThread(std::unique_ptr<TBaseResultsParser> aResultsParser,
                                     bool aSearchMultiplePages)
    : TvThread(QStringLiteral("TBaseSearchThread"))
    , fResultsParser(std::move(aResultsParser))
    , fSearchMultiplePages(aSearchMultiplePages) {
    // Without a parser no callback is set, and RunRequests then returns at once.
    if (fResultsParser) {
        fResultsParser->SetOnResultParsed(
            [this](const QString& aDate, const QString& aName, const QString& aLink, double aPrice,
                   bool aHasImage, const QDateTime& aLocalDateTime, const QString& aDescription,
                   const QString& aContact, const QString& aPhoneNumber, const QString& aImageUrl,
                   const IEntryPropertiesPtr& aEntryProps) {
                return ResultParsed(aDate, aName, aLink, aPrice, aHasImage, aLocalDateTime, aDescription,
                                    aContact, aPhoneNumber, aImageUrl, aEntryProps);
            });
    }
}

TBaseSearchThread::~TBaseSearchThread() {
    // Waits for the thread body to end before the members it uses are destroyed.
    EndThread();
}

void TBaseSearchThread::Start() {
    // shared_from_this requires the thread to be already owned by a shared_ptr, as
    // CreateSearchThread returns it; the body holds that reference, so the object lives until
    // Execute returns.
    StartBody([this] { Execute(); }, shared_from_this());
}

QString TBaseSearchThread::MakeAbsoluteLink(const QString& aLink, const QString& aBaseLink) {
    return TBaseResultsParser::AbsoluteLink(aLink, TBaseResultsParser::HostOf(aBaseLink), aBaseLink);
}

QString TBaseSearchThread::KeptResultLink(const QString& aLink, const QString& aBaseLink) {
    // Nothing but blanks and control characters is no link, not the site's first page.
    if (TBaseResultsParser::TrimmedLink(aLink).isEmpty()) {
        return {};
    }
    const QString link = MakeAbsoluteLink(aLink, aBaseLink);
    if (!TBaseResultsParser::IsWebLink(link)) {
        return {};
    }
    // The host without the user and the port: "http:///x" or "https:x" names no page.
    QString host = TBaseResultsParser::HostOf(link);
    host = host.mid(host.lastIndexOf(QLatin1Char('@')) + 1).section(QLatin1Char(':'), 0, 0);
    return host.isEmpty() ? QString() : link;
}

TProcessPostResult TBaseSearchThread::ResultParsed(const QString& aDate, const QString& aName,
                                                   const QString& aLink, double aPrice, bool aHasImage,
                                                   const QDateTime& aLocalDateTime,
                                                   const QString& aDescription, const QString& aContact,
                                                   const QString& aPhoneNumber, const QString& aImageUrl,
                                                   const IEntryPropertiesPtr& aEntryProps) {
    // Ads arriving with no site search or no current request are discarded.
    if (!fSearch || !fSrchLink) {
        return pprDiscardedUnknown;
    }
    // Every engine's ads pass here: one whose link is no web page (javascript:, file: ...) names
    // nothing the program should open, so it is never kept.
    const QString link = KeptResultLink(aLink, fSrchLink->BaseLink());
    if (link.isEmpty()) {
        // The raw link is cut to 200 characters and passed through RedactSecrets before it is
        // logged.
        Logger().Debug(RedactSecrets(QStringLiteral("A %1 ad whose link is no web page was left out: %2")
                                         .arg(SiteSearchName(fSearch->Site()), aLink.left(200))));
        return pprDiscardedUnknown;
    }
    // The search receives the context of the request that produced the page: its link with page
    // number, expanded locations, location and category indices, and the place nearest the ZIP
    // code.
    return fSearch->ParentSearch().ProcessResult(
        fSearch->Site(), fSrchLink->LinkWithPage(), fNearestPlaceToZip, aDate, aName, link, aPrice,
        fSrchLink->ExpandedLocations(), fSrchLink->LocationIndex(), fSrchLink->CategoryIndex(), aHasImage,
        aLocalDateTime, aDescription, aContact, aPhoneNumber, aImageUrl, aEntryProps);
}

void TBaseSearchThread::ReportError(const QString& aError) {
    if (!fOnError) {
        return;
    }
    // A failure inside the error handler is logged and swallowed, so it never ends the run.
    try {
        fOnError(fSearch, aError);
    } catch (...) {
        Logger().Error(QStringLiteral("Reporting a search error failed: ") + CurrentExceptionMessage());
    }
}

void TBaseSearchThread::ReportProgress(double aProgress) {
    TBaseSiteSearch* site = fSearch;
    // The site pointer and a copy of the callback are captured by value, so the synchronized work
    // reads no members of the thread; the call waits until that work has run.
    const TOnProgress onProgress = fOnProgress;
    Synch().SynchronizeBlocking([site, onProgress, aProgress] {
        site->SetProgress(aProgress);
        onProgress(site, aProgress);
    });
}

QString TBaseSearchThread::Download(const TSearchLink& aLink) {
    const std::shared_ptr<IVHTTPCLient> client = fSearch->GetDownloader();
    // Every request is given this activity test, so a Terminate from Stop abandons the download in
    // progress.
    const TActiveFunction active = [this] { return !Terminated(); };
    if (aLink.PostParams().isEmpty()) {
        return DownloadFile(aLink.LinkWithPageAndRandom(), client, active);
    }
    QString text;
    // Without a client, a form request yields an empty page, which RunRequests counts as a
    // failure.
    if (client) {
        try {
            client->Post(aLink.LinkWithPageAndRandom(), aLink.PostParams(), text, nullptr, active);
        } catch (...) {
            // Counted as a failed request by the caller; the cause goes to the log as a failed GET's does.
            text.clear();
            Logger().Debug(
                RedactSecrets(QStringLiteral("A %1 form request failed: %2")
                                  .arg(SiteSearchName(fSearch->Site()), CurrentExceptionMessage())));
        }
    }
    return text;
}

void TBaseSearchThread::Execute() {
    // Any exception from the run is logged here, so the cleanup and the finish callback below
    // still run.
    try {
        RunRequests();
    } catch (...) {
        Logger().Error(
            QStringLiteral("The %1 search ended with an error: %2")
                .arg(fSearch ? SiteSearchName(fSearch->Site()) : QString(), CurrentExceptionMessage()));
    }
    // fSrchLink points into the link list that RunRequests owned and has already freed, so it is
    // cleared before the finish callback runs.
    fSrchLink = nullptr;
    fResultsParser.reset();
    if (fOnFinished) {
        try {
            fOnFinished(*this);
        } catch (...) {
            Logger().Error(QStringLiteral("Ending a site search failed: ") + CurrentExceptionMessage());
        }
    }
}

void TBaseSearchThread::RunRequests() {
    if (!fSearch || !fResultsParser) {
        return;
    }
    TSearch& parent = fSearch->ParentSearch();
    const TSearchServices& services = parent.Services();
    const TSiteSearchEnum site = fSearch->Site();
    // Holds each page URL already parsed, so a later request for the same URL is skipped.
    QSet<QString> visited;
    visited.reserve(256);

    QString zip;
    {
        // The ZIP code is read under the parent's lock, and only when the search has a ZIP code
        // object.
        const TVLock lock(parent.CriticalSection());
        if (parent.ZIPCodeObject()) {
            zip = parent.ZIPCode().trimmed();
        }
    }
    // The nearest place is looked up only when both the Places and ZIPCodes services exist;
    // otherwise it stays nullptr.
    if (!zip.isEmpty() && services.Places && services.ZIPCodes) {
        fNearestPlaceToZip = services.Places->GetNearestPlace(zip, *services.ZIPCodes);
    }

    TSearchLinks links;
    try {
        links = fSearch->MakeSearchLinks(*this);
    } catch (...) {
        // The run cannot go on, but the user must learn why nothing was searched.
        const QString message = QStringLiteral("The %1 search could not make its requests: %2")
                                    .arg(SiteSearchName(site), CurrentExceptionMessage());
        Logger().Error(message);
        // No error is reported when the run was already asked to stop.
        if (!Terminated()) {
            ReportError(message);
        }
        return;
    }
    // Holds base links whose page gave no results; in multi-page mode, further pages of such a
    // base link are skipped.
    QSet<QString> stopped;
    if (fSearchMultiplePages) {
        stopped.reserve(256);
    }
    {
        const TVLock lock(parent.CriticalSection());
        fResultsParser->SetOnlyCatListings(parent.OnlyCatListings());
    }

    int dateRangeDrops = 0;
    const int count = static_cast<int>(links.size());
    const bool showUnreachable = services.Settings && services.Settings->ShowUnreachableURLErrors();

    for (int index = 0; index < count && !Terminated(); ++index) {
        TSearchLink& link = *links[static_cast<std::size_t>(index)];
        try {
            // Set before the download, so ResultParsed, which runs during Parse, knows the current
            // request.
            fSrchLink = &link;
            const bool skip = (fSearchMultiplePages && stopped.contains(link.BaseLink())) ||
                              visited.contains(link.LinkWithPage());
            if (!skip) {
                const QString text = Download(link);
                // Every attempted download counts as a request, whether or not a page came back,
                // which the failure ratio at the end relies on.
                ++fRequests;
                if (Terminated()) {
                    break;
                }
                if (!text.isEmpty()) {
                    fResultsParser->SetURL(link.LinkWithPageAndRandom());
                    fResultsParser->SetPageIndex(link.PageToDisplay());
                    fResultsParser->SetHTML(text);
                    fResultsParser->SetSearchLink(&link);
                    // Counters are reset so that the added and date-range figures read below cover
                    // this page only.
                    fResultsParser->ResetCounters();
                    const int found = fResultsParser->Parse();
                    if (found == 0 && fOnError) {
                        const QString lower = text.toLower();
                        // A page that parsed to nothing, mentions " proxy " and lacks "entire
                        // post" is reported as an unreachable URL with a proxy hint.
                        if (lower.contains(QLatin1String(" proxy ")) &&
                            !lower.contains(QLatin1String("entire post"))) {
                            ReportError(
                                QStringLiteral("Could not open URL: \"") +
                                AddressWithoutQuery(link.LinkWithPageAndRandom()) + QStringLiteral("\". ") +
                                kCRLF +
                                QStringLiteral("Check if any proxy servers are properly configured."));
                        }
                    }
                    // Only pages that arrived are marked visited, so a failed URL can still be
                    // tried by a later request.
                    visited.insert(link.LinkWithPage());
                    if (fSearchMultiplePages && found == 0) {
                        stopped.insert(link.BaseLink());
                    }
                    fResultsAdded += fResultsParser->ResultsReallyAdded();
                    dateRangeDrops += fResultsParser->DiscardedResultsDueToDateRange();
                    // Called after every parsed page, so the parent can announce new results while
                    // the run goes on.
                    parent.StartNewResultsNoticeIfDue();
                } else {
                    ++fFailures;
                    if (!Terminated() && showUnreachable) {
                        const QString message = QStringLiteral("Could not open URL: \"") +
                                                AddressWithoutQuery(link.LinkWithPageAndRandom()) +
                                                QStringLiteral("\".");
                        Logger().Warning(message);
                        ReportError(message);
                    }
                }
            }
        } catch (...) {
            // One request's failure never ends the run.
            Logger().Debug(QStringLiteral("A %1 request failed: %2")
                               .arg(SiteSearchName(site), CurrentExceptionMessage()));
        }
        if (fOnProgress && !Terminated()) {
            try {
                // Sent after each request as index/count, so 4 requests report 0, 0.25, 0.5 and
                // 0.75; the loop runs only when count is at least 1, so there is no division by
                // zero.
                ReportProgress(static_cast<double>(index) / count);
            } catch (...) {
                Logger().Debug(QStringLiteral("Reporting progress failed: ") + CurrentExceptionMessage());
            }
        }
    }
    fSrchLink = nullptr;

    // Date-range drops are handed to the parent once, as a total for the whole run.
    parent.AddResultsDiscardedDueToDateRange(dateRangeDrops);

    const int requests = fRequests;
    const int failures = fFailures;
    // Integer halving: with 9 requests and 5 failures, 9/2 = 4 < 5, so the message shows 56%. With
    // no requests 0 < 0 is false, so the percentage never divides by zero.
    if (requests / 2 < failures && !Terminated()) {
        // Halves round to even, as every rounding of the program does.
        const int percent = static_cast<int>(std::nearbyint(100.0 * failures / requests));
        const QString name = SiteSearchName(site);
        const QString message =
            QString::number(percent) + QStringLiteral("% of the ") + name +
            QStringLiteral(" search requests failed. Please check your Internet connection or if ") + name +
            QStringLiteral(" hasn't temporarily blocked your IP. ") + kCRLF + kCRLF +
            QStringLiteral(
                "They can temporarily block your IP if you are making too many requests in too short "
                "period of time. ") +
            QStringLiteral(
                "This can be solved by waiting for the IP to get unblocked, changing your IP or using "
                "proxies ");
        Logger().Error(message);
        ReportError(message);
    }
}
