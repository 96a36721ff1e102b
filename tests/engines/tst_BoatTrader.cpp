// The BoatTrader engine: the ZIP-code link plan with a distance of 0 kept and places searched within
// 25 miles, the path segments of every option (one-sided ranges with their defaults, mapped values
// encoded after mapping), and the parser over result pages written from the site's row markup.
#include "ZipEngineTestSupport.h"
#include "uBoatTraderParser.h"

#include <gtest/gtest.h>

namespace {

// Expected links continue with the ZIP code, "/Radius-" and the distance. Then come the default
// segments and the type segments unless an option replaces them, and kTail last.
const QString kBase = QStringLiteral("http://www.boattrader.com/search-results/Zip-");
// Condition and boat type segments when both are left at their first list values.
const QString kDefaults = QStringLiteral("/NewOrUsed-any/Type-any");
// Fuel, hull and engine segments when none is chosen.
const QString kAllTypes = QStringLiteral("/Fuel-all/Hull-all/Engine-all");
// Closes every link. Page 2 adds "/Page-2,25" after it.
const QString kTail = QStringLiteral("/Sort-Updated:DESC");

class BoatTrader : public ::testing::Test {
protected:
    TVehicleWorld fWorld;
};

TEST_F(BoatTrader, LinkPlanCases) {
    // Here a distance of 0 stays "Radius-0" in ZIP mode, and the default segments fill the rest.
    const QString zero = kBase + "62701/Radius-0" + kDefaults + kAllTypes + kTail;
    // Places mode sends "Radius-25" whatever distance is given (100 here). Place 100 at position 0
    // gives 62701, and place 300 without a ZIP code is dropped. Boat, car and housing categories
    // together still give one request per page.
    const TLinkPlanCase cases[] = {
        {"distance 0 stays 0, two pages",
         "62701",
         0,
         {},
         {251},
         2,
         {{zero, -1, 0, 1}, {zero + "/Page-2,25", -1, 0, 2}}},
        {"boats and cars categories: one request",
         "62701",
         75,
         {},
         {52, 251, 21},
         1,
         {{kBase + "62701/Radius-75" + kDefaults + kAllTypes + kTail, -1, 0, 1}}},
        {"motorcycles are not served", "62701", 75, {}, {320}, 1, {}},
        {"places within 25 miles, a place without a ZIP code skipped",
         "",
         100,
         {100, 300},
         {251},
         1,
         {{kBase + "62701/Radius-25" + kDefaults + kAllTypes + kTail, 0, 0, 1}}},
    };
    // This engine's random part is a path segment; the expected links are written without it.
    ExpectLinkPlans(fWorld, ssBoattrader, cases, QStringLiteral("/random-4242"));
}

TEST_F(BoatTrader, OptionCases) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> options;
        QString afterRadius; // between the radius and the tail
    };
    // One-sided ranges get defaults: a minimum price alone ends at 99999999, a maximum alone
    // starts at 0, and a maximum year alone starts at 1920. A minimum length alone sends
    // "Length-20" with no upper end, while a maximum alone sends "Length-0,30". A mapped value is
    // encoded after mapping, so "Fiberglass/Composite" ends up as "FIBERGLASS%25COMPOSITE".
    const Case cases[] = {
        {"only a minimum price", {{"price_min", "5000"}}, kDefaults + "/Price-5000,99999999" + kAllTypes},
        {"only a maximum price", {{"price_max", "8000"}}, kDefaults + "/Price-0,8000" + kAllTypes},
        {"prices the wrong way round",
         {{"price_min", "9000"}, {"price_max", "3000"}},
         kDefaults + "/Price-3000,9000" + kAllTypes},
        {"only a maximum year", {{"boattrader_year_max", "2000"}}, kDefaults + "/Year-1920,2000" + kAllTypes},
        {"only a minimum year: up to next year",
         {{"boattrader_year_min", "2010"}},
         kDefaults + "/Year-2010,2027" + kAllTypes},
        {"only a minimum length", {{"boattrader_length_min", "20"}}, kDefaults + "/Length-20" + kAllTypes},
        {"only a maximum length", {{"boattrader_length_max", "30"}}, kDefaults + "/Length-0,30" + kAllTypes},
        {"a hull name with a percent sign",
         {{"boattrader_boat_hull_type", "Fiberglass/Composite"}},
         kDefaults + "/Fuel-all/Hull-FIBERGLASS%25COMPOSITE/Engine-all"},
        {"an engine name with a trailing blank",
         {{"boattrader_boat_engine_type", "Direct Drive"}},
         kDefaults + "/Fuel-all/Hull-all/Engine-DIRECT%20"},
        {"the small-boats type, its blank encoded",
         {{"boattrader_boat_type", "PWC"}},
         "/NewOrUsed-any/Type-Small%20Boats" + kAllTypes},
        {"the first values of the lists",
         {{"boattrader_boat_usability", "All Boats"},
          {"boattrader_boat_type", "All Boat Types"},
          {"boattrader_boat_fuel_type", "All Types"},
          {"boattrader_boat_show_listings", "All"}},
         kDefaults + kAllTypes},
        {"every option in its place",
         {{"boattrader_keywords", "sea ray"},
          {"boattrader_exact_keywords", "yes"},
          {"boattrader_boat_usability", "New Boats"},
          {"boattrader_boat_type", "Sailboats"},
          {"boattrader_manufacturer", "Sea Ray"},
          {"boattrader_model", "Sundancer 240"},
          {"boattrader_length_min", "30"},
          {"boattrader_length_max", "20"},
          {"price_min", "3000"},
          {"price_max", "9000"},
          {"boattrader_year_min", "2000"},
          {"boattrader_year_max", "2010"},
          {"boattrader_boat_fuel_type", "Diesel"},
          {"boattrader_boat_hull_type", "Wood"},
          {"boattrader_boat_engine_type", "Twin I/O"},
          {"boattrader_boat_show_listings", "With Video"}},
         "/NewOrUsed-New/Type-Sail/Keyword-sea%20ray/ExactMatch-true/Make-SEA%20RAY/Length-20,30/"
         "Price-3000,9000"
         "/Year-2000,2010/Model-Sundancer%20240/Fuel-DIESEL/Hull-WOOD/Engine-TWIN%20I%25O/VideoOnly-true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Distance 50 and category 251 for every case, so the link always holds "Radius-50" and
        // only the segments after it vary.
        EXPECT_EQ(OnlyZipLink(fWorld, ssBoattrader, c.options, 50, 251),
                  kBase + "62701/Radius-50" + c.afterRadius + kTail);
    }
}

