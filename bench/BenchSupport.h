// What the benchmarks share: clocks (the working thread's CPU time for work that waits on nothing,
// wall time for work that waits on a disk or a peer), and the report of ratios to a plain baseline.
//
// A shared, loaded machine moves a single figure a lot. So every bench runs at least
// kBenchRepetitions repetitions in which the product side and its baseline take turns, keeps the
// ratio of each repetition, and reports the median and the range of them; each ratio names its
// baseline in one line.
#pragma once

#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

using TBenchClock = std::chrono::steady_clock;

// Repetitions of every bench (at least five; the median and range are taken over them). A run under
// a simulator (valgrind's cache simulation, for the lines a delete touches) may ask for fewer with
// QV_BENCH_REPETITIONS; its figures are then not ratios to report.
inline int BenchRepetitions() {
    const char* const asked = std::getenv("QV_BENCH_REPETITIONS");
    const int value = asked != nullptr ? std::atoi(asked) : 0;
    return value > 0 ? value : 6;
}
inline const int kBenchRepetitions = BenchRepetitions();

inline double MsSince(TBenchClock::time_point aStart) {
    return std::chrono::duration<double, std::milli>(TBenchClock::now() - aStart).count();
}

// The calling thread's CPU time in milliseconds.
inline double ThreadCpuMs() {
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

// Measures one piece of work from its making: CPU time of this thread, or wall time.
class TStopwatch {
public:
    enum TKind { ThreadCpu, Wall };
    explicit TStopwatch(TKind aKind = ThreadCpu)
        : fKind(aKind)
        , fCpuStart(ThreadCpuMs())
        , fWallStart(TBenchClock::now()) {}
    double Ms() const { return fKind == ThreadCpu ? ThreadCpuMs() - fCpuStart : MsSince(fWallStart); }
    double CpuMs() const { return ThreadCpuMs() - fCpuStart; }
    double WallMs() const { return MsSince(fWallStart); }

private:
    TKind fKind;
    double fCpuStart;
    TBenchClock::time_point fWallStart;
};

// The ratios of one bench, one sample per repetition. Define each ratio with the line that names
// its baseline and the unit its times are given in, Add the two sides' times every repetition,
// Report once at the end: counters "<name>_median", "<name>_min" and "<name>_max", the two sides'
// medians as "<name>_product_<unit>" and "<name>_baseline_<unit>", and a printed line per ratio.
class TRatioReport {
public:
    void Define(const std::string& aName, const std::string& aBaseline, const std::string& aUnit = "ms") {
        TRatio& ratio = fRatios[aName];
        ratio.BaselineText = aBaseline;
        ratio.Unit = aUnit;
        if (std::find(fOrder.begin(), fOrder.end(), aName) == fOrder.end()) {
            fOrder.push_back(aName);
        }
    }

    void Add(const std::string& aName, double aProduct, double aBaseline) {
        TRatio& ratio = fRatios[aName];
        ratio.ProductTimes.push_back(aProduct);
        ratio.BaselineTimes.push_back(aBaseline);
        ratio.Samples.push_back(aBaseline > 0 ? aProduct / aBaseline : 0);
    }

    void Report(benchmark::State& aState, const std::string& aLabel = {}) const {
        for (const std::string& name : fOrder) {
            const TRatio& ratio = fRatios.at(name);
            if (ratio.Samples.empty()) {
                continue;
            }
            const double median = Median(ratio.Samples);
            const auto [low, high] = std::minmax_element(ratio.Samples.begin(), ratio.Samples.end());
            aState.counters[name + "_median"] = median;
            aState.counters[name + "_min"] = *low;
            aState.counters[name + "_max"] = *high;
            const double product = Median(ratio.ProductTimes);
            const double baseline = Median(ratio.BaselineTimes);
            aState.counters[name + "_product_" + ratio.Unit] = product;
            aState.counters[name + "_baseline_" + ratio.Unit] = baseline;
            std::printf("%s%s%s: median %.2f, range %.2f-%.2f over %zu repetitions (%.2f %s beside %.2f %s)\n"
                        "    baseline: %s\n",
                        aLabel.c_str(), aLabel.empty() ? "" : " ", name.c_str(), median, *low, *high,
                        ratio.Samples.size(), product, ratio.Unit.c_str(), baseline, ratio.Unit.c_str(),
                        ratio.BaselineText.c_str());
        }
        std::fflush(stdout);
    }

    static double Median(std::vector<double> aValues) {
        if (aValues.empty()) {
            return 0;
        }
        std::sort(aValues.begin(), aValues.end());
        const std::size_t middle = aValues.size() / 2;
        return aValues.size() % 2 != 0 ? aValues[middle] : (aValues[middle - 1] + aValues[middle]) / 2;
    }

private:
    struct TRatio {
        std::string BaselineText;
        // "ms", or "us" where a time is that of one small step.
        std::string Unit;
        std::vector<double> ProductTimes;
        std::vector<double> BaselineTimes;
        std::vector<double> Samples;
    };
    std::map<std::string, TRatio> fRatios;
    std::vector<std::string> fOrder;
};
