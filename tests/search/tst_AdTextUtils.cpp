// Ad-text helpers over small ad texts: phone, e-mail, mileage, description, pictures and seller;
// Craigslist dates, distances, compact places and categories, the small text utilities, picture
// resizing and placeholder replacement; and the ZIP-code look-up against a local geocoding server.
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "uAdTextUtils.h"
#include "uDownload.h"
#include "uEntry.h"
#include "uPlaces.h"
#include "uSharedClients.h"
#include "uShutdown.h"
#include "uSiteHosts.h"
#include "uVHttpClient.h"
#include "uVRegEx.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QScopeGuard>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <random>

namespace {

// An entry whose page and reply panel are already known, so nothing is downloaded.
std::shared_ptr<TEntry>
AdWithTexts(TSiteSearchEnum aSite, const QString& aPage, const QString& aContact = {},
            const QString& aLink = QStringLiteral("http://sfbay.craigslist.org/sfc/cto/"
                                                  "4812345678.html")) {
    // The entry gets an empty weak search pointer, so it belongs to no search. Only its site and
    // link come from the parsed entry, and the link's number is the ad id that the Craigslist
    // phone lookup later meets in the texts.
    auto entry =
        std::make_shared<TEntry>(std::weak_ptr<TSearch>(), TParsedEntry{.Site = aSite, .Link = aLink});
    // The page text is set only while the entry has none, and the reply panel text is set as
    // given. Each detail reader in these tests then works on these two texts alone.
    entry->SetEntryTextIfEmpty(aPage);
    entry->SetEntryContactInfoText(aContact);
    return entry;
}

} // namespace

// The number has to stand after a non-digit, in groups of 3, 3 and 4 digits with at most three
// non-digits between groups, and it comes back joined by hyphens. Text inside HTML comments is not
// searched.
TEST(AdTextPhone, NumbersInTexts) {
    struct Case {
        const char* text;
        const char* phone;
    };
    // Worked cases: "5551234567 at the very start" gives nothing because no character comes before
    // the first digit, "55512345678" has eleven digits, "555-1234" has only seven, and in the
    // sixth case only the number after the comment is found.
    const Case cases[] = {
        {"call 555 123-4567 today", "555-123-4567"},
        {" 555 123-4567", "555-123-4567"},
        {"Call (415) 555-0199.", "415-555-0199"},
        {"tel:555.123.4567", "555-123-4567"},
        {"ask <!-- 555 123 4567 --> me", ""},
        {"<!-- old: 555-123-4567 -->new: 212 555 0100", "212-555-0100"},
        {"5551234567 at the very start", ""},
        {"id 55512345678 is too long", ""},
        {"only 555-1234 here", ""},
        {"", ""},
    };
    // The failing text is streamed after each expectation, so a failure names the case that broke.
    for (const Case& c : cases) {
        EXPECT_EQ(GetPhoneNumberFromText(QString::fromUtf8(c.text)), QString::fromUtf8(c.phone)) << c.text;
    }
    // Without a ten-digit number, the number a Craigslist reply panel lists under "call:".
    EXPECT_EQ(GetPhoneNumberFromContactInfoText(QStringLiteral(
                  "<b>call:</b> <ul> <li>tel: 1&#45;800&#45;FLOWERS </li></ul> <b>reply by email:</b> x")),
              QStringLiteral("1-800-FLOWERS"));
    // A "call:" block that holds no number-like text gives an empty result rather than the list
    // item's word.
    EXPECT_EQ(GetPhoneNumberFromContactInfoText(QStringLiteral("<b>call:</b><ul><li>none</li></ul>")),
              QString());
}

// The comments are taken out in one pass as "<!--.*?-->" took them out (that expression tries every
// "<!--" again up to the text's end when none is closed): compared with it over texts of comment
// marks, their pieces and the parts of a number.
TEST(AdTextPhone, CommentsAreTakenOutAsTheExpressionTookThemOut) {
    // Pieces are chosen so that random joins make nested, overlapping and unclosed comment marks
    // next to whole or broken phone groups.
    const char* const pieces[] = {"<!--", "-->", "-",    "--", "<", "!", ">",
                                  "415",  "555", "0199", " ",  "a", "(", ")"};
    // A fixed seed makes the 20000 random texts the same on every run, so a failure can be
    // replayed from its printed text.
    std::mt19937 random(5);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        for (int i = int(random() % 16); i > 0; --i) {
            text += QString::fromLatin1(pieces[random() % std::size(pieces)]);
        }
        // The reference takes comments out first, with a lazy match that spans line breaks because
        // of preSingleLine, and its result is then searched for the number.
        TVRegEx comments(QStringLiteral("<!--.*?-->"), preCaseLess | preSingleLine);
        comments.SetSubject(text);
        comments.ReplaceAll();
        // This is the phone pattern the reference applies, and groups 2, 4 and 6 hold the three
        // digit blocks. The leading "([^\d])" is why a number at the very start of a text is not
        // found.
        TVRegEx phone(QStringLiteral("([^\\d])(\\d{3})([^\\d]{0,3})(\\d{3})([^\\d]{0,3})(\\d{4})([^\\w]|$)"),
                      preCaseLess | preSingleLine);
        phone.SetSubject(comments.Subject());
        // With no match, the expected result is the empty string, the same as the function gives
        // for text without a number.
        const QString expected = phone.Match() ? phone.GetSubExpression(2) + QLatin1Char('-') +
                                                     phone.GetSubExpression(4) + QLatin1Char('-') +
                                                     phone.GetSubExpression(6)
                                               : QString();
        // ASSERT stops at the first differing text instead of printing thousands of failures.
        ASSERT_EQ(GetPhoneNumberFromText(text), expected) << text.toStdString();
    }
    // Many comments that are never closed (a ">" after them, which the expression needs to try each
    // to the end), and a number after them.
    EXPECT_EQ(
        GetPhoneNumberFromText(QStringLiteral("<!--").repeated(200000) + QStringLiteral("> 415 555 0199")),
        QStringLiteral("415-555-0199"));
}

