// What a search does with each reported ad, and the operations on its results.
#include "SearchTestSupport.h"
#include "uFilter.h"
#include "uSearchWindow.h"

#include <gtest/gtest.h>

using searchtest::TWorld;

namespace {
// The date, title and link of one reported ad. The site defaults to ssOodle because the date
// checks treat ssCraigslist differently.
struct TAd {
    QString date;
    QString title;
    QString link;
    TSiteSearchEnum site = ssOodle;
};

// Passes one ad to ProcessResult with a fixed page, an amount of 100 and no image, and with the
// given indexes, properties and nearest place. Its answer says whether the ad was added, or why it
// was not.
TProcessPostResult Report(TSearch& aSearch, const TAd& aAd, int aLocationIndex = 0, int aCategoryIndex = 0,
                          const IEntryPropertiesPtr& aProps = nullptr, TPlace* aNearest = nullptr) {
    return aSearch.ProcessResult(aAd.site, QStringLiteral("http://h.example/search"), aNearest, aAd.date,
                                 aAd.title, aAd.link, 100, false, aLocationIndex, aCategoryIndex, false,
                                 QDateTime(), QString(), QString(), QString(), QString(), aProps);
}

// Gives the search one place and one category from the test world, which the tests below use for
// every ad they add.
TSearchPtr NewYorkSearch(const TWorld& aWorld) {
    TSearchPtr search = aWorld.NewSearch();
    search->SetCompressedLocations({aWorld.Place(100)});
    search->SetCategories({aWorld.Category(52)});
    return search;
}

// Shared by every test in the file, so each call to NextLink gives a link that no search has seen
// before.
int gLink = 0;
QString NextLink() {
    return QStringLiteral("http://h.example/ad/%1.html").arg(++gLink);
}
} // namespace

// NormalizeTitle lower-cases a title and keeps only ASCII letters, digits and underscores. Blanks,
// punctuation and the accented letter are dropped, so the accented word becomes its first three
// letters. The characters that sit next to letters in ASCII, in the fourth check, go too.
TEST(SearchResults, NormalizedTitlesKeepOnlyAsciiWordCharacters) {
    EXPECT_EQ(NormalizeTitle(QStringLiteral("Honda Civic, 2004!")), "hondacivic2004");
    EXPECT_EQ(NormalizeTitle(QStringLiteral("  Caf\u00e9 \t_Table\r\n")), "caf_table");
    EXPECT_EQ(NormalizeTitle(QString()), "");
    EXPECT_EQ(NormalizeTitle(QStringLiteral("ABC_xyz-09 @[`{")), "abc_xyz09");
    // A non-ASCII letter that lower-cases into an ASCII one (the Kelvin sign) is kept as that letter.
    EXPECT_EQ(NormalizeTitle(QStringLiteral("\u212A2 Door")), "k2door");
}

// The same search receives each ad in turn, so the count at the end sums every ad that was added.
TEST(SearchResults, DuplicatesDeletedLinksAndIdenticalTitles) {
    const TWorld world(false);
    TSearchPtr search = NewYorkSearch(world);
    const QString link = NextLink();
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("Blue bike"), link}), pprAdded);
    // A link already held is refused whatever its title.
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("Another title"), link}), pprDiscardedAlreadyExists);

    // Four words are never an identical title; five are, whatever the punctuation and case.
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("red oak dining table"), NextLink()}), pprAdded);
    // A repeated four-word title is still added, while the five-word pair below is refused once
    // case and punctuation are dropped.
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("Red oak dining table"), NextLink()}), pprAdded);
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("Honda Civic LX 2004 sedan"), NextLink()}),
              pprAdded);
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("honda civic, LX 2004 SEDAN!"), NextLink()}),
              pprDiscardedIdenticalTitle);
    // With identical-title checking off, the same five-word title is added again.
    search->SetOmitResultsWithIdenticalTitles(false);
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("honda civic, LX 2004 SEDAN!"), NextLink()}),
              pprAdded);

    const QString deleted = NextLink();
    // A link on the deleted list is refused even with a date, before any date test can run.
    search->DeletedResults().Add(deleted);
    EXPECT_EQ(Report(*search, {QStringLiteral("Jun 15"), QStringLiteral("Fresh ad"), deleted}),
              pprDiscardedDeletedByUser);
    // Five results: the first ad, the two four-word titles and the five-word title added twice.
    EXPECT_EQ(search->ResultsCount(), 5);
    EXPECT_NE(search->GetResultByLink(link), nullptr);
    EXPECT_EQ(search->GetResultByLink(deleted), nullptr);
}

