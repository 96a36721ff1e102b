// The result filter over 100,000 entries: Execute with two kept queries, and TryAddEntry one entry
// at a time (a run filling an empty list, and a run adding at the top of a full one), each beside a
// plain loop that makes the same state and string tests over the same data into a plain vector.
#include "uFilter.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

// The size of the shared data set: every bench reads all of it, and the third bench also takes its
// first kTopInserts entries as arrivals, so kTopInserts must stay at or below this.
constexpr int kEntries = 100000;
constexpr int kTopInserts = 1000;

// The fields the two queries and the state tests read, as plain values.
struct TPlainEntry {
    QString name;
    QString location;
    // These two flags take the same i % 3 and i % 7 tests that are set on the matching entry, so
    // the plain state test sees what the filter sees.
    bool isNew;
    bool visited;
};

// The two vectors are filled in step, so index i of entries and index i of plain describe the same
// listing; the third bench relies on that pairing.
struct TData {
    std::vector<IEntryPtr> entries;
    std::vector<TPlainEntry> plain;
};

// The data is built once, on the first call, as a function-local static whose initialisation the
// language makes thread-safe. All three benches share it, so building 100,000 entries never falls
// inside a clock.
const TData& Data() {
    static const TData data = [] {
        static const char* const kMakes[] = {"Honda Civic", "Toyota Camry", "Ford F-150", "Honda Accord",
                                             "Subaru Outback"};
        static const char* const kPlaces[] = {"Boston - Back Bay", "New York City - Brooklyn",
                                              "San Francisco - SOMA", "Chicago - Loop"};
        TData result;
        result.entries.reserve(kEntries);
        result.plain.reserve(kEntries);
        // Worked case for i = 3: kMakes[3], year 2003, price 500 + 3 * 100 = 800, kPlaces[3], new
        // (3 % 3 == 0) and not visited (3 % 7 != 0).
        for (int i = 0; i < kEntries; ++i) {
            TParsedEntry parsed;
            parsed.Site = static_cast<TSiteSearchEnum>(i % kSiteCount);
            parsed.Date = QStringLiteral("Dec %1").arg(i % 28 + 1);
            parsed.Name = QStringLiteral("%1 %2 LX, one owner, clean title #%3")
                              .arg(2000 + i % 20)
                              .arg(QString::fromLatin1(kMakes[i % 5]))
                              .arg(i);
            // The offset lies past the range of a 32-bit int, hence the long long literal; adding
            // i keeps every link distinct.
            parsed.Link = QStringLiteral("http://sfbay.craigslist.org/sfc/cto/%1.html").arg(4800000000LL + i);
            parsed.Price = 500 + (i % 97) * 100;
            parsed.LocationString = QString::fromLatin1(kPlaces[i % 4]);
            parsed.CategoryString = QStringLiteral("cars & trucks - by owner");
            // Each entry is made with an empty weak pointer, so it has no owning search.
            auto entry = std::make_shared<TEntry>(std::weak_ptr<TSearch>(), parsed);
            entry->SetNew(i % 3 == 0);
            entry->SetVisited(i % 7 == 0);
            result.plain.push_back({parsed.Name, parsed.LocationString, i % 3 == 0, i % 7 == 0});
            result.entries.push_back(std::move(entry));
        }
        return result;
    }();
    return data;
}

// Old entries hidden; caption must hold "honda", location must not hold "boston".
void SetUpFilter(TFilter& aFilter) {
    // PlainPasses writes this setting out as hiddenAsOld: an entry that is neither visited nor
    // new.
    aFilter.SetShowOldResults(false);
    // Each query is filled through TempQuery and then posted before the next TempQuery call; the
    // order is fill, then post, one query at a time.
    TFilterQuery& caption = aFilter.TempQuery();
    caption.SetFilterBy(fbCaption);
    caption.SetText(QStringLiteral("Honda"));
    aFilter.PostTempQuery(true);
    TFilterQuery& location = aFilter.TempQuery();
    location.SetFilterBy(fbLocation);
    location.SetText(QStringLiteral("Boston"));
    // With the test turned around, an entry fails when its location holds the text, which is why
    // failsQuery in PlainPasses tests the location without negation.
    location.SetIsNOT(true);
    aFilter.PostTempQuery(true);
}

