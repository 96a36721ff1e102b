#include "uGuiMode.h"

#include "fException.h"
#include "fFirstRun.h"
#include "fInfo.h"
#include "fMain.h"
#include "fSplash.h"
#include "uApplication.h"
#include "uBrowserHelpers.h"
#include "uClReplyInfoExtractorCef.h"
#include "uClassifiedAdsReplier.h"
#include "uCommandLine.h"
#include "uDataFolder.h"
#include "uDesktopOpener.h"
#include "uDirectLoadBlocker.h"
#include "uErrorReport.h"
#include "uExceptions.h"
#include "uForwardProxyChild.h"
#include "uHiddenBrowsers.h"
#include "uLogger.h"
#include "uMailRelay.h"
#include "uPreviewPane.h"
#include "uProgramMutex.h"
#include "uSession.h"
#include "uSettings.h"
#include "uShellUiHooks.h"
#include "uShutdown.h"
#include "uSingleInstance.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEngineProfile>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool SwitchIsYes(const char* aName) {
    return GetCommandLineParamValue(QString::fromLatin1(aName), true, QStringLiteral("="))
               .compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
}

// The error windows send their reports through the maker's mail relay.
TSendErrorReport RelayErrorReportSender(const TSettings& aSettings) {
    const TRelaySettings relay = RelaySettingsOf(aSettings);
    return MakeErrorReportSender({relay.Auth, relay.ErrorReportSenderAccount, relay.SupportRecipient},
                                 [host = relay.Host](const QByteArray& aBody) {
                                     ValidateSendEmailResponse(PostParams(host, cRelayPath, aBody));
                                 });
}

// The stop signals reach the UI thread through a socket pair: the handler only writes one byte.
int gStopSignalFds[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gStopSignalFds[0], &byte, 1);
}

class TStopSignals {
public:
    explicit TStopSignals(const std::function<void()>& aOnStop) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gStopSignalFds) != 0) {
            return;
        }
        fNotifier = std::make_unique<QSocketNotifier>(gStopSignalFds[1], QSocketNotifier::Read);
        QObject::connect(fNotifier.get(), &QSocketNotifier::activated, [aOnStop] {
            char byte = 0;
            [[maybe_unused]] const ssize_t read = ::read(gStopSignalFds[1], &byte, 1);
            aOnStop();
        });
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
    ~TStopSignals() {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        fNotifier.reset();
        for (int& fd : gStopSignalFds) {
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> fNotifier;
};

const QString kStartFailedCaption = QStringLiteral("Quorvane could not start: ");

void StartLogFile(const QString& aDataFolder) {
    try {
        QString folder = aDataFolder.isEmpty() ? GetDataFolder() : aDataFolder;
        if (!folder.endsWith(QLatin1Char('/'))) {
            folder += QLatin1Char('/');
        }
        const QString logs = folder + QStringLiteral("logs/");
        if (QDir().mkpath(logs)) {
            Logger().SetFilename(logs + QStringLiteral("log-") + TformMain::kVersion +
                                 QStringLiteral(".log"));
        }
    } catch (...) {
        // The session tries again, and says why it cannot.
    }
}

// Once the program is told to stop, no modal window may hold it: each one open is closed as
// cancelled (a question answers "No"), and so is each one that opens later on the way out. A dialog
// is ended without its own close handling, which may ask to confirm (the search wizard does) and so
// would keep it open. The busy dialog stays (it shows the exit's own progress); only the work behind
// it is cancelled where it can be.
class TModalCloser : public QObject {
public:
    TModalCloser() { qApp->installEventFilter(this); }
    ~TModalCloser() override { qApp->removeEventFilter(this); }
    TModalCloser(const TModalCloser&) = delete;
    TModalCloser& operator=(const TModalCloser&) = delete;

    void CloseOpenWindows() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (IsModalWindow(*widget) && widget->isVisible()) {
                CloseLater(widget);
            } else if (auto* busy = qobject_cast<TfrmInfo*>(widget)) {
                // Work behind the busy dialog that can be cancelled (an export, replies) is: its
                // end step closes the dialog, and the exit does not wait for it to run its course.
                busy->CancelForStop();
            }
        }
    }

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::Show && aWatched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(aWatched);
            if (IsModalWindow(*widget)) {
                CloseLater(widget);
            }
        }
        return false;
    }

