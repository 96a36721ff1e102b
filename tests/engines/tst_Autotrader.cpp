// The Autotrader engine: the ZIP-code link plan as Autotrader runs it (a distance of 0 read as 25,
// places searched by their own ZIP code), the request URL built from every option, and the parser
// over result pages written from the site's listing markup.
#include "ZipEngineTestSupport.h"
#include "uAutotraderParser.h"

#include <gtest/gtest.h>

namespace {

// Every expected link starts with this text, then the ZIP code, "&searchRadius=" and the distance,
// so each test only spells out the part after "zip=".
const QString kBase = QStringLiteral("http://www.autotrader.com/cars-for-sale/searchresults.xhtml?zip=");
// The tail closes every expected link. A page after the first adds "&firstRecord=" after it,
// stepping by the 100 records asked for here: page 2 gives 101 and page 3 gives 201.
const QString kTail = QStringLiteral("&numRecords=100&sortBy=distanceASC");
// No years set: from 1981 to the year after the world's clock.
const QString kNoYears = QStringLiteral("&startYear=1981&endYear=2027");

class Autotrader : public ::testing::Test {
protected:
    // Each test starts from a search with one page, so the helpers below expect exactly one
    // request from it.
    void SetUp() override {
        fSearch = fWorld.NewSearch();
        fSearch->SetPagesCount(1);
    }
    // Builds this engine's links for the fixture's search. Each entry's WithPage is the link with
    // its page part.
    std::vector<TMadeLink> Links() { return MakeLinks(*fSearch, ssAutotrader); }
    // The one link of the search with a ZIP code.
    QString OnlyLink() {
        // ZIP code 62701 with a distance of 10, which the expected links show as
        // "searchRadius=10".
        fWorld.SetZip(*fSearch, QStringLiteral("62701"), 10);
        // No places and only category 52 give ZIP mode with one link per page. With the single
        // page from SetUp, that is one link.
        fWorld.Select(*fSearch, {}, {52});
        const auto links = Links();
        // EXPECT rather than ASSERT, so the helper can still return a value. On an empty list it
        // returns an empty string, which then fails the caller's comparison instead of indexing
        // past the end.
        EXPECT_EQ(links.size(), 1u);
        return links.empty() ? QString() : links[0].WithPage;
    }

