// The sort orders of the results: the comparison table of each column (new before old, dates
// without a year, ids breaking ties, dates that cannot be made, the direction applied last), and
// the keyed stable sort of a search's visible list, which must agree with the comparisons wherever
// they order two entries, keep equal entries in place and survive inputs that are not a strict
// weak order.
#include "ResultsTestSupport.h"
#include "uOleDate.h"
#include "uResultsColumns.h"
#include "uResultsSort.h"

#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <tuple>
#include <vector>

using resultstest::MakeEntry;
using resultstest::TAd;
using resultstest::TResultsWorld;

namespace {

TAd Dated(const char* aDate, const char* aLink, bool aNew = false) {
    TAd ad;
    ad.Date = QString::fromLatin1(aDate);
    ad.Link = QString::fromLatin1(aLink);
    ad.New = aNew;
    return ad;
}

struct TCompareCase {
    const char* Name;
    TAd Left;
    TAd Right;
    QDate Today;
    int Ascending; // the descending result is its negation
};

} // namespace

TEST(ResultsSort, CompareDateTable) {
    const QDate january(2026, 1, 15);
    const QDate december(2025, 12, 10);
    TAd timed = Dated("Jan 10", "http://x/bik/20.html");
    timed.LocalDateTime = QDateTime(QDate(2026, 1, 10), QTime(10, 0));
    const TCompareCase cases[] = {
        {"a new entry is greater than an old one, whatever the dates",
         Dated("Jan 1", "http://x/1.html", true), Dated("Jan 14", "http://x/2.html"), january, 1},
        {"an old entry is smaller than a new one", Dated("Jan 14", "http://x/1.html"),
         Dated("Jan 1", "http://x/2.html", true), january, -1},
        {"later date is greater", Dated("Jan 14", "http://x/1.html"), Dated("Jan 2", "http://x/2.html"),
         january, 1},
        {"no date texts: the smaller id is smaller", Dated("", "http://x/10.html"),
         Dated("", "http://x/20.html"), january, -1},
        {"equal dates, equal ids", Dated("Jan 3", "http://x/7.html"), Dated("Jan 3", "http://y/7.html"),
         january, 0},
        {"equal dates, one id 0: equal", Dated("Jan 3", "http://x/0"), Dated("Jan 3", "http://x/9.html"),
         january, 0},
        {"no date is smaller than any date", Dated("", "http://x/1.html"), Dated("Jan 1", "http://x/2.html"),
         january, -1},
        {"in January, March is last year's and February this year's", Dated("Mar 5", "http://x/1.html"),
         Dated("Feb 5", "http://x/2.html"), january, -1},
        {"in January, December is last year's", Dated("Dec 31", "http://x/1.html"),
         Dated("Jan 1", "http://x/2.html"), january, -1},
        {"in December, January is this year's, before December", Dated("Jan 5", "http://x/1.html"),
         Dated("Dec 1", "http://x/2.html"), december, -1},
        {"a local date-time counts with its time", timed, Dated("Jan 10", "http://x/30.html"), january, 1},
        {"a day and month that make no date compare equal", Dated("Feb 30", "http://x/1.html"),
         Dated("Jan 2", "http://x/2.html"), january, 0},
        {"even against a new entry", Dated("Feb 30", "http://x/1.html"),
         Dated("Jan 2", "http://x/2.html", true), january, 0},
    };
    for (const TCompareCase& c : cases) {
        const IEntryPtr left = MakeEntry(c.Left);
        const IEntryPtr right = MakeEntry(c.Right);
        EXPECT_EQ(CompareDate(*left, *right, {true, c.Today}), c.Ascending) << c.Name;
        EXPECT_EQ(CompareDate(*left, *right, {false, c.Today}), -c.Ascending) << c.Name;
        EXPECT_EQ(CompareDate(*right, *left, {true, c.Today}), -c.Ascending) << c.Name;
    }
}

