// The Craigslist results parser over fixture pages: result pages, category index pages and feeds,
// what each row gives, how the search's answers are counted, and pages it cannot use.
#include "CraigslistTestSupport.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <time.h>
#include <vector>

namespace {

using TProps = QMap<QString, QString>;

// Picture URLs in the result pages are expected to resolve under this prefix.
const QString kImages = QStringLiteral("http://images.craigslist.org/");

} // namespace

// Parse returns how many rows were found. Each ExpectAd gives the date, title, link, price, a
// flag, a description, a picture URL and the extra properties. In these fixtures the flag is true
// exactly where a picture URL is expected.
TEST(CraigslistParser, ResultPageRowsGiveDatesTitlesPricesPlacesAndPictures) {
    TRecordingParser parser;
    EXPECT_EQ(parser.Parse(QStringLiteral("results.html")), 3);
    ASSERT_EQ(parser.Ads().size(), 3u);
    // Nearby-area rows after "LOCAL results found." and the footer's row are not results.
    ExpectAd(parser.Ads()[0], {"Jan 5", "Sunny studio & terrace - $1,850.50", "/brk/apa/5001.html", 1850.5,
                               true, "", kImages + "00a0a_kitchen1_300x300.jpg",
                               TProps{{"specific_location", "Park Slope & Gowanus"},
                                      {"specific_category", "apts by owner"},
                                      {"latitude", "40.678200"},
                                      {"longitude", "-73.944200"}}});
    // No price of its own: read from the title; zero coordinates are not kept.
    ExpectAd(parser.Ads()[1],
             {"Jan 4", "$950 leather couch, like new", "/brk/fuo/5002.html", 950, true, "",
              kImages + "00c0c_couchFront.jpg", TProps{{"specific_location", "Williamsburg"}}});
    // The price comes from "EUR 300" in the title, and the link keeps its "?lang=en" query.
    ExpectAd(parser.Ads()[2], {"Dec 31", "Road bike, carbon EUR 300 firm", "/brk/bik/5003.html?lang=en", 300,
                               false, "", "", TProps{{"specific_category", "bicycles - by owner"}}});
    // All three rows are counted as really added, and the page does not report running past the
    // last page.
    EXPECT_EQ(parser.Parser().ResultsReallyAdded(), 3);
    EXPECT_FALSE(parser.Parser().SearchLinkPagesOverflow());
}

// The rows end at the first of "LOCAL results found.", the floater and the footer: a row whose
// closing tag lies past that end is not a row of the page's own, nor is one after it; rows before
// it count, also when the end comes inside a row's text.
TEST(CraigslistParser, RowsEndAtTheFirstEndMarker) {
    // A minimal result row: a link of class "hdrlnk" inside a "row" paragraph, numbered by arg().
    const QString row =
        QStringLiteral("<p class=\"row\"><a href=\"/sss/%1.html\" class=\"hdrlnk\">Ad %1</a></p>");
    // A result range is needed before any row is read; without one a page yields nothing, as the
    // category-index test shows in search mode.
    const QString range =
        QStringLiteral("<span class=\"rangeFrom\">1</span><span class=\"rangeTo\">9</span>");
    struct TCase {
        const char* Name;
        QString Page;
        QStringList Titles;
    };
    const std::vector<TCase> cases = {
        {"no end marker", range + row.arg(1) + row.arg(2), {"Ad 1", "Ad 2"}},
        {"a row after the footer", range + row.arg(1) + QStringLiteral("<footer>") + row.arg(2), {"Ad 1"}},
        {"the footer inside a row",
         range + row.arg(1) +
             QStringLiteral("<p class=\"row\"><a href=\"/sss/2.html\" "
                            "class=\"hdrlnk\">Ad 2 <footer></a></p>") +
             row.arg(3),
         {"Ad 1"}},
        {"the floater right after the range",
         range + QStringLiteral("<div class=\"x\" id=\"floater\">") + row.arg(1),
         {}},
        {"a nearby row after the count of local ones",
         range + row.arg(1) + QStringLiteral("Few LOCAL results found. Here are some") + row.arg(2),
         {"Ad 1"}},
    };
    for (const TCase& c : cases) {
        TRecordingParser parser;
        // The count returned is the number of rows kept, so it must match the expected titles.
        EXPECT_EQ(parser.ParseText(c.Page, QStringLiteral("http://x.example.org/search/sss")),
                  c.Titles.size())
            << c.Name;
        QStringList titles;
        for (const auto& ad : parser.Ads()) {
            titles << ad.Title;
        }
        EXPECT_EQ(titles, c.Titles) << c.Name;
    }
}

