/*
 * Runs one search campaign and holds its results. The constructor makes one site search per site
 * through the injected services. Search starts the selected ones, and each site thread reports its
 * ads to ProcessResult. ProcessResult drops deleted, identically titled, filtered, already held
 * and out-of-date ads, then adds the rest to the result set, a link index and a title-key hash,
 * shows them in the view and may queue an auto reply. OnSiteSearchFinished ends the run once no
 * site is searching. Criteria and results sit under fCriticalSection; the searching flag has its
 * own lock, which is always taken inside the data lock when both are held.
 */
#include "uSearch.h"

#include "uAdTextUtils.h"
#include "uBaseSiteSearch.h"
#include "uClock.h"
#include "uCraigSitePlace.h"
#include "uEntryPool.h"
#include "uFilter.h"
#include "uLogger.h"
#include "uPrefetch.h"
#include "uScriptCollection.h"
#include "uSearchWindow.h"
#include "uShutdown.h"
#include "uSynchronizator.h"
#include "uTextUtils.h"
#include "uThreads.h"
#include "uZipCodes.h"

#include <QDate>
#include <algorithm>
#include <optional>

namespace {
// Hash tables sized as the search's result sets grow large.
constexpr int kLargeHashSize = 65536;
// The radius used around a ZIP code when fDistance is not positive.
constexpr int kDefaultZipRadiusMiles = 20;
// A periodic notice is due only when more milliseconds than this have passed since the last one.
constexpr qint64 kNewResultsNoticeIntervalMs = 299999;

// The day an ad's date text stands for: this year, or last year when its month lies more than one
// month ahead. Nothing for an undated ad or a day that does not exist in that year.
std::optional<QDate> AdDay(const IEntry& aEntry, const QDate& aToday) {
    if (aEntry.GetDate().isEmpty()) {
        return std::nullopt;
    }
    int year = aToday.year();
    // Worked cases: on 15 January an ad dated in month 12 gives 12 > 2, so the year before is
    // used; an ad dated in month 2 is not > 2, so this year is used. In December month + 1 is 13,
    // so no year is ever stepped back.
    if (aEntry.GetMonth() > aToday.month() + 1) {
        --year;
    }
    const QDate day(year, aEntry.GetMonth(), aEntry.GetDay());
    // A day such as 30 February makes the date invalid and throws. ProcessResult catches this and
    // treats the ad as undated.
    if (!day.isValid()) {
        throw Exception(QStringLiteral("The date \"%1\" of the ad %2 does not exist.")
                            .arg(aEntry.GetDate(), aEntry.GetLink()));
    }
    return day;
}

// These two texts are kept as entries of the ignored e-mail list and act as flags; the second one
// has a "!" in front of the '@'.
QString MarkerCraigslist() {
    return QLatin1Char('@') + kCraigslistRelayMailDomain;
}
QString MarkerNonCraigslist() {
    return QStringLiteral("!@") + kCraigslistRelayMailDomain;
}
} // namespace

QString NormalizeTitle(const QString& aTitle) {
    // Titles are nearly always ASCII, whose lower case is plain arithmetic: one pass, one text made
    // (every loaded and every found result passes here). Other characters may lower-case into
    // ASCII letters, so a title holding any goes the general way.
    const char16_t* const begin = reinterpret_cast<const char16_t*>(aTitle.constData());
    const char16_t* const end = begin + aTitle.size();
    // Worked case: "Hello, World 2!" becomes "helloworld2". Spaces, punctuation and any other
    // characters are dropped.
    if (std::all_of(begin, end, [](char16_t u) { return u < 0x80; })) {
        // The result is made at full length and written only up to kept, then cut to kept
        // characters. No uninitialised character remains.
        QString result(aTitle.size(), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(result.data());
        qsizetype kept = 0;
        for (const char16_t* p = begin; p != end; ++p) {
            // Setting bit 0x20 turns 'A'..'Z' into 'a'..'z', as the two ranges differ only in that
            // bit.
            const char16_t u = (*p >= u'A' && *p <= u'Z') ? char16_t(*p | 0x20) : *p;
            if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_') {
                out[kept++] = u;
            }
        }
        result.truncate(kept);
        return result;
    }
    // Unlike the ASCII path, this one also keeps capital A–Z that toLower left unchanged.
    const QString lower = aTitle.toLower();
    QString result;
    result.reserve(lower.size());
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || u == u'_') {
            result.append(c);
        }
    }
    return result;
}

namespace {
// A fixed seed, unlike the global seed used for links. The same normalized title always gives the
// same key, whatever seed qHash is given globally.
constexpr size_t kTitleKeySeed = size_t(0x9e3779b97f4a7c15ULL);

// The key of a title among the held ones: a 64-bit hash of its normalized form. An ASCII title is
// normalized into a buffer on the stack, as every ad reported is tested: only other titles (whose
// lower case may hold ASCII letters the title has not) make the normalized text.
quint64 TitleKey(const QString& aTitle) {
    static_assert(sizeof(size_t) >= sizeof(quint64), "title keys need 64-bit hashes");
    constexpr qsizetype kBufferSize = 256;
    // Titles longer than kBufferSize characters, and those holding any non-ASCII character, go
    // through NormalizeTitle. The buffer path keeps exactly what NormalizeTitle's ASCII path
    // keeps, so a title gets the same key either way.
    if (aTitle.size() <= kBufferSize) {
        char16_t buffer[kBufferSize];
        qsizetype length = 0;
        bool ascii = true;
        for (const QChar c : aTitle) {
            char16_t u = c.unicode();
            if (u >= 0x80) {
                ascii = false;
                // At the first non-ASCII character the buffer is abandoned and the general path is
                // taken.
                break;
            }
            if (u >= u'A' && u <= u'Z') {
                u = char16_t(u + (u'a' - u'A'));
            }
            if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_') {
                buffer[length++] = u;
            }
        }
        if (ascii) {
            return qHash(QStringView(buffer, length), kTitleKeySeed);
        }
    }
    return qHash(QStringView(NormalizeTitle(aTitle)), kTitleKeySeed);
}

// The key of a link in the link index; equal keys are told apart by the links themselves.
quint64 LinkKey(const QString& aLink) {
    // Link keys use qHash's global seed and are only compared within this process.
    return qHash(QStringView(aLink), QHashSeed::globalSeed());
}
} // namespace

// ---- Construction

