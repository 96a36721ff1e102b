// Searches in the object store: a full round trip through a fresh store handle, the older stored
// forms, saving over a deleted object, cloning, deleting, a failed save rolled back, the searches
// list loaded and saved as a whole, and re-saves that write only what changed, several in a row.
#include "SearchTestSupport.h"
#include "uFilter.h"
#include "uProp.h"
#include "uSearches.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using searchtest::TWorld;

namespace {
// Feeds one ad into the search through ProcessResult and returns its outcome (pprAdded or a
// discard reason). The search URL, contact, phone and image URL are fixed. The description is
// built from the title, so each result differs in that stored field too. Price defaults to 100 and
// site to ssOodle.
TProcessPostResult Report(TSearch& aSearch, const QString& aDate, const QString& aTitle, const QString& aLink,
                          double aPrice = 100, TSiteSearchEnum aSite = ssOodle) {
    return aSearch.ProcessResult(
        aSite, QStringLiteral("http://h.example/search?q=x"), nullptr, aDate, aTitle, aLink, aPrice, false, 0,
        0, true, QDateTime(), QStringLiteral("desc of ") + aTitle, QStringLiteral("seller@example.com"),
        QStringLiteral("555-123-4567"), QStringLiteral("http://i.example/1.jpg"), nullptr);
}

// Serializes each entry to JSON in the search's own order, so comparing two such lists checks both
// the contents and the order of the results.
QStringList Json(const std::vector<IEntryPtr>& aEntries) {
    QStringList json;
    for (const IEntryPtr& entry : aEntries) {
        json << entry->ToJson();
    }
    return json;
}

// The note is appended to each favourite's JSON, so a comparison fails on a differing note whether
// or not ToJson carries it.
QStringList Json(const std::vector<IFavoritePtr>& aEntries) {
    QStringList json;
    for (const IFavoritePtr& entry : aEntries) {
        json << entry->ToJson() + QStringLiteral(" note=") + entry->GetNote();
    }
    return json;
}

// Place ids in list order; ExpectSameSearch compares them as ordered lists, so locations and
// categories must come back in the order they were set.
QList<qint32> Ids(const std::vector<TPlace*>& aPlaces) {
    QList<qint32> ids;
    for (const TPlace* place : aPlaces) {
        ids << place->ID();
    }
    return ids;
}

// Counts rows of the entries table matching a raw SQL condition. The condition is concatenated as
// is, so callers write SQL text with quoted string literals themselves. One Step reads the single
// count row.
qint64 CountRows(TObjectsStorage& aStorage, const QString& aWhere) {
    TSQLiteStatement count =
        aStorage.SQLLiteDB().Prepare(QStringLiteral("select count(*) from entries where ") + aWhere);
    count.Step();
    return count.ColumnInt(0);
}

// A search with every stored value set away from its default, with aResults results (at least 7)
// and two favourites.
TSearchPtr FullSearch(const TWorld& aWorld, int aResults) {
    // Results 1 to 6 each get their own change below, so fewer than 7 results would index past the
    // end of the vector.
    EXPECT_GE(aResults, 7);
    TSearchPtr search = aWorld.NewSearch();
    TSearch& s = *search;
    // Two places, in this order; the order is part of what a round trip must keep.
    s.SetCompressedLocations({aWorld.Place(100), aWorld.Place(20)});
    s.SetCategories({aWorld.Category(52), aWorld.Category(53)});
    // The quotes and apostrophes in this and other text values make the round trip cover
    // characters that need escaping.
    s.SetName(QStringLiteral("Cars \"near\" me"));
    s.SetKeywords(QStringLiteral("honda civic"));
    s.SetBackpageKeywords(QStringLiteral("honda"));
    s.SetOnlySearchTitles(true);
    s.SetHasImage(true);
    s.SetOnlySearchTopLevelLocations(true);
    s.SetZIPCode(QStringLiteral("10001"));
    s.SetDistance(35);
    s.SetDateFrom(QDateTime(QDate(2026, 5, 1), QTime(8, 30)));
    s.SetDateTo(QDateTime(QDate(2026, 6, 30), QTime(20, 0)));
    s.SetDoSearchLastDays(true);
    s.SetNumberOfLastDaysToSearch(400);
    s.SetNumberOfDaysOldToSearch(0);
    s.SetAllThese(QStringLiteral("a b"));
    s.SetExact(QStringLiteral("it's exact"));
    s.SetOR1(QStringLiteral("x"));
    s.SetOR2(QStringLiteral("y"));
    s.SetOR3(QStringLiteral("z"));
    s.SetNoneOfThese(QStringLiteral("salvage"));
    s.SetEntrySelected(QStringLiteral("http://h.example/ad/3.html"));
    s.SetShowPreview(true);
    // Compared with EXPECT_FLOAT_EQ in ExpectSameSearch, so a float that only comes back
    // approximately still passes.
    s.SetPreviewHeightRatio(0.25f);
    s.SetPagesCount(3);
    s.SetClearOldResults(true);
    s.SetOmitResultsWithIdenticalTitles(false);
    s.SetGroupResultsBy(2);
    s.SetOrder(7);
    s.SetNotificationsWereSentAt(QDateTime(QDate(2026, 6, 14), QTime(6, 0, 5)));
    s.SetAutoScriptNames({QStringLiteral("first script"), QStringLiteral("second")});
    // Only the Available member is compared after loading; the second value is not checked.
    s.SetNewResultsAvailable({true, 0});
    s.IgnoredEmailAddresses().Add(QStringLiteral("a@example.com"));
    s.SetIgnoreAllCraigslistEmailAddresses(true);
    // One site is switched off and two on, so a per-site flag that loads wrong or shifted to
    // another site fails the comparison over every site index.
    s.SiteSearch(ssCraigslist)->SetDoSearch(false);
    s.SiteSearch(ssOodle)->SetDoSearch(true);
    s.SiteSearch(ssClassifiedAds)->SetDoSearch(true);
    s.Filter().SetShowOldResults(false);
    s.Filter().SetShowOnlyRepliedToResults(true);
    // The query is built in the filter's temporary slot and only becomes part of Queries() once
    // posted; ExpectSameSearch compares the posted queries' count and captions.
    TFilterQuery& query = s.Filter().TempQuery();
    query.SetFilterBy(fbLocation);
    query.SetIsNOT(true);
    query.SetText(QStringLiteral("Newark"));
    s.Filter().PostTempQuery(true);
    {
        // The property container is only touched under the search's critical section, here and in
        // ExpectSameSearch.
        const TVLock lock(s.CriticalSection());
        bool there = false;
        // Adds a double-typed option named price_max in the Cars category and sets its value. The
        // second argument of SetValue is a throwaway QString lvalue that lives until the end of
        // the statement.
        s.PropertyContainer()
            .AddProp(QStringLiteral("Cars"), QStringLiteral("price_max"), there,
                     {QStringLiteral("0=undefined")}, {}, ptDouble, QStringLiteral("Price Max"))
            ->SetValue(QStringLiteral("2500.5"), *std::make_unique<QString>());
    }
    // Every third result (i = 0, 3, 6, ...) has an empty date; the others get "Jun" with a day
    // that cycles through 1 to 15, e.g. i = 4 gives "Jun 5". The price is 100 + i and the site
    // cycles through the first three enumerators. Links are unique, so every report must be added.
    for (int i = 0; i < aResults; ++i) {
        EXPECT_EQ(Report(s, i % 3 ? QStringLiteral("Jun %1").arg(1 + i % 15) : QString(),
                         QStringLiteral("Result \"%1\" it's here").arg(i),
                         QStringLiteral("http://h.example/ad/%1.html").arg(i), 100 + i,
                         static_cast<TSiteSearchEnum>(i % 3)),
                  pprAdded);
    }
    // A copy of the results vector, so the changes below go to fixed entries: 1 visited, 2 no
    // longer new, 3 replied, 4 an image, 5 and 6 favourites.
    const std::vector<IEntryPtr> results = s.SearchResults();
    results[1]->SetVisited(true);
    results[2]->SetNew(false);
    results[3]->SetReplied(true);
    // The byte count 13 is given so the array holds exactly these bytes; the round trip test
    // compares them after a reload.
    results[4]->SetOriginalImage(QByteArray("\xFF\xD8 jpeg bytes", 13));
    // One favourite has a note with apostrophes and one an empty note, so both forms of the note
    // are stored and compared.
    s.AddFavourite(std::make_shared<TFavourite>(search, *results[5], QStringLiteral("call 'after' six")));
    s.AddFavourite(std::make_shared<TFavourite>(search, *results[6], QString()));
    // Deleted links are kept apart from the results; the round trip test reports the second one
    // again and expects it refused.
    s.DeletedResults().Add(QStringLiteral("http://h.example/gone/1.html"));
    s.DeletedResults().Add(QStringLiteral("http://h.example/gone/2.html"));
    return search;
}

// Compares every stored setting of two searches but not ID, UserId or Saved, so it serves for a
// reloaded copy as well as for a clone with no id. Results and favourites are compared as ordered
// JSON lists. Filter queries are compared by caption only, and options by position, so the
// container must load in the saved order.
void ExpectSameSearch(const TSearch& a, const TSearch& b) {
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.Keywords(), b.Keywords());
    EXPECT_EQ(a.BackpageKeywords(), b.BackpageKeywords());
    EXPECT_EQ(a.OnlySearchTitles(), b.OnlySearchTitles());
    EXPECT_EQ(a.HasImage(), b.HasImage());
    EXPECT_EQ(a.OnlyCatListings(), b.OnlyCatListings());
    EXPECT_EQ(a.OnlySearchTopLevelLocations(), b.OnlySearchTopLevelLocations());
    EXPECT_EQ(a.ZIPCode(), b.ZIPCode());
    EXPECT_EQ(a.Distance(), b.Distance());
    EXPECT_EQ(a.DateFrom(), b.DateFrom());
    EXPECT_EQ(a.DateTo(), b.DateTo());
    EXPECT_EQ(a.DoSearchLastDays(), b.DoSearchLastDays());
    EXPECT_EQ(a.NumberOfLastDaysToSearch(), b.NumberOfLastDaysToSearch());
    EXPECT_EQ(a.NumberOfDaysOldToSearch(), b.NumberOfDaysOldToSearch());
    EXPECT_EQ(a.AllThese(), b.AllThese());
    EXPECT_EQ(a.Exact(), b.Exact());
    EXPECT_EQ(a.OR1(), b.OR1());
    EXPECT_EQ(a.OR2(), b.OR2());
    EXPECT_EQ(a.OR3(), b.OR3());
    EXPECT_EQ(a.NoneOfThese(), b.NoneOfThese());
    EXPECT_EQ(a.EntrySelected(), b.EntrySelected());
    EXPECT_EQ(a.ShowPreview(), b.ShowPreview());
    EXPECT_FLOAT_EQ(a.PreviewHeightRatio(), b.PreviewHeightRatio());
    EXPECT_EQ(a.PagesCount(), b.PagesCount());
    EXPECT_EQ(a.ClearOldResults(), b.ClearOldResults());
    EXPECT_EQ(a.OmitResultsWithIdenticalTitles(), b.OmitResultsWithIdenticalTitles());
    // Only the flag is compared, matching the single member that FullSearch sets to a non-default
    // value.
    EXPECT_EQ(a.NewResultsAvailable().Available, b.NewResultsAvailable().Available);
    EXPECT_EQ(a.GroupResultsBy(), b.GroupResultsBy());
    EXPECT_EQ(a.Order(), b.Order());
    EXPECT_EQ(a.NotificationsWereSentAt(), b.NotificationsWereSentAt());
    EXPECT_EQ(a.AutoScriptNames(), b.AutoScriptNames());
    EXPECT_EQ(a.IgnoredEmailAddresses().CreateStringsCopy(), b.IgnoredEmailAddresses().CreateStringsCopy());
    EXPECT_EQ(a.DeletedResults().CreateStringsCopy(), b.DeletedResults().CreateStringsCopy());
    EXPECT_EQ(Ids(a.CompressedLocations()), Ids(b.CompressedLocations()));
    EXPECT_EQ(Ids(a.Categories()), Ids(b.Categories()));
    // Walks every site index from 0 to kSiteCount - 1 and streams the index into the failure
    // message, so a mismatch names the site.
    for (int site = 0; site < kSiteCount; ++site) {
        EXPECT_EQ(a.SiteSearch(static_cast<TSiteSearchEnum>(site))->DoSearch(),
                  b.SiteSearch(static_cast<TSiteSearchEnum>(site))->DoSearch())
            << site;
    }
    EXPECT_EQ(Json(a.SearchResults()), Json(b.SearchResults()));
    EXPECT_EQ(Json(a.Favourites()), Json(b.Favourites()));
    EXPECT_EQ(a.Filter().ShowOldResults(), b.Filter().ShowOldResults());
    EXPECT_EQ(a.Filter().ShowOnlyRepliedToResults(), b.Filter().ShowOnlyRepliedToResults());
    // An assertion, not an expectation: with unequal sizes the loop below would index past the end
    // of b's list.
    ASSERT_EQ(a.Filter().Queries().size(), b.Filter().Queries().size());
    for (std::size_t i = 0; i < a.Filter().Queries().size(); ++i) {
        EXPECT_EQ(a.Filter().Queries()[i]->Caption(), b.Filter().Queries()[i]->Caption());
    }
    // Both critical sections stay held for the whole option comparison; a is locked before b.
    const TVLock lockA(a.CriticalSection());
    const TVLock lockB(b.CriticalSection());
    // Same reason as for the queries: the index loop below needs equal counts.
    ASSERT_EQ(a.PropertyContainer().Count(), b.PropertyContainer().Count());
    for (int i = 0; i < a.PropertyContainer().Count(); ++i) {
        const TProp& pa = *a.PropertyContainer().Props()[static_cast<std::size_t>(i)];
        const TProp& pb = *b.PropertyContainer().Props()[static_cast<std::size_t>(i)];
        EXPECT_EQ(pa.Name(), pb.Name());
        EXPECT_EQ(pa.Value(), pb.Value());
        EXPECT_EQ(pa.Category(), pb.Category());
    }
}
} // namespace