// In the first ad, the page number differs from the panel's "5551234567", which matches the ad id
// in the link. The test expects the page's number to win.
TEST(AdTextPhone, CraigslistIdIsNotTakenForAPhoneNumber) {
    // The ad's id looks like a number; the reply panel has nothing else, the page has the number.
    const auto ad = AdWithTexts(ssCraigslist, QStringLiteral("<p>call me: (415) 555-0199</p>"),
                                QStringLiteral("post id: 5551234567"),
                                QStringLiteral("http://sfbay.craigslist.org/sfc/cto/5551234567.html"));
    EXPECT_EQ(GetEntryPhoneNumber(*ad), QStringLiteral("415-555-0199"));
    // When the panel holds a real number and the page is empty, the panel's number is returned.
    const auto inPanel = AdWithTexts(ssCraigslist, QString(), QStringLiteral("text 555 123 4567 please"));
    EXPECT_EQ(GetEntryPhoneNumber(*inPanel), QStringLiteral("555-123-4567"));
    // A link without an id gives id 1, which must not strip every "1" from the texts.
    const auto noId = AdWithTexts(ssCraigslist, QString(), QStringLiteral(" 211 111-1111"),
                                  QStringLiteral("http://sfbay.craigslist.org/sfc/cto/abc.html"));
    // The expected "211-111-1111" keeps all its ones, which shows the id fallback takes out no
    // digits here.
    EXPECT_EQ(GetEntryPhoneNumber(*noId), QStringLiteral("211-111-1111"));
    // Other sites: the contact text.
    const auto other =
        AdWithTexts(ssOodle, QStringLiteral("page 212 555 0100"), QStringLiteral(" 555 123-4567"));
    // The Oodle ad's page also holds a number, but the expected result is the contact text's
    // number.
    EXPECT_EQ(GetEntryPhoneNumber(*other), QStringLiteral("555-123-4567"));
}

// The email tests cover two things. For Craigslist, an explicit text is searched first, then the
// page, and the mailto link serves when the plain address pattern finds nothing. For other sites,
// the given text replaces the page, and nothing falls back.
TEST(AdTextEmail, AddressesOfAds) {
    // The seller address has a non-ASCII domain. The page holds a second, plain address, so the
    // result shows which source was used.
    const auto craigslist = AdWithTexts(ssCraigslist, QStringLiteral("<p>or mail page.owner@example.org</p>"),
                                        QStringLiteral("<a class=\"mailto\"> seller@b\u00FCcher.de </a>"));
    // Not a plain address for the pattern of addresses, so the mailto link gives it.
    EXPECT_EQ(GetEntryEmail(*craigslist), QStringLiteral("seller@b\u00FCcher.de"));
    // An address in the explicit text wins over both the mailto link and the page.
    EXPECT_EQ(GetEntryEmail(*craigslist, QStringLiteral("write to abc-123@sale.craigslist.org")),
              QStringLiteral("abc-123@sale.craigslist.org"));
    // Nothing in the given text: the ad page.
    EXPECT_EQ(GetEntryEmail(*craigslist, QStringLiteral("no address")),
              QStringLiteral("page.owner@example.org"));

    // The panel text of this non-Craigslist ad is never returned in these expectations, only
    // addresses from the page or from a given text.
    const auto other = AdWithTexts(ssBackpage, QStringLiteral("mail john.doe@example.com today"),
                                   QStringLiteral("panel@example.net"));
    EXPECT_EQ(GetEntryEmail(*other), QStringLiteral("john.doe@example.com"));
    // Given text without an address gives empty here, unlike the Craigslist case, where the page
    // was used next.
    EXPECT_EQ(GetEntryEmail(*other, QStringLiteral("no address")), QString());

    QString email;
    QString phone;
    GetEntryContactDetails(*other, QString(), email, phone);
    EXPECT_EQ(email, QStringLiteral("john.doe@example.com"));
    EXPECT_EQ(phone, QString());
    // Both outputs come from the given text when it holds an address and a number. The earlier
    // values in email and phone are overwritten.
    GetEntryContactDetails(*other, QStringLiteral("x@y.com or 555 222 3333"), email, phone);
    EXPECT_EQ(email, QStringLiteral("x@y.com"));
    EXPECT_EQ(phone, QStringLiteral("555-222-3333"));
    const auto withPhone = AdWithTexts(ssCraigslist, QStringLiteral("call (415) 555-0199"),
                                       QStringLiteral("<a class=\"mailto\">r-1@sale.craigslist.org</a>"));
    // For Craigslist, the email comes from the mailto link, while the phone comes from the page.
    GetEntryContactDetails(*withPhone, QString(), email, phone);
    EXPECT_EQ(email, QStringLiteral("r-1@sale.craigslist.org"));
    EXPECT_EQ(phone, QStringLiteral("415-555-0199"));

    // The domain may be a subdomain of craigslist.org or craigslist.org itself, and case does not
    // matter.
    EXPECT_TRUE(IsCraigslistEmailAddress(QStringLiteral("abc-123@sale.craigslist.org")));
    EXPECT_TRUE(IsCraigslistEmailAddress(QStringLiteral("ABC@HOUS.CRAIGSLIST.ORG")));
    // These false cases show the name must end the domain and be whole:
    // "craigslist.org.example.com" and "notcraigslist.org" are both refused.
    EXPECT_FALSE(IsCraigslistEmailAddress(QStringLiteral("x@craigslist.org.example.com")));
    EXPECT_FALSE(IsCraigslistEmailAddress(QStringLiteral("x@example.com")));
    EXPECT_TRUE(IsCraigslistEmailAddress(QStringLiteral("x@craigslist.org")));
    EXPECT_FALSE(IsCraigslistEmailAddress(QStringLiteral("x@notcraigslist.org")));
}

