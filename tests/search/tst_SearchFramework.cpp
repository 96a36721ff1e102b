// The pieces of the site-search framework that need no server: requests, links made absolute and
// the default RSS parse.
#include "uBaseSiteSearch.h"

#include <gtest/gtest.h>

// A fresh link holds only its base, so the page form and the full form equal it, the indexes and
// the distance start at -1, the page to display at 1, and expanded locations are on. The steps
// below show that setting a form leaves the forms above it alone, while the forms below it follow
// it.
TEST(SearchFramework, SettingALinkPartSetsTheMoreSpecificParts) {
    TSearchLink link(QStringLiteral("http://h/search?q=a"));
    EXPECT_EQ(link.LinkWithPage(), "http://h/search?q=a");
    EXPECT_EQ(link.FullLink(), "http://h/search?q=a");
    EXPECT_TRUE(link.ExpandedLocations());
    EXPECT_EQ(link.LocationIndex(), -1);
    EXPECT_EQ(link.CategoryIndex(), -1);
    EXPECT_EQ(link.Distance(), -1);
    EXPECT_EQ(link.PageToDisplay(), 1);

    // Setting the page form keeps the base as it was and carries down to the form with a random
    // part.
    link.SetLinkWithPage(QStringLiteral("http://h/search?q=a&s=100"));
    EXPECT_EQ(link.BaseLink(), "http://h/search?q=a");
    EXPECT_EQ(link.LinkWithPageAndRandom(), "http://h/search?q=a&s=100");
    // Setting the most specific form changes nothing above it: the page form still lacks the
    // random part.
    link.SetLinkWithPageAndRandom(QStringLiteral("http://h/search?q=a&s=100&r=7"));
    EXPECT_EQ(link.LinkWithPage(), "http://h/search?q=a&s=100");
    // Setting the base overwrites every form built on it, so the page form and the full form both
    // drop the page part set before.
    link.SetBaseLink(QStringLiteral("http://h/other"));
    EXPECT_EQ(link.LinkWithPage(), "http://h/other");
    EXPECT_EQ(link.FullLink(), "http://h/other");
}

// A link that has a scheme comes back unchanged. A scheme-relative link takes the request's
// scheme. Any other link is joined to the request's host and port. In the second case the joined
// link starts with plain http though the request was secure, while the scheme-relative cases keep
// the request's scheme.
TEST(SearchFramework, LinksAreMadeAbsoluteWithTheRequestsHost) {
    // Each case pairs the link as found with the page it was found on and the link expected back.
    struct TCase {
        const char* link;
        const char* base;
        const char* expected;
    } cases[] = {
        {"/abc/123.html", "http://newyork.example.org/search/sss?q=x",
         "http://newyork.example.org/abc/123.html"},
        {"/abc/123.html", "https://127.0.0.1:8080/s", "http://127.0.0.1:8080/abc/123.html"},
        {"abc.html", "http://h.example/s", "http://h.example/abc.html"},
        // Absolute links stay as they are, whatever their case.
        {"https://other.example/x", "http://h.example/s", "https://other.example/x"},
        {"HTTP://other.example/x", "http://h.example/s", "HTTP://other.example/x"},
        // A link that merely mentions a web address is still relative.
        {"/go?to=http://x.example/", "http://h.example/s", "http://h.example/go?to=http://x.example/"},
        // A scheme-relative link takes the request's scheme.
        {"//img.example/1.jpg", "https://h.example/s", "https://img.example/1.jpg"},
        {"//img.example/1.jpg", "http://h.example/s", "http://img.example/1.jpg"},
    };
    // The streamed text names the failing pair, because EXPECT_EQ alone would show only the two
    // results.
    for (const TCase& c : cases) {
        EXPECT_EQ(
            TBaseSearchThread::MakeAbsoluteLink(QString::fromLatin1(c.link), QString::fromLatin1(c.base)),
            QString::fromLatin1(c.expected))
            << c.link << " from " << c.base;
    }
}

