// One saved search of the user (a campaign, one tab): its criteria, selected places and categories,
// one site search per site, the results it keeps with the favourites and the links the user deleted,
// its filter and typed options. It runs its enabled site searches, decides for every ad they report
// whether it stays, and tells the window about progress, errors and the end of a run.
#pragma once

#include "uBaseResultsParser.h"
#include "uEntry.h"
#include "uFlatHashTable.h"
#include "uHashedStringList.h"
#include "uPlaces.h"
#include "uPropertyContainer.h"
#include "uResultList.h"
#include "uSearchAlert.h"
#include "uSearchServices.h"
#include "uVCriticalSection.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ISearchResultsView;
class TBaseSiteSearch;
class TScriptCollectionItem;
class TFilter;
class TZipCode;

// Whether a digest-worthy new result arrived, and in which run.
struct TNewResultsAvailable {
    bool Available = false;
    int SetAtSearchProcessID = 0;
};

// The older criteria, read only from searches stored before search options existed.
struct TOldCriteria {
    int PersonalsMinAge = 0;
    int PersonalsMaxAge = 0;
    double HousingMinRent = 0;
    double HousingMaxRent = 0;
    int HousingBedrooms = 0;
    bool HousingCats = false;
    bool HousingDogs = false;
    double ForSaleMinPrice = 0;
    double ForSaleMaxPrice = 0;
    bool JobsTelecommute = false;
    bool JobsContract = false;
    bool JobsInternship = false;
    bool JobsPartTime = false;
    bool JobsNonProfit = false;
};

// The title as the identical-titles test compares it: lower case, with every character that is
// not an ASCII letter, digit or "_" removed ("Honda Civic, 2004!" gives "hondacivic2004").
QString NormalizeTitle(const QString& aTitle);

// The domain of the relay addresses Craigslist gives its posters, as the ignore-list markers hold it.
inline const QString kCraigslistRelayMailDomain = QStringLiteral("craigslist.org");

// Lock order: fCriticalSection ("TSearch.fCriticalSection") before fCriticalSectionSearching
// ("TSearch.fCriticalSectionSearching"), before a site search's lock and before the filter's lock;
// also before the alert's lock, which comes before the auto-reply queue's lock. Only the store's
// transaction comes before a search's locks (every save, load and delete opens it first); apart from
// it, a thread that holds any other lock (the window's tab lock, the tab pictures' snapshot) never
// waits for a search's. The window thread takes them only to copy what it needs (the visible
// entries, say) and lets go before it runs an event loop (a modal window, the busy dialog,
// processEvents): a search thread that waits for them would stall, and the window with it.
// Searches live in std::shared_ptr (TSearches owns them); what outlives a call holds a weak_ptr.
class TSearch : public std::enable_shared_from_this<TSearch> {
    struct TPrivate {};

public:
    using TNotifyEvent = std::function<void(TSearch* Sender)>;
    using TProgressEvent = std::function<void(TSearch* Sender, double aProgress)>;
    using TErrorEvent = std::function<void(TSearch* Sender, const QString& aError)>;

    // An empty search with the default criteria; of its site searches only Craigslist is enabled.
    static std::shared_ptr<TSearch> Create(std::shared_ptr<const TSearchServices> aServices);
    // The search stored as the object aObjectID.
    static std::shared_ptr<TSearch> Create(std::shared_ptr<const TSearchServices> aServices,
                                           qint32 aObjectID);
    // The search stored as aObjectID in another store (a campaign file), kept afterwards in
    // aServices' store; it keeps the foreign id until the caller gives it a new one.
    static std::shared_ptr<TSearch> CreateFrom(std::shared_ptr<const TSearchServices> aServices,
                                               TObjectsStorage& aLoadFrom, qint32 aObjectID);
    TSearch(TPrivate, std::shared_ptr<const TSearchServices> aServices);
    // Stops a run and waits for its threads.
    ~TSearch();
    TSearch(const TSearch&) = delete;
    TSearch& operator=(const TSearch&) = delete;

    const TSearchServices& Services() const { return *fServices; }
    // The local time of the date windows and the alert, on the program's clock.
    QDateTime Now() const;
    const std::shared_ptr<const TSearchServices>& ServicesPtr() const { return fServices; }
    TVCriticalSection& CriticalSection() const { return fCriticalSection; }
    TVCriticalSection& CriticalSectionSearching() const { return fCriticalSectionSearching; }

