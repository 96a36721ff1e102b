// What a search costs as it grows: ProcessResult for 10,000 new results into a search that holds
// 1,000 and one that holds 100,000 results (the ratio of the per-result times should stay near 1),
// and saving then loading a search of 100,000 results beside a plain prepared insert and select of
// the same rows on the same file.
#include "TestSupport.h"
#include "uEntry.h"
#include "uObjectsStorage.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uVSUser.h"

#include "BenchSupport.h"
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

struct TReference {
    std::unique_ptr<TPlaces> Places =
        TPlaces::CreateFromFile(FixturePath(QStringLiteral("search/Places.xml")));
    std::unique_ptr<TCategories> Categories =
        std::make_unique<TCategories>(FixturePath(QStringLiteral("search/Categories.xml")), nullptr);
    TVSUser User;
};

std::shared_ptr<const TSearchServices> Services(TReference& aReference, TObjectsStorage* aStorage) {
    auto services = std::make_shared<TSearchServices>();
    services->Storage = aStorage;
    services->Places = aReference.Places.get();
    services->Categories = aReference.Categories.get();
    services->CurrentUser = &aReference.User;
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    services->Now = [now] { return now; };
    return services;
}

TSearchPtr NewSearch(TReference& aReference, TObjectsStorage* aStorage) {
    TSearchPtr search = TSearch::Create(Services(aReference, aStorage));
    search->SetCompressedLocations({aReference.Places->GetPlaceByID(100)});
    search->SetCategories({aReference.Categories->GetCategoryByID(52)});
    search->SetDoSearchLastDays(true);
    search->SetNumberOfLastDaysToSearch(30);
    for (int i = 0; i < 1000; ++i) {
        search->DeletedResults().Add(QStringLiteral("http://h.example/deleted/%1.html").arg(i));
    }
    return search;
}

TProcessPostResult Report(TSearch& aSearch, int aIndex) {
    return aSearch.ProcessResult(
        ssOodle, QStringLiteral("http://h.example/search?q=cars&s=%1").arg(aIndex / 100), nullptr,
        QStringLiteral("Jun %1").arg(1 + aIndex % 15),
        QStringLiteral("Result number %1 for sale in town").arg(aIndex),
        QStringLiteral("http://newyork.h.example/cto/%1.html").arg(aIndex), 100 + aIndex % 5000, false, 0, 0,
        aIndex % 2 == 0, QDateTime(), QStringLiteral("A description of result %1").arg(aIndex), QString(),
        QString(), QStringLiteral("http://images.h.example/%1.jpg").arg(aIndex), nullptr);
}

// Milliseconds for 10,000 new results into a search that already holds aHeld.
double ProcessNewResults(TReference& aReference, int aHeld) {
    TSearchPtr search = NewSearch(aReference, nullptr);
    for (int i = 0; i < aHeld; ++i) {
        Report(*search, i);
    }
    const auto start = TBenchClock::now();
    int added = 0;
    for (int i = aHeld; i < aHeld + 10000; ++i) {
        added += Report(*search, i) == pprAdded ? 1 : 0;
    }
    const double ms = MsSince(start);
    benchmark::DoNotOptimize(added);
    return ms;
}

void BM_ProcessResultGrowth(benchmark::State& state) {
    TReference reference;
    double smallMs = 0;
    double largeMs = 0;
    for (auto _ : state) {
        const double small = ProcessNewResults(reference, 1000);
        const double large = ProcessNewResults(reference, 100000);
        state.SetIterationTime((small + large) / 1000.0);
        smallMs += small;
        largeMs += large;
    }
    const double n = double(state.iterations());
    state.counters["held_1k_ms"] = smallMs / n;
    state.counters["held_100k_ms"] = largeMs / n;
    state.counters["ratio"] = smallMs > 0 ? largeMs / smallMs : 0;
}

