// The shared busy dialog "Please wait...": a marquee bar until the work reports a fraction done,
// then a position bar with a percentage, and optionally a Cancel button that calls back into the
// work. The shadow window is shown behind it. UI thread only.
#pragma once

#include "uUiHooks.h"

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class TformShadow;

class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    static inline const QString kPleaseWait = QStringLiteral("Please wait...");

    // The dialog lies above aShadow, which also owns it.
    explicit TfrmInfo(TformShadow& aShadow);

    // Shows the dialog; with aModal it returns only when the dialog has been closed. A call while
    // it is shown changes only the Cancel button, the height and the callback.
    void Execute(bool aModal, bool aCanCancel, TOnCancelled aOnCancelCallback);
    // aProgress is the fraction done, 0 to 1.
    void ReportProgress(double aProgress);
    // What the program waits for, in place of kPleaseWait until Finish puts that back.
    void SetText(const QString& aText);
    // Hides the dialog (ending a modal Execute) and the shadow.
    void Finish();
    // The program is told to stop: work that can be cancelled is, as by its Cancel button, and ends
    // the dialog through its own end step; other work is left to end by itself.
    void CancelForStop();

    QFrame* Panel1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Image1 = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* lblPercents = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;
    // Escape is a close request too.
    void reject() override;

private:
    void btnCancelClick();
    void CloseRequest();

    TformShadow& fShadow;
    TOnCancelled fOnCancelCallback;
};
