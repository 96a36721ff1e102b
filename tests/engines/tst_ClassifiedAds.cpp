// The ClassifiedAds engine: region ids found depth first, one feed per region and category id,
// keywords and prices, paging with a cache-busting number drawn from the engine's random source,
// and the mending of scheme-less links.
#include "ClassifiedsTestSupport.h"
#include "uClassifiedAdsSearch.h"
#include "uClassifiedAdsSitePlace.h"
#include "uPlaces.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Links() keeps the page link of each planned request. When aFullLinks is given, PlanRequests also
// fills it with the full links, which end in "&rdm=" and a number.
class ClassifiedAdsLinks : public ::testing::Test {
protected:
    void SetUp() override { fSearch = fWorld.NewSearch(); }
    QStringList Links(std::vector<QString>* aFullLinks = nullptr) {
        QStringList links;
        for (const TPlannedRequest& request : PlanRequests(*fSearch, ssClassifiedAds, aFullLinks)) {
            links << request.LinkWithPage;
        }
        return links;
    }

    TClassifiedsWorld fWorld;
    TSearchPtr fSearch;
};

// Every feed request starts with this prefix, followed by category, region, keywords and, for some
// categories, prices.
const QString kFeed = QStringLiteral("http://www.classifiedads.com/search.rss?");

} // namespace

// DfsUntilIdsAvailable appends to the list it is given and stops descending at a place that has
// ids. Place 2001 and everything below it has none.
TEST_F(ClassifiedAdsLinks, RegionIdsDepthFirstUntilSomeAreFound) {
    QStringList ids;
    DfsUntilIdsAvailable(fWorld.Place(1000)->GetSitePlace<TClassifiedAdsSitePlace>(), ids);
    EXPECT_EQ(ids, QStringList({"10", "20", "21"}));
    // Cleared between calls because the search appends rather than replaces.
    ids.clear();
    DfsUntilIdsAvailable(fWorld.Place(2000)->GetSitePlace<TClassifiedAdsSitePlace>(), ids);
    EXPECT_EQ(ids, QStringList({"30"}));
    // The country: its first state with ids below ends the descent into that state only.
    ids.clear();
    DfsUntilIdsAvailable(fWorld.Place(1)->GetSitePlace<TClassifiedAdsSitePlace>(), ids);
    EXPECT_EQ(ids, QStringList({"10", "20", "21"}));
    ids.clear();
    DfsUntilIdsAvailable(fWorld.Place(2001)->GetSitePlace<TClassifiedAdsSitePlace>(), ids);
    EXPECT_TRUE(ids.isEmpty());
}

TEST_F(ClassifiedAdsLinks, RegionAndCategoryPairsOncePerPage) {
    // New York City (and its boroughs, which give the same regions) with apartments (5, 6).
    fWorld.Select(*fSearch, {1000}, {21});
    fSearch->SetPagesCount(2);
    QStringList expected;
    // The loop order mirrors the plan: pages outermost, then regions, then categories. Page 1 adds
    // no page key, and page 2 appends "&page=2" after the keywords.
    for (const QString page : {"", "&page=2"}) {
        for (const QString region : {"10", "20", "21"}) {
            for (const QString category : {"5", "6"}) {
                expected << kFeed + "cid=" + category + "&rid=" + region + "&keywords=" + page;
            }
        }
    }
    std::vector<QString> full;
    EXPECT_EQ(Links(&full), expected);
    ASSERT_EQ(full.size(), static_cast<std::size_t>(expected.size()));
    // The full link is the page link plus "&rdm=" and digits. The first capture must equal the
    // expected page link and the number must stay below 999999999.
    const QRegularExpression random(QStringLiteral("^(.*)&rdm=(\\d+)$"));
    for (std::size_t i = 0; i < full.size(); ++i) {
        const QRegularExpressionMatch match = random.match(full[i]);
        ASSERT_TRUE(match.hasMatch()) << full[i].toStdString();
        EXPECT_EQ(match.captured(1), expected[static_cast<qsizetype>(i)]);
        EXPECT_LT(match.captured(2).toLongLong(), 999999999);
    }
}

// The main category decides the category id and whether prices are sent. Site keywords replace the
// search's keywords, keywords are percent-encoded, and "2000.5" is sent as given.
TEST_F(ClassifiedAdsLinks, KeywordsAndPricesByMainCategory) {
    struct TCase {
        qint32 Category;
        QString SiteKeywords;
        QString Keywords;
        QString Query;
    };
    const TCase cases[] = {
        {32, "", "red bike", "cid=7&rid=30&keywords=red%20bike&pricelo=100&pricehi=2000.5"},
        {32, "cruiser", "red bike", "cid=7&rid=30&keywords=cruiser&pricelo=100&pricehi=2000.5"},
        {21, "", "", "cid=5&rid=30&keywords=&pricelo=100&pricehi=2000.5"},
        // Jobs send no prices, whatever is set.
        {41, "", "", "cid=9&rid=30&keywords="},
    };
    for (const TCase& item : cases) {
        // SetUp runs again so each case starts from a fresh search with nothing left over from the
        // previous one.
        SetUp();
        fWorld.Select(*fSearch, {2000}, {item.Category});
        fSearch->SetKeywords(item.Keywords);
        SetSearchOption(*fSearch, "classifiedads_keywords", item.SiteKeywords);
        SetSearchOption(*fSearch, "price_min", "100");
        SetSearchOption(*fSearch, "price_max", "2000.5");
        const QStringList links = Links();
        ASSERT_FALSE(links.isEmpty()) << item.Query.toStdString();
        EXPECT_EQ(links.first(), kFeed + item.Query);
    }
}