    // ---- Storage
    // Writes the search, its children and its result rows in one transaction; an error rolls it all
    // back and reaches the caller. The rows of earlier saves are not deleted here.
    void SaveToDB();
    // Deletes the search's object tree when it was saved.
    void DeleteFromDB();
    // A copy through the store: the search is saved (its rows rewritten), loaded again as a new
    // search, which has id 0 so that saving it makes a new object.
    std::shared_ptr<TSearch> Clone();
    bool Saved() const;

    // ---- Run control (UI thread)
    // Starts a run: widens the selected places by the range or takes the places around the ZIP
    // code, then starts every enabled site search. Does nothing while a run is active, without
    // places, ZIP code or location-free sites, or without a category.
    void Search(std::shared_ptr<ISearchResultsView> aView, bool aCalledFromUser, bool aCanAutoReply);
    // Drops the view and asks every site search to stop; the run ends when their threads have ended.
    void StopSearch();
    // Waits for a periodic new-results notice still on its way; it uses the session's services, so
    // the session waits for it before they go. Called without the search's lock.
    void WaitForNewResultsNotice();
    // Returns when the threads of the last run have all ended (UI-thread safe). Never call it while
    // holding the search's data lock.
    void WaitForSiteSearches();
    bool Searching() const;
    bool OnlySelectedSitesThatDontRequireLocations() const;

    // ---- Called by the site searches
    // One reported ad (on a site thread): dropped, or kept as a new result.
    TProcessPostResult ProcessResult(TSiteSearchEnum aSite, const QString& aSearchURL,
                                     TPlace* aNearestPlaceToZip, const QString& aDate, const QString& aTitle,
                                     const QString& aLink, double aPrice, bool aExpandedLocations,
                                     int aLocationIndex, int aCategoryIndex, bool aHasImage,
                                     const QDateTime& aLocalDateTime, const QString& aDescription,
                                     const QString& aContact, const QString& aPhone, const QString& aImageUrl,
                                     const IEntryPropertiesPtr& aEntryProps);
    void OnSiteSearchProgress(TBaseSiteSearch* aSender, double aProgress);
    void OnSiteSearchError(TBaseSiteSearch* aSender, const QString& aError);
    // Each site search calls it when its thread ends; the run ends with the last one, exactly once.
    void OnSiteSearchFinished(TBaseSiteSearch* aSender);
    void AddResultsDiscardedDueToDateRange(int aCount);
    // Starts the periodic new-results notice on a thread of its own when 300 seconds have passed
    // since the run began or since the last notice.
    void StartNewResultsNoticeIfDue();
    // Sends the new-results notifications of the alert (e-mail digest and SMS, see uNotifications.h),
    // or calls the services' stand-in when one is set. The caller holds the data lock once; it is
    // released around every send.
    void NotifyForNewResults(TNotifySource aSource, bool aSMS, bool aEMail, bool aCanNotifyRecurively,
                             bool aIsRetrying);

    // ---- Results
    IEntryPtr GetResultByLink(const QString& aLink) const;
    void DeleteResult(const IEntryPtr& aEntry, bool aAddToIgnoreList);
    // The same as DeleteResult for each entry in turn (null ones are skipped), under one lock; in a
    // large search the memory of the entries ahead loads while one is deleted.
    void DeleteResults(const std::vector<IEntryPtr>& aEntries, bool aAddToIgnoreList);
    void ClearResults(bool aClearDeletedLinks);
    void MarkAllResultsAsOld();
    // Marks the entry visited and opens its link (http and https only) through the window.
    void VisitEntry(const IEntryPtr& aEntry);
    // A copy of the results, oldest first.
    std::vector<IEntryPtr> SearchResults() const;
    int ResultsCount() const;
    std::vector<IFavoritePtr> Favourites() const;
    void AddFavourite(const IFavoritePtr& aFavourite);
    void DeleteFavourite(const IFavoritePtr& aFavourite);
    IFavoritePtr GetFavoriteByLink(const QString& aLink) const;
    bool FavoriteExists(const QString& aLink) const;
    TVHashedStringList& DeletedResults() const { return *fDeletedResults; }
    TVHashedStringList& IgnoredEmailAddresses() const { return *fIgnoredEmailAddresses; }
    bool IgnoreAllCraigslistEmailAddresses() const;
    void SetIgnoreAllCraigslistEmailAddresses(bool aValue);
    bool IgnoreAllNonCraigslistEmailAddresses() const;
    void SetIgnoreAllNonCraigslistEmailAddresses(bool aValue);

