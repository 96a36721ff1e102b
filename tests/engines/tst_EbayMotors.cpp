// The eBay Motors engine: the ZIP-code link plan with the site's radius nearest to the distance and
// places searched within 25 miles, the query parts of every option (make and model encoded twice,
// pre-encoded filter values), and the parser with its stop past the site's last page.
#include "ZipEngineTestSupport.h"
#include "uEbayMotorsParser.h"

#include <gtest/gtest.h>

namespace {

// Every expected link begins with this fixed query, which ends at _fpos so the ZIP can follow.
const QString kBase =
    QStringLiteral("http://www.ebay.com/Cars-Trucks-/6001/i.html?rt=nc&_dmpt=US_Cars_Trucks&_gcs=13"
                   "&_ipg=200&_pcats=6000&_sofindtype=22&_sop=1&_fpos=");

// The URL up to the keywords for aZip within aRadius.
QString Start(const QString& aZip, const QString& aRadius) {
    return kBase + aZip + QStringLiteral("&_lsbx=0&_fspt=1&_lsot=1&LH_Distance=") + aZip +
           QStringLiteral("..") + aRadius + QStringLiteral("&_sadis=") + aRadius;
}
// With no options, the keywords are empty and only the price-range flag follows.
const QString kNoOptions = QStringLiteral("&_nkw=&_mPrRngCbx=1");

class EbayMotors : public ::testing::Test {
protected:
    std::vector<TMadeLink> Links(TSearch& aSearch) { return MakeLinks(aSearch, ssEbayMotors); }
    TVehicleWorld fWorld;
};

TEST_F(EbayMotors, RadiusNearestToTheDistance) {
    // The radius is the site value nearest the distance, and a tie goes to the smaller one. 17 is
    // nearer 10 than 25, and 18 is nearer 25. 175 lies halfway between 150 and 200 and gives 150.
    // 0 gives the smallest radius, 10, and 50000 gives the largest, 10000.
    const std::pair<int, const char*> cases[] = {{0, "10"},    {10, "10"},   {17, "10"},      {18, "25"},
                                                 {30, "25"},   {37, "25"},   {38, "50"},      {40, "50"},
                                                 {175, "150"}, {176, "200"}, {50000, "10000"}};
    for (const auto& [distance, radius] : cases) {
        SCOPED_TRACE(distance);
        const TSearchPtr search = fWorld.NewSearch();
        fWorld.SetZip(*search, QStringLiteral("62701"), distance);
        fWorld.Select(*search, {}, {52});
        const auto links = Links(*search);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].WithPage, Start("62701", radius) + kNoOptions);
        // Each link also carries the ZIP it was made for.
        EXPECT_EQ(links[0].Zip, "62701");
    }
}

TEST_F(EbayMotors, LinkPlanCases) {
    const QString zipMode = Start("62701", "50") + kNoOptions;
    // Page 2 adds "&_pgn=2" while page 1 adds nothing, and category 251 gives no link. Searching
    // by places makes one link per place with a ZIP at radius 25 whatever the distance: the place
    // listed second makes none, so the links carry indices 0 and 2.
    const TLinkPlanCase cases[] = {
        {"two pages, two vehicle categories",
         "62701",
         50,
         {},
         {320, 52},
         2,
         {{zipMode, -1, 0, 1}, {zipMode + "&_pgn=2", -1, 0, 2}}},
        {"boats are not served", "62701", 50, {}, {251}, 1, {}},
        {"places within 25 miles",
         "",
         500,
         {100, 300, 200},
         {52},
         1,
         {{Start("62701", "25") + kNoOptions, 0, 0, 1}, {Start("80202", "25") + kNoOptions, 2, 0, 1}}},
    };
    ExpectLinkPlans(fWorld, ssEbayMotors, cases, QStringLiteral("&random=4242"));
}