std::shared_ptr<TSearch> TSearch::Create(std::shared_ptr<const TSearchServices> aServices) {
    // weak_from_this, which the callbacks, threads and entries use, only works on an object owned
    // by a shared_ptr, as Create makes it.
    return std::make_shared<TSearch>(TPrivate{}, std::move(aServices));
}

TSearch::TSearch(TPrivate, std::shared_ptr<const TSearchServices> aServices)
    : fServices(aServices ? std::move(aServices) : std::make_shared<const TSearchServices>())
    , fCriticalSection(QStringLiteral("TSearch.fCriticalSection"))
    , fCriticalSectionSearching(QStringLiteral("TSearch.fCriticalSectionSearching"))
    , fExpandedLocations2(std::make_unique<TPlaceWrapperList>())
    , fGroupsHash(std::make_unique<TVHashedStringList>(false, 256))
    , fIgnoredEmailAddresses(std::make_unique<TVHashedStringList>(true, kLargeHashSize))
    , fPropertyContainer(std::make_unique<TPropertyContainer>())
    , fFilter(std::make_unique<TFilter>())
    , fAlert(fServices->MakeAlert ? fServices->MakeAlert(*this) : nullptr)
    , fDeletedResults(std::make_unique<TVHashedStringList>(true, kLargeHashSize)) {
    fResultsLinkIndex.Reserve(1024);
    fResultsNameHash.Reserve(1024);
    if (fServices->SiteSearchFactory) {
        // One slot per site index from 0 to kSiteCount - 1. A factory that returns nothing leaves
        // the slot empty, and every loop over fSiteSearches skips empty slots.
        for (int site = 0; site < kSiteCount; ++site) {
            auto siteSearch = fServices->SiteSearchFactory(*this, static_cast<TSiteSearchEnum>(site));
            if (siteSearch) {
                // A new search searches Craigslist only.
                siteSearch->SetDoSearch(site == ssCraigslist);
                fSiteSearches[static_cast<std::size_t>(site)] = std::move(siteSearch);
            }
        }
    }
}

TSearch::~TSearch() {
    // The site threads are stopped and waited for before any member goes. A destructor that lets
    // an exception out would end the program, so any failure is logged instead.
    try {
        StopSearch();
        WaitForSiteSearches();
    } catch (...) {
        Logger().Error(QStringLiteral("Stopping a search failed: ") + CurrentExceptionMessage());
    }
    // The site searches go before the data they read.
    for (auto& siteSearch : fSiteSearches) {
        siteSearch.reset();
    }
}

QDateTime TSearch::Now() const {
    return Clock()->Now();
}

// ---- Run control

bool TSearch::Searching() const {
    const TVLock lock(fCriticalSectionSearching);
    return fSearching;
}

void TSearch::SetSearching(bool aValue) {
    const TVLock lock(fCriticalSectionSearching);
    fSearching = aValue;
}

// Also true when no site is selected at all.
bool TSearch::OnlySelectedSitesThatDontRequireLocations() const {
    for (const auto& siteSearch : fSiteSearches) {
        if (siteSearch && siteSearch->DoSearch() && siteSearch->RequireLocations()) {
            return false;
        }
    }
    return true;
}

TBaseSiteSearch* TSearch::SiteSearch(TSiteSearchEnum aSite) const {
    // Null for an invalid site, and also for a valid site whose factory made nothing.
    return IsValidSite(aSite) ? fSiteSearches[static_cast<std::size_t>(aSite)].get() : nullptr;
}

std::vector<TBaseSiteSearch*> TSearch::SiteSearches() const {
    std::vector<TBaseSiteSearch*> result;
    for (const auto& siteSearch : fSiteSearches) {
        if (siteSearch) {
            result.push_back(siteSearch.get());
        }
    }
    return result;
}

void TSearch::Search(std::shared_ptr<ISearchResultsView> aView, bool aCalledFromUser, bool aCanAutoReply) {
    {
        const TVLock lock(fCriticalSection);
        // The run is not started, and nothing is reported, when one is already going, when no
        // location, no ZIP code and no location-free site is selected, or when no category is set.
        if (Searching()) {
            return;
        }
        if (Locations2().IsEmpty() && !fZIPCodeObject && !OnlySelectedSitesThatDontRequireLocations()) {
            return;
        }
        if (FCategories.empty()) {
            return;
        }
    }
    // Called with no lock held.
    if (OnSearchStarted) {
        OnSearchStarted(this);
    }
    // The data lock stays held until every site search has started, so a site thread that ends at
    // once cannot take the run for finished while others are still being started.
    const TVLock lock(fCriticalSection);
    fView = std::move(aView);
    fCalledFromUser = aCalledFromUser;
    fCanAutoReply = aCanAutoReply;
    fResultsDiscardedDueToDateRange = 0;
    if (aCalledFromUser) {
        // Only a run the user starts clears the flag. An automatic run keeps it until
        // ProcessResult sets it for the new run.
        fNewResultsAvailable.Available = false;
    }
    // A new ID per run. ProcessResult compares fNewResultsAvailable.SetAtSearchProcessID with it,
    // so the flag is stamped once per run.
    ++fSearchProcessID;
    SetSearching(true);
    fInsertAtIndex = 0;
    // Rebuilds FLocations2 from the compressed locations if they changed, since ExpandLocations
    // reads FLocations2 directly.
    Locations2();
    fExpandedLocations2->Clear();
    ExpandLocations();
    // The notice interval starts with the run, so the first periodic notice comes no sooner than
    // one interval after the start.
    fLastTimeNotifiedForNewResults = Clock()->MonotonicMs();

    int started = 0;
    for (const auto& siteSearch : fSiteSearches) {
        if (!siteSearch || !siteSearch->DoSearch()) {
            continue;
        }
        try {
            siteSearch->Search([this](TBaseSiteSearch* aSender,
                                      double aProgress) { OnSiteSearchProgress(aSender, aProgress); },
                               [this](TBaseSiteSearch* aSender, const QString& aError) {
                                   OnSiteSearchError(aSender, aError);
                               });
            // Only sites whose Search call returned are counted. A site that throws is reported
            // through OnSiteSearchError instead.
            ++started;
        } catch (...) {
            const QString message = QStringLiteral("The %1 search could not be started: %2")
                                        .arg(SiteSearchName(siteSearch->Site()), CurrentExceptionMessage());
            Logger().Error(message);
            OnSiteSearchError(siteSearch.get(), message);
        }
    }
    if (started > 0) {
        Logger().Debug(QStringLiteral("Search campaign started: ") + FName);
    } else {
        // When nothing started, the run is ended at once through the path a finishing site takes.
        // The searching flag set above is cleared there, and OnSearchStopped still fires.
        OnSiteSearchFinished(nullptr);
    }
}