TEST(SearchStorage, RoundTripThroughAFreshStoreHandle) {
    TWorld world;
    const TSearchPtr original = FullSearch(world, 100);
    EXPECT_FALSE(original->Saved());
    // The first save assigns the id that the rest of the test loads by.
    original->SaveToDB();
    ASSERT_TRUE(original->Saved());
    const qint32 id = original->ID();
    // One entries row of type search_result per reported ad: 100.
    EXPECT_EQ(CountRows(*world.fStorage, QStringLiteral("search_id = %1 and type = 'search_result'").arg(id)),
              100);

    // Saving again rewrites the rows instead of adding them a second time.
    original->SaveToDB();
    // All rows of the search after the second save: 100 results plus 2 favourites = 102. The two
    // deleted links add no entries rows, and the repeated save adds none either.
    EXPECT_EQ(CountRows(*world.fStorage, QStringLiteral("search_id = %1").arg(id)), 102);

    // Reopening drops any state the store handle kept, so the load below reads only what was
    // written.
    world.ReopenStore();
    const TSearchPtr loaded = TSearch::Create(world.fServices, id);
    EXPECT_EQ(loaded->ID(), id);
    // The search comes back with user id -1, the user that LoadSearches(-1, ...) is called with in
    // the list tests.
    EXPECT_EQ(loaded->UserId(), -1);
    ExpectSameSearch(*original, *loaded);
    // The loaded hashes work: a known link is a duplicate, a deleted one is refused.
    EXPECT_EQ(Report(*loaded, QString(), QStringLiteral("x"), QStringLiteral("http://h.example/ad/7.html")),
              pprDiscardedAlreadyExists);
    EXPECT_EQ(Report(*loaded, QString(), QStringLiteral("x"), QStringLiteral("http://h.example/gone/2.html")),
              pprDiscardedDeletedByUser);
    // Checked first so that the next line never dereferences a null result.
    ASSERT_NE(loaded->GetResultByLink(QStringLiteral("http://h.example/ad/4.html")), nullptr);
    EXPECT_EQ(loaded->GetResultByLink(QStringLiteral("http://h.example/ad/4.html"))->GetOriginalImage(),
              QByteArray("\xFF\xD8 jpeg bytes", 13));
}

