// The preview's rules without a browser: where a navigation goes, the zoom steps and labels, the
// keyword script; and the Craigslist flag address of the selection actions.
#include "uPreviewRules.h"
#include "uSelectionActions.h"

#include <gtest/gtest.h>

namespace {

TPreviewHosts Hosts() {
    TPreviewHosts hosts;
    hosts.Craigslist = QStringLiteral("craigslist.org");
    hosts.Oodle = QStringLiteral("www.oodle.com");
    hosts.EbayClassifieds = QStringLiteral("www.ebayclassifieds.com");
    hosts.MakerHost = QStringLiteral("tolvexsolutions.com");
    hosts.IpTestUrl = QStringLiteral("https://www.tolvexsolutions.com/ipTest.php");
    return hosts;
}

const char* Name(TNavigationDecision aDecision) {
    switch (aDecision) {
    case TNavigationDecision::Proceed:
        return "proceed";
    case TNavigationDecision::ProceedQuietly:
        return "proceed quietly";
    case TNavigationDecision::OpenExternal:
        return "external";
    case TNavigationDecision::OpenMail:
        return "mail";
    case TNavigationDecision::Refuse:
        return "refuse";
    }
    return "?";
}

} // namespace

TEST(PreviewRules, NavigationTable) {
    const QString ad = QStringLiteral("http://www.autos.example/ad/17");
    struct TCase {
        QString Url;
        QString Current;
        qint64 Ms;
        bool Redirect;
        bool MainFrame;
        TNavigationDecision Expected;
    };
    using D = TNavigationDecision;
    const TCase cases[] = {
        // Another address clicked 20 s after the ad loaded leaves for the desktop's browser.
        {QStringLiteral("http://other.example/x"), ad, 20000, false, true, D::OpenExternal},
        // The page's own navigation 2 s after its load stays; so does one at exactly 12 s.
        {QStringLiteral("http://other.example/x"), ad, 2000, false, true, D::ProceedQuietly},
        {QStringLiteral("http://other.example/x"), ad, 12000, false, true, D::ProceedQuietly},
        {QStringLiteral("http://other.example/x"), ad, 12001, false, true, D::OpenExternal},
        // The maker's pages always open outside; its IP test stays.
        {QStringLiteral("https://www.tolvexsolutions.com/faq"), ad, 0, false, true, D::OpenExternal},
        {QStringLiteral("https://www.tolvexsolutions.com/ipTest.php"), ad, 20000, false, true, D::Proceed},
        // Craigslist and Oodle links always load here.
        {QStringLiteral("https://sfbay.craigslist.org/bik/1.html"), ad, 20000, false, true, D::Proceed},
        {QStringLiteral("https://www.oodle.com/x"), ad, 20000, false, true, D::Proceed},
        // The ad itself, slashes aside, and about:blank.
        {QStringLiteral("http://www.autos.example/ad/17/"), ad, 20000, false, true, D::Proceed},
        {QStringLiteral("about:blank"), ad, 20000, false, true, D::Proceed},
        // No ad shown yet.
        {QStringLiteral("http://other.example/x"), QString(), 20000, false, true, D::Proceed},
        // Redirects and sub-frames change nothing.
        {QStringLiteral("http://other.example/x"), ad, 20000, true, true, D::ProceedQuietly},
        {QStringLiteral("http://ads.example/frame"), ad, 20000, false, false, D::ProceedQuietly},
        // A real mailto address goes to the mail program; a web address that mentions one does not.
        {QStringLiteral("mailto:a@b.example"), ad, 0, false, true, D::OpenMail},
        {QStringLiteral("http://h.example/?q=mailto:x"), ad, 20000, false, true, D::OpenExternal},
        // A page cannot send the preview (or the desktop) to a scheme that is not the web.
        {QStringLiteral("file:///etc/passwd"), ad, 20000, false, true, D::Refuse},
        {QStringLiteral("file:///tmp/x#mailto:a@b"), ad, 20000, false, true, D::Refuse},
        {QStringLiteral("smb://server/share"), ad, 0, false, true, D::Refuse},
        {QStringLiteral("custom-app:run"), ad, 20000, false, false, D::Refuse},
    };
    for (const TCase& c : cases) {
        TNavigationRequest request;
        request.Url = c.Url;
        request.CurrentPreviewUrl = c.Current;
        request.MsSinceLastLoad = c.Ms;
        request.Redirect = c.Redirect;
        request.MainFrame = c.MainFrame;
        EXPECT_STREQ(Name(DecidePreviewNavigation(request, Hosts())), Name(c.Expected))
            << c.Url.toStdString() << " after " << c.Ms << " ms";
    }
}