    TVehicleWorld fWorld;
    TSearchPtr fSearch;
};

TEST_F(Autotrader, LinkPlanCases) {
    // The link expected by every ZIP-mode case given distance 0: the 0 becomes "searchRadius=25",
    // and with no options only the default years sit between the radius and the tail.
    const QString zipMode = kBase + QStringLiteral("62701&searchRadius=25") + kNoYears + kTail;
    // Each case holds a name, ZIP code, distance, selected places, selected categories, page count
    // and expected links. In those links the last number matches the page, and the second is -1 in
    // ZIP mode. In places mode the second is the place's position in the selection: {300, 100,
    // 200} gives 62701 at position 1 and 80202 at position 2, with 300 skipped.
    const TLinkPlanCase cases[] = {
        {"ZIP code, distance 0 read as 25, two pages",
         "62701",
         0,
         {},
         {52},
         2,
         {{zipMode, -1, 0, 1}, {zipMode + QStringLiteral("&firstRecord=101"), -1, 0, 2}}},
        {"one page is the limit: no paging part", "62701", 0, {}, {52}, 1, {{zipMode, -1, 0, 1}}},
        {"the distance as given",
         "62701",
         40,
         {},
         {52},
         1,
         {{kBase + QStringLiteral("62701&searchRadius=40") + kNoYears + kTail, -1, 0, 1}}},
        {"two supported categories and a housing one give one request per page",
         "62701",
         0,
         {},
         {21, 52, 320},
         3,
         {{zipMode, -1, 1, 1},
          {zipMode + QStringLiteral("&firstRecord=101"), -1, 1, 2},
          {zipMode + QStringLiteral("&firstRecord=201"), -1, 1, 3}}},
        {"only a housing category: no request", "62701", 0, {}, {21}, 2, {}},
        {"the ZIP code wins over the selected places",
         "62701",
         0,
         {200, 100},
         {52},
         1,
         {{zipMode, -1, 0, 1}}},
        {"places mode: each place's ZIP code with radius 0, a place without one skipped",
         "",
         50,
         {300, 100, 200},
         {52},
         1,
         {{kBase + QStringLiteral("62701&searchRadius=0") + kNoYears + kTail, 1, 0, 1},
          {kBase + QStringLiteral("80202&searchRadius=0") + kNoYears + kTail, 2, 0, 1}}},
        {"places mode, only an unsupported category", "", 0, {100}, {21}, 1, {}},
    };
    // The last argument is this engine's random part in its query form; the expected links are
    // written without it.
    ExpectLinkPlans(fWorld, ssAutotrader, cases, QStringLiteral("&rdm=4242"));
}

// Years (2015 to 2010) and prices (20000 to 5000) are given the wrong way round and come out
// ascending. The keywords are percent-encoded, blanks as %20 and the ampersand as %26, so it
// cannot start a new parameter.
TEST_F(Autotrader, EveryOptionInItsPlace) {
    SetOptions(*fSearch, {{"autotrader_keywords", "red sedan & more"},
                          {"autotrader_year_min", "2015"},
                          {"autotrader_year_max", "2010"},
                          {"price_min", "20000"},
                          {"price_max", "5000"},
                          {"autotrader_mileage", "Under 100,000"},
                          {"autotrader_car_usability", "Certified Cars"},
                          {"autotrader_seller_type", "Private Sellers Only"},
                          {"autotrader_body_style", "Hybrid / Electric"},
                          {"autotrader_transmission", "Manual"},
                          {"autotrader_engine", "12 Cylinder"},
                          {"autotrader_drivetrain", "All wheel drive"},
                          {"autotrader_doors", "Four Door"},
                          {"autotrader_fuel", "Diesel"},
                          {"autotrader_exterior_color", "Off White"},
                          {"autotrader_with_photos", "yes"},
                          {"autotrader_with_prices", "yes"},
                          {"autotrader_special_offers", "yes"}});
    // "Under 100,000" becomes maxMileage=100000 with the comma dropped. The parts follow one fixed
    // order after the radius, not the order the options were set in.
    EXPECT_EQ(OnlyLink(),
              kBase +
                  QStringLiteral("62701&searchRadius=10&keywordPhrases=red%20sedan%20%26%20more"
                                 "&startYear=2010&endYear=2015&minPrice=5000&maxPrice=20000"
                                 "&maxMileage=100000&listingTypes=certified&sellerTypes=p"
                                 "&vehicleStyleCodes=HYBEL&transmissionCodes=MAN&engineCodes=12CLDR"
                                 "&driveGroup=AWD4WD&doorCodes=4&fuelTypeGroup=DSL"
                                 "&extColorsSimple=OFFWHITE&photosOnlyActual=true&pricesOnly=true"
                                 "&videosOnly=true") +
                  kTail);
}

// One option set and the query text it must produce between the radius and the tail.
TEST_F(Autotrader, OptionValueCases) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> options;
        QStringList pickList; // for a value outside the table's own list
        QString part;         // what follows the radius, before the tail
    };
    // "Over 200,000" has no upper bound to send, so it is sent as one more than the bound:
    // maxMileage=200001.
    const Case cases[] = {
        {"the first value of each list sends nothing",
         {{"autotrader_car_usability", "All Cars"},
          {"autotrader_mileage", "Any Mileage"},
          {"autotrader_engine", "Any Engine"},
          {"autotrader_exterior_color", "Any Color"}},
         {},
         kNoYears},
        {"over 200,000 miles", {{"autotrader_mileage", "Over 200,000"}}, {}, kNoYears + "&maxMileage=200001"},
        {"only a start year: the end is next year",
         {{"autotrader_year_min", "2012"}},
         {},
         QStringLiteral("&startYear=2012&endYear=2027")},
        {"only an end year",
         {{"autotrader_year_max", "2000"}},
         {},
         QStringLiteral("&startYear=1981&endYear=2000")},
        {"only a maximum price", {{"price_max", "9000"}}, {}, kNoYears + "&maxPrice=9000"},
        {"a cylinder count", {{"autotrader_engine", "3 Cylinder"}}, {}, kNoYears + "&engineCodes=3CLDR"},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, since all cases share one assertion.
        SCOPED_TRACE(c.name);
        // Each case runs with distance 10 and category 52, so every expected link has
        // "searchRadius=10" and only the option part varies.
        EXPECT_EQ(OnlyZipLink(fWorld, ssAutotrader, c.options, 10, 52),
                  kBase + QStringLiteral("62701&searchRadius=10") + c.part + kTail);
    }
}

// Site keywords left empty must not be taken as text, so the search's own keywords fill the
// keyword part.
TEST_F(Autotrader, SearchKeywordsWhenTheSiteHasNone) {
    // The empty site keywords are not their "undefined" display.
    fSearch->SetKeywords(QStringLiteral("civic"));
    // The search keywords "civic" become keywordPhrases=civic, placed before the default years as
    // in the full option order.
    EXPECT_EQ(OnlyLink(),
              kBase + QStringLiteral("62701&searchRadius=10&keywordPhrases=civic") + kNoYears + kTail);
}

TEST_F(Autotrader, UnknownValuesAsTheyAre) {
    // This search replaces the one made in SetUp, so its page count has to be set again here.
    fSearch = fWorld.NewSearch(false);
    fSearch->SetPagesCount(1);
    fSearch->SetKeywords(QStringLiteral("civic"));
    // A stored value the list no longer has is sent as it is.
    SetOption(*fSearch, QStringLiteral("autotrader_engine"), ptPickList, QStringLiteral("V9"),
              {QStringLiteral("Any Engine"), QStringLiteral("V9")});
    // The value list passed to SetOption holds V9, and the expected link carries the bare text V9
    // between the years and the tail.
    EXPECT_EQ(OnlyLink(), kBase + QStringLiteral("62701&searchRadius=10&keywordPhrases=civic") + kNoYears +
                              QStringLiteral("V9") + kTail);
}

