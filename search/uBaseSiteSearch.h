// The site-search framework that every engine builds on. A TBaseSiteSearch is one site's part of a
// search; each run starts one TBaseSearchThread, which asks the engine for its requests, downloads
// each through the site's shared HTTP client, lets the engine's parser report the ads to the search,
// reports progress and errors, stops paging when a page yields nothing and tells the site search
// when it is done.
#pragma once

#include "uBaseResultsParser.h"
#include "uSearchLink.h"
#include "uSiteSearchEnum.h"
#include "uThreads.h"
#include "uVCriticalSection.h"

#include <functional>
#include <memory>
#include <vector>

class IVHTTPCLient;
class TBaseSearchThread;
class TBaseSiteSearch;
class TObjectsStorage;
class TPlace;
class TSearch;

using TSearchLinks = std::vector<std::unique_ptr<TSearchLink>>;
// Progress of one site search (0 to 1); called on the UI thread.
using TOnSiteSearchProgress = std::function<void(TBaseSiteSearch* Sender, double aProgress)>;
// An error of one site search; called on its search thread.
using TOnSiteSearchError = std::function<void(TBaseSiteSearch* Sender, const QString& aError)>;

class TBaseSiteSearch {
public:
    explicit TBaseSiteSearch(TSearch& aParentSearch);
    // Stops a running thread and waits until it has ended.
    virtual ~TBaseSiteSearch();
    TBaseSiteSearch(const TBaseSiteSearch&) = delete;
    TBaseSiteSearch& operator=(const TBaseSiteSearch&) = delete;

    // Adds a "site_search" child under aParentObjectID with "site" and "do_search".
    virtual void SaveToDB(TObjectsStorage& aStorage, qint32 aParentObjectID);
    // Reads "site" and "do_search" of the stored object.
    virtual void FromDB(TObjectsStorage& aStorage, qint32 aObjectID);
    // The engine's requests for this run, made on the search thread; engines read the search under
    // its data lock and may stop early once aThread is told to terminate. The base makes none.
    virtual TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread);
    // Starts a run on a new thread. Raises when the thread cannot be made; the site search is then
    // not searching.
    virtual void Search(TOnSiteSearchProgress aOnProgress, TOnSiteSearchError aOnError);
    virtual void CheckForNewResults();
    // The HTTP client the requests go through: the site's shared client.
    virtual std::shared_ptr<IVHTTPCLient> GetDownloader();

    // Asks a running thread to end; the request in progress is abandoned through the client's abort
    // test. Without a thread the site search is simply no longer searching.
    void Stop();
    // Returns when the thread of the last run has ended entirely. On the UI thread it keeps the
    // UI-thread call queue running. Never call it while holding the search's data lock.
    void WaitForThread();

    double Progress() const;
    void SetProgress(double aProgress);
    bool Searching() const;

    bool DoSearch() const;
    void SetDoSearch(bool aValue);
    TSiteSearchEnum Site() const { return fSite; }
    bool RequireLocations() const { return fRequireLocations; }
    bool CheckingForNewResults() const;
    void SetCheckingForNewResults(bool aValue);
    TSearch& ParentSearch() const { return fParentSearch; }
    TVCriticalSection& CriticalSection() const { return fCriticalSection; }

protected:
    // A new thread, not started, holding a new parser of the engine and the multiple-pages flag.
    virtual std::shared_ptr<TBaseSearchThread> CreateSearchThread() = 0;

    // Set by each engine's constructor.
    TSiteSearchEnum fSite = ssCraigslist;
    bool fRequireLocations = true;

private:
    friend class TBaseSearchThread;
    // At the end of the thread, on the thread: idle again, then the parent search is told.
    void SearchThreadFinished();

    TSearch& fParentSearch;
    mutable TVCriticalSection fCriticalSection;
    bool fDoSearch = true;
    bool fSearching = false;
    bool fCheckingForNewResults = false;
    std::shared_ptr<TBaseSearchThread> fSearchThread;
    // The thread of the last run, until it has ended; for waiting, never for stopping.
    std::weak_ptr<TBaseSearchThread> fLastThread;
    double fProgress = 0;
};

