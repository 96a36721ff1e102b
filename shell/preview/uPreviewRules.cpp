/*
 * Implements the preview rules that need no browser: a set of hosts built from the service
 * address, the choice of one navigation decision for a request, the zoom bar's mapping to level,
 * label and factor, and the two page scripts, each made by appending one call to the library text.
 * Every function here works only on its arguments, so the rules can be checked without a window.
 */
#include "uPreviewRules.h"

#include "uSiteHosts.h"

#include <QRegularExpression>
#include <QUrl>
#include <cmath>

TPreviewHosts DefaultPreviewHosts(const QString& aServiceBaseUrl) {
    TPreviewHosts hosts;
    hosts.Craigslist = SiteDomain(ssCraigslist);
    hosts.Oodle = SiteHost(ssOodle);
    hosts.EbayClassifieds = SiteHost(ssEBay);
    const QUrl service(aServiceBaseUrl);
    QString host = service.host().toLower();
    if (host.startsWith(QLatin1String("www."))) {
        host = host.mid(4);
    }
    hosts.MakerHost = host;
    if (!service.host().isEmpty()) {
        hosts.IpTestUrl =
            service.scheme() + QStringLiteral("://") + service.host() + QStringLiteral("/ipTest.php");
    }
    return hosts;
}

namespace {

// An empty part never matches, so a host left empty in TPreviewHosts triggers no rule
// (QString::contains of an empty string would be true for every text).
bool Contains(const QString& aText, const QString& aPart) {
    return !aPart.isEmpty() && aText.contains(aPart, Qt::CaseInsensitive);
}

QString WithoutSlashes(QString aText) {
    return aText.remove(QLatin1Char('/'));
}

} // namespace

TNavigationDecision DecidePreviewNavigation(const TNavigationRequest& aRequest, const TPreviewHosts& aHosts) {
    const QUrl url(aRequest.Url);
    const QString scheme = url.scheme().toLower();
    // Only a real mailto address reaches the mail program, not any address that mentions one.
    if (scheme == QLatin1String("mailto")) {
        return TNavigationDecision::OpenMail;
    }
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!web && scheme != QLatin1String("about") && scheme != QLatin1String("data") &&
        scheme != QLatin1String("blob")) {
        return TNavigationDecision::Refuse;
    }
    // Redirects and sub-frames load without being checked against the ad shown, so a page's frames
    // and ads never open outside.
    if (aRequest.Redirect || !aRequest.MainFrame) {
        return TNavigationDecision::ProceedQuietly;
    }
    const QString& current = aRequest.CurrentPreviewUrl;
    const bool exempt = aRequest.Url == QLatin1String("about:blank") ||
                        (!aHosts.IpTestUrl.isEmpty() && aRequest.Url == aHosts.IpTestUrl) ||
                        Contains(aRequest.Url, aHosts.Craigslist) || Contains(aRequest.Url, aHosts.Oodle);
    // With no ad shown, any main-frame navigation loads and counts as a real load.
    if (current.isEmpty() || exempt || WithoutSlashes(aRequest.Url) == WithoutSlashes(current)) {
        return TNavigationDecision::Proceed;
    }
    // Example: a click 15000 ms after the ad loaded, to an unrelated site, gives OpenExternal; at
    // 3000 ms it gives ProceedQuietly. An about, data or blob address that gets this far is
    // refused.
    if (Contains(aRequest.Url, aHosts.MakerHost) || aRequest.MsSinceLastLoad > kExternalLinkAfterMs) {
        // Only web addresses leave for the desktop's browser.
        return web ? TNavigationDecision::OpenExternal : TNavigationDecision::Refuse;
    }
    return TNavigationDecision::ProceedQuietly;
}

// A maximum of 0 or less gives level 0 without dividing. Example: position 5 of 20 gives 5 / 20 *
// 5 = 1.25.
double ZoomLevel(int aPosition, int aMaximum) {
    return aMaximum > 0 ? double(aPosition) / aMaximum * 5.0 : 0.0;
}

// Example: level 1.25 gives (1.25 + 1) * 100 = 225, so "Zoom level (225%)".
QString ZoomLabel(double aLevel) {
    return QStringLiteral("Zoom level (") + QString::number(std::llround((aLevel + 1) * 100)) +
           QStringLiteral("%)");
}

// Example: level 1.25 gives about 1.256; level 0 gives 1.
double ZoomFactor(double aLevel) {
    return std::pow(1.2, aLevel);
}

// Example: "red, car-seat" gives "red|car|seat"; punctuation and spaces only split the words.
QString KeywordWordList(const QString& aKeywords) {
    static const QRegularExpression word(QStringLiteral("\\w+"), QRegularExpression::CaseInsensitiveOption);
    QStringList words;
    for (auto it = word.globalMatch(aKeywords); it.hasNext();) {
        words << it.next().captured();
    }
    return words.join(QLatin1Char('|'));
}

QString KeywordHighlightScript(const QString& aLibrary, const QString& aKeywords) {
    const QString words = KeywordWordList(aKeywords);
    if (words.isEmpty()) {
        return {};
    }
    // The doubled backslashes reach the page as \W inside a JavaScript string, so "red|car"
    // becomes new RegExp("(\\W)(red|car)(?=\\W)", "gi"): a keyword counts only between non-word
    // characters, in any case.
    const QString expression =
        QStringLiteral("new RegExp(\"(\\\\W)(") + words + QStringLiteral(")(?=\\\\W)\", \"gi\")");
    return aLibrary + QStringLiteral("\r\n") + QStringLiteral("doHighlight(document.body, \"yellow\", ") +
           expression + QStringLiteral(", 2);");
}

QString GeneralVisitorScript(const QString& aLibrary) {
    return aLibrary + QStringLiteral("\r\nshowBigImages();");
}
