// The program's forward proxy ending while the program runs turns the guard against direct page
// loads on: from then on no page of the browser goes out directly, and the preview says why.
#include "EnvironmentScope.h"
#include "HttpTestPeers.h"
#include "MainWindowTestSupport.h"
#include "PageLoadSupport.h"
#include "ProgramTestSupport.h"
#include "uGuiMode.h"
#include "uPreviewPage.h"
#include "uPreviewPane.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <atomic>
#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The forward-proxy child this process started and that still runs; 0 when there is none.
qint64 OwnForwardProxyChild() {
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        QFile command(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (pid.toLongLong() <= 0 || !stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.value(0) != "Z" && fields.value(1).toLongLong() == ::getpid() &&
            command.readAll().contains("--forwardProxy=yes")) {
            return pid.toLongLong();
        }
    }
    return 0;
}

class ForwardProxyEndBrowser : public mainwintest::MainWindowTestBase {};

} // namespace

// The program's forward proxy ends while the program runs (here: it is killed): from then on no page
// of the browser loads directly, the preview's nor a hidden page's, and the preview says why.
TEST_F(ForwardProxyEndBrowser, NoPageLoadsDirectlyOnceTheForwardProxyHasEndedAndThePreviewSaysWhy) {
    std::atomic<int> requests{0};
    TLocalHttpServer server;
    ServeAdPages(server, requests);
    // The browser runs before the program does, so its switches never point it at the forward proxy:
    // its pages go out directly, and only the guard can keep them in.
    {
        QWebEnginePage page(QWebEngineProfile::defaultProfile());
        ASSERT_TRUE(LoadAndWait(page, server.Url(QStringLiteral("/ad/0.html"))));
    }
    ASSERT_EQ(requests.load(), 1);
    const TEnvironmentScope port(kForwardProxyPortVariable, QByteArray::number(FreeLoopbackPort()));
    const TEnvironmentScope flags("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));

    struct TSeen {
        bool RefusedWhileUp = true;
        bool LoadedWhileUp = false;
        qint64 Child = 0;
        bool RefusedOnceEnded = false;
        QString Why;
        bool HiddenLoaded = true;
        bool PreviewLoaded = true;
        int Requests = -1;
    } seen;
    TGuiModeOptions options;
    options.DataFolder = fData;
    options.TemplatesFolder = QStringLiteral(QV_BUILD_DIR "/data");
    options.ForwardProxyProgram = ProgramPath();
    options.HiddenBrowsers = false;
    options.FirstRunWindow = [](bool, bool) {};
    options.SplashWindow = [] {};
    options.CheckForUpdateAtStart = false;
    options.OnWindowCreated = [&](TformMain& aWindow) {
        QObject::connect(&aWindow, &TformMain::StartupStep, &aWindow, [&](const QString& aStep) {
            if (aStep != QStringLiteral("shown")) {
                return;
            }
            QTimer::singleShot(0, &aWindow, [&] {
                TPreviewPane& preview = aWindow.Preview();
                seen.RefusedWhileUp = preview.PagesRefused();
                {
                    QWebEnginePage hidden(QWebEngineProfile::defaultProfile());
                    seen.LoadedWhileUp = LoadAndWait(hidden, server.Url(QStringLiteral("/ad/1.html")));
                }
                seen.Child = OwnForwardProxyChild();
                if (seen.Child > 0 && ::kill(static_cast<pid_t>(seen.Child), SIGKILL) == 0) {
                    seen.RefusedOnceEnded = WaitFor([&] { return preview.PagesRefused(); }, 60s);
                    seen.Why = preview.lblPagesNotLoaded->text();
                    const int before = requests;
                    {
                        QWebEnginePage hidden(QWebEngineProfile::defaultProfile());
                        seen.HiddenLoaded = LoadAndWait(hidden, server.Url(QStringLiteral("/ad/2.html")));
                    }
                    seen.PreviewLoaded =
                        LoadAndWait(*preview.fPage, server.Url(QStringLiteral("/ad/3.html")));
                    seen.Requests = requests - before;
                    QApplication::processEvents();
                    SaveScreenshot(aWindow, QStringLiteral("main-window-forward-proxy-ended"));
                }
                QTimer::singleShot(0, &aWindow, &TformMain::actExitExecute);
            });
        });
    };

    EXPECT_EQ(RunGui(options), kGuiExitOk);
    EXPECT_FALSE(seen.RefusedWhileUp);
    EXPECT_TRUE(seen.LoadedWhileUp);
    ASSERT_GT(seen.Child, 0) << "the forward proxy did not start";
    EXPECT_TRUE(seen.RefusedOnceEnded);
    EXPECT_EQ(seen.Why, TPreviewPane::kPagesNotLoaded.arg(
                            QStringLiteral("The forward proxy has ended (exit code %1)").arg(128 + SIGKILL)));
    EXPECT_FALSE(seen.HiddenLoaded);
    EXPECT_FALSE(seen.PreviewLoaded);
    EXPECT_EQ(seen.Requests, 0);
    // Reaped as it ended: no zombie is left.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(seen.Child)));
}