// One run of one site search. It keeps itself alive while it runs and frees itself at its end.
class TBaseSearchThread : public TvThread, public std::enable_shared_from_this<TBaseSearchThread> {
public:
    using TOnFinished = std::function<void(TBaseSearchThread& Sender)>;
    using TOnProgress = TOnSiteSearchProgress;
    using TOnError = TOnSiteSearchError;

    TBaseSearchThread(std::unique_ptr<TBaseResultsParser> aResultsParser, bool aSearchMultiplePages);
    ~TBaseSearchThread() override;

    // Runs Execute on a new thread that holds this object until it ends.
    void Start() override;

    TBaseSiteSearch* Search() const { return fSearch; }
    void SetSearch(TBaseSiteSearch* aSearch) { fSearch = aSearch; }
    void SetOnFinished(TOnFinished aEvent) { fOnFinished = std::move(aEvent); }
    void SetOnProgress(TOnProgress aEvent) { fOnProgress = std::move(aEvent); }
    void SetOnError(TOnError aEvent) { fOnError = std::move(aEvent); }
    // Result pages per request, for the engine's use.
    int PagesCount() const { return fPagesCount; }
    void SetPagesCount(int aValue) { fPagesCount = aValue; }
    // The place nearest to the search's ZIP code, or nullptr; known once the run has begun.
    TPlace* NearestPlaceToZip() const { return fNearestPlaceToZip; }
    // The request being processed.
    TSearchLink* SrchLink() const { return fSrchLink; }
    TBaseResultsParser* ResultsParser() const { return fResultsParser.get(); }
    bool SearchMultiplePages() const { return fSearchMultiplePages; }
    // Counts of the run so far: requests made, requests that brought nothing, results added.
    int Requests() const { return fRequests; }
    int Failures() const { return fFailures; }
    int ResultsAdded() const { return fResultsAdded; }

    // A link as the search keeps it, by the engines' one rule (TBaseResultsParser::AbsoluteLink) with
    // the host and scheme of aBaseLink: a link with a scheme is kept, one that begins with "//" takes
    // the scheme of aBaseLink, any other is put after "http://" and the host of aBaseLink (the text
    // between its second and third "/").
    static QString MakeAbsoluteLink(const QString& aLink, const QString& aBaseLink);
    // The link under which a search keeps an ad that a page of aBaseLink gave as aLink: made
    // absolute (MakeAbsoluteLink), or empty when the ad is left out because that names no web page:
    // no link at all (nothing but blanks and control characters), a scheme other than http and
    // https, or no host. Every searched ad passes it,
    // and so does every result a campaign file brings.
    static QString KeptResultLink(const QString& aLink, const QString& aBaseLink);

protected:
    void Execute() override;
    // The parser's result callback: an ad whose link the search does not keep (KeptResultLink) is
    // left out (answered pprDiscardedUnknown); the others go to the search's ProcessResult with
    // their absolute link.
    TProcessPostResult ResultParsed(const QString& aDate, const QString& aName, const QString& aLink,
                                    double aPrice, bool aHasImage, const QDateTime& aLocalDateTime,
                                    const QString& aDescription, const QString& aContact,
                                    const QString& aPhoneNumber, const QString& aImageUrl,
                                    const IEntryPropertiesPtr& aEntryProps);

private:
    void RunRequests();
    // The page of aLink, empty when nothing came.
    QString Download(const TSearchLink& aLink);
    void ReportError(const QString& aError);
    void ReportProgress(double aProgress);

    TBaseSiteSearch* fSearch = nullptr;
    std::unique_ptr<TBaseResultsParser> fResultsParser;
    TOnFinished fOnFinished;
    bool fSearchMultiplePages;
    TSearchLink* fSrchLink = nullptr;
    int fPagesCount = 1;
    TPlace* fNearestPlaceToZip = nullptr;
    TOnProgress fOnProgress;
    TOnError fOnError;
    std::atomic<int> fRequests{0};
    std::atomic<int> fFailures{0};
    std::atomic<int> fResultsAdded{0};
};
