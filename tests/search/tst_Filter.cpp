// The result filter: the order of its reasons, its queries and captions, the visible list with its
// counters, insertion and sorting, the temporary query, and its stored form in a real store file.
#include "StoreTestSupport.h"
#include "uFilter.h"
#include "uObjectsStorage.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Flags given to each test ad. The defaults make a new ad that is neither visited nor replied to.
struct TState {
    bool isNew = true;
    bool visited = false;
    bool replied = false;
};

// Makes a standalone entry with no owning search. Date, location and category are fixed so that
// queries on those fields match known text, and a price of -1 is used when none is given.
IEntryPtr Ad(const QString& aName, TState aState = {}, double aPrice = -1,
             TSiteSearchEnum aSite = ssCraigslist) {
    auto entry = std::make_shared<TEntry>(std::weak_ptr<TSearch>(),
                                          TParsedEntry{.Site = aSite,
                                                       .Date = QStringLiteral("Dec 12"),
                                                       .Name = aName,
                                                       .Price = aPrice,
                                                       .LocationString = QStringLiteral("Boston - Back Bay"),
                                                       .CategoryString = QStringLiteral("cars & trucks")});
    entry->SetNew(aState.isNew);
    entry->SetVisited(aState.visited);
    entry->SetReplied(aState.replied);
    return entry;
}

// Fills the temporary query and posts it, so it becomes the last kept query and the temporary
// query is left empty.
void AddQuery(TFilter& aFilter, int aFilterBy, const QString& aText, bool aNot = false) {
    TFilterQuery& query = aFilter.TempQuery();
    query.SetFilterBy(aFilterBy);
    query.SetText(aText);
    query.SetIsNOT(aNot);
    aFilter.PostTempQuery(true);
}

// Reads the visible list while holding the filter's lock, since other threads may test or change
// the filter.
QStringList Names(const TFilter& aFilter) {
    const TVLock lock(aFilter.CriticalSection());
    QStringList names;
    for (const IEntryPtr& entry : aFilter.Results()) {
        names << entry->GetName();
    }
    return names;
}

} // namespace

// Visited entries are exempt from the new and old settings, so they are hidden only when visited
// entries are. Reasons come in a fixed order, new before visited. When both replied settings are
// on, an entry fails exactly one of them: efrNotRepliedTo if it was not replied to, efrRepliedTo
// if it was.
TEST(Filter, ReasonsByStateInTheirOrder) {
    struct Settings {
        bool showNew = true;
        bool showOld = true;
        bool showVisited = true;
        bool onlyReplied = false;
        bool onlyNotReplied = false;
    };
    struct Case {
        const char* what;
        Settings settings;
        TState state;
        TEntryFailReasons reasons;
    };
    const Case cases[] = {
        {"all shown", {}, {}, {}},
        {"visited new entry shows while visited show",
         {.showNew = false},
         {.isNew = true, .visited = true},
         {}},
        {"new hidden", {.showNew = false}, {.isNew = true}, {efrNew}},
        {"old hidden", {.showOld = false}, {.isNew = false}, {efrOld}},
        {"visited old shows", {.showOld = false}, {.isNew = false, .visited = true}, {}},
        {"visited hidden and new hidden",
         {.showNew = false, .showVisited = false},
         {.visited = true},
         {efrNew, efrVisited}},
        {"visited hidden only", {.showVisited = false}, {.isNew = false, .visited = true}, {efrVisited}},
        {"only replied, not replied", {.onlyReplied = true}, {}, {efrNotRepliedTo}},
        {"only replied, replied", {.onlyReplied = true}, {.replied = true}, {}},
        {"only not replied, replied", {.onlyNotReplied = true}, {.replied = true}, {efrRepliedTo}},
        {"both, not replied", {.onlyReplied = true, .onlyNotReplied = true}, {}, {efrNotRepliedTo}},
        {"both, replied", {.onlyReplied = true, .onlyNotReplied = true}, {.replied = true}, {efrRepliedTo}},
    };
    for (const Case& c : cases) {
        TFilter filter;
        filter.SetShowNewResults(c.settings.showNew);
        filter.SetShowOldResults(c.settings.showOld);
        filter.SetShowVisitedResults(c.settings.showVisited);
        filter.SetShowOnlyRepliedToResults(c.settings.onlyReplied);
        filter.SetShowOnlyNotRepliedToResults(c.settings.onlyNotReplied);
        const IEntryPtr entry = Ad(QStringLiteral("x"), c.state);
        EXPECT_EQ(filter.EntryPasses(*entry, true), c.reasons) << c.what;
        // In every case here the bool form agrees with the reason list: true exactly when no
        // reason is returned.
        EXPECT_EQ(filter.EntryPassesBool(*entry, false), c.reasons.IsEmpty()) << c.what;
    }
}