// What a search keeps of an ad's link, on the search thread and for a campaign file's results alike:
// the link made absolute as above, and nothing where that names no web page, read as a browser reads
// it (tabs and line breaks in a link are no part of it).
TEST(SearchFramework, OnlyLinksThatNameAWebPageAreKept) {
    // One plain page with a query and one secure page. The query never appears in a kept link, and
    // the secure page serves only to show a scheme-relative link taking its scheme.
    const QString page = QStringLiteral("http://h.example/s?q=1");
    const QString securePage = QStringLiteral("https://h.example/s");
    // The cases show that tabs and line breaks are removed from anywhere in a link before its
    // scheme is judged. So a tab inside a web scheme still gives a web page, while the same inside
    // a script scheme still gives a script and is left out. Blanks and control characters are
    // trimmed only at the ends, so a control character inside a path survives. A path with no page
    // host gives nothing, since there is no host to join it to.
    struct TCase {
        const char* Name;
        QString Link;
        QString Page;
        QString Kept; // empty: left out
    } cases[] = {
        {"a path", QStringLiteral("/abc.html"), page, QStringLiteral("http://h.example/abc.html")},
        {"a path without its first slash", QStringLiteral("abc.html"), page,
         QStringLiteral("http://h.example/abc.html")},
        {"scheme-relative", QStringLiteral("//img.example/1.jpg"), securePage,
         QStringLiteral("https://img.example/1.jpg")},
        {"scheme-relative, a one-letter host", QStringLiteral("//i/1.jpg"), page,
         QStringLiteral("http://i/1.jpg")},
        {"scheme-relative without a host", QStringLiteral("//"), page, QString()},
        {"a secure page in capitals", QStringLiteral("HTTPS://ok.example/x"), page,
         QStringLiteral("HTTPS://ok.example/x")},
        {"a tab in the scheme", QStringLiteral("java\tscript:alert(1)"), page, QString()},
        {"line breaks in the scheme", QStringLiteral("JAVA\r\nSCRIPT:alert(1)"), page, QString()},
        {"a control character before the scheme", QStringLiteral("\x01javascript:alert(1)"), page, QString()},
        {"script after blanks", QStringLiteral("  javascript:alert(1)"), page, QString()},
        {"a tab in a web page's scheme", QStringLiteral("ht\ttps://ok.example/x"), page,
         QStringLiteral("https://ok.example/x")},
        {"a line break in a path", QStringLiteral("/a\nb.html"), page,
         QStringLiteral("http://h.example/ab.html")},
        {"a Windows share", QStringLiteral("\\\\host\\share\\x"), page,
         QStringLiteral("http://h.example/\\\\host\\share\\x")},
        {"a mail address", QStringLiteral("mailto:a@h.example"), page, QString()},
        {"a local file", QStringLiteral("file:///etc/passwd"), page, QString()},
        {"no host", QStringLiteral("http:///x"), page, QString()},
        {"no slashes", QStringLiteral("https:x"), page, QString()},
        {"only a user and a port", QStringLiteral("http://user@:80/x"), page, QString()},
        {"a host with a user and a port", QStringLiteral("http://user@h.example:80/x"), page,
         QStringLiteral("http://user@h.example:80/x")},
        {"no link", QString(), page, QString()},
        {"only blanks", QStringLiteral("   "), page, QString()},
        {"a path from a page without a host", QStringLiteral("/abc.html"), QString(), QString()},
        // Control characters (C0 and DEL) at either end are no part of a link, as blanks are not.
        {"a NUL before a web page", QChar(0) + QStringLiteral("http://ok.example/x"), page,
         QStringLiteral("http://ok.example/x")},
        {"control characters and blanks before a web page", QStringLiteral("\x01\x1f  http://ok.example/x"),
         page, QStringLiteral("http://ok.example/x")},
        {"DEL and a control character after a web page", QStringLiteral("http://ok.example/x\x7f\x1f"), page,
         QStringLiteral("http://ok.example/x")},
        {"the last control character and DEL around a path", QStringLiteral("\x1f/abc.html\x7f"), page,
         QStringLiteral("http://h.example/abc.html")},
        {"the characters next to the controls stay", QStringLiteral("!~/x~"), page,
         QStringLiteral("http://h.example/!~/x~")},
        {"a NUL before a script", QChar(0) + QStringLiteral("javascript:alert(1)"), page, QString()},
        {"DEL before a script", QStringLiteral("\x7fjavascript:alert(1)"), page, QString()},
        {"nothing but control characters", QChar(0) + QStringLiteral("\x01\x7f"), page, QString()},
        {"a control character inside a path stays", QStringLiteral("/a\x01z.html"), page,
         QStringLiteral("http://h.example/a\x01z.html")},
    };
    // Both sides go through std::string so that a failure prints the two links as text, with the
    // case's name after them.
    for (const TCase& c : cases) {
        EXPECT_EQ(TBaseSearchThread::KeptResultLink(c.Link, c.Page).toStdString(), c.Kept.toStdString())
            << c.Name;
    }
}

