// The CarsCom engine: the link plan in ZIP mode (ZIP code trimmed, a distance of 0 read as 30) and
// in places mode (a place's CarsCom items, else its own ZIP code, even an empty one), the listings
// interface URL from every option, and the parser over the browser's page source of the JSON
// answer.
#include "ZipEngineTestSupport.h"
#include "uCarsComParser.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Every expected link starts with this fixed search prefix, with the newest listings first. Url()
// and the option cases append the radius, the ZIP code and the options after it.
const QString kBase =
    QStringLiteral("http://www.cars.com/ajax/listingsapi/1.0/search?searchSource=ADVANCED_SEARCH"
                   "&sf1Nm=listingDateSeconds&sf1Dir=DESC");
// What follows the ZIP code when every option has its initial value: the usability sent as it is,
// the other keys with empty values.
const QString kNoOptions = QStringLiteral("&any&VType=&prMn=&prMx=&clrId=&yrMn=&yrMx=&drvTrnId=&mlgMn=&mlgMx="
                                          "&transTypeId=&&ldId=&rpp=250&slrTypeId=");

// Builds the expected first-page link for a radius and a ZIP code with every option at its initial
// value. Later pages append "&rn=" and an offset of 250 per page, so page 2 adds "&rn=250" and
// page 3 adds "&rn=500", matching rpp=250.
QString Url(const QString& aRadius, const QString& aZip) {
    return kBase + QStringLiteral("&rd=") + aRadius + QStringLiteral("&zc=") + aZip + kNoOptions;
}

// Each test gets a fresh search from its own vehicle world, limited to one page so link lists stay
// short unless a case asks for more.
class CarsCom : public ::testing::Test {
protected:
    void SetUp() override {
        fSearch = fWorld.NewSearch();
        fSearch->SetPagesCount(1);
    }
    // Plans the CarsCom requests of the fixture's search, after a test has set its ZIP code,
    // keywords and selections through the world.
    std::vector<TMadeLink> Links() { return MakeLinks(*fSearch, ssCarsCom); }

    TVehicleWorld fWorld;
    TSearchPtr fSearch;
};

// Each case gives the ZIP text, the distance, the place ids, the category ids, the page count and
// the expected requests in order. The last number of each expected request rises with its "&rn="
// offset. In the second places case, the items of place 200 come before place 100's own ZIP code,
// following the order the places are given, and page 2 repeats all three requests in that same
// order.
TEST_F(CarsCom, LinkPlanCases) {
    const TLinkPlanCase cases[] = {
        {"ZIP code trimmed, distance 0 read as 30, three pages",
         " 62701 ",
         0,
         {},
         {52},
         3,
         {{Url("30", "62701"), -1, 0, 1},
          {Url("30", "62701") + "&rn=250", -1, 0, 2},
          {Url("30", "62701") + "&rn=500", -1, 0, 3}}},
        {"two supported categories and an unsupported one: one request",
         "62701",
         15,
         {},
         {251, 320, 52},
         1,
         {{Url("15", "62701"), -1, 1, 1}}},
        {"only unsupported categories: no request", "62701", 15, {}, {21, 251}, 2, {}},
        {"places mode: own ZIP code, the items, and an empty ZIP code",
         "",
         0,
         {100, 200, 300},
         {52},
         1,
         {{Url("30", "62701"), 0, 0, 1},
          {Url("30", "80202"), 1, 0, 1},
          {Url("10", "80301"), 1, 0, 1},
          {Url("30", ""), 2, 0, 1}}},
        {"places mode: the distance reaches places without items, items keep their radius",
         "",
         45,
         {200, 100},
         {52},
         2,
         {{Url("30", "80202"), 0, 0, 1},
          {Url("10", "80301"), 0, 0, 1},
          {Url("45", "62701"), 1, 0, 1},
          {Url("30", "80202") + "&rn=250", 0, 0, 2},
          {Url("10", "80301") + "&rn=250", 0, 0, 2},
          {Url("45", "62701") + "&rn=250", 1, 0, 2}}},
    };
    // The shared helper runs every case against the world, and each failure is reported under the
    // case's name.
    ExpectLinkPlans(fWorld, ssCarsCom, cases, QStringLiteral("&random=4242"));
}

