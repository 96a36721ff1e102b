// The page-fetch helper: loads one URL in an off-screen browser, optionally through an HTTP proxy,
// and writes the page source (exit code 0) or the error text (exit code 13) to its output file.
// Built twice: vireflow (general) and tarnwick (the CarsCom build, QV_PAGEFETCH_TARNWICK).
#include "fForm1.h"
#include "uCommandLine.h"
#include "uFileUtils.h"
#include "uLogger.h"
#include "uPageFetchOptions.h"
#include "uVCriticalSection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <unistd.h>

namespace {
#ifdef QV_PAGEFETCH_TARNWICK
constexpr TPageFetchBuild kBuild = TPageFetchBuild::Tarnwick;
const char* const kProgramName = "tarnwick";
#else
constexpr TPageFetchBuild kBuild = TPageFetchBuild::Vireflow;
const char* const kProgramName = "vireflow";
#endif

void SetUpLogFile() {
    const QString logs = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Quorvane/logs/");
    Logger().SetFilename(logs + QString::fromLatin1(kProgramName) + QStringLiteral("-" QV_VERSION ".log"));
}

// The browser reads its switches and display settings from the environment when it starts.
void SetUpEnvironment(const TPageFetchOptions& aOptions) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The browser's sandbox cannot run for root; an ordinary user keeps it.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    const QString flags = BuildChromiumFlags(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"), aOptions,
                                             aOptions.SingleProcess);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.toLocal8Bit());
}

int Run(char* aProgramPath) {
    const TPageFetchOptions options = ReadPageFetchOptions(kBuild);
    // The password never travels on the command line: it is the first line of standard input.
    const QString password = options.ProxyUserGiven ? ReadPasswordLine(STDIN_FILENO) : QString();
    try {
        SetUpLogFile();
        SetUpEnvironment(options);
        if (kBuild == TPageFetchBuild::Vireflow && !options.CacheDir.isEmpty()) {
            if (!IsFolderSafeToDelete(options.CacheDir)) {
                throw Exception(QStringLiteral("Refusing to delete the cache folder ") + options.CacheDir);
            }
            DeleteFolderWithContents(options.CacheDir); // each run starts with an empty cache
        }
    } catch (const std::exception& e) {
        WritePageFetchOutput(ExceptionMessage(e), options.OutputFile);
        return 13;
    }

    // The browser's start-up report would land on the main program's error stream on every run.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QCoreApplication::setOrganizationName(QStringLiteral("TolvexSolutions"));
    QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
    // Only the program name reaches Qt: the helper's own options are not Qt's to read.
    int qtArgc = 1;
    char* qtArgv[] = {aProgramPath, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    TForm1 form(kBuild, options, password);
    return form.FormCreate();
}
} // namespace

int main(int argc, char** argv) {
    SetCommandLineArgs(argc, argv);
    // The helper always keeps the list of held locks, for its diagnostics.
    SetForceLockDebugging(true);
    // A browser sub-process started with this program file has nothing to do here: the browser
    // library runs its sub-processes from its own program.
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]).startsWith("--type=")) {
            return 0;
        }
    }
    try {
        return Run(argv[0]);
    } catch (...) {
        return 13;
    }
}
