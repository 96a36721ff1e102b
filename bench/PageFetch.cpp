// One page-fetch helper run for a small local page, from start to exit, beside a headless Chromium
// dumping the same page's document when /usr/bin/chromium is installed.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <thread>
#include <unistd.h>

namespace {
const char* const kChromium = "/usr/bin/chromium";

class TPageServer {
public:
    TPageServer() {
        fServer.Get("/page.html", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_content(
                "<html><head><title>bench</title></head><body><ul id=\"list\"></ul><script>"
                "for (let i = 0; i < 50; ++i) { const li = document.createElement('li');"
                " li.textContent = 'item ' + i; document.getElementById('list').append(li); }"
                "</script></body></html>",
                "text/html; charset=utf-8");
        });
        fPort = fServer.bind_to_any_port("127.0.0.1");
        fThread = std::thread([this] { fServer.listen_after_bind(); });
    }
    ~TPageServer() {
        fServer.stop();
        fThread.join();
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/page.html").arg(fPort); }

private:
    httplib::Server fServer;
    int fPort = 0;
    std::thread fThread;
};

// A private home, off-screen, without GPU and (for root) without the sandbox, as the tests run it.
QProcessEnvironment BrowserEnvironment(const QString& aHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), aHome);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), aHome + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), aHome + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), aHome + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    if (::geteuid() == 0) {
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    }
    return environment;
}

bool Run(const QString& aProgram, const QStringList& aArguments, const QString& aHome, QByteArray* aStdOut) {
    QProcess process;
    process.setProcessEnvironment(BrowserEnvironment(aHome));
    process.start(aProgram, aArguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (aStdOut) {
        *aStdOut = process.readAllStandardOutput();
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void BM_VireflowSmallPage(benchmark::State& aState) {
    TPageServer server;
    QTemporaryDir home;
    const QString program = QStringLiteral(QV_BUILD_DIR "/bin/vireflow");
    for (auto _ : aState) {
        QTemporaryFile output(home.path() + QStringLiteral("/outXXXXXX"));
        output.open();
        output.close();
        if (!Run(program,
                 {QStringLiteral("-url"), server.Url(), QStringLiteral("-outputFile"), output.fileName(),
                  QStringLiteral("-cacheDir"), home.path() + QStringLiteral("/cefCacheCC")},
                 home.path(), nullptr)) {
            aState.SkipWithError("the helper failed");
            break;
        }
        QFile file(output.fileName());
        file.open(QIODevice::ReadOnly);
        if (!file.readAll().contains("item 49")) {
            aState.SkipWithError("the page came back without its scripted content");
            break;
        }
    }
}

void BM_ChromiumHeadlessDumpDom(benchmark::State& aState) {
    TPageServer server;
    QTemporaryDir home;
    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                          QStringLiteral("--user-data-dir=") + home.path() + QStringLiteral("/profile")};
    if (::geteuid() == 0) {
        arguments << QStringLiteral("--no-sandbox");
    }
    arguments << QStringLiteral("--dump-dom") << server.Url();
    for (auto _ : aState) {
        QByteArray document;
        if (!Run(QString::fromLatin1(kChromium), arguments, home.path(), &document) ||
            !document.contains("item 49")) {
            aState.SkipWithError("chromium failed");
            break;
        }
    }
}
} // namespace

int main(int argc, char** argv) {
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