// Only the text after "&zc=62701" differs between cases. With bare set, the search is made without
// the site's options, and the usability slot comes out empty ("&&&" instead of "&any&VType=").
TEST_F(CarsCom, OptionCases) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> options;
        QString afterZip;
        bool bare = false; // a search without the site's options
    };
    // In "every option" a price_min of 20000 and a price_max of 5000 come out as prMn=5000 and
    // prMx=20000, so the smaller value is sent as the minimum. The keywords "  red  car " lose
    // their outer spaces but keep the inner pair, which is sent as %20%20. One body style yields
    // several bsId keys plus their comma-joined VType.
    const Case cases[] = {
        {"first values: usability as it is, empty keys",
         {{"carscom_car_usability", "any"},
          {"carscom_body_style", "all body styles"},
          {"carscom_exterior_color", "Any Color"},
          {"carscom_drivetrain", "Any Drive Train"},
          {"carscom_transmission", "Any Transmission"},
          {"carscom_date", "All Dates"},
          {"carscom_seller_type", "All Listing Types"}},
         QStringLiteral(
             "&any&VType=&prMn=&prMx=&clrId=&yrMn=&yrMx=&drvTrnId=&mlgMn=&mlgMx=&transTypeId=&&ldId=&rpp=250&"
             "slrTypeId=")},
        {"a search without the options",
         {},
         QStringLiteral("&&&prMn=&prMx=&clrId=&yrMn=&yrMx=&drvTrnId=&mlgMn="
                        "&mlgMx=&transTypeId=&&ldId=&rpp=250&slrTypeId="),
         true},
        {"every option",
         {{"carscom_keywords", "  red  car "},
          {"carscom_keywords_mode", "exact phrase"},
          {"carscom_car_usability", "certified used cars"},
          {"carscom_body_style", "pickup truck"},
          {"price_min", "20000"},
          {"price_max", "5000"},
          {"carscom_exterior_color", "Gray"},
          {"carscom_year_min", "2010"},
          {"carscom_year_max", "2018"},
          {"carscom_drivetrain", "AWD"},
          {"carscom_mileage_max", "60000"},
          {"carscom_transmission", "CVT"},
          {"carscom_fuel_gasoline", "yes"},
          {"carscom_fuel_cng", "yes"},
          {"carscom_date", "Last 2 Weeks"},
          {"carscom_seller_type", "Dealer"}},
         QStringLiteral(
             "&stkTypId=28881&cpoId=28444&bsId=20210&bsId=20209&bsId=20218&VType=20210%2C20209%2C20218"
             "&prMn=5000&prMx=20000&clrId=27127&yrMn=2010&yrMx=2018&drvTrnId=27102&mlgMn=&mlgMx=60000"
             "&transTypeId=28115&fuelTypeId=31763&fuelTypeId=31783&&kw=red%20%20car&kwm=EXACT&"
             "ldId=28885&rpp=250&slrTypeId=28878")},
        {"the other fuels in their order, keywords matching any word",
         {{"carscom_keywords", "4x4"},
          {"carscom_keywords_mode", "any words"},
          {"carscom_fuel_cng", "yes"},
          {"carscom_fuel_e85_gasoline", "yes"},
          {"carscom_fuel_gasoline_hybrid", "yes"},
          {"carscom_fuel_diesel", "yes"},
          {"carscom_fuel_electric", "yes"},
          {"carscom_seller_type", "Private party + Classified"}},
         QStringLiteral(
             "&any&VType=&prMn=&prMx=&clrId=&yrMn=&yrMx=&drvTrnId=&mlgMn=&mlgMx=&transTypeId=&fuelTypeId="
             "31765&"
             "fuelTypeId=31764&fuelTypeId=31766&fuelTypeId=38745&fuelTypeId=31783&&kw=4x4&kwm=ANY&ldId=&"
             "rpp=250&slrTypeId=28879")},
        {"a minimum of 1 is sent, a maximum of 0 is not",
         {{"price_min", "1"}, {"price_max", "0"}, {"carscom_mileage_min", "1000"}},
         QStringLiteral("&any&VType=&prMn=1&prMx=&clrId=&yrMn=&yrMx=&drvTrnId=&mlgMn=1000&mlgMx=&transTypeId="
                        "&&ldId=&rpp=250&"
                        "slrTypeId=")},
    };
    // Every case uses a distance of 30, category 52 and the ZIP code 62701, so a mismatch points
    // at the option part alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is true unless the case is bare, so only bare cases search without the
        // site's options.
        EXPECT_EQ(OnlyZipLink(fWorld, ssCarsCom, c.options, 30, 52, !c.bare),
                  kBase + QStringLiteral("&rd=30&zc=62701") + c.afterZip);
    }
}