TEST(ResultsSort, DateKeyOfEntriesWithoutYear) {
    const struct {
        const char* Date;
        QDate Today;
        QDate Expected;
    } cases[] = {
        {"Mar 5", QDate(2026, 1, 15), QDate(2025, 3, 5)}, {"Feb 5", QDate(2026, 1, 15), QDate(2026, 2, 5)},
        {"Jan 5", QDate(2026, 1, 15), QDate(2026, 1, 5)}, {"Dec 24", QDate(2025, 11, 2), QDate(2025, 12, 24)},
        {"Jan 5", QDate(2025, 12, 2), QDate(2025, 1, 5)},
    };
    for (const auto& c : cases) {
        const IEntryPtr entry = MakeEntry(Dated(c.Date, "http://x/1.html"));
        const std::optional<double> key = DateSortKey(*entry, c.Today);
        ASSERT_TRUE(key.has_value()) << c.Date;
        EXPECT_EQ(OleDateToDateTime(*key), QDateTime(c.Expected, QTime(0, 0))) << c.Date;
    }
    EXPECT_EQ(DateSortKey(*MakeEntry(Dated("", "http://x/1.html")), QDate(2026, 1, 1)), 0.0);
    EXPECT_FALSE(DateSortKey(*MakeEntry(Dated("Feb 30", "http://x/1.html")), QDate(2026, 1, 1)).has_value());
}

TEST(ResultsSort, TextAndPriceComparisons) {
    TAd apple;
    apple.Title = QStringLiteral("apple");
    apple.Location = QStringLiteral("Zurich");
    apple.Category = QStringLiteral("bikes");
    apple.Price = 12.5;
    TAd banana;
    banana.Title = QStringLiteral("Banana");
    banana.Location = QStringLiteral("ábaco");
    banana.Category = QStringLiteral("bikes");
    banana.Price = 100;
    const IEntryPtr a = MakeEntry(apple);
    const IEntryPtr b = MakeEntry(banana);
    const TSortContext up{true, QDate(2026, 1, 1)};
    const TSortContext down{false, QDate(2026, 1, 1)};
    // Code units, case-sensitive: "a" (97) after "B" (66); "Z" (90) before "á" (225).
    EXPECT_EQ(CompareCaption(*a, *b, up), 1);
    EXPECT_EQ(CompareCaption(*a, *b, down), -1);
    EXPECT_EQ(CompareLocation(*a, *b, up), -1);
    EXPECT_EQ(CompareCategory(*a, *b, up), 0);
    EXPECT_EQ(CompareCategory(*a, *b, down), 0);
    EXPECT_EQ(ComparePrice(*a, *b, up), -1);
    EXPECT_EQ(ComparePrice(*a, *b, down), 1);
    EXPECT_EQ(ComparePrice(*a, *a, up), 0);
}

TEST(ResultsSort, CompareFunctionOfEachColumn) {
    EXPECT_EQ(GetCurrentCompareFunc(rcDate), &CompareDate);
    EXPECT_EQ(GetCurrentCompareFunc(rcCaption), &CompareCaption);
    EXPECT_EQ(GetCurrentCompareFunc(rcPrice), &ComparePrice);
    EXPECT_EQ(GetCurrentCompareFunc(rcLocation), &CompareLocation);
    EXPECT_EQ(GetCurrentCompareFunc(rcCategory), &CompareCategory);
    for (const int column :
         {-1, int(rcIcons), int(rcImage), int(rcFoundOn), int(rcMileage), int(rcStockNumber), 13}) {
        EXPECT_EQ(GetCurrentCompareFunc(column), nullptr) << column;
    }
}

TEST(ResultsSort, SearchOrder) {
    const auto first = TSearch::Create(nullptr);
    const auto second = TSearch::Create(nullptr);
    first->SetOrder(1);
    second->SetOrder(2);
    EXPECT_EQ(CompareSearchOrder(*first, *second), -1);
    EXPECT_EQ(CompareSearchOrder(*second, *first), 1);
    EXPECT_EQ(CompareSearchOrder(*first, *first), 0);
}

