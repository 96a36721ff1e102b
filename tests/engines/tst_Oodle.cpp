// The Oodle engine: feed requests around the search's ZIP code or in the places' regions (or around
// a place's own ZIP code), the filters as path segments, paging by offset; the feeds are read by the
// framework's RSS parse.
#include "ClassifiedsTestSupport.h"
#include "uOodleSearch.h"
#include "uZipCodes.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a new search from the same world; the looped tests call SetUp again so every case
// starts from a fresh search.
class OodleLinks : public ::testing::Test {
protected:
    void SetUp() override { fSearch = fWorld.NewSearch(); }
    // Plan gives every request the Oodle engine plans for the search, in order; Links keeps only
    // the link with its page from each.
    std::vector<TPlannedRequest> Plan() { return PlanRequests(*fSearch, ssOodle); }
    QStringList Links() {
        QStringList links;
        for (const TPlannedRequest& request : Plan()) {
            links << request.LinkWithPage;
        }
        return links;
    }
    // Sets the typed code, its object looked up in the world's ZIP table and the distance, which
    // is what ZIP-code mode reads.
    void UseZIPCode(const QString& aCode, int aDistance) {
        fSearch->SetZIPCode(aCode);
        fSearch->SetZIPCodeObject(fWorld.ZIPCodes().GetCode(aCode));
        fSearch->SetDistance(aDistance);
    }

    TClassifiedsWorld fWorld;
    TSearchPtr fSearch;
};

// The base link for category 32 in place 1000; the tests append the keyword, radius and offset
// parts to it.
const QString kBikesNY = QStringLiteral("http://merchandise.oodle.com/bicycles/new-york-ny/?s=date&v=rss");

} // namespace

TEST_F(OodleLinks, ZIPCodeModeIgnoresPlacesAndDefaultsTheRadius) {
    struct TCase {
        int Distance;
        QString Radius;
    };
    // Worked radius: distance 0 is sent as "&r=25", and any other distance (10, 1) is sent as
    // given.
    for (const TCase& item : {TCase{0, "&r=25"}, TCase{10, "&r=10"}, TCase{1, "&r=1"}}) {
        SetUp();
        fWorld.Select(*fSearch, {1000}, {32});
        UseZIPCode("10001", item.Distance);
        fSearch->SetPagesCount(2);
        const QString base = "http://merchandise.oodle.com/bicycles/10001/?s=date&v=rss" + item.Radius;
        // The offset is 25 times one less than the page, so page 2 asks for "&o=25"; location
        // index -1 and the false flag show the places chosen above are ignored.
        const std::vector<TPlannedRequest> expected = {
            {base, base + "&o=0", false, -1, 0, 1},
            {base, base + "&o=25", false, -1, 0, 2},
        };
        EXPECT_EQ(Plan(), expected) << item.Distance;
    }
}

TEST_F(OodleLinks, PlacesModeRegionsOrTheirOwnZIPCode) {
    // New York City has a region; its boroughs have neither region nor ZIP code and are skipped;
    // San Diego has only its ZIP code, searched 25 miles around.
    fWorld.Select(*fSearch, {1000, 2000, 2001}, {32});
    fSearch->SetPagesCount(3);
    const QString sanDiego = "http://merchandise.oodle.com/bicycles/92101/?s=date&v=rss&r=25";
    // Pages come first and places inside them: every page goes through New York (location 0,
    // region flag true) and then San Diego (-1, false).
    const std::vector<TPlannedRequest> expected = {
        {kBikesNY, kBikesNY + "&o=0", true, 0, 0, 1},  {sanDiego, sanDiego + "&o=0", false, -1, 0, 1},
        {kBikesNY, kBikesNY + "&o=25", true, 0, 0, 2}, {sanDiego, sanDiego + "&o=25", false, -1, 0, 2},
        {kBikesNY, kBikesNY + "&o=50", true, 0, 0, 3}, {sanDiego, sanDiego + "&o=50", false, -1, 0, 3},
    };
    EXPECT_EQ(Plan(), expected);
}

TEST_F(OodleLinks, PriceSegments) {
    struct TCase {
        double Min;
        double Max;
        QString Segment;
    };
    // One bound gives a segment with no slash ("price_100+", "price_500-"), two give a range with
    // a slash, the bounds rounded (100.4 to 100, 499.6 to 500); a negative minimum alone gives
    // nothing.
    const TCase cases[] = {
        {0, 0, ""},
        {100, 0, "price_100+"},
        {0, 500, "price_500-"},
        {100.4, 499.6, "price_100_500/"},
        {2.5, 3.5, "price_2_4/"},
        {-5, 0, ""},
    };
    for (const TCase& item : cases) {
        EXPECT_EQ(TOodleSiteSearch::getPriceStr(item.Min, item.Max), item.Segment)
            << item.Min << " " << item.Max;
    }
}

