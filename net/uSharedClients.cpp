/*
 * Keeps a fixed array of shared HTTP clients, with one slot per site plus general, geocoding and
 * Craigslist RSS slots, each read and written under the object's lock. The session fills its slots
 * with FillSessionClients and the main window with FillWindowClients. A process-wide weak pointer
 * names the current table without keeping it alive, so GetSiteDownloader returns nothing once the
 * owner releases it.
 */
#include "uSharedClients.h"

#include "uCefConsoleHttpClient.h"
#include "uDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <mutex>

namespace {

// Weak, so registering a table never extends its life.
struct CurrentTable {
    std::mutex mutex;
    std::weak_ptr<TSharedHttpClients> table;
};

// A function-local static is built on first use, so callers in other files never see it
// unconstructed.
CurrentTable& Current() {
    static CurrentTable current;
    return current;
}

} // namespace

TSharedHttpClients::TSharedHttpClients()
    : TThreadSafeObject(QStringLiteral("TSharedHttpClients")) {}

std::shared_ptr<IVHTTPCLient> TSharedHttpClients::Entry(int aIndex) const {
    const TVLock lock(CriticalSection());
    // at() throws std::out_of_range outside 0..kEntryCount-1; callers pass enum slots or sites
    // checked by IsValidSite.
    return fEntries.at(static_cast<std::size_t>(aIndex));
}

void TSharedHttpClients::SetEntry(int aIndex, std::shared_ptr<IVHTTPCLient> aClient) {
    const TVLock lock(CriticalSection());
    fEntries.at(static_cast<std::size_t>(aIndex)) = std::move(aClient);
}

std::shared_ptr<IVHTTPCLient> TSharedHttpClients::GeneralClient() const {
    return Entry(kGeneral);
}
void TSharedHttpClients::SetGeneralClient(std::shared_ptr<IVHTTPCLient> aClient) {
    SetEntry(kGeneral, std::move(aClient));
}
std::shared_ptr<IVHTTPCLient> TSharedHttpClients::GeocodingClient() const {
    return Entry(kGeocoding);
}
void TSharedHttpClients::SetGeocodingClient(std::shared_ptr<IVHTTPCLient> aClient) {
    SetEntry(kGeocoding, std::move(aClient));
}
std::shared_ptr<IVHTTPCLient> TSharedHttpClients::CraigslistRssClient() const {
    return Entry(kCraigslistRss);
}
void TSharedHttpClients::SetCraigslistRssClient(std::shared_ptr<IVHTTPCLient> aClient) {
    SetEntry(kCraigslistRss, std::move(aClient));
}

// A site IsValidSite rejects gets nullptr and never reaches Entry's bounds check.
std::shared_ptr<IVHTTPCLient> TSharedHttpClients::SiteClient(int aSite) const {
    return IsValidSite(aSite) ? Entry(aSite) : nullptr;
}

void TSharedHttpClients::SetSiteClient(int aSite, std::shared_ptr<IVHTTPCLient> aClient) {
    if (IsValidSite(aSite)) {
        SetEntry(aSite, std::move(aClient));
    }
}

std::shared_ptr<IVHTTPCLient> TSharedHttpClients::GetSiteDownloader(int aSite) const {
    return SiteClient(aSite);
}

