// What a search costs as it grows, each figure beside a plain baseline in the same run:
// - ProcessResult: 10,000 new results into a search holding 1,000, 100,000 and 1,000,000 results
//   (cost per result over that at 1,000; goal at most 1.5), beside a plain hash of the same sizes;
// - DeleteResult: the cost per delete at 1,000 and at 100,000 held results, one call a result and
//   all of them in one DeleteResults as the results window deletes the checked ones (goal 1.3);
// - memory: heap bytes per held result at 100,000 results beside the bytes of their texts (goal at
//   most 1,000 bytes);
// - saving, re-saving (nothing changed) and loading 100,000 results beside one plain prepared
//   insert of the same rows in one transaction on a fresh copy of the template store of its own
//   (the re-save beside that same first insert) and one prepared select into plain structs; loading
//   a search of 1,000 results beside the same select of its rows.
// Times are this thread's CPU time; the store's also as wall time, since they wait on the disk.
#include "ManualClock.h"
#include "TestSupport.h"
#include "uEntry.h"
#include "uEntryPool.h"
#include "uObjectsStorage.h"
#include "uPlaces.h"
#include "uSQLite.h"
#include "uSearch.h"
#include "uVSUser.h"

#include "BenchSupport.h"
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>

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
    // The date windows count from a fixed day; pacing and notices keep the real monotonic time.
    static const bool fixedDay = [] {
        SetClock(std::make_shared<TLocalTimeClock>(QDateTime(QDate(2026, 6, 15), QTime(12, 0))));
        return true;
    }();
    Q_UNUSED(fixedDay);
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

// What an engine reports for one ad; made before any clock starts.
struct TAd {
    QString SearchUrl, Date, Title, Link, Description, ImageUrl;
    double Price = 0;
    bool HasImage = false;

    qsizetype TextBytes() const {
        return (SearchUrl.size() + Date.size() + Title.size() + Link.size() + Description.size() +
                ImageUrl.size()) *
               qsizetype(sizeof(QChar));
    }
};

TAd MakeAd(int aIndex) {
    return {QStringLiteral("http://h.example/search?q=cars&s=%1").arg(aIndex / 100),
            QStringLiteral("Jun %1").arg(1 + aIndex % 15),
            QStringLiteral("Result number %1 for sale in town").arg(aIndex),
            QStringLiteral("http://newyork.h.example/cto/%1.html").arg(aIndex),
            QStringLiteral("A description of result %1").arg(aIndex),
            QStringLiteral("http://images.h.example/%1.jpg").arg(aIndex),
            double(100 + aIndex % 5000),
            aIndex % 2 == 0};
}

std::vector<TAd> MakeAds(int aFirst, int aCount) {
    std::vector<TAd> ads;
    ads.reserve(std::size_t(aCount));
    for (int i = aFirst; i < aFirst + aCount; ++i) {
        ads.push_back(MakeAd(i));
    }
    return ads;
}

TProcessPostResult Report(TSearch& aSearch, const TAd& aAd) {
    return aSearch.ProcessResult(ssOodle, aAd.SearchUrl, nullptr, aAd.Date, aAd.Title, aAd.Link, aAd.Price,
                                 false, 0, 0, aAd.HasImage, QDateTime(), aAd.Description, QString(),
                                 QString(), aAd.ImageUrl, nullptr);
}

// A search holding aHeld results; the ads are made one by one, so a million need not sit in memory.
TSearchPtr SearchHolding(TReference& aReference, TObjectsStorage* aStorage, int aHeld) {
    TSearchPtr search = NewSearch(aReference, aStorage);
    for (int i = 0; i < aHeld; ++i) {
        Report(*search, MakeAd(i));
    }
    return search;
}

// ---- ProcessResult as the search grows

constexpr int kNewResults = 10000;

