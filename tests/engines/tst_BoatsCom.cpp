// The BoatsCom engine: the ZIP-code link plan with a distance of 0 kept and places searched within
// 25 miles, the query parts of every option (one-sided ranges with an empty other side, the listing
// age counted back from now), and the parser over result pages written from the site's row markup.
#include "ZipEngineTestSupport.h"
#include "uBoatsComParser.h"

#include <gtest/gtest.h>

namespace {

// The fixed query start of every expected link, before the option parts.
const QString kBase =
    QStringLiteral("http://www.boats.com/boats/search/boats_search.html?ic=true&slim=quick&sm=3"
                   "&bn=advancedsearch&Ntk=boatsEN&locale=US&sfm=false");
// Closes every link. Paging adds "&No=" after it, stepping by the 50 results of "ps=50": page 2
// gives 50 and page 3 gives 100.
const QString kTail = QStringLiteral("&ps=50&Ns=PAll_daysOld|1&search=Search");

// The whole URL with these parts; aPlace is "&psdistance=...&pszipcode=...".
QString Url(const QString& aBeforePlace, const QString& aPlace, const QString& aAfterPlace = QString()) {
    // The options before the place, the place, a fixed middle, the options after it (listing age,
    // video) and the tail, in that order.
    return kBase + aBeforePlace + aPlace + QStringLiteral("&city=&ac=&ac=&ac=&ac=&spid=&cint=100") +
           aAfterPlace + kTail;
}
// The options part sent when no option is set; the range and price parts are absent.
const QString kNoOptions =
    QStringLiteral("&bcint=0&bclint=0&man=&luom=126&hmid=0&ftid=0&enid=0&currencyid=100");

class BoatsCom : public ::testing::Test {
protected:
    TVehicleWorld fWorld;
};

TEST_F(BoatsCom, LinkPlanCases) {
    // A distance of 0 stays "psdistance=0" in ZIP mode.
    const QString zero = Url(kNoOptions, "&psdistance=0&pszipcode=62701");
    // Places mode sends "psdistance=25" even for a given distance of 10. In {200, 300, 100}, 80202
    // comes from position 0 and 62701 from position 2, and 300 without a ZIP code is dropped.
    const TLinkPlanCase cases[] = {
        {"distance 0 stays 0, three pages",
         "62701",
         0,
         {},
         {251},
         3,
         {{zero, -1, 0, 1}, {zero + "&No=50", -1, 0, 2}, {zero + "&No=100", -1, 0, 3}}},
        {"only housing: no request", "62701", 0, {}, {21}, 3, {}},
        {"places within 25 miles",
         "",
         10,
         {200, 300, 100},
         {52},
         1,
         {{Url(kNoOptions, "&psdistance=25&pszipcode=80202"), 0, 0, 1},
          {Url(kNoOptions, "&psdistance=25&pszipcode=62701"), 2, 0, 1}}},
    };
    // This engine's random part in its query form; the expected links are written without it.
    ExpectLinkPlans(fWorld, ssBoatsCom, cases, QStringLiteral("&random=4242"));
}

TEST_F(BoatsCom, OptionCases) {
    // A week before the world's clock, in milliseconds since the epoch.
    const QString weekAgo = QString::number(FixedNow().addDays(-7).toMSecsSinceEpoch());
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> options;
        QString beforePlace;
        QString afterPlace;
    };
    // Prices follow currencyid and come out ascending even when given the wrong way round. Year
    // and length parts sit between man= and luom only once one of them is set, the unset sides
    // empty. The full case swaps 2010/2000 to 2000 and 2010, and sends "fromPrice=" empty beside
    // toPrice=40000.
    const Case cases[] = {
        {"both prices",
         {{"price_min", "1000"}, {"price_max", "5000"}},
         "&bcint=0&bclint=0&man=&luom=126&hmid=0&ftid=0&enid=0&currencyid=100&fromPrice=1000&toPrice=5000",
         ""},
        {"prices the wrong way round",
         {{"price_min", "5000"}, {"price_max", "1000"}},
         "&bcint=0&bclint=0&man=&luom=126&hmid=0&ftid=0&enid=0&currencyid=100&fromPrice=1000&toPrice=5000",
         ""},
        {"only a minimum year and a maximum length",
         {{"boatscom_year_min", "2005"}, {"boatscom_length_max", "30"}},
         "&bcint=0&bclint=0&man=&fromYear=2005&toYear=&fromLength=&toLength=30&luom=126&hmid=0&ftid=0&enid=0"
         "&currencyid=100",
         ""},
        {"the first values of the lists",
         {{"boatscom_boat_usability", "All Boats"},
          {"boatscom_boat_category", "All Boats"},
          {"boatscom_date", "All Dates"}},
         kNoOptions,
         ""},
        {"options that the site's search does not take change nothing",
         {{"boatscom_hull_type", "Wood"}, {"boatscom_fuel_type", "Diesel"}, {"boatscom_engine_count", "2"}},
         kNoOptions,
         ""},
        {"every option in its place",
         {{"boatscom_keywords", "center console"},
          {"boatscom_boat_category", "Fishing Boats"},
          {"boatscom_boat_usability", "Pre-Owned Boats"},
          {"boatscom_make", "Boston Whaler"},
          {"boatscom_year_min", "2010"},
          {"boatscom_year_max", "2000"},
          {"boatscom_length_min", "18"},
          {"boatscom_length_max", "24"},
          {"price_max", "40000"},
          {"boatscom_date", "Last 7 Days"},
          {"boatscom_videos_only", "yes"}},
         "&Ntt=center%20console&bcint=2&bclint=0&is=false&man=Boston%20Whaler&fromYear=2000&toYear=2010"
         "&fromLength=18&toLength=24&luom=126&hmid=0&ftid=0&enid=0&currencyid=100&fromPrice=&toPrice=40000",
         "&pbsint=" + weekAgo + "&video=true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Distance 50 and category 251, so every expected link has
        // "psdistance=50&pszipcode=62701".
        EXPECT_EQ(OnlyZipLink(fWorld, ssBoatsCom, c.options, 50, 251),
                  Url(c.beforePlace, "&psdistance=50&pszipcode=62701", c.afterPlace));
    }
}

TEST_F(BoatsCom, ListingAgesCountBackFromNow) {
    // Each choice counts back that many days, for example "Last 2 Weeks" by 14 and "Last 2 Months"
    // by 60.
    const std::pair<const char*, int> ages[] = {{"Last 1 Day", 1},  {"Last 3 Days", 3},
                                                {"Last 7 Days", 7}, {"Last 2 Weeks", 14},
                                                {"Last Month", 30}, {"Last 2 Months", 60}};
    for (const auto& [value, days] : ages) {
        SCOPED_TRACE(value);
        const QString link = OnlyZipLink(fWorld, ssBoatsCom, {{"boatscom_date", value}}, 50, 251);
        // Matching "&ps=50" right after the timestamp also proves pbsint is the last option part
        // before the tail.
        EXPECT_TRUE(link.contains(
            "&pbsint=" + QString::number(FixedNow().addDays(-days).toMSecsSinceEpoch()) + "&ps=50"))
            << link.toStdString();
    }
}

class BoatsComParser : public ::testing::Test {
protected:
    // Declared before the recorder so it is built first and exists when the recorder receives it.
    TBoatsComSiteResultsParser fParser;
    TParserRecorder fRecorder{fParser};
};

TEST_F(BoatsComParser, RowsOfAResultPage) {
    // All three rows count under the recorder's default answer; ASSERT guards the indexing below.
    ASSERT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("boatscom"), QStringLiteral("results.html"))), 3);
    const auto& ads = fRecorder.Ads();
    ASSERT_EQ(ads.size(), 3u);

    EXPECT_EQ(ads[0].Title, "2008 Bayliner 285 SB & Cruiser - $39,995");
    EXPECT_EQ(ads[0].Link, "http://www.boats.com/power-boats/2008-bayliner-285-sb-2001/?ref=srp");
    EXPECT_DOUBLE_EQ(ads[0].Price, 39995);
    EXPECT_TRUE(ads[0].HasImage);
    EXPECT_EQ(ads[0].ImageUrl, "http://images.boats.com/resize/1/20/01/2001_1.jpg");
    EXPECT_EQ(ads[0].Date, "");
    // Boat class and location come out as named properties, with entities decoded.
    EXPECT_EQ(ads[0].Properties, (QMap<QString, QString>{{"boat_class", "Cruisers & Express"},
                                                         {"specific_location", "Chicago, IL"}}));

    EXPECT_EQ(ads[1].Title, "1985 Catalina 27 - Call For Price");
    // A price given as text yields -1.
    EXPECT_DOUBLE_EQ(ads[1].Price, -1);
    EXPECT_FALSE(ads[1].HasImage);
    EXPECT_EQ(ads[1].Properties, (QMap<QString, QString>{{"specific_location", "Racine, WI"}}));

    EXPECT_EQ(ads[2].Title, "2001 Sea-Doo Challenger - $8,500.99");
    // Cents stay cents: "$8,500.99" is read as 8500.99.
    EXPECT_DOUBLE_EQ(ads[2].Price, 8500.99);
    EXPECT_EQ(ads[2].ImageUrl, "http://images.boats.com/2003.jpg");
    EXPECT_TRUE(ads[2].Properties.isEmpty());
}

TEST_F(BoatsComParser, PagesWithoutRows) {
    EXPECT_EQ(fRecorder.Parse(QString()), 0);
    EXPECT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("boatscom"), QStringLiteral("no-results.html"))), 0);
    // A page that stops inside the opening tag of a row counts nothing.
    EXPECT_EQ(fRecorder.Parse(QStringLiteral("<html><div id=\"searchResultsDetailsRow\"><div ")), 0);
    EXPECT_TRUE(fRecorder.Ads().empty());
}

} // namespace
