// The rules of the preview browser that need no browser: where a navigation goes (stays in the
// preview, opens outside, goes to the mail program, or is refused), the zoom steps, and the keyword
// highlighting script.
#pragma once

#include <QString>
#include <QStringList>

// The hosts the rules know; tests point them at a local server.
struct TPreviewHosts {
    QString Craigslist;      // ad links end in this domain
    QString Oodle;           // likewise
    QString EbayClassifieds; // addresses of this site are loaded without JavaScript
    QString MakerHost;       // the maker's web host: links to it always open outside
    QString IpTestUrl;       // the maker's IP-test page
};
// The program's hosts: the sites' own and the maker's (from the service address).
TPreviewHosts DefaultPreviewHosts(const QString& aServiceBaseUrl);

enum class TNavigationDecision {
    Proceed,        // loads in the preview; the load time is noted
    ProceedQuietly, // loads in the preview; nothing noted (redirects, sub-frames, no ad shown)
    OpenExternal,   // refused here, opened in the desktop's browser
    OpenMail,       // refused here, handed to the mail program
    Refuse,         // refused: not a web address
};

struct TNavigationRequest {
    QString Url;
    QString CurrentPreviewUrl; // the address last loaded for an ad; empty: none
    qint64 MsSinceLastLoad = 0;
    bool Redirect = false;
    bool MainFrame = true;
};

// The rule: a mailto address goes to the mail program; anything that is not http, https, about or
// data is refused; a main-frame navigation away from the ad shown (other than to Craigslist, Oodle,
// about:blank or the IP test) opens outside when it aims at the maker's host or comes more than
// 12 s after the ad loaded, and stays otherwise (a page's own navigation right after its load).
TNavigationDecision DecidePreviewNavigation(const TNavigationRequest& aRequest, const TPreviewHosts& aHosts);
inline constexpr qint64 kExternalLinkAfterMs = 12000;

// The zoom bar's range and the level it gives: position / maximum * 5, 0 to 5 in steps of 0.25.
inline constexpr int kZoomBarMaximum = 20;
double ZoomLevel(int aPosition, int aMaximum = kZoomBarMaximum);
// "Zoom level (N%)" with N = (level + 1) * 100 as a whole number.
QString ZoomLabel(double aLevel);
// The browser's zoom factor for a level: 1.2 to the power of the level, as the levels were made.
double ZoomFactor(double aLevel);

// The word list of the keywords (runs of word characters joined by "|"); empty: nothing to mark.
QString KeywordWordList(const QString& aKeywords);
// The script that marks the keywords: aLibrary (the highlight script file), CR LF, and the call of
// doHighlight on the page body. Empty when there are no keywords.
QString KeywordHighlightScript(const QString& aLibrary, const QString& aKeywords);
// The library's "showBigImages" call.
QString GeneralVisitorScript(const QString& aLibrary);