// Titles are compared in their normalized form whichever way it is made: plain ASCII titles on the
// fast path, others (and very long ones) through NormalizeTitle; a pair made on different paths
// must still match.
TEST(SearchResults, IdenticalTitlesAcrossAsciiAndOtherTitles) {
    // 300 characters, which puts the titles built from it on the path for long titles.
    const QString longTail = QString(300, QLatin1Char('x'));
    // In each case the second title normalizes to the first: the accent and punctuation drop out
    // and case is ignored. The last case adds 8 characters to 248, giving 256 characters against
    // 257, so the pair sits on either side of 256.
    const struct {
        const char* Name;
        QString First;
        QString Second;
        TProcessPostResult Expected;
    } cases[] = {
        {"ASCII, then the same with an accent dropped", QStringLiteral("Red oak dining table set"),
         QStringLiteral("Red oak dining table set é"), pprDiscardedIdenticalTitle},
        {"accented, then plain ASCII", QStringLiteral("Café chairs four of them"),
         QStringLiteral("CAF chairs, four of them!"), pprDiscardedIdenticalTitle},
        {"the Kelvin sign lowers to an ASCII k", QStringLiteral("Kayak with two paddles included"),
         QStringLiteral("kayak with two paddles included"), pprDiscardedIdenticalTitle},
        {"a letter that differs", QStringLiteral("Green oak dining table set"),
         QStringLiteral("Green oak dining table sat"), pprAdded},
        {"over 256 characters", QStringLiteral("one two three four five ") + longTail,
         QStringLiteral("One two three four five, ") + longTail, pprDiscardedIdenticalTitle},
        {"256 characters against 257", QStringLiteral("a b c d ") + QString(248, QLatin1Char('y')),
         QStringLiteral("a b c d ") + QString(248, QLatin1Char('y')) + QLatin1Char('!'),
         pprDiscardedIdenticalTitle},
    };
    // Each case gets a fresh world and search, so titles from earlier cases cannot match.
    for (const auto& c : cases) {
        const TWorld world(false);
        TSearchPtr search = NewYorkSearch(world);
        ASSERT_EQ(Report(*search, {QString(), c.First, NextLink()}), pprAdded) << c.Name;
        EXPECT_EQ(Report(*search, {QString(), c.Second, NextLink()}), c.Expected) << c.Name;
        if (c.Expected == pprDiscardedIdenticalTitle) {
            // Deleting the first result frees its title, made on the other path.
            search->DeleteResult(search->SearchResults().front(), false);
            EXPECT_EQ(Report(*search, {QString(), c.Second, NextLink()}), pprAdded) << c.Name;
        }
    }
}