// This thread's page faults so far: on this machine a first touch of a page costs more than adding
// a result, so the bench reports them beside the times.
long ThreadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double ProcessNewResults(TReference& aReference, int aHeld, bool& aOk, double& aFaultsPerResult) {
    const TSearchPtr search = SearchHolding(aReference, nullptr, aHeld);
    const std::vector<TAd> ads = MakeAds(aHeld, kNewResults);
    const long faults = ThreadPageFaults();
    const TStopwatch watch;
    int added = 0;
    for (const TAd& ad : ads) {
        added += Report(*search, ad) == pprAdded ? 1 : 0;
    }
    const double ms = watch.Ms();
    aFaultsPerResult = double(ThreadPageFaults() - faults) / kNewResults;
    aOk = aOk && added == kNewResults;
    return ms;
}

// The plain side: a hash by link of shared records holding the same texts, as large as the search.
struct TPlainRecord {
    TAd Ad;
};
double PlainNewRecords(int aHeld) {
    QHash<QString, std::shared_ptr<TPlainRecord>> records;
    std::vector<std::shared_ptr<TPlainRecord>> order;
    for (int i = 0; i < aHeld; ++i) {
        auto record = std::make_shared<TPlainRecord>(TPlainRecord{MakeAd(i)});
        records.insert(record->Ad.Link, record);
        order.push_back(std::move(record));
    }
    const std::vector<TAd> ads = MakeAds(aHeld, kNewResults);
    const TStopwatch watch;
    for (const TAd& ad : ads) {
        if (!records.contains(ad.Link)) {
            auto record = std::make_shared<TPlainRecord>(TPlainRecord{ad});
            records.insert(ad.Link, record);
            order.push_back(std::move(record));
        }
    }
    const double ms = watch.Ms();
    benchmark::DoNotOptimize(order.size());
    return ms;
}

void BM_ProcessResultGrowth(benchmark::State& aState) {
    TReference reference;
    const int sizes[] = {1000, 100000, 1000000};
    TRatioReport report;
    report.Define("process_100k", "the same 10,000 new results into the same search holding 1,000");
    report.Define("process_1m", "the same 10,000 new results into the same search holding 1,000");
    report.Define("plain_hash_100k", "(a guide) a plain hash of shared records holding 1,000");
    report.Define("plain_hash_1m", "(a guide) a plain hash of shared records holding 1,000");
    bool ok = true;
    std::vector<double> faults[3];
    for (auto _ : aState) {
        double product[3] = {};
        double plain[3] = {};
        for (int i = 0; i < 3; ++i) {
            double faultsPerResult = 0;
            product[i] = ProcessNewResults(reference, sizes[i], ok, faultsPerResult);
            faults[i].push_back(faultsPerResult);
            plain[i] = PlainNewRecords(sizes[i]);
        }
        aState.SetIterationTime((product[0] + product[1] + product[2]) / 1000.0);
        report.Add("process_100k", product[1], product[0]);
        report.Add("process_1m", product[2], product[0]);
        report.Add("plain_hash_100k", plain[1], plain[0]);
        report.Add("plain_hash_1m", plain[2], plain[0]);
    }
    if (!ok) {
        aState.SkipWithError("Not every new result was added.");
        return;
    }
    report.Report(aState);
    std::printf("page faults per new result (median): %.3f at 1,000, %.3f at 100,000, %.3f at 1,000,000\n",
                TRatioReport::Median(faults[0]), TRatioReport::Median(faults[1]),
                TRatioReport::Median(faults[2]));
}
BENCHMARK(BM_ProcessResultGrowth)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBenchRepetitions);