// Query text is trimmed and lower-cased, then looked for as a substring of one lower-cased field.
// Traced: "  Civic " becomes "civic" and is found in the caption; "dec 1" is found in "Dec 12";
// "1500" matches the price 1500 but "1500.5" does not; "oodle" matches the site name. The
// any-field text includes property lines, so "color=red" matches. It also places caption, price
// and location so that "lx 1500 boston" is found across them.
TEST(Filter, QueriesTestOneLowerCasedFieldEach) {
    const IEntryPtr civic = Ad(QStringLiteral("2004 HONDA CIVIC LX"), {}, 1500, ssOodle);
    civic->GetEntryProperties()->SetPropValue(QStringLiteral("color"), QStringLiteral("Red"));
    struct Case {
        int filterBy;
        const char* text;
        bool isNot;
        bool passes;
    };
    const Case cases[] = {
        {fbCaption, "  Civic ", false, true},
        {fbCaption, "  Civic ", true, false},
        {fbCaption, "accord", false, false},
        {fbCaption, "accord", true, true},
        {fbPrice, "1500", false, true},
        {fbPrice, "1500.5", false, false},
        {fbDate, "dec 1", false, true},
        {fbLocation, "back bay", false, true},
        {fbCategory, "& TRUCKS", false, true},
        {fbSite, "oodle", false, true},
        {fbSite, "craigslist", false, false},
        {fbAnyField, "color=red", false, true},
        {fbAnyField, "lx 1500 boston", false, true},
        // Marked as a regular expression and kept as written, but matched as plain text.
        {fbCaption, "/civic/", false, false},
        {fbCaption, "/Civic/", true, true},
        {fbCaption, "", false, true},
        {99, "civic", false, true}, // an unknown field is any field
    };
    for (const Case& c : cases) {
        TFilter filter;
        TFilterQuery& query = filter.TempQuery();
        query.SetFilterBy(c.filterBy);
        query.SetText(QString::fromUtf8(c.text));
        query.SetIsNOT(c.isNot);
        EXPECT_EQ(query.EntryPasses(*civic), c.passes) << c.filterBy << " " << c.text;
        // The filter reports efrQuery exactly when its temporary query fails on its own.
        EXPECT_EQ(filter.EntryPasses(*civic, true).Contains(efrQuery), !c.passes) << c.text;
    }

    // Field names are the words used in query captions.
    EXPECT_EQ(TFilterQuery::FieldName(fbAnyField), QStringLiteral("any field"));
    EXPECT_EQ(TFilterQuery::FieldName(fbSite), QStringLiteral("site"));
}

// Plain text is trimmed and lower-cased. Text wrapped in slashes keeps its case and is flagged as
// a regular expression, while a single slash is not. The caption doubles the ampersand, which Qt
// labels show as one.
TEST(Filter, QueryTextAndCaption) {
    TFilter filter;
    TFilterQuery& query = filter.TempQuery();
    query.SetText(QStringLiteral("  Tom & Jerry  "));
    EXPECT_EQ(query.Text(), QStringLiteral("tom & jerry"));
    EXPECT_FALSE(query.IsRegEx());
    query.SetFilterBy(fbCaption);
    EXPECT_EQ(query.Caption(), QStringLiteral("having \"tom && jerry\" in caption"));
    query.SetIsNOT(true);
    query.SetFilterBy(fbAnyField);
    query.SetText(QStringLiteral(" /Honda.*Civic/ "));
    EXPECT_TRUE(query.IsRegEx());
    EXPECT_EQ(query.Text(), QStringLiteral("/Honda.*Civic/"));
    EXPECT_EQ(query.Caption(), QStringLiteral("not having \"/Honda.*Civic/\" in any field"));
    query.SetText(QStringLiteral("/"));
    EXPECT_FALSE(query.IsRegEx());
}