void TSearch::ExpandLocations() {
    const TPlaces* places = fServices->Places;
    if (!places) {
        return;
    }
    // A ZIP code takes the place of the selected locations: every place within the radius is used.
    if (fZIPCodeObject) {
        // For example, fDistance 0 gives 20 miles and 35 gives 35.
        const int radius = fDistance > 0 ? fDistance : kDefaultZipRadiusMiles;
        for (const auto& place : places->AllPlaces()) {
            if (CoordinatesAreNear(fZIPCodeObject->Latitude(), fZIPCodeObject->Longitude(), place->Latitude(),
                                   place->Longitude(), radius) &&
                !fExpandedLocations2->Contains(place.get())) {
                fExpandedLocations2->Add(place.get(), false);
            }
        }
        // Only a warning: the run goes on with an empty expanded list.
        if (fExpandedLocations2->IsEmpty()) {
            Logger().Warning(QStringLiteral("No locations were found within ") + QString::number(radius) +
                             QStringLiteral(" miles from ZIP ") + fZIPCodeObject->Code());
        }
        return;
    }
    for (const auto& selected : FLocations2->Items()) {
        TPlace* selectedPlace = selected->Place();
        if (fDistance <= 0) {
            // Without a range only the place itself is near; no need to measure every place.
            if (!fExpandedLocations2->Contains(selectedPlace)) {
                fExpandedLocations2->Add(selectedPlace, selected->AllChildrenAreSelected());
            }
            continue;
        }
        // With a range, each selected place scans all places. The place itself is added with its
        // AllChildrenAreSelected flag and its neighbours with false. A place already added by an
        // earlier selection keeps the flag it got first.
        for (const auto& place : places->AllPlaces()) {
            if (fExpandedLocations2->Contains(place.get())) {
                continue;
            }
            if (place.get() == selectedPlace) {
                fExpandedLocations2->Add(place.get(), selected->AllChildrenAreSelected());
            } else if (PlacesAreNear(selectedPlace, place.get(), fDistance)) {
                fExpandedLocations2->Add(place.get(), false);
            }
        }
    }
}

void TSearch::StopSearch() {
    {
        const TVLock lock(fCriticalSection);
        // With the view released, ProcessResult stops pushing results to a view. The sites are
        // then stopped without the data lock held.
        fView.reset();
    }
    for (const auto& siteSearch : fSiteSearches) {
        if (siteSearch) {
            siteSearch->Stop();
        }
    }
}

void TSearch::WaitForSiteSearches() {
    for (const auto& siteSearch : fSiteSearches) {
        if (siteSearch) {
            // Each site thread is waited for in turn, in slot order.
            siteSearch->WaitForThread();
        }
    }
}

// ---- Site-search callbacks

void TSearch::OnSiteSearchProgress(TBaseSiteSearch*, double) {
    if (!OnProgress) {
        return;
    }
    // The mean progress of the selected sites: 0.5 and 1.0 give 0.75. The sender's own value is
    // ignored and each site's Progress() is read instead.
    double sum = 0;
    int count = 0;
    for (const auto& siteSearch : fSiteSearches) {
        if (siteSearch && siteSearch->DoSearch()) {
            sum += siteSearch->Progress();
            ++count;
        }
    }
    OnProgress(this, count > 0 ? sum / count : 0);
}

void TSearch::OnSiteSearchError(TBaseSiteSearch*, const QString& aError) {
    // OnError runs with the data lock held.
    const TVLock lock(fCriticalSection);
    if (OnError) {
        OnError(this, aError);
    }
}

void TSearch::OnSiteSearchFinished(TBaseSiteSearch*) {
    const TVLock lock(fCriticalSection);
    bool runEnded = false;
    {
        // Taken inside the data lock, the same order Search uses when it reads Searching().
        const TVLock searchingLock(fCriticalSectionSearching);
        bool anySearching = false;
        for (const auto& siteSearch : fSiteSearches) {
            if (siteSearch && siteSearch->Searching()) {
                anySearching = true;
                break;
            }
        }
        // Only the change from searching to idle ends the run, so two site threads that end
        // together cannot end it twice.
        runEnded = fSearching && !anySearching;
        fSearching = anySearching;
    }
    if (!runEnded) {
        return;
    }
    // Only automatic runs send the end-of-run notices. A failure there is logged, and the run is
    // ended all the same.
    if (!fCalledFromUser) {
        try {
            NotifyForNewResults(nsSearchFinished, true, true, true, false);
        } catch (...) {
            Logger().Error(QStringLiteral("Sending the new-results notifications failed: ") +
                           CurrentExceptionMessage());
        }
    }
    if (OnSearchStopped) {
        // The queued call holds only a weak pointer, so it does nothing once the search is gone.
        // It releases the view under the data lock before calling OnSearchStopped without it.
        // SynchronizeNonBlocking does not wait for the call to run.
        const std::weak_ptr<TSearch> weak = weak_from_this();
        Synch().SynchronizeNonBlocking(
            QStringLiteral("TSearch.OnSiteSearchFinished"),
            [weak](const QString&) {
                const std::shared_ptr<TSearch> search = weak.lock();
                if (!search) {
                    return;
                }
                {
                    const TVLock dataLock(search->fCriticalSection);
                    search->fView.reset();
                }
                if (search->OnSearchStopped) {
                    search->OnSearchStopped(search.get());
                }
            },
            QString(), 0, false, true, false, false);
    } else {
        // Without a handler the view is released at once, under the lock already held.
        fView.reset();
    }
}

void TSearch::AddResultsDiscardedDueToDateRange(int aCount) {
    const TVLock lock(fCriticalSection);
    fResultsDiscardedDueToDateRange += aCount;
}