// A search stored only with the older todays_only flag loads as a last-days search over exactly 1
// day with 0 days old.
TEST(SearchStorage, OlderLastDaysFlag) {
    TWorld world;
    TObjectsStorage& store = *world.fStorage;
    const qint32 id = store.AddObject(QStringLiteral("search"), -1, QString(), true);
    store.SetObjectProp(id, QStringLiteral("user_id"), -1);
    store.SetObjectProp(id, QStringLiteral("todays_only"), true);
    const TSearchPtr search = TSearch::Create(world.fServices, id);
    EXPECT_TRUE(search->DoSearchLastDays());
    EXPECT_EQ(search->NumberOfLastDaysToSearch(), 1);
    EXPECT_EQ(search->NumberOfDaysOldToSearch(), 0);
    // Stored values of the current form win over the older flag.
    store.SetObjectProp(id, QStringLiteral("do_search_last_days"), false);
    // Create reads the store anew each time, so this load sees the newer do_search_last_days value
    // just written.
    EXPECT_FALSE(TSearch::Create(world.fServices, id)->DoSearchLastDays());
}

// Older per-category criteria stored as plain object properties are turned into options of the
// property container when a search is loaded without one.
TEST(SearchStorage, OldCriteriaBecomeOptionsOnlyWithoutAContainer) {
    TWorld world;
    TObjectsStorage& store = *world.fStorage;
    const qint32 id = store.AddObject(QStringLiteral("search"), -1, QString(), true);
    store.SetObjectProp(id, QStringLiteral("user_id"), -1);
    // Six older values become five options. The rent and the for-sale minimum price both land on
    // price_min, leaving age_min, price_min, bedrooms, dogs and part_time.
    store.SetObjectProp(id, QStringLiteral("personals_min_age"), 25);
    store.SetObjectProp(id, QStringLiteral("housing_min_rent"), 900.0);
    store.SetObjectProp(id, QStringLiteral("housing_bathrooms"), 3);
    store.SetObjectProp(id, QStringLiteral("housing_dogs"), true);
    store.SetObjectProp(id, QStringLiteral("for_sale_min_price"), 50.0);
    store.SetObjectProp(id, QStringLiteral("jobs_part_time"), true);
    {
        const TSearchPtr search = TSearch::Create(world.fServices, id);
        const TVLock lock(search->CriticalSection());
        const TPropertyContainer& options = search->PropertyContainer();
        ASSERT_EQ(options.Count(), 5);
        EXPECT_EQ(options.GetPropByName(QStringLiteral("age_min"))->AsInteger(), 25);
        // The for-sale price comes later and wins over the rent.
        EXPECT_DOUBLE_EQ(options.GetPropByName(QStringLiteral("price_min"))->AsDouble(), 50);
        EXPECT_EQ(options.GetPropByName(QStringLiteral("price_min"))->Caption(), "Price Min");
        // The test expects the housing_bathrooms value 3 under the option named bedrooms, read
        // back as the string "3".
        EXPECT_EQ(options.GetPropByName(QStringLiteral("bedrooms"))->AsString(), "3");
        EXPECT_TRUE(options.GetPropByName(QStringLiteral("dogs"))->AsBoolean());
        EXPECT_EQ(options.GetPropByName(QStringLiteral("part_time"))->Category(), "Jobs");
        // Only criteria that were stored produce options; nothing is added for an absent one.
        EXPECT_EQ(options.GetPropByName(QStringLiteral("cats")), nullptr);
    }
    // Once saved with its container, the old criteria are no longer read.
    TSearchPtr search = TSearch::Create(world.fServices, id);
    {
        const TVLock lock(search->CriticalSection());
        // Removing one option before saving shows whether the older properties are read again
        // after the container exists: if they were, age_min would reappear.
        search->PropertyContainer().DeleteProp(QStringLiteral("age_min"));
    }
    search->SaveToDB();
    const TSearchPtr again = TSearch::Create(world.fServices, id);
    const TVLock lock(again->CriticalSection());
    // Four options remain, the five converted ones less the deleted age_min, although
    // personals_min_age is still stored.
    EXPECT_EQ(again->PropertyContainer().Count(), 4);
    EXPECT_EQ(again->PropertyContainer().GetPropByName(QStringLiteral("age_min")), nullptr);
}

