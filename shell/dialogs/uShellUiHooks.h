// The windows behind the core's UI hooks: message boxes, the busy dialog with its shadow, the
// error window made at start-up and the error windows of unhandled exceptions. An identical report
// opens no second window while one shows it, and at most kMaxErrorWindows error windows are open.
#pragma once

#include "uErrorReport.h"
#include "uUiHooks.h"

#include <memory>
#include <vector>

class TfrmInfo;
class TformException;
class TformShadow;

class TShellUiHooks : public IUiHooks {
public:
    static constexpr int kMaxErrorWindows = 5;

    // Makes the shadow, the busy dialog and the start-up error window, in this order.
    TShellUiHooks();
    ~TShellUiHooks() override;
    TShellUiHooks(const TShellUiHooks&) = delete;
    TShellUiHooks& operator=(const TShellUiHooks&) = delete;

    void ShowInformation(const QString& aText) override;
    void ShowWarning(const QString& aText) override;
    void ShowError(const QString& aText) override;
    bool Confirm(const QString& aText) override;
    bool ConfirmDefaultNo(const QString& aText) override;

    void BusyExecute(bool aModal, bool aCanCancel, TOnCancelled aOnCancelCallback) override;
    void BusyReportProgress(double aProgress) override;
    void BusyFinish() override;
    bool BusyVisible() const override;
    void BusySetText(const QString& aText) override;
    bool HasBusyDialog() const override { return fInfo != nullptr; }

    void ShowErrorWindow(const QString& aMessage, const QString& aDebugInfo) override;
    void ShowExceptionWindow(const QString& aMessage, const QString& aDebugInfo) override;

    IMainWindowState* MainWindow() const override { return fMainWindow; }
    void SetMainWindow(IMainWindowState* aMainWindow) { fMainWindow = aMainWindow; }

    // How every error window sends its report.
    void SetSendErrorReport(const TSendErrorReport& aSend);

    TformShadow& FormShadow() const { return *fShadow; }
    TfrmInfo& FrmInfo() const { return *fInfo; }
    TformException& FormException() const { return *fStartupErrorWindow; }
    // The windows made for unhandled exceptions so far, open or closed.
    std::vector<TformException*> ExceptionWindows() const;

private:
    std::unique_ptr<TformShadow> fShadow;
    TfrmInfo* fInfo = nullptr; // owned by the shadow
    std::unique_ptr<TformException> fStartupErrorWindow;
    std::vector<std::unique_ptr<TformException>> fExceptionWindows;
    TSendErrorReport fSendErrorReport;
    IMainWindowState* fMainWindow = nullptr;
    bool fDefaultNo = false; // the next question Confirm shows answers No to Enter
};