BENCHMARK(BM_ProcessResultGrowth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kSavedResults = 100000;

void BM_SaveLoad100kResults(benchmark::State& state) {
    TReference reference;
    TSaveLoadBesidePlain timings;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("object_storage.cur"));
        if (!QFile::copy(QStringLiteral(QV_BUILD_DIR "/data/object_storage.cur"), file)) {
            state.SkipWithError("The template store is missing; build the target qv_template_store.");
            return;
        }
        QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOwner);
        TObjectsStorage storage(file);
        TSearchPtr search = NewSearch(reference, &storage);
        for (int i = 0; i < kSavedResults; ++i) {
            Report(*search, i);
        }
        if (search->ResultsCount() != kSavedResults) {
            state.SkipWithError("Not every result was added.");
            return;
        }

        auto start = TBenchClock::now();
        search->SaveToDB();
        const double save = MsSince(start);

        start = TBenchClock::now();
        const TSearchPtr loaded = TSearch::Create(Services(reference, &storage), search->ID());
        const double load = MsSince(start);
        if (loaded->ResultsCount() != kSavedResults) {
            state.SkipWithError("Not every result was loaded.");
            return;
        }

        // The same rows through one prepared statement each, under another search id.
        const std::vector<IEntryPtr> results = search->SearchResults();
        TSQLiteDatabase& db = storage.SQLLiteDB();
        start = TBenchClock::now();
        db.ExecSQL(QStringLiteral("BEGIN IMMEDIATE"));
        {
            TSQLiteStatement insert =
                db.Prepare(QStringLiteral("insert into entries (search_id, type, site, search_url, date_str, "
                                          "name, price, location, category, "
                                          "link, has_image, visited, new, location_id, description, replied, "
                                          "image_url, original_image, "
                                          "resized_image, props) values (?1, 'search_result', ?2, ?3, ?4, "
                                          "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                                          "?13, ?14, ?15, ?16, ?17, ?18, ?19)"));
            for (const IEntryPtr& entry : results) {
                insert.BindInt(1, 999999)
                    .BindInt(2, entry->GetFromSite())
                    .BindText(3, entry->GetSearchUrl())
                    .BindText(4, entry->GetDate())
                    .BindText(5, entry->GetName())
                    .BindText(6, QString::number(entry->GetPrice()))
                    .BindText(7, entry->GetLocationString())
                    .BindText(8, entry->GetCategoryString())
                    .BindText(9, entry->GetLink())
                    .BindText(10, entry->GetHasImage() ? QStringLiteral("-1") : QStringLiteral("0"))
                    .BindText(11, entry->GetVisited() ? QStringLiteral("-1") : QStringLiteral("0"))
                    .BindText(12, entry->GetNew() ? QStringLiteral("-1") : QStringLiteral("0"))
                    .BindInt(13, entry->GetLocationID())
                    .BindText(14, entry->GetDescription())
                    .BindText(15, QStringLiteral("0"))
                    .BindText(16, entry->GetImageUrl())
                    .BindBlob(17, QByteArray())
                    .BindBlob(18, QByteArray())
                    .BindText(19, entry->GetEntryProperties()->ToString());
                insert.Exec();
            }
        }
        db.ExecSQL(QStringLiteral("COMMIT"));
        const double plainInsert = MsSince(start);

        start = TBenchClock::now();
        qint64 chars = 0;
        {
            TSQLiteStatement select = db.Prepare(QStringLiteral(
                "select * from entries where search_id = ?1 and type = 'search_result' order by rowid"));
            select.BindInt(1, 999999);
            while (select.Step()) {
                for (int column = 0; column < select.ColumnCount(); ++column) {
                    chars += select.ColumnText(column).size();
                }
            }
        }
        const double plainSelect = MsSince(start);
        benchmark::DoNotOptimize(chars);

        timings.Add(state, save, load, plainInsert, plainSelect);
    }
    timings.Report(state, "search");
    state.counters["results"] = kSavedResults;
}

BENCHMARK(BM_SaveLoad100kResults)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