TEST(SearchStorage, OlderFavouritesAndDeletedResultsAreMovedToTheCurrentForm) {
    TWorld world;
    TObjectsStorage& store = *world.fStorage;
    const qint32 id = store.AddObject(QStringLiteral("search"), -1, QString(), true);
    store.SetObjectProp(id, QStringLiteral("user_id"), -1);
    // The older favourites form: a favourites child object of the search, holding one fav object
    // per favourite with its link, name and note.
    const qint32 favourites = store.AddObject(QStringLiteral("favourites"), id, QString(), false);
    const qint32 fav = store.AddObject(QStringLiteral("fav"), favourites, QString(), true);
    store.SetObjectProp(fav, QStringLiteral("link"), "http://h.example/fav/1.html");
    store.SetObjectProp(fav, QStringLiteral("name"), "Old favourite");
    store.SetObjectProp(fav, QStringLiteral("note"), "keep");
    // The older form of a deleted link is an entries row of type deleted_result. Its link is
    // stored through EscapeSQL, and the load is expected to give back the plain text with its
    // apostrophe.
    TSQLiteStatement insert = store.SQLLiteDB().Prepare(QStringLiteral(
        "insert into entries (search_id, type, link) values (:pSearchId, 'deleted_result', :pLink)"));
    insert.BindInt(QStringLiteral(":pSearchId"), id)
        .BindText(QStringLiteral(":pLink"), EscapeSQL("http://h.example/it's/1"));
    insert.Exec();

    TSearchPtr search = TSearch::Create(world.fServices, id);
    ASSERT_EQ(search->Favourites().size(), 1u);
    EXPECT_EQ(search->Favourites()[0]->GetName(), "Old favourite");
    EXPECT_EQ(search->Favourites()[0]->GetNote(), "keep");
    EXPECT_EQ(search->DeletedResults().CreateStringsCopy(),
              QStringList{QStringLiteral("http://h.example/it's/1")});

    // Saving moves both to the current form. The favourites object is removed, the deleted_result
    // rows go, and the favourite becomes one entries row of type favorite.
    search->SaveToDB();
    EXPECT_EQ(store.GetObject(QStringLiteral("favourites"), id), nullptr);
    EXPECT_EQ(CountRows(store, QStringLiteral("search_id = %1 and type = 'deleted_result'").arg(id)), 0);
    EXPECT_EQ(CountRows(store, QStringLiteral("search_id = %1 and type = 'favorite'").arg(id)), 1);
    const TSearchPtr again = TSearch::Create(world.fServices, id);
    // A second load from the current form gives the same favourites and deleted links as the
    // migrated search in memory.
    EXPECT_EQ(Json(again->Favourites()), Json(search->Favourites()));
    EXPECT_EQ(again->DeletedResults().CreateStringsCopy(),
              QStringList{QStringLiteral("http://h.example/it's/1")});
}

TEST(SearchStorage, SavingOverADeletedObjectMakesANewOne) {
    TWorld world;
    TSearchPtr search = FullSearch(world, 7);
    search->SaveToDB();
    const qint32 first = search->ID();
    // Something saved later keeps the store from giving the freed id out again.
    world.fStorage->AddObject(QStringLiteral("other"), -1, QString(), true);
    // Deleting the object behind the search's id makes the next save find it gone.
    world.fStorage->DeleteObject(first, true);
    // Instead of writing to the missing id, the save creates a new object and takes its id.
    search->SaveToDB();
    EXPECT_GT(search->ID(), 0);
    EXPECT_NE(search->ID(), first);
    EXPECT_TRUE(world.fStorage->ObjectExists(search->ID()));
    ExpectSameSearch(*search, *TSearch::Create(world.fServices, search->ID()));
}

TEST(SearchStorage, DeletingASearchTakesItsRowsWithIt) {
    TWorld world;
    TSearchPtr search = FullSearch(world, 7);
    search->SaveToDB();
    const qint32 id = search->ID();
    // Deleting the search removes both its object and every entries row keyed by its id.
    search->DeleteFromDB();
    EXPECT_FALSE(world.fStorage->ObjectExists(id));
    EXPECT_EQ(CountRows(*world.fStorage, QStringLiteral("search_id = %1").arg(id)), 0);
}

TEST(SearchStorage, ACloneIsIndependent) {
    TWorld world;
    TSearchPtr original = FullSearch(world, 10);
    original->SaveToDB();
    const qint32 id = original->ID();
    // A clone is an unsaved copy with id 0, while the original keeps the id it had.
    TSearchPtr clone = original->Clone();
    EXPECT_EQ(clone->ID(), 0);
    EXPECT_FALSE(clone->Saved());
    EXPECT_EQ(original->ID(), id);
    ExpectSameSearch(*original, *clone);

    clone->SetName(QStringLiteral("The copy"));
    // The clone's changes touch only the clone; the checks below show the original unchanged both
    // in memory and in the store.
    clone->ClearResults(true);
    clone->SiteSearch(ssOodle)->SetDoSearch(false);
    clone->SaveToDB();
    EXPECT_GT(clone->ID(), 0);
    EXPECT_NE(clone->ID(), id);
    EXPECT_EQ(original->Name(), "Cars \"near\" me");
    EXPECT_EQ(original->ResultsCount(), 10);
    EXPECT_TRUE(original->SiteSearch(ssOodle)->DoSearch());
    const TSearchPtr reloaded = TSearch::Create(world.fServices, id);
    ExpectSameSearch(*original, *reloaded);
    // The clone's results were cleared before its own save, so it stores none, while the original
    // still has 10.
    EXPECT_EQ(TSearch::Create(world.fServices, clone->ID())->ResultsCount(), 0);
}

