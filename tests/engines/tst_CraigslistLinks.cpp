// The Craigslist engine's requests: which URLs a search makes over its places, categories and pages,
// the query string of the search options, the client it picks and the redirect hook.
#include "CraigslistTestSupport.h"
#include "uCraigSearchRequest.h"
#include "uCraigslistSearch.h"
#include "uLogger.h"
#include "uSharedClients.h"
#include "uSiteHosts.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// One request as the tests compare it.
struct TPlannedLink {
    // URL of the request before any page offset; for a feed it keeps the feed form even on later
    // pages.
    QString BaseLink;
    // URL actually fetched for the page; on page 1 it equals BaseLink, on later pages it carries
    // the "s=" offset.
    QString LinkWithPage;
    // Index into the expanded list of places searched, not the place code passed to Select; -1
    // until a request fills it.
    int Location = -1;
    int Category = -1;
    int Page = 1;

    // Memberwise comparison of all five fields, so EXPECT_EQ on two plans also checks their order
    // element by element.
    bool operator==(const TPlannedLink&) const = default;
};

// Lets gtest print each differing request in full when two plans do not match.
std::ostream& operator<<(std::ostream& aStream, const TPlannedLink& aLink) {
    return aStream << "{" << aLink.BaseLink.toStdString() << " | " << aLink.LinkWithPage.toStdString()
                   << " | loc " << aLink.Location << " cat " << aLink.Category << " page " << aLink.Page
                   << "}";
}

// Each test gets a fresh world and a search named "Bikes"; the name comes back in the
// keyword-length error message.
class CraigslistLinks : public ::testing::Test {
protected:
    // Loop tests call this again for each case, so every case starts from a new search and its
    // selection does not add to the one before.
    void SetUp() override {
        fSearch = fWorld.NewSearch();
        fSearch->SetName(QStringLiteral("Bikes"));
    }

    // Place and category codes are the world's own; the order given here fixes the location and
    // category indices that the requests report.
    void Select(std::initializer_list<qint32> aPlaces, std::initializer_list<qint32> aCategories) {
        fWorld.Select(*fSearch, aPlaces, aCategories);
    }

    // The requests of a run, page by page; within a page in the engine's random order, so each
    // page comes back sorted by its category and place.
    std::vector<TPlannedLink> Plan() {
        // A run with the engine disabled widens the selection into the places searched and starts
        // no thread; the engine then makes its requests as its thread would.
        TBaseSiteSearch* engine = fSearch->SiteSearch(ssCraigslist);
        engine->SetDoSearch(false);
        fSearch->Search(nullptr, true, false);
        // A thread object made only so MakeSearchLinks has one to work for; it is never started.
        TBaseSearchThread thread(nullptr, true);
        const TSearchLinks links = engine->MakeSearchLinks(thread);
        std::vector<TPlannedLink> plan;
        for (const auto& link : links) {
            // Copies the five compared values out of each request so the plan no longer depends on
            // the link objects.
            plan.push_back({link->BaseLink(), link->LinkWithPage(), link->LocationIndex(),
                            link->CategoryIndex(), link->PageToDisplay()});
            // Every request must come from the widened selection, not from the raw places chosen.
            EXPECT_TRUE(link->ExpandedLocations());
            // No random part is added to any request, so the fetched URL is exactly LinkWithPage.
            EXPECT_EQ(link->LinkWithPageAndRandom(), link->LinkWithPage());
        }
        // Checked before sorting, because the sort would hide pages that the engine emitted out of
        // order.
        for (std::size_t i = 1; i < plan.size(); ++i) {
            EXPECT_LE(plan[i - 1].Page, plan[i].Page) << "every page comes after the page before it";
        }
        // Sorted on (page, category, location); on ties stable_sort keeps the engine's order. For
        // example, page 1 category 0 place 0 comes before page 1 category 0 place 4, which comes
        // before page 1 category 1 place 0.
        std::stable_sort(plan.begin(), plan.end(), [](const TPlannedLink& a, const TPlannedLink& b) {
            return std::tie(a.Page, a.Category, a.Location) < std::tie(b.Page, b.Category, b.Location);
        });
        return plan;
    }

    TCraigslistWorld fWorld;
    TSearchPtr fSearch;
};