// Entries that break a strict weak order for the date comparison: dates that make no date (equal
// to everything), ids of 0 among ids, new and old, equal dates. The sort must not fail and must
// agree with every pair the comparison orders.
TEST(ResultsSort, KeyedSortAgreesWithTheDateComparisonOnMixedEntries) {
    const QDate today(2026, 1, 15);
    static const char* const kDates[] = {"",       "Jan 5", "Jan 5", "Feb 30",
                                         "Dec 31", "Mar 1", "Feb 2", "Jan 14"};
    QRandomGenerator random(42);
    std::deque<IEntryPtr> entries;
    for (int i = 0; i < 250; ++i) {
        TAd ad = Dated(kDates[random.bounded(8)], "");
        ad.Link = QStringLiteral("http://x/%1.html").arg(random.bounded(5) == 0 ? 0 : random.bounded(50));
        ad.New = random.bounded(3) == 0;
        entries.push_back(MakeEntry(ad));
    }
    for (const bool ascending : {true, false}) {
        std::deque<IEntryPtr> sorted = entries;
        const TSortContext context{ascending, today};
        SortEntries(sorted, rcDate, context);
        ASSERT_EQ(sorted.size(), entries.size());
        int disagreements = 0;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            for (std::size_t j = i + 1; j < sorted.size(); ++j) {
                if (CompareDate(*sorted[i], *sorted[j], context) > 0) {
                    ++disagreements;
                }
            }
        }
        EXPECT_EQ(disagreements, 0) << (ascending ? "ascending" : "descending");
    }
}

// The sort makes each entry's date key without making a date per entry; the keys must be those of
// DateSortKey (no date: 0). Each entry gets a key of its own where it can, and ids that run against
// the dates, so a key that differs moves its entry.
TEST(ResultsSort, DateSortKeysAreThoseOfDateSortKey) {
    const QDateTime local(QDate(2025, 12, 20), QTime(18, 0));
    struct TDateCase {
        const char* Date;
        QDateTime LocalDateTime;
    };
    const TDateCase cases[] = {
        {"", {}},                                        // no date text: 0
        {"", local},                                     // a local date-time without a text: still 0
        {"Dec 20", local},                               // the local date-time decides
        {"Dec 20", {}},                                  // the same day, from day and month
        {"Jan 5", QDateTime()},                          // in today's year
        {"Jan 15", {}},                                  // today
        {"Feb 16", {}},                                  // the month after today's: still this year
        {"Mar 1", {}},                                   // two months on: the year before
        {"Feb 29", {}},                                  // a date only in a leap year
        {"Feb 30", {}},                                  // no date at all: 0
        {"Dec 31", {}},                                  // the year before
        {"Xyz 5", {}},                                   // an unknown month reads as January
        {"Jan 32", {}},                                  // past the month's end: 0
        {"Jan 7", QDateTime(QDate(1899, 1, 1), QTime())} // before day 0: from day and month
    };
    for (const QDate today : {QDate(2026, 1, 15), QDate(2024, 1, 15), QDate(2026, 12, 1)}) {
        std::deque<IEntryPtr> entries;
        int id = 1000;
        for (const bool isNew : {false, true}) {
            for (const TDateCase& c : cases) {
                TAd ad = Dated(c.Date, "", isNew);
                ad.Link = QStringLiteral("http://x/%1.html").arg(id--);
                ad.LocalDateTime = c.LocalDateTime;
                entries.push_back(MakeEntry(ad));
            }
        }
        for (const bool ascending : {true, false}) {
            std::vector<std::pair<std::tuple<bool, double, qint64>, IEntryPtr>> expected;
            for (const IEntryPtr& entry : entries) {
                expected.emplace_back(std::make_tuple(entry->GetNew(), DateSortKey(*entry, today).value_or(0),
                                                      entry->GetCraigsID()),
                                      entry);
            }
            std::stable_sort(expected.begin(), expected.end(), [ascending](const auto& a, const auto& b) {
                return ascending ? a.first < b.first : b.first < a.first;
            });
            std::deque<IEntryPtr> sorted = entries;
            SortEntries(sorted, rcDate, {ascending, today});
            ASSERT_EQ(sorted.size(), expected.size());
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                EXPECT_EQ(sorted[i], expected[i].second)
                    << "at " << i << ", today " << today.toString(Qt::ISODate).toStdString()
                    << (ascending ? " ascending" : " descending") << ": "
                    << sorted[i]->GetDate().toStdString() << " where "
                    << expected[i].second->GetDate().toStdString() << " belongs";
            }
        }
    }
}

