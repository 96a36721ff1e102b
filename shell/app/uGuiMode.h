// The windowed program: the process mode that runs when neither the browser's sub-process nor the
// forward proxy is asked for. Its order: the one-copy lock of its data folder (before anything of
// the session exists), the session, the forward-proxy child, the browser's switches and its guard
// against loading pages directly while that child is missing, the main window, the session's start,
// the event loop; then the program is marked as terminating, the hidden-browser workers end, the
// windows go before the session, and the session before the child.
#pragma once

#include <QString>
#include <functional>

class TformMain;

// What a test changes of a run; the program leaves everything empty.
struct TGuiModeOptions {
    QString DataFolder;      // empty: the user's data folder
    QString TemplatesFolder; // empty: the installed templates
    bool StartForwardProxy = true;
    // The program the forward proxy runs in; empty: this program's own file.
    QString ForwardProxyProgram;
    // The workers' hidden browsers (see TformMainOptions).
    bool HiddenBrowsers = true;
    // SIGTERM and SIGINT (the desktop session ending) run the window's "Exit", which saves everything.
    bool ExitOnStopSignals = false;
    // The one-copy lock stays taken until the process ends; otherwise the run gives it up as it
    // returns (a test runs the program several times in one process).
    bool KeepLockForProcess = false;
    // The main window once it is made (before the session starts), e.g. to answer its dialogs.
    std::function<void(TformMain& aWindow)> OnWindowCreated;
    // The first-run window and the splash (see TformMainOptions); empty: the program's own windows.
    std::function<void(bool aLandscape, bool aThumbnails)> FirstRunWindow;
    std::function<void()> SplashWindow;
    // The check for a newer version at start (against the maker's service, a setting).
    bool CheckForUpdateAtStart = true;
};

inline constexpr int kGuiExitOk = 0;
inline constexpr int kGuiExitAlreadyRunning = 3; // another copy runs on this data folder
inline constexpr int kGuiExitSessionFailed = 4;  // the session could not be made or started
// The data folder's lock file cannot be written (a read-only folder, a full disk) or taken over.
inline constexpr int kGuiExitDataFolderUnusable = 5;

// The Qt WebEngine switches for this run, added to aFlags (QTWEBENGINE_CHROMIUM_FLAGS): one process
// when asked; the forward proxy unless "--noCefProxy=yes", the setting against proxies for web
// previews, or no answering child (aBrowserProxy empty) says otherwise.
QString BrowserChromiumFlags(const QString& aFlags, bool aSingleProcess, const QString& aBrowserProxy,
                             bool aNoCefProxy, bool aDontUseProxiesForWebPreview);

// The browser's sandbox cannot run for root (a user who started the program with sudo): the
// browser would refuse to start and end the whole program. For root it is turned off through
// QTWEBENGINE_DISABLE_SANDBOX, as the page-fetch helper does, unless that is set already; true
// when it was turned off here. Call before the browser first starts.
bool TurnBrowserSandboxOffForRoot(bool aRoot);
inline const QString kRootWithoutSandboxWarning =
    QStringLiteral("Quorvane runs as root: its web browser runs without its sandbox. Start it as an "
                   "ordinary user to keep the sandbox.");

// Runs the windowed program in the application object that exists; returns the exit code.
int RunGui(const TGuiModeOptions& aOptions);
// Makes the application object and runs the windowed program to its end.
int RunGuiMode(int& argc, char** argv);
