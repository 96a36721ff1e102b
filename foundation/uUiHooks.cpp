/*
 * Keeps the program-wide UI hooks: a shared pointer to the installed implementation guarded by a
 * mutex, with a headless fallback that logs every message, answers every question No and has no
 * busy dialog or main window.
 */
#include "uUiHooks.h"

#include "uLogger.h"

#include <mutex>

namespace {

// Without windows: messages go to the log, a question is answered No, nothing is shown.
class THeadlessUiHooks : public IUiHooks {
public:
    void ShowInformation(const QString& aText) override { Logger().Info(aText); }
    void ShowWarning(const QString& aText) override { Logger().Warning(aText); }
    void ShowError(const QString& aText) override { Logger().Error(aText); }
    // Returning false also makes the default ConfirmDefaultNo, which calls Confirm, answer No.
    bool Confirm(const QString& aText) override {
        Logger().Info(aText);
        return false;
    }
    void BusyExecute(bool, bool, TOnCancelled) override {}
    void BusyReportProgress(double) override {}
    void BusyFinish() override {}
    bool BusyVisible() const override { return false; }
    bool HasBusyDialog() const override { return false; }
    void ShowErrorWindow(const QString& aMessage, const QString& aDebugInfo) override {
        Logger().Error(aMessage + QStringLiteral("\r\n") + aDebugInfo);
    }
    void ShowExceptionWindow(const QString& aMessage, const QString& aDebugInfo) override {
        // Forwarded, so both kinds of error window log the message and debug info joined by CRLF.
        ShowErrorWindow(aMessage, aDebugInfo);
    }
    IMainWindowState* MainWindow() const override { return nullptr; }
};

std::mutex gHooksMutex;
std::shared_ptr<IUiHooks> gHooks;

} // namespace

IUiHooks& UiHooks() {
    // Built on the first call and kept for the rest of the program.
    static THeadlessUiHooks headless;
    const std::lock_guard lock(gHooksMutex);
    return gHooks ? *gHooks : headless;
}

void SetUiHooks(std::shared_ptr<IUiHooks> aHooks) {
    const std::lock_guard lock(gHooksMutex);
    // Replacing the pointer drops this holder's reference to the previous hooks.
    gHooks = std::move(aHooks);
}
