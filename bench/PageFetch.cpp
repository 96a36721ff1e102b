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
    TRatioReport report;
    // Both sides are programs of their own: wall time from start to exit is the figure.
    report.Define("helper", "a minimal Qt WebEngine program loading the same page and printing its document "
                            "(bench_minimal_page_load), wall time from start to exit");
    for (auto _ : aState) {
        TStopwatch watch(TStopwatch::Wall);
        QString page;
        try {
            client.Get(url, page, {}, {});
        } catch (const std::exception&) {
            aState.SkipWithError("the helper failed");
            break;
        }
        const double helper = watch.Ms();
        if (!page.contains(QStringLiteral("item 49"))) {
            aState.SkipWithError("the page came back without its scripted content");
            break;
        }

        watch = TStopwatch(TStopwatch::Wall);
        QProcess process;
        process.start(QStringLiteral(QV_MINIMAL_PAGE_LOAD), {url});
        process.closeWriteChannel();
        const bool finished = process.waitForFinished(120000);
        const double minimal = watch.Ms();
        if (!finished || !process.readAllStandardOutput().contains("item 49")) {
            process.kill();
            process.waitForFinished();
            aState.SkipWithError("the minimal WebEngine program failed");
            break;
        }
        aState.SetIterationTime(helper / 1000.0);
        report.Add("helper", helper, minimal);
    }
    report.Report(aState);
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
        ->Iterations(kBenchRepetitions);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