// A title with no price field gives one from "$" or "EUR", with or without a blank, with thousands
// commas and decimals; with no number after the sign, the price is -1.
TEST(CraigslistParser, PricesFromTitles) {
    struct TCase {
        const char* Title;
        double Price;
    };
    const TCase cases[] = {
        {"$1,200 sofa", 1200},    {"sofa - $12.99 each", 12.99}, {"sofa $ 75 obo", 75}, {"EUR300 sofa", 300},
        {"sofa EUR 2,500", 2500}, {"A?45 kettle", 45},           {"sofa for free", -1}, {"$", -1},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Title);
        TRecordingParser parser;
        // A one-row page with the title put into the row's link text.
        const QString page =
            QStringLiteral("<span class=\"rangeFrom\">1</span><span class=\"rangeTo\">1</span>"
                           "<p class=\"row\"><a href=\"/sss/1.html\" class=\"hdrlnk\">%1</a></p>")
                .arg(QString::fromUtf8(item.Title));
        EXPECT_EQ(parser.ParseText(page, QStringLiteral("http://x.example.org/search/sss")), 1);
        ASSERT_EQ(parser.Ads().size(), 1u);
        EXPECT_DOUBLE_EQ(parser.Ads()[0].Price, item.Price);
        // The title is kept whole, price text included.
        EXPECT_EQ(parser.Ads()[0].Title, QString::fromUtf8(item.Title));
    }
}

// Answers queued for the rows decide the counts. Each row counts as found unless it was discarded
// as outside the latest days. A general date-range discard counts both as found and as a
// date-range discard. The other discards count as other.
TEST(CraigslistParser, AnswersAreCountedAndOutsideLatestDaysDoNotCountAsFound) {
    struct TCase {
        std::deque<TProcessPostResult> Answers;
        int Found;
        int Added;
        int DateRange;
        int Other;
    };
    const TCase cases[] = {
        {{pprAdded, pprDiscardedNotInLatestDates, pprDiscardedAlreadyExists}, 2, 1, 1, 1},
        {{pprDiscardedNotInLatestDates, pprDiscardedNotInLatestDates, pprDiscardedNotInLatestDates},
         0,
         0,
         3,
         0},
        {{pprDiscardedDateRangeGeneral, pprDiscardedIdenticalTitle, pprDiscardedDeletedByUser}, 3, 0, 1, 2},
    };
    for (const TCase& item : cases) {
        TRecordingParser parser;
        parser.Answers() = item.Answers;
        EXPECT_EQ(parser.Parse(QStringLiteral("results.html")), item.Found);
        EXPECT_EQ(parser.Parser().ResultsReallyAdded(), item.Added);
        EXPECT_EQ(parser.Parser().DiscardedResultsDueToDateRange(), item.DateRange);
        EXPECT_EQ(parser.Parser().DiscardedResultsOther(), item.Other);
    }
}

TEST(CraigslistParser, NonAsciiTextBeforeTheRowsLosesNothing) {
    // Multi-byte text before the rows must not shift where rows are read, so both rows keep their
    // full text.
    TRecordingParser parser;
    EXPECT_EQ(parser.Parse(QStringLiteral("results-non-ascii.html")), 2);
    ASSERT_EQ(parser.Ads().size(), 2u);
    ExpectAd(parser.Ads()[0],
             {"Feb 9", "Café table — solid oak, naïve design - € 120", "/mnh/fuo/6001.html", 120, false, "",
              "", TProps{{"specific_location", "Zürich Straße"}, {"specific_category", "möbel"}}});
    ExpectAd(parser.Ads()[1],
             {"Feb 8", "日本の自転車 🚲 $75", "/mnh/bik/6002.html", 75, false, "", "", TProps{}});
}

