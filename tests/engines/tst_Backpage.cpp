// The Backpage engine: the requests a search makes over cities, Backpage categories and pages, the
// category file with nested categories, and the reading of result pages.
#include "ClassifiedsTestSupport.h"
#include "TestSupport.h"
#include "uBackpageCategory.h"
#include "uBackpageParser.h"
#include "uSiteHosts.h"

#include <gtest/gtest.h>

namespace {

const QString kNY = QStringLiteral("http://newyork.backpage.com/");
const QString kBrooklyn = QStringLiteral("http://brooklyn.backpage.com/");
const QString kSanDiego = QStringLiteral("http://sandiego.backpage.com/");

class BackpageLinks : public ::testing::Test {
protected:
    void SetUp() override { fSearch = fWorld.NewSearch(); }
    std::vector<TPlannedRequest> Plan() { return PlanRequests(*fSearch, ssBackpage); }
    // The links with page of the plan, in order.
    QStringList Links() {
        QStringList links;
        for (const TPlannedRequest& request : Plan()) {
            EXPECT_EQ(request.BaseLink, request.LinkWithPage) << "the page is part of every Backpage request";
            links << request.LinkWithPage;
        }
        return links;
    }

    TClassifiedsWorld fWorld;
    TSearchPtr fSearch;
};

} // namespace

TEST_F(BackpageLinks, PagesCategoriesPlacesAndCitiesInOrderEachRequestOnce) {
    // Manhattan and Brooklyn are both on the New York site, Brooklyn on its own site too; San Diego
    // is location 2. Bicycles and bike parts are one Backpage category, so they give one request per
    // city and page.
    fWorld.Select(*fSearch, {1001, 1002, 2000}, {32, 33});
    fSearch->SetPagesCount(2);
    std::vector<TPlannedRequest> expected;
    for (const int page : {1, 2}) {
        const QString path = "BicyclesForSale/?page=" + QString::number(page);
        expected.push_back({kNY + path, kNY + path, true, 0, 0, page});
        expected.push_back({kBrooklyn + path, kBrooklyn + path, true, 1, 0, page});
        expected.push_back({kSanDiego + path, kSanDiego + path, true, 2, 0, page});
    }
    EXPECT_EQ(Plan(), expected);
}

TEST_F(BackpageLinks, KeywordsAndImagesFallBackAndEncode) {
    struct TCase {
        QString BackpageKeywords;
        QString Keywords;
        bool HasImage;
        QString Query;
    };
    const TCase cases[] = {
        {"   ", "red bike", false, "&keyword=red%20bike"},
        {"tandem", "red bike", true, "&keyword=tandem&hasImage=yes"},
        {"", "", false, ""},
        {" ", " ", true, "&hasImage=yes"},
    };
    for (const TCase& item : cases) {
        SetUp();
        fWorld.Select(*fSearch, {2000}, {34, 41});
        fSearch->SetBackpageKeywords(item.BackpageKeywords);
        fSearch->SetKeywords(item.Keywords);
        fSearch->SetHasImage(item.HasImage);
        // Antiques name a Backpage category the list lacks: no request for them, and no failure.
        EXPECT_EQ(Links(), QStringList({kSanDiego + "AdminJobs/?page=1" + item.Query}))
            << item.Keywords.toStdString();
    }
}