TEST(ResultsSort, EqualKeysKeepTheirOrderBothWays) {
    TResultsWorld world;
    for (const char* title : {"b 1", "a 1", "b 2", "a 2", "c 1"}) {
        TAd ad;
        ad.Title = QString::fromLatin1(title);
        ad.Category = QString::fromLatin1(title).left(1);
        world.Add(ad);
    }
    world.Show();
    SortSearchResults(*world.Search, rcCategory, {true, QDate(2026, 1, 1)});
    EXPECT_EQ(world.VisibleTitles(), QStringList({"a 1", "a 2", "b 1", "b 2", "c 1"}));
    // Descending negates the comparison: equal entries are not reversed.
    SortSearchResults(*world.Search, rcCategory, {false, QDate(2026, 1, 1)});
    EXPECT_EQ(world.VisibleTitles(), QStringList({"c 1", "b 1", "b 2", "a 1", "a 2"}));
    // A column without a comparison leaves the list as it is.
    const QStringList before = world.VisibleTitles();
    SortSearchResults(*world.Search, rcFoundOn, {true, QDate(2026, 1, 1)});
    EXPECT_EQ(world.VisibleTitles(), before);
}

// Ids too large to share a number with the list place (and a today before day 0, whose dates are
// negative) take the unpacked keys: the order must be the same as with packed ones.
TEST(ResultsSort, KeysThatDoNotPackSortAlike) {
    struct TCase {
        const char* Name;
        qint64 FirstId;
        QDate Today;
    };
    const TCase cases[] = {
        {"small ids", 500, QDate(2026, 1, 15)},
        {"ids of 62 bits", qint64(1) << 61, QDate(2026, 1, 15)},
        {"a today before day 0", 500, QDate(1899, 6, 1)},
    };
    static const char* const kDates[] = {"Jan 5", "", "Jan 5", "Mar 1", "Jan 3", "Jan 5"};
    for (const TCase& c : cases) {
        std::deque<IEntryPtr> entries;
        for (int i = 0; i < 12; ++i) {
            TAd ad = Dated(kDates[i % 6], "", i % 4 == 0);
            // Ids run against the list order, and pairs share one, so places break ties.
            ad.Link = QStringLiteral("http://x/%1.html").arg(c.FirstId - i / 2);
            entries.push_back(MakeEntry(ad));
        }
        for (const bool ascending : {true, false}) {
            std::vector<std::pair<std::tuple<bool, double, qint64>, IEntryPtr>> expected;
            for (const IEntryPtr& entry : entries) {
                expected.emplace_back(std::make_tuple(entry->GetNew(),
                                                      DateSortKey(*entry, c.Today).value_or(0),
                                                      entry->GetCraigsID()),
                                      entry);
            }
            std::stable_sort(expected.begin(), expected.end(), [ascending](const auto& a, const auto& b) {
                return ascending ? a.first < b.first : b.first < a.first;
            });
            std::deque<IEntryPtr> sorted = entries;
            SortEntries(sorted, rcDate, {ascending, c.Today});
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                EXPECT_EQ(sorted[i], expected[i].second)
                    << c.Name << (ascending ? " ascending" : " descending") << " at " << i;
            }
        }
    }
}