// In index mode, a row takes the date of the day heading it is listed under, not its own time.
TEST(CraigslistParser, CategoryIndexRowsTakeTheirDayHeadingsDate) {
    TRecordingParser parser;
    EXPECT_EQ(
        parser.Parse(QStringLiteral("category-index.html"), QStringLiteral("http://x.example.org/bik"), true),
        3);
    ASSERT_EQ(parser.Ads().size(), 3u);
    // The row's own time says Jan 4, but it is listed under Jan 5.
    ExpectAd(parser.Ads()[0],
             {"Jan 5", "Steel frame touring bike - $400", "/bik/8001.html", 400, true, "",
              kImages + "00d0d_frame_300x300.jpg", TProps{{"specific_location", "Astoria"}}});
    // A row with no time element still takes the heading's date, and with no price it gets -1.
    ExpectAd(parser.Ads()[1],
             {"Jan 5", "Kids bike, no time element here", "/bik/8002.html", -1, false, "", "", {}});
    // The heading that ends one day starts the next.
    ExpectAd(parser.Ads()[2],
             {"Jan 4", "$2,499.99 electric cargo bike", "/bik/8003.html", 2499.99, false, "", "", {}});

    // Outside category-index mode the same page has no result range.
    TRecordingParser searchMode;
    // Without the index flag and URL, the page has no result range, so nothing is found.
    EXPECT_EQ(searchMode.Parse(QStringLiteral("category-index.html")), 0);
    EXPECT_TRUE(searchMode.Ads().empty());
}

// A normal result page read in index mode still gives its three rows.
TEST(CraigslistParser, CategoryIndexModeFallsBackToResultPages) {
    TRecordingParser parser;
    EXPECT_EQ(parser.Parse(QStringLiteral("results.html"), QStringLiteral("http://x.example.org/bik"), true),
              3);
    EXPECT_EQ(parser.Ads().size(), 3u);
}

// SetGMTOffset is a whole number of hours subtracted from UTC. Offset 5 turns 04:30 on Jan 6 into
// 23:30 on Jan 5. Offset -10 turns 22:15 on Feb 28 into 08:15 on Mar 1.
TEST(CraigslistParser, FeedItemsInStandardLocalTime) {
    const QString feedUrl = QStringLiteral("http://newyork.craigslist.org/search/bik?sort=date&format=rss");
    struct TCase {
        int GMTOffset;
        const char* FirstDate;
        const char* SecondDate;
    };
    // 2014-01-05T23:30:00-05:00 is 04:30 on Jan 6 in UTC; 2014-03-01T00:15:00+02:00 is 22:15 on Feb 28.
    const TCase cases[] = {{0, "Jan 6", "Feb 28"}, {5, "Jan 5", "Feb 28"}, {-10, "Jan 6", "Mar 1"}};
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.GMTOffset);
        TRecordingParser parser;
        parser.Parser().SetGMTOffset(item.GMTOffset);
        // Items dated with "Z" or on a day that does not exist are left out.
        EXPECT_EQ(parser.Parse(QStringLiteral("feed.rss"), feedUrl), 2);
        ASSERT_EQ(parser.Ads().size(), 2u);
        // The feed's description and picture are kept, and the price is read from the title.
        ExpectAd(parser.Ads()[0], {item.FirstDate,
                                   "Vintage racer $1,250.75 (Brooklyn) - 1250.75",
                                   "http://newyork.craigslist.org/brk/bik/9001.html",
                                   1250.75,
                                   true,
                                   "Lugged steel & original parts.",
                                   "http://images.craigslist.org/00f0f_racer_300x300.jpg",
                                   {}});
        ExpectAd(parser.Ads()[1], {item.SecondDate,
                                   "Free bike lock",
                                   "http://newyork.craigslist.org/que/bik/9002.html?a=1&b=2",
                                   -1,
                                   false,
                                   "",
                                   "",
                                   {}});
    }
}