// Mileage is read from the "odometer:" item of the attribute group. A reading of 85 comes back as
// 85000, while "123,456" comes back as written.
TEST(AdTextDetails, MileageIsReadOnceAndKept) {
    const auto ad =
        AdWithTexts(ssCraigslist, QStringLiteral("<p class=\"attrgroup\"><span>condition: <b>good</b></span>"
                                                 "<span>odometer: <b>85</b></span></p>"));
    EXPECT_EQ(GetEntryMileage(*ad), QStringLiteral("85000"));
    // The value is also stored under the "mileage" property, so later calls read it from there.
    EXPECT_EQ(ad->GetEntryProperties()->GetPropValue(QStringLiteral("mileage")), QStringLiteral("85000"));

    const auto full = AdWithTexts(
        ssCraigslist, QStringLiteral("<p  class=\"attrgroup\">\n<span>Odometer: <b>123,456</b></span>"));
    EXPECT_EQ(GetEntryMileage(*full), QStringLiteral("123,456"));

    const auto empty =
        AdWithTexts(ssCraigslist, QStringLiteral("<p class=\"attrgroup\"><span>odometer: <b></b></span>"));
    EXPECT_EQ(GetEntryMileage(*empty), QString());
    // An empty reading is still stored as a property, so the page is not searched again.
    EXPECT_TRUE(empty->GetEntryProperties()->HasProp(QStringLiteral("mileage")));

    // A known value is not looked for again.
    const auto known = AdWithTexts(ssCraigslist, QStringLiteral("odometer: 1"));
    known->GetEntryProperties()->SetPropValue(QStringLiteral("mileage"), QStringLiteral("42000"));
    // The page says "odometer: 1", but the stored 42000 is returned, which proves the page was not
    // read.
    EXPECT_EQ(GetEntryMileage(*known), QStringLiteral("42000"));

    const auto other =
        AdWithTexts(ssCarsCom, QStringLiteral("<p class=\"attrgroup\"><span>odometer: 9</span>"));
    // For a site other than Craigslist, the result is empty even though the text has an odometer,
    // and an empty property is kept all the same.
    EXPECT_EQ(GetEntryMileage(*other), QString());
    EXPECT_TRUE(other->GetEntryProperties()->HasProp(QStringLiteral("mileage")));
}

// Each call passes the page text directly. The ad's own page is empty, so only the given text
// matters.
TEST(AdTextDetails, DescriptionOfCraigslistPages) {
    const auto ad = AdWithTexts(ssCraigslist, QString());
    // The print-qrcode div is dropped, "&amp;" becomes "&", and both the <br> and the line break
    // become single spaces.
    EXPECT_EQ(
        GetEntryDescription(*ad, QStringLiteral("<section id=\"postingbody\">\n<div class=\"print-qrcode\">"
                                                "</div>Great &amp; clean<br>car\n</section>")),
        QStringLiteral("Great & clean car"));
    // The tag and class match ignores case and extra attributes, and the body ends at the first
    // closing div. The expected text keeps "&quot;" as written, while <br/> becomes a space.
    EXPECT_EQ(
        GetEntryDescription(*ad, QStringLiteral("<DIV class=\"postingbody\" x=1>Runs &quot;fine&quot;<br/>"
                                                "now</div><div>other</div>")),
        QStringLiteral("Runs &quot;fine&quot; now"));
    EXPECT_EQ(GetEntryDescription(*ad, QStringLiteral("<section id=\"postingbody\"></section>")), QString());
    // A page with the removed-posting div gives the word "removed" instead of a description.
    EXPECT_EQ(
        GetEntryDescription(*ad, QStringLiteral("<div class=\"removed\"><h2>This posting has been deleted")),
        QStringLiteral("removed"));
    // Text without a posting body comes back unchanged.
    EXPECT_EQ(GetEntryDescription(*ad, QStringLiteral("just text")), QStringLiteral("just text"));
    const auto other = AdWithTexts(ssOodle, QString());
    // Other sites give nothing, even with a Craigslist-style body.
    EXPECT_EQ(GetEntryDescription(*other, QStringLiteral("<section id=\"postingbody\">x</section>")),
              QString());
}

TEST(AdTextDetails, PictureAddressesPerSite) {
    const auto craigslist = AdWithTexts(ssCraigslist, QString());
    // Duplicates are dropped but the match is case-sensitive, so "A.jpg" stays. The order of first
    // appearance is kept, and lines are joined with CRLF.
    EXPECT_EQ(GetEntryImageURLs(*craigslist, QStringLiteral("<img src=\"a.jpg\"><IMG alt=\"x\" src=\"b.jpg\">"
                                                            "<img src=\"a.jpg\"><img src=\"A.jpg\">")),
              QStringLiteral("a.jpg\r\nb.jpg\r\nA.jpg"));

    const auto carsCom = AdWithTexts(ssCarsCom, QString());
    // Only images between the sellerMainPhoto div and the "clear" div count, and only jpg files.
    // "Thumbnail" in any case becomes "main", and the query after the name is cut off.
    EXPECT_EQ(
        GetEntryImageURLs(*carsCom, QStringLiteral("<img src=\"outside.jpg\"><div id=\"sellerMainPhoto\">"
                                                   "<img class=\"p\" src=\"http://x/Thumbnail/1.jpg\">"
                                                   "<img src=\"http://x/thumbnail/2.JPG?w=1\">"
                                                   "<img src=\"http://x/3.png\"><div class=\"clear\">"
                                                   "<img src=\"after.jpg\">")),
        QStringLiteral("http://x/main/1.jpg\r\nhttp://x/main/2.JPG"));

    const auto autotrader = AdWithTexts(ssAutotrader, QString());
    // URLs are taken from the JSON "url" fields, with escaped slashes restored and spaces around
    // the colon allowed. Only the images host with /scaler/ is kept, and the repeated first URL
    // appears once.
    EXPECT_EQ(
        GetEntryImageURLs(
            *autotrader, QStringLiteral("{\"images\":[{\"url\":\"http://images.autotrader.com/scaler/544/408/"
                                        "a.jpg\"},{\"url\":\"http://other.example/scaler/x.jpg\"},"
                                        "{\"url\" : \"http:\\/\\/images.autotrader.com\\/scaler\\/b.jpg\"},"
                                        "{\"url\":\"http://images.autotrader.com/scaler/544/408/a.jpg\"}]}")),
        QStringLiteral("http://images.autotrader.com/scaler/544/408/a.jpg\r\n"
                       "http://images.autotrader.com/scaler/b.jpg"));

    const auto other = AdWithTexts(ssBoatsCom, QString());
    // A site with no picture rule gives an empty list.
    EXPECT_EQ(GetEntryImageURLs(*other, QStringLiteral("<img src=\"a.jpg\">")), QString());
}