// The date sort breaks ties by list place: entries of one day (and no id of their own) keep their
// order in both directions, and a sort of the sorted list changes nothing.
TEST(ResultsSort, EqualDateKeysKeepTheirOrderBothWays) {
    TResultsWorld world(QDate(2026, 1, 15));
    for (const auto& [title, date] :
         {std::pair{"b 1", "Jan 3"}, std::pair{"a 1", "Jan 2"}, std::pair{"b 2", "Jan 3"},
          std::pair{"a 2", "Jan 2"}, std::pair{"c 1", "Jan 4"}, std::pair{"b 3", "Jan 3"}}) {
        TAd ad;
        ad.Title = QString::fromLatin1(title);
        ad.Date = QString::fromLatin1(date);
        ad.Link = QStringLiteral("http://x/ad.html");
        world.Add(ad);
    }
    world.Show();
    for (int pass = 0; pass < 2; ++pass) {
        SortSearchResults(*world.Search, rcDate, {true, QDate(2026, 1, 15)});
        EXPECT_EQ(world.VisibleTitles(), QStringList({"a 1", "a 2", "b 1", "b 2", "b 3", "c 1"})) << pass;
    }
    SortSearchResults(*world.Search, rcDate, {false, QDate(2026, 1, 15)});
    EXPECT_EQ(world.VisibleTitles(), QStringList({"c 1", "b 1", "b 2", "b 3", "a 1", "a 2"}));
}

TEST(ResultsSort, EachColumnOfASearch) {
    TResultsWorld world(QDate(2026, 1, 15));
    const struct {
        const char* Title;
        const char* Date;
        double Price;
        const char* Location;
        const char* Category;
        bool New;
    } ads[] = {
        {"Couch", "Jan 3", 950, "Queens", "furniture", false},
        {"Bike", "Jan 9", 300, "Brooklyn", "bicycles", false},
        {"Table", "Dec 30", 120, "Manhattan", "antiques", false},
        {"Lamp", "Jan 1", 15, "Bronx", "lighting", true},
    };
    int id = 100;
    for (const auto& a : ads) {
        TAd ad;
        ad.Title = QString::fromLatin1(a.Title);
        ad.Date = QString::fromLatin1(a.Date);
        ad.Price = a.Price;
        ad.Location = QString::fromLatin1(a.Location);
        ad.Category = QString::fromLatin1(a.Category);
        ad.New = a.New;
        ad.Link = QStringLiteral("http://x/%1.html").arg(id++);
        world.Add(ad);
    }
    world.Show();
    const struct {
        int Column;
        QStringList Ascending;
    } cases[] = {
        // The new entry last ascending, whatever its date.
        {rcDate, {"Table", "Couch", "Bike", "Lamp"}},
        {rcCaption, {"Bike", "Couch", "Lamp", "Table"}},
        {rcPrice, {"Lamp", "Table", "Bike", "Couch"}},
        {rcLocation, {"Bronx", "Brooklyn", "Manhattan", "Queens"}},
        {rcCategory, {"Table", "Bike", "Couch", "Lamp"}},
    };
    const QMap<QString, QString> titleOfLocation{
        {"Bronx", "Lamp"}, {"Brooklyn", "Bike"}, {"Manhattan", "Table"}, {"Queens", "Couch"}};
    for (const auto& c : cases) {
        QStringList expected = c.Ascending;
        if (c.Column == rcLocation) {
            for (QString& place : expected) {
                place = titleOfLocation.value(place);
            }
        }
        SortSearchResults(*world.Search, c.Column, {true, QDate(2026, 1, 15)});
        EXPECT_EQ(world.VisibleTitles(), expected) << c.Column;
        std::reverse(expected.begin(), expected.end());
        SortSearchResults(*world.Search, c.Column, {false, QDate(2026, 1, 15)});
        EXPECT_EQ(world.VisibleTitles(), expected) << c.Column;
    }
}