// The same tests the filter makes for these settings, written out: the state test and both
// queries for every entry, since the filter counts each reason an entry has.
bool PlainPasses(const TPlainEntry& aEntry, const QString& aCaption, const QString& aLocation, int& aOld,
                 int& aQuery) {
    // Worked case: i = 1 is neither new (1 % 3) nor visited (1 % 7), so it is hidden as old, while
    // i = 0 is both and stays shown.
    const bool hiddenAsOld = !aEntry.visited && !aEntry.isNew;
    // Only the field is lower-cased here, so the caller must pass lower-case texts for the match
    // to ignore case.
    const bool failsQuery =
        !aEntry.name.toLower().contains(aCaption) || aEntry.location.toLower().contains(aLocation);
    aOld += hiddenAsOld ? 1 : 0;
    aQuery += failsQuery ? 1 : 0;
    return !hiddenAsOld && !failsQuery;
}

// One ratio per bench: the filter beside the plain loop.
TRatioReport FilterReport() {
    TRatioReport report;
    report.Define(
        "filter",
        "a plain loop making the same state and string tests over the same data into a plain vector");
    return report;
}

// Each repetition builds and sets up a fresh filter outside the stopwatch, so only Execute is
// timed against the plain loop.
void BM_FilterExecute100k(benchmark::State& state) {
    const TData& data = Data();
    TRatioReport report = FilterReport();
    std::size_t visible = 0;
    for (auto _ : state) {
        TFilter filter;
        SetUpFilter(filter);
        // The default kind is this thread's CPU time, which suits work that waits on nothing.
        TStopwatch watch;
        filter.Execute(data.entries);
        const double filterMs = watch.Ms();
        visible = static_cast<std::size_t>(filter.ResultsCount());

        // Assigning a new stopwatch restarts the clock for the plain side.
        watch = TStopwatch();
        std::vector<const TPlainEntry*> plainVisible;
        plainVisible.reserve(data.plain.size());
        const QString caption = QStringLiteral("honda");
        const QString location = QStringLiteral("boston");
        int old = 0;
        int query = 0;
        for (const TPlainEntry& entry : data.plain) {
            if (PlainPasses(entry, caption, location, old, query)) {
                plainVisible.push_back(&entry);
            }
        }
        report.Add("filter", filterMs, watch.Ms());
        benchmark::DoNotOptimize(plainVisible.data());
        // The bench compares the visible count and both discard counts, so a ratio is reported
        // only when both sides did the same work; on a mismatch it stops without a report.
        if (plainVisible.size() != visible || old != filter.DiscardedResultsOld() ||
            query != filter.DiscardedResultsQueries()) {
            state.SkipWithError("The filter and the plain loop disagree.");
            return;
        }
    }
    report.Report(state);
    // This holds the count from the last repetition; the check above makes it equal to every
    // earlier repetition's count.
    state.counters["visible"] = static_cast<double>(visible);
}