// The same figure with nothing else between the two sides: each round builds a fresh search of
// 1,000 and one of 1,000,000 (which goes first changes every round) and times the same 10,000 new
// results into each; the searches are gone before the next round.
void BM_ProcessResultFresh1m(benchmark::State& aState) {
    TReference reference;
    TRatioReport report;
    report.Define("process_1m_fresh",
                  "the same 10,000 new results into a fresh search holding 1,000, in the same round");
    bool ok = true;
    int round = 0;
    std::vector<double> faults[2];
    for (auto _ : aState) {
        double ms[2] = {};
        double faultsPerResult[2] = {};
        const bool smallFirst = round++ % 2 == 0;
        for (const int side : {smallFirst ? 0 : 1, smallFirst ? 1 : 0}) {
            ms[side] = ProcessNewResults(reference, side == 0 ? 1000 : 1000000, ok, faultsPerResult[side]);
        }
        faults[0].push_back(faultsPerResult[0]);
        faults[1].push_back(faultsPerResult[1]);
        aState.SetIterationTime((ms[0] + ms[1]) / 1000.0);
        report.Add("process_1m_fresh", ms[1], ms[0]);
    }
    if (!ok) {
        aState.SkipWithError("Not every new result was added.");
        return;
    }
    report.Report(aState);
    std::printf("page faults per new result (median): %.3f at 1,000, %.3f at 1,000,000\n",
                TRatioReport::Median(faults[0]), TRatioReport::Median(faults[1]));
}
BENCHMARK(BM_ProcessResultFresh1m)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBenchRepetitions);

// ---- DeleteResult as the search grows

enum class TDeleteCalls { OneByOne, InOneCall };

// Microseconds per delete of aDeletes results spread over a search holding aHeld, over aSearches
// such searches (one search of 1,000 results deletes too quickly to be timed steadily).
double MicrosecondsPerDelete(TReference& aReference, int aHeld, int aDeletes, int aSearches,
                             TDeleteCalls aCalls, double& aFaultsPerDelete) {
    double ms = 0;
    long faults = 0;
    for (int s = 0; s < aSearches; ++s) {
        const TSearchPtr search = SearchHolding(aReference, nullptr, aHeld);
        const std::vector<IEntryPtr> results = search->SearchResults();
        std::vector<IEntryPtr> doomed;
        const int step = aHeld / aDeletes;
        for (int i = 0; i < aDeletes; ++i) {
            doomed.push_back(results[std::size_t(i * step)]);
        }
        const long faultsBefore = ThreadPageFaults();
        const TStopwatch watch;
        if (aCalls == TDeleteCalls::InOneCall) {
            search->DeleteResults(doomed, true);
        } else {
            for (const IEntryPtr& entry : doomed) {
                search->DeleteResult(entry, true);
            }
        }
        ms += watch.Ms();
        faults += ThreadPageFaults() - faultsBefore;
    }
    aFaultsPerDelete = double(faults) / (double(aDeletes) * aSearches);
    return ms * 1000.0 / (double(aDeletes) * aSearches);
}

void BM_DeleteResultGrowth(benchmark::State& aState) {
    TReference reference;
    TRatioReport report;
    report.Define("delete_100k",
                  "the same deletes per result from searches of the same kind holding 1,000 "
                  "(a time per delete; half of each search's results, over 20 searches)",
                  "us");
    report.Define("delete_100k_in_one_call",
                  "the same, each search's deletes in one DeleteResults call on both sides", "us");
    std::vector<double> faults[2];
    for (auto _ : aState) {
        double faultsPerDelete[2] = {};
        double ignored = 0;
        const double a =
            MicrosecondsPerDelete(reference, 1000, 500, 20, TDeleteCalls::OneByOne, faultsPerDelete[0]);
        const double b =
            MicrosecondsPerDelete(reference, 100000, 10000, 1, TDeleteCalls::OneByOne, faultsPerDelete[1]);
        const double c = MicrosecondsPerDelete(reference, 1000, 500, 20, TDeleteCalls::InOneCall, ignored);
        const double d = MicrosecondsPerDelete(reference, 100000, 10000, 1, TDeleteCalls::InOneCall, ignored);
        faults[0].push_back(faultsPerDelete[0]);
        faults[1].push_back(faultsPerDelete[1]);
        aState.SetIterationTime(((a + c) * 500 * 20 + (b + d) * 10000) / 1e6);
        report.Add("delete_100k", b, a);
        report.Add("delete_100k_in_one_call", d, c);
    }
    report.Report(aState);
    std::printf("page faults per delete one by one (median): %.4f at 1,000, %.4f at 100,000\n",
                TRatioReport::Median(faults[0]), TRatioReport::Median(faults[1]));
}
BENCHMARK(BM_DeleteResultGrowth)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBenchRepetitions);