void TSearch::StartNewResultsNoticeIfDue() {
    const TVLock lock(fCriticalSection);
    const qint64 now = Clock()->MonotonicMs();
    // The time is stored even when no thread follows, so each check starts a new interval.
    if (now - fLastTimeNotifiedForNewResults <= kNewResultsNoticeIntervalMs) {
        return;
    }
    fLastTimeNotifiedForNewResults = now;
    // A thread only when a notice can come of it.
    if (!fServices->NotifyForNewResults &&
        (fCalledFromUser || !fAlert || !fAlert->Enabled() || fAlert->HowOften() == hoWhenSearchCompletes)) {
        return;
    }
    // E-mail sending must not hold up the site thread.
    const std::weak_ptr<TSearch> weak = weak_from_this();
    auto thread = TSimpleThread::Create();
    // The thread takes the data lock for the whole send and logs a failure only at debug level.
    thread->SetExecuteMethod([weak](TNameValueList&) {
        const std::shared_ptr<TSearch> search = weak.lock();
        if (!search) {
            return;
        }
        try {
            const TVLock dataLock(search->fCriticalSection);
            search->NotifyForNewResults(nsSearching, true, true, true, false);
        } catch (...) {
            Logger().Debug(QStringLiteral("The periodic new-results notice failed: ") +
                           CurrentExceptionMessage());
        }
    });
    // Only the latest notice thread is kept, so WaitForNewResultsNotice waits only for that one.
    fNewResultsNotice = thread;
    thread->Start();
}

void TSearch::WaitForNewResultsNotice() {
    std::shared_ptr<TSimpleThread> notice;
    {
        const TVLock lock(fCriticalSection);
        notice = fNewResultsNotice;
    }
    // Outside the lock: the notice takes it to send.
    if (notice) {
        notice->WaitFor();
    }
}

void TSearch::NotifyForNewResults(TNotifySource aSource, bool aSMS, bool aEMail, bool aCanNotifyRecurively,
                                  bool aIsRetrying) {
    // An injected NotifyForNewResults replaces NewResultsNotifications completely; when neither is
    // set, nothing is sent.
    if (fServices->NotifyForNewResults) {
        fServices->NotifyForNewResults(*this, aSource, aSMS, aEMail, aCanNotifyRecurively, aIsRetrying);
        return;
    }
    if (fServices->NewResultsNotifications) {
        fServices->NewResultsNotifications(*this, aSource, aSMS, aEMail, aCanNotifyRecurively, aIsRetrying);
    }
}

ISearchAlert& TSearch::Alert() const {
    // Throws for a search built without MakeAlert.
    if (!fAlert) {
        throw Exception(QStringLiteral("The search has no alert."));
    }
    return *fAlert;
}

// ---- One reported ad

TProcessPostResult TSearch::ProcessResult(TSiteSearchEnum aSite, const QString& aSearchURL,
                                          TPlace* aNearestPlaceToZip, const QString& aDate,
                                          const QString& aTitle, const QString& aLink, double aPrice,
                                          bool aExpandedLocations, int aLocationIndex, int aCategoryIndex,
                                          bool aHasImage, const QDateTime& aLocalDateTime,
                                          const QString& aDescription, const QString& aContact,
                                          const QString& aPhone, const QString& aImageUrl,
                                          const IEntryPropertiesPtr& aEntryProps) {
    // A unique_lock, so it can be released around the view update below.
    std::unique_lock lock(fCriticalSection);
    TProcessPostResult result = pprDiscardedUnknown;

    // The tests that need no entry come first, so ads dropped by them cost only a lookup.
    if (fDeletedResults->Contains(aLink)) {
        return pprDiscardedDeletedByUser;
    }
    // In a large search both index slots are cache misses: they load while the place texts and
    // the entry are made, which change nothing before the title is tested.
    const quint64 titleKey = TitleKey(aTitle);
    const quint64 linkKey = LinkKey(aLink);
    fResultsNameHash.Prefetch(titleKey);
    fResultsLinkIndex.Prefetch(linkKey);

    TPlace* place = nullptr;
    // A negative index means the place nearest the ZIP code. Otherwise the index is looked up in
    // the expanded list or in the selected list. When no place is found, the place with ID 1 from
    // Places is used.
    if (aLocationIndex < 0) {
        place = aNearestPlaceToZip;
    } else {
        const TPlaceWrapperList& list = aExpandedLocations ? *fExpandedLocations2 : Locations2();
        if (const TPlaceWrapper* wrapper = list.Item(aLocationIndex)) {
            place = wrapper->Place();
        }
    }
    if (!place && fServices->Places) {
        place = fServices->Places->GetPlaceByID(1);
    }

    const QString specificLocation =
        aEntryProps ? aEntryProps->GetPropValue(QStringLiteral("specific_location")) : QString();
    const QString specificCategory =
        aEntryProps ? aEntryProps->GetPropValue(QStringLiteral("specific_category")) : QString();

    QString locationText;
    if (place) {
        // A neighbourhood is shown as the area it belongs to.
        const TPlace* shown = place;
        if (place->CraigslistPlace()->PlaceType() == TCraigSitePlace::kNeighbourhoodType && place->Parent()) {
            shown = place->Parent();
        }
        locationText = shown->GetPath(specificLocation);
    }
    QString categoryText;
    // An index outside FCategories leaves the category text empty.
    if (aCategoryIndex >= 0 && aCategoryIndex < static_cast<int>(FCategories.size())) {
        categoryText = FCategories[static_cast<std::size_t>(aCategoryIndex)]->GetPath(specificCategory);
    }

    // Dropped only with the option on, a held result of the same title key, and more than four
    // words. "bike for sale" has three words and is never dropped here.
    if (fOmitResultsWithIdenticalTitles && fResultsNameHash.Contains(titleKey) && CountWords(aTitle) > 4) {
        return pprDiscardedIdenticalTitle;
    }

    TParsedEntry parsed;
    parsed.Site = aSite;
    // Equal texts come back as one stored QString, so the many entries of a search share one
    // buffer through Qt's implicit sharing.
    parsed.SearchUrl = SharedText(aSearchURL);
    parsed.Date = SharedText(aDate);
    parsed.Name = aTitle;
    parsed.Link = aLink;
    parsed.Price = aPrice;
    parsed.LocationString = SharedText(locationText);
    parsed.CategoryString = SharedText(categoryText);
    parsed.HasImage = aHasImage;
    parsed.LocationID = place ? place->ID() : 0;
    parsed.LocalDateTime = aLocalDateTime;
    parsed.Description = aDescription;
    parsed.Contact = aContact;
    parsed.PhoneNumber = aPhone;
    parsed.ImageUrl = aImageUrl;
    // Made through the pool allocator and holding a weak pointer back to this search.
    auto entry = std::allocate_shared<TEntry>(TEntryPoolAllocator<TEntry>(), weak_from_this(), parsed);
    if (aEntryProps) {
        entry->SetEntryProperties(aEntryProps);
    }

    // The active filter is applied only when fOnlyCatListings is set.
    if (fOnlyCatListings && !fFilter->EntryPassesBool(*entry, true)) {
        return pprDiscardedActiveFilter;
    }

    // Only the entries of automatic runs go into the e-mail digest.
    entry->SetIncludeInEmailDigest(!fCalledFromUser);

    // An ad whose link is already held is dropped, and the held entry keeps its state.
    if (FindResultByLink(linkKey, aLink)) {
        return pprDiscardedAlreadyExists;
    }

    // A Craigslist ad in a run limited to the last one day skips the date test entirely.
    const bool exempt = aSite == ssCraigslist && fDoSearchLastDays && fNumberOfLastDaysToSearch == 1;
    if (!exempt && !entry->GetDate().isEmpty()) {
        const QDate today = Now().date();
        std::optional<QDate> adDay;
        try {
            adDay = AdDay(*entry, today);
        } catch (const Exception& e) {
            // A date that does not exist makes the ad undated; the rest of the page still counts.
            Logger().Debug(e.Message());
        }
        // The window's days; a bound's time of day never matters, as whole days are compared.
        QDate from;
        QDate to;
        // Worked cases for 10 March: NumberOfDaysOldToSearch 3 gives 7 March to 7 March, that
        // single day. Last days 3 gives 8 to 10 March. Otherwise fDateFrom and fDateTo are used,
        // with an invalid value meaning an open end.
        if (fNumberOfDaysOldToSearch > 0) {
            from = today.addDays(-fNumberOfDaysOldToSearch);
            to = from;
        } else if (fDoSearchLastDays) {
            from = today.addDays(-(fNumberOfLastDaysToSearch - 1));
            to = today;
        } else {
            from = fDateFrom.isValid() ? fDateFrom.date() : QDate();
            to = fDateTo.isValid() ? fDateTo.date() : QDate();
        }
        // A missing bound is an open end, never a date to exchange with the other.
        if (from.isValid() && to.isValid() && from > to) {
            std::swap(from, to);
        }
        // An undated ad, or one whose date does not exist, is never dropped here. Missing the
        // window's start when the window ends today counts as not in the latest dates; every other
        // miss counts as the general date range.
        const bool beforeFrom = adDay && from.isValid() && from > *adDay;
        const bool afterTo = adDay && to.isValid() && *adDay > to;
        if (beforeFrom || afterTo) {
            if (beforeFrom && to == today) {
                return pprDiscardedNotInLatestDates;
            }
            return pprDiscardedDateRangeGeneral;
        }
    }
    entry->SetNew(true);
    // Only the first digest entry of a run stamps the flag. Later entries see SetAtSearchProcessID
    // equal to fSearchProcessID and leave it alone.
    if (entry->GetIncludeInEmailDigest() && fNewResultsAvailable.SetAtSearchProcessID < fSearchProcessID) {
        fNewResultsAvailable = {true, fSearchProcessID};
    }

    entry->GetCraigsID();
    AddResult(entry, linkKey, titleKey);
    result = pprAdded;
    if (fFillInLV && fView) {
        // The lock is released because AddNewestResultToView takes the data lock in parts of its
        // own and asks the view without it.
        lock.unlock();
        AddNewestResultToView(entry);
        lock.lock();
    }
    // A result the user's queries hide is not answered; its new, visited or replied state does not
    // matter here.
    if (fCanAutoReply && fAlert && fAlert->AutoReply() &&
        !fFilter->EntryPasses(*entry, true).Contains(efrQuery)) {
        fAlert->QueueAutoReply(entry);
    }
    return result;
}

