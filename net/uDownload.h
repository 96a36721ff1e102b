// The download that every page read of the core goes through: a page as text through a client,
// or, without one, through the system download (a direct libcurl transfer here); empty whenever
// nothing was fetched, whatever the reason.
#pragma once

#include "uVHttpClient.h"

#include <memory>

// The page at aURL as text: through aClient's text GET (with aActiveFunction) when one is given,
// else through the system download, which ends too once aActiveFunction answers false. Every error
// is swallowed and gives the empty text.
QString DownloadFile(const QString& aURL, const std::shared_ptr<IVHTTPCLient>& aClient,
                     const TActiveFunction& aActiveFunction);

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
// failure. The program's end and a TDownloadStopScope of this thread end it, also while it waits
// for its turn at the lock: the text is then empty. Raises nothing.
QString OsDownloadFile(const QString& aURL);

// The folder of the system download's file; by default the program's data folder.
QString DownloadDataFolder();
void SetDownloadDataFolder(const QString& aFolder);

inline const QString kOsDownloadFileName = QStringLiteral("urlmon_temp.cur");
