// Saving and loading 100,000 object properties through the object store, each in one transaction,
// beside a plain prepared-statement loop doing the same rows on a file of its own, the two taking
// turns, with the ratios.
#include "uObjectsStorage.h"

#include "BenchSupport.h"
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int kObjects = 1000;
constexpr int kPropsPerObject = 100; // 100,000 properties in all
// Rows of the plain loop use object ids far from the store's own.
constexpr qint64 kPlainIdOffset = 1000000;

QString PropName(int aIndex) {
    return QStringLiteral("prop_%1").arg(aIndex);
}
QString PropValue(int aObject, int aIndex) {
    return QStringLiteral("value %1 of %2").arg(aIndex).arg(aObject);
}

void BM_ObjectsStorageSaveLoad100k(benchmark::State& state) {
    TSaveLoadBesidePlain timings;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("object_storage.cur"));
        const QString plainFile = dir.filePath(QStringLiteral("plain.cur"));
        for (const QString& copy : {file, plainFile}) {
            if (!QFile::copy(QStringLiteral(QV_BUILD_DIR "/data/object_storage.cur"), copy)) {
                state.SkipWithError("The template store is missing; build the target qv_template_store.");
                return;
            }
            QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner);
        }
        TObjectsStorage storage(file);
        TObjectsStorage plainStorage(plainFile);

        // The store: one transaction, every property through SetObjectProp.
        auto start = TBenchClock::now();
        QList<qint32> ids;
        {
            TObjectsStorageTransaction transaction(storage);
            for (int o = 0; o < kObjects; ++o) {
                const qint32 id = storage.AddObject(QStringLiteral("item"), -1, QString(), true);
                ids << id;
                for (int p = 0; p < kPropsPerObject; ++p) {
                    storage.SetObjectProp(id, PropName(p), PropValue(o, p));
                }
            }
            transaction.Commit();
        }
        const double save = MsSince(start);

        start = TBenchClock::now();
        qint64 loadedChars = 0;
        {
            TObjectsStorageTransaction transaction(storage);
            for (const qint32 id : ids) {
                for (int p = 0; p < kPropsPerObject; ++p) {
                    loadedChars += storage.GetObjectPropText(id, PropName(p), QString()).size();
                }
            }
            transaction.Commit();
        }
        const double load = MsSince(start);
        benchmark::DoNotOptimize(loadedChars);

        // The plain loop: one prepared insert and one prepared select on the same table of its own file.
        TSQLiteDatabase& db = plainStorage.SQLLiteDB();
        start = TBenchClock::now();
        db.ExecSQL(QStringLiteral("BEGIN IMMEDIATE"));
        {
            auto insert =
                db.Prepare(QStringLiteral("INSERT INTO props (object_id, name, value) VALUES (?1, ?2, ?3)"));
            for (int o = 0; o < kObjects; ++o) {
                for (int p = 0; p < kPropsPerObject; ++p) {
                    insert.BindInt(1, kPlainIdOffset + o)
                        .BindText(2, PropName(p))
                        .BindText(3, PropValue(o, p));
                    insert.Exec();
                }
            }
        }
        db.ExecSQL(QStringLiteral("COMMIT"));
        const double plainInsert = MsSince(start);

        start = TBenchClock::now();
        qint64 selectedChars = 0;
        db.ExecSQL(QStringLiteral("BEGIN"));
        {
            auto select = db.Prepare(
                QStringLiteral("SELECT value FROM props WHERE object_id = ?1 AND name = ?2 LIMIT 1"));
            for (int o = 0; o < kObjects; ++o) {
                for (int p = 0; p < kPropsPerObject; ++p) {
                    select.BindInt(1, kPlainIdOffset + o).BindText(2, PropName(p));
                    if (select.Step()) {
                        selectedChars += select.ColumnText(0).size();
                    }
                    select.Reset();
                }
            }
        }
        db.ExecSQL(QStringLiteral("COMMIT"));
        const double plainSelect = MsSince(start);
        benchmark::DoNotOptimize(selectedChars);

        timings.Add(state, save, load, plainInsert, plainSelect);
    }
    timings.Report(state, "store");
    state.counters["props"] = kObjects * kPropsPerObject;
}

BENCHMARK(BM_ObjectsStorageSaveLoad100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