class BoatTraderParser : public ::testing::Test {
protected:
    // Declared before the recorder so it is built first and exists when the recorder receives it.
    TBoatTraderSiteResultsParser fParser;
    TParserRecorder fRecorder{fParser};
};

TEST_F(BoatTraderParser, RowsOfAResultPage) {
    // All three rows count under the recorder's default answer; ASSERT guards the indexing below.
    ASSERT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("boattrader"), QStringLiteral("results.html"))), 3);
    const auto& ads = fRecorder.Ads();
    ASSERT_EQ(ads.size(), 3u);

    EXPECT_EQ(ads[0].Title, "2012 Sea Ray 240 Sundeck & Trailer - $45,900");
    EXPECT_EQ(ads[0].Link, "http://www.boattrader.com/boat/2012-sea-ray-240-sundeck-1001/?src=srp&pos=1");
    // The date comes out as the page writes it, month and day.
    EXPECT_EQ(ads[0].Date, "Jul-13");
    EXPECT_DOUBLE_EQ(ads[0].Price, 45900);
    EXPECT_TRUE(ads[0].HasImage);
    // The picture's address is taken as the page writes it.
    EXPECT_EQ(ads[0].ImageUrl, "http://images.boattrader.com/resize/1/10/01/1001_1.jpg?w=160&amp;h=120");
    // Only the ends of the description are fixed; on failure the whole text is printed.
    EXPECT_TRUE(ads[0].Description.startsWith("Fresh water only,")) << ads[0].Description.toStdString();
    EXPECT_TRUE(ads[0].Description.endsWith("& covered storage.")) << ads[0].Description.toStdString();
    // No row here yields properties.
    EXPECT_TRUE(ads[0].Properties.isEmpty());

    EXPECT_EQ(ads[1].Title, "2005 Bayliner 175 - $12,995.50");
    EXPECT_DOUBLE_EQ(ads[1].Price, 12995.5);
    EXPECT_EQ(ads[1].Date, "Aug-02");
    // HasImage is true while ImageUrl is empty: the flag and the address are read separately.
    EXPECT_TRUE(ads[1].HasImage);
    EXPECT_EQ(ads[1].ImageUrl, "");

    // A price that is no number is no price.
    EXPECT_EQ(ads[2].Title, "1999 Tracker Pro 17 - $Call for Price");
    EXPECT_DOUBLE_EQ(ads[2].Price, -1);
    // A row without a date gives an empty string, and without a picture HasImage is false.
    EXPECT_EQ(ads[2].Date, "");
    EXPECT_FALSE(ads[2].HasImage);
}

TEST_F(BoatTraderParser, PagesWithoutRows) {
    // An empty page yields no rows.
    EXPECT_EQ(fRecorder.Parse(QString()), 0);
    EXPECT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("boattrader"), QStringLiteral("no-results.html"))),
              0);
    // Without the pager the last row has no end and is not taken.
    QString cut = SiteFixture(QStringLiteral("boattrader"), QStringLiteral("results.html"));
    // The page is cut before the first "gdBxSrch" block; all three rows are still counted and
    // recorded.
    cut.truncate(cut.indexOf(QStringLiteral("<div class=\"gdBxSrch")));
    EXPECT_EQ(fRecorder.Parse(cut), 3);
    EXPECT_EQ(fRecorder.Ads().size(), 3u);
    // Cutting further, before the row with id "r2", leaves no row counted at all.
    cut.truncate(cut.indexOf(QStringLiteral("<div id=\"r2\"")));
    EXPECT_EQ(fRecorder.Parse(cut), 0);
}

} // namespace