namespace {

// The order a plain stable sort of (new, date, id) gives the visible list as it stands.
QStringList ReferenceDateOrder(const TResultsWorld& aWorld, const TSortContext& aContext) {
    std::vector<std::pair<std::tuple<bool, double, qint64>, QString>> keyed;
    {
        const TVLock lock(aWorld.Search->Filter().CriticalSection());
        for (const IEntryPtr& entry : aWorld.Search->Filter().Results()) {
            const qint64 id = entry->GetCraigsID();
            keyed.emplace_back(std::make_tuple(entry->GetNew(),
                                               DateSortKey(*entry, aContext.Today).value_or(0),
                                               id > 0 ? id : 0),
                               entry->GetName());
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&aContext](const auto& a, const auto& b) {
        return aContext.Ascending ? a.first < b.first : b.first < a.first;
    });
    QStringList titles;
    for (const auto& item : keyed) {
        titles << item.second;
    }
    return titles;
}

TAd TitledAd(const char* aTitle, const char* aDate, int aId, bool aNew) {
    TAd ad = Dated(aDate, "", aNew);
    ad.Title = QString::fromLatin1(aTitle);
    ad.Link = QStringLiteral("http://x/%1.html").arg(aId);
    return ad;
}

} // namespace

// The list keeps each row's date key from when it was built or the row was added. Whatever changes
// after that (an entry's "new" flag or date, rows added, another column's sort in between) must show
// in the next sort by date, in both directions.
TEST(ResultsSort, DateSortSeesChangesMadeAfterTheListWasBuilt) {
    const QDate today(2026, 1, 15);
    struct TChangeCase {
        const char* Name;
        void (*Change)(TResultsWorld& aWorld);
    };
    const TChangeCase cases[] = {
        {"nothing changed", [](TResultsWorld&) {}},
        {"an old entry becomes new", [](TResultsWorld& w) { w.Entries[0]->SetNew(true); }},
        {"a new entry becomes old", [](TResultsWorld& w) { w.Entries[3]->SetNew(false); }},
        {"every entry marked old",
         [](TResultsWorld& w) {
             for (const IEntryPtr& entry : w.Entries) {
                 entry->SetNew(false);
             }
         }},
        {"an entry's date moves (the ad is assigned again)",
         [](TResultsWorld& w) { w.Entries[1]->Assign(*MakeEntry(TitledAd("Bike", "Jan 14", 101, false))); }},
        {"an entry's id changes with its link",
         [](TResultsWorld& w) { w.Entries[2]->Assign(*MakeEntry(TitledAd("Table", "Jan 3", 1, false))); }},
        {"rows added at the top, inside and past the end",
         [](TResultsWorld& w) {
             TFilter& filter = w.Search->Filter();
             filter.TryAddEntry(MakeEntry(TitledAd("Desk", "Jan 9", 50, true), w.Search), 0);
             filter.TryAddEntry(MakeEntry(TitledAd("Sofa", "Dec 29", 60, false), w.Search), 2);
             filter.TryAddEntry(MakeEntry(TitledAd("Rug", "Jan 1", 70, false), w.Search), 1000);
         }},
        // The rows move under keys that stay as they were.
        {"sorted by caption in between",
         [](TResultsWorld& w) {
             SortSearchResults(*w.Search, rcCaption, {false, QDate(2026, 1, 15)});
         }},
        {"sorted by price, then a flag changes",
         [](TResultsWorld& w) {
             SortSearchResults(*w.Search, rcPrice, {true, QDate(2026, 1, 15)});
             w.Entries[4]->SetNew(true);
         }},
    };
    for (const TChangeCase& c : cases) {
        TResultsWorld world(today);
        world.Add(TitledAd("Couch", "Jan 3", 100, false));
        world.Add(TitledAd("Bike", "Jan 9", 101, false));
        world.Add(TitledAd("Table", "Jan 3", 102, false));
        world.Add(TitledAd("Lamp", "Jan 1", 103, true));
        world.Add(TitledAd("Chair", "Dec 30", 104, false));
        world.Add(TitledAd("Shelf", "Jan 3", 100, false));
        world.Show();
        // A first sort by date orders by the keys made when the list was built.
        SortSearchResults(*world.Search, rcDate, {true, today});
        ASSERT_EQ(world.VisibleTitles(), ReferenceDateOrder(world, {true, today})) << c.Name;
        c.Change(world);
        for (const bool ascending : {false, true, false}) {
            const QStringList expected = ReferenceDateOrder(world, {ascending, today});
            SortSearchResults(*world.Search, rcDate, {ascending, today});
            EXPECT_EQ(world.VisibleTitles(), expected)
                << c.Name << (ascending ? " ascending" : " descending");
        }
    }
}