// One side of the one-call delete alone (argument: the results held), for counting the cache lines a
// delete touches with valgrind's cache simulation (this machine's processor counters are not
// available), e.g.
//     valgrind --tool=callgrind --cache-sim=yes --collect-atstart=no
//         --toggle-collect='TSearch::DeleteResults*' bench_Search
//         --benchmark_filter=DeleteInOneCallSide/100000
// (one command line)
// The time it prints is a single run's, not a figure of the table.
void BM_DeleteInOneCallSide(benchmark::State& aState) {
    TReference reference;
    const int held = static_cast<int>(aState.range(0));
    const int searches = held >= 100000 ? 1 : 20;
    const int deletes = held >= 100000 ? 10000 : held / 2;
    double us = 0;
    for (auto _ : aState) {
        double faults = 0;
        us = MicrosecondsPerDelete(reference, held, deletes, searches, TDeleteCalls::InOneCall, faults);
        aState.SetIterationTime(us * deletes * searches / 1e6);
    }
    aState.counters["us_per_delete"] = us;
    aState.counters["deletes"] = double(deletes) * searches;
}
BENCHMARK(BM_DeleteInOneCallSide)->Arg(1000)->Arg(100000)->UseManualTime()->Iterations(1);

// ---- Memory per held result

void BM_MemoryPerResult100k(benchmark::State& aState) {
    constexpr int kHeld = 100000;
    TReference reference;
    double bytesPerResult = 0;
    double textPerResult = 0;
    for (auto _ : aState) {
        malloc_trim(0);
        // Room the entry pool held free before (left by the benches before this one) counts when
        // the search takes it, and room it holds free afterwards does not.
        const auto before = double(mallinfo2().uordblks) - double(TEntryBlockPool::AllFreeBytes());
        TSearchPtr search = SearchHolding(reference, nullptr, kHeld);
        const auto after = double(mallinfo2().uordblks) - double(TEntryBlockPool::AllFreeBytes());
        if (search->ResultsCount() != kHeld) {
            aState.SkipWithError("Not every result was added.");
            return;
        }
        qint64 text = 0;
        for (int i = 0; i < kHeld; ++i) {
            text += MakeAd(i).TextBytes();
        }
        bytesPerResult = (after - before) / kHeld;
        textPerResult = double(text) / kHeld;
        aState.SetIterationTime(1e-3);
    }
    aState.counters["bytes_per_result"] = bytesPerResult;
    aState.counters["text_bytes_per_result"] = textPerResult;
    aState.counters["ratio_to_text"] = bytesPerResult / textPerResult;
}
BENCHMARK(BM_MemoryPerResult100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Saving, re-saving and loading

constexpr int kSavedResults = 100000;

// A copy of the template store in aDir, or an empty name.
QString StoreCopy(const QTemporaryDir& aDir, const QString& aName) {
    const QString file = aDir.filePath(aName);
    if (!QFile::copy(QStringLiteral(QV_BUILD_DIR "/data/object_storage.cur"), file)) {
        return {};
    }
    QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOwner);
    return file;
}

// One row as the plain side writes it and reads it back: the values a result holds.
struct TPlainRow {
    qint64 Site = 0;
    QString SearchUrl, Date, Name, Price, Location, Category, Link, HasImage, Visited, New;
    qint64 LocationID = 0;
    QString Description, Replied, ImageUrl;
    QByteArray OriginalImage, ResizedImage;
    QString Props;
};

// Wall and CPU milliseconds of a plain first insert of aRows: one transaction, one prepared insert.
struct TTimes {
    double Wall = 0;
    double Cpu = 0;
};
TTimes Times(const TStopwatch& aWatch) {
    return {aWatch.WallMs(), aWatch.CpuMs()};
}

// One row as the plain insert binds it: the same values as UTF-8 bytes, made before the clock.
struct TPlainUtf8Row {
    qint64 Site = 0;
    std::string SearchUrl, Date, Name, Price, Location, Category, Link, HasImage, Visited, New;
    qint64 LocationID = 0;
    std::string Description, Replied, ImageUrl, Props;
};