// With no CarsCom keywords set, the search's own keywords are sent with kwm=ALL; the option cases
// show EXACT or ANY instead when a mode is chosen.
TEST_F(CarsCom, SearchKeywordsWhenTheSiteHasNone) {
    fSearch->SetKeywords(QStringLiteral("camry"));
    fWorld.SetZip(*fSearch, QStringLiteral("62701"), 30);
    fWorld.Select(*fSearch, {}, {52});
    const auto links = Links();
    ASSERT_EQ(links.size(), 1u);
    // Only the tail is compared, so the empty option slots before the keywords need not be spelled
    // out again.
    EXPECT_TRUE(links[0].WithPage.endsWith(QStringLiteral("&&kw=camry&kwm=ALL&ldId=&rpp=250&slrTypeId=")))
        << links[0].WithPage.toStdString();
}

// The default locale is pinned to US English because titles format the price with the default
// locale's thousands separator. TearDown restores the system locale so later tests do not inherit
// it.
class CarsComParser : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    TCarsComSiteResultsParser fParser;
    // fRecorder is declared after fParser, so it is built after the parser it wraps and destroyed
    // before it.
    TParserRecorder fRecorder{fParser};
};

// Parse returns the count of listings, and each ad's title joins the stock type, year, make,
// model, trim and " - $" with the formatted price. The first ad carries no date.
TEST_F(CarsComParser, ListingsOfTheJsonAnswer) {
    ASSERT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("carscom"), QStringLiteral("listings.html"))), 4);
    const auto& ads = fRecorder.Ads();
    ASSERT_EQ(ads.size(), 4u);
    const QString detail = QStringLiteral("http://www.cars.com/vehicledetail/detail/");

    EXPECT_EQ(ads[0].Title, "Used 2018 Toyota Camry SE & XSE - $12,995");
    EXPECT_EQ(ads[0].Link, detail + "735812345/overview/");
    EXPECT_DOUBLE_EQ(ads[0].Price, 12995);
    EXPECT_TRUE(ads[0].HasImage);
    EXPECT_EQ(ads[0].ImageUrl, "https://images.cars.com/in/v2/stock_photos/abc.jpg?width=300");
    EXPECT_EQ(ads[0].Phone, "(217) 555-0142");
    EXPECT_EQ(ads[0].Date, "");
    EXPECT_EQ(ads[0].Properties, (QMap<QString, QString>{{"mileage", "45210"},
                                                         {"color", "Celestial Silver"},
                                                         {"seller", "Capitol <Toyota>"},
                                                         {"stock_number", "T1234"}}));

    // The placeholder picture is no picture; a price with cents and separators is its value.
    EXPECT_EQ(ads[1].Title, "Certified 2021 Honda Accord EX-L - $23,450");
    EXPECT_DOUBLE_EQ(ads[1].Price, 23450);
    EXPECT_TRUE(ads[1].HasImage);
    EXPECT_EQ(ads[1].ImageUrl, "");
    // Mileage keeps the answer's own text, separator included, rather than being turned into a
    // number.
    EXPECT_EQ(ads[1].Properties.value("mileage"), "18,020");

    // Without trim, price, picture or seller the listing still counts, and so do those after the
    // listing without a model, which is skipped.
    EXPECT_EQ(ads[2].Title, "New 2024 Ford Escape");
    EXPECT_EQ(ads[2].Link, detail + "735800001/overview/");
    // A listing without a price is recorded with a price of -1.
    EXPECT_DOUBLE_EQ(ads[2].Price, -1);
    EXPECT_EQ(ads[2].Phone, "");
    EXPECT_EQ(ads[2].ImageUrl, "");
    EXPECT_EQ(ads[3].Title, "Used 2010 Dodge Caravan SXT - $3,500");
    EXPECT_DOUBLE_EQ(ads[3].Price, 3500);
}