// The kept queries and the temporary query must all pass. Any failure yields a single efrQuery
// reason, as the price 900 and "Accord" cases show.
TEST(Filter, EveryKeptQueryAndTheTemporaryQueryMustPass) {
    TFilter filter;
    AddQuery(filter, fbCaption, QStringLiteral("civic"));
    AddQuery(filter, fbPrice, QStringLiteral("1500"));
    EXPECT_TRUE(filter.EntryPassesBool(*Ad(QStringLiteral("Honda Civic"), {}, 1500), true));
    EXPECT_EQ(filter.EntryPasses(*Ad(QStringLiteral("Honda Civic"), {}, 900), true),
              TEntryFailReasons{efrQuery});
    EXPECT_EQ(filter.EntryPasses(*Ad(QStringLiteral("Accord"), {}, 1500), true), TEntryFailReasons{efrQuery});

    // A non-empty temporary query counts at once, without posting, so "Toyota Civic" now fails on
    // "honda".
    filter.TempQuery().SetText(QStringLiteral("honda"));
    EXPECT_TRUE(filter.HasTempQuery());
    EXPECT_FALSE(filter.EntryPassesBool(*Ad(QStringLiteral("Toyota Civic"), {}, 1500), true));
    filter.ClearTempQuery();
    EXPECT_FALSE(filter.HasTempQuery());
    EXPECT_TRUE(filter.EntryPassesBool(*Ad(QStringLiteral("Toyota Civic"), {}, 1500), true));

    // Posting moves the temporary query to the end of the kept ones; posting none changes nothing.
    filter.TempQuery().SetText(QStringLiteral("toyota"));
    filter.PostTempQuery(true);
    // The second post finds the temporary query empty and adds nothing, leaving three kept
    // queries.
    filter.PostTempQuery(true);
    ASSERT_EQ(filter.Queries().size(), 3u);
    EXPECT_EQ(filter.Queries().back()->Text(), QStringLiteral("toyota"));
    EXPECT_FALSE(filter.HasTempQuery());

    const TFilterQuery* priceQuery = filter.Queries()[1].get();
    TFilterQuery stranger(&filter);
    // Deleting a query that is not in the kept list leaves the list unchanged. Deleting the price
    // query keeps the others in their order.
    filter.DeleteQuery(&stranger);
    filter.DeleteQuery(priceQuery);
    ASSERT_EQ(filter.Queries().size(), 2u);
    EXPECT_EQ(filter.Queries()[0]->Text(), QStringLiteral("civic"));
    EXPECT_EQ(filter.Queries()[1]->Text(), QStringLiteral("toyota"));
    // With the price query gone, a price of 1 no longer fails.
    EXPECT_TRUE(filter.EntryPassesBool(*Ad(QStringLiteral("Toyota Civic"), {}, 1), true));
}

// Traced: the new setting hides 4 new entries and the query hides 3 non-civic ones. "accord new"
// counts in both tallies, and "civic replied" is hidden without being counted, leaving 5 of 12.
TEST(Filter, ExecuteRebuildsTheVisibleListAndCountsWhatItHides) {
    TFilter filter;
    filter.SetShowNewResults(false);
    filter.SetShowOnlyNotRepliedToResults(true);
    AddQuery(filter, fbCaption, QStringLiteral("civic"));
    const TState old{.isNew = false};
    const std::vector<IEntryPtr> entries = {
        Ad(QStringLiteral("civic 1"), old),
        Ad(QStringLiteral("civic new 1")),
        Ad(QStringLiteral("accord"), old),
        Ad(QStringLiteral("civic 2"), old),
        Ad(QStringLiteral("civic new 2")),
        Ad(QStringLiteral("civic 3"), old),
        Ad(QStringLiteral("civic new 3")),
        Ad(QStringLiteral("camry"), old),
        Ad(QStringLiteral("civic 4"), old),
        Ad(QStringLiteral("civic 5"), old),
        Ad(QStringLiteral("civic replied"), {.isNew = false, .replied = true}),
        Ad(QStringLiteral("accord new")),
    };
    filter.Execute(entries);
    EXPECT_EQ(Names(filter), (QStringList{"civic 1", "civic 2", "civic 3", "civic 4", "civic 5"}));
    EXPECT_EQ(filter.ResultsCount(), 5);
    // The last entry is both new and off the query: it counts for both; replied reasons do not count.
    EXPECT_EQ(filter.DiscardedResultsNew(), 4);
    EXPECT_EQ(filter.DiscardedResultsQueries(), 3);
    EXPECT_EQ(filter.DiscardedResultsOld(), 0);
    EXPECT_EQ(filter.DiscardedResultsVisited(), 0);

    // Entries that arrive during a run are inserted where the caller asks, or appended past the end.
    filter.TryAddEntry(Ad(QStringLiteral("civic top"), old), 0);
    filter.TryAddEntry(Ad(QStringLiteral("civic second"), old), 1);
    filter.TryAddEntry(Ad(QStringLiteral("civic last"), old), 1000);
    // A negative position puts the entry at the front.
    filter.TryAddEntry(Ad(QStringLiteral("civic negative"), old), -3);
    // Hidden entries are not inserted but still raise the counters: "civic new 4" brings the new
    // count to 5 and "prius" brings the query count to 4.
    filter.TryAddEntry(Ad(QStringLiteral("civic new 4")), 0);
    filter.TryAddEntry(Ad(QStringLiteral("prius"), old), 0);
    EXPECT_EQ(Names(filter), (QStringList{"civic negative", "civic top", "civic second", "civic 1", "civic 2",
                                          "civic 3", "civic 4", "civic 5", "civic last"}));
    EXPECT_EQ(filter.DiscardedResultsNew(), 5);
    EXPECT_EQ(filter.DiscardedResultsQueries(), 4);

    // Without entries it only clears.
    filter.Execute();
    EXPECT_EQ(filter.ResultsCount(), 0);
    EXPECT_EQ(filter.DiscardedResultsNew(), 0);
    EXPECT_EQ(filter.DiscardedResultsQueries(), 0);
}

