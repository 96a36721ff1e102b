// The HTTP clients shared by every search: one client per site, so that a client's pacing and its
// one-request-at-a-time lock hold for the site as a whole, plus the general, geocoding and
// Craigslist RSS clients. The session owns the table and makes it the process-wide one.
#pragma once

#include "uSiteSearchEnum.h"
#include "uVCriticalSection.h"
#include "uVHttpClient.h"

#include <array>
#include <memory>

// What the table's clients are made from: the settings and services they depend on.
struct TSharedClientsSettings {
    std::shared_ptr<IProxyProvider> ProxyProvider;
    bool UseChromeForCraigslistRequests = false;
    bool DisableNetworkCompression = false;
    int NetworkRequestTimeoutSeconds = 0;
    bool IsCefSingleProcess = false;
    TOnRedirectEvent CraigslistRedirect; // the Craigslist engine's redirect handler
    QString DataFolder;                  // output files of the page-fetch helpers and their caches
    QString HelperFolder;                // where vireflow and tarnwick are; empty: beside this program
};

class TSharedHttpClients : public TThreadSafeObject {
public:
    static constexpr int kEntryCount = kSiteCount + 3;
    static constexpr int kReadTimeout = 30000;

    TSharedHttpClients();

    std::shared_ptr<IVHTTPCLient> GeneralClient() const;
    void SetGeneralClient(std::shared_ptr<IVHTTPCLient> aClient);
    std::shared_ptr<IVHTTPCLient> GeocodingClient() const;
    void SetGeocodingClient(std::shared_ptr<IVHTTPCLient> aClient);
    std::shared_ptr<IVHTTPCLient> CraigslistRssClient() const;
    void SetCraigslistRssClient(std::shared_ptr<IVHTTPCLient> aClient);
    // The entry of a site (TSiteSearchEnum); setting an invalid site does nothing.
    std::shared_ptr<IVHTTPCLient> SiteClient(int aSite) const;
    void SetSiteClient(int aSite, std::shared_ptr<IVHTTPCLient> aClient);

    // The site's client: nothing for a value outside the sites and for an entry not filled. The
    // Craigslist RSS client is never returned here.
    std::shared_ptr<IVHTTPCLient> GetSiteDownloader(int aSite) const;

    // The session's entries: direct clients for the general and geocoding uses, Craigslist (and
    // its RSS reads) unless Craigslist pages come through the browser, and every other site but
    // CarsCom.
    void FillSessionClients(const TSharedClientsSettings& aSettings);
    // The main window's entries: the page-fetch clients for CarsCom (always, Tarnwick) and for
    // Craigslist (Vireflow) when Craigslist pages come through the browser.
    void FillWindowClients(const TSharedClientsSettings& aSettings);

    // Releases every entry.
    void Clear();

private:
    enum : int { kGeneral = kSiteCount, kGeocoding, kCraigslistRss };
    std::shared_ptr<IVHTTPCLient> Entry(int aIndex) const;
    void SetEntry(int aIndex, std::shared_ptr<IVHTTPCLient> aClient);

    std::array<std::shared_ptr<IVHTTPCLient>, kEntryCount> fEntries;
};

// The process-wide table: the one its owner made current, nothing before that and after it went.
void SetCurrentSharedHttpClients(const std::shared_ptr<TSharedHttpClients>& aClients);
std::shared_ptr<TSharedHttpClients> CurrentSharedHttpClients();

// The site's shared client from the process-wide table; nothing when there is none.
std::shared_ptr<IVHTTPCLient> GetSiteDownloader(int aSite);

// The path of a page-fetch helper ("vireflow", "tarnwick") in aFolder, or beside this program.
QString PageFetchHelperPath(const QString& aName, const QString& aFolder = {});