// Site roots end in "/", so search paths are appended straight after them.
const QString kNY = QStringLiteral("http://newyork.craigslist.org/");
const QString kSF = QStringLiteral("http://sfbay.craigslist.org/");

} // namespace

TEST_F(CraigslistLinks, KeywordsTwoSitesWithSubAreasCategoriesAndPages) {
    // Brooklyn stands for itself and its three neighbourhoods (places 0 to 3); with all of them
    // selected they all search Brooklyn's page, so only its first request remains.
    Select({1002, 2001}, {32, 21});
    // Curly quotes, a minus term, parentheses and two blanks after the "|" all appear in the query
    // string below.
    fSearch->SetKeywords(QStringLiteral("\u201Cmountain bike\u201D -kids (trek |  giant)"));
    fSearch->SetPagesCount(2);
    SetOption(*fSearch, QStringLiteral("price_min"), ptDouble, QStringLiteral("100"));
    SetOption(*fSearch, QStringLiteral("price_max"), ptDouble, QStringLiteral("1500"));
    SetOption(*fSearch, QStringLiteral("bedrooms"), ptPickList, QStringLiteral("2+"),
              {QStringLiteral("0+"), QStringLiteral("1+"), QStringLiteral("2+")});
    SetOption(*fSearch, QStringLiteral("cats"), ptBoolean, QStringLiteral("yes"));

    // The curly quotes go out as straight %22, blanks as "+", parentheses as %28 and %29, and the
    // blanks around "|" are dropped, so "trek |  giant" becomes "trek%7Cgiant".
    const QString query = QStringLiteral("&query=%22mountain+bike%22+-kids+%28trek%7Cgiant%29");
    // Sorting by date comes first, then the prices, with the query always last; 100 and 1500 go
    // out as whole numbers.
    const QString sale = QStringLiteral("?sort=date&min_price=100&max_price=1500") + query;
    // Only the housing category adds the bedroom count, taken from the "2+" pick as 2, and
    // "addTwo=purrr" for the cats flag.
    const QString housing =
        QStringLiteral("?sort=date&min_price=100&max_price=1500&bedrooms=2&addTwo=purrr") + query;
    // San Francisco's site lies in California (200), for which apartments have their own code.
    const QString nyBikes = kNY + "search/brk/bia" + sale;
    const QString sfBikes = kSF + "search/sfc/bia" + sale;
    const QString nyFlats = kNY + "search/brk/apa" + housing;
    const QString sfFlats = kSF + "search/sfc/nfa" + housing;
    // Page 2 inserts the offset s=100 in front of "sort="; with 100 results a page, page n would
    // have s=(n-1)*100.
    const auto page2 = [](const QString& aUrl) { return QString(aUrl).replace("?sort=", "?s=100&sort="); };
    // San Francisco is location 4 because Brooklyn and its three neighbourhoods take indices 0 to
    // 3; category 0 is the first code selected (32) and category 1 the second (21).
    const std::vector<TPlannedLink> expected = {
        {nyBikes, nyBikes, 0, 0, 1},        {sfBikes, sfBikes, 4, 0, 1},
        {nyFlats, nyFlats, 0, 1, 1},        {sfFlats, sfFlats, 4, 1, 1},
        {nyBikes, page2(nyBikes), 0, 0, 2}, {sfBikes, page2(sfBikes), 4, 0, 2},
        {nyFlats, page2(nyFlats), 0, 1, 2}, {sfFlats, page2(sfFlats), 4, 1, 2},
    };
    EXPECT_EQ(Plan(), expected);
}

// A site root searches "search/bia" with no area segment, while a sub-area puts its own code
// before the category.
TEST_F(CraigslistLinks, SiteRootAndSubAreaPlaceLinks) {
    // Places 1000 and 1001 keep their order as location indices 0 and 1.
    Select({1000, 1001}, {32});
    const std::vector<TPlannedLink> expected = {
        {kNY + "search/bia?sort=date", kNY + "search/bia?sort=date", 0, 0, 1},
        {kNY + "search/mnh/bia?sort=date", kNY + "search/mnh/bia?sort=date", 1, 0, 1},
    };
    EXPECT_EQ(Plan(), expected);
}

