// Loading the ZIP code table the program installs (every US ZIP code, about 42,000 lines) beside a
// plain read, decode and line split of the same file in the same run, the floor that loading cannot
// go below, with the ratio; and the prefix look-ups the location box makes while typing.
#include "uZipCodes.h"

#include "BenchSupport.h"
#include <QFile>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

const QString kZipFile = QStringLiteral(QV_BUILD_DIR "/data/ZIPCodes.cur");

bool ZipFileIsThere(benchmark::State& aState) {
    if (!QFile::exists(kZipFile)) {
        aState.SkipWithError("The installed ZIP table is missing; build the target qv_reference_files.");
        return false;
    }
    return true;
}

// What any reader of the file does at least: read it, decode it and cut it into lines.
qsizetype PlainReadAndSplit() {
    QFile file(kZipFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.size();
}

void BM_ZipTableLoadBesidePlainSplit(benchmark::State& state) {
    if (!ZipFileIsThere(state)) {
        return;
    }
    TRatioReport report;
    report.Define(
        "load",
        "read, decode and split the same file into lines (CPU time; the file sits in the page cache)");
    int count = 0;
    for (auto _ : state) {
        TStopwatch watch;
        {
            const TZIPCodes codes(kZipFile);
            count = codes.GetCount();
        }
        const double load = watch.Ms();

        watch = TStopwatch();
        const qsizetype lines = PlainReadAndSplit();
        const double plain = watch.Ms();
        if (lines != count) {
            state.SkipWithError("The table and the plain split disagree on the number of lines.");
            return;
        }
        state.SetIterationTime(load / 1000.0);
        report.Add("load", load, plain);
    }
    state.counters["zip_codes"] = count;
    report.Report(state);
}
BENCHMARK(BM_ZipTableLoadBesidePlainSplit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBenchRepetitions);

// 1,000 look-ups of typed prefixes of one to five digits, as the location box asks while typing.
void BM_PrefixLookUps(benchmark::State& state) {
    if (!ZipFileIsThere(state)) {
        return;
    }
    const TZIPCodes codes(kZipFile);
    QStringList prefixes;
    for (int i = 0; i < 1000; ++i) {
        const QString code =
            codes.ZipCodes()[static_cast<std::size_t>(i * 41) % codes.ZipCodes().size()].Code();
        prefixes << code.left(1 + i % 5);
    }
    std::size_t found = 0;
    for (auto _ : state) {
        for (const QString& prefix : prefixes) {
            found += codes.FindCodesStartingWith(prefix).size();
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * prefixes.size());
}
BENCHMARK(BM_PrefixLookUps)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Freed memory stays with the allocator for both sides: otherwise each side's first touch of
    // pages the other side gave back to the system (page faults, very dear in this machine's sandbox)
    // decides the figures instead of the work.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