TEST_F(BackpageLinks, HousingAndSaleOptionsByMainCategory) {
    struct TCase {
        QString Bedrooms;
        bool Cats;
        bool Dogs;
        QString PriceMin;
        QString PriceMax;
        QString Housing;
        QString Sale;
    };
    const TCase cases[] = {
        {"0+", false, false, "0", "0", "", ""},
        {"2+", true, false, "100", "0", "&bedrooms=2&priceMin=100&petsAccepted=Cats+Ok", "&priceMin=100"},
        {"8+", true, true, "0", "1500,5",
         "&bedrooms=8&priceMax=1500.5&petsAccepted=Cats+Ok&petsAccepted=Dogs+Ok", "&priceMax=1500.5"},
        // A limit that rounds to 0 is no limit.
        {"1+", false, true, "0.4", "700", "&bedrooms=1&priceMax=700&petsAccepted=Dogs+Ok", "&priceMax=700"},
    };
    for (const TCase& item : cases) {
        SetUp();
        fWorld.Select(*fSearch, {2000}, {21, 32, 41});
        SetSearchOption(*fSearch, "bedrooms", item.Bedrooms);
        SetSearchOption(*fSearch, "cats", item.Cats ? "yes" : "no");
        SetSearchOption(*fSearch, "dogs", item.Dogs ? "yes" : "no");
        SetSearchOption(*fSearch, "price_min", item.PriceMin);
        SetSearchOption(*fSearch, "price_max", item.PriceMax);
        SetSearchOption(*fSearch, "telecommute", "yes");
        // Jobs send no options at all.
        EXPECT_EQ(Links(), QStringList({kSanDiego + "ApartmentsForRent/?page=1" + item.Housing,
                                        kSanDiego + "BicyclesForSale/?page=1" + item.Sale,
                                        kSanDiego + "AdminJobs/?page=1"}))
            << item.Bedrooms.toStdString();
    }
}

TEST_F(BackpageLinks, PlacesAndCategoriesWithoutBackpagePartsGiveNothing) {
    fWorld.Select(*fSearch, {2001}, {32});
    EXPECT_TRUE(Plan().empty());
    SetUp();
    fWorld.Select(*fSearch, {2000}, {51, 320});
    EXPECT_TRUE(Plan().empty());
}

TEST_F(BackpageLinks, CityLinksFollowTheSiteHosts) {
    OverrideSiteHosts(ssBackpage, {"127.0.0.1:8123", "localhost:8123", "127.0.0.1:8123"});
    fWorld.Select(*fSearch, {2000}, {32});
    EXPECT_EQ(Links(), QStringList({"http://sandiego.localhost:8123/BicyclesForSale/?page=1"}));
    ResetSiteHosts();
}

TEST(BackpageCategories, NestedCategoriesComeBeforeTheirParentInOneIndex) {
    const TSiteCategories categories(FixturePath(QStringLiteral("classifieds/cats-bckpg.xml")),
                                     CategoryClassOf<TBackpageCategory>());
    QStringList ids;
    for (const auto& category : categories.Categories()) {
        ids << category->GetId();
    }
    EXPECT_EQ(ids, QStringList({"105", "100", "201", "200", "401", "400"}));
    const auto* apartments = dynamic_cast<const TBackpageCategory*>(categories.GetCategoryById("201"));
    ASSERT_NE(apartments, nullptr);
    EXPECT_EQ(apartments->GetUrl(), "ApartmentsForRent");
    EXPECT_EQ(apartments->GetParams(), "section=2");
    EXPECT_EQ(apartments->GetName(), "apartments");
    EXPECT_EQ(categories.GetCategoryById("999"), nullptr);
}

TEST(BackpageParser, DayBlocksRowsPricesAndPictures) {
    TBackpageResultsParser parser;
    TParserRecorder recorder(parser);
    EXPECT_EQ(recorder.Parse(ReadFixture("backpage/results.html"), kNY + "BicyclesForSale/?page=1"), 5);
    const auto& ads = recorder.Ads();
    ASSERT_EQ(ads.size(), 5u);
    // Priced with a picture of its own and the camera icon.
    EXPECT_EQ(ads[0].Date, "Jan 5");
    EXPECT_EQ(ads[0].Title, "$950 carbon road bike & helmet");
    EXPECT_EQ(ads[0].Link, kNY + "BicyclesForSale/road-bike/5001");
    EXPECT_EQ(ads[0].Price, 950);
    EXPECT_TRUE(ads[0].HasImage);
    EXPECT_EQ(ads[0].ImageUrl, "http://img.backpage.com/5001.jpg");
    EXPECT_TRUE(ads[0].Description.isEmpty());
    // The price after the last "$", its trailing comma gone, thousands read as such.
    EXPECT_EQ(ads[1].Title, "Flat-bar city bike for $1,200, barely used");
    EXPECT_EQ(ads[1].Price, 1200);
    EXPECT_FALSE(ads[1].HasImage);
    EXPECT_TRUE(ads[1].ImageUrl.isEmpty());
    // Unpriced, with a relative link the search thread makes absolute.
    EXPECT_EQ(ads[2].Link, "/BicyclesForSale/kids-bike/5003");
    EXPECT_EQ(ads[2].Price, -1);
    // The row without a link and the one whose link is no web page were passed over alone.
    EXPECT_EQ(ads[3].Date, "Jan 4");
    EXPECT_EQ(ads[3].Title, "Tandem for two - $300");
    EXPECT_EQ(ads[3].Price, 300);
    EXPECT_TRUE(ads[3].HasImage);
    // A heading without a date gives its rows no date.
    EXPECT_EQ(ads[4].Title, "BMX");
    EXPECT_TRUE(ads[4].Date.isEmpty());
    // The page keeps no counts of its own.
    EXPECT_EQ(parser.ResultsReallyAdded(), 0);
}

