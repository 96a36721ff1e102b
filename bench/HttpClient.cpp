// One site client fetching 1,000 small pages from a local server, beside plain libcurl reusing one
// handle for the same pages in the same run. The site client makes a fresh component (handle,
// cookie jar, user agent) per GET and follows redirects itself; the goal is at most 1.5 times the
// plain transfer's time.
#include "HttpTestPeers.h"
#include "uCommandLine.h"
#include "uVHttpClient.h"

#include <benchmark/benchmark.h>
#include <iostream>
#include <map>

namespace {

constexpr int kPages = 1000;

TLocalHttpServer& Server() {
    static TLocalHttpServer* server = [] {
        static TLocalHttpServer instance;
        instance.Server().set_keep_alive_max_count(1000000);
        instance.Server().Get(R"(/page/(\d+))",
                              [](const httplib::Request& aRequest, httplib::Response& aResponse) {
                                  aResponse.set_content("<html><body><p>result " + aRequest.matches[1].str() +
                                                            "</p>" + std::string(160, 'x') + "</body></html>",
                                                        "text/html");
                              });
        instance.Start();
        return &instance;
    }();
    return *server;
}

void BM_SiteClient1000Pages(benchmark::State& aState) {
    const QString base = Server().Url(QStringLiteral("/page/"));
    TVHttpClient client(nullptr, false, false, 3, 30000);
    qint64 bytes = 0;
    for (auto _ : aState) {
        for (int i = 0; i < kPages; ++i) {
            QString text;
            client.Get(base + QString::number(i), text, nullptr, nullptr);
            bytes += text.size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    aState.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(aState.iterations()) * kPages, benchmark::Counter::kIsRate);
}

size_t Collect(char* aBuffer, size_t aSize, size_t aCount, void* aUser) {
    static_cast<std::string*>(aUser)->append(aBuffer, aSize * aCount);
    return aSize * aCount;
}

void BM_PlainCurlOneHandle1000Pages(benchmark::State& aState) {
    const std::string base = Server().Url(QStringLiteral("/page/")).toStdString();
    TCurlEasy handle = NewCurlEasy();
    std::string body;
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
    for (auto _ : aState) {
        for (int i = 0; i < kPages; ++i) {
            body.clear();
            const std::string url = base + std::to_string(i);
            curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
            if (curl_easy_perform(handle.get()) != CURLE_OK) {
                aState.SkipWithError("transfer failed");
                return;
            }
        }
    }
    aState.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(aState.iterations()) * kPages, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SiteClient1000Pages)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PlainCurlOneHandle1000Pages)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Prints as usual and keeps each benchmark's time, for the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& aRuns) override {
        for (const Run& run : aRuns) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                fTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(aRuns);
    }
    std::map<std::string, double> fTimes;
};

} // namespace

int main(int argc, char** argv) {
    SetCommandLineArgs(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Names carry the run's options after a "/": match on the function's name.
    const auto timeOf = [&reporter](const std::string& aName) {
        for (const auto& [name, time] : reporter.fTimes) {
            if (name.rfind(aName + "/", 0) == 0 || name == aName) {
                return time;
            }
        }
        return 0.0;
    };
    const double client = timeOf("BM_SiteClient1000Pages");
    const double plain = timeOf("BM_PlainCurlOneHandle1000Pages");
    if (client > 0 && plain > 0) {
        std::cout << "site client / plain libcurl with one handle: " << client / plain
                  << " (goal: at most 1.5)\n";
    }
    benchmark::Shutdown();
    return 0;
}