// Only the default locale changes here, and the separator in the title follows it, so 12995
// becomes "$12.995" under German rules.
TEST_F(CarsComParser, TheMachinesThousandsSeparator) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("carscom"), QStringLiteral("listings.html"))), 4);
    EXPECT_EQ(fRecorder.Ads()[0].Title, "Used 2018 Toyota Camry SE & XSE - $12.995");
}

// Each raw price is placed into a minimal answer. A bare number and a quoted string with
// separators and cents give the same value, and the title drops the cents, so "23,450.00" shows as
// "$23,450".
TEST_F(CarsComParser, TitlePrices) {
    struct TCase {
        const char* Price; // as the answer gives it
        const char* Title;
        double Value;
    };
    const TCase cases[] = {
        {"500", "Used 2010 Dodge Caravan - $500", 500},
        {"1500", "Used 2010 Dodge Caravan - $1,500", 1500},
        {"500000", "Used 2010 Dodge Caravan - $500,000", 500000},
        {"1500000", "Used 2010 Dodge Caravan - $1,500,000", 1500000},
        {"\"23,450.00\"", "Used 2010 Dodge Caravan - $23,450", 23450},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Price);
        // The JSON sits inside a pre element, the shape the parser reads from the browser's page
        // source.
        const QString page =
            QStringLiteral("<html><body><pre>{\"listingResults\":[{\"vehicle\":{\"id\":\"7\","
                           "\"displayStockType\":\"Used\",\"year\":2010,\"make\":\"Dodge\","
                           "\"model\":\"Caravan\",\"price\":%1}}]}</pre></body></html>")
                .arg(QString::fromLatin1(c.Price));
        // Only index 0 is checked on each pass, which relies on Ads() holding just the latest
        // Parse's listings.
        ASSERT_EQ(fRecorder.Parse(page), 1);
        EXPECT_EQ(fRecorder.Ads()[0].Title.toStdString(), c.Title);
        EXPECT_DOUBLE_EQ(fRecorder.Ads()[0].Price, c.Value);
    }
}

// An empty string, a page without a pre element and malformed JSON all return 0 quietly; only a
// JSON answer lacking listingResults throws.
TEST_F(CarsComParser, PagesWithoutListings) {
    EXPECT_EQ(fRecorder.Parse(QString()), 0);
    EXPECT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("carscom"), QStringLiteral("no-pre.html"))), 0);
    EXPECT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("carscom"), QStringLiteral("malformed.html"))), 0);
    EXPECT_TRUE(fRecorder.Ads().empty());
    // An answer without its listings is an error of the site's interface, which the search logs.
    try {
        fRecorder.Parse(SiteFixture(QStringLiteral("carscom"), QStringLiteral("no-listings.html")));
        // Reached only when Parse returns instead of throwing.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Could not find value for name: listingResults. JSON "
                                                  "string is: ")))
            << e.Message().toStdString();
    }
    // With this answer set on the recorder, Parse returns 0, yet the four listings still reach the
    // recorder.
    fRecorder.SetAnswer(pprDiscardedNotInLatestDates);
    EXPECT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("carscom"), QStringLiteral("listings.html"))), 0);
    EXPECT_EQ(fRecorder.Ads().size(), 4u);
}

} // namespace