TEST(BackpageParser, PricesOfTitles) {
    const std::pair<const char*, double> cases[] = {
        // After a leading "$" up to the first blank.
        {"$950 carbon road bike", 950},
        // Else the first word after the last "$", without its trailing comma.
        {"Flat for $950, central", 950},
        {"Was $1,500 now $1,200", 1200},
        {"Tandem for two - $300", 300},
        {"Kids bike, free to a good home", -1},
    };
    for (const auto& [title, price] : cases) {
        SCOPED_TRACE(title);
        TBackpageResultsParser parser;
        TParserRecorder recorder(parser);
        const QString page = QStringLiteral("<div class=\"date\">Mon. Jan. 5</div><div class=\"cat\">"
                                            "<a href=\"/BicyclesForSale/bike/1\">%1</a></div>")
                                 .arg(QString::fromLatin1(title));
        ASSERT_EQ(recorder.Parse(page, kNY), 1);
        EXPECT_EQ(recorder.Ads()[0].Title, title);
        EXPECT_EQ(recorder.Ads()[0].Price, price);
    }
}

TEST(BackpageParser, RowsOutsideTheLatestDatesAreNotCounted) {
    TBackpageResultsParser parser;
    TParserRecorder recorder(parser);
    recorder.SetAnswer(pprDiscardedNotInLatestDates);
    EXPECT_EQ(recorder.Parse(ReadFixture("backpage/results.html"), kNY), 0);
    EXPECT_EQ(recorder.Ads().size(), 5u);
    recorder.SetAnswer(pprDiscardedAlreadyExists);
    EXPECT_EQ(recorder.Parse(ReadFixture("backpage/results.html"), kNY), 5);
}

TEST(BackpageParser, CameraIconOnTheConfiguredHost) {
    OverrideSiteHosts(ssBackpage, {"127.0.0.1:8123", "localhost:8123", "icons.example.org"});
    TBackpageResultsParser parser;
    TParserRecorder recorder(parser);
    recorder.Parse("<div class=\"date\">Mon. Jan. 5</div><div class=\"cat\"><a href=\"/a/1\">One</a>"
                   "<img src=\"http://icons.example.org/images/camera.gif\"></div>"
                   "<div class=\"cat\"><a href=\"/a/2\">Two</a><img "
                   "src=\"http://www.backpage.com/images/camera.gif\"></div>",
                   kNY);
    ResetSiteHosts();
    const auto& ads = recorder.Ads();
    ASSERT_EQ(ads.size(), 2u);
    EXPECT_TRUE(ads[0].HasImage);
    EXPECT_FALSE(ads[1].HasImage);
}

TEST(BackpageParser, EmptyAndBrokenPagesReportNothing) {
    for (const QString& page :
         {QString(), ReadFixture("backpage/no-results.html"), ReadFixture("backpage/malformed.html"),
          QStringLiteral("<div class=\"date\">Mon. Jan. 5</div>")}) {
        TBackpageResultsParser parser;
        TParserRecorder recorder(parser);
        EXPECT_EQ(recorder.Parse(page, kNY), 0) << page.toStdString();
        EXPECT_TRUE(recorder.Ads().empty());
    }
}