// The clock is fixed, and every case reports to the same search. A case with no setter keeps the
// settings of the cases before it, so the order of the cases matters.
TEST(SearchResults, DateWindows) {
    TWorld world(false);
    world.fClock->SetNow(QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    TSearchPtr search = NewYorkSearch(world);
    // Turned off so that only the date decides each case.
    search->SetOmitResultsWithIdenticalTitles(false);
    // The setter is null when a case keeps the previous settings.
    struct TCase {
        const char* what;
        std::function<void(TSearch&)> set;
        const char* date;
        TSiteSearchEnum site;
        TProcessPostResult expected;
    } cases[] = {
        {"last 3 days, tomorrow",
         [](TSearch& s) { s.SetDoSearchLastDays(true), s.SetNumberOfLastDaysToSearch(3); }, "Jun 16", ssOodle,
         pprDiscardedDateRangeGeneral},
        {"last 3 days, four days ago", nullptr, "Jun 11", ssOodle, pprDiscardedNotInLatestDates},
        {"last 3 days, two days ago", nullptr, "Jun 13", ssOodle, pprAdded},
        {"last 3 days, today", nullptr, "jun 15", ssOodle, pprAdded},
        {"last 3 days, no date", nullptr, "", ssOodle, pprAdded},
        {"a day that does not exist is undated", nullptr, "Feb 30", ssOodle, pprAdded},
        {"last day, Craigslist is not tested", [](TSearch& s) { s.SetNumberOfLastDaysToSearch(1); }, "Jun 1",
         ssCraigslist, pprAdded},
        {"last day, other sites are", nullptr, "Jun 1", ssOodle, pprDiscardedNotInLatestDates},
        {"exactly two days old", [](TSearch& s) { s.SetNumberOfDaysOldToSearch(2); }, "Jun 13", ssOodle,
         pprAdded},
        {"exactly two days old, today", nullptr, "Jun 15", ssOodle, pprDiscardedDateRangeGeneral},
        // An explicit window given the wrong way round counts as the right way round.
        {"explicit window reversed, inside",
         [](TSearch& s) {
             // Turning off both day settings leaves the explicit window as the only date test.
             s.SetNumberOfDaysOldToSearch(0);
             s.SetDoSearchLastDays(false);
             // The start lies after the end. The cases that follow show that the two are read the
             // other way round.
             s.SetDateFrom(QDateTime(QDate(2026, 6, 20), QTime(0, 0)));
             s.SetDateTo(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
         },
         "Jun 10", ssOodle, pprAdded},
        {"explicit window reversed, before", nullptr, "May 31", ssOodle, pprDiscardedDateRangeGeneral},
        {"explicit window reversed, after", nullptr, "Jun 21", ssOodle, pprDiscardedDateRangeGeneral},
        {"explicit window ending today, before",
         [](TSearch& s) {
             // This window ends on the clock's day. An ad before it is refused as not among the
             // latest dates, not as out of range.
             s.SetDateFrom(QDateTime(QDate(2026, 6, 14), QTime(9, 0)));
             s.SetDateTo(QDateTime(QDate(2026, 6, 15), QTime(18, 0)));
         },
         "Jun 13", ssOodle, pprDiscardedNotInLatestDates},
        // Only a start: an open end, not a window exchanged into one that ends at the start.
        {"only a start, later ad", [](TSearch& s) { s.SetDateTo(QDateTime()); }, "Jun 20", ssOodle, pprAdded},
        {"only a start, earlier ad", nullptr, "Jun 1", ssOodle, pprDiscardedDateRangeGeneral},
        {"no window", [](TSearch& s) { s.SetDateFrom(QDateTime()); }, "Jan 2", ssOodle, pprAdded},
    };
    // The setter runs before the report, so the new settings apply from this case on.
    for (const TCase& c : cases) {
        if (c.set) {
            c.set(*search);
        }
        // The case's own description serves as the title, so each title differs, and each link is
        // new.
        EXPECT_EQ(
            Report(*search, {QString::fromLatin1(c.date), QString::fromLatin1(c.what), NextLink(), c.site}),
            c.expected)
            << c.what;
    }
}

// The clock is set early in the month that starts the year, and the services are rebuilt after it
// is set.
TEST(SearchResults, AdsOfLateLastYearInAJanuaryRun) {
    TWorld world(false);
    world.fClock->SetNow(QDateTime(QDate(2027, 1, 5), QTime(8, 0)));
    world.RebuildServices();
    TSearchPtr search = NewYorkSearch(world);
    search->SetDoSearchLastDays(true);
    search->SetNumberOfLastDaysToSearch(10);
    // December is more than a month ahead of January, so it is last December.
    EXPECT_EQ(Report(*search, {QStringLiteral("Dec 30"), QStringLiteral("a"), NextLink()}), pprAdded);
    // February is not, so it is next month: after the window.
    EXPECT_EQ(Report(*search, {QStringLiteral("Feb 1"), QStringLiteral("b"), NextLink()}),
              pprDiscardedDateRangeGeneral);
}

// A caption filter with blanks around its text is made active.
TEST(SearchResults, ActiveFilterDropsOnlyWhenBrowsingCategories) {
    const TWorld world(false);
    TSearchPtr search = NewYorkSearch(world);
    TFilterQuery& query = search->Filter().TempQuery();
    query.SetFilterBy(fbCaption);
    query.SetText(QStringLiteral(" Civic "));
    search->Filter().PostTempQuery(true);
    // The filter does not drop this ad, because the search is not yet set to browse categories
    // only.
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("Ford Focus"), NextLink()}), pprAdded);
    search->SetOnlyCatListings(true);
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("Ford Fiesta"), NextLink()}),
              pprDiscardedActiveFilter);
    // The filter text matches with its blanks trimmed and case ignored.
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("2004 HONDA CIVIC LX"), NextLink()}), pprAdded);
}