// Traced: entries 0 to 2 are new and hidden, and the NOT query hides the civic entries 5 and 8.
// The two sets do not overlap, so 10 - 3 - 2 = 5 remain.
TEST(Filter, TenEntriesThreeNewTwoByQuery) {
    TFilter filter;
    filter.SetShowNewResults(false);
    AddQuery(filter, fbCaption, QStringLiteral("civic"), true);
    std::vector<IEntryPtr> entries;
    for (int i = 0; i < 10; ++i) {
        const bool isNew = i < 3;
        const bool civic = i == 5 || i == 8;
        entries.push_back(
            Ad((civic ? QStringLiteral("civic ") : QStringLiteral("other ")) + QString::number(i),
               {.isNew = isNew}));
    }
    filter.Execute(entries);
    EXPECT_EQ(filter.ResultsCount(), 5);
    EXPECT_EQ(filter.DiscardedResultsNew(), 3);
    EXPECT_EQ(filter.DiscardedResultsQueries(), 2);
}

TEST(Filter, SortKeepsEqualEntriesInTheirOrder) {
    TFilter filter;
    filter.Execute(std::vector<IEntryPtr>{Ad(QStringLiteral("b"), {}, 20), Ad(QStringLiteral("a"), {}, 10),
                                          Ad(QStringLiteral("c"), {}, 20), Ad(QStringLiteral("d"), {}, 5)});
    // The comparator returns -1, 0 or 1. With prices b 20, a 10, c 20, d 5 the result is d, a, b,
    // c; b stays before c because equal entries keep their order.
    filter.SortResults([](const IEntryPtr& l, const IEntryPtr& r) {
        return l->GetPrice() < r->GetPrice() ? -1 : (l->GetPrice() > r->GetPrice() ? 1 : 0);
    });
    EXPECT_EQ(Names(filter), (QStringList{"d", "a", "b", "c"}));
}

namespace {

// An ad with a date and an id of its own, so that every row's date key differs.
IEntryPtr DatedAd(int aNumber, bool aNew) {
    // The day cycles through 1 to 28, and only every third number gets a local date-time, so keys
    // are made both with and without one. The link number keeps each ad distinct.
    auto entry = std::make_shared<TEntry>(
        std::weak_ptr<TSearch>(),
        TParsedEntry{.Date = QStringLiteral("Dec %1").arg(aNumber % 28 + 1),
                     .Name = QStringLiteral("ad %1").arg(aNumber),
                     .Link = QStringLiteral("http://x/%1.html").arg(1000 + aNumber),
                     .LocalDateTime = aNumber % 3 == 0
                                          ? QDateTime(QDate(2025, 11, aNumber % 28 + 1), QTime(9, 0))
                                          : QDateTime()});
    entry->SetNew(aNew);
    return entry;
}

// The kept date keys as the sort by date is handed them: one per row, each the key of its row.
void ExpectDateKeysOfTheRows(TFilter& aFilter, const char* aWhen) {
    // The callback only checks and never reorders, so the visible list is left as it was. A failed
    // ASSERT leaves only the callback.
    aFilter.ReorderResultsByDateKeys([aWhen](std::deque<IEntryPtr>& aResults, TFilter::TDateKeys& aKeys) {
        ASSERT_EQ(aKeys.size(), aResults.size()) << aWhen;
        for (std::size_t i = 0; i < aResults.size(); ++i) {
            EXPECT_EQ(aKeys[i], aResults[i]->DateKey()) << aWhen << ", row " << i;
        }
    });
}

} // namespace