namespace {
// Keeps the parts of each report that the checks below read; the callback drops the other
// parameters it receives.
struct TReported {
    QString date;
    QString name;
    QString link;
    // Is -1 where the title carries no amount, as the third item shows.
    double price;
    bool hasImage;
    QString description;
};

// Reports what the base RSS parse finds, with a hook that marks each title.
class TRssParser : public TBaseResultsParser {
public:
    // Counts the hook's runs. With three items and one of them undated, the count of 2 shows that
    // the hook runs only for items that are reported.
    int HookCalls = 0;
    // Gets the parsed fields by reference before they are reported. The mark appended to the title
    // here therefore reaches the name that the callback receives.
    void ResultParsedHook(QString&, QString& aTitle, QString&, QString&, bool&, QDateTime&, QString&,
                          QString&, QString&, QString&) override {
        ++HookCalls;
        aTitle += QStringLiteral(" [seen]");
    }
};
} // namespace

// The document holds a dated item with a CDATA title, an entity, an amount and an image in its
// description; an item with no date; and an item written in capitals with a relative link. Only
// the first and third are reported.
TEST(SearchFramework, DefaultRssParseReportsEachDatedItem) {
    TRssParser parser;
    std::vector<TReported> reported;
    parser.SetOnResultParsed([&](const QString& aDate, const QString& aName, const QString& aLink,
                                 double aPrice, bool aHasImage, const QDateTime&, const QString& aDescription,
                                 const QString&, const QString&, const QString&, const IEntryPropertiesPtr&) {
        reported.push_back({aDate, aName, aLink, aPrice, aHasImage, aDescription});
        // The first report is accepted and the second is refused for its date, which sets the two
        // counters checked below to 1 each.
        return reported.size() == 1 ? pprAdded : pprDiscardedDateRangeGeneral;
    });
    parser.SetHTML(QStringLiteral(
        "<rss><channel>\n"
        "<item>\n <title><![CDATA[Honda &amp; Civic - $1,500 ]]></title>\n"
        " <link>http://h.example/1.html</link>\n <pubDate>Sat, 12 Dec 2026 08:00:00 GMT</pubDate>\n"
        " <description><![CDATA[<p>Runs <img class=\"t\" src=\"http://i.example/1.jpg\"> "
        "well</p>]]></description>\n"
        "</item>\n"
        "<item><title>No date here $5</title><link>http://h.example/2.html</link></item>\n"
        "<ITEM><TITLE>Chair</TITLE><LINK>/3.html</LINK><PUBDATE>Mon, 3 Jan 2027 10:00:00 "
        "GMT</PUBDATE></ITEM>\n"
        "</channel></rss>"));
    // Parse counts the items reported, whatever the callback answered: 2 here, though only one was
    // added.
    EXPECT_EQ(parser.Parse(), 2);
    EXPECT_EQ(parser.HookCalls, 2);
    ASSERT_EQ(reported.size(), 2u);
    // The date is given as month and day only, without year or time.
    EXPECT_EQ(reported[0].date, "Dec 12");
    // Inside CDATA the entity is still decoded and the trailing blank is trimmed, so the hook's
    // mark follows the amount with a single blank.
    EXPECT_EQ(reported[0].name, "Honda & Civic - $1,500 [seen]");
    EXPECT_EQ(reported[0].link, "http://h.example/1.html");
    // The amount is read from the title, with its thousands comma ignored.
    EXPECT_DOUBLE_EQ(reported[0].price, 1500);
    // The img tag inside the description is what counts as an image.
    EXPECT_TRUE(reported[0].hasImage);
    EXPECT_EQ(reported[1].date, "Jan 3");
    // The relative link is reported as written, since this parse does not make links absolute.
    EXPECT_EQ(reported[1].link, "/3.html");
    EXPECT_DOUBLE_EQ(reported[1].price, -1);
    EXPECT_FALSE(reported[1].hasImage);
    // The answers are counted for the search thread's sums.
    EXPECT_EQ(parser.ResultsReallyAdded(), 1);
    EXPECT_EQ(parser.DiscardedResultsDueToDateRange(), 1);
    // ResetCounters zeroes the counters; the check below shows the added count going back to 0.
    parser.ResetCounters();
    EXPECT_EQ(parser.ResultsReallyAdded(), 0);

    // An empty document yields no reports.
    parser.SetHTML(QString());
    EXPECT_EQ(parser.Parse(), 0);
}