TEST_F(OodleLinks, SectionFilters) {
    struct TCase {
        qint32 Category;
        QStringList Options; // name=value
        bool HasImage;
        QString Url;
    };
    const QString nyc = "new-york-ny/";
    // The category picks the subdomain and section; options a section has no filter for (a
    // personals price, a job's minimum price, "bedrooms=0+") add nothing.
    const TCase cases[] = {
        {51,
         {"age_min=25", "age_max=0"},
         false,
         "http://personals.oodle.com/friendship/" + nyc + "age_25+?s=date&v=rss"},
        {51,
         {"age_min=0", "age_max=40"},
         true,
         "http://personals.oodle.com/friendship/" + nyc + "age_40-has_photo_thumbnail/?s=date&v=rss"},
        {51,
         {"age_min=25", "age_max=40"},
         false,
         "http://personals.oodle.com/friendship/" + nyc + "age_25_40/?s=date&v=rss"},
        {51,
         {"age_min=0", "age_max=0", "price_min=100"},
         false,
         "http://personals.oodle.com/friendship/" + nyc + "?s=date&v=rss"},
        {21,
         {"bedrooms=3+", "cats=yes", "dogs=yes", "price_min=900", "price_max=0"},
         false,
         "http://housing.oodle.com/apartments-for-rent/" + nyc +
             "3-bedrooms/pets_allowed_cats/pets_allowed_dogs/price_900+?s=date&v=rss"},
        {21, {"bedrooms=0+"}, true, "http://housing.oodle.com/apartments-for-rent/" + nyc + "?s=date&v=rss"},
        {320,
         {"price_max=5000"},
         false,
         "http://cars.oodle.com/" + nyc + "private/price_5000-seller_type_private_party/?s=date&v=rss"},
        {321, {}, false, "http://cars.oodle.com/" + nyc + "seller_type_dealer/?s=date&v=rss"},
        {41,
         {"contract=yes", "internship=yes", "part_time=yes", "non_profit=yes", "price_min=5"},
         false,
         "http://jobs.oodle.com/administrative/" + nyc +
             "employee_type_contractor/employee_type_intern/employee_type_part_time/employee_type_volunteer/"
             "?s=date&v=rss"},
    };
    for (const TCase& item : cases) {
        SetUp();
        fWorld.Select(*fSearch, {1000}, {item.Category});
        fSearch->SetHasImage(item.HasImage);
        for (const QString& option : item.Options) {
            // The option is split at its first "=" into name and value before being set on the
            // search.
            SetSearchOption(*fSearch, option.section('=', 0, 0), option.section('=', 1));
        }
        // One page is asked for, so each expected link gets only "&o=0".
        EXPECT_EQ(Links(), QStringList({item.Url + "&o=0"})) << item.Url.toStdString();
    }
}

TEST_F(OodleLinks, KeywordsWithOrGroups) {
    fWorld.Select(*fSearch, {1000}, {32});
    fSearch->SetKeywords("red|blue bike");
    // The "|" becomes "OR" and the space is percent-encoded; the query sits before the offset.
    EXPECT_EQ(Links(), QStringList({kBikesNY + "&q=redORblue%20bike&o=0"}));
}

TEST(OodleParser, FeedItemsWithDatesAndWebLinksBecomeAds) {
    TBaseResultsParser parser;
    TParserRecorder recorder(parser);
    // The parse returns the number of ads read; the link passed in is the feed's own address.
    EXPECT_EQ(recorder.Parse(ReadFixture("oodle/feed.rss"), kBikesNY), 2);
    const auto& ads = recorder.Ads();
    ASSERT_EQ(ads.size(), 2u);
    EXPECT_EQ(ads[0].Date, "Dec 12");
    EXPECT_EQ(ads[0].Title, "Vintage steel frame bike - $450");
    EXPECT_EQ(ads[0].Price, 450);
    EXPECT_TRUE(ads[0].HasImage);
    EXPECT_EQ(ads[0].ImageUrl, "http://i.oodleimg.com/7001.jpg");
    EXPECT_EQ(ads[1].Title, "Folding bike & bag");
    // The second title names no price, so the price is -1 rather than 0.
    EXPECT_EQ(ads[1].Price, -1);
    EXPECT_EQ(ads[1].Link, "http://merchandise.oodle.com/view/folding-bike/7002/");
}