TEST(AdTextDetails, SellerOfCraigslistAndEbayMotorsPages) {
    const auto craigslist = AdWithTexts(ssCraigslist, QString());
    // The name after "Contact Name" is trimmed and its entity decoded.
    EXPECT_EQ(
        GetEntrySeller(*craigslist, QStringLiteral("<b> Contact Name : </b>\n<ul> <li> Bob &amp; Sons </li>"
                                                   " </ul>")),
        QStringLiteral("Bob & Sons"));
    EXPECT_EQ(GetEntrySeller(*craigslist, QStringLiteral("no seller")), QString());

    const auto motors = AdWithTexts(ssEbayMotors, QString());
    const QString page =
        QStringLiteral("<span class=\"mbg-nw\"> cars&amp;more </span>"
                       "<a href=\"http://stores.ebay.com/Best-Auto%20Deals?_trksid=1\">store</a>"
                       "<th class=\"h\">Item Location:</th>\n<td class=\"v\"><span><div>Joe's &amp; Co "
                       "Motors<br/>Dallas</div>"
                       "</span></td>");
    // Three parts are joined with " / ": the user name, the store path up to "?" (still
    // percent-encoded), and the first line of the item location.
    EXPECT_EQ(
        GetEntrySeller(*motors, page),
        QStringLiteral("username: cars&more / eBay store: Best-Auto%20Deals / dealer: Joe's & Co Motors"));
    // Parts that are missing are left out together with their labels.
    EXPECT_EQ(GetEntrySeller(*motors, QStringLiteral("<span class=\"mbg-nw\">solo</span>")),
              QStringLiteral("username: solo"));
    const auto other = AdWithTexts(ssOodle, QString());
    // Other sites give nothing, even for an eBay-style page.
    EXPECT_EQ(GetEntrySeller(*other, page), QString());
}

// The month is the leading letters and the day the number after them. A missing day, a zero day or
// a day too big for an int gives 1, as the expectations show.
TEST(AdTextDates, CraigslistMonthsAndDays) {
    struct Split {
        const char* date;
        const char* month;
        int day;
    };
    const Split splits[] = {
        {"Dec 12", "Dec", 12}, {"  jan  5 ", "jan", 5},       {"Feb", "Feb", 1}, {"Mar 0", "Mar", 1},
        {"3-14", "", 314},     {"Apr 99999999999", "Apr", 1}, {"Mé 7", "M", 7},  {"", "", 1}};
    for (const Split& s : splits) {
        QString month = QStringLiteral("old");
        int day = -5;
        DisassambleCraigsDate(QString::fromUtf8(s.date), month, day);
        EXPECT_EQ(month, QString::fromUtf8(s.month)) << s.date;
        EXPECT_EQ(day, s.day) << s.date;
    }
    // Only three-letter names match, in any case. "December" and the empty string give 1, as
    // out-of-range numbers give "Jan".
    EXPECT_EQ(CraigsMonthToInt(QStringLiteral("DEC")), 12);
    EXPECT_EQ(CraigsMonthToInt(QStringLiteral("jun")), 6);
    EXPECT_EQ(CraigsMonthToInt(QStringLiteral("December")), 1);
    EXPECT_EQ(CraigsMonthToInt(QString()), 1);
    EXPECT_EQ(IntToCraigsMonth(9), QStringLiteral("Sep"));
    EXPECT_EQ(IntToCraigsMonth(13), QStringLiteral("Jan"));
    EXPECT_EQ(IntToCraigsMonth(0), QStringLiteral("Jan"));
    // The names and numbers of all twelve months convert back to where they started.
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(CraigsMonthToInt(IntToCraigsMonth(month)), month);
    }
    // No year is involved, so 29 February exists and 30 February does not.
    EXPECT_FALSE(DateExists(2, 30));
    EXPECT_TRUE(DateExists(2, 29));
    EXPECT_TRUE(DateExists(8, 31));
    EXPECT_FALSE(DateExists(9, 31));
    EXPECT_FALSE(DateExists(13, 1));
    EXPECT_FALSE(DateExists(1, 0));
}

TEST(AdTextDistances, MilesBetweenCoordinatesAndPlaces) {
    // A zero latitude marks a missing coordinate, and the distance is then -1.
    EXPECT_EQ(DistanceBetween(0, -74.0, 34.05, -118.24), -1);
    EXPECT_EQ(DistanceBetween(40.7128, -74.006, 40.7128, -74.006), 0);
    // New York to Los Angeles comes to about 2443.86 miles either way, which checks the
    // great-circle formula and its symmetry.
    EXPECT_NEAR(DistanceBetween(40.7128, -74.006, 34.0522, -118.2437), 2443.86, 0.5);
    EXPECT_NEAR(DistanceBetween(34.0522, -118.2437, 40.7128, -74.006), 2443.86, 0.5);
    // These points lie between 3 and 5 miles apart. A radius of 0 is false even for the same
    // point, so nearness needs a distance below the radius, and a missing coordinate is never
    // near.
    EXPECT_TRUE(CoordinatesAreNear(40.7128, -74.006, 40.6782, -73.9442, 5));
    EXPECT_FALSE(CoordinatesAreNear(40.7128, -74.006, 40.6782, -73.9442, 3));
    EXPECT_FALSE(CoordinatesAreNear(40.7128, -74.006, 40.7128, -74.006, 0));
    EXPECT_FALSE(CoordinatesAreNear(0, -74.006, 40.7128, -74.006, 100));

    // Place ids follow the test data's tree: 1 is above 10, 10 above 100 and 101, 100 above 1000,
    // and 1000 above 10000.
    const auto places = TPlaces::CreateFromFile(FixturePath(QStringLiteral("refdata/Places.xml")));
    const auto byId = [&places](qint32 aId) { return places->GetPlaceByID(aId); };
    // A place without coordinates is near only itself.
    EXPECT_TRUE(PlacesAreNear(byId(1), byId(1), 0));
    EXPECT_FALSE(PlacesAreNear(byId(1), byId(100), 10000));
    // Places 100 and 1000 lie within 5 miles of each other but not within 1.
    EXPECT_TRUE(PlacesAreNear(byId(100), byId(1000), 5));
    EXPECT_FALSE(PlacesAreNear(byId(100), byId(1000), 1));
}