// The location and category texts of a result are built from its indexes, its properties and any
// nearest place.
TEST(SearchResults, LocationAndCategoryTexts) {
    const TWorld world(false);
    TSearchPtr search = world.NewSearch();
    // Brooklyn with all its children: Brooklyn itself, then Park Slope, a neighbourhood.
    search->SetCompressedLocations({world.Place(1000)});
    search->SetCategories({world.Category(52)});
    auto props = std::make_shared<TEntryProperties>();
    props->SetPropValue(QStringLiteral("specific_location"), QStringLiteral("Prospect"));
    props->SetPropValue(QStringLiteral("specific_category"), QStringLiteral("sedans"));

    const QString slope = NextLink();
    // Location index 1 and category index 0 are given, with properties naming a specific location
    // and category.
    ASSERT_EQ(Report(*search, {QString(), QStringLiteral("t1"), slope}, 1, 0, props), pprAdded);
    const IEntryPtr entry = search->GetResultByLink(slope);
    // The specific values from the properties appear in parentheses after the names, followed by
    // each parent.
    EXPECT_EQ(entry->GetLocationString(), "Brooklyn (Prospect) - New York City - New York - united states");
    EXPECT_EQ(entry->GetCategoryString(), "cars+trucks (sedans) - for sale/wanted");
    EXPECT_EQ(entry->GetLocationID(), 10000);
    EXPECT_EQ(entry->GetEntryProperties()->GetPropValue(QStringLiteral("specific_location")), "Prospect");

    const QString nearest = NextLink();
    // With both indexes at -1 and a nearest place given, the location comes from that place, and
    // the category text is empty.
    ASSERT_EQ(Report(*search, {QString(), QStringLiteral("t2"), nearest}, -1, -1, nullptr, world.Place(110)),
              pprAdded);
    EXPECT_EQ(search->GetResultByLink(nearest)->GetLocationString(), "Newark - New Jersey - united states");
    EXPECT_EQ(search->GetResultByLink(nearest)->GetCategoryString(), "");

    // No place at all: the country.
    const QString none = NextLink();
    // Indexes that name no place give the location id 1 and its text alone.
    ASSERT_EQ(Report(*search, {QString(), QStringLiteral("t3"), none}, 7, 5), pprAdded);
    EXPECT_EQ(search->GetResultByLink(none)->GetLocationID(), 1);
    EXPECT_EQ(search->GetResultByLink(none)->GetLocationString(), "united states");
}

// Deleting leaves the other results in the order they came, also once most of them are gone and the
// list closes up its gaps; a deleted or unknown entry deleted again changes nothing.
TEST(SearchResults, DeletesKeepTheOrderOfTheRest) {
    const TWorld world(false);
    TSearchPtr search = NewYorkSearch(world);
    std::vector<QString> links;
    for (int i = 0; i < 300; ++i) {
        links.push_back(NextLink());
        ASSERT_EQ(Report(*search, {QString(), QStringLiteral("ad %1").arg(i), links.back()}), pprAdded);
    }
    // The results are copied before the deletes, so the loops below can still name the deleted
    // entries.
    const std::vector<IEntryPtr> all = search->SearchResults();
    std::vector<QString> expected;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Every ad but each fifth goes, the last ones first, so the gaps outnumber the results.
        if (i % 5 != 0) {
            // Counting from the end, every entry whose distance from the end is not a multiple of
            // 5 goes. That leaves 60 of 300.
            search->DeleteResult(all[all.size() - 1 - i], false);
        }
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        // An entry is kept when 299 minus its place is a multiple of 5, that is at places 4, 9 and
        // so on up to 299.
        if ((all.size() - 1 - i) % 5 == 0) {
            expected.push_back(links[i]);
        }
    }
    // The entry one before the last was deleted above, so deleting it again changes nothing.
    search->DeleteResult(all[all.size() - 2], true);
    // An empty entry that the search does not hold changes nothing either.
    search->DeleteResult(std::make_shared<TEntry>(), true);
    std::vector<QString> left;
    for (const IEntryPtr& entry : search->SearchResults()) {
        left.push_back(entry->GetLink());
    }
    EXPECT_EQ(left, expected);
    EXPECT_EQ(search->ResultsCount(), static_cast<int>(expected.size()));
    // The second link is gone, since 298 is not a multiple of 5.
    EXPECT_EQ(search->GetResultByLink(links[1]), nullptr);
    EXPECT_EQ(search->GetResultByLink(expected.front())->GetLink(), expected.front());
    // A deleted link may come back as a new result, at the end.
    ASSERT_EQ(Report(*search, {QString(), QStringLiteral("back again"), links[1]}), pprAdded);
    EXPECT_EQ(search->SearchResults().back()->GetLink(), links[1]);
}

