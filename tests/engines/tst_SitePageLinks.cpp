// The one rule by which a link of a result page is made absolute: the parsers that make their links
// absolute (SitePageLink) and the search thread, which does it for the links the other parsers report
// as the page gives them, read every link alike; and which links name a web page at all.
#include "EngineTestWorld.h"
#include "uBaseSiteSearch.h"
#include "uEngineLinks.h"

#include <gtest/gtest.h>

namespace {

TEST(SitePageLinks, OneRuleForEveryEngineAndTheSearchThread) {
    struct TCase {
        TSiteSearchEnum Site;
        const char* Href;
        const char* Page; // the result page the link is on, on the site's host
        const char* Expected;
        bool WebPage; // whether the link is kept
    };
    const TCase cases[] = {
        // A path is put after the site's host, with a "/" between them only where it has none.
        {ssBoattrader, "/boat/x-1001/", "http://www.boattrader.com/search-results/Zip-62701",
         "http://www.boattrader.com/boat/x-1001/", true},
        {ssTabbyTracker, "lost-cat-detail.php?id=77", "http://www.tabbytracker.com/lost-cats.php?",
         "http://www.tabbytracker.com/lost-cat-detail.php?id=77", true},
        {ssLostPetAtlas, "/go?to=http://x.example/",
         "http://www.lostpetatlas.com/?city=", "http://www.lostpetatlas.com/go?to=http://x.example/", true},
        {ssFidoFinder, "  /lost-dog-detail.php?id=9 ", "http://www.fidofinder.com/lost-dogs.php?",
         "http://www.fidofinder.com/lost-dog-detail.php?id=9", true},
        // An absolute link is kept whatever its case, never glued behind the host.
        {ssBoattrader, "https://www.boats.example/boat/x/", "http://www.boattrader.com/search-results/",
         "https://www.boats.example/boat/x/", true},
        {ssBoatsCom, "HTTP://www.boats.example/boat/x/", "http://www.boats.com/boats/search/",
         "HTTP://www.boats.example/boat/x/", true},
        // A scheme-relative link takes the scheme of the page it came from.
        {ssBoatsCom, "//cdn.example/boat/1/", "https://www.boats.com/boats/search/",
         "https://cdn.example/boat/1/", true},
        {ssClassifiedAds, "//www.classifiedads.com/bicycles/9001", "http://www.classifiedads.com/search.rss?",
         "http://www.classifiedads.com/bicycles/9001", true},
        // Links of other schemes are left as they are, to be turned away.
        {ssFidoFinder, "javascript:open('/lost-dog-detail.php?id=9')",
         "http://www.fidofinder.com/lost-dogs.php?", "javascript:open('/lost-dog-detail.php?id=9')", false},
        {ssLostPetAtlas, " JavaScript:void(0)", "http://www.lostpetatlas.com/?city=", "JavaScript:void(0)",
         false},
        {ssTabbyTracker, "file:///etc/passwd", "http://www.tabbytracker.com/lost-cats.php?",
         "file:///etc/passwd", false},
        {ssBoattrader, "mailto:seller@example.org", "http://www.boattrader.com/search-results/",
         "mailto:seller@example.org", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Href);
        const QString href = QString::fromLatin1(c.Href);
        const QString page = QString::fromLatin1(c.Page);
        const QString link = SitePageLink(c.Site, href, page);
        EXPECT_EQ(link.toStdString(), c.Expected);
        // The search thread, asked with the site's own page, reads the link the same way.
        EXPECT_EQ(TBaseSearchThread::MakeAbsoluteLink(href, page).toStdString(), link.toStdString());
        EXPECT_EQ(TBaseResultsParser::IsWebLink(link), c.WebPage);
    }
}

} // namespace
