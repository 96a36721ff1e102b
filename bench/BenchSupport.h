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
#include <ctime>
#include <map>
#include <string>
#include <vector>

using TBenchClock = std::chrono::steady_clock;

// Repetitions of every bench (at least five; the median and range are taken over them).
constexpr int kBenchRepetitions = 6;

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
// its baseline, Add the two sides' times every repetition, Report once at the end: counters
// "<name>_median", "<name>_min" and "<name>_max", and a printed line per ratio.
class TRatioReport {
public:
    void Define(const std::string& aName, const std::string& aBaseline) {
        fRatios[aName].Baseline = aBaseline;
        if (std::find(fOrder.begin(), fOrder.end(), aName) == fOrder.end()) {
            fOrder.push_back(aName);
        }
    }

    void Add(const std::string& aName, double aProductMs, double aBaselineMs) {
        TRatio& ratio = fRatios[aName];
        ratio.ProductMs.push_back(aProductMs);
        ratio.BaselineMs.push_back(aBaselineMs);
        ratio.Samples.push_back(aBaselineMs > 0 ? aProductMs / aBaselineMs : 0);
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
            aState.counters[name + "_product_ms"] = Median(ratio.ProductMs);
            aState.counters[name + "_baseline_ms"] = Median(ratio.BaselineMs);
            std::printf("%s%s%s: median %.2f, range %.2f-%.2f over %zu repetitions (%.2f ms beside %.2f ms)\n"
                        "    baseline: %s\n",
                        aLabel.c_str(), aLabel.empty() ? "" : " ", name.c_str(), median, *low, *high,
                        ratio.Samples.size(), Median(ratio.ProductMs), Median(ratio.BaselineMs),
                        ratio.Baseline.c_str());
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
        std::string Baseline;
        std::vector<double> ProductMs;
        std::vector<double> BaselineMs;
        std::vector<double> Samples;
    };
    std::map<std::string, TRatio> fRatios;
    std::vector<std::string> fOrder;
};