// The node states used are 3 for partly ticked, 2 for ticked and 1 for not ticked, as the tree
// comments show.
TEST(AdTextPlaces, CompactLocationsAndCategories) {
    const auto places = TPlaces::CreateFromFile(FixturePath(QStringLiteral("refdata/Places.xml")));
    const auto byId = [&places](qint32 aId) { return places->GetPlaceByID(aId); };
    const auto node = [](TPlace* aPlace, int aState, std::vector<TCheckedTreeNode> aChildren = {}) {
        return TCheckedTreeNode{aPlace, aState, std::move(aChildren)};
    };
    // United States partly ticked, New York partly ticked, New York City ticked with all below it.
    const std::vector<TCheckedTreeNode> tree = {node(
        byId(1), 3,
        {node(byId(10), 3,
              {node(byId(100), 2, {node(byId(1000), 2, {node(byId(10000), 2)})}), node(byId(101), 1)})})};
    // Only the highest fully ticked node is kept: 100 covers 1000 and 10000, 101 is unticked, and
    // the partly ticked 1 and 10 are not kept.
    EXPECT_EQ(GetCompressedLocations(tree), (std::vector<TPlace*>{byId(100)}));

    // Children come before their parents, top-level nodes in order; ticked nodes under a ticked
    // parent are covered by it.
    TPlace a, x, y, z, b, c;
    const std::vector<TCheckedTreeNode> forest = {
        node(&a, 3, {node(&x, 2, {node(&c, 2)}), node(&y, 3, {node(&z, 2)})}), node(&b, 2), node(&c, 1)};
    // From a, the ticked x is kept without its ticked child c, and z is kept from under the partly
    // ticked y. The top-level b is kept, and the unticked top-level c is not.
    EXPECT_EQ(GetCompressedLocations(forest), (std::vector<TPlace*>{&x, &z, &b}));

    std::vector<TPlace*> leaves{byId(1)};
    // The vector's earlier contents are replaced, not added to. Place 10 expands to the leaves
    // below it, 10000 and 101.
    GetCategoriesFromCompressed({byId(10)}, leaves);
    EXPECT_EQ(leaves, (std::vector<TPlace*>{byId(10000), byId(101)}));
    // Leaves come in the order of the given places, and a place without children counts as its own
    // leaf.
    GetCategoriesFromCompressed({byId(101), byId(1000)}, leaves);
    EXPECT_EQ(leaves, (std::vector<TPlace*>{byId(101), byId(10000)}));

    std::vector<TPlace*> countries{byId(10), byId(100)};
    // No element is named "united states", so 101 goes to the front.
    InsertAfter(QStringLiteral("united states"), byId(101), countries);
    EXPECT_EQ(countries, (std::vector<TPlace*>{byId(101), byId(10), byId(100)}));
    // The element named New York, place 10, is found, and 1000 goes right after it.
    InsertAfter(QStringLiteral("New York"), byId(1000), countries);
    EXPECT_EQ(countries, (std::vector<TPlace*>{byId(101), byId(10), byId(1000), byId(100)}));
}

TEST(AdTextUtilities, SmallTextUtilities) {
    // The expected output keeps codes up to "}" and drops "~", DEL and any non-ASCII character.
    EXPECT_EQ(RemoveErrorousCharacters(QStringLiteral("a~b}c\u00E9d\u20AC\x7F")), QStringLiteral("ab}cd"));
    // Only the digits one to nine are spelled, and 0 and 10 give empty text.
    EXPECT_EQ(SpellNumber(1), QStringLiteral("one"));
    EXPECT_EQ(SpellNumber(9), QStringLiteral("nine"));
    EXPECT_EQ(SpellNumber(0), QString());
    EXPECT_EQ(SpellNumber(10), QString());
    // "yes" and "no" are replaced wherever they appear, in any case, so "nobody" becomes
    // "falsebody".
    EXPECT_EQ(YesNoToTrueFalse(QStringLiteral("cats=Yes;dogs=NO;x=nobody")),
              QStringLiteral("cats=true;dogs=false;x=falsebody"));
    // Each character becomes its decimal code padded to three digits. Codes above 999 keep all
    // their digits, so the euro sign gives "8364".
    EXPECT_EQ(EncodeASCII(QStringLiteral("abc")), QStringLiteral("097098099"));
    EXPECT_EQ(EncodeASCII(QStringLiteral("\t\u00E9\u20AC")), QStringLiteral("0092338364"));

    struct Case {
        const char* text;
        const char* encoded;
    };
    const Case cases[] = {
        {"a", "__YQ,,__"},        {"ab", "__YWI,__"},
        {"abc", "__YWJj__"},      {"Man", "__TWFu__"},
        {"__abc__", "__abc__"},   {"__a_", "__X19hXw,,__"},
        {"____", "__X19fXw,,__"}, {"?>~", "__Pz5___"},
        {"???", "__Pz8-__"},      {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode64(QString::fromLatin1(c.text)), QString::fromLatin1(c.encoded)) << c.text;
    }
    // A code of 0 counts as missing.
    EXPECT_EQ(Encode64(QString::fromLatin1("a\0b", 3)), QStringLiteral("__YQ,,__"));

    // Bars at the ends are removed with the spaces around them, and line breaks inside become
    // single spaces.
    EXPECT_EQ(ValidateKeywords(QStringLiteral("  | honda civic |\r\n")), QStringLiteral("honda civic"));
    EXPECT_EQ(ValidateKeywords(QStringLiteral("honda\r\ncivic\naccord")),
              QStringLiteral("honda civic accord"));
    // Only the outer bars go, and a bar between keywords stays.
    EXPECT_EQ(ValidateKeywords(QStringLiteral("| a | b |")), QStringLiteral("a | b"));
    // Each Unicode dash from U+2010 to U+2015 becomes an ASCII hyphen.
    EXPECT_EQ(ValidateKeywords(QStringLiteral("x\u2010y\u2011z\u2012a\u2013b\u2014c\u2015d")),
              QStringLiteral("x-y-z-a-b-c-d"));
    EXPECT_EQ(ValidateKeywords(QStringLiteral(" \r\n | ")), QString());
}