TEST(PreviewRules, ZoomPositionsGiveLevelsLabelsAndFactors) {
    struct TCase {
        int Position;
        double Level;
        QString Label;
    };
    const TCase cases[] = {
        {0, 0, QStringLiteral("Zoom level (100%)")},
        {1, 0.25, QStringLiteral("Zoom level (125%)")},
        {10, 2.5, QStringLiteral("Zoom level (350%)")},
        {20, 5, QStringLiteral("Zoom level (600%)")},
    };
    for (const TCase& c : cases) {
        EXPECT_DOUBLE_EQ(ZoomLevel(c.Position), c.Level) << c.Position;
        EXPECT_EQ(ZoomLabel(ZoomLevel(c.Position)), c.Label) << c.Position;
    }
    EXPECT_DOUBLE_EQ(ZoomFactor(0), 1.0);
    // The whole bar stays within what the browser accepts (0.25 to 5).
    EXPECT_LT(ZoomFactor(ZoomLevel(20)), 5.0);
    EXPECT_DOUBLE_EQ(ZoomLevel(5, 0), 0);
}

TEST(PreviewRules, KeywordScriptMarksEveryWordOfTheKeywords) {
    EXPECT_EQ(KeywordWordList(QStringLiteral("red bike")), QStringLiteral("red|bike"));
    EXPECT_EQ(KeywordWordList(QStringLiteral("  \"red\" -bike|2007  ")), QStringLiteral("red|bike|2007"));
    EXPECT_EQ(KeywordHighlightScript(QStringLiteral("LIB"), QStringLiteral("red bike")),
              QStringLiteral(
                  "LIB\r\ndoHighlight(document.body, \"yellow\", new RegExp(\"(\\\\W)(red|bike)(?=\\\\W)\", "
                  "\"gi\"), 2);"));
    // Only word characters pass into the script: quotes and parentheses cannot break out of it.
    EXPECT_EQ(KeywordWordList(QStringLiteral("\"); alert(1); (\"")), QStringLiteral("alert|1"));
    EXPECT_TRUE(KeywordHighlightScript(QStringLiteral("LIB"), QStringLiteral(" -- ")).isEmpty());
    EXPECT_EQ(GeneralVisitorScript(QStringLiteral("LIB")), QStringLiteral("LIB\r\nshowBigImages();"));
}

TEST(PreviewRules, CraigslistFlagAddressIsBuiltFromTheAdLinkOnly) {
    struct TCase {
        QString Link;
        int Code;
        QString Expected;
    };
    const QString domain = QStringLiteral("craigslist.org");
    const TCase cases[] = {
        {QStringLiteral("https://sfbay.craigslist.org/sfc/bik/d/red-bike/7712345678.html"), 15,
         QStringLiteral("https://sfbay.craigslist.org/flag/?flagCode=15&postingID=7712345678")},
        {QStringLiteral("http://newyork.craigslist.org/bik/5001.html"), 9,
         QStringLiteral("http://newyork.craigslist.org/flag/?flagCode=9&postingID=5001")},
        {QStringLiteral("http://craigslist.org/bik/5001.html"), 28,
         QStringLiteral("http://craigslist.org/flag/?flagCode=28&postingID=5001")},
        // The domain only in the query or path does not aim the request elsewhere: refused.
        {QStringLiteral("http://evil.example/x.craigslist.org/5001.html"), 16, QString()},
        {QStringLiteral("http://evil.example/5001.html?r=.craigslist.org"), 16, QString()},
        {QStringLiteral("http://notcraigslist.org/5001.html"), 16, QString()},
        {QStringLiteral("ftp://sfbay.craigslist.org/5001.html"), 16, QString()},
        {QStringLiteral("https://sfbay.craigslist.org/"), 15, QString()},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CraigslistFlagUrl(c.Link, c.Code, domain), c.Expected) << c.Link.toStdString();
    }
    // A local site with a port keeps it.
    EXPECT_EQ(CraigslistFlagUrl(QStringLiteral("http://bham.localhost:8080/bik/77.html"), 16,
                                QStringLiteral("localhost:8080")),
              QStringLiteral("http://bham.localhost:8080/flag/?flagCode=16&postingID=77"));
}