class AutotraderParser : public ::testing::Test {
protected:
    // Declared before the recorder, so it is constructed first and already exists when the
    // recorder receives it; swapping the two members would hand over an unbuilt parser.
    TAutotraderSiteResultsParser fParser;
    TParserRecorder fRecorder{fParser};
};

TEST_F(AutotraderParser, ListingsOfAResultPage) {
    // Parse returns how many listings were counted; with the recorder's default answer all three
    // count. ASSERT stops the test before the ads are indexed.
    ASSERT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("autotrader"), QStringLiteral("results.html"))), 3);
    // The ads handed over during the latest Parse call, in page order.
    const auto& ads = fRecorder.Ads();
    ASSERT_EQ(ads.size(), 3u);
    // Listing links are this detail address followed by the listing id.
    const QString detail =
        QStringLiteral("http://www.autotrader.com/cars-for-sale/vehicledetails.xhtml?listingId=");

    // Entities in the markup come out decoded, so the title holds a plain "&" along with the price
    // text.
    EXPECT_EQ(ads[0].Title, "Certified 2019 Honda Civic EX & Sport - $18,995");
    EXPECT_EQ(ads[0].Link, detail + "700001");
    // "$18,995" is read as 18995, the thousands comma dropped.
    EXPECT_DOUBLE_EQ(ads[0].Price, 18995);
    EXPECT_TRUE(ads[0].HasImage);
    // The picture address keeps its query part.
    EXPECT_EQ(ads[0].ImageUrl, "https://images.autotrader.com/scaler/400/300/hn/c/1a2b.jpg?w=400&h=300");
    // Only the start and end of the description are fixed; on failure the whole text is printed.
    EXPECT_TRUE(ads[0].Description.startsWith(QStringLiteral("Low miles, one owner & clean history.")))
        << ads[0].Description.toStdString();
    EXPECT_TRUE(ads[0].Description.endsWith(QStringLiteral("heated seats.")))
        << ads[0].Description.toStdString();
    EXPECT_EQ(ads[0].Phone, "(217) 555-0101");
    // A listing without a date gives an empty string.
    EXPECT_EQ(ads[0].Date, "");
    // Mileage, colour, seller and ZIP code come out as named properties, with entities decoded.
    EXPECT_EQ(ads[0].Properties, (QMap<QString, QString>{{"mileage", "45,210 miles"},
                                                         {"color", "Deep Blue & Pearl"},
                                                         {"seller", "Sunrise Motors & Sons"},
                                                         {"zip", "62704"}}));

    // Cents are cents, not two more digits.
    EXPECT_EQ(ads[1].Title, "2015 Ford F-150 XLT - $12,995.50");
    EXPECT_EQ(ads[1].Link, detail + "700002");
    EXPECT_DOUBLE_EQ(ads[1].Price, 12995.5);
    // HasImage and ImageUrl are checked apart: here the flag is false while the address still
    // holds a placeholder.
    EXPECT_FALSE(ads[1].HasImage);
    EXPECT_EQ(ads[1].ImageUrl, "https://images.autotrader.com/placeholder.png");
    // A listing without property markup gets an empty map.
    EXPECT_TRUE(ads[1].Properties.isEmpty());

    // Lacking price, pictures, phone and properties, the listing still counts.
    EXPECT_EQ(ads[2].Title, "2008 Toyota Corolla");
    EXPECT_EQ(ads[2].Link, detail + "700003");
    // -1 stands for a missing price.
    EXPECT_DOUBLE_EQ(ads[2].Price, -1);
    EXPECT_EQ(ads[2].Phone, "");
    EXPECT_EQ(ads[2].Description, "");
}

TEST_F(AutotraderParser, PagesWithoutListingsAndAnswersThatDoNotCount) {
    // An empty page yields no listings.
    EXPECT_EQ(fRecorder.Parse(QString()), 0);
    EXPECT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("autotrader"), QStringLiteral("no-results.html"))),
              0);
    // Neither the empty page nor the no-results page left any ad behind.
    EXPECT_TRUE(fRecorder.Ads().empty());
    // A page cut short: the listing without an end is not taken.
    EXPECT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("autotrader"), QStringLiteral("truncated.html"))),
              1);
    // Of the cut page, only the listing whose markup ends is kept.
    ASSERT_EQ(fRecorder.Ads().size(), 1u);
    EXPECT_EQ(fRecorder.Ads()[0].Title, "2020 Mazda CX-5 Touring - $24,500");

    // Listings outside the latest days are reported but do not count; others do.
    fRecorder.SetAnswer(pprDiscardedNotInLatestDates);
    // With this answer every listing is still handed over, yet Parse counts none of them.
    EXPECT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("autotrader"), QStringLiteral("results.html"))), 0);
    // Three ads, not four after the previous parse's one, so each Parse starts a fresh list.
    EXPECT_EQ(fRecorder.Ads().size(), 3u);
    fRecorder.SetAnswer(pprDiscardedAlreadyExists);
    // Listings answered as already existing still count: all 3.
    EXPECT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("autotrader"), QStringLiteral("results.html"))), 3);
}

} // namespace
