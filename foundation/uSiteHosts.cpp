/*
 * Keeps each site's hosts as a built-in table plus per-site overrides in one mutex-guarded array,
 * filled once from QV_SITE_HOSTS on first use. Lookups answer the override when one is set, else
 * the built-in entry. MapSiteUrl moves URLs from the built-in names onto the current ones. Every
 * entry point goes through TheOverrides, so the environment is read before any override, or reset,
 * takes effect.
 */
#include "uSiteHosts.h"

#include <QStringList>
#include <array>
#include <mutex>
#include <optional>

namespace {

// Unknown site numbers give empty hosts; sites without a separate image host repeat their page
// host as ImageHost.
TSiteHosts BuiltIn(int aSite) {
    switch (aSite) {
    case ssCraigslist:
        return {QStringLiteral("www.craigslist.org"), QStringLiteral("craigslist.org"),
                QStringLiteral("images.craigslist.org")};
    case ssBackpage:
        return {QStringLiteral("www.backpage.com"), QStringLiteral("backpage.com"),
                QStringLiteral("www.backpage.com")};
    case ssOodle:
        return {QStringLiteral("www.oodle.com"), QStringLiteral("oodle.com"),
                QStringLiteral("i.oodleimg.com")};
    case ssEBay:
        return {QStringLiteral("www.ebayclassifieds.com"), QStringLiteral("ebayclassifieds.com"),
                QStringLiteral("www.ebayclassifieds.com")};
    case ssCarsCom:
        return {QStringLiteral("www.cars.com"), QStringLiteral("cars.com"), QStringLiteral("www.cars.com")};
    case ssAutotrader:
        return {QStringLiteral("www.autotrader.com"), QStringLiteral("autotrader.com"),
                QStringLiteral("images.autotrader.com")};
    case ssBoattrader:
        return {QStringLiteral("www.boattrader.com"), QStringLiteral("boattrader.com"),
                QStringLiteral("www.boattrader.com")};
    case ssBoatsCom:
        return {QStringLiteral("www.boats.com"), QStringLiteral("boats.com"),
                QStringLiteral("www.boats.com")};
    case ssEbayMotors:
        return {QStringLiteral("www.ebay.com"), QStringLiteral("ebay.com"), QStringLiteral("i.ebayimg.com")};
    case ssLostMyDoggie:
        return {QStringLiteral("www.lostmydoggie.com"), QStringLiteral("lostmydoggie.com"),
                QStringLiteral("www.lostmydoggie.com")};
    case ssFidoFinder:
        return {QStringLiteral("www.fidofinder.com"), QStringLiteral("fidofinder.com"),
                QStringLiteral("www.fidofinder.com")};
    case ssTabbyTracker:
        return {QStringLiteral("www.tabbytracker.com"), QStringLiteral("tabbytracker.com"),
                QStringLiteral("www.tabbytracker.com")};
    case ssFoundAndLostPets:
        return {QStringLiteral("www.foundandlostpets.com"), QStringLiteral("foundandlostpets.com"),
                QStringLiteral("www.foundandlostpets.com")};
    case ssLostPetAtlas:
        return {QStringLiteral("www.lostpetatlas.com"), QStringLiteral("lostpetatlas.com"),
                QStringLiteral("www.lostpetatlas.com")};
    case ssClassifiedAds:
        return {QStringLiteral("www.classifiedads.com"), QStringLiteral("classifiedads.com"),
                QStringLiteral("images.classifiedads.com")};
    default:
        return {};
    }
}

struct Overrides {
    std::mutex mutex;
    std::array<std::optional<TSiteHosts>, kSiteCount> sites;
};

// "<site>=<host>[,<domain>[,<image host>]]" entries separated by ";"; malformed entries are skipped.
void ReadOverrides(Overrides& aOverrides, const QString& aText) {
    // Empty pieces are skipped, so "1=a;;" is a single entry.
    for (const QString& entry : aText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        bool ok = false;
        // An entry without '=' fails the eq < 0 test below; "4=localhost:8080" gives site 4.
        const int site = entry.left(eq).trimmed().toInt(&ok);
        if (eq < 0 || !ok || !IsValidSite(site)) {
            continue;
        }
        const QStringList parts = entry.mid(eq + 1).split(QLatin1Char(','));
        TSiteHosts hosts;
        hosts.Host = parts.value(0).trimmed();
        hosts.Domain = parts.size() > 1 ? parts.value(1).trimmed() : hosts.Host;
        hosts.ImageHost = parts.size() > 2 ? parts.value(2).trimmed() : hosts.Host;
        // An empty host keeps any earlier override of that site, so "3=" changes nothing; a later
        // entry for the same site replaces an earlier one.
        if (!hosts.Host.isEmpty()) {
            aOverrides.sites[site] = hosts;
        }
    }
}

Overrides& TheOverrides() {
    static Overrides overrides;
    static std::once_flag once;
    // call_once reads the environment once per process; concurrent first callers wait until it is
    // done.
    std::call_once(once, [] { ReadOverrides(overrides, qEnvironmentVariable("QV_SITE_HOSTS")); });
    return overrides;
}

} // namespace