namespace {

// This builds a real JPEG of the given size in memory, filled with one colour, so decode and
// resize work on genuine data.
QByteArray Jpeg(int aWidth, int aHeight) {
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

} // namespace

// Each picture is fitted into 125 by 125 with its aspect kept. The scaled bitmap and the returned
// JPEG bytes must both have the new size.
TEST(AdTextPictures, ResizeKeepsProportionsAndRefusesWhatDoesNotDecode) {
    struct Case {
        int width;
        int height;
        int newWidth;
        int newHeight;
    };
    // 50 x 200 by 125/200 is 31.25 wide; 300 x 100 by 125/300 is 41.67 high; small pictures grow.
    const Case cases[] = {{50, 200, 31, 125}, {300, 100, 125, 42}, {10, 10, 125, 125}, {250, 250, 125, 125}};
    for (const Case& c : cases) {
        QImage bitmap;
        const QByteArray jpeg = ResizeImage(Jpeg(c.width, c.height), bitmap, 125, 125);
        EXPECT_EQ(bitmap.size(), QSize(c.newWidth, c.newHeight)) << c.width << "x" << c.height;
        QImage decoded;
        // The returned bytes must themselves decode as JPEG, not only the bitmap.
        ASSERT_TRUE(decoded.loadFromData(jpeg, "JPG"));
        EXPECT_EQ(decoded.size(), QSize(c.newWidth, c.newHeight));
    }
    // The bitmap starts as a 5x5 image, so the null check shows that a failed decode clears it.
    QImage bitmap(5, 5, QImage::Format_RGB32);
    // The two JPEG start bytes alone are not enough for a decode.
    EXPECT_TRUE(ResizeImage(QByteArray("\xFF\xD8 not a picture"), bitmap, 125, 125).isEmpty());
    EXPECT_TRUE(bitmap.isNull());
    // A JPEG cut to its first 40 bytes, empty input and a zero target width each give empty bytes.
    EXPECT_TRUE(ResizeImage(Jpeg(20, 20).left(40), bitmap, 125, 125).isEmpty());
    EXPECT_TRUE(ResizeImage(QByteArray(), bitmap, 125, 125).isEmpty());
    EXPECT_TRUE(ResizeImage(Jpeg(20, 20), bitmap, 0, 125).isEmpty());
}

namespace {

// The properties give the replacer a mix: two writable strings, a read-only string and a writable
// int under the name "windowTitle".
class TCaptioned : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ Text WRITE SetText)
    Q_PROPERTY(QString toolTip READ ToolTip WRITE SetToolTip)
    Q_PROPERTY(QString title READ Title)
    Q_PROPERTY(int windowTitle READ Number WRITE SetNumber)

public:
    using QObject::QObject;
    QString Text() const { return fText; }
    void SetText(const QString& a) { fText = a; }
    QString ToolTip() const { return fToolTip; }
    void SetToolTip(const QString& a) { fToolTip = a; }
    // This returns the placeholder from a property without a setter, so the replacer has to pass
    // over it without writing.
    QString Title() const { return QStringLiteral("About $PRODUCT_NAME$"); }
    int Number() const { return 7; }
    // Writes are ignored, and the getter returns 7 whatever is set.
    void SetNumber(int) {}

private:
    QString fText;
    QString fToolTip;
};

} // namespace

// The placeholder is matched without regard to case in text and toolTip. The match reaches a
// grandchild, while the root's objectName is left as it was.
TEST(AdTextUtilities, PlaceholdersAreReplacedInCaptionsAndHintsOfEveryOwnedObject) {
    QObject window;
    window.setObjectName(QStringLiteral("$product_name$ stays: not a caption"));
    // The objects are owned by window, so they are deleted with it when the test ends.
    auto* button = new TCaptioned(&window);
    button->SetText(QStringLiteral("Start $product_name$ and $Product_Name$"));
    button->SetToolTip(QStringLiteral("Opens $PRODUCT_NAME$"));
    auto* nested = new TCaptioned(button);
    nested->SetText(QStringLiteral("$product_name$"));
    ReplacePlaceholderRecursive(&window, QStringLiteral("$product_name$"), QStringLiteral("Quorvane"));
    EXPECT_EQ(button->Text(), QStringLiteral("Start Quorvane and Quorvane"));
    EXPECT_EQ(button->ToolTip(), QStringLiteral("Opens Quorvane"));
    EXPECT_EQ(nested->Text(), QStringLiteral("Quorvane"));
    EXPECT_EQ(window.objectName(), QStringLiteral("$product_name$ stays: not a caption"));
}

// ---------------------------------------------------------------------------------------------
// The ZIP code of a Craigslist ad from a local server standing in for the geocoding service.

