// The one table of the sites' hosts. Engines build every request from a site's host (or, for the
// sites that put a label before their domain, from its domain), so pointing a site at a local
// server through the override runs the engine's request building and parsing unchanged.
#pragma once

#include "uSiteSearchEnum.h"

#include <QString>

// The hosts of one site. A value may carry a port ("127.0.0.1:8080"), never a scheme or a path.
struct TSiteHosts {
    QString Host;      // the site's pages: search pages, feeds, ad and detail links
    QString Domain;    // the domain that sub-hosts end in ("label." + Domain), where the site has them
    QString ImageHost; // the host of the site's pictures and icons
};

// The hosts of aSite (the override when one is set, else the built-in ones); empty for an invalid site.
TSiteHosts SiteHosts(int aSite);
QString SiteHost(int aSite);
QString SiteDomain(int aSite);
QString SiteImageHost(int aSite);

// A URL written against the site's built-in hosts (as the reference files carry them) moved onto
// the current ones: the built-in host becomes Host, a "label." + built-in domain host becomes
// "label." + Domain, the built-in image host becomes ImageHost (host names compared ignoring
// case). Anything else, relative links included, comes back unchanged.
QString MapSiteUrl(int aSite, const QString& aUrl);

// The override: points aSite at other hosts (tests point sites at local servers with it; a
// domain such as "localhost:8080" lets "label.localhost:8080" reach the local server too).
// The environment variable QV_SITE_HOSTS feeds the same override for child processes:
// "<site number>=<host>[,<domain>[,<image host>]]" entries separated by ";".
void OverrideSiteHosts(int aSite, const TSiteHosts& aHosts);
// Overrides from text in the form of QV_SITE_HOSTS; malformed entries are skipped.
void OverrideSiteHostsFromText(const QString& aText);
// Drops every override (those read from QV_SITE_HOSTS too): back to the built-in hosts.
void ResetSiteHosts();