    // ---- Owned objects
    TFilter& Filter() const { return *fFilter; }
    // The search's alert; raises when the services made none (programs without alerts).
    ISearchAlert& Alert() const;
    bool HasAlert() const { return fAlert != nullptr; }
    // Use under the data lock.
    TPropertyContainer& PropertyContainer() const { return *fPropertyContainer; }
    // The site search of aSite, or nullptr when the program has no engine for it.
    TBaseSiteSearch* SiteSearch(TSiteSearchEnum aSite) const;
    std::vector<TBaseSiteSearch*> SiteSearches() const;

    // ---- Places
    // The selected places expanded (rebuilt when missing or when the locations changed). Use under
    // the data lock; valid until the selection changes.
    TPlaceWrapperList& Locations2();
    // The places searched in the current run. Use under the data lock.
    const TPlaceWrapperList& ExpandedLocations2() const { return *fExpandedLocations2; }
    std::vector<TPlace*> CompressedLocations() const;
    // Also marks the locations changed.
    void SetCompressedLocations(const std::vector<TPlace*>& aPlaces);
    bool LocationsChanged() const;
    void SetLocationsChanged(bool aValue);
    std::vector<TPlace*> Categories() const;
    void SetCategories(const std::vector<TPlace*>& aCategories);

    // ---- Criteria
    qint32 ID() const;
    void SetID(qint32 aID);
    qint32 UserId() const;
    void SetUserId(qint32 aUserId);
    qint32 FolderID() const;
    void SetFolderID(qint32 aValue);
    QString Name() const;
    void SetName(const QString& aName);
    // The cleaned keywords the engines use.
    QString Keywords() const;
    // The keywords as typed; setting them cleans them into Keywords when they changed.
    QString NonValidatedKeywords() const;
    void SetKeywords(const QString& aKeywords);
    QString BackpageKeywords() const;
    void SetBackpageKeywords(const QString& aValue);
    bool OnlySearchTitles() const;
    void SetOnlySearchTitles(bool aValue);
    bool HasImage() const;
    void SetHasImage(bool aValue);
    bool OnlyCatListings() const;
    void SetOnlyCatListings(bool aValue);
    bool OnlySearchTopLevelLocations() const;
    void SetOnlySearchTopLevelLocations(bool aValue);
    QString ZIPCode() const;
    void SetZIPCode(const QString& aValue);
    // The ZIP-code record the window resolved; places are then taken around it.
    const TZipCode* ZIPCodeObject() const;
    void SetZIPCodeObject(const TZipCode* aValue);
    int Distance() const;
    void SetDistance(int aValue);
    // A null date-time is no bound.
    QDateTime DateFrom() const;
    void SetDateFrom(const QDateTime& aValue);
    QDateTime DateTo() const;
    void SetDateTo(const QDateTime& aValue);
    bool DoSearchLastDays() const;
    void SetDoSearchLastDays(bool aValue);
    int NumberOfLastDaysToSearch() const;
    void SetNumberOfLastDaysToSearch(int aValue);
    int NumberOfDaysOldToSearch() const;
    void SetNumberOfDaysOldToSearch(int aValue);
    QString AllThese() const;
    void SetAllThese(const QString& aValue);
    QString Exact() const;
    void SetExact(const QString& aValue);
    QString OR1() const;
    void SetOR1(const QString& aValue);
    QString OR2() const;
    void SetOR2(const QString& aValue);
    QString OR3() const;
    void SetOR3(const QString& aValue);
    QString NoneOfThese() const;
    void SetNoneOfThese(const QString& aValue);
    int PagesCount() const;
    void SetPagesCount(int aValue);
    bool ClearOldResults() const;
    void SetClearOldResults(bool aValue);
    bool OmitResultsWithIdenticalTitles() const;
    void SetOmitResultsWithIdenticalTitles(bool aValue);
    int GroupResultsBy() const;
    void SetGroupResultsBy(int aValue);
    // The collapsed groups of the results view; used on the UI thread.
    TVHashedStringList& GroupsHash() const { return *fGroupsHash; }
    QString EntrySelected() const;
    void SetEntrySelected(const QString& aValue);
    bool ShowPreview() const;
    void SetShowPreview(bool aValue);
    float PreviewHeightRatio() const;
    void SetPreviewHeightRatio(float aValue);
    int Order() const;
    void SetOrder(int aValue);
    QStringList AutoScriptNames() const;
    void SetAutoScriptNames(const QStringList& aValue);
    // The scripts of the session's collection whose name is in AutoScriptNames, in collection order
    // (none without a collection).
    std::vector<std::shared_ptr<TScriptCollectionItem>> GetAutoScripts() const;
    // What the end of a run may run without asking: nothing while the campaign is untrusted, else
    // its auto-run scripts that are trusted themselves.
    std::vector<std::shared_ptr<TScriptCollectionItem>> GetAutoScriptsToRunAutomatically() const;
    // False for a campaign imported from someone else's file until the user confirms it. Until then
    // its auto-run scripts do not run at the end of a run, the auto-reply queue does not send its
    // message on its own, and its alert's e-mail and SMS are not sent: all three check this.
    bool IsTrusted() const;
    void SetTrusted(bool aValue);
    TOldCriteria OldCriteria() const;
    void SetOldCriteria(const TOldCriteria& aValue);

