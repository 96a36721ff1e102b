#include "uShellUiHooks.h"

#include "fException.h"
#include "fInfo.h"
#include "fShadow.h"
#include "uLogger.h"

#include <QMessageBox>
#include <QScopedValueRollback>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("Quorvane");

// The program's texts break lines with CR LF; a message box wants plain line feeds.
QString BoxText(const QString& aText) {
    QString text = aText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// aDefault: the button Enter presses; without one the box picks its first accepting button (Yes).
QMessageBox::StandardButton Box(QMessageBox::Icon aIcon, const QString& aText,
                                QMessageBox::StandardButtons aButtons,
                                QMessageBox::StandardButton aDefault = QMessageBox::NoButton) {
    QMessageBox box(aIcon, kCaption, BoxText(aText), aButtons);
    box.setObjectName(QStringLiteral("messageBox"));
    if (aDefault != QMessageBox::NoButton) {
        box.setDefaultButton(aDefault);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

TShellUiHooks::TShellUiHooks()
    : fShadow(std::make_unique<TformShadow>()) {
    fInfo = new TfrmInfo(*fShadow);
    fStartupErrorWindow = std::make_unique<TformException>();
}

TShellUiHooks::~TShellUiHooks() = default;

void TShellUiHooks::ShowInformation(const QString& aText) {
    Box(QMessageBox::Information, aText, QMessageBox::Ok);
}

void TShellUiHooks::ShowWarning(const QString& aText) {
    Box(QMessageBox::Warning, aText, QMessageBox::Ok);
}

void TShellUiHooks::ShowError(const QString& aText) {
    Box(QMessageBox::Critical, aText, QMessageBox::Ok);
}

bool TShellUiHooks::Confirm(const QString& aText) {
    // Only the question ConfirmDefaultNo asks; one asked while its box shows keeps its own default.
    const bool defaultNo = std::exchange(fDefaultNo, false);
    return Box(QMessageBox::Question, aText, QMessageBox::Yes | QMessageBox::No,
               defaultNo ? QMessageBox::No : QMessageBox::NoButton) == QMessageBox::Yes;
}

bool TShellUiHooks::ConfirmDefaultNo(const QString& aText) {
    // Asked through Confirm, so that hooks made from these that answer questions themselves answer
    // this one too.
    const QScopedValueRollback defaultNo(fDefaultNo, true);
    return Confirm(aText);
}

void TShellUiHooks::BusyExecute(bool aModal, bool aCanCancel, TOnCancelled aOnCancelCallback) {
    fInfo->Execute(aModal, aCanCancel, std::move(aOnCancelCallback));
}

void TShellUiHooks::BusyReportProgress(double aProgress) {
    fInfo->ReportProgress(aProgress);
}

void TShellUiHooks::BusyFinish() {
    fInfo->Finish();
}

bool TShellUiHooks::BusyVisible() const {
    return fInfo->isVisible();
}

void TShellUiHooks::BusySetText(const QString& aText) {
    fInfo->SetText(aText);
}

void TShellUiHooks::ShowErrorWindow(const QString& aMessage, const QString& aDebugInfo) {
    fStartupErrorWindow->Execute(aMessage, aDebugInfo);
}

void TShellUiHooks::ShowExceptionWindow(const QString& aMessage, const QString& aDebugInfo) {
    // An exception that repeats (in a timer, say) must not flood the screen: one window per report,
    // and a closed window is used again before a new one is made.
    TformException* reusable = nullptr;
    for (const auto& window : fExceptionWindows) {
        if (window->isVisible() && window->DebugInfo() == aDebugInfo) {
            window->raise();
            return;
        }
        if (reusable == nullptr && !window->isVisible() && !window->Sending()) {
            reusable = window.get();
        }
    }
    if (reusable == nullptr) {
        if (static_cast<int>(fExceptionWindows.size()) >= kMaxErrorWindows) {
            Logger().Warning(QStringLiteral("Too many error windows are open; this error was not shown: ") +
                             aMessage);
            return;
        }
        fExceptionWindows.push_back(std::make_unique<TformException>());
        reusable = fExceptionWindows.back().get();
        reusable->SetSendErrorReport(fSendErrorReport);
    }
    reusable->Execute(aMessage, aDebugInfo);
}

void TShellUiHooks::SetSendErrorReport(const TSendErrorReport& aSend) {
    fSendErrorReport = aSend;
    fStartupErrorWindow->SetSendErrorReport(aSend);
    for (const auto& window : fExceptionWindows) {
        window->SetSendErrorReport(aSend);
    }
}

std::vector<TformException*> TShellUiHooks::ExceptionWindows() const {
    std::vector<TformException*> windows;
    for (const auto& window : fExceptionWindows) {
        windows.push_back(window.get());
    }
    return windows;
}