void BM_FilterTryAddEntryFillingAList(benchmark::State& state) {
    const TData& data = Data();
    TRatioReport report = FilterReport();
    for (auto _ : state) {
        TFilter filter;
        SetUpFilter(filter);
        TStopwatch watch;
        int insertAt = 0;
        for (const IEntryPtr& entry : data.entries) {
            // As a run does: each new result goes below the ones it added before.
            insertAt = std::min(insertAt, filter.ResultsCount());
            filter.TryAddEntry(entry, insertAt++);
        }
        const double filterMs = watch.Ms();

        watch = TStopwatch();
        std::vector<const TPlainEntry*> plainVisible;
        const QString caption = QStringLiteral("honda");
        const QString location = QStringLiteral("boston");
        int old = 0;
        int query = 0;
        std::size_t plainAt = 0;
        for (const TPlainEntry& entry : data.plain) {
            if (PlainPasses(entry, caption, location, old, query)) {
                // This clamp mirrors insertAt step for step, so both sides build the same order.
                plainAt = std::min(plainAt, plainVisible.size());
                plainVisible.insert(plainVisible.begin() + static_cast<std::ptrdiff_t>(plainAt++), &entry);
            }
        }
        report.Add("filter", filterMs, watch.Ms());
        benchmark::DoNotOptimize(plainVisible.data());
        if (static_cast<int>(plainVisible.size()) != filter.ResultsCount()) {
            state.SkipWithError("The filter and the plain loop disagree.");
            return;
        }
    }
    report.Report(state);
}

void BM_FilterTryAddEntryAtTheTopOf100k(benchmark::State& state) {
    const TData& data = Data();
    // A visible list of 100,000 (nothing hidden), then a run adds results at its top one by one.
    std::vector<IEntryPtr> arriving;
    std::vector<TPlainEntry> arrivingPlain;
    for (int i = 0; i < kTopInserts; ++i) {
        // The arrivals are the same shared pointers as the first kTopInserts entries, copied out
        // before any clock starts.
        arriving.push_back(data.entries[static_cast<std::size_t>(i)]);
        arrivingPlain.push_back(data.plain[static_cast<std::size_t>(i)]);
    }
    TRatioReport report = FilterReport();
    for (auto _ : state) {
        state.PauseTiming();
        TFilter filter;
        // Execute runs before SetUpFilter, so the list holds all 100,000 entries. The plain side
        // starts from all 100,000 and tests only the arrivals.
        filter.Execute(data.entries);
        SetUpFilter(filter);
        std::vector<const TPlainEntry*> plainVisible;
        for (const TPlainEntry& entry : data.plain) {
            plainVisible.push_back(&entry);
        }
        state.ResumeTiming();

        TStopwatch watch;
        // No clamp is needed here, because insertAt reaches at most 1,000 while the list never
        // holds fewer than 100,000.
        int insertAt = 0;
        for (const IEntryPtr& entry : arriving) {
            filter.TryAddEntry(entry, insertAt++);
        }
        const double filterMs = watch.Ms();

        watch = TStopwatch();
        const QString caption = QStringLiteral("honda");
        const QString location = QStringLiteral("boston");
        int old = 0;
        int query = 0;
        std::ptrdiff_t plainAt = 0;
        for (const TPlainEntry& entry : arrivingPlain) {
            if (PlainPasses(entry, caption, location, old, query)) {
                // Each passing arrival goes in at plainAt, so the arrivals keep their order at the
                // top, and every insert shifts the pointers below it.
                plainVisible.insert(plainVisible.begin() + plainAt++, &entry);
            }
        }
        report.Add("filter", filterMs, watch.Ms());
        benchmark::DoNotOptimize(plainVisible.data());
        if (static_cast<int>(plainVisible.size()) != filter.ResultsCount()) {
            state.SkipWithError("The filter and the plain loop disagree.");
            return;
        }
    }
    report.Report(state);
}

} // namespace

// A fixed iteration count gives each bench exactly kBenchRepetitions ratio samples for the median
// and range.
BENCHMARK(BM_FilterExecute100k)->Unit(benchmark::kMillisecond)->Iterations(kBenchRepetitions);
BENCHMARK(BM_FilterTryAddEntryFillingAList)->Unit(benchmark::kMillisecond)->Iterations(kBenchRepetitions);
BENCHMARK(BM_FilterTryAddEntryAtTheTopOf100k)->Unit(benchmark::kMillisecond)->Iterations(kBenchRepetitions);
BENCHMARK_MAIN();