TSiteHosts SiteHosts(int aSite) {
    if (!IsValidSite(aSite)) {
        return {};
    }
    auto& overrides = TheOverrides();
    const std::lock_guard lock(overrides.mutex);
    // The built-in entry is built even when an override exists; the result is a copy.
    return overrides.sites[aSite].value_or(BuiltIn(aSite));
}

QString SiteHost(int aSite) {
    return SiteHosts(aSite).Host;
}
QString SiteDomain(int aSite) {
    return SiteHosts(aSite).Domain;
}
QString SiteImageHost(int aSite) {
    return SiteHosts(aSite).ImageHost;
}

QString MapSiteUrl(int aSite, const QString& aUrl) {
    // No "://", or "://" at the very start, counts as relative and is returned unchanged.
    const qsizetype schemeEnd = aUrl.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0 || !IsValidSite(aSite)) {
        return aUrl;
    }
    const qsizetype hostStart = schemeEnd + 3;
    qsizetype hostEnd = hostStart;
    while (hostEnd < aUrl.size() && aUrl.at(hostEnd) != QLatin1Char('/') &&
           aUrl.at(hostEnd) != QLatin1Char('?') && aUrl.at(hostEnd) != QLatin1Char('#')) {
        ++hostEnd;
    }
    const QString host = aUrl.mid(hostStart, hostEnd - hostStart);
    const TSiteHosts builtIn = BuiltIn(aSite);
    const TSiteHosts current = SiteHosts(aSite);
    QString mapped;
    // The page host is tested first, so where it equals the image host, as for Backpage, the
    // current Host is used.
    if (host.compare(builtIn.Host, Qt::CaseInsensitive) == 0) {
        mapped = current.Host;
    } else if (host.compare(builtIn.ImageHost, Qt::CaseInsensitive) == 0) {
        mapped = current.ImageHost;
    } else if (!builtIn.Domain.isEmpty() &&
               host.endsWith(QLatin1Char('.') + builtIn.Domain, Qt::CaseInsensitive)) {
        // Keeps the label and its dot: "sfbay.craigslist.org" keeps "sfbay." and gains
        // current.Domain; a bare "craigslist.org" has no leading dot and does not match.
        mapped = host.left(host.size() - builtIn.Domain.size()) + current.Domain;
    } else {
        return aUrl;
    }
    return aUrl.left(hostStart) + mapped + aUrl.mid(hostEnd);
}

// Replaces the whole entry; unlike the text form, an empty Host is stored as given.
void OverrideSiteHosts(int aSite, const TSiteHosts& aHosts) {
    if (!IsValidSite(aSite)) {
        return;
    }
    auto& overrides = TheOverrides();
    const std::lock_guard lock(overrides.mutex);
    overrides.sites[aSite] = aHosts;
}

// Named sites get new entries; sites not named keep their overrides.
void OverrideSiteHostsFromText(const QString& aText) {
    auto& overrides = TheOverrides();
    const std::lock_guard lock(overrides.mutex);
    ReadOverrides(overrides, aText);
}

void ResetSiteHosts() {
    auto& overrides = TheOverrides();
    const std::lock_guard lock(overrides.mutex);
    for (auto& site : overrides.sites) {
        site.reset();
    }
}