void TSearch::AddResult(const IEntryPtr& aEntry) {
    // For entries that do not come through ProcessResult: both keys are computed from the entry's
    // own link and title.
    AddResult(aEntry, LinkKey(aEntry->GetLink()), TitleKey(aEntry->GetName()));
}

void TSearch::AddResult(const IEntryPtr& aEntry, quint64 aLinkKey, quint64 aTitleKey) {
    fSearchResults.Add(aEntry);
    // The keys are stored in the entry, so a delete finds its slots without hashing again.
    aEntry->SetResultIndexKeys({aLinkKey, aTitleKey});
    // An entry of the same link is replaced: the index points at the last one added.
    const QString link = aEntry->GetLink();
    fResultsLinkIndex.Insert(aLinkKey, aEntry.get(),
                             [&link](const IEntry* aHeld) { return aHeld->GetLink() == link; });
    // Each add inserts the title key once, and DeleteResultNoLock removes it once.
    fResultsNameHash.Insert(aTitleKey);
}

IEntry* TSearch::FindResultByLink(quint64 aLinkKey, const QString& aLink) const {
    IEntry* const* found =
        fResultsLinkIndex.Find(aLinkKey, [&aLink](const IEntry* aHeld) { return aHeld->GetLink() == aLink; });
    return found ? *found : nullptr;
}

QString TSearch::SharedText(const QString& aText) {
    // An empty text is returned as it is and never stored.
    if (aText.isEmpty()) {
        return aText;
    }
    const auto found = fSharedTexts.constFind(aText);
    if (found != fSharedTexts.constEnd()) {
        return *found;
    }
    // fSharedTexts is emptied only by ClearResultsNoLock.
    fSharedTexts.insert(aText);
    return aText;
}

void TSearch::AddNewestResultToView(const IEntryPtr& aEntry) {
    try {
        // Without an IsSessionLive service the session counts as live.
        if (fServices->IsSessionLive && !fServices->IsSessionLive()) {
            return;
        }
        std::shared_ptr<ISearchResultsView> view;
        {
            const TVLock lock(fCriticalSection);
            view = fView;
        }
        // The view is read under the lock and then asked without it.
        if (!view || !view->ShowsSearch(*this)) {
            return;
        }
        const TVLock lock(fCriticalSection);
        if (fSearchResults.Empty()) {
            return;
        }
        // The position is kept within the filter's results: with 5 shown and an index of 8, it
        // becomes 5. It grows by one with each added entry and goes back to 0 in Search and
        // MarkAllResultsAsOld, so a run's newest results go in from position 0 in the order they
        // arrive.
        fInsertAtIndex = std::min(fInsertAtIndex, fFilter->ResultsCount());
        // The entry this call added: another thread may have appended one since.
        fFilter->TryAddEntry(aEntry, fInsertAtIndex);
        ++fInsertAtIndex;
    } catch (...) {
        Logger().Debug(QStringLiteral("Adding a new result to the view failed: ") +
                       CurrentExceptionMessage());
    }
}