// The sort by price reads the prices kept in the list's keys once a sort by date or price made
// them: a price changed afterwards (the ad assigned again), rows added, and another column's sort
// in between must all show in the next sort by price, in both directions.
TEST(ResultsSort, PriceSortSeesChangesMadeAfterTheKeysWereKept) {
    const QDate today(2026, 1, 15);
    const auto priced = [](const char* aTitle, double aPrice, int aId) {
        TAd ad = TitledAd(aTitle, "Jan 3", aId, false);
        ad.Price = aPrice;
        return ad;
    };
    struct TChangeCase {
        const char* Name;
        std::function<void(TResultsWorld& aWorld)> Change;
    };
    const std::vector<TChangeCase> cases = {
        {"nothing changed", [](TResultsWorld&) {}},
        {"a price rises past the others",
         [&priced](TResultsWorld& w) { w.Entries[0]->Assign(*MakeEntry(priced("Couch", 900, 100))); }},
        {"a price falls to 0",
         [&priced](TResultsWorld& w) { w.Entries[3]->Assign(*MakeEntry(priced("Lamp", 0, 103))); }},
        {"rows added at the top and past the end",
         [&priced](TResultsWorld& w) {
             TFilter& filter = w.Search->Filter();
             filter.TryAddEntry(MakeEntry(priced("Desk", 55, 50), w.Search), 0);
             filter.TryAddEntry(MakeEntry(priced("Rug", 500, 70), w.Search), 1000);
         }},
        {"sorted by caption in between",
         [](TResultsWorld& w) {
             SortSearchResults(*w.Search, rcCaption, {false, QDate(2026, 1, 15)});
         }},
    };
    for (const TChangeCase& c : cases) {
        TResultsWorld world(today);
        world.Add(priced("Couch", 120, 100));
        world.Add(priced("Bike", 80, 101));
        world.Add(priced("Table", 120, 102));
        world.Add(priced("Lamp", 30, 103));
        world.Add(priced("Chair", -1, 104));
        world.Show();
        // The keys are kept from here on: the list was sorted by date.
        SortSearchResults(*world.Search, rcDate, {true, today});
        c.Change(world);
        for (const bool ascending : {true, false, true}) {
            std::vector<std::pair<double, QString>> keyed;
            {
                const TVLock lock(world.Search->Filter().CriticalSection());
                for (const IEntryPtr& entry : world.Search->Filter().Results()) {
                    keyed.emplace_back(entry->GetPrice(), entry->GetName());
                }
            }
            std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
                return ascending ? a.first < b.first : b.first < a.first;
            });
            QStringList expected;
            for (const auto& [price, title] : keyed) {
                expected << title;
            }
            SortSearchResults(*world.Search, rcPrice, {ascending, today});
            EXPECT_EQ(world.VisibleTitles(), expected)
                << c.Name << (ascending ? " ascending" : " descending");
        }
    }
}

