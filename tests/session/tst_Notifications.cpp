// The texts of a new-results notice: the digest table with its escaping, limits and marks, the SMS
// text and the mail around the table.
#include "NotificationTestSupport.h"
#include "uAlert.h"
#include "uFilter.h"
#include "uNotifications.h"

#include <gtest/gtest.h>

using notifytest::MarkedLinks;
using notifytest::Report;
using notifytest::ReportMany;
using searchtest::TWorld;

namespace {
// Picture URL passed to every digest call. When thumbnails are on, the first test expects it as
// the img src of a result that has no picture of its own.
const QString kPlaceholder = QStringLiteral("https://pictures.example/empty.png");

// Gathers the links of the taken entries in their order, so a test can check which results a
// digest took, and in what order, with one list comparison.
QStringList Links(const std::vector<IEntryPtr>& aEntries) {
    QStringList links;
    for (const IEntryPtr& entry : aEntries) {
        links << entry->GetLink();
    }
    return links;
}
} // namespace

// Checks the whole table text. Captions and attribute values are HTML-escaped, an empty date gives
// an empty cell, a zero price prints as "-", and a result without a picture gets kPlaceholder.
TEST(NewResultsDigest, RowsEscapeTextAndAttributesAndFillTheBlanks) {
    TWorld world(false);
    world.fMakeAlert = AlertFactory();
    world.RebuildServices();
    const TSearchPtr search = notifytest::NewSearch(world, QStringLiteral("Cars"));
    // A link whose quote would end the href and add a script to the user's mail.
    const QString evil = QStringLiteral("http://h.example/ad/1.html?a=1&b=\"><script>alert(1)</script>");
    // First result: a caption with angle brackets and an ampersand, a price with a fraction, and a
    // picture URL with quotes and an ampersand. pprAdded is the outcome expected for a new result.
    ASSERT_EQ(Report(*search, QStringLiteral("Civic <LX> & more"), evil, 1500.5,
                     QStringLiteral("http://img.example/1.jpg?w=\"1\"&h=2")),
              pprAdded);
    // Second result has price 0 and two empty strings. Its expected row shows the placeholder
    // picture, an empty date cell and "-" for the price.
    ASSERT_EQ(Report(*search, QStringLiteral("Free bike"), QStringLiteral("http://h.example/ad/2.html"), 0,
                     QString(), QString()),
              pprAdded);

    // Limit 0 takes every marked result, and true asks for the picture column.
    const TNewResultsDigest digest = MakeNewResultsDigest(*search, 0, true, kPlaceholder);
    // The location and category cells close every row. Both results share them, so the expected
    // text appends this piece once per row.
    const QString place = QStringLiteral("<td>New York City - New York - united states</td>\r\n"
                                         "<td>cars+trucks - for sale/wanted</td>\r\n</tr>\r\n");
    // In the href, &, ", < and > all become entities, so the quote cannot end the attribute early.
    const QString escapedHref = QStringLiteral(
        "http://h.example/ad/1.html?a=1&amp;b=&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;");
    // The grey link line under the caption is element text: &, < and > are escaped there, but the
    // quote stays literal, unlike in the href.
    const QString expected =
        QStringLiteral(
            "<table cellpadding=\"5px;\"><tr><th style=\"text-align: center;\">Image</th><th>Date</th>"
            "<th>Caption</th><th>Price</th><th>Location</th><th>Category</th></tr>"
            "<tr>\r\n"
            "<td style=\"text-align: center;\"><a href=\"") +
        escapedHref +
        QStringLiteral("\"><img src=\"http://img.example/1.jpg?w=&quot;1&quot;&amp;h=2\" /></a></td>\r\n"
                       "<td>Jun 14</td>\r\n"
                       "<td><div><a href=\"") +
        escapedHref +
        QStringLiteral(
            "\">Civic &lt;LX&gt; &amp; more</a></div>"
            "<div style=\"font-size: 80%; font-style: italic;\">"
            "http://h.example/ad/1.html?a=1&amp;b=\"&gt;&lt;script&gt;alert(1)&lt;/script&gt;</div></td>\r\n"
            "<td>1500.5</td>\r\n") +
        place +
        QStringLiteral(
            "<tr>\r\n"
            "<td style=\"text-align: center;\"><a href=\"http://h.example/ad/2.html\"><img "
            "src=\"https://pictures.example/empty.png\" /></a></td>\r\n"
            "<td></td>\r\n"
            "<td><div><a href=\"http://h.example/ad/2.html\">Free bike</a></div>"
            "<div style=\"font-size: 80%; font-style: italic;\">http://h.example/ad/2.html</div></td>\r\n"
            "<td>-</td>\r\n") +
        place + QStringLiteral("</table>");
    EXPECT_EQ(digest.Table.toStdString(), expected.toStdString());
    // Count is the number of results that qualified, and Taken holds those written to the table.
    // Taking them clears their marks, so nothing stays marked.
    EXPECT_EQ(digest.Count, 2);
    EXPECT_EQ(digest.Taken.size(), 2u);
    EXPECT_TRUE(MarkedLinks(*search).isEmpty());

    // Without thumbnails there is no picture column at all.
    Report(*search, QStringLiteral("Sedan"), QStringLiteral("http://h.example/ad/3.html"), 1e6,
           QStringLiteral("http://img.example/3.jpg"));
    // Only "Sedan" is still marked, so this table holds one row, without the Image column.
    const QString plain = MakeNewResultsDigest(*search, 0, false, kPlaceholder).Table;
    EXPECT_TRUE(
        plain.startsWith(QStringLiteral("<table cellpadding=\"5px;\"><tr><th>Date</th><th>Caption</th>")));
    EXPECT_FALSE(plain.contains(QStringLiteral("<img")));
    EXPECT_FALSE(plain.contains(QStringLiteral("Image")));
    // Large prices are written whole, with no exponent and no grouping.
    EXPECT_TRUE(plain.contains(QStringLiteral("<td>1000000</td>")));
}

