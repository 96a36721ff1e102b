// What GUI-free code needs of the windows: the four kinds of message box, the shared busy dialog,
// the error windows and the main window's layout values. The shell implements it and installs its
// implementation at start; until then (and in tests without windows) a headless one logs the
// messages and shows nothing. Every call is made on the UI thread; workers go through Synch.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The busy dialog's cancel callback.
using TOnCancelled = std::function<void()>;

// The layout values that the session stores at shut-down.
struct TMainWindowLayout {
    bool Portrait = false;
    int ResultsHeight = 0;       // height of the results group (portrait)
    int ResultsWidth = 0;        // width of the results group (landscape)
    int ResultsColumn3Width = 0; // width of column 3 of the results list
};

// The main window as the session reaches it; the main window implements it.
class IMainWindowState {
public:
    virtual ~IMainWindowState() = default;
    virtual TMainWindowLayout Layout() const = 0;
    // Stops the criteria-copy timer and the tab-animation thread before the program ends.
    virtual void StopTimers() = 0;
};

class IUiHooks {
public:
    virtual ~IUiHooks() = default;

    // Modal message boxes.
    virtual void ShowInformation(const QString& aText) = 0;
    virtual void ShowWarning(const QString& aText) = 0;
    virtual void ShowError(const QString& aText) = 0;
    // A Yes/No question; true only for Yes.
    virtual bool Confirm(const QString& aText) = 0;
    // The same for a question whose Yes can lose data or let two copies use one folder: Enter, the
    // key pressed without reading, answers No.
    virtual bool ConfirmDefaultNo(const QString& aText) { return Confirm(aText); }

    // The busy dialog ("Please wait..."). With aModal, BusyExecute returns only when the dialog has
    // been closed (by BusyFinish from a worker's end step, or by the user).
    virtual void BusyExecute(bool aModal, bool aCanCancel, TOnCancelled aOnCancelCallback) = 0;
    // aProgress is the fraction done, 0 to 1.
    virtual void BusyReportProgress(double aProgress) = 0;
    virtual void BusyFinish() = 0;
    virtual bool BusyVisible() const = 0;
    // What the busy dialog says the program waits for ("Saving…", say), in place of "Please
    // wait..." until BusyFinish; it may be set before the dialog is shown or while it is.
    virtual void BusySetText(const QString& aText) { static_cast<void>(aText); }
    // Whether there is a busy dialog to show at all (none without windows).
    virtual bool HasBusyDialog() const = 0;

    // The error window made at start-up (the start-up thread's error path), non-modal.
    virtual void ShowErrorWindow(const QString& aMessage, const QString& aDebugInfo) = 0;
    // An error window for an exception that escaped an event handler.
    virtual void ShowExceptionWindow(const QString& aMessage, const QString& aDebugInfo) = 0;

    // The main window, or nothing before it exists.
    virtual IMainWindowState* MainWindow() const = 0;
};

// The installed hooks, or the headless ones.
IUiHooks& UiHooks();
// Installs aHooks; nullptr puts the headless ones back.
void SetUiHooks(std::shared_ptr<IUiHooks> aHooks);