// Eight items are given, three of them with non-web schemes. Those three are never reported, so
// Parse returns 5. Scheme-relative and relative links pass through as written.
TEST(SearchFramework, RssLinksAreXmlTextAndOnlyWebLinksAreKept) {
    TBaseResultsParser parser;
    QStringList links;
    parser.SetOnResultParsed([&](const QString&, const QString&, const QString& aLink, double, bool,
                                 const QDateTime&, const QString&, const QString&, const QString&,
                                 const QString&, const IEntryPropertiesPtr&) {
        links << aLink;
        return pprAdded;
    });
    // Every item gets a title and a date, so its link alone decides whether it is reported.
    const auto item = [](const QString& aLink) {
        return QStringLiteral("<item><title>t</title><link>") + aLink +
               QStringLiteral("</link><pubDate>1 Jan x</pubDate></item>");
    };
    parser.SetHTML(item(QStringLiteral("http://h.example/a?x=1&amp;y=2")) +
                   item(QStringLiteral("<![CDATA[http://h.example/b?x=1&amp;y=2]]>")) +
                   item(QStringLiteral("javascript:alert(1)")) + item(QStringLiteral("//h.example/c")) +
                   item(QStringLiteral("HTTPS://h.example/d")) + item(QStringLiteral("mailto:a@h.example")) +
                   item(QStringLiteral("file:///etc/passwd")) + item(QStringLiteral("/e.html")));
    EXPECT_EQ(parser.Parse(), 5);
    // The entity is decoded in plain link text but stays literal inside CDATA, as XML reads each.
    EXPECT_EQ(links, QStringList({"http://h.example/a?x=1&y=2", "http://h.example/b?x=1&amp;y=2",
                                  "//h.example/c", "HTTPS://h.example/d", "/e.html"}));
}

// An exception thrown from the callback ends the parse without leaving Parse.
TEST(SearchFramework, RssParseStopsQuietlyWhenTheCallbackFails) {
    TBaseResultsParser parser;
    int calls = 0;
    parser.SetOnResultParsed([&](const QString&, const QString&, const QString&, double, bool,
                                 const QDateTime&, const QString&, const QString&, const QString&,
                                 const QString&, const IEntryPropertiesPtr&) -> TProcessPostResult {
        if (++calls == 2) {
            throw Exception(QStringLiteral("the search failed"));
        }
        return pprAdded;
    });
    parser.SetHTML(QStringLiteral("<item><title>a</title><pubDate>1 Jan x</pubDate></item>"
                                  "<item><title>b</title><pubDate>2 Jan x</pubDate></item>"
                                  "<item><title>c</title><pubDate>3 Jan x</pubDate></item>"));
    // Only the first report counts: the second throws, and the third item adds nothing to the
    // count.
    EXPECT_EQ(parser.Parse(), 1);
}