    // ---- Run state
    int SearchProcessID() const;
    bool CalledFromUser() const;
    bool CanAutoReply() const;
    bool FillInLV() const;
    void SetFillInLV(bool aValue);
    TNewResultsAvailable NewResultsAvailable() const;
    void SetNewResultsAvailable(const TNewResultsAvailable& aValue);
    // Available and set in the current run.
    bool NewResultsAvailableFromLastSearch() const;
    int ResultsDiscardedDueToDateRange() const;
    int InsertAtIndex() const;
    QDateTime NotificationsWereSentAt() const;
    void SetNotificationsWereSentAt(const QDateTime& aValue);
    std::shared_ptr<ISearchResultsView> View() const;
    // The view new results are shown in (also outside a run: results imported by hand).
    void SetView(std::shared_ptr<ISearchResultsView> aValue);
    bool CheckingForResults() const;
    void SetCheckingForResults(bool aValue);
    bool Modified() const;
    void SetModified(bool aValue);
    bool NewResultsChecked() const;
    void SetNewResultsChecked(bool aValue);
    int TimesCheckedForNewResults() const;
    void SetTimesCheckedForNewResults(int aValue);

    // ---- Events, set by the window. OnSearchStarted runs in Search; OnProgress on the UI thread;
    // OnError on a site thread (the window queues what it shows); OnSearchStopped through the queued
    // UI-thread call "TSearch.OnSiteSearchFinished".
    TNotifyEvent OnSearchStarted;
    TNotifyEvent OnSearchStopped;
    TProgressEvent OnProgress;
    TErrorEvent OnError;

private:
    // Loading from the store (the search is new, so nothing else uses it yet).
    void LoadFromDB(qint32 aObjectID);
    void LoadFromDB(TObjectsStorage& aStorage, qint32 aObjectID);
    void LoadProperties(TObjectsStorage& aStorage);
    void LoadPlacesAndCategories(TObjectsStorage& aStorage);
    void LoadFavourites(TObjectsStorage& aStorage);
    void LoadResults(TObjectsStorage& aStorage);
    void LoadDeletedResults(TObjectsStorage& aStorage);
    void LoadSiteSearches(TObjectsStorage& aStorage);
    void LoadOptions(TObjectsStorage& aStorage);
    void ConvertOldCriteriaToOptions();
    void SaveProperties(TObjectsStorage& aStorage);
    void SaveRows(TObjectsStorage& aStorage);
    // True when the store's rows of this search are the ones the last save or load left there.
    bool StoredRowsKnown(TObjectsStorage& aStorage);
    // Notes the rows of the entries as what the store holds, until the save's transaction is
    // rolled back.
    void KeepStoredRows(TObjectsStorage& aStorage, std::vector<qint64> aRowIds);
    TObjectsStorage& Storage() const;

    void SetSearching(bool aValue);
    void ExpandLocations();
    void AddNewestResultToView(const IEntryPtr& aEntry);
    void AddResult(const IEntryPtr& aEntry); // under the data lock: list and both hashes
    // The same with the link's and the title's keys made already.
    void AddResult(const IEntryPtr& aEntry, quint64 aLinkKey, quint64 aTitleKey);
    // The held result of aLink (the last added of that link), or nullptr. Under the data lock.
    IEntry* FindResultByLink(quint64 aLinkKey, const QString& aLink) const;
    // The held copy of a text equal to aText, which is kept when there is none yet. Under the data lock.
    QString SharedText(const QString& aText);
    void ClearResultsNoLock();
    // The delete itself, without the link's going to the deleted ones; the caller has asked for the
    // slots it changes (PrefetchSlots).
    void DeleteResultNoLock(const IEntry& aEntry);
    // Starts loading the slots that deleting aEntry changes.
    void PrefetchSlots(const IEntry& aEntry) const;

