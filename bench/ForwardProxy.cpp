// Requests per second through the forward proxy (direct, keep-alive, 64 connections, small and 1 MB
// answers) beside tinyproxy relaying the same requests from the same local origin in the same run,
// both driven by wrk with absolute-URI requests. The goal: at least tinyproxy's rate.
#include "ForwardProxyPeers.h"
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "uCommandLine.h"
#include "uForwardProxy.h"

#include "BenchSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <iostream>

namespace {

constexpr int kConnections = 64;
constexpr int kSeconds = 3;

TLocalHttpServer& Origin() {
    static TLocalHttpServer* origin = [] {
        static TLocalHttpServer instance;
        // A thread for every kept connection, so the origin never limits the proxies.
        instance.Server().new_task_queue = [] { return new httplib::ThreadPool(4 * kConnections); };
        instance.Server().set_keep_alive_max_count(1000000);
        static const std::string small(100, 's');
        static const std::string large(1024 * 1024, 'L');
        instance.Server().Get("/small", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content(small, "text/plain");
        });
        instance.Server().Get("/large", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content(large, "application/octet-stream");
        });
        instance.Start();
        return &instance;
    }();
    return *origin;
}

QTemporaryDir& WorkDir() {
    static QTemporaryDir dir;
    return dir;
}

// The forward proxy going direct (no proxies in its store).
quint16 ForwardProxyPort() {
    static std::unique_ptr<TForwardProxySynapse> proxy = [] {
        const QString store = WorkDir().filePath(QStringLiteral("object_storage.cur"));
        QString error;
        if (!WriteProxiesStore(store, {}, error)) {
            std::cerr << error.toStdString() << '\n';
            return std::unique_ptr<TForwardProxySynapse>();
        }
        TForwardProxySettings settings;
        settings.ProxiesFileName = store;
        settings.Port = 0;
        return std::make_unique<TForwardProxySynapse>(settings);
    }();
    return proxy ? proxy->Port() : 0;
}

quint16 TinyproxyPort() {
    static TPeerProcess peer;
    static const quint16 port = [] {
        QString error;
        if (!StartTinyproxy(peer, QString(), QString(), error, 4 * kConnections)) {
            std::cerr << error.toStdString() << '\n';
            return quint16(0);
        }
        return peer.Port();
    }();
    return port;
}

// Runs wrk against the proxy on aProxyPort for the origin's aPath; requests per second, or -1 with
// aError set.
double RunWrk(quint16 aProxyPort, const QString& aPath, QString& aError) {
    const QString wrk = FindProgram(QStringLiteral("wrk"));
    if (wrk.isEmpty()) {
        aError = QStringLiteral("wrk is not installed: install the Debian package wrk");
        return -1;
    }
    const QString script = WorkDir().filePath(QStringLiteral("absolute.lua"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) {
        aError = QStringLiteral("Cannot write ") + script;
        return -1;
    }
    // A proxy request names the origin in its target; wrk connects to the proxy.
    file.write(QStringLiteral("wrk.method = \"GET\"\nwrk.path = \"%1\"\nwrk.headers[\"Host\"] = \"%2\"\n"
                              "wrk.headers[\"Proxy-Connection\"] = \"keep-alive\"\n")
                   .arg(Origin().Url(aPath), Origin().HostAndPort())
                   .toUtf8());
    file.close();
    QProcess process;
    process.start(wrk, {QStringLiteral("-t4"), QStringLiteral("-c%1").arg(kConnections),
                        QStringLiteral("-d%1s").arg(kSeconds), QStringLiteral("-s"), script,
                        QStringLiteral("http://127.0.0.1:%1/").arg(aProxyPort)});
    if (!process.waitForFinished((kSeconds + 30) * 1000) || process.exitCode() != 0) {
        aError = QStringLiteral("wrk failed: ") + QString::fromUtf8(process.readAllStandardError());
        return -1;
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const auto rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(output);
    const auto answers = QRegularExpression(QStringLiteral("Non-2xx or 3xx responses: (\\d+)")).match(output);
    if (!rate.hasMatch() || answers.hasMatch()) {
        aError = QStringLiteral("wrk reported failures:\n") + output;
        return -1;
    }
    return rate.captured(1).toDouble();
}

// The proxy and tinyproxy take turns, each for kSeconds of wrk; the figure is the proxy's time per
// request over tinyproxy's (wrk's rates inverted; below 1 is faster).
void Measure(benchmark::State& aState, const char* aPath) {
    Origin();
    const quint16 proxyPort = ForwardProxyPort();
    const quint16 tinyproxyPort = TinyproxyPort();
    if (proxyPort == 0 || tinyproxyPort == 0) {
        aState.SkipWithError("a proxy did not start");
        return;
    }
    TRatioReport report;
    report.Define("time_per_request",
                  "tinyproxy relaying the same requests from the same local origin, driven by the same wrk");
    std::vector<double> proxyRates;
    std::vector<double> tinyproxyRates;
    for (auto _ : aState) {
        QString error;
        const double proxy = RunWrk(proxyPort, QString::fromLatin1(aPath), error);
        const double tinyproxy = proxy < 0 ? -1 : RunWrk(tinyproxyPort, QString::fromLatin1(aPath), error);
        if (proxy <= 0 || tinyproxy <= 0) {
            aState.SkipWithError(error.toStdString().c_str());
            return;
        }
        aState.SetIterationTime(kSeconds);
        report.Add("time_per_request", 1000.0 / proxy, 1000.0 / tinyproxy);
        proxyRates.push_back(proxy);
        tinyproxyRates.push_back(tinyproxy);
    }
    aState.counters["proxy_requests/s"] = TRatioReport::Median(proxyRates);
    aState.counters["tinyproxy_requests/s"] = TRatioReport::Median(tinyproxyRates);
    report.Report(aState, aPath);
}

void BM_ForwardProxyBesideTinyproxySmall(benchmark::State& aState) {
    Measure(aState, "/small");
}
void BM_ForwardProxyBesideTinyproxy1MB(benchmark::State& aState) {
    Measure(aState, "/large");
}

BENCHMARK(BM_ForwardProxyBesideTinyproxySmall)
    ->Iterations(kBenchRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_ForwardProxyBesideTinyproxy1MB)
    ->Iterations(kBenchRepetitions)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    SetCommandLineArgs(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