TEST_F(CraigslistLinks, NeighbourhoodsNarrowTheirPlaceToTheLastSelectedChild) {
    struct TCase {
        std::initializer_list<qint32> Places;
        QString Url;
    };
    // Order of the selected children does not matter: both orders below give the same code.
    const TCase cases[] = {
        // Two of Brooklyn's three neighbourhoods: both search Brooklyn with the later child's code.
        {{10021, 10022}, kNY + "search/brk/bia?sort=date&nh=45"},
        {{10022, 10021}, kNY + "search/brk/bia?sort=date&nh=45"},
        {{10023}, kNY + "search/brk/bia?sort=date&nh=47"},
        // All of them: Brooklyn as a whole.
        {{10021, 10022, 10023}, kNY + "search/brk/bia?sort=date"},
    };
    for (const TCase& item : cases) {
        // A fresh search for each case, so earlier selections are not carried into this one.
        SetUp();
        Select(item.Places, {32});
        const std::vector<TPlannedLink> plan = Plan();
        // The neighbourhoods of one area always collapse into a single request here.
        ASSERT_EQ(plan.size(), 1u) << item.Url.toStdString();
        EXPECT_EQ(plan[0].LinkWithPage, item.Url);
    }
}

// In index mode the URLs are the category's listing pages, without "search/" and without a query
// string.
TEST_F(CraigslistLinks, CategoryIndexPages) {
    Select({1002, 1000}, {32});
    fSearch->SetOnlyCatListings(true);
    // Set to show that keywords leave no trace in the index URLs.
    fSearch->SetKeywords(QStringLiteral("ignored in index mode"));
    fSearch->SetPagesCount(3);
    const QString brooklyn = kNY + "brk/bia";
    const QString site = kNY + "bia";
    std::vector<TPlannedLink> expected;
    for (int page = 1; page <= 3; ++page) {
        // Page 1 has no suffix; page 2 gets "/index100.html" and page 3 "/index200.html", so the
        // offset is page*100-100.
        const QString suffix =
            page == 1 ? QString() : QStringLiteral("/index") + QString::number(page * 100 - 100) + ".html";
        // Brooklyn's neighbourhoods (places 1 to 3) search Brooklyn's index: repeats of it.
        expected.push_back({brooklyn, brooklyn + suffix, 0, 0, page});
        // The site root is at location 4, after Brooklyn's four entries, and its index is the
        // category path directly under the site.
        expected.push_back({site, site + suffix, 4, 0, page});
    }
    EXPECT_EQ(Plan(), expected);
}

// With the feed option on, page 1 is fetched as a feed and later pages as ordinary result pages.
TEST_F(CraigslistLinks, FeedsOnlyOnTheFirstPage) {
    Select({1001}, {32});
    fSearch->SetPagesCount(2);
    SetOption(*fSearch, QStringLiteral("craigslist_rss"), ptPickList, QStringLiteral("yes"),
              {QStringLiteral("undefined"), QStringLiteral("yes"), QStringLiteral("no")});
    // The feed form is the normal search URL with "&format=rss" appended after the sort.
    const QString feed = kNY + "search/mnh/bia?sort=date&format=rss";
    const std::vector<TPlannedLink> expected = {
        {feed, feed, 0, 0, 1},
        {feed, kNY + "search/mnh/bia?s=100&sort=date", 0, 0, 2},
    };
    EXPECT_EQ(Plan(), expected);
}