namespace {

// A local HTTP server answers geocoding requests and serves ad pages. The current shared clients
// are then pointed at it, so the detail readers under test reach it instead of the network.
class GeocodingPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // Each geocoding request is stored under the mutex, because the server answers on its own
        // thread.
        fServer.Server().Get("/geocode/json", [this](const httplib::Request& aRequest,
                                                     httplib::Response& aResponse) {
            {
                const std::lock_guard lock(fMutex);
                fRequests.push_back(aRequest);
            }
            // An address containing "fail" gets status 500 and no body.
            if (aRequest.get_param_value("address").find("fail") != std::string::npos) {
                aResponse.status = 500;
                return;
            }
            // Any other request gets one result whose postal_code component is 62701. The spacing
            // around the colons there differs from the locality part, and the tests still expect
            // 62701.
            aResponse.set_content(
                R"({"results":[{"address_components":[{"long_name":"Springfield","short_name":"Springfield",)"
                R"("types":["locality"]},{"long_name":"62701","short_name" : "62701" , "types" : [ "postal_code" ]}]}]})",
                "application/json");
        });
        // An ad page with an odometer and a map link.
        fServer.Server().Get("/ad/.*", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content(kAdPage.toStdString(), "text/html");
        });
        // The same page from a site that says nothing until the test lets it answer.
        fServer.Server().Get("/held/.*", [this](const httplib::Request&, httplib::Response& aResponse) {
            std::unique_lock lock(fMutex);
            ++fHeld;
            // The wait is on the condition variable with the mutex held, so Release must set the
            // flag under the same mutex before notifying.
            fReleased.wait_for(lock, std::chrono::seconds(300), [this] { return fRelease; });
            aResponse.set_content(kAdPage.toStdString(), "text/html");
        });
        fServer.Start();
        ASSERT_GT(fServer.Port(), 0);
        // The geocoding endpoint and the shared clients are process-wide settings, so TearDown
        // puts them back for later tests.
        SetGeocodingEndpoint(fServer.Url(QStringLiteral("/geocode/json")));
        fClients = std::make_shared<TSharedHttpClients>();
        // Separate clients are used for geocoding and for Craigslist pages, so one test can swap
        // only the site client.
        fClients->SetGeocodingClient(std::make_shared<TVHttpClient>(nullptr, false, false, 1, 30000));
        fClients->SetSiteClient(ssCraigslist,
                                std::make_shared<TVHttpClient>(nullptr, false, false, 1, 30000));
        SetCurrentSharedHttpClients(fClients);
    }
    void TearDown() override {
        // Releasing first lets any held handler finish before the server is stopped with the
        // fixture.
        Release(true);
        SetCurrentSharedHttpClients(nullptr);
        SetGeocodingEndpoint(QStringLiteral("https://maps.googleapis.com/maps/api/geocode/json"));
    }
    // Returns a copy taken under the lock, so callers can read it while the server thread adds
    // more.
    std::vector<httplib::Request> Requests() {
        const std::lock_guard lock(fMutex);
        return fRequests;
    }
    // The held pages asked for so far.
    int Held() {
        const std::lock_guard lock(fMutex);
        return fHeld;
    }
    // Whether held pages answer from now on.
    void Release(bool aRelease) {
        {
            const std::lock_guard lock(fMutex);
            fRelease = aRelease;
        }
        fReleased.notify_all();
    }

    // This is one page with an odometer of 85 and a preview map link at numeric coordinates. It
    // gives mileage 85000 and, through latlng, the ZIP 62701.
    static inline const QString kAdPage =
        QStringLiteral("<p class=\"attrgroup\"><span>odometer: <b>85</b></span></p>"
                       "<a href=\"https://www.google.com/maps/preview/@39.7817,-89.6501,16z\">map</a>");

    TLocalHttpServer fServer;
    std::shared_ptr<TSharedHttpClients> fClients;
    std::mutex fMutex;
    std::vector<httplib::Request> fRequests;
    std::condition_variable fReleased;
    bool fRelease = false;
    int fHeld = 0;
};

} // namespace

// The link's q value decodes to "loc: 1 Main St, Springfield &key=evil". After the "loc: " prefix,
// it must arrive as a single address value.
TEST_F(GeocodingPeer, AddressLinkIsAskedAsOneEncodedValueAndTheZipIsKept) {
    // The captured address tries to add a query key of its own.
    const auto ad =
        AdWithTexts(ssCraigslist, QStringLiteral("<a target=\"_blank\" href=\"https://maps.google.com/"
                                                 "?q=loc%3A+1+Main+St%2C+Springfield+%26key%3Devil\">"
                                                 "google map</a>"));
    EXPECT_EQ(GetEntryZipCode(*ad), QStringLiteral("62701"));
    // The second call sends no request, since the first stored the ZIP.
    EXPECT_EQ(GetEntryZipCode(*ad), QStringLiteral("62701"));
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/geocode/json");
    // Only sensor and address arrive, so the "&key=evil" inside the address did not become a
    // parameter of its own.
    EXPECT_EQ(requests[0].params.size(), 2u);
    EXPECT_EQ(requests[0].get_param_value("sensor"), "false");
    EXPECT_EQ(requests[0].get_param_value("address"), "1 Main St, Springfield &key=evil");
    EXPECT_FALSE(requests[0].has_param("key"));
    EXPECT_EQ(ad->GetEntryProperties()->GetPropValue(QStringLiteral("zip")), QStringLiteral("62701"));
}

