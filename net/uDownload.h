// The download that every page read of the core goes through: a page as text through a client,
// or, without one, through the system download (a direct libcurl transfer here); empty whenever
// nothing was fetched, whatever the reason.
#pragma once

#include "uVHttpClient.h"

#include <memory>

// The most bytes of an answer that the program's own readers take; a larger answer ends its transfer
// there and counts as not read, so that no site, link or script can fill the memory or the disk.
// An ad page, a search or feed page: far above any real one.
inline constexpr qint64 kMaxPageBytes = qint64{32} << 20;
// A geocoding answer, a short JSON text about one place.
inline constexpr qint64 kMaxGeocodingAnswerBytes = qint64{1} << 20;
// The installer that the update window fetches through the general client.
inline constexpr qint64 kMaxInstallerBytes = qint64{512} << 20;

// A page read that says whether it was read.
struct TDownloadResult {
    QString Text;
    // A whole answer came (its text may be empty); false on any failure: refused, timed out, an
    // error status, broken off, stopped, or past the maximum.
    bool Read = false;
    // Not read because the answer passed the maximum.
    bool TooLarge = false;
    // Not read because the server answered that the page is not there (404, 410): a definite
    // answer about the page, where a failure says nothing.
    bool Gone = false;
};

// The page at aURL as text: through aClient's text GET (with aActiveFunction) when one is given,
// else through the system download, which ends too once aActiveFunction answers false. At most
// aMaxBytes of the answer are taken (0: only an empty one); a larger answer ends the transfer and
// is not read. Raises nothing.
TDownloadResult DownloadPage(const QString& aURL, const std::shared_ptr<IVHTTPCLient>& aClient,
                             const TActiveFunction& aActiveFunction, qint64 aMaxBytes = kMaxPageBytes);

// DownloadPage's text: empty whenever the page was not read, whatever the reason.
QString DownloadFile(const QString& aURL, const std::shared_ptr<IVHTTPCLient>& aClient,
                     const TActiveFunction& aActiveFunction, qint64 aMaxBytes = kMaxPageBytes);

// While one lives, every DownloadFile on its thread also stops as soon as aContinue answers false:
// work that reads pages for the user (an export, say) can be cancelled in the middle of a page.
class TDownloadStopScope {
public:
    explicit TDownloadStopScope(TActiveFunction aContinue);
    ~TDownloadStopScope();
    TDownloadStopScope(const TDownloadStopScope&) = delete;
    TDownloadStopScope& operator=(const TDownloadStopScope&) = delete;

private:
    TActiveFunction fOuter;
};

// Whether a TDownloadStopScope of this thread asks to stop now. Every other wait of the work such a
// scope covers asks it too (the reading of an ad's reply details in the hidden browser, say), so
// that one stop ends them all.
bool DownloadStopRequested();

// The system download: direct (no proxy), redirects followed, http and https only. Under the
// process-wide lock "GURLMonCriticalSection" the answer goes into "urlmon_temp.cur" in the data
// folder (overwritten each time, removed when the transfer fails) and is read back; only when that
// cannot be done is the answer read in memory, where an answer of 1 to 99 bytes counts as a
// failure. The transfer ends as soon as the answer passes aMaxBytes (announced or as it comes), file
// and memory alike. The program's end and a TDownloadStopScope of this thread end it, also while it
// waits for its turn at the lock. Raises nothing.
TDownloadResult OsDownloadPage(const QString& aURL, qint64 aMaxBytes);
// OsDownloadPage's text: empty whenever the page was not read.
QString OsDownloadFile(const QString& aURL, qint64 aMaxBytes);

// The folder of the system download's file; by default the program's data folder.
QString DownloadDataFolder();
void SetDownloadDataFolder(const QString& aFolder);

inline const QString kOsDownloadFileName = QStringLiteral("urlmon_temp.cur");