// Keyword length is checked after the blanks around "|" are removed, and the limit is 180
// characters.
TEST_F(CraigslistLinks, KeywordsUpTo180CharactersAfterTheirOrBlanksGo) {
    struct TCase {
        QString Keywords;
        bool Accepted;
    };
    const TCase cases[] = {
        {QString(180, QLatin1Char('a')), true},
        {QString(90, QLatin1Char('x')) + " | " + QString(89, QLatin1Char('y')), true}, // 182 typed, 180 sent
        {QString(181, QLatin1Char('a')), false},
    };
    for (const TCase& item : cases) {
        SetUp();
        // Two places, so an accepted search makes two requests and a refused one logs two errors.
        Select({1001, 2001}, {32});
        fSearch->SetKeywords(item.Keywords);
        // Counts the log events already present, under the logger's lock, so only errors from this
        // run are read afterwards.
        const std::size_t loggedBefore = [] {
            const TVLock lock(Logger().CriticalSection());
            return Logger().LogEvents().size();
        }();
        const std::vector<TPlannedLink> plan = Plan();
        QStringList errors;
        {
            // The same lock is held while reading the new events, as they are shared with the
            // logger.
            const TVLock lock(Logger().CriticalSection());
            for (std::size_t i = loggedBefore; i < Logger().LogEvents().size(); ++i) {
                if (Logger().LogEvents()[i]->LogLevel() == llError) {
                    errors << Logger().LogEvents()[i]->LogMessage();
                }
            }
        }
        if (item.Accepted) {
            EXPECT_EQ(plan.size(), 2u);
            EXPECT_TRUE(errors.isEmpty());
        } else {
            // A refused search makes no request at all, for either place.
            EXPECT_TRUE(plan.empty());
            // Logged once for each request it refuses.
            ASSERT_EQ(errors.size(), 2);
            // The message names the search, reports the refused length (181) and ends with the
            // keywords as typed.
            EXPECT_EQ(
                errors[0],
                "Your keywords for \"Bikes\" are longer than 180 characters which is the maximum supported "
                "by Craigslist. Again - this is a limitation that comes from Craigslist, not our software. "
                "Your keywords are 181 characters long.\r\n\r\nThe keywords are: \r\n" +
                    item.Keywords);
        }
    }
}

TEST_F(CraigslistLinks, TopLevelOnlyDisabledCategoriesAndPlacesWithoutLinks) {
    // Nowhere (2100) has no link; "wanted elsewhere" (99) is not searched on Craigslist.
    Select({1001, 1000, 2100}, {99, 52});
    fSearch->SetOnlySearchTopLevelLocations(true);
    // A site root with no area segment, the same form as in SiteRootAndSubAreaPlaceLinks.
    const QString cars = kNY + "search/cta?sort=date";
    EXPECT_EQ(Plan(), (std::vector<TPlannedLink>{{cars, cars, 1, 1, 1}}));
}

// Searching titles only adds "srchType=T", requiring an image adds "hasPic=1", and a last-days
// window of 1 adds "postedToday=1".
TEST_F(CraigslistLinks, SearchFlagsAndMainCategoryOptions) {
    struct TCase {
        qint32 Category;
        QString Query;
    };
    // Without price, bedroom or job options (a search stored before they were offered) the
    // requests are still made, with those parts left out.
    const TCase cases[] = {
        {21, "?sort=date&srchType=T&hasPic=1&postedToday=1"},
        {43, "?sort=date&srchType=T&hasPic=1&postedToday=1"},
        {32, "?sort=date&srchType=T&hasPic=1&postedToday=1"},
    };
    for (const TCase& item : cases) {
        SetUp();
        Select({1001}, {item.Category});
        fSearch->SetOnlySearchTitles(true);
        fSearch->SetHasImage(true);
        fSearch->SetDoSearchLastDays(true);
        fSearch->SetNumberOfLastDaysToSearch(1);
        const std::vector<TPlannedLink> plan = Plan();
        ASSERT_EQ(plan.size(), 1u);
        // Only the end of the URL is compared, so the area and category path may differ from case
        // to case.
        EXPECT_TRUE(plan[0].LinkWithPage.endsWith(item.Query)) << plan[0].LinkWithPage.toStdString();
    }
}

// The second host in the table is the one used for site links, with the site's own prefix kept in
// front of it.
TEST_F(CraigslistLinks, LinksFollowTheSiteHostTable) {
    // The three hosts are the plain host, the site host and the image host; MapSiteUrl below shows
    // which URL goes to which.
    OverrideSiteHosts(ssCraigslist, {QStringLiteral("127.0.0.1:8080"), QStringLiteral("localhost:8080"),
                                     QStringLiteral("127.0.0.1:8081")});
    Select({1001, 2000}, {32});
    const std::vector<TPlannedLink> plan = Plan();
    // Reset before the ASSERT, so a failing assertion that returns early does not leave the
    // override active for other tests.
    ResetSiteHosts();
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].LinkWithPage, "http://newyork.localhost:8080/search/mnh/bia?sort=date");
    // San Francisco's root selection (2000) gives the area-less "search/bia" path on its own
    // subdomain.
    EXPECT_EQ(plan[1].LinkWithPage, "http://sfbay.localhost:8080/search/bia?sort=date");
}