// A feed served for a URL without "format=rss" is read as a result page and yields nothing.
TEST(CraigslistParser, OnlyAFeedAddressIsReadAsAFeed) {
    TRecordingParser parser;
    EXPECT_EQ(
        parser.Parse(QStringLiteral("feed.rss"), QStringLiteral("http://x.example.org/search/bik?s=100")), 0);
    EXPECT_TRUE(parser.Ads().empty());
}

// Empty, past-the-end, malformed and mismatched pages give no rows. Only the page past the last
// one also stops further pages.
TEST(CraigslistParser, PagesWithoutResultsReportNothing) {
    struct TCase {
        const char* Fixture;
        const char* URL;
        bool Overflow;
    };
    const TCase cases[] = {
        {"no-results.html", "http://x.example.org/search/apa?sort=date", false},
        // A page past the last one repeats the end of the range: nothing, and no further pages.
        {"past-last-page.html", "http://x.example.org/search/apa?s=100&sort=date", true},
        {"malformed.html", "http://x.example.org/search/apa?sort=date", false},
        {"malformed.rss", "http://x.example.org/search/apa?sort=date&format=rss", false},
        {"feed.rss", "http://x.example.org/search/apa?sort=date", false},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Fixture);
        TRecordingParser parser;
        EXPECT_EQ(parser.Parse(QString::fromUtf8(item.Fixture), QString::fromUtf8(item.URL)), 0);
        EXPECT_TRUE(parser.Ads().empty());
        EXPECT_EQ(parser.Parser().SearchLinkPagesOverflow(), item.Overflow);
    }
    // Empty text is handled as a page with no results.
    TRecordingParser empty;
    EXPECT_EQ(empty.ParseText(QString(), QStringLiteral("http://x.example.org/search/apa")), 0);
}

// An exception raised for one row skips only that row. The remaining rows are still offered, and
// only successful ones count as added.
TEST(CraigslistParser, ARowTheSearchRefusesWithAnErrorIsSkippedAlone) {
    TRecordingParser parser;
    int calls = 0;
    // The search raises for an ad whose day cannot be encoded; the rows after it are still read.
    parser.Parser().SetOnResultParsed([&calls](const QString&, const QString&, const QString&, double, bool,
                                               const QDateTime&, const QString&, const QString&,
                                               const QString&, const QString&, const IEntryPropertiesPtr&) {
        // Only the first call raises; the other two return "added".
        if (++calls == 1) {
            throw Exception(QStringLiteral("impossible day"));
        }
        return pprAdded;
    });
    // Two rows found and added out of three offered, with the callback called once per row.
    EXPECT_EQ(parser.Parse(QStringLiteral("results.html")), 2);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(parser.Parser().ResultsReallyAdded(), 2);
}

// MachineGMTOffset gives the machine's standard-time offset in whole hours, positive west of UTC,
// ignoring daylight saving.
TEST(CraigslistParser, MachineBiasInWholeStandardHours) {
    struct TCase {
        const char* Zone;
        int Hours;
    };
    // New York is 5 hours west in standard time, summer or winter; India's 5:30 east truncates to -5.
    const TCase cases[] = {{"America/New_York", 5}, {"Asia/Kolkata", -5}, {"UTC", 0}};
    // TZ is saved so it can be restored after the loop; tzset is called after each change so the C
    // library rereads it.
    const QByteArray saved = qgetenv("TZ");
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Zone);
        qputenv("TZ", item.Zone);
        tzset();
        EXPECT_EQ(TCraigSiteResultsParser::MachineGMTOffset(), item.Hours);
    }
    // An unset TZ is unset again rather than set to an empty value.
    if (saved.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", saved);
    }
    // Rereads the restored zone so later tests see the machine's own time.
    tzset();
}