// The date keys kept beside the visible list stay in step with its rows: made when the list is
// built, inserted with each row added wherever it goes (hidden rows get none), made again after a
// reorder that did not carry them and after an entry changed a field they hold.
TEST(Filter, DateKeysStayWithTheirRows) {
    TFilter filter;
    // Visited entries are hidden, so some entries are left out of the list and must get no key.
    filter.SetShowVisitedResults(false);
    std::vector<IEntryPtr> entries;
    for (int i = 0; i < 40; ++i) {
        // Every fourth ad is new. Entry 5 is old and visited, so it is hidden when the list is
        // built.
        entries.push_back(DatedAd(i, i % 4 == 0));
    }
    entries[5]->SetVisited(true);
    // Made before the list: marking it old would count as a change of a kept key's field.
    IEntryPtr hidden = DatedAd(200, false);
    hidden->SetVisited(true);
    filter.Execute(entries);
    ExpectDateKeysOfTheRows(filter, "built");

    for (const int position : {0, 1, 17, 1000, -3}) {
        filter.TryAddEntry(DatedAd(100 + position, true), position);
    }
    // This hidden entry must be neither inserted nor given a key.
    filter.TryAddEntry(hidden, 2);
    // 39 of the 40 built entries are shown, plus the five added ones; the hidden one is not
    // counted.
    EXPECT_EQ(filter.ResultsCount(), 44);
    ExpectDateKeysOfTheRows(filter, "rows added");

    // This reorder does not carry the keys, so the filter must remake them to match the reversed
    // rows.
    filter.ReorderResults(
        [](std::deque<IEntryPtr>& aResults) { std::reverse(aResults.begin(), aResults.end()); });
    ExpectDateKeysOfTheRows(filter, "reversed without its keys");
    filter.TryAddEntry(DatedAd(300, true), 3);
    ExpectDateKeysOfTheRows(filter, "a row added after the reverse");

    // Both entries are in the list. One changes its new flag and the other takes another ad's
    // fields through Assign, so their kept keys must be remade.
    entries[7]->SetNew(true);
    entries[8]->Assign(*DatedAd(400, false));
    ExpectDateKeysOfTheRows(filter, "entries changed");

    // A reorder by the keys carries them along.
    filter.ReorderResultsByDateKeys([](std::deque<IEntryPtr>& aResults, TFilter::TDateKeys& aKeys) {
        std::reverse(aResults.begin(), aResults.end());
        std::reverse(aKeys.begin(), aKeys.end());
    });
    ExpectDateKeysOfTheRows(filter, "reversed with its keys");

    // A list sorted by another column is built without keys; the next sort by date makes them.
    filter.ReorderResults([](std::deque<IEntryPtr>&) {});
    filter.Execute(entries);
    ExpectDateKeysOfTheRows(filter, "built after another column's sort");
    filter.TryAddEntry(DatedAd(500, true), 0);
    ExpectDateKeysOfTheRows(filter, "a row added to keys made by the sort");

    // With no entries, the list and its keys are both empty, so the check sees zero of each.
    filter.Execute();
    ExpectDateKeysOfTheRows(filter, "emptied");
}