// Host matching ignores case but keeps the rest of the URL as written. A "www" host goes to the
// first entry and subdomains to the second entry with their prefix. The "images" host goes to the
// third entry.
TEST(CraigslistSiteHosts, UrlsOfTheReferenceFilesMoveOntoTheCurrentHosts) {
    OverrideSiteHosts(ssCraigslist, {QStringLiteral("127.0.0.1:8080"), QStringLiteral("localhost:8080"),
                                     QStringLiteral("127.0.0.1:8081")});
    // Hosts that only end in or contain "craigslist.org", a bare number and an empty string all
    // pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"http://newyork.craigslist.org/brk/", "http://newyork.localhost:8080/brk/"},
        {"HTTP://NewYork.Craigslist.ORG?x=1", "HTTP://NewYork.localhost:8080?x=1"},
        {"https://www.craigslist.org/about/", "https://127.0.0.1:8080/about/"},
        {"http://images.craigslist.org/a_300x300.jpg", "http://127.0.0.1:8081/a_300x300.jpg"},
        {"http://notcraigslist.org/", "http://notcraigslist.org/"},
        {"http://example.com/craigslist.org/", "http://example.com/craigslist.org/"},
        {"45", "45"},
        {"", ""},
    };
    for (const auto& [from, to] : cases) {
        EXPECT_EQ(MapSiteUrl(ssCraigslist, QString::fromUtf8(from)), QString::fromUtf8(to)) << from;
    }
    // Without an override, a URL maps to itself.
    ResetSiteHosts();
    EXPECT_EQ(MapSiteUrl(ssCraigslist, QStringLiteral("http://newyork.craigslist.org/brk/")),
              QStringLiteral("http://newyork.craigslist.org/brk/"));
}

