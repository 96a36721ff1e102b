// One page request through the page-fetch client (one vireflow run, from start to exit) for a small
// local page, beside a headless Chromium dumping the same page's document when /usr/bin/chromium is
// installed.
#include "HttpTestPeers.h"
#include "uCefConsoleHttpClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {
const char* const kChromium = "/usr/bin/chromium";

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

void BM_VireflowSmallPage(benchmark::State& aState) {
    TLocalHttpServer server;
    ServeSmallPage(server);
    QTemporaryDir data;
    TCefConsoleHttpClient client(QStringLiteral(QV_BUILD_DIR "/bin/vireflow"), nullptr, false, data.path(),
                                 data.filePath(QStringLiteral("cefCacheCC")));
    const QString url = server.Url(QStringLiteral("/page.html"));
    for (auto _ : aState) {
        QString page;
        try {
            client.Get(url, page, {}, {});
        } catch (const std::exception&) {
            aState.SkipWithError("the helper failed");
            break;
        }
        if (!page.contains(QStringLiteral("item 49"))) {
            aState.SkipWithError("the page came back without its scripted content");
            break;
        }
    }
}

void BM_ChromiumHeadlessDumpDom(benchmark::State& aState) {
    TLocalHttpServer server;
    ServeSmallPage(server);
    QTemporaryDir profile;
    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                          QStringLiteral("--user-data-dir=") + profile.path()};
    if (::geteuid() == 0) {
        arguments << QStringLiteral("--no-sandbox");
    }
    arguments << QStringLiteral("--dump-dom") << server.Url(QStringLiteral("/page.html"));
    for (auto _ : aState) {
        QProcess process;
        process.start(QString::fromLatin1(kChromium), arguments);
        process.closeWriteChannel();
        if (!process.waitForFinished(120000) || !process.readAllStandardOutput().contains("item 49")) {
            process.kill();
            process.waitForFinished();
            aState.SkipWithError("chromium failed");
            break;
        }
    }
}
} // namespace

int main(int argc, char** argv) {
    // A private home, off-screen, without GPU and (for root) without the sandbox, as the tests run it.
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
    benchmark::RegisterBenchmark("VireflowSmallPage", BM_VireflowSmallPage)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    if (QFile::exists(QString::fromLatin1(kChromium))) {
        benchmark::RegisterBenchmark("ChromiumHeadlessDumpDom", BM_ChromiumHeadlessDumpDom)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    } else {
        std::fprintf(stderr, "%s is not installed: the helper is measured alone.\n", kChromium);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