// The injected source returns 4242 and records each bound it is given, so the drawn numbers and
// their bounds can be checked exactly.
TEST_F(ClassifiedAdsLinks, TheRequestedLinkEndsInTheDrawnNumber) {
    fWorld.Select(*fSearch, {2000}, {32});
    fSearch->SetPagesCount(2);
    auto* engine = dynamic_cast<TClassifiedAdsSiteSearch*>(fSearch->SiteSearch(ssClassifiedAds));
    ASSERT_NE(engine, nullptr);
    std::vector<quint32> bounds;
    engine->SetRandomSource([&bounds](quint32 aBound) {
        bounds.push_back(aBound);
        return 4242u;
    });
    std::vector<QString> full;
    Links(&full);
    EXPECT_EQ(full, (std::vector<QString>{kFeed + "cid=7&rid=30&keywords=&rdm=4242",
                                          kFeed + "cid=7&rid=30&keywords=&page=2&rdm=4242"}));
    // A number below 999999999 is drawn for every request.
    EXPECT_EQ(bounds, (std::vector<quint32>{999999999u, 999999999u}));
}

// Place 2001 has no region ids and category 33 has no category id, and either alone leaves the
// plan empty.
TEST_F(ClassifiedAdsLinks, PlacesOrCategoriesWithoutIdsGiveNothing) {
    fWorld.Select(*fSearch, {2001}, {32});
    EXPECT_TRUE(Links().isEmpty());
    // A fresh search, so the second selection does not add to the first.
    SetUp();
    fWorld.Select(*fSearch, {2000}, {33});
    EXPECT_TRUE(Links().isEmpty());
}

// The feed URL passed to Parse supplies the scheme for links that lack one. An item without a
// price gets -1.
TEST(ClassifiedAdsParser, SchemeLessLinksGetHttp) {
    TClassifiedAdsResultsParser parser;
    TParserRecorder recorder(parser);
    EXPECT_EQ(recorder.Parse(ReadFixture("classifiedads/feed.rss"), kFeed + "cid=7&rid=30"), 3);
    const auto& ads = recorder.Ads();
    ASSERT_EQ(ads.size(), 3u);
    EXPECT_EQ(ads[0].Link, "http://www.classifiedads.com/bicycles/9001");
    EXPECT_EQ(ads[0].Price, 120);
    EXPECT_EQ(ads[1].Link, "http://www.classifiedads.com/bicycles/9002");
    EXPECT_EQ(ads[1].Price, -1);
    // An https link stays as it is.
    EXPECT_EQ(ads[2].Link, "https://www.classifiedads.com/bicycles/9003");
    EXPECT_EQ(ads[2].Price, 1050);
}

// A scheme-less link takes the scheme of the feed URL, so the same fixture gives an http or an
// https link depending on where it was fetched from.
TEST(ClassifiedAdsParser, SchemeLessLinksTakeTheFeedsScheme) {
    const std::pair<QString, const char*> cases[] = {
        {kFeed + "cid=7&rid=30", "http://www.classifiedads.com/bicycles/9001"},
        {"https://www.classifiedads.com/search.rss?cid=7&rid=30",
         "https://www.classifiedads.com/bicycles/9001"},
    };
    for (const auto& [feedUrl, link] : cases) {
        SCOPED_TRACE(feedUrl.toStdString());
        TClassifiedAdsResultsParser parser;
        TParserRecorder recorder(parser);
        EXPECT_EQ(recorder.Parse(ReadFixture("classifiedads/feed.rss"), feedUrl), 3);
        ASSERT_EQ(recorder.Ads().size(), 3u);
        EXPECT_EQ(recorder.Ads()[0].Link.toStdString(), link);
        // The http and https links are the feed's own, whatever its scheme.
        EXPECT_EQ(recorder.Ads()[1].Link, "http://www.classifiedads.com/bicycles/9002");
        EXPECT_EQ(recorder.Ads()[2].Link, "https://www.classifiedads.com/bicycles/9003");
    }
}

// A null string, an empty feed and a malformed feed each return 0 with no ads, each with a new
// parser and recorder.
TEST(ClassifiedAdsParser, EmptyAndBrokenFeedsReportNothing) {
    for (const QString& feed :
         {QString(), ReadFixture("classifiedads/empty.rss"), ReadFixture("classifiedads/malformed.rss")}) {
        TClassifiedAdsResultsParser parser;
        TParserRecorder recorder(parser);
        EXPECT_EQ(recorder.Parse(feed, kFeed), 0);
        EXPECT_TRUE(recorder.Ads().empty());
    }
}