TEST(SearchResults, DeleteClearAndMarkOld) {
    const TWorld world(false);
    TSearchPtr search = NewYorkSearch(world);
    const QString first = NextLink();
    const QString second = NextLink();
    ASSERT_EQ(Report(*search, {QString(), QStringLiteral("one two three four five"), first}), pprAdded);
    ASSERT_EQ(Report(*search, {QString(), QStringLiteral("six seven eight nine ten"), second}), pprAdded);

    // Passing true puts the link on the deleted list as the entry goes.
    search->DeleteResult(search->GetResultByLink(first), true);
    EXPECT_EQ(search->ResultsCount(), 1);
    EXPECT_TRUE(search->DeletedResults().Contains(first));
    // The title left the title set with the entry.
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("One two three four five"), NextLink()}), pprAdded);
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("again"), first}), pprDiscardedDeletedByUser);

    search->MarkAllResultsAsOld();
    for (const IEntryPtr& entry : search->SearchResults()) {
        EXPECT_FALSE(entry->GetNew());
    }
    // The filter gets its own list of the results. The clear below empties that list too.
    search->Filter().Execute(search->SearchResults());
    EXPECT_EQ(search->Filter().ResultsCount(), 2);
    // Passing false keeps the deleted list, as the next check shows; the clear with true below
    // empties it.
    search->ClearResults(false);
    EXPECT_EQ(search->ResultsCount(), 0);
    EXPECT_EQ(search->Filter().ResultsCount(), 0);
    EXPECT_TRUE(search->DeletedResults().Contains(first));
    // After the clear, the second link and its title are both free again.
    EXPECT_EQ(Report(*search, {QString(), QStringLiteral("six seven eight nine ten"), second}), pprAdded);
    search->ClearResults(true);
    EXPECT_EQ(search->DeletedResults().Count(), 0);
}

// Deleting an entry the search does not hold (another search's result of the same link and title,
// a copy, an empty entry) leaves the search's own result findable and its title known; its link
// still joins the deleted ones.
TEST(SearchResults, DeletingAnEntryHeldElsewhereLeavesTheIndexesAlone) {
    // The same link and title are added to two searches built from one world.
    const TWorld world(false);
    TSearchPtr search = NewYorkSearch(world);
    TSearchPtr other = NewYorkSearch(world);
    const QString title = QStringLiteral("one two three four five");
    const QString link = NextLink();
    ASSERT_EQ(Report(*search, {QString(), title, link}), pprAdded);
    ASSERT_EQ(Report(*other, {QString(), title, link}), pprAdded);
    const IEntryPtr held = search->GetResultByLink(link);
    const std::vector<IEntryPtr> strangers = {
        other->GetResultByLink(link), std::make_shared<TEntry>(search, *held), std::make_shared<TEntry>()};
    for (const IEntryPtr& stranger : strangers) {
        search->DeleteResult(stranger, false);
        EXPECT_EQ(search->ResultsCount(), 1);
        EXPECT_EQ(search->GetResultByLink(link), held);
        // The title is still known, so a new link with it is refused as an identical title.
        EXPECT_EQ(Report(*search, {QString(), title, NextLink()}), pprDiscardedIdenticalTitle);
    }
    // Passing true adds the link to the deleted list even though the entry is not held, and the
    // other search keeps its own result.
    search->DeleteResult(strangers[0], true);
    EXPECT_TRUE(search->DeletedResults().Contains(link));
    EXPECT_EQ(other->GetResultByLink(link), strangers[0]);
    EXPECT_EQ(other->ResultsCount(), 1);
}

