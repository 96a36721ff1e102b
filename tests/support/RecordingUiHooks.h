// UI hooks for tests: every message box, question, busy-dialog step and error window is recorded as a
// line "kind: text" instead of being shown, and questions are answered from a list. The hooks are
// called on the UI thread only; a call from elsewhere is recorded with a mark, so a test that
// compares the lines sees it.
#pragma once

#include "uSynchronizator.h"
#include "uUiHooks.h"

#include <QList>
#include <QStringList>
#include <atomic>
#include <deque>
#include <mutex>

class TRecordingUiHooks : public IUiHooks {
public:
    void ShowInformation(const QString& aText) override { Record(QStringLiteral("information: ") + aText); }
    void ShowWarning(const QString& aText) override { Record(QStringLiteral("warning: ") + aText); }
    void ShowError(const QString& aText) override { Record(QStringLiteral("error: ") + aText); }
    // The next of fAnswers, or fConfirmAnswer when none is left.
    bool Confirm(const QString& aText) override {
        Record(QStringLiteral("confirm: ") + aText);
        const std::lock_guard lock(fMutex);
        if (fAnswers.empty()) {
            return fConfirmAnswer;
        }
        const bool answer = fAnswers.front();
        fAnswers.pop_front();
        return answer;
    }
    void BusyExecute(bool aModal, bool aCanCancel, TOnCancelled) override {
        Record(QStringLiteral("busy: modal=%1 cancel=%2").arg(aModal).arg(aCanCancel));
        fBusyVisible = true;
    }
    void BusyReportProgress(double aProgress) override {
        const std::lock_guard lock(fMutex);
        fProgress << aProgress;
    }
    void BusyFinish() override {
        Record(QStringLiteral("busy: finish"));
        fBusyVisible = false;
    }
    bool BusyVisible() const override { return fBusyVisible; }
    bool HasBusyDialog() const override { return fHasBusyDialog; }
    void ShowErrorWindow(const QString& aMessage, const QString& aDebugInfo) override {
        Record(QStringLiteral("error window: ") + aMessage);
        const std::lock_guard lock(fMutex);
        fLastDebugInfo = aDebugInfo;
    }
    void ShowExceptionWindow(const QString& aMessage, const QString&) override {
        Record(QStringLiteral("exception window: ") + aMessage);
    }
    IMainWindowState* MainWindow() const override { return fMainWindow; }

    // The lines recorded so far, in order.
    QStringList Shown() const {
        const std::lock_guard lock(fMutex);
        return fShown;
    }
    void ClearShown() {
        const std::lock_guard lock(fMutex);
        fShown.clear();
    }
    QList<double> Progress() const {
        const std::lock_guard lock(fMutex);
        return fProgress;
    }
    void ClearProgress() {
        const std::lock_guard lock(fMutex);
        fProgress.clear();
    }
    QString LastDebugInfo() const {
        const std::lock_guard lock(fMutex);
        return fLastDebugInfo;
    }
    void SetAnswers(std::deque<bool> aAnswers) {
        const std::lock_guard lock(fMutex);
        fAnswers = std::move(aAnswers);
    }

    // The answer once the list is used up.
    std::atomic<bool> fConfirmAnswer{false};
    // Whether there is a busy dialog at all: the windows that use it show it only then.
    bool fHasBusyDialog = false;
    std::atomic<bool> fBusyVisible{false};
    IMainWindowState* fMainWindow = nullptr;

private:
    void Record(const QString& aText) {
        const std::lock_guard lock(fMutex);
        fShown << (IsUiThread() ? aText : QStringLiteral("(off the UI thread) ") + aText);
    }

    mutable std::mutex fMutex;
    QStringList fShown;
    std::deque<bool> fAnswers;
    QList<double> fProgress;
    QString fLastDebugInfo;
};