// One thread tests entries against the filter nonstop while this thread changes the temporary
// query and the new setting, rebuilds the list, and posts and deletes queries. The test passes if
// nothing crashes and the final state is right.
TEST(Filter, SiteThreadsTestWhileTheWindowRebuildsAndEditsQueries) {
    TFilter filter;
    std::vector<IEntryPtr> entries;
    for (int i = 0; i < 200; ++i) {
        entries.push_back(Ad(QStringLiteral("car %1").arg(i), {.isNew = i % 2 == 0}));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> tests{0};
    std::thread site([&] {
        while (!stop) {
            for (const IEntryPtr& entry : entries) {
                filter.EntryPasses(*entry, true);
                ++tests;
            }
        }
    });
    for (int round = 0; round < 50; ++round) {
        filter.TempQuery().SetText(QStringLiteral("car %1").arg(round));
        filter.SetShowNewResults(round % 2 == 0);
        filter.Execute(entries);
        if (round % 10 == 9) {
            filter.PostTempQuery(true);
            // Every tenth round posts the temporary query and at once deletes the front kept
            // query, which is the one just posted, so no kept query remains after the loop.
            filter.DeleteQuery(filter.Queries().front().get());
        }
    }
    stop = true;
    site.join();
    EXPECT_GT(tests.load(), 0);
    filter.ClearTempQuery();
    filter.SetShowNewResults(true);
    filter.Execute(entries);
    // With the temporary query cleared, no kept query left and new entries shown, all 200 entries
    // pass.
    EXPECT_EQ(filter.ResultsCount(), 200);
}

// Round trip through a real store file: the filter is saved twice under one search object, then
// read back into a fresh filter.
TEST(FilterStore, RoundTripKeepsFlagsAndQueriesInOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("object_storage.cur"));
    // The store file is prepared at the temporary path before TObjectsStorage opens it.
    storetest::CopyTemplateStore(file);
    TObjectsStorage storage(file);
    const qint32 searchID = storage.AddObject(QStringLiteral("search"), -1, QString(), true);

    TFilter filter;
    filter.SetShowNewResults(false);
    filter.SetShowOldResults(true);
    filter.SetShowVisitedResults(false);
    filter.SetShowOnlyRepliedToResults(true);
    filter.SetShowOnlyNotRepliedToResults(false);
    AddQuery(filter, fbCaption, QStringLiteral("It's \"mint\""));
    AddQuery(filter, fbSite, QStringLiteral("oodle"), true);
    AddQuery(filter, fbPrice, QStringLiteral("/1500/"));
    // The temporary query is not saved: the loaded filter has none.
    filter.TempQuery().SetText(QStringLiteral("not kept"));
    filter.SaveToDB(storage, searchID);
    // Saving again replaces the queries and keeps the one filter object.
    filter.DeleteQuery(filter.Queries()[1].get());
    AddQuery(filter, fbLocation, QStringLiteral("boston"));
    filter.SaveToDB(storage, searchID);

    const TDBObjects filters = storage.GetObjects(QStringLiteral("filter"), searchID);
    ASSERT_EQ(filters.size(), 1u);
    // Flags are stored as text: "0" for false and "-1" for true.
    EXPECT_EQ(storage.GetObjectPropText(filters[0]->ID(), QStringLiteral("show_new_results")),
              QStringLiteral("0"));
    EXPECT_EQ(storage.GetObjectPropText(filters[0]->ID(), QStringLiteral("show_old_results")),
              QStringLiteral("-1"));

    TFilter loaded;
    loaded.FromDB(storage, filters[0]->ID());
    EXPECT_FALSE(loaded.ShowNewResults());
    EXPECT_TRUE(loaded.ShowOldResults());
    EXPECT_FALSE(loaded.ShowVisitedResults());
    EXPECT_TRUE(loaded.ShowOnlyRepliedToResults());
    EXPECT_FALSE(loaded.ShowOnlyNotRepliedToResults());
    EXPECT_FALSE(loaded.HasTempQuery());
    ASSERT_EQ(loaded.Queries().size(), 3u);
    EXPECT_EQ(loaded.Queries()[0]->FilterBy(), fbCaption);
    // The text was lower-cased when set; the apostrophe and double quotes are stored and read back
    // unchanged.
    EXPECT_EQ(loaded.Queries()[0]->Text(), QStringLiteral("it's \"mint\""));
    EXPECT_FALSE(loaded.Queries()[0]->IsNOT());
    EXPECT_EQ(loaded.Queries()[1]->FilterBy(), fbPrice);
    EXPECT_EQ(loaded.Queries()[1]->Text(), QStringLiteral("/1500/"));
    // Text wrapped in slashes keeps its regular-expression flag after loading.
    EXPECT_TRUE(loaded.Queries()[1]->IsRegEx());
    EXPECT_EQ(loaded.Queries()[2]->FilterBy(), fbLocation);
    EXPECT_EQ(loaded.Queries()[2]->Text(), QStringLiteral("boston"));
    for (const auto& query : loaded.Queries()) {
        // Each loaded query points back to the filter that loaded it.
        EXPECT_EQ(query->ParentFitler(), &loaded);
    }

    // A filter object without its properties leaves the current values.
    const qint32 bare = storage.AddObject(QStringLiteral("filter"), searchID + 1000, QString(), true);
    TFilter defaults;
    defaults.SetShowOldResults(false);
    defaults.FromDB(storage, bare);
    EXPECT_TRUE(defaults.ShowNewResults());
    EXPECT_FALSE(defaults.ShowOldResults());
    EXPECT_TRUE(defaults.Queries().empty());
}