TEST(SearchStorage, AFailedSaveLeavesTheStoreAsItWas) {
    TWorld world;
    TSearchPtr search = FullSearch(world, 20);
    search->SaveToDB();
    const qint32 id = search->ID();
    const QString before = TSearch::Create(world.fServices, id)->Name();

    // The store refuses one row in the middle of the results; the re-save writes it as it changed.
    world.fStorage->SQLLiteDB().ExecSQL(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN NEW.link = 'http://h.example/ad/12.html' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
        "CREATE TRIGGER refuseUpdate BEFORE UPDATE ON entries WHEN NEW.link = 'http://h.example/ad/12.html' "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    // Marking that result visited gives the row an update to write, which the update trigger
    // refuses in the middle of the save.
    search->GetResultByLink(QStringLiteral("http://h.example/ad/12.html"))->SetVisited(true);
    search->SetName(QStringLiteral("Renamed"));
    // The whole save fails, and the transaction level is back at 0, so the save left no
    // transaction open.
    EXPECT_THROW(search->SaveToDB(), Exception);
    EXPECT_EQ(world.fStorage->TransactionLevel(), 0);
    // Still 20 result rows and the old name in the store: the rename was rolled back together with
    // the refused row.
    EXPECT_EQ(CountRows(*world.fStorage, QStringLiteral("search_id = %1 and type = 'search_result'").arg(id)),
              20);
    const TSearchPtr stored = TSearch::Create(world.fServices, id);
    EXPECT_EQ(stored->Name(), before);
    EXPECT_EQ(stored->ResultsCount(), 20);

    // A new search whose first save fails keeps no id of an object that is not there.
    TSearchPtr fresh = FullSearch(world, 15);
    EXPECT_THROW(fresh->SaveToDB(), Exception);
    // The object created during the failed save was rolled back, and the search goes back to id 0
    // rather than keeping that id.
    EXPECT_EQ(fresh->ID(), 0);

    // Once the store takes the row again, the change that failed is written after all.
    world.fStorage->SQLLiteDB().ExecSQL(QStringLiteral("DROP TRIGGER refuse; DROP TRIGGER refuseUpdate;"));
    // The result that failed to be written still counts as changed, so this save writes it and the
    // store matches memory.
    search->SaveToDB();
    ExpectSameSearch(*search, *TSearch::Create(world.fServices, id));
}

TEST(SearchStorage, SearchesListLoadsTheUsersSearchesByOrder) {
    TWorld world;
    TObjectsStorage& store = *world.fStorage;
    // Creates a bare search object with only a user, an order and a name, as the list loader
    // needs.
    const auto add = [&](qint32 aUser, int aOrder, const QString& aName) {
        const qint32 id = store.AddObject(QStringLiteral("search"), -1, QString(), true);
        store.SetObjectProp(id, QStringLiteral("user_id"), aUser);
        store.SetObjectProp(id, QStringLiteral("order"), aOrder);
        store.SetObjectProp(id, QStringLiteral("name"), aName);
        return id;
    };
    // Created out of order, and with a search of another user in between, so the load must both
    // filter by user and sort by order.
    add(-1, 2, QStringLiteral("b"));
    add(5, 0, QStringLiteral("other user"));
    const qint32 first = add(-1, 1, QStringLiteral("a"));
    {
        TSearches searches(world.fServices);
        searches.LoadSearches(-1, true);
        ASSERT_EQ(searches.Count(), 2);
        // Order 1 comes before order 2, whatever the creation order.
        EXPECT_EQ(searches.AllSearches()[0]->Name(), "a");
        EXPECT_EQ(searches.AllSearches()[1]->Name(), "b");
        EXPECT_EQ(searches.GetSearchByID(first), searches.AllSearches()[0]);
        // Id 0 is the id of an unsaved search and matches nothing in the list.
        EXPECT_EQ(searches.GetSearchByID(0), nullptr);
    }
    // A search object with no user_id makes LoadSearches throw, with a message naming that
    // object's id.
    const qint32 broken = store.AddObject(QStringLiteral("search"), -1, QString(), true);
    TSearches searches(world.fServices);
    try {
        searches.LoadSearches(-1, true);
        // Reached only if LoadSearches returned normally.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("user_id property not found for search: ") + QString::number(broken));
    }
}

TEST(SearchStorage, SaveMySearchesRewritesEverySearchOrNone) {
    TWorld world;
    TSearches searches(world.fServices);
    searches.Add(FullSearch(world, 7));
    searches.Add(FullSearch(world, 9));
    searches.SaveMySearches();
    const qint32 a = searches.AllSearches()[0]->ID();
    const qint32 b = searches.AllSearches()[1]->ID();
    // Rows per search: 7 results plus 2 favourites = 9, and 9 plus 2 = 11.
    EXPECT_EQ(CountRows(*world.fStorage, QStringLiteral("search_id = %1").arg(a)), 9);
    EXPECT_EQ(CountRows(*world.fStorage, QStringLiteral("search_id = %1").arg(b)), 11);

    // Clearing the first search's results leaves its favourites, as the count of 2 after the later
    // save shows.
    searches.AllSearches()[0]->ClearResults(false);
    ASSERT_EQ(Report(*searches.AllSearches()[1], QString(), QStringLiteral("A new one"),
                     QStringLiteral("http://h.example/ad/new.html")),
              pprAdded);
    TSearchPtr third = FullSearch(world, 7);
    searches.Add(third);
    // The second search's new result cannot be written: nothing of the save may stay, the first
    // search's rows included.
    world.fStorage->SQLLiteDB().ExecSQL(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN NEW.search_id = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
            .arg(b));
    // The save of the whole list fails, and the first search still has its 9 rows, so its
    // deletions were undone with the rest. The third search got no id.
    EXPECT_THROW(searches.SaveMySearches(), Exception);
    EXPECT_EQ(CountRows(*world.fStorage, QStringLiteral("search_id = %1").arg(a)), 9);
    EXPECT_EQ(CountRows(*world.fStorage, QStringLiteral("search_id = %1").arg(b)), 11);
    EXPECT_EQ(third->ID(), 0);
    world.fStorage->SQLLiteDB().ExecSQL(QStringLiteral("DROP TRIGGER refuse"));
    // Once the trigger is gone, the same list saves: 2 favourite rows are left of the first
    // search, and the third gets an id.
    searches.SaveMySearches();
    // Only the two favourites are left of the first search.
    EXPECT_EQ(CountRows(*world.fStorage, QStringLiteral("search_id = %1").arg(a)), 2);
    EXPECT_GT(third->ID(), 0);

    // Deleting a search takes it out of the list (3 become 2) and removes its object from the
    // store.
    searches.DeleteSearch(searches.AllSearches()[1]);
    EXPECT_EQ(searches.Count(), 2);
    EXPECT_FALSE(world.fStorage->ObjectExists(b));
    TSearches reloaded(world.fServices);
    reloaded.LoadSearches(-1, false);
    // The store now holds two searches for user -1: the first one and the third.
    EXPECT_EQ(reloaded.Count(), 2);
}

// ---- Re-saving writes only what changed

namespace {
// Counts the writes to the entries table from now on, by kind.
struct TRowWrites {
    // Counts per kind of write. The defaulted equality lets EXPECT_EQ compare all three at once.
    qint64 Inserts = 0, Updates = 0, Deletes = 0;
    bool operator==(const TRowWrites&) const = default;
};

// Lets googletest print the counts when an expectation on them fails.
std::ostream& operator<<(std::ostream& aOut, const TRowWrites& aWrites) {
    return aOut << "inserts " << aWrites.Inserts << ", updates " << aWrites.Updates << ", deletes "
                << aWrites.Deletes;
}

// Recreating the row_writes table restarts the count at zero. The triggers are created only if
// absent, so calling this again adds no second set that would count each write twice. The counting
// rows are written inside the same transaction as the counted write, so a rolled-back write leaves
// no count.
void StartCountingRowWrites(TObjectsStorage& aStorage) {
    aStorage.SQLLiteDB().ExecSQL(
        QStringLiteral("DROP TABLE IF EXISTS row_writes; CREATE TABLE row_writes (kind TEXT);"
                       "CREATE TRIGGER IF NOT EXISTS count_insert AFTER INSERT ON entries "
                       "BEGIN INSERT INTO row_writes VALUES ('insert'); END;"
                       "CREATE TRIGGER IF NOT EXISTS count_update AFTER UPDATE ON entries "
                       "BEGIN INSERT INTO row_writes VALUES ('update'); END;"
                       "CREATE TRIGGER IF NOT EXISTS count_delete AFTER DELETE ON entries "
                       "BEGIN INSERT INTO row_writes VALUES ('delete'); END;"));
}

// Each comparison is 1 or 0 in SQLite, so each sum counts one kind of write. With no rows the sums
// are NULL, which the tests expect to read as zero.
TRowWrites RowWrites(TObjectsStorage& aStorage) {
    TSQLiteStatement count = aStorage.SQLLiteDB().Prepare(QStringLiteral(
        "select sum(kind = 'insert'), sum(kind = 'update'), sum(kind = 'delete') from row_writes"));
    count.Step();
    return {count.ColumnInt(0), count.ColumnInt(1), count.ColumnInt(2)};
}

// One change of a field that the entries row keeps, made to a result or a favourite.
struct TRowChange {
    // Name shown by SCOPED_TRACE for the failing case.
    const char* Field;
    // When true, the change is made to the search's first favourite instead of a result.
    bool OnFavourite;
    std::function<void(TSearch&, IEntry&)> Apply;
};

// Each change gives a stored field a value different from the one FullSearch left in it, so every
// case has exactly one row to update.
std::vector<TRowChange> RowChanges() {
    return {
        {"visited", false, [](TSearch&, IEntry& e) { e.SetVisited(true); }},
        {"new", false, [](TSearch&, IEntry& e) { e.SetNew(false); }},
        {"replied", false, [](TSearch&, IEntry& e) { e.SetReplied(true); }},
        {"description", false, [](TSearch&, IEntry& e) { e.SetDescription(QStringLiteral("a 'new' text")); }},
        {"contact", false, [](TSearch&, IEntry& e) { e.SetContact(QStringLiteral("other@example.com")); }},
        {"phone number", false,
         [](TSearch&, IEntry& e) { e.SetPhoneNumber(QStringLiteral("555-000-1111")); }},
        {"image url", false,
         [](TSearch&, IEntry& e) { e.SetImageUrl(QStringLiteral("http://i.example/2.jpg")); }},
        {"original image", false,
         [](TSearch&, IEntry& e) { e.SetOriginalImage(QByteArray("\xFF\xD8 other", 8)); }},
        {"resized image", false,
         [](TSearch&, IEntry& e) { e.SetResizedImage(QByteArray("\xFF\xD8 small", 8)); }},
        {"properties given", false,
         [](TSearch&, IEntry& e) {
             auto bag = std::make_shared<TEntryProperties>();
             bag->SetPropValue(QStringLiteral("mileage"), QStringLiteral("52000"));
             e.SetEntryProperties(bag);
         }},
        {"a property changed in the bag", false,
         [](TSearch&, IEntry& e) {
             // Changes the existing bag through the pointer the entry hands out, so the entry must
             // notice a change made behind its setters.
             e.GetEntryProperties()->SetPropValue(QStringLiteral("colour"), QStringLiteral("red"));
         }},
        {"everything assigned from another ad", false,
         [](TSearch&, IEntry& e) {
             TParsedEntry other;
             other.Site = ssBackpage;
             other.SearchUrl = QStringLiteral("http://h.example/other?q=1");
             other.Date = QStringLiteral("Jun 3");
             other.Name = QStringLiteral("Another title");
             other.Link = QStringLiteral("http://h.example/other/1.html");
             other.Price = 77;
             other.LocationString = QStringLiteral("Elsewhere");
             other.CategoryString = QStringLiteral("boats");
             other.HasImage = false;
             other.LocationID = 20;
             // The entry takes every value of a separate entry built from another ad with no
             // search attached.
             e.Assign(TEntry(std::weak_ptr<TSearch>(), other));
         }},
        {"favourite's note", true,
         [](TSearch&, IEntry& e) {
             // The cast throws std::bad_cast on anything but a favourite; it is only reached in
             // the favourite cases.
             dynamic_cast<IFavorite&>(e).SetNote(QStringLiteral("call before 'noon'"));
         }},
        {"favourite's visited", true, [](TSearch&, IEntry& e) { e.SetVisited(true); }},
    };
}
} // namespace

// Each change of a stored field reaches the store on the next save, together with a new and a
// deleted result, and nothing else is written; the search read back is the one in memory.
TEST(SearchStorage, AReSaveWritesOnlyWhatChanged) {
    // A fresh world for each change, so no case sees another's rows or counts.
    for (const TRowChange& change : RowChanges()) {
        SCOPED_TRACE(change.Field);
        TWorld world;
        TSearchPtr search = FullSearch(world, 10);
        search->SaveToDB();
        const qint32 id = search->ID();
        // Counting starts after the first save, so that save's inserts are not counted.
        StartCountingRowWrites(*world.fStorage);

        // Nothing changed: no row is written.
        search->SaveToDB();
        EXPECT_EQ(RowWrites(*world.fStorage), TRowWrites{});

        const std::vector<IEntryPtr> results = search->SearchResults();
        // The change, the deletion and the new report each touch a different row, so each kind of
        // write is counted once.
        IEntry& changed = change.OnFavourite ? *search->Favourites()[0] : *results[8];
        change.Apply(*search, changed);
        ASSERT_TRUE(changed.RowChanged());
        // Removing a result removes its entries row at the next save.
        search->DeleteResult(results[7], false);
        ASSERT_EQ(Report(*search, QStringLiteral("Jun 2"), QStringLiteral("A late one"),
                         QStringLiteral("http://h.example/ad/late.html")),
                  pprAdded);
        search->SaveToDB();
        // Exactly one insert (the late result), one update (the changed row) and one delete (the
        // removed result); any other row written would raise a count.
        EXPECT_EQ(RowWrites(*world.fStorage), (TRowWrites{1, 1, 1}));
        // After a successful save the entry no longer reports a pending change.
        EXPECT_FALSE(changed.RowChanged());
        // 10 results, less the one deleted plus the one reported, is still 10.
        EXPECT_EQ(
            CountRows(*world.fStorage, QStringLiteral("search_id = %1 and type = 'search_result'").arg(id)),
            10);

        world.ReopenStore();
        const TSearchPtr loaded = TSearch::Create(world.fServices, id);
        ExpectSameSearch(*search, *loaded);
        // The loaded search knows its rows as well: saving it unchanged writes nothing.
        StartCountingRowWrites(*world.fStorage);
        loaded->SaveToDB();
        EXPECT_EQ(RowWrites(*world.fStorage), TRowWrites{});
    }
}

// A setter given the value the field already holds changes nothing to write.
TEST(SearchStorage, SettingTheSameValueLeavesTheRowAlone) {
    TWorld world;
    TSearchPtr search = FullSearch(world, 10);
    search->SaveToDB();
    const IEntryPtr entry = search->SearchResults()[2]; // old, with contact and phone
    // Each setter gets the value the entry already holds. Result 2 is neither visited nor replied,
    // and FullSearch already marked it not new.
    entry->SetVisited(false);
    entry->SetNew(false);
    entry->SetReplied(false);
    entry->SetContact(entry->GetContact());
    entry->SetPhoneNumber(entry->GetPhoneNumber());
    entry->SetDescription(entry->GetDescription());
    entry->SetImageUrl(entry->GetImageUrl());
    entry->SetOriginalImage(entry->GetOriginalImage());
    // Setting the bag's contact to the entry's own contact is also no change.
    entry->GetEntryProperties()->SetPropValue(QStringLiteral("contact"), entry->GetContact());
    // Marking all results old changes only the ones still new; result 2 already was old.
    search->MarkAllResultsAsOld();
    EXPECT_FALSE(entry->RowChanged());
    EXPECT_TRUE(search->SearchResults()[0]->RowChanged()); // it was new
}

// Rows written by a save whose transaction is rolled back are not in the store: the next save
// writes the search whole again.
TEST(SearchStorage, ASaveRolledBackWithItsTransactionIsWrittenAgain) {
    TWorld world;
    TSearchPtr search = FullSearch(world, 10);
    search->SaveToDB();
    const qint32 id = search->ID();
    const std::vector<IEntryPtr> results = search->SearchResults();
    {
        // The save nests inside the caller's transaction, so rolling that back undoes the rows the
        // save wrote.
        TObjectsStorageTransaction outer(*world.fStorage);
        results[3]->SetVisited(true);
        search->DeleteResult(results[4], false);
        Report(*search, QStringLiteral("Jun 2"), QStringLiteral("A late one"),
               QStringLiteral("http://h.example/ad/late.html"));
        search->SaveToDB();
        outer.RollBack();
    }
    // The store still holds result 3 unvisited, although the search in memory saw its save
    // succeed.
    EXPECT_FALSE(TSearch::Create(world.fServices, id)->SearchResults()[3]->GetVisited());
    // This save must write the visit, the deletion and the late result again; the comparison shows
    // the store matches memory.
    search->SaveToDB();
    ExpectSameSearch(*search, *TSearch::Create(world.fServices, id));

    // A caller that clears the search's rows before saving gets them all written again.
    world.fStorage->SQLLiteDB().ExecSQL(QStringLiteral("delete from entries where search_id = %1").arg(id));
    search->SaveToDB();
    ExpectSameSearch(*search, *TSearch::Create(world.fServices, id));
}

// Most results have neither contact nor phone number and store the same properties text. Loaded,
// such a result has neither, a save of it unchanged writes nothing, and a contact set afterwards is
// kept; a result whose text holds more keeps all of it.
TEST(SearchStorage, ResultsWithoutContactLoadAsTheyWereSaved) {
    TWorld world;
    TSearchPtr search = world.NewSearch();
    search->SetCompressedLocations({world.Place(100)});
    // Reports a plain ad with empty description, contact, phone and image URL, optionally with a
    // properties bag.
    auto report = [&search](int aIndex, const IEntryPropertiesPtr& aProps) {
        return search->ProcessResult(ssOodle, QStringLiteral("http://h.example/search"), nullptr,
                                     QStringLiteral("Jun 3"), QStringLiteral("Plain ad %1").arg(aIndex),
                                     QStringLiteral("http://h.example/plain/%1.html").arg(aIndex), 10, false,
                                     0, -1, false, QDateTime(), QString(), QString(), QString(), QString(),
                                     aProps);
    };
    ASSERT_EQ(report(0, nullptr), pprAdded);
    ASSERT_EQ(report(1, nullptr), pprAdded);
    auto props = std::make_shared<TEntryProperties>();
    props->SetPropValue(QStringLiteral("specific_location"), QStringLiteral("Queens"));
    ASSERT_EQ(report(2, props), pprAdded);
    search->SaveToDB();
    const qint32 id = search->ID();

    world.ReopenStore();
    TSearchPtr loaded = TSearch::Create(world.fServices, id);
    std::vector<IEntryPtr> results = loaded->SearchResults();
    ASSERT_EQ(results.size(), 3U);
    // The loaded results give the same JSON as the ones in memory, in the same order.
    EXPECT_EQ(Json(results), Json(search->SearchResults()));
    for (const IEntryPtr& result : results) {
        EXPECT_EQ(result->GetContact(), "");
        EXPECT_EQ(result->GetPhoneNumber(), "");
        EXPECT_EQ(result->GetEntryProperties()->GetPropValue(QStringLiteral("contact")), "");
    }
    EXPECT_EQ(results[2]->GetEntryProperties()->GetPropValue(QStringLiteral("specific_location")), "Queens");
    // An unchanged save of the loaded search writes nothing, so loading does not mark these
    // results changed.
    StartCountingRowWrites(*world.fStorage);
    loaded->SaveToDB();
    EXPECT_EQ(RowWrites(*world.fStorage), TRowWrites{});

    results[0]->SetContact(QStringLiteral("seller@example.com"));
    loaded->SaveToDB();
    // Setting a contact afterwards updates only that one row.
    EXPECT_EQ(RowWrites(*world.fStorage), (TRowWrites{0, 1, 0}));
    world.ReopenStore();
    results = TSearch::Create(world.fServices, id)->SearchResults();
    ASSERT_EQ(results.size(), 3U);
    EXPECT_EQ(results[0]->GetContact(), "seller@example.com");
    EXPECT_EQ(results[1]->GetContact(), "");
    EXPECT_EQ(results[2]->GetEntryProperties()->GetPropValue(QStringLiteral("specific_location")), "Queens");
}

// A loaded result leaves both indexes when deleted, as one reported in this session does.
TEST(SearchStorage, ALoadedResultLeavesTheIndexesWhenDeleted) {
    TWorld world;
    TSearchPtr search = FullSearch(world, 8);
    // With identical titles omitted, a second ad with the same title is discarded, which gives the
    // title index something to check.
    search->SetOmitResultsWithIdenticalTitles(true);
    const QString link = QStringLiteral("http://h.example/ad/long.html");
    const QString title = QStringLiteral("A title of more than four words");
    ASSERT_EQ(Report(*search, QString(), title, link), pprAdded);
    search->SaveToDB();
    world.ReopenStore();
    TSearchPtr loaded = TSearch::Create(world.fServices, search->ID());
    ASSERT_NE(loaded->GetResultByLink(link), nullptr);
    // The title index survives the load: another link with the same title is refused.
    ASSERT_EQ(Report(*loaded, QString(), title, QStringLiteral("http://h.example/ad/copy.html")),
              pprDiscardedIdenticalTitle);
    // After the loaded result is deleted, both its link and its title are free. The same title
    // with a new link is added, and the old link with a new title is added too.
    loaded->DeleteResult(loaded->GetResultByLink(link), false);
    EXPECT_EQ(loaded->GetResultByLink(link), nullptr);
    EXPECT_EQ(Report(*loaded, QString(), title, QStringLiteral("http://h.example/ad/copy.html")), pprAdded);
    EXPECT_EQ(Report(*loaded, QString(), QStringLiteral("Back"), link), pprAdded);
}

// Saves in a row without a load between them. A favourite added after a save gets a row numbered
// above the results' rows while it is written before them, and each save only writes what changed
// since the one before: the rows a save leaves must be what the next one starts from, however many
// come before a load.
TEST(SearchStorage, SavesInARowWithoutALoadKeepEveryRow) {
    // The same steps with 1, 2 and 3 saves before the reload.
    for (const int savesInARow : {1, 2, 3}) {
        SCOPED_TRACE(savesInARow);
        TWorld world;
        TSearchPtr search = world.NewSearch();
        search->SetCompressedLocations({world.Place(100)});
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(Report(*search, QStringLiteral("Jun 3"), QStringLiteral("Result %1").arg(i),
                             QStringLiteral("http://h.example/ad/%1.html").arg(i)),
                      pprAdded);
        }
        search->SaveToDB();
        const qint32 id = search->ID();

        // A favourite and a new result are added between the first save and the repeated ones.
        search->AddFavourite(
            std::make_shared<TFavourite>(search, *search->SearchResults()[1], QStringLiteral("call")));
        ASSERT_EQ(Report(*search, QStringLiteral("Jun 4"), QStringLiteral("A late one"),
                         QStringLiteral("http://h.example/ad/late.html")),
                  pprAdded);
        for (int save = 0; save < savesInARow; ++save) {
            search->SaveToDB();
        }
        // 5 results (4 plus the late one) and 1 favourite = 6 rows, however many saves ran.
        EXPECT_EQ(CountRows(*world.fStorage, QStringLiteral("search_id = %1").arg(id)), 6);

        world.ReopenStore();
        const TSearchPtr loaded = TSearch::Create(world.fServices, id);
        // The reloaded search has all 5 results and matches the one in memory, favourite included.
        EXPECT_EQ(loaded->ResultsCount(), 5);
        EXPECT_EQ(Json(loaded->SearchResults()), Json(search->SearchResults()));
        EXPECT_EQ(Json(loaded->Favourites()), Json(search->Favourites()));
    }
}

