// "Running for the first time?": the screen orientation and the results appearance, each chosen
// by a picture with its button; the choice is stored however the window closes.
#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;
class TSettings;

class TformFirstRun : public QDialog {
    Q_OBJECT
public:
    explicit TformFirstRun(TSettings& aSettings, QWidget* aParent = nullptr);

    // Presets the buttons and shows the window modally; then stores the choice in the settings.
    void Execute(bool aOrientationLandscape, bool aResultsAsThumbs);

    QRadioButton* rbPortrait = nullptr;
    QRadioButton* rbLandscape = nullptr;
    QRadioButton* rbResultsAsList = nullptr;
    QRadioButton* rbResultsAsThumbs = nullptr;
    QPushButton* btnOk = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    QWidget* NewChoice(QRadioButton*& aButton, const QString& aName, const QString& aCaption, bool aLandscape,
                       bool aThumbs, QWidget* aParent);

    TSettings& fSettings;
};