// Builds option containers by hand and checks only the query string that FillFromOptions and
// MakeSearchLink append to the base link.
TEST(CraigslistRequest, OptionsMakeTheQueryString) {
    struct TOption {
        QString Name;
        int Type;
        QString Value;
        QStringList PickList;
    };
    struct TCase {
        const char* Name;
        QString MainCategory;
        std::vector<TOption> Options;
        QString Query;
    };
    // Pick entries in "label=code" form send the code, so "red" goes out as 7; the code 0, as for
    // "any", is not sent at all.
    const QStringList paint = {QStringLiteral("any=0"), QStringLiteral("red=7"), QStringLiteral("blue=2")};
    // Bedroom picks send the number without "+", and "0+" sends nothing.
    const QStringList bedrooms = {QStringLiteral("0+"), QStringLiteral("1+"), QStringLiteral("3+")};
    // Boolean options get an empty pick list; their values are "yes" or "no".
    const QStringList yesNo = {};
    // What the cases show: a minimum above its maximum is swapped; a zero maximum is dropped; a
    // price of 1250.5 goes out as 1250; text is percent-encoded with %20; housing options apply
    // only to "housing"; job flags are dropped when all five are set.
    const TCase cases[] = {
        {"years swap, miles without maximum",
         "for sale/wanted",
         {{"craigslist_autoMinYear", ptInteger, "2010", {}},
          {"craigslist_autoMaxYear", ptInteger, "2005", {}},
          {"craigslist_autoMilesMin", ptInteger, "50000", {}},
          {"craigslist_autoMilesMax", ptInteger, "0", {}}},
         "?sort=date&min_auto_year=2005&max_auto_year=2010&min_auto_miles=50000"},
        {"vehicle text and pick lists; 0 is not set",
         "for sale/wanted",
         {{"craigslist_autoMakeModel", ptString, "Honda Civic", {}},
          {"craigslist_autoPaintColor", ptPickList, "red", paint},
          {"craigslist_autoSize", ptPickList, "any", paint},
          {"craigslist_housingSqFtMin", ptInteger, "900", {}},
          {"craigslist_housingSqFtMax", ptInteger, "500", {}},
          {"price_min", ptDouble, "1250.5", {}}},
         "?sort=date&min_price=1250&auto_make_model=Honda%20Civic&auto_paint=7&minSqft=500&maxSqft=900"},
        {"an empty text option is not sent",
         "for sale/wanted",
         {{"craigslist_autoMakeModel", ptString, "", {}}},
         "?sort=date"},
        {"housing",
         "housing",
         {{"price_max", ptDouble, "2000", {}},
          {"bedrooms", ptPickList, "3+", bedrooms},
          {"cats", ptBoolean, "yes", yesNo},
          {"dogs", ptBoolean, "yes", yesNo},
          {"craigslist_housingType", ptPickList, "blue", paint}},
         "?sort=date&max_price=2000&housing_type=2&bedrooms=3&addTwo=purrr&addThree=wooof"},
        {"no bedrooms minimum", "housing", {{"bedrooms", ptPickList, "0+", bedrooms}}, "?sort=date"},
        {"housing options outside housing", "jobs", {{"price_max", ptDouble, "2000", {}}}, "?sort=date"},
        {"four job flags",
         "jobs",
         {{"telecommute", ptBoolean, "yes", yesNo},
          {"contract", ptBoolean, "yes", yesNo},
          {"internship", ptBoolean, "no", yesNo},
          {"part_time", ptBoolean, "yes", yesNo},
          {"non_profit", ptBoolean, "yes", yesNo}},
         "?sort=date&addOne=telecommuting&addTwo=contract&addFour=part-time&addFive=non-profit"},
        {"all five job flags",
         "jobs",
         {{"telecommute", ptBoolean, "yes", yesNo},
          {"contract", ptBoolean, "yes", yesNo},
          {"internship", ptBoolean, "yes", yesNo},
          {"part_time", ptBoolean, "yes", yesNo},
          {"non_profit", ptBoolean, "yes", yesNo}},
         "?sort=date"},
        {"ages swap",
         "personals",
         {{"age_min", ptInteger, "40", {}}, {"age_max", ptInteger, "30", {}}},
         "?sort=date&min_pers_age=30&max_pers_age=40"},
        {"gig pay",
         "gigs",
         {{"craigslist_gigsPay", ptPickList, "paid", {"any=0", "paid=1", "unpaid=2"}}},
         "?sort=date&is_paid=1"},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        TPropertyContainer options;
        for (const TOption& option : item.Options) {
            bool alreadyThere = false;
            // String options get an extra list holding "=undefined"; the name is used both as the
            // key and as the display name.
            TProp* prop = options.AddProp(QString(), option.Name, alreadyThere,
                                          option.Type == ptString ? QStringList{QStringLiteral("=undefined")}
                                                                  : QStringList{},
                                          option.PickList, option.Type, option.Name);
            QString error;
            // An ASSERT here stops the case, so a value the property rejects cannot silently turn
            // into an empty option.
            ASSERT_TRUE(prop->SetValue(option.Value, error)) << error.toStdString();
        }
        TCraigSearchRequest request;
        // Set before FillFromOptions, and the expected URL is this base with the query appended.
        request.BaseLink = QStringLiteral("http://x.example.org/search/sss");
        request.FillFromOptions(options, item.MainCategory);
        EXPECT_EQ(request.MakeSearchLink(), request.BaseLink + item.Query);
    }
}

// Request built field by field, without options, to check keyword encoding, the neighbourhood code
// and the page offset.
TEST(CraigslistRequest, KeywordsNeighbourhoodAndPageOffset) {
    TCraigSearchRequest request;
    request.BaseLink = QStringLiteral("http://x.example.org/search/brk/sss");
    // "|" goes out as %7C, blanks as "+", "é" as the single byte %E9, and "€", which that byte
    // range cannot hold, as its three UTF-8 bytes %E2%82%AC.
    request.Keywords = QStringLiteral("a|b \"café table\" -€");
    request.Neighbourhood = QStringLiteral("45");
    EXPECT_EQ(
        request.MakeSearchLink(),
        "http://x.example.org/search/brk/sss?sort=date&nh=45&query=a%7Cb+%22caf%E9+table%22+-%E2%82%AC");
    // With the default page there is no offset, so the paged URL equals the plain one.
    EXPECT_EQ(request.MakeSearchLinkWithPage(), request.MakeSearchLink());
    // Page 3 gives s=200, placed before "sort=".
    request.PageToDisplay = 3;
    EXPECT_EQ(request.MakeSearchLinkWithPage(),
              "http://x.example.org/search/brk/"
              "sss?s=200&sort=date&nh=45&query=a%7Cb+%22caf%E9+table%22+-%E2%82%AC");
    // Blanks anywhere in the URL go out as "+".
    request.BaseLink = QStringLiteral("http://x.example.org/search/for sale");
    // With no keywords the query part is left out, while the neighbourhood is still sent.
    request.Keywords.clear();
    EXPECT_EQ(request.MakeSearchLink(), "http://x.example.org/search/for+sale?sort=date&nh=45");
}