TEST_F(GeocodingPeer, PreviewCoordinatesAreAskedOnlyWhenTheyAreNumbers) {
    const auto ad = AdWithTexts(
        ssCraigslist,
        QStringLiteral("<a href=\"https://www.google.com/maps/preview/@39.7817,-89.6501,16z\">map</a>"));
    EXPECT_EQ(GetEntryZipCode(*ad), QStringLiteral("62701"));
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The latitude and longitude after "@" are sent as latlng, and the zoom part is dropped.
    EXPECT_EQ(requests[0].get_param_value("latlng"), "39.7817,-89.6501");
    EXPECT_EQ(requests[0].get_param_value("sensor"), "false");

    const auto forged = AdWithTexts(
        ssCraigslist,
        QStringLiteral("<a href=\"https://www.google.com/maps/preview/@39.7&key=x,-89.6,16z\">map</a>"));
    // Coordinates that are not plain numbers send no request. The empty ZIP is still stored, so
    // the link is not tried again.
    EXPECT_EQ(GetEntryZipCode(*forged), QString());
    EXPECT_TRUE(forged->GetEntryProperties()->HasProp(QStringLiteral("zip")));
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(GeocodingPeer, FailuresAndOtherSitesGiveAnEmptyZip) {
    const auto failing =
        AdWithTexts(ssCraigslist,
                    QStringLiteral("<a href=\"http://maps.google.com/?q=loc%3A+fail+road\">google map</a>"));
    // A 500 answer gives an empty ZIP.
    EXPECT_EQ(GetEntryZipCode(*failing), QString());
    // A failed answer keeps nothing: the next call asks again.
    EXPECT_FALSE(failing->GetEntryProperties()->HasProp(QStringLiteral("zip")));
    // The repeated call makes the second request counted below.
    EXPECT_EQ(GetEntryZipCode(*failing), QString());
    EXPECT_EQ(Requests().size(), 2u);

    // A page without a map link gives empty, and the count check further down shows no request was
    // sent.
    const auto noMap = AdWithTexts(ssCraigslist, QStringLiteral("<p>no map here</p>"));
    EXPECT_EQ(GetEntryZipCode(*noMap), QString());

    const auto other =
        AdWithTexts(ssOodle, QStringLiteral("<a href=\"https://maps.google.com/?q=loc%3A+a+b\">m</a>"));
    EXPECT_EQ(GetEntryZipCode(*other), QString());
    // Other sites send no request and store no property.
    EXPECT_FALSE(other->GetEntryProperties()->HasProp(QStringLiteral("zip")));
    EXPECT_EQ(Requests().size(), 2u);
}

#include "tst_AdTextUtils.moc"

// A read stopped by the work that asked for it (a cancelled export) gives an empty text that says
// nothing about the ad: nothing made from it is kept, and the next read gives the page's values.
TEST_F(GeocodingPeer, NothingIsKeptFromAStoppedReadAndTheNextReadGivesThePagesValues) {
    // Each case names a detail reader, the property it fills and whether the page text is set in
    // advance.
    struct TCase {
        const char* Name;
        QString (*Detail)(IEntry&);
        QString Key;
        bool PageKnown; // the page was read before: only the geocoding service's answer is stopped
        QString Expected;
    };
    const TCase cases[] = {
        {"odometer, the page read stopped", GetEntryMileage, QStringLiteral("mileage"), false,
         QStringLiteral("85000")},
        {"ZIP code, the page read stopped", GetEntryZipCode, QStringLiteral("zip"), false,
         QStringLiteral("62701")},
        {"ZIP code, the service's answer stopped", GetEntryZipCode, QStringLiteral("zip"), true,
         QStringLiteral("62701")},
    };
    int number = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own link number, so the page of one case is never already read for
        // the next.
        const auto ad = std::make_shared<TEntry>(
            std::weak_ptr<TSearch>(),
            TParsedEntry{.Site = ssCraigslist,
                         .Link = fServer.Url(QStringLiteral("/ad/%1.html").arg(++number))});
        // With the page known, only the geocoding request can be stopped.
        if (c.PageKnown) {
            ad->SetEntryTextIfEmpty(kAdPage);
        }
        {
            // Within this scope, the test expects the reader to return nothing and store no
            // property. The scope ends at the closing brace, and the reads after it run normally.
            const TDownloadStopScope stopped([] { return false; });
            EXPECT_EQ(c.Detail(*ad), QString());
            EXPECT_FALSE(ad->GetEntryProperties()->HasProp(c.Key));
        }
        // After the scope, the same ad gives the page's value, stores it, and holds the page text
        // that was read.
        EXPECT_EQ(c.Detail(*ad), c.Expected);
        EXPECT_EQ(ad->GetEntryProperties()->GetPropValue(c.Key), c.Expected);
        EXPECT_EQ(ad->GetEntryText(), kAdPage);
    }
}

// The program's end stops a page read in progress at once, however long the site says nothing, and
// nothing made from the stopped read is kept: the ad is read again later and gives the page's values.
TEST_F(GeocodingPeer, TheProgramsEndStopsAReadInProgressAndNothingOfItIsKept) {
    // The site's silence would hold the read for two minutes without the stop.
    fClients->SetSiteClient(ssCraigslist, std::make_shared<TVHttpClient>(nullptr, false, false, 0, 120000));
    struct TCase {
        const char* Name;
        QString (*Detail)(IEntry&);
        QString Key;
        QString Expected;
    };
    const TCase cases[] = {
        {"odometer", GetEntryMileage, QStringLiteral("mileage"), QStringLiteral("85000")},
        {"ZIP code", GetEntryZipCode, QStringLiteral("zip"), QStringLiteral("62701")},
    };
    int number = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Held pages wait from here on, so the read below stays in progress until the program's
        // end stops it.
        Release(false);
        // The count takes in the reads of the cases before, the later runs' answered ones too.
        const int heldBefore = Held();
        const auto ad = std::make_shared<TEntry>(
            std::weak_ptr<TSearch>(),
            TParsedEntry{.Site = ssCraigslist,
                         .Link = fServer.Url(QStringLiteral("/held/%1.html").arg(++number))});
        // The reader runs on another thread and captures c and ad by reference. The guard below
        // keeps both alive until it finishes.
        auto reading = std::async(std::launch::async, [&c, &ad] { return c.Detail(*ad); });
        // Whatever fails below, the read ends before the ad goes and the next case is not ended.
        const auto ending = qScopeGuard([&] {
            Release(true);
            if (reading.valid()) {
                reading.wait();
            }
            SetApplicationTerminating(false);
        });
        // Waiting for the held count to rise ensures the page request has reached the server
        // before the end is signalled.
        ASSERT_TRUE(WaitFor([&] { return Held() > heldBefore; }, std::chrono::seconds(60)));
        QElapsedTimer clock;
        clock.start();
        // The clock starts just before the end is signalled, so stopMs measures only how long the
        // stop takes.
        SetApplicationTerminating(true);
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "the read waited for the silent site";
        const qint64 stopMs = clock.elapsed();
        std::printf("%s: the read ended %lld ms after the program's end\n", c.Name,
                    static_cast<long long>(stopMs));
        // A 30-second limit lies well under the client's two-minute wait, which separates a stop
        // by the program's end from a time-out.
        EXPECT_LT(stopMs, 30000) << "the read ended by the site's time-out, not by the program's end";
        EXPECT_EQ(reading.get(), QString());
        // The flag is cleared before the next read, so the later read in this case is not stopped
        // as well.
        SetApplicationTerminating(false);
        EXPECT_FALSE(ad->GetEntryProperties()->HasProp(c.Key));

        // A later run: the site answers, and the ad gives the page's values.
        Release(true);
        // With the site answering, the same ad reads its page again and gives the value, and this
        // time the value is stored.
        EXPECT_EQ(c.Detail(*ad), c.Expected);
        EXPECT_EQ(ad->GetEntryProperties()->GetPropValue(c.Key), c.Expected);
    }
}