void TSharedHttpClients::FillSessionClients(const TSharedClientsSettings& aSettings) {
    // Each client bounds every answer by what it fetches (uDownload.h): a caller that forgets its
    // own maximum still cannot be handed more.
    const auto direct = [&aSettings](int aRetries, bool aCookies, bool aDeflate, qint64 aMaxBodySize) {
        // Each call makes a new client; all share the proxy provider and the 30000 read timeout.
        auto client = std::make_shared<TVHttpClient>(aSettings.ProxyProvider, aDeflate, aCookies, aRetries,
                                                     kReadTimeout);
        client->SetMaxBodySize(aMaxBodySize);
        return client;
    };
    // General: 5 retries, cookies kept, no compression, capped at the installer size; geocoding
    // below gets a single try.
    SetGeneralClient(direct(5, true, false, kMaxInstallerBytes));
    SetGeocodingClient(direct(1, false, false, kMaxGeocodingAnswerBytes));
    if (!aSettings.UseChromeForCraigslistRequests) {
        // The same object fills both Craigslist slots, so its pacing and redirect handler cover
        // page and RSS requests alike.
        auto craigslist = direct(3, false, !aSettings.DisableNetworkCompression, kMaxPageBytes);
        craigslist->SetSleepTimeout(aSettings.NetworkRequestTimeoutSeconds);
        craigslist->SetOnRedirect(aSettings.CraigslistRedirect);
        SetSiteClient(ssCraigslist, craigslist);
        SetCraigslistRssClient(craigslist);
    }
    // CarsCom is skipped, so the window's client in that slot is never replaced here, whichever
    // fill runs first.
    for (int site = ssBackpage; site < kSiteCount; ++site) {
        if (site != ssCarsCom) {
            SetSiteClient(site, direct(3, false, false, kMaxPageBytes));
        }
    }
}

void TSharedHttpClients::FillWindowClients(const TSharedClientsSettings& aSettings) {
    const QDir data(aSettings.DataFolder);
    if (aSettings.UseChromeForCraigslistRequests) {
        // Craigslist is filled here only when the session left it empty, since the two fills test
        // the same flag oppositely.
        auto vireflow = std::make_shared<TCefConsoleHttpClient>(
            PageFetchHelperPath(QStringLiteral("vireflow"), aSettings.HelperFolder), aSettings.ProxyProvider,
            aSettings.IsCefSingleProcess, aSettings.DataFolder, data.filePath(QStringLiteral("cefCacheCC")),
            hkVireflow);
        vireflow->SetSleepTimeout(aSettings.NetworkRequestTimeoutSeconds);
        SetSiteClient(ssCraigslist, vireflow);
    }
    // Tarnwick always runs multi-process and keeps a cache folder separate from Vireflow's.
    auto tarnwick = std::make_shared<TCefConsoleHttpClient>(
        PageFetchHelperPath(QStringLiteral("tarnwick"), aSettings.HelperFolder), aSettings.ProxyProvider,
        false, aSettings.DataFolder, data.filePath(QStringLiteral("cefCacheCCC")), hkTarnwick);
    tarnwick->SetSleepTimeout(aSettings.NetworkRequestTimeoutSeconds);
    SetSiteClient(ssCarsCom, tarnwick);
}

void TSharedHttpClients::Clear() {
    const TVLock lock(CriticalSection());
    // Callers still holding a client keep it alive; only the table's references go.
    for (auto& entry : fEntries) {
        entry.reset();
    }
}

void SetCurrentSharedHttpClients(const std::shared_ptr<TSharedHttpClients>& aClients) {
    auto& current = Current();
    const std::lock_guard lock(current.mutex);
    // Passing nullptr clears the process-wide table.
    current.table = aClients;
}

std::shared_ptr<TSharedHttpClients> CurrentSharedHttpClients() {
    auto& current = Current();
    const std::lock_guard lock(current.mutex);
    // Yields nullptr once the owner released the table; otherwise the returned pointer keeps it
    // alive while used.
    return current.table.lock();
}

std::shared_ptr<IVHTTPCLient> GetSiteDownloader(int aSite) {
    const auto table = CurrentSharedHttpClients();
    return table ? table->GetSiteDownloader(aSite) : nullptr;
}

QString PageFetchHelperPath(const QString& aName, const QString& aFolder) {
    // An empty folder means the program's own directory, so "tarnwick" with no folder resolves
    // beside this executable.
    const QString folder = aFolder.isEmpty() ? QCoreApplication::applicationDirPath() : aFolder;
    return QDir(folder).filePath(aName);
}