// OnRedirect rewrites the target in place. Scheme-relative targets get "http:", and blanks in the
// value of a "query" key (matched in any case) become %20. "+" is kept, and other keys and
// relative paths are untouched.
TEST(CraigslistRedirect, SchemeRelativeTargetsAndBlanksInTheQuery) {
    const std::pair<const char*, const char*> cases[] = {
        {"//newyork.craigslist.org/search/bia?query=road bike&sort=date",
         "http://newyork.craigslist.org/search/bia?query=road%20bike&sort=date"},
        {"http://x.org/search?sort=date&query=a b c", "http://x.org/search?sort=date&query=a%20b%20c"},
        {"https://x.org/search?query=a+b&sort=date", "https://x.org/search?query=a+b&sort=date"},
        // Each value is mended on its own; another key ending in "query" keeps its value.
        {"http://x.org/s?query=a b&subquery=c", "http://x.org/s?query=a%20b&subquery=c"},
        {"http://x.org/s?Query=a b", "http://x.org/s?Query=a%20b"},
        {"/relative/path?x=1", "/relative/path?x=1"},
    };
    for (const auto& [from, to] : cases) {
        QString dest = QString::fromUtf8(from);
        // The redirect count and the handled flag are passed in set and must come back unchanged.
        int redirects = 1;
        bool handled = true;
        // Called as a static hook with no sender object.
        TCraigSiteSearch::OnRedirect(nullptr, dest, redirects, handled);
        EXPECT_EQ(dest, QString::fromUtf8(to)) << from;
        EXPECT_TRUE(handled);
        EXPECT_EQ(redirects, 1);
    }
}

// The engine takes the site's shared client unless the feed option is "yes", in which case it
// takes the RSS client.
TEST(CraigslistDownloader, FeedsGoThroughTheRssClient) {
    TCraigslistWorld world;
    const TSearchPtr search = world.NewSearch();
    auto clients = std::make_shared<TSharedHttpClients>();
    // Two separate client objects, so each EXPECT_EQ shows which one the engine picked.
    const auto site = std::make_shared<TVHttpClient>(nullptr, false, false, 1, 1000);
    const auto rss = std::make_shared<TVHttpClient>(nullptr, false, false, 1, 1000);
    clients->SetSiteClient(ssCraigslist, site);
    clients->SetCraigslistRssClient(rss);
    // Shared clients are process-wide state; the last line clears them so later tests do not see
    // these clients.
    SetCurrentSharedHttpClients(clients);

    TBaseSiteSearch* engine = search->SiteSearch(ssCraigslist);
    EXPECT_EQ(engine->GetDownloader(), site);
    const QStringList pickList = {QStringLiteral("undefined"), QStringLiteral("yes"), QStringLiteral("no")};
    SetOption(*search, QStringLiteral("craigslist_rss"), ptPickList, QStringLiteral("no"), pickList);
    // "no" behaves like the default and keeps the site client.
    EXPECT_EQ(engine->GetDownloader(), site);
    SetOption(*search, QStringLiteral("craigslist_rss"), ptPickList, QStringLiteral("yes"), pickList);
    EXPECT_EQ(engine->GetDownloader(), rss);
    // Pages read through the browser have no RSS client: feeds then take the system download.
    clients->SetCraigslistRssClient(nullptr);
    EXPECT_EQ(engine->GetDownloader(), nullptr);
    // Restores the global clients to none.
    SetCurrentSharedHttpClients(nullptr);
}