TEST(NewResultsDigest, LimitTakesTheFirstMarkedResultsThatPassTheFilter) {
    TWorld world(false);
    world.fMakeAlert = AlertFactory();
    world.RebuildServices();
    const TSearchPtr search = notifytest::NewSearch(world, QStringLiteral("Cars"));
    // ReportMany numbers links from 1, as in car/1.html … car/5.html, which the expected lists
    // below rely on.
    ReportMany(*search, QStringLiteral("car"), 5);
    ReportMany(*search, QStringLiteral("hatchback"), 2);
    // Mailed before: not marked any more.
    search->GetResultByLink(QStringLiteral("http://h.example/car/2.html"))->SetIncludeInEmailDigest(false);
    // The user's filter hides the hatchbacks: they are neither counted nor taken, and keep their marks.
    TFilterQuery& query = search->Filter().TempQuery();
    // A caption filter with NOT: results whose caption matches "hatchback" are hidden.
    // PostTempQuery makes the temporary query take effect.
    query.SetFilterBy(fbCaption);
    query.SetIsNOT(true);
    query.SetText(QStringLiteral("hatchback"));
    search->Filter().PostTempQuery(true);

    // Visible marked cars are 1, 3, 4 and 5, so Count is 4. A limit of 2 takes the first two in
    // order (1 and 3) and unmarks only those; 4 and 5 stay marked beside the hidden hatchbacks.
    const TNewResultsDigest first = MakeNewResultsDigest(*search, 2, false, kPlaceholder);
    EXPECT_EQ(first.Count, 4);
    EXPECT_EQ(Links(first.Taken), (QStringList{QStringLiteral("http://h.example/car/1.html"),
                                               QStringLiteral("http://h.example/car/3.html")}));
    // Only data rows open with "<tr>\r\n". The header row starts "<tr><th", so this counts taken
    // rows.
    EXPECT_EQ(first.Table.count(QStringLiteral("<tr>\r\n")), 2);
    EXPECT_EQ(MarkedLinks(*search), (QStringList{QStringLiteral("http://h.example/car/4.html"),
                                                 QStringLiteral("http://h.example/car/5.html"),
                                                 QStringLiteral("http://h.example/hatchback/1.html"),
                                                 QStringLiteral("http://h.example/hatchback/2.html")}));

    // Limit 0 takes the two cars left, 4 and 5. Afterwards no visible result is marked, so the
    // next call counts 0 and takes none.
    const TNewResultsDigest rest = MakeNewResultsDigest(*search, 0, false, kPlaceholder);
    EXPECT_EQ(rest.Count, 2);
    EXPECT_EQ(rest.Taken.size(), 2u);
    const TNewResultsDigest none = MakeNewResultsDigest(*search, 2, false, kPlaceholder);
    EXPECT_EQ(none.Count, 0);
    EXPECT_TRUE(none.Taken.empty());
    // With no data rows, the table still holds its header row.
    EXPECT_EQ(none.Table.count(QStringLiteral("<tr>")), 1); // the header row only
}