// ---- Results

IEntryPtr TSearch::GetResultByLink(const QString& aLink) const {
    const TVLock lock(fCriticalSection);
    const IEntry* const entry = FindResultByLink(LinkKey(aLink), aLink);
    // The index gives a raw pointer; fSearchResults.Find turns it back into the held shared
    // pointer.
    return entry ? fSearchResults.Find(*entry) : nullptr;
}

void TSearch::DeleteResult(const IEntryPtr& aEntry, bool aAddToIgnoreList) {
    if (!aEntry) {
        return;
    }
    const TVLock lock(fCriticalSection);
    // In a large search the slots to change are cache misses of their own: they load together
    // while the link is added to the deleted ones.
    PrefetchSlots(*aEntry);
    // The link goes to the deleted ones, so ProcessResult's first test drops the same ad in later
    // runs.
    if (aAddToIgnoreList) {
        fDeletedResults->Add(aEntry->GetLink());
    }
    DeleteResultNoLock(*aEntry);
}

void TSearch::DeleteResults(const std::vector<IEntryPtr>& aEntries, bool aAddToIgnoreList) {
    // In a large search each delete waits on memory no cache holds: the entry, then its fields,
    // then what they point to (slots, link text), each read depending on the one before. So each
    // is asked for kAhead entries before it is needed, and the reads of several deletes overlap. A
    // delete takes about as long as one such read, so a few entries ahead are enough.
    constexpr std::size_t kAhead = 4;
    // With kAhead 4, step i asks for entry i + 12 itself, the fields of entry i + 8 and the slots
    // of entry i + 4, then deletes entry i. The loop above has already asked for the slots of
    // entries 0 to 3.
    const std::size_t count = aEntries.size();
    const auto entryAt = [&aEntries, count](std::size_t aIndex) -> const IEntry* {
        return aIndex < count ? aEntries[aIndex].get() : nullptr;
    };
    const TVLock lock(fCriticalSection);
    // The links go to the deleted ones together at the end, under one lock of that list.
    QStringList links;
    if (aAddToIgnoreList) {
        links.reserve(qsizetype(count));
    }
    // No pass before them asked for the first entries' slots.
    for (std::size_t i = 0; i < std::min(kAhead, count); ++i) {
        if (const IEntry* const entry = entryAt(i)) {
            PrefetchSlots(*entry);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (const IEntry* const entry = entryAt(i + 3 * kAhead)) {
            PrefetchToRead(entry);
        }
        if (const IEntry* const entry = entryAt(i + 2 * kAhead)) {
            entry->PrefetchDeleteFields();
        }
        if (const IEntry* const entry = entryAt(i + kAhead)) {
            PrefetchSlots(*entry);
            if (aAddToIgnoreList) {
                entry->PrefetchLinkText();
            }
        }
        if (const IEntry* const entry = aEntries[i].get()) {
            if (aAddToIgnoreList) {
                links.append(entry->GetLink());
            }
            DeleteResultNoLock(*entry);
        }
    }
    // Called once with all the links; the list is empty when none were to be ignored.
    fDeletedResults->AddNew(links);
}

void TSearch::PrefetchSlots(const IEntry& aEntry) const {
    const TResultIndexKeys keys = aEntry.ResultIndexKeys();
    fSearchResults.Prefetch(aEntry);
    fResultsNameHash.Prefetch(keys.Title);
    fResultsLinkIndex.Prefetch(keys.Link);
}

void TSearch::DeleteResultNoLock(const IEntry& aEntry) {
    const TResultIndexKeys keys = aEntry.ResultIndexKeys();
    // The keys are this search's only while it holds the entry.
    const IEntry* const doomed = &aEntry;
    // false means the entry is not held: the indexes are left as they are, so a second delete of
    // the same entry changes nothing.
    if (!fSearchResults.Remove(aEntry)) {
        return;
    }
    fResultsNameHash.Remove(keys.Title);
    // Only this entry's own place: another entry of the same link stays findable.
    fResultsLinkIndex.Remove(keys.Link, [doomed](const IEntry* aHeld) { return aHeld == doomed; });
}

void TSearch::ClearResultsNoLock() {
    // Also resets the date-range count and the shared texts. The filter is then run again over the
    // empty results.
    fResultsDiscardedDueToDateRange = 0;
    fSearchResults.Clear();
    fResultsLinkIndex.Clear();
    fResultsNameHash.Clear();
    fSharedTexts.clear();
    fFilter->Execute();
}

void TSearch::ClearResults(bool aClearDeletedLinks) {
    const TVLock lock(fCriticalSection);
    ClearResultsNoLock();
    if (aClearDeletedLinks) {
        // Unless asked, the deleted links are kept, so cleared ads stay dropped in later runs.
        fDeletedResults->Clear();
    }
}

void TSearch::MarkAllResultsAsOld() {
    const TVLock lock(fCriticalSection);
    fSearchResults.ForEach([](const IEntryPtr& aEntry) { aEntry->SetNew(false); });
    // The next new result shown goes in at position 0 again.
    fInsertAtIndex = 0;
}

void TSearch::VisitEntry(const IEntryPtr& aEntry) {
    if (!aEntry) {
        return;
    }
    // Marked as visited even when the link is not opened.
    aEntry->SetVisited(true);
    const QString link = aEntry->GetLink();
    // The link comes from a web page: only web addresses are handed to the desktop.
    if (!link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        Logger().Warning(QStringLiteral("Not opening the link of the ad, as it is not a web address: ") +
                         link);
        return;
    }
    if (fServices->Window) {
        // Without a Window service nothing is opened.
        fServices->Window->OpenUrl(link);
    }
}

std::vector<IEntryPtr> TSearch::SearchResults() const {
    const TVLock lock(fCriticalSection);
    return fSearchResults.ToVector();
}

int TSearch::ResultsCount() const {
    const TVLock lock(fCriticalSection);
    return fSearchResults.Size();
}

std::vector<IFavoritePtr> TSearch::Favourites() const {
    const TVLock lock(fCriticalSection);
    return fFavourites;
}

void TSearch::AddFavourite(const IFavoritePtr& aFavourite) {
    if (!aFavourite) {
        return;
    }
    // A favourite that is already listed is added again.
    const TVLock lock(fCriticalSection);
    fFavourites.push_back(aFavourite);
}

void TSearch::DeleteFavourite(const IFavoritePtr& aFavourite) {
    const TVLock lock(fCriticalSection);
    const auto found = std::find(fFavourites.begin(), fFavourites.end(), aFavourite);
    // Only the first matching entry is removed.
    if (found != fFavourites.end()) {
        fFavourites.erase(found);
    }
}

IFavoritePtr TSearch::GetFavoriteByLink(const QString& aLink) const {
    const TVLock lock(fCriticalSection);
    for (const IFavoritePtr& favourite : fFavourites) {
        if (favourite->GetLink() == aLink) {
            // Linear scan: the first favourite with an equal link wins.
            return favourite;
        }
    }
    return nullptr;
}

bool TSearch::FavoriteExists(const QString& aLink) const {
    return GetFavoriteByLink(aLink) != nullptr;
}

bool TSearch::IgnoreAllCraigslistEmailAddresses() const {
    return fIgnoredEmailAddresses->Contains(MarkerCraigslist());
}

void TSearch::SetIgnoreAllCraigslistEmailAddresses(bool aValue) {
    if (aValue) {
        fIgnoredEmailAddresses->Add(MarkerCraigslist());
    } else {
        // Removes until no marker is left, so repeated Add calls are all undone.
        while (fIgnoredEmailAddresses->Remove(MarkerCraigslist())) {
        }
    }
}

bool TSearch::IgnoreAllNonCraigslistEmailAddresses() const {
    return fIgnoredEmailAddresses->Contains(MarkerNonCraigslist());
}

void TSearch::SetIgnoreAllNonCraigslistEmailAddresses(bool aValue) {
    if (aValue) {
        fIgnoredEmailAddresses->Add(MarkerNonCraigslist());
    } else {
        while (fIgnoredEmailAddresses->Remove(MarkerNonCraigslist())) {
        }
    }
}

// ---- Places

TPlaceWrapperList& TSearch::Locations2() {
    const TVLock lock(fCriticalSection);
    // Built on first use and rebuilt whenever FLocationsChanged is set. The same list object is
    // refilled, so a reference returned earlier refers to the rebuilt list.
    if (!FLocations2 || FLocationsChanged) {
        if (!FLocations2) {
            FLocations2 = std::make_unique<TPlaceWrapperList>();
        }
        GetLocationsFromCompressed(FCompressedLocations, *FLocations2);
        FLocationsChanged = false;
    }
    return *FLocations2;
}

std::vector<TPlace*> TSearch::CompressedLocations() const {
    const TVLock lock(fCriticalSection);
    return FCompressedLocations;
}

void TSearch::SetCompressedLocations(const std::vector<TPlace*>& aPlaces) {
    const TVLock lock(fCriticalSection);
    FCompressedLocations = aPlaces;
    // The wrapper list is rebuilt on the next Locations2 call.
    FLocationsChanged = true;
}

bool TSearch::LocationsChanged() const {
    const TVLock lock(fCriticalSection);
    return FLocationsChanged;
}

void TSearch::SetLocationsChanged(bool aValue) {
    const TVLock lock(fCriticalSection);
    FLocationsChanged = aValue;
}

std::vector<TPlace*> TSearch::Categories() const {
    const TVLock lock(fCriticalSection);
    return FCategories;
}

void TSearch::SetCategories(const std::vector<TPlace*>& aCategories) {
    const TVLock lock(fCriticalSection);
    FCategories = aCategories;
}

// ---- Criteria and state: plain values under the data lock

#define QV_SEARCH_GETTER(Type, Getter, field)                                                                \
    Type TSearch::Getter() const {                                                                           \
        const TVLock lock(fCriticalSection);                                                                 \
        return field;                                                                                        \
    }
// Each generated getter returns a copy taken under the data lock, and each setter assigns under
// it.
#define QV_SEARCH_VALUE(Type, Getter, Setter, field)                                                         \
    QV_SEARCH_GETTER(Type, Getter, field)                                                                    \
    void TSearch::Setter(Type aValue) {                                                                      \
        const TVLock lock(fCriticalSection);                                                                 \
        field = aValue;                                                                                      \
    }
#define QV_SEARCH_TEXT(Getter, Setter, field)                                                                \
    QV_SEARCH_GETTER(QString, Getter, field)                                                                 \
    void TSearch::Setter(const QString& aValue) {                                                            \
        const TVLock lock(fCriticalSection);                                                                 \
        field = aValue;                                                                                      \
    }

QV_SEARCH_VALUE(qint32, ID, SetID, fID)
QV_SEARCH_VALUE(qint32, UserId, SetUserId, fUserId)
QV_SEARCH_VALUE(qint32, FolderID, SetFolderID, FFolderID)
QV_SEARCH_TEXT(Name, SetName, FName)
QV_SEARCH_GETTER(QString, Keywords, fKeywords)
QV_SEARCH_GETTER(QString, NonValidatedKeywords, fNonValidatedKeywords)
QV_SEARCH_TEXT(BackpageKeywords, SetBackpageKeywords, fBackpageKeywords)
QV_SEARCH_VALUE(bool, OnlySearchTitles, SetOnlySearchTitles, FOnlySearchTitles)
QV_SEARCH_VALUE(bool, HasImage, SetHasImage, FHasImage)
QV_SEARCH_VALUE(bool, OnlyCatListings, SetOnlyCatListings, fOnlyCatListings)
QV_SEARCH_VALUE(bool, OnlySearchTopLevelLocations, SetOnlySearchTopLevelLocations,
                fOnlySearchTopLevelLocations)
QV_SEARCH_TEXT(ZIPCode, SetZIPCode, fZIPCode)
QV_SEARCH_VALUE(const TZipCode*, ZIPCodeObject, SetZIPCodeObject, fZIPCodeObject)
QV_SEARCH_VALUE(int, Distance, SetDistance, fDistance)
QV_SEARCH_GETTER(QDateTime, DateFrom, fDateFrom)
QV_SEARCH_GETTER(QDateTime, DateTo, fDateTo)
QV_SEARCH_VALUE(bool, DoSearchLastDays, SetDoSearchLastDays, fDoSearchLastDays)
QV_SEARCH_VALUE(int, NumberOfLastDaysToSearch, SetNumberOfLastDaysToSearch, fNumberOfLastDaysToSearch)
QV_SEARCH_VALUE(int, NumberOfDaysOldToSearch, SetNumberOfDaysOldToSearch, fNumberOfDaysOldToSearch)
QV_SEARCH_TEXT(AllThese, SetAllThese, FAllThese)
QV_SEARCH_TEXT(Exact, SetExact, FExact)
QV_SEARCH_TEXT(OR1, SetOR1, FOR1)
QV_SEARCH_TEXT(OR2, SetOR2, FOR2)
QV_SEARCH_TEXT(OR3, SetOR3, FOR3)
QV_SEARCH_TEXT(NoneOfThese, SetNoneOfThese, FNoneOfThese)
QV_SEARCH_VALUE(int, PagesCount, SetPagesCount, fPagesCount)
QV_SEARCH_VALUE(bool, ClearOldResults, SetClearOldResults, fClearOldResults)
QV_SEARCH_VALUE(bool, OmitResultsWithIdenticalTitles, SetOmitResultsWithIdenticalTitles,
                fOmitResultsWithIdenticalTitles)
QV_SEARCH_VALUE(int, GroupResultsBy, SetGroupResultsBy, fGroupResultsBy)
QV_SEARCH_TEXT(EntrySelected, SetEntrySelected, FEntrySelected)
QV_SEARCH_VALUE(bool, ShowPreview, SetShowPreview, FShowPreview)
QV_SEARCH_VALUE(float, PreviewHeightRatio, SetPreviewHeightRatio, FPreviewHeightRatio)
QV_SEARCH_VALUE(int, Order, SetOrder, fOrder)
QV_SEARCH_GETTER(QStringList, AutoScriptNames, fAutoScriptNames)
QV_SEARCH_VALUE(bool, IsTrusted, SetTrusted, fIsTrusted)
QV_SEARCH_GETTER(TOldCriteria, OldCriteria, fOldCriteria)
QV_SEARCH_GETTER(int, SearchProcessID, fSearchProcessID)
QV_SEARCH_GETTER(bool, CalledFromUser, fCalledFromUser)
QV_SEARCH_GETTER(bool, CanAutoReply, fCanAutoReply)
QV_SEARCH_VALUE(bool, FillInLV, SetFillInLV, fFillInLV)
QV_SEARCH_GETTER(TNewResultsAvailable, NewResultsAvailable, fNewResultsAvailable)
QV_SEARCH_GETTER(int, ResultsDiscardedDueToDateRange, fResultsDiscardedDueToDateRange)
QV_SEARCH_GETTER(int, InsertAtIndex, fInsertAtIndex)
QV_SEARCH_GETTER(QDateTime, NotificationsWereSentAt, fNotificationsWereSentAt)
QV_SEARCH_VALUE(std::shared_ptr<ISearchResultsView>, View, SetView, fView)
QV_SEARCH_VALUE(bool, CheckingForResults, SetCheckingForResults, fCheckingForResults)
QV_SEARCH_VALUE(bool, Modified, SetModified, FModified)
QV_SEARCH_VALUE(bool, NewResultsChecked, SetNewResultsChecked, FNewResultsChecked)
QV_SEARCH_VALUE(int, TimesCheckedForNewResults, SetTimesCheckedForNewResults, FTimesCheckedForNewResults)

void TSearch::SetKeywords(const QString& aKeywords) {
    const TVLock lock(fCriticalSection);
    // Validation runs only when the raw text differs from the last one given; setting the same
    // text twice does no work the second time.
    if (aKeywords != fNonValidatedKeywords) {
        fKeywords = ValidateKeywords(aKeywords);
        fNonValidatedKeywords = aKeywords;
    }
}

void TSearch::SetDateFrom(const QDateTime& aValue) {
    const TVLock lock(fCriticalSection);
    fDateFrom = aValue;
}

void TSearch::SetDateTo(const QDateTime& aValue) {
    const TVLock lock(fCriticalSection);
    fDateTo = aValue;
}

void TSearch::SetAutoScriptNames(const QStringList& aValue) {
    const TVLock lock(fCriticalSection);
    fAutoScriptNames = aValue;
}

std::vector<std::shared_ptr<TScriptCollectionItem>> TSearch::GetAutoScripts() const {
    std::vector<std::shared_ptr<TScriptCollectionItem>> scripts;
    // Without a script collection there is nothing to match.
    if (fServices->Scripts == nullptr) {
        return scripts;
    }
    const QStringList names = AutoScriptNames();
    for (const auto& script : fServices->Scripts->Items()) {
        // Matched by name, in the collection's order: every script bearing a listed name is taken,
        // so two scripts sharing a name are both returned.
        if (names.contains(script->Name())) {
            scripts.push_back(script);
        }
    }
    return scripts;
}

std::vector<std::shared_ptr<TScriptCollectionItem>> TSearch::GetAutoScriptsToRunAutomatically() const {
    // An untrusted search runs no script automatically. A trusted one runs its listed scripts,
    // minus those marked untrusted.
    if (!IsTrusted()) {
        return {};
    }
    std::vector<std::shared_ptr<TScriptCollectionItem>> scripts = GetAutoScripts();
    std::erase_if(
        scripts, [](const std::shared_ptr<TScriptCollectionItem>& aScript) { return !aScript->IsTrusted(); });
    return scripts;
}

void TSearch::SetOldCriteria(const TOldCriteria& aValue) {
    const TVLock lock(fCriticalSection);
    fOldCriteria = aValue;
}

void TSearch::SetNewResultsAvailable(const TNewResultsAvailable& aValue) {
    const TVLock lock(fCriticalSection);
    fNewResultsAvailable = aValue;
}

bool TSearch::NewResultsAvailableFromLastSearch() const {
    const TVLock lock(fCriticalSection);
    // True only when the flag was set during the current run's ID.
    return fNewResultsAvailable.Available && fNewResultsAvailable.SetAtSearchProcessID == fSearchProcessID;
}

void TSearch::SetNotificationsWereSentAt(const QDateTime& aValue) {
    const TVLock lock(fCriticalSection);
    fNotificationsWereSentAt = aValue;
}