private:
    static bool IsModalWindow(const QWidget& aWidget) {
        return aWidget.isWindow() && aWidget.isModal() && qobject_cast<const TfrmInfo*>(&aWidget) == nullptr;
    }
    // Queued: a window that is just showing finishes its show (and its exec begins) first.
    void CloseLater(QWidget* aWidget) {
        QTimer::singleShot(0, this, [window = QPointer<QWidget>(aWidget)] {
            if (!window || !window->isVisible()) {
                return;
            }
            if (auto* dialog = qobject_cast<QDialog*>(window.data())) {
                dialog->done(QDialog::Rejected);
            } else {
                window->close();
            }
        });
    }
};

// The exit for a stop signal, once the busy dialog is down: work behind it that cannot be cancelled
// (a test send, a proxy test) ends first, so no worker is left running while the session goes;
// cancelled work closes the dialog through its own end step.
void ExitOnceNotBusy(TformMain& aWindow) {
    auto* wait = new QTimer(&aWindow);
    QObject::connect(wait, &QTimer::timeout, &aWindow, [wait, window = &aWindow] {
        if (UiHooks().BusyVisible()) {
            return;
        }
        wait->stop();
        wait->deleteLater();
        window->actExitExecute();
    });
    wait->start(20);
}

// How long the splash greets the user at start.
constexpr int kSplashMs = 3000;

// While it lives the wait cursor shows; it goes even when freeing fails.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// How long the exit waits for each hidden-browser worker; its page goes with the window after it.
constexpr std::chrono::seconds kHiddenBrowserWorkerWait(5);

void EndBrowserWorkers() {
    if (EndHiddenBrowserWorkers(kHiddenBrowserWorkerWait)) {
        return;
    }
    // One that is still running has been told to stop and is kept; its wrapper lets the page go.
    if (TClassifiedAdsReplier::HasInstance()) {
        Logger().Error(QStringLiteral("The reply-form sender did not end at exit"));
    }
    if (TClReplyInfoExtractorCef::HasInstance()) {
        Logger().Error(QStringLiteral("The contact extractor did not end at exit"));
    }
}

// How long a page's helper may take to end once the application object has gone: it ends as its
// channel closes, in a tenth of a second or so; the rest is for a loaded machine. An exit waits
// only while such a helper runs.
constexpr std::chrono::milliseconds kBrowserHelperGrace(3000);

} // namespace

QString BrowserChromiumFlags(const QString& aFlags, bool aSingleProcess, const QString& aBrowserProxy,
                             bool aNoCefProxy, bool aDontUseProxiesForWebPreview) {
    QStringList flags = aFlags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (aSingleProcess && !flags.contains(QStringLiteral("--single-process"))) {
        flags << QStringLiteral("--single-process");
    }
    if (!aNoCefProxy && !aDontUseProxiesForWebPreview && !aBrowserProxy.isEmpty()) {
        flags << QStringLiteral("--proxy-server=") + aBrowserProxy;
    }
    return flags.join(QLatin1Char(' '));
}

