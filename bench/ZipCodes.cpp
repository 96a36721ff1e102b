// Loading the nationwide ZIP code table (about 42,000 lines) and answering prefix look-ups, beside a
// plain read-and-split of the same file as the floor that loading cannot go below.
#include "uFileUtils.h"
#include "uTextUtils.h"
#include "uZipCodes.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr int kLineCount = 42000;

// A table of the real file's shape: distinct five-digit codes spread over the whole range.
const QString& ZipFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("ZIPCodes.cur"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            qFatal("cannot write the ZIP table");
        }
        QByteArray text;
        for (int i = 0; i < kLineCount; ++i) {
            const QString code = QStringLiteral("%1").arg(501 + i * 2, 5, 10, QLatin1Char('0'));
            text += QStringLiteral("%1;%2;%3;-5;212;New York;NY;US;Town %4\r\n")
                        .arg(code)
                        .arg(25.0 + (i % 2400) / 100.0, 0, 'f', 4)
                        .arg(-70.0 - (i % 5000) / 100.0, 0, 'f', 4)
                        .arg(i)
                        .toUtf8();
        }
        out.write(text);
        return file;
    }();
    return path;
}

void LoadZipTable(benchmark::State& aState) {
    const QString& file = ZipFile();
    for (auto _ : aState) {
        const TZIPCodes codes(file);
        benchmark::DoNotOptimize(codes.GetCount());
    }
    aState.SetItemsProcessed(aState.iterations() * kLineCount);
}
BENCHMARK(LoadZipTable)->Unit(benchmark::kMillisecond);

void SplitZipFileIntoLines(benchmark::State& aState) {
    const QString& file = ZipFile();
    for (auto _ : aState) {
        const QStringList lines = SplitTextLines(LoadStringFromFile(file));
        benchmark::DoNotOptimize(lines.size());
    }
    aState.SetItemsProcessed(aState.iterations() * kLineCount);
}
BENCHMARK(SplitZipFileIntoLines)->Unit(benchmark::kMillisecond);

// 1,000 look-ups of typed prefixes of one to five digits, as the location box asks while typing.
void PrefixLookUps(benchmark::State& aState) {
    const TZIPCodes codes(ZipFile());
    QStringList prefixes;
    for (int i = 0; i < 1000; ++i) {
        const QString code =
            codes.ZipCodes()[static_cast<std::size_t>(i * 41) % codes.ZipCodes().size()].Code();
        prefixes << code.left(1 + i % 5);
    }
    std::size_t found = 0;
    for (auto _ : aState) {
        for (const QString& prefix : prefixes) {
            found += codes.FindCodesStartingWith(prefix).size();
        }
    }
    benchmark::DoNotOptimize(found);
    aState.SetItemsProcessed(aState.iterations() * prefixes.size());
}
BENCHMARK(PrefixLookUps)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
