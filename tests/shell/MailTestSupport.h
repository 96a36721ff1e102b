// What the messaging window tests share: message boxes and the busy dialog recorded instead of
// shown, with questions answered from a list.
#pragma once

#include "uUiHooks.h"

#include <QStringList>
#include <deque>

namespace mailtest {

class TRecordingUiHooks : public IUiHooks {
public:
    void ShowInformation(const QString& aText) override { Shown << QStringLiteral("information: ") + aText; }
    void ShowWarning(const QString& aText) override { Shown << QStringLiteral("warning: ") + aText; }
    void ShowError(const QString& aText) override { Shown << QStringLiteral("error: ") + aText; }
    // The next of Answers, or No when none is left.
    bool Confirm(const QString& aText) override {
        Shown << QStringLiteral("question: ") + aText;
        if (Answers.empty()) {
            return false;
        }
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void BusyExecute(bool aModal, bool, TOnCancelled) override {
        Shown << (aModal ? QStringLiteral("busy modal") : QStringLiteral("busy"));
        Busy = true;
    }
    void BusyReportProgress(double aProgress) override { Progress << aProgress; }
    void BusyFinish() override { Busy = false; }
    bool BusyVisible() const override { return Busy; }
    bool HasBusyDialog() const override { return true; }
    void ShowErrorWindow(const QString& aMessage, const QString&) override { Shown << aMessage; }
    void ShowExceptionWindow(const QString& aMessage, const QString&) override { Shown << aMessage; }
    IMainWindowState* MainWindow() const override { return nullptr; }

    // The boxes, lines "kind: text", in order.
    QStringList Shown;
    std::deque<bool> Answers;
    QList<double> Progress;
    bool Busy = false;
};

} // namespace mailtest
