// What the benchmarks share: a millisecond clock, and the report of a save and a load measured
// beside a plain prepared insert and select of the same rows (the ratios are the figures).
#pragma once

#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>

using TBenchClock = std::chrono::steady_clock;

inline double MsSince(TBenchClock::time_point aStart) {
    return std::chrono::duration<double, std::milli>(TBenchClock::now() - aStart).count();
}

struct TSaveLoadBesidePlain {
    double SaveMs = 0;
    double LoadMs = 0;
    double PlainInsertMs = 0;
    double PlainSelectMs = 0;

    // One iteration; the benchmark's own time is the save and the load.
    void Add(benchmark::State& aState, double aSave, double aLoad, double aPlainInsert, double aPlainSelect) {
        aState.SetIterationTime((aSave + aLoad) / 1000.0);
        SaveMs += aSave;
        LoadMs += aLoad;
        PlainInsertMs += aPlainInsert;
        PlainSelectMs += aPlainSelect;
    }

    // Counters "<aWhat>_save_ms", "<aWhat>_load_ms", the plain ones and the two ratios.
    void Report(benchmark::State& aState, const std::string& aWhat) const {
        const double n = double(aState.iterations());
        aState.counters[aWhat + "_save_ms"] = SaveMs / n;
        aState.counters[aWhat + "_load_ms"] = LoadMs / n;
        aState.counters["plain_insert_ms"] = PlainInsertMs / n;
        aState.counters["plain_select_ms"] = PlainSelectMs / n;
        aState.counters["save_ratio"] = PlainInsertMs > 0 ? SaveMs / PlainInsertMs : 0;
        aState.counters["load_ratio"] = PlainSelectMs > 0 ? LoadMs / PlainSelectMs : 0;
    }
};
