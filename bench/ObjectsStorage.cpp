// Saving and loading 100,000 object properties through the object store, each in one transaction,
// beside plain SQLite on a fresh copy of the template store of its own (one transaction, one
// prepared insert or select of the same rows), the names and values made before any clock, the two
// sides taking turns. The store waits on the disk, so wall time is the figure; CPU time is beside it.
#include "uObjectsStorage.h"

#include "BenchSupport.h"
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// 1,000 objects × 100 properties = 100,000 rows per side in each repetition.
constexpr int kObjects = 1000;
constexpr int kPropsPerObject = 100; // 100,000 properties in all
// Rows of the plain loop use object ids far from the store's own.
constexpr qint64 kPlainIdOffset = 1000000;

// Only 100 distinct names exist, and every object shares them.
QString PropName(int aIndex) {
    return QStringLiteral("prop_%1").arg(aIndex);
}
// Worked case: PropValue(3, 7) gives "value 7 of 3", so each object and property pair has its own
// value.
QString PropValue(int aObject, int aIndex) {
    return QStringLiteral("value %1 of %2").arg(aIndex).arg(aObject);
}

void BM_ObjectsStorageSaveLoad100k(benchmark::State& state) {
    TRatioReport report;
    const std::string insertBaseline =
        "plain SQLite on a fresh copy of the template store of its own: one transaction, "
        "one prepared insert of the same rows, values made before the clock";
    const std::string selectBaseline =
        "plain SQLite: one transaction, one prepared select of each of the same rows";
    report.Define("save", insertBaseline + " (wall time)");
    report.Define("save_cpu", insertBaseline + " (CPU time)");
    report.Define("load", selectBaseline + " (wall time)");
    report.Define("load_cpu", selectBaseline + " (CPU time)");
    // Names and values are built before the loop, so making strings stays outside both clocks;
    // values is laid out object by object.
    std::vector<QString> names;
    std::vector<QString> values;
    for (int p = 0; p < kPropsPerObject; ++p) {
        names.push_back(PropName(p));
    }
    for (int o = 0; o < kObjects; ++o) {
        for (int p = 0; p < kPropsPerObject; ++p) {
            values.push_back(PropValue(o, p));
        }
    }
    // value(o, p) reads index o * 100 + p; for example, value(2, 5) reads index 205.
    const auto value = [&values](int aObject, int aProp) -> const QString& {
        return values[static_cast<std::size_t>(aObject * kPropsPerObject + aProp)];
    };
    const auto name = [&names](int aProp) -> const QString& {
        return names[static_cast<std::size_t>(aProp)];
    };
    for (auto _ : state) {
        // A fresh folder per repetition means both stores start from the template each time, and
        // their files go when it leaves scope.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("object_storage.cur"));
        const QString plainFile = dir.filePath(QStringLiteral("plain.cur"));
        for (const QString& copy : {file, plainFile}) {
            if (!QFile::copy(QStringLiteral(QV_BUILD_DIR "/data/object_storage.cur"), copy)) {
                state.SkipWithError("The template store is missing; build the target qv_template_store.");
                return;
            }
            // QFile::copy carries the source's permissions over, so owner write is added in case
            // the template is not writable.
            QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner);
        }
        TObjectsStorage storage(file);
        TObjectsStorage plainStorage(plainFile);

        // The store: one transaction, every property through SetObjectProp.
        TStopwatch watch;
        // The ids are collected so that the load reads back exactly the objects this repetition
        // added.
        QList<qint32> ids;
        {
            TObjectsStorageTransaction transaction(storage);
            for (int o = 0; o < kObjects; ++o) {
                const qint32 id = storage.AddObject(QStringLiteral("item"), -1, QString(), true);
                ids << id;
                for (int p = 0; p < kPropsPerObject; ++p) {
                    storage.SetObjectProp(id, name(p), value(o, p));
                }
            }
            // The commit sits inside the clocked block, so its cost counts toward save.
            transaction.Commit();
        }
        const double save = watch.WallMs();
        const double saveCpu = watch.CpuMs();

        // The plain insert: one prepared insert on the same table of its own file.
        TSQLiteDatabase& db = plainStorage.SQLLiteDB();
        watch = TStopwatch();
        // Without an explicit transaction SQLite would commit each insert on its own; IMMEDIATE
        // takes the write lock at the start.
        db.ExecSQL(QStringLiteral("BEGIN IMMEDIATE"));
        {
            auto insert =
                db.Prepare(QStringLiteral("INSERT INTO props (object_id, name, value) VALUES (?1, ?2, ?3)"));
            for (int o = 0; o < kObjects; ++o) {
                for (int p = 0; p < kPropsPerObject; ++p) {
                    // Plain rows use ids from kPlainIdOffset upward, so they stay apart from any
                    // object rows that the template copy holds.
                    insert.BindInt(1, kPlainIdOffset + o).BindText(2, name(p)).BindText(3, value(o, p));
                    insert.Exec();
                }
            }
        }
        db.ExecSQL(QStringLiteral("COMMIT"));
        // Both times are read after COMMIT, so the plain side also pays for its commit.
        report.Add("save", save, watch.WallMs());
        report.Add("save_cpu", saveCpu, watch.CpuMs());

        watch = TStopwatch();
        qint64 loadedChars = 0;
        {
            TObjectsStorageTransaction transaction(storage);
            for (const qint32 id : ids) {
                for (int p = 0; p < kPropsPerObject; ++p) {
                    loadedChars += storage.GetObjectPropText(id, name(p), QString()).size();
                }
            }
            transaction.Commit();
        }
        const double load = watch.WallMs();
        const double loadCpu = watch.CpuMs();
        benchmark::DoNotOptimize(loadedChars);

        watch = TStopwatch();
        qint64 selectedChars = 0;
        // A deferred BEGIN is enough here, since this transaction only reads.
        db.ExecSQL(QStringLiteral("BEGIN"));
        {
            auto select = db.Prepare(
                QStringLiteral("SELECT value FROM props WHERE object_id = ?1 AND name = ?2 LIMIT 1"));
            for (int o = 0; o < kObjects; ++o) {
                for (int p = 0; p < kPropsPerObject; ++p) {
                    select.BindInt(1, kPlainIdOffset + o).BindText(2, name(p));
                    if (select.Step()) {
                        selectedChars += select.ColumnText(0).size();
                    }
                    // Reset readies the one prepared select for the next row's binds and step.
                    select.Reset();
                }
            }
        }
        db.ExecSQL(QStringLiteral("COMMIT"));
        report.Add("load", load, watch.WallMs());
        report.Add("load_cpu", loadCpu, watch.CpuMs());
        benchmark::DoNotOptimize(selectedChars);
        // Manual time is the store's save plus load, so the library's own time shows only the
        // product side.
        state.SetIterationTime((save + load) / 1000.0);
    }
    report.Report(state);
    state.counters["props"] = kObjects * kPropsPerObject;
}

BENCHMARK(BM_ObjectsStorageSaveLoad100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBenchRepetitions);

} // namespace

BENCHMARK_MAIN();
