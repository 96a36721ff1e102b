// The new-version notice: asks whether to update now and answers "No" by itself when left alone
// for 30 seconds (the countdown shows in the window).
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

class TformNewVersion : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCloseAfterSeconds = 30;

    explicit TformNewVersion(const QString& aProductName, QWidget* aParent = nullptr);

    // True when the user answered "Yes".
    bool Execute();
    // One second of the countdown (the timer's tick).
    void timerCloseTimer();

    QLabel* lblCloseSeconds = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;
    // Ticks once a second; tests may make it tick faster.
    QTimer* timerClose = nullptr;

private:
    int fSecondsLeft = kCloseAfterSeconds;
};
