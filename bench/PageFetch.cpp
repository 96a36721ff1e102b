// One page request through the page-fetch client (one vireflow run, from start to exit) for a small
// local page with a script, beside a minimal Qt WebEngine program (bench_minimal_page_load) that loads
// the same page and prints its document, the two taking turns in the same run, with the ratio.
#include "HttpTestPeers.h"
#include "uCefConsoleHttpClient.h"

#include "BenchSupport.h"
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

void ServeSmallPage(TLocalHttpServer& aServer) {
    aServer.Server().Get("/page.html", [](const httplib::Request&, httplib::Response& aResponse) {
        aResponse.set_content("<html><head><title>bench</title></head><body><ul id=\"list\"></ul><script>"
                              "for (let i = 0; i < 50; ++i) { const li = document.createElement('li');"
                              " li.textContent = 'item ' + i; document.getElementById('list').append(li); }"
                              "</script></body></html>",
                              "text/html; charset=utf-8");
    });
    aServer.Start();
}

void BM_VireflowBesideMinimalWebEngine(benchmark::State& aState) {
    TLocalHttpServer server;
    ServeSmallPage(server);
    QTemporaryDir data;
    TCefConsoleHttpClient client(QStringLiteral(QV_BUILD_DIR "/bin/vireflow"), nullptr, false, data.path(),
                                 data.filePath(QStringLiteral("cefCacheCC")));
    const QString url = server.Url(QStringLiteral("/page.html"));
    double helperMs = 0;
    double minimalMs = 0;
    for (auto _ : aState) {
        auto start = TBenchClock::now();
        QString page;
        try {
            client.Get(url, page, {}, {});
        } catch (const std::exception&) {
            aState.SkipWithError("the helper failed");
            break;
        }
        const double helper = MsSince(start);
        if (!page.contains(QStringLiteral("item 49"))) {
            aState.SkipWithError("the page came back without its scripted content");
            break;
        }

        start = TBenchClock::now();
        QProcess process;
        process.start(QStringLiteral(QV_MINIMAL_PAGE_LOAD), {url});
        process.closeWriteChannel();
        const bool finished = process.waitForFinished(120000);
        const double minimal = MsSince(start);
        if (!finished || !process.readAllStandardOutput().contains("item 49")) {
            process.kill();
            process.waitForFinished();
            aState.SkipWithError("the minimal WebEngine program failed");
            break;
        }
        aState.SetIterationTime(helper / 1000.0);
        helperMs += helper;
        minimalMs += minimal;
    }
    const double n = double(aState.iterations());
    aState.counters["helper_ms"] = helperMs / n;
    aState.counters["minimal_webengine_ms"] = minimalMs / n;
    aState.counters["ratio"] = minimalMs > 0 ? helperMs / minimalMs : 0;
}
} // namespace

int main(int argc, char** argv) {
    // A private home, off-screen, without GPU and (for root) without the sandbox, as the tests run it;
    // both programs inherit it.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, home.path().toLocal8Bit());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("VireflowBesideMinimalWebEngine", BM_VireflowBesideMinimalWebEngine)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