    std::shared_ptr<const TSearchServices> fServices;
    mutable TVCriticalSection fCriticalSection;
    mutable TVCriticalSection fCriticalSectionSearching;

    qint32 fUserId = 0;
    qint32 fID = 0;
    qint32 FFolderID = 0;
    QString FName;
    std::vector<TPlace*> FCompressedLocations;
    std::unique_ptr<TPlaceWrapperList> FLocations2;
    bool FLocationsChanged = false;
    std::unique_ptr<TPlaceWrapperList> fExpandedLocations2;
    std::vector<TPlace*> FCategories;
    QString fKeywords;
    QString fNonValidatedKeywords;
    QString fBackpageKeywords;
    bool FOnlySearchTitles = false;
    bool FHasImage = false;
    bool fOnlyCatListings = false;
    bool fOnlySearchTopLevelLocations = false;
    QString fZIPCode;
    const TZipCode* fZIPCodeObject = nullptr;
    int fDistance = 0;
    QDateTime fDateFrom;
    QDateTime fDateTo;
    bool fDoSearchLastDays = false;
    int fNumberOfLastDaysToSearch = 1;
    int fNumberOfDaysOldToSearch = 0;
    QString FAllThese;
    QString FExact;
    QString FOR1;
    QString FOR2;
    QString FOR3;
    QString FNoneOfThese;
    int fPagesCount = 1;
    bool fClearOldResults = false;
    bool fOmitResultsWithIdenticalTitles = true;
    int fGroupResultsBy = 0;
    std::unique_ptr<TVHashedStringList> fGroupsHash;
    QString FEntrySelected;
    bool FShowPreview = false;
    float FPreviewHeightRatio = 0;
    int fOrder = 0;
    QStringList fAutoScriptNames;
    bool fIsTrusted = true;
    std::unique_ptr<TVHashedStringList> fIgnoredEmailAddresses;
    TOldCriteria fOldCriteria;

    std::unique_ptr<TPropertyContainer> fPropertyContainer;
    std::unique_ptr<TFilter> fFilter;
    std::unique_ptr<ISearchAlert> fAlert;
    std::array<std::unique_ptr<TBaseSiteSearch>, kSiteCount> fSiteSearches;

    TResultList fSearchResults;
    std::vector<IFavoritePtr> fFavourites;
    std::unique_ptr<TVHashedStringList> fDeletedResults;
    // The held results by a hash of their links; each one is also in fSearchResults, which owns it.
    TFlatHashTable<IEntry*> fResultsLinkIndex;
    // The held results' normalized titles, by a 64-bit hash of each: the titles themselves cost
    // more than the rest of a result's bookkeeping.
    TFlatHashTable<TNoValue> fResultsNameHash;
    // One copy of each place, category, date and search address text the results hold: thousands
    // of results share a handful of them.
    QSet<QString> fSharedTexts;

    // The "entries" rows of the search's results and favourites as the last save or load left them
    // in the store (sorted rowids), so that a save writes only the rows that changed. Under the data
    // lock; the flag is cleared without it when a save's transaction is rolled back.
    struct TStoredRows {
        const TObjectsStorage* Storage = nullptr;
        qint32 SearchID = 0;
        std::vector<qint64> RowIds;
    };
    TStoredRows fStoredRows;
    std::shared_ptr<std::atomic<bool>> fStoredRowsValid = std::make_shared<std::atomic<bool>>(false);

    bool fSearching = false; // under fCriticalSectionSearching
    int fSearchProcessID = 0;
    TNewResultsAvailable fNewResultsAvailable;
    int fResultsDiscardedDueToDateRange = 0;
    bool fCalledFromUser = false;
    bool fCanAutoReply = false;
    bool fFillInLV = false;
    std::shared_ptr<ISearchResultsView> fView;
    int fInsertAtIndex = 0;
    QDateTime fNotificationsWereSentAt;
    qint64 fLastTimeNotifiedForNewResults = 0;
    std::shared_ptr<class TSimpleThread> fNewResultsNotice; // under fCriticalSection
    bool fCheckingForResults = false;
    bool FModified = false;
    bool FNewResultsChecked = false;
    int FTimesCheckedForNewResults = 0;
};

using TSearchPtr = std::shared_ptr<TSearch>;