// The sort by price orders by the bytes of each price's number from the lowest, passing over the
// bytes every price shares. Prices that differ in the lowest byte only, in the highest only, in one
// byte in between, in two bytes, in none, or in sign (negative, -0 and 0, a price that is not a
// number, which sorts as 0), and lists of one row, two or none, must come out as a stable sort of
// the prices gives, both ways, whether the sort reads the entries or the list's kept keys.
TEST(ResultsSort, PriceSortAgreesWithAStableSortOfThePrices) {
    const double one = 1.0;
    const double next = std::nextafter(1.0, 2.0);      // 1 but for the lowest byte
    const double between = 1.0 + std::ldexp(1.0, -20); // 1 but for the fifth byte
    const double huge = std::ldexp(1.0, 257);          // 2 but for the highest byte
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct TCase {
        const char* Name;
        std::vector<double> Prices;
    };
    std::vector<double> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back(500 + ((i * 37) % 97) * 100 + (i % 4) * 0.25);
    }
    const std::vector<TCase> cases = {
        {"the lowest byte", {next, one, next, one, std::nextafter(next, 2.0), one}},
        {"the highest byte", {huge, 2.0, huge, 2.0, 2.0}},
        {"a byte in between", {between, one, between, one}},
        {"two bytes", {next, huge, one, between, huge, next}},
        {"all the same", {5, 5, 5, 5}},
        {"signs", {-1, 0, -0.0, nan, 3, -0.5, 0, -1, nan}},
        {"one row", {7}},
        {"two rows", {9, 8}},
        {"none", {}},
        {"many", many},
    };
    const QDate today(2026, 1, 15);
    for (const TCase& c : cases) {
        for (const bool ascending : {true, false}) {
            std::vector<std::pair<double, QString>> keyed;
            TResultsWorld world(today);
            std::deque<IEntryPtr> entries;
            for (std::size_t i = 0; i < c.Prices.size(); ++i) {
                TAd ad = TitledAd("row", "Jan 3", 100 + int(i), false);
                ad.Title = QString::number(i);
                ad.Price = c.Prices[i];
                world.Add(ad);
                entries.push_back(MakeEntry(ad));
                keyed.emplace_back(std::isnan(c.Prices[i]) ? 0.0 : c.Prices[i], ad.Title);
            }
            std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
                return ascending ? a.first < b.first : b.first < a.first;
            });
            QStringList expected;
            for (const auto& [price, title] : keyed) {
                expected << title;
            }
            const std::string name = std::string(c.Name) + (ascending ? " ascending" : " descending");

            SortEntries(entries, rcPrice, {ascending, today});
            QStringList sorted;
            for (const IEntryPtr& entry : entries) {
                sorted << entry->GetName();
            }
            EXPECT_EQ(sorted, expected) << name << ", from the entries";

            world.Show();
            SortSearchResults(*world.Search, rcPrice, {ascending, today});
            EXPECT_EQ(world.VisibleTitles(), expected) << name << ", from the kept keys";
        }
    }
}

// Site threads change the "new" flag while the window sorts by date over and over: once they stop,
// the next sort must see every flag as it ended, however the changes fell among the sorts.
TEST(ResultsSort, DateSortAfterFlagsChangedDuringSorts) {
    const QDate today(2026, 1, 15);
    TResultsWorld world(today);
    for (int i = 0; i < 300; ++i) {
        world.Add(TitledAd("ad", i % 2 == 0 ? "Jan 3" : "Jan 4", 1000 + i, false));
    }
    world.Show();
    std::atomic<bool> stop{false};
    std::thread site([&world, &stop] {
        QRandomGenerator random(7);
        while (!stop) {
            const auto i = static_cast<std::size_t>(random.bounded(300));
            world.Entries[i]->SetNew(random.bounded(2) == 0);
        }
    });
    for (int round = 0; round < 200; ++round) {
        SortSearchResults(*world.Search, rcDate, {round % 2 == 0, today});
    }
    stop = true;
    site.join();
    std::vector<IEntryPtr> expected(world.Entries.begin(), world.Entries.end());
    std::stable_sort(expected.begin(), expected.end(), [](const IEntryPtr& a, const IEntryPtr& b) {
        // Descending: new first, then the later date, then the larger id.
        return std::make_tuple(a->GetNew(), a->GetDay(), a->GetCraigsID()) >
               std::make_tuple(b->GetNew(), b->GetDay(), b->GetCraigsID());
    });
    SortSearchResults(*world.Search, rcDate, {false, today});
    const TVLock lock(world.Search->Filter().CriticalSection());
    const std::deque<IEntryPtr>& sorted = world.Search->Filter().Results();
    ASSERT_EQ(sorted.size(), expected.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(sorted[i], expected[i]) << "at " << i;
    }
}