std::string Utf8(const QString& aText) {
    return aText.toStdString();
}

TPlainUtf8Row Utf8Row(const TPlainRow& aRow) {
    return {aRow.Site,
            Utf8(aRow.SearchUrl),
            Utf8(aRow.Date),
            Utf8(aRow.Name),
            Utf8(aRow.Price),
            Utf8(aRow.Location),
            Utf8(aRow.Category),
            Utf8(aRow.Link),
            Utf8(aRow.HasImage),
            Utf8(aRow.Visited),
            Utf8(aRow.New),
            aRow.LocationID,
            Utf8(aRow.Description),
            Utf8(aRow.Replied),
            Utf8(aRow.ImageUrl),
            Utf8(aRow.Props)};
}

// The plain first insert of aRows with the plain SQLite API: one transaction, one prepared insert,
// texts bound without a copy, the two pictures as zero-length blobs. aDb is a connection of the
// plain side's own (serialized, as SQLite opens one by default here). A failed step clears aOk.
TTimes PlainInsert(sqlite3* aDb, const std::vector<TPlainUtf8Row>& aRows, bool& aOk) {
    static const char* const kInsert =
        "insert into entries (search_id, type, site, search_url, date_str, name, price, location, category, "
        "link, has_image, visited, new, location_id, description, replied, image_url, original_image, "
        "resized_image, props) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
        "?16, ?17, ?18, ?19, ?20)";
    const auto text = [](sqlite3_stmt* aStatement, int aIndex, const std::string& aValue) {
        sqlite3_bind_text(aStatement, aIndex, aValue.data(), int(aValue.size()), SQLITE_STATIC);
    };
    const std::string type = "search_result";
    const TStopwatch watch;
    sqlite3_exec(aDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(aDb, kInsert, -1, &insert, nullptr);
    for (const TPlainUtf8Row& row : aRows) {
        sqlite3_bind_int64(insert, 1, 1);
        text(insert, 2, type);
        sqlite3_bind_int64(insert, 3, row.Site);
        text(insert, 4, row.SearchUrl);
        text(insert, 5, row.Date);
        text(insert, 6, row.Name);
        text(insert, 7, row.Price);
        text(insert, 8, row.Location);
        text(insert, 9, row.Category);
        text(insert, 10, row.Link);
        text(insert, 11, row.HasImage);
        text(insert, 12, row.Visited);
        text(insert, 13, row.New);
        sqlite3_bind_int64(insert, 14, row.LocationID);
        text(insert, 15, row.Description);
        text(insert, 16, row.Replied);
        text(insert, 17, row.ImageUrl);
        sqlite3_bind_zeroblob(insert, 18, 0);
        sqlite3_bind_zeroblob(insert, 19, 0);
        text(insert, 20, row.Props);
        aOk = sqlite3_step(insert) == SQLITE_DONE && aOk;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    aOk = sqlite3_exec(aDb, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && aOk;
    return Times(watch);
}

TTimes PlainSelect(TSQLiteDatabase& aDb, std::vector<TPlainRow>& aKept) {
    const TStopwatch watch;
    aKept.clear();
    TSQLiteStatement select = aDb.Prepare(QStringLiteral(
        "select site, search_url, date_str, name, price, location, category, link, has_image, visited, new, "
        "location_id, description, replied, image_url, original_image, resized_image, props from entries "
        "where search_id = ?1 and type = 'search_result' order by rowid"));
    select.BindInt(1, 1);
    while (select.Step()) {
        TPlainRow row;
        row.Site = select.ColumnInt(0);
        row.SearchUrl = select.ColumnText(1);
        row.Date = select.ColumnText(2);
        row.Name = select.ColumnText(3);
        row.Price = select.ColumnText(4);
        row.Location = select.ColumnText(5);
        row.Category = select.ColumnText(6);
        row.Link = select.ColumnText(7);
        row.HasImage = select.ColumnText(8);
        row.Visited = select.ColumnText(9);
        row.New = select.ColumnText(10);
        row.LocationID = select.ColumnInt(11);
        row.Description = select.ColumnText(12);
        row.Replied = select.ColumnText(13);
        row.ImageUrl = select.ColumnText(14);
        row.OriginalImage = select.ColumnBlob(15);
        row.ResizedImage = select.ColumnBlob(16);
        row.Props = select.ColumnText(17);
        aKept.push_back(std::move(row));
    }
    return Times(watch);
}

void BM_SaveResaveLoad100kResults(benchmark::State& aState) {
    TReference reference;
    TRatioReport report;
    const std::string insertBaseline =
        "the plain SQLite API on a fresh copy of the template store, a connection of its own: one "
        "transaction, one prepared insert of the same rows, UTF-8 values made before the clock and bound "
        "without a copy, zero-length blobs";
    report.Define("save", insertBaseline + " (wall time)");
    report.Define("save_cpu", insertBaseline + " (CPU time)");
    report.Define("resave", "the same plain first insert, on a second fresh copy (wall time)");
    report.Define("resave_cpu", "the same plain first insert, on a second fresh copy (CPU time)");
    report.Define("load",
                  "one prepared select of the same rows into plain structs that are kept (wall time)");
    report.Define("load_cpu",
                  "one prepared select of the same rows into plain structs that are kept (CPU time)");
    int repetition = 0;
    for (auto _ : aState) {
        QTemporaryDir dir;
        const QString productFile = StoreCopy(dir, QStringLiteral("product.cur"));
        const QString plainFile = StoreCopy(dir, QStringLiteral("plain.cur"));
        const QString plainFile2 = StoreCopy(dir, QStringLiteral("plain2.cur"));
        if (productFile.isEmpty() || plainFile.isEmpty() || plainFile2.isEmpty()) {
            aState.SkipWithError("The template store is missing; build the target qv_template_store.");
            return;
        }
        TObjectsStorage storage(productFile);
        // The plain side's connections, opened as the product's is, before the clock.
        TObjectsStorage plainStorage(plainFile);
        TObjectsStorage plainStorage2(plainFile2);
        TSearchPtr search = SearchHolding(reference, &storage, kSavedResults);
        if (search->ResultsCount() != kSavedResults) {
            aState.SkipWithError("Not every result was added.");
            return;
        }
        // The plain rows hold the values the product writes, made before any clock starts.
        std::vector<TPlainUtf8Row> rows;
        rows.reserve(kSavedResults);
        for (const IEntryPtr& entry : search->SearchResults()) {
            rows.push_back(Utf8Row(
                {entry->GetFromSite(), entry->GetSearchUrl(), entry->GetDate(), entry->GetName(),
                 QString::number(entry->GetPrice()), entry->GetLocationString(), entry->GetCategoryString(),
                 entry->GetLink(), entry->GetHasImage() ? QStringLiteral("-1") : QStringLiteral("0"),
                 QStringLiteral("0"), QStringLiteral("-1"), entry->GetLocationID(), entry->GetDescription(),
                 QStringLiteral("0"), entry->GetImageUrl(), QByteArray(), QByteArray(),
                 QStringLiteral("contact=@empty@\r\nphone_number=@empty@\r\n")}));
        }

        // The sides take turns, and which of them goes first changes every repetition: the
        // product's save and the plain insert, the product's re-save and a second plain insert.
        const bool productFirst = repetition++ % 2 == 0;
        bool ok = true;
        TTimes save;
        TTimes plainInsert;
        const auto productSave = [&] {
            const TStopwatch watch;
            search->SaveToDB();
            save = Times(watch);
        };
        if (productFirst) {
            productSave();
            plainInsert = PlainInsert(plainStorage.SQLLiteDB().Handle(), rows, ok);
        } else {
            plainInsert = PlainInsert(plainStorage.SQLLiteDB().Handle(), rows, ok);
            productSave();
        }

        TStopwatch watch;
        search->SaveToDB();
        const TTimes resave = Times(watch);
        const TTimes plainInsert2 = PlainInsert(plainStorage2.SQLLiteDB().Handle(), rows, ok);
        if (!ok) {
            aState.SkipWithError("The plain insert failed.");
            return;
        }

        watch = TStopwatch();
        const TSearchPtr loaded = TSearch::Create(Services(reference, &storage), search->ID());
        const TTimes load = Times(watch);
        std::vector<TPlainRow> kept;
        const TTimes plainSelect = PlainSelect(plainStorage.SQLLiteDB(), kept);
        if (loaded->ResultsCount() != kSavedResults || kept.size() != std::size_t(kSavedResults)) {
            aState.SkipWithError("Not every result was loaded.");
            return;
        }
        aState.SetIterationTime((save.Wall + resave.Wall + load.Wall) / 1000.0);
        report.Add("save", save.Wall, plainInsert.Wall);
        report.Add("save_cpu", save.Cpu, plainInsert.Cpu);
        report.Add("resave", resave.Wall, plainInsert2.Wall);
        report.Add("resave_cpu", resave.Cpu, plainInsert2.Cpu);
        report.Add("load", load.Wall, plainSelect.Wall);
        report.Add("load_cpu", load.Cpu, plainSelect.Cpu);
    }
    report.Report(aState);
}
BENCHMARK(BM_SaveResaveLoad100kResults)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBenchRepetitions);

// Loading a small search: what a search costs beside its rows (its properties, places, site
// searches, filter and options) weighs most here. Each side loads the same search kLoadRounds times
// per repetition, so a figure is not a single run of a few milliseconds.
constexpr int kSmallSearchResults = 1000;
constexpr int kLoadRounds = 20;

void BM_LoadSmallSearch(benchmark::State& aState) {
    TReference reference;
    TRatioReport report;
    report.Define("load_1k",
                  "one prepared select of the same rows into plain structs that are kept (wall time)");
    report.Define("load_1k_cpu",
                  "one prepared select of the same rows into plain structs that are kept (CPU time)");
    QTemporaryDir dir;
    const QString productFile = StoreCopy(dir, QStringLiteral("product.cur"));
    if (productFile.isEmpty()) {
        aState.SkipWithError("The template store is missing; build the target qv_template_store.");
        return;
    }
    TObjectsStorage storage(productFile);
    TSearchPtr search = SearchHolding(reference, &storage, kSmallSearchResults);
    search->SaveToDB();
    const qint32 id = search->ID();
    // The plain side reads the same rows from a copy of the file, under the search id it selects.
    const QString plainFile = dir.filePath(QStringLiteral("plain.cur"));
    if (!QFile::copy(productFile, plainFile)) {
        aState.SkipWithError("The store could not be copied.");
        return;
    }
    TObjectsStorage plainStorage(plainFile);
    plainStorage.SQLLiteDB().ExecSQL(QStringLiteral("update entries set search_id = 1"));
    for (auto _ : aState) {
        TStopwatch watch;
        int loadedResults = 0;
        for (int round = 0; round < kLoadRounds; ++round) {
            loadedResults += TSearch::Create(Services(reference, &storage), id)->ResultsCount();
        }
        const TTimes load = Times(watch);
        std::size_t keptRows = 0;
        watch = TStopwatch();
        for (int round = 0; round < kLoadRounds; ++round) {
            std::vector<TPlainRow> kept;
            PlainSelect(plainStorage.SQLLiteDB(), kept);
            keptRows += kept.size();
        }
        const TTimes plainSelect = Times(watch);
        if (loadedResults != kLoadRounds * kSmallSearchResults ||
            keptRows != std::size_t(kLoadRounds) * kSmallSearchResults) {
            aState.SkipWithError("Not every result was loaded.");
            return;
        }
        aState.SetIterationTime(load.Wall / 1000.0);
        report.Add("load_1k", load.Wall, plainSelect.Wall);
        report.Add("load_1k_cpu", load.Cpu, plainSelect.Cpu);
    }
    report.Report(aState);
}
BENCHMARK(BM_LoadSmallSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kBenchRepetitions);

} // namespace

BENCHMARK_MAIN();