TEST_F(EbayMotors, OptionCases) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> options;
        QString afterRadius;
    };
    // Names and values in filter parts are encoded twice, so a blank becomes %2520 and a comma
    // %252C. Prices are written with thousands separators that are encoded once, so 1500 becomes
    // "1%2C500". A year maximum alone pairs with 1900.
    const Case cases[] = {
        {"a make with a blank, encoded twice",
         {{"ebaymotors_make", "Alfa Romeo"}},
         "&_nkw=&Make=Alfa%2520Romeo&_mPrRngCbx=1"},
        {"only a minimum price, with its thousands separator",
         {{"price_min", "1500"}},
         "&_nkw=&_mPrRngCbx=1&_udlo=1%2C500"},
        {"a price of three digits has no separator", {{"price_min", "500"}}, "&_nkw=&_mPrRngCbx=1&_udlo=500"},
        {"prices of six and seven digits",
         {{"price_min", "500000"}, {"price_max", "1500000"}},
         "&_nkw=&_mPrRngCbx=1&_udlo=500%2C000&_udhi=1%2C500%2C000"},
        {"only a maximum year", {{"ebaymotors_year_max", "2000"}}, "&_nkw=&_myi=1900-2000&_mPrRngCbx=1"},
        {"only a minimum year: up to next year",
         {{"ebaymotors_year_min", "2010"}},
         "&_nkw=&_myi=2010-2027&_mPrRngCbx=1"},
        {"the interior colour", {{"ebaymotors_int_color", "Blue"}}, kNoOptions + "&Interior%2520Color=Blue"},
        {"the highest mileage",
         {{"ebaymotors_mileage", "200,000 miles and more"}},
         kNoOptions + "&Vehicle%2520Mileage=200%252C000%2520miles%2520and%2520more"},
        {"Any sends nothing",
         {{"ebaymotors_make", "Any"},
          {"ebaymotors_seller_type", "Any"},
          {"ebaymotors_body_type", "Any"},
          {"ebaymotors_mileage", "Any"},
          {"ebaymotors_cylinders", "Any"},
          {"ebaymotors_disability_equipped", "Any"}},
         kNoOptions},
        {"every option in its place",
         {{"ebaymotors_keywords", "mustang gt"},
          {"ebaymotors_make", "Ford"},
          {"ebaymotors_model", "Mustang Mach 1"},
          {"ebaymotors_year_min", "2015"},
          {"ebaymotors_year_max", "2010"},
          {"price_min", "25000"},
          {"price_max", "1500"},
          {"ebaymotors_seller_type", "Private Seller"},
          {"ebaymotors_body_type", "Minivan/Van"},
          {"ebaymotors_condition", "Used"},
          {"ebaymotors_transmission", "Manual"},
          {"ebaymotors_fuel", "Ethanol-FFV"},
          {"ebaymotors_mileage", "< 7,500 miles"},
          {"ebaymotors_ext_color", "Blue"},
          {"ebaymotors_int_color", "Tan"},
          {"ebaymotors_cylinders", "6"},
          {"ebaymotors_title_type", "Rebuilt, Rebuildable & Reconstructed"},
          {"ebaymotors_disability_equipped", "Yes"},
          {"ebaymotors_4wd", "yes"},
          {"ebaymotors_only_with_paypal", "yes"},
          {"ebaymotors_only_accept_best_offer", "yes"}},
         "&_nkw=mustang%20gt&Make=Ford&Model=Mustang%2520Mach%25201&_myi=2010-2015&_mPrRngCbx=1&_udlo=1%2C500"
         "&_udhi=25%2C000&For%2520Sale%2520By=Private%2520Seller&Body%2520Type=Minivan%252C%2520Van"
         "&LH_ItemCondition=2&Transmission=Manual&Fuel%2520Type=Ethanol%2520%252D%2520FFV"
         "&Vehicle%2520Mileage=Less%2520than%25207%252C500%2520miles&Exterior%2520Color=Blue"
         "&Interior%2520Color=Tan&Number%2520of%2520Cylinders=6"
         "&Type%2520of%2520Vehicle%2520Title=Rebuilt%252C%2520Rebuildable%2520%2526%2520Reconstructed"
         "&Disability%2520Equipped=Yes&Four%2520Wheel%2520Drive=Yes&LH_PayPal=1&LH_BO=1"},
        {"the other flags in their order",
         {{"ebaymotors_only_no_reserve_price", "yes"},
          {"ebaymotors_seller_ebay_store", "yes"},
          {"ebaymotors_only_free_shipping", "yes"},
          {"ebaymotors_seller_ebay_top", "yes"},
          {"ebaymotors_only_classified", "yes"},
          {"ebaymotors_only_auctions", "yes"},
          {"ebaymotors_only_buyitnow", "yes"}},
         kNoOptions + "&LH_SellerWithStore=1&LH_TopRatedSellers=1&LH_Auction=1&LH_BIN=1&LH_CAds=1&LH_FS=1"
                      "&LH_NORESV=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is one ZIP link at distance 25 for category 52, so the radius part is fixed
        // and only the tail differs.
        EXPECT_EQ(OnlyZipLink(fWorld, ssEbayMotors, c.options, 25, 52), Start("62701", "25") + c.afterRadius);
    }
}