// A clone is made through the store: the campaign is saved as it stands, whether it was never
// saved or renamed since its last save, and the store reopened afterwards holds what the clone was
// made from.
TEST(SearchStorage, ACloneKeepsWhatItWasMadeFromInTheStore) {
    struct TCase {
        const char* Name;
        bool SavedBefore;
    };
    for (const TCase testCase : {TCase{"never saved", false}, TCase{"renamed since its save", true}}) {
        SCOPED_TRACE(testCase.Name);
        TWorld world;
        TSearchPtr original = FullSearch(world, 8);
        // One case saves the original before renaming it; the other never saves it until the clone
        // is made.
        if (testCase.SavedBefore) {
            original->SaveToDB();
        }
        original->SetName(QStringLiteral("Boats by the lake"));

        // Cloning saves the original, which is why it has an id afterwards in both cases.
        const TSearchPtr clone = original->Clone();
        const qint32 id = original->ID();
        ASSERT_GT(id, 0);
        EXPECT_EQ(clone->ID(), 0);
        // The clone carries the new name and all 8 results of the original.
        EXPECT_EQ(clone->Name(), "Boats by the lake");
        EXPECT_EQ(clone->ResultsCount(), 8);
        ExpectSameSearch(*original, *clone);
        clone->SetName(QStringLiteral("The copy"));
        clone->SaveToDB();
        const qint32 cloneId = clone->ID();
        ASSERT_GT(cloneId, 0);
        EXPECT_NE(cloneId, id);

        world.ReopenStore();
        ASSERT_TRUE(world.fStorage->ObjectExists(id));
        const TSearchPtr stored = TSearch::Create(world.fServices, id);
        // The stored original has the name given after its last save, so the clone's save wrote
        // the rename too.
        EXPECT_EQ(stored->Name(), "Boats by the lake");
        EXPECT_EQ(stored->ResultsCount(), 8);
        ExpectSameSearch(*original, *stored);
        const TSearchPtr storedClone = TSearch::Create(world.fServices, cloneId);
        EXPECT_EQ(storedClone->Name(), "The copy");
        // The stored clone keeps the original's results and favourites under its own id.
        EXPECT_EQ(Json(storedClone->SearchResults()), Json(original->SearchResults()));
        EXPECT_EQ(Json(storedClone->Favourites()), Json(original->Favourites()));
    }
}