TEST(NewResultsDigest, SmsTextListsTitlesUpToTheOnePassing250Characters) {
    TWorld world(false);
    world.fMakeAlert = AlertFactory();
    world.RebuildServices();
    const TSearchPtr search = notifytest::NewSearch(world, QStringLiteral("Cars & <trucks>"));
    QStringList titles;
    for (int i = 0; i < 5; ++i) {
        // Each title is 99 copies of one letter plus a digit, 100 characters in all. With its
        // newline each one adds 101.
        titles << QString(99, QChar(u'a' + i)) + QString::number(i);
        Report(*search, titles.last(), QStringLiteral("http://h.example/long/%1.html").arg(i));
    }
    const std::vector<IEntryPtr> taken = MakeNewResultsDigest(*search, 0, false, kPlaceholder).Taken;
    ASSERT_EQ(taken.size(), 5u);

    // 101, 202, then 303 characters: the third title is the one past 250 and the last one sent.
    const QString text = NewResultsSmsText(taken, true, search->Name());
    EXPECT_EQ(text, titles.mid(0, 3).join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // With only two entries the total stays at 202, below 250, so both titles are sent, each
    // followed by a newline.
    EXPECT_EQ(NewResultsSmsText({taken.begin(), taken.begin() + 2}, true, search->Name()),
              titles.mid(0, 2).join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // Without titles the text is a fixed phrase, with no space after the colon, followed by the
    // search name HTML-escaped.
    EXPECT_EQ(NewResultsSmsText(taken, false, search->Name()),
              QStringLiteral("New results available for:Cars &amp; &lt;trucks&gt;"));
}

// The mail is built only from the name and the digest. The "Listing 1 - 10 of 25" line comes from
// Taken's size (10) and Count (25). The subject keeps the name raw, while the body escapes it.
TEST(NewResultsDigest, MailAroundTheTable) {
    TNewResultsDigest digest;
    digest.Count = 25;
    // Ten null entries: only the size of Taken reaches the body text.
    digest.Taken.resize(10);
    digest.Table = QStringLiteral("<table/>");
    EXPECT_EQ(NewResultsEmailSubject(QStringLiteral("Cars & <trucks>")),
              QStringLiteral("New results available for Cars & <trucks>"));
    EXPECT_EQ(NewResultsEmailBody(QStringLiteral("Cars & <trucks>"), digest),
              QStringLiteral(
                  "<p>There are new results available for your search named <b>Cars &amp; "
                  "&lt;trucks&gt;</b>.</p>\r\n<p>Listing 1 - 10 of 25.</p>\r\n<table/>\r\n<p>Thanks, "
                  "<br/> the Quorvane team!</p>\r\n<p>This is an automatically generated email. Please do "
                  "not reply!</p>"));
}