class EbayMotorsParser : public ::testing::Test {
protected:
    TEbayMotorsComSiteResultsParser fParser;
    TParserRecorder fRecorder{fParser};
};

TEST_F(EbayMotorsParser, RowsOfAResultPage) {
    // The third argument is the page asked for. Page 2 is within the fixture's last page, so both
    // rows count.
    ASSERT_EQ(
        fRecorder.Parse(SiteFixture(QStringLiteral("ebaymotors"), QStringLiteral("results.html")), {}, 2), 2);
    const auto& ads = fRecorder.Ads();
    ASSERT_EQ(ads.size(), 2u);

    // The title joins make and model, the listing's title and its price.
    EXPECT_EQ(ads[0].Title, "Ford : Mustang - 1967 Ford Mustang Fastback & Shelby kit - $25,100");
    EXPECT_EQ(ads[0].Link,
              "http://www.ebay.com/itm/1967-Ford-Mustang-Fastback/3a1b2c3d4e?pt=US_Cars&hash=item1");
    EXPECT_DOUBLE_EQ(ads[0].Price, 25100);
    EXPECT_TRUE(ads[0].HasImage);
    EXPECT_EQ(ads[0].ImageUrl, "http://i.ebayimg.com/thumbs/images/g/abc/s-l225.jpg");
    // Rows give no date.
    EXPECT_EQ(ads[0].Date, "");
    // The remaining time of an auction is kept beside the year, not over it.
    EXPECT_EQ(ads[0].Properties, (QMap<QString, QString>{{"year_manufactured", "1967"},
                                                         {"mileage", "87000"},
                                                         {"specific_location", "Springfield, IL"},
                                                         {"time_left", "2d 4h"}}));

    EXPECT_EQ(ads[1].Title, "2004 Honda Civic LX - $3,500");
    EXPECT_DOUBLE_EQ(ads[1].Price, 3500);
    EXPECT_FALSE(ads[1].HasImage);
    EXPECT_EQ(ads[1].ImageUrl, "");
    EXPECT_EQ(ads[1].Properties, (QMap<QString, QString>{{"year_manufactured", "2004"}}));
}

TEST_F(EbayMotorsParser, PastTheLastPageAndPagesWithoutRows) {
    const QString past = SiteFixture(QStringLiteral("ebaymotors"), QStringLiteral("past-last-page.html"));
    // "Page 3 of 2": asked for page 3 the site repeats its last page, which must not count again.
    EXPECT_EQ(fRecorder.Parse(past, {}, 3), 0);
    EXPECT_TRUE(fRecorder.Ads().empty());
    // The last page itself is read.
    EXPECT_EQ(fRecorder.Parse(past, {}, 2), 2);
    // An empty page and a page without rows both report zero ads.
    EXPECT_EQ(fRecorder.Parse(QString()), 0);
    EXPECT_EQ(fRecorder.Parse(SiteFixture(QStringLiteral("ebaymotors"), QStringLiteral("no-results.html"))),
              0);
    EXPECT_TRUE(fRecorder.Ads().empty());
}

} // namespace