// Deleting a list of results in one call leaves the search as deleting them one by one does: the
// rest in order, the deleted links in order, the indexes of links and titles. The lists include
// none, one, nulls, repeats, entries the search does not hold, and more entries than the call
// loads ahead.
TEST(SearchResults, DeletingInOneCallMatchesDeletingOneByOne) {
    const TWorld world(false);
    TSearchPtr other = NewYorkSearch(world);
    ASSERT_EQ(Report(*other, {QString(), QStringLiteral("held elsewhere"), NextLink()}), pprAdded);
    const IEntryPtr stranger = other->SearchResults().front();
    // Markers used in a case's list for a null entry or for the entry held by the other search.
    constexpr int kNull = -1;
    constexpr int kStranger = -2;
    struct TCase {
        const char* name;
        std::vector<int> doomed; // places in the results, or kNull, kStranger
        bool addToIgnoreList;
    };
    std::vector<int> many;
    // 41 places counted down by 3, from 120 to 0.
    for (int i = 120; i >= 0; i -= 3) {
        many.push_back(i);
    }
    // A null, the stranger and the places 117 and 60 are inserted after the fifth entry. Both
    // places are already in the list, so they are repeats.
    many.insert(many.begin() + 5, {kNull, kStranger, 117, 60});
    const std::vector<TCase> cases = {
        {"none", {}, true},
        {"one", {7}, true},
        {"one, not held", {kStranger}, true},
        {"nulls only", {kNull, kNull}, false},
        {"a repeat", {3, 4, 3}, true},
        {"as many as are loaded ahead, and one more", {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}, true},
        {"many, with nulls, strangers and repeats", many, true},
        {"many, links not kept", many, false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Two searches with the same results: the first deletes one by one, the second in one
        // call.
        TSearchPtr searches[2] = {NewYorkSearch(world), NewYorkSearch(world)};
        std::vector<QString> links;
        for (int i = 0; i < 130; ++i) {
            links.push_back(NextLink());
            for (const TSearchPtr& search : searches) {
                ASSERT_EQ(Report(*search, {QString(), QStringLiteral("ad number %1").arg(i), links.back()}),
                          pprAdded);
            }
        }
        std::vector<IEntryPtr> doomed[2];
        for (int s = 0; s < 2; ++s) {
            const std::vector<IEntryPtr> held = searches[s]->SearchResults();
            for (const int at : test.doomed) {
                // Places are looked up in each search's own results, so each search is given only
                // entries that it holds.
                doomed[s].push_back(at == kNull       ? nullptr
                                    : at == kStranger ? stranger
                                                      : held[std::size_t(at)]);
            }
        }
        for (const IEntryPtr& entry : doomed[0]) {
            searches[0]->DeleteResult(entry, test.addToIgnoreList);
        }
        searches[1]->DeleteResults(doomed[1], test.addToIgnoreList);

        std::vector<QString> left[2];
        for (int s = 0; s < 2; ++s) {
            for (const IEntryPtr& entry : searches[s]->SearchResults()) {
                left[s].push_back(entry->GetLink());
            }
        }
        EXPECT_EQ(left[1], left[0]);
        // The texts are compared as a whole, so the deleted links must also be in the same order.
        EXPECT_EQ(searches[1]->DeletedResults().Text(), searches[0]->DeletedResults().Text());
        for (int i = 0; i < 130; ++i) {
            EXPECT_EQ(searches[1]->GetResultByLink(links[std::size_t(i)]) != nullptr,
                      searches[0]->GetResultByLink(links[std::size_t(i)]) != nullptr)
                << i;
            // A deleted title may come again; a held one is still known.
            const TAd sameTitle{QString(), QStringLiteral("ad number %1").arg(i), NextLink()};
            // Both searches must give the same answer: a new link for a deleted title is added,
            // while one for a held title is refused.
            EXPECT_EQ(Report(*searches[1], sameTitle), Report(*searches[0], sameTitle)) << i;
        }
        // The other search's entry stays where it was after every case.
        EXPECT_EQ(other->GetResultByLink(stranger->GetLink()), stranger);
    }
    EXPECT_EQ(other->ResultsCount(), 1);
}

// The keywords are trimmed of blanks and line breaks and of the bars at their ends, and the dash
// is turned into a hyphen. The keywords as typed are kept apart from these.
TEST(SearchResults, KeywordsIgnoreMarkersAndFavourites) {
    const TWorld world(false);
    TSearchPtr search = world.NewSearch();
    search->SetKeywords(QStringLiteral(" |honda \u2013 civic| \r\n"));
    EXPECT_EQ(search->Keywords(), "honda - civic");
    EXPECT_EQ(search->NonValidatedKeywords(), " |honda \u2013 civic| \r\n");

    EXPECT_FALSE(search->IgnoreAllCraigslistEmailAddresses());
    search->SetIgnoreAllCraigslistEmailAddresses(true);
    search->SetIgnoreAllNonCraigslistEmailAddresses(true);
    // Turning both settings on puts both of these patterns on the ignored list.
    EXPECT_TRUE(search->IgnoredEmailAddresses().Contains(QLatin1Char('@') + kCraigslistRelayMailDomain));
    EXPECT_TRUE(search->IgnoredEmailAddresses().Contains(QStringLiteral("!@") + kCraigslistRelayMailDomain));
    // Turning one setting off leaves the other one on.
    search->SetIgnoreAllCraigslistEmailAddresses(false);
    EXPECT_FALSE(search->IgnoreAllCraigslistEmailAddresses());
    EXPECT_TRUE(search->IgnoreAllNonCraigslistEmailAddresses());

    TEntry entry;
    // A favourite made from an empty entry; the look-ups below use that entry's link.
    auto favourite = std::make_shared<TFavourite>(search, entry, QStringLiteral("note"));
    EXPECT_FALSE(search->FavoriteExists(entry.GetLink() + QStringLiteral("x")));
    search->AddFavourite(favourite);
    EXPECT_EQ(search->GetFavoriteByLink(entry.GetLink()), favourite);
    search->DeleteFavourite(favourite);
    EXPECT_TRUE(search->Favourites().empty());

    // A new search searches Craigslist only, and the test engine needs no places.
    EXPECT_TRUE(search->SiteSearch(ssCraigslist)->DoSearch());
    EXPECT_FALSE(search->SiteSearch(ssOodle)->DoSearch());
    EXPECT_TRUE(search->OnlySelectedSitesThatDontRequireLocations());
}

TEST(SearchResults, VisitingOpensOnlyWebAddresses) {
    // Records each URL passed to it instead of opening it.
    struct TWindow : ISearchWindow {
        QStringList opened;
        void OpenUrl(const QString& aURL) override { opened << aURL; }
    } window;
    TWorld world(false);
    // A copy of the world's services with this window set, so that only this search uses it.
    auto services = std::make_shared<TSearchServices>(*world.fServices);
    services->Window = &window;
    TSearchPtr search = TSearch::Create(services);
    search->SetCompressedLocations({world.Place(100)});
    search->SetCategories({world.Category(52)});
    ASSERT_EQ(Report(*search, {QString(), QStringLiteral("web"), QStringLiteral("https://h.example/1")}),
              pprAdded);
    ASSERT_EQ(Report(*search, {QString(), QStringLiteral("file"), QStringLiteral("file:///etc/passwd")}),
              pprAdded);
    search->VisitEntry(search->GetResultByLink(QStringLiteral("https://h.example/1")));
    search->VisitEntry(search->GetResultByLink(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(window.opened, QStringList{QStringLiteral("https://h.example/1")});
    // The link with a non-web scheme is never opened, yet it is still marked visited.
    EXPECT_TRUE(search->GetResultByLink(QStringLiteral("file:///etc/passwd"))->GetVisited());
}
