// One site client fetching 1,000 small pages from a local server, beside plain libcurl reusing one
// handle for the same pages, the two taking turns in the same run. The site client starts every GET
// as a fresh component (user agent, empty cookie jar, options from scratch) and follows redirects
// itself; the goal is at most 1.2 times the plain transfer's time.
#include "HttpTestPeers.h"
#include "uCommandLine.h"
#include "uVHttpClient.h"

#include "BenchSupport.h"
#include <benchmark/benchmark.h>
#include <ctime>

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

size_t Collect(char* aBuffer, size_t aSize, size_t aCount, void* aUser) {
    static_cast<std::string*>(aUser)->append(aBuffer, aSize * aCount);
    return aSize * aCount;
}

void BM_SiteClientBesidePlainCurl(benchmark::State& aState) {
    // The addresses are made before any clock starts.
    std::vector<QString> urls;
    std::vector<std::string> plainUrls;
    for (int i = 0; i < kPages; ++i) {
        urls.push_back(Server().Url(QStringLiteral("/page/")) + QString::number(i));
        plainUrls.push_back(urls.back().toStdString());
    }
    TVHttpClient client(nullptr, false, false, 3, 30000);
    TCurlEasy handle = NewCurlEasy();
    std::string body;
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);

    TRatioReport report;
    const std::string plain = "plain libcurl reusing one handle for the same 1,000 pages";
    // The transfers wait on the server: wall time is the figure; this thread's CPU time beside it.
    report.Define("client", plain + " (wall time)");
    report.Define("client_cpu", plain + " (CPU time of this thread; the server runs on threads of its own)");
    qint64 clientBytes = 0;
    qint64 plainBytes = 0;
    for (auto _ : aState) {
        TStopwatch watch(TStopwatch::Wall);
        for (const QString& url : urls) {
            QString text;
            client.Get(url, text, nullptr, nullptr);
            clientBytes += text.size();
        }
        const double client1 = watch.WallMs();
        const double clientCpu = watch.CpuMs();

        watch = TStopwatch(TStopwatch::Wall);
        for (const std::string& url : plainUrls) {
            body.clear();
            curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
            if (curl_easy_perform(handle.get()) != CURLE_OK) {
                aState.SkipWithError("transfer failed");
                return;
            }
            plainBytes += qint64(body.size());
        }
        report.Add("client", client1, watch.WallMs());
        report.Add("client_cpu", clientCpu, watch.CpuMs());
        aState.SetIterationTime(client1 / 1000.0);
    }
    if (clientBytes != plainBytes) {
        aState.SkipWithError("The two sides read different amounts.");
        return;
    }
    report.Report(aState);
}
BENCHMARK(BM_SiteClientBesidePlainCurl)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBenchRepetitions);

} // namespace

int main(int argc, char** argv) {
    SetCommandLineArgs(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
