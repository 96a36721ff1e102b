// The eBay Classifieds engine: feed requests per city and site category, and the check that a feed
// belongs to the category asked for.
#include "ClassifiedsTestSupport.h"
#include "uEBaySearch.h"

#include <gtest/gtest.h>

namespace {

class EBayLinks : public ::testing::Test {
protected:
    // Each test, and each loop case that calls SetUp again, starts from a new search.
    void SetUp() override { fSearch = fWorld.NewSearch(); }
    std::vector<TPlannedRequest> Plan() { return PlanRequests(*fSearch, ssEBay); }
    // Only the page-specific links, for tests that check the query strings alone.
    QStringList Links() {
        QStringList links;
        for (const TPlannedRequest& request : Plan()) {
            links << request.LinkWithPage;
        }
        return links;
    }

    TClassifiedsWorld fWorld;
    TSearchPtr fSearch;
};

// Every expected link starts from a city's classifieds host with the query opened.
const QString kNY = QStringLiteral("http://newyork.ebayclassifieds.com/classified-ads/?");
const QString kSD = QStringLiteral("http://sandiego.ebayclassifieds.com/classified-ads/?");

} // namespace

// The plan runs pages outermost, then categories, then cities. Later pages count from zero, so
// page 2 adds "&page=1" and page 3 adds "&page=2". The two indices follow the city (New York 0,
// San Diego 1) and the category (bikes 0, cars 1).
TEST_F(EBayLinks, PagesCategoriesAndCitiesWithLaterPagesCountedFromZero) {
    fWorld.Select(*fSearch, {1000, 2000}, {32, 321});
    fSearch->SetPagesCount(3);
    fSearch->SetKeywords("road bike");
    const QString nyBikes = kNY + "catId=177&q=road%20bike&output=rss";
    const QString sdBikes = kSD + "catId=177&q=road%20bike&output=rss";
    const QString nyCars = kNY + "cat=cars&dealer=1&q=road%20bike&output=rss";
    const QString sdCars = kSD + "cat=cars&dealer=1&q=road%20bike&output=rss";
    std::vector<TPlannedRequest> expected;
    for (int page = 1; page <= 3; ++page) {
        const QString suffix = page == 1 ? QString() : "&page=" + QString::number(page - 1);
        expected.push_back({nyBikes, nyBikes + suffix, true, 0, 0, page});
        expected.push_back({sdBikes, sdBikes + suffix, true, 1, 0, page});
        expected.push_back({nyCars, nyCars + suffix, true, 0, 1, page});
        expected.push_back({sdCars, sdCars + suffix, true, 1, 1, page});
    }
    EXPECT_EQ(Plan(), expected);
}

TEST_F(EBayLinks, BedroomsSpelledAndPrices) {
    struct TCase {
        QString Bedrooms;
        QString PriceMin;
        QString PriceMax;
        QString Housing;
        QString Sale;
    };
    // Bedrooms only reach the housing category 10, and prices reach both. A zero price sends
    // nothing, "0+" sends no bedroom part, and a maximum of 99.5 is sent as 100.
    const TCase cases[] = {
        {"3+", "0", "0", "&housingmeta.noOfBedrooms=THREE", ""},
        {"1+", "250", "1200", "&housingmeta.noOfBedrooms=ONE&minPrice=250&maxPrice=1200",
         "&minPrice=250&maxPrice=1200"},
        {"0+", "0", "99.5", "&maxPrice=100", "&maxPrice=100"},
    };
    for (const TCase& item : cases) {
        // SetUp is called again so each case starts from a new search without the previous
        // selection.
        SetUp();
        fWorld.Select(*fSearch, {2000}, {21, 32});
        SetSearchOption(*fSearch, "bedrooms", item.Bedrooms);
        SetSearchOption(*fSearch, "price_min", item.PriceMin);
        SetSearchOption(*fSearch, "price_max", item.PriceMax);
        EXPECT_EQ(Links(), QStringList({kSD + "catId=10" + item.Housing + "&output=rss",
                                        kSD + "catId=177" + item.Sale + "&output=rss"}))
            << item.Bedrooms.toStdString();
    }
}

TEST_F(EBayLinks, CategoriesAndPlacesWithoutItemsGiveNothing) {
    fWorld.Select(*fSearch, {1001, 2001}, {32});
    // Places 1001 and 2001 have no eBay city, and category 41 has no eBay category, so neither
    // plans any request.
    EXPECT_TRUE(Plan().empty());
    SetUp();
    fWorld.Select(*fSearch, {2000}, {41});
    EXPECT_TRUE(Plan().empty());
}

TEST(EBayParser, AFeedOfAnotherCategoryReportsNothing) {
    struct TCase {
        QString Url;
        QString Feed;
        int Found;
    };
    // The category of the feed is checked against catId. A requested 17 accepts the 177 feed
    // because the match is by prefix, and a "cat=" request is never checked.
    const TCase cases[] = {
        {kNY + "catId=177&output=rss", "ebay/feed-177.rss", 1},
        {kNY + "catId=177&output=rss", "ebay/feed-178.rss", 0},
        {kNY + "catId=17&output=rss", "ebay/feed-177.rss", 1}, // the id is matched as a prefix
        {kNY + "cat=cars&output=rss", "ebay/feed-178.rss", 1}, // no category asked for: no check
    };
    for (const TCase& item : cases) {
        TEbayResultsParser parser;
        TParserRecorder recorder(parser);
        EXPECT_EQ(recorder.Parse(ReadFixture(item.Feed), item.Url), item.Found)
            << item.Url.toStdString() << " " << item.Feed.toStdString();
        EXPECT_EQ(static_cast<int>(recorder.Ads().size()), item.Found);
    }
    TEbayResultsParser parser;
    TParserRecorder recorder(parser);
    // Parsing also works for a URL without output=rss, and the ad keeps its price in the title
    // while the price field reads 800.
    recorder.Parse(ReadFixture("ebay/feed-177.rss"), kNY + "catId=177");
    const auto& ads = recorder.Ads();
    ASSERT_EQ(ads.size(), 1u);
    EXPECT_EQ(ads[0].Title, "Mountain bike, 29er $800");
    EXPECT_EQ(ads[0].Price, 800);
    EXPECT_EQ(ads[0].Date, "Dec 10");
}