bool TurnBrowserSandboxOffForRoot(bool aRoot) {
    if (!aRoot || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        return false;
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

int RunGui(const TGuiModeOptions& aOptions) {
    auto hooks = std::make_shared<TShellUiHooks>();
    SetUiHooks(hooks);
    struct THooksGuard {
        ~THooksGuard() { SetUiHooks(nullptr); }
    } hooksGuard;
    // Before anything that writes: a second copy on the same data folder touches nothing of the
    // first one, neither its store, backup and caches nor its log. It says why it does not start on
    // its error output and on the screen, and asks the running copy to come to the front. The lock
    // is in the folders it guards, so every start on them meets it, whatever its environment.
    const QString dataFolder = aOptions.DataFolder.isEmpty() ? GetDataFolder() : aOptions.DataFolder;
    TProgramUserMutexResult lock = AssertSingleInstance(TformMain::kProductName, dataFolder);
    // A lock of another machine (a home on a network disk) is taken over only when the user says
    // that no copy runs there any more: Enter alone does not say it.
    QStringList takeOver;
    while (!lock.Acquired && lock.Refusal == TProgramMutexRefusal::OtherMachine && !lock.Question.isEmpty() &&
           !takeOver.contains(lock.LockFile) && hooks->ConfirmDefaultNo(lock.Question)) {
        takeOver << lock.LockFile;
        lock = AssertSingleInstance(TformMain::kProductName, dataFolder, takeOver);
    }
    if (!lock.Acquired) {
        std::fprintf(stderr, "Quorvane: not started: %s\n", lock.Message.toLocal8Bit().constData());
        if (!lock.LockFile.isEmpty()) {
            std::fprintf(stderr, "Quorvane: the lock file: %s\n", lock.LockFile.toLocal8Bit().constData());
        }
        switch (lock.Refusal) {
        case TProgramMutexRefusal::Running:
            SendBringToFront(dataFolder);
            hooks->ShowInformation(lock.Message);
            return kGuiExitAlreadyRunning;
        case TProgramMutexRefusal::OtherMachine:
            // Answered "No", the user has read it; a copy there that still holds the file is told.
            if (lock.Question.isEmpty()) {
                hooks->ShowInformation(lock.Message);
            }
            return kGuiExitAlreadyRunning;
        case TProgramMutexRefusal::Unusable:
        case TProgramMutexRefusal::None:
            break;
        }
        hooks->ShowError(lock.Message);
        return kGuiExitDataFolderUnusable;
    }
    // The program keeps it until the process ends, past the browser's shut-down that follows the run.
    struct TLockKeeper {
        std::unique_ptr<TProgramUserMutex> Mutex;
        bool ForProcess = false;
        ~TLockKeeper() {
            if (ForProcess) {
                KeepProgramUserMutex(std::move(Mutex));
            }
        }
    } lockKeeper{std::move(lock.Mutex), aOptions.KeepLockForProcess};

    // The program's log from the start: a start that fails before the session exists leaves its
    // reason there too, not only on the screen (the session names the same file).
    StartLogFile(aOptions.DataFolder);
    TurnBrowserSandboxOffForRoot(::geteuid() == 0);
    if (::geteuid() == 0) {
        Logger().Warning(kRootWithoutSandboxWarning);
    }

    // A stop signal before the window is up is kept for then: the exit needs a started session.
    // Modal windows open at the stop (a question, the search wizard) are closed first, and so are
    // those the rest of the start opens: otherwise their loops would hold the exit off for good.
    TformMain* upWindow = nullptr;
    bool stopAsked = false;
    // A start that failed waits for its error window to be closed; a stop signal ends that wait.
    bool failedStartWaits = false;
    std::unique_ptr<TModalCloser> modalCloser;
    std::unique_ptr<TStopSignals> stopSignals;
    if (aOptions.ExitOnStopSignals) {
        stopSignals =
            std::make_unique<TStopSignals>([&upWindow, &stopAsked, &failedStartWaits, &modalCloser] {
                stopAsked = true;
                if (!modalCloser) {
                    modalCloser = std::make_unique<TModalCloser>();
                }
                modalCloser->CloseOpenWindows();
                if (upWindow != nullptr) {
                    ExitOnceNotBusy(*upWindow);
                }
                if (failedStartWaits) {
                    QApplication::quit();
                }
            });
    }

    std::unique_ptr<TSession> session;
    try {
        TSessionOptions options;
        options.DataFolder = aOptions.DataFolder;
        options.TemplatesFolder = aOptions.TemplatesFolder;
        session = std::make_unique<TSession>(options);
    } catch (...) {
        const QString message = CurrentExceptionMessage();
        Logger().Error(QStringLiteral("The session could not be created: ") + message);
        hooks->ShowError(kStartFailedCaption + message);
        return kGuiExitSessionFailed;
    }
    Logger().Info(TformMain::kProductName + QStringLiteral(" ") + TformMain::kVersion +
                  QStringLiteral(" started"));
    TSettings& settings = session->Settings();
    hooks->SetSendErrorReport(RelayErrorReportSender(settings));

    // The forward proxy for the browser, and the browser's switches (read when it first starts).
    TForwardProxyStart proxy;
    if (aOptions.StartForwardProxy) {
        try {
            TForwardProxyChildSettings child;
            child.Program = aOptions.ForwardProxyProgram;
            child.ProxiesFile = QFileInfo(session->StoreFileName()).absoluteFilePath();
            child.ProxyTtlSeconds = static_cast<quint32>(std::max(0, settings.ProxyTtlSeconds()));
            proxy = StartForwardProxyForBrowser(child);
        } catch (...) {
            proxy.Problem = CurrentExceptionMessage();
            Logger().Warning(QStringLiteral("The forward proxy was not started: ") + proxy.Problem);
        }
    }
    // While the user wants web pages through the proxies, none is loaded directly for want of the
    // forward proxy: not when it did not start, nor after it has ended.
    const bool pagesNeedProxy = PagesNeedForwardProxy(aOptions.StartForwardProxy, SwitchIsYes("--noCefProxy"),
                                                      settings.DontUseProxiesForWebPreview());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            BrowserChromiumFlags(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"),
                                 settings.IsCefSingleProcess(), proxy.BrowserProxy,
                                 SwitchIsYes("--noCefProxy"), settings.DontUseProxiesForWebPreview())
                .toLocal8Bit());
    QDir(session->DataFolder() + QStringLiteral("cefCache")).removeRecursively();
    // After the switches: the profile starts the browser's engine, which reads them once.
    std::unique_ptr<TDirectLoadBlocker> directLoads;
    if (pagesNeedProxy) {
        directLoads = std::make_unique<TDirectLoadBlocker>(QWebEngineProfile::defaultProfile());
        directLoads->SetBlocking(proxy.BrowserProxy.isEmpty());
    }

    SetErrorReportNames(DefaultErrorReportSubjectSuffix(), DefaultErrorReportHeader());
    // The flag that cuts the program's waits short is this run's: a later run in the same process
    // (the tests) starts without it.
    struct TTerminatingGuard {
        ~TTerminatingGuard() { SetApplicationTerminating(false); }
    } terminatingGuard;
    int exitCode = kGuiExitOk;
    {
        TformMainOptions windowOptions;
        // The start's own windows lie over the main window, which exists before either shows.
        TformMain* mainWindow = nullptr;
        windowOptions.FirstRunWindow = aOptions.FirstRunWindow;
        if (!windowOptions.FirstRunWindow) {
            windowOptions.FirstRunWindow = [&settings, &mainWindow](bool aLandscape, bool aThumbnails) {
                TformFirstRun firstRun(settings, mainWindow);
                firstRun.Execute(aLandscape, aThumbnails);
            };
        }
        windowOptions.SplashWindow = aOptions.SplashWindow;
        if (!windowOptions.SplashWindow) {
            windowOptions.SplashWindow = [&session, &settings, &mainWindow] {
                TformSplash splash(TformMain::kProductName, session->CompanyLogoFileName(),
                                   settings.Text(TSettingsKey::ServiceBaseUrl), mainWindow);
                splash.Execute(true, kSplashMs);
            };
        }
        windowOptions.CheckForUpdateAtStart = aOptions.CheckForUpdateAtStart;
        windowOptions.RestoreFolder = dataFolder;
        windowOptions.HiddenBrowsers = aOptions.HiddenBrowsers;
        // Control requests go only to the child that proved to be ours.
        if (proxy.Child && !proxy.BrowserProxy.isEmpty()) {
            windowOptions.ForwardProxy = {proxy.Child->Port(), proxy.Child->ControlToken()};
        }
        auto window = std::make_unique<TformMain>(*session, windowOptions);
        mainWindow = window.get();
        if (directLoads && directLoads->Blocking()) {
            window->Preview().RefusePages(proxy.Problem);
        }
        if (proxy.Child && !proxy.BrowserProxy.isEmpty()) {
            // A child that ends while the program runs is reaped at once; pages stop loading.
            proxy.Child->WatchEnd(window.get(), [&directLoads, &window](int aExitCode) {
                if (directLoads) {
                    directLoads->SetBlocking(true);
                    window->Preview().RefusePages(
                        QStringLiteral("The forward proxy has ended (exit code %1)").arg(aExitCode));
                }
            });
        }
        hooks->SetMainWindow(window.get());
        if (aOptions.OnWindowCreated) {
            aOptions.OnWindowCreated(*window);
        }
        if (window->Init() && window->Login()) {
            upWindow = window.get();
            Logger().Info(QStringLiteral("The main window is up"));
            if (stopAsked) {
                ExitOnceNotBusy(*window);
            }
            QApplication::exec();
            upWindow = nullptr;
        } else {
            exitCode = kGuiExitSessionFailed;
            Logger().Error(QStringLiteral("The program did not start: its data could not be loaded"));
            // A start that failed ends the program once its error window is closed (the user may
            // send the report from it first).
            window->hide();
            TformException& errorWindow = hooks->FormException();
            if (errorWindow.isVisible() && !stopAsked) {
                QObject::connect(&errorWindow, &QDialog::finished, &errorWindow,
                                 [] { QApplication::quit(); });
                failedStartWaits = true;
                QApplication::exec();
                failedStartWaits = false;
            }
            errorWindow.hide();
        }
        // The exit begins: from here on every wait of the program is cut short. Not earlier: the
        // exit's own queued calls and the session's finish (which saves) ran in the loop above.
        SetApplicationTerminating(true);
        // The workers drive pages of the window and read the session: they end before both go.
        EndBrowserWorkers();
        // The windows go before the session they show.
        window->hide();
        hooks->SetMainWindow(nullptr);
    }
    Logger().Info(TformMain::kProductName + QStringLiteral(" ends (exit code ") + QString::number(exitCode) +
                  QLatin1Char(')'));
    {
        const TWaitCursor cursor;
        session.reset();
    }
    ClearErrorReportNames();
    if (proxy.Child && IsCommandLineSwitchAvailable(QStringLiteral("--debug"), true)) {
        proxy.Child->Terminate(std::chrono::seconds(5));
    }
    return exitCode;
}

namespace {

int RunGuiApplication(int& argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication application(argc, argv);
    // The window's close path ends the program, never the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(TformMain::kProductName);
    QApplication::setApplicationVersion(TformMain::kVersion);
    // What the program hands to the desktop is opened by a program that gets none of its descriptors.
    const TDesktopOpener desktopOpener;
    try {
        TGuiModeOptions options;
        options.ExitOnStopSignals = true;
        options.KeepLockForProcess = true;
        return RunGui(options);
    } catch (...) {
        const QString message = CurrentExceptionMessage();
        Logger().Error(QStringLiteral("The program ended on an error: ") + message);
        std::fprintf(stderr, "Quorvane: %s\n", message.toLocal8Bit().constData());
        QMessageBox::critical(nullptr, TformMain::kProductName, kStartFailedCaption + message);
        return 1;
    }
}

} // namespace

int RunGuiMode(int& argc, char** argv) {
    // The application object's end shuts the browser down, its pages and profiles having gone with
    // the windows before it; the helper processes that are left are stopped.
    const int exitCode = RunGuiApplication(argc, argv);
    EndBrowserHelperProcesses(kBrowserHelperGrace);
    return exitCode;
}
