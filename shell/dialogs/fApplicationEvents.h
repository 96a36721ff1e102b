// "Application events": the logger's events, newest first, with the details of the selected one.
// The main window opens it for every warning or error (unless the user asked it not to until the
// next start) and from its command. Rows hold copies of the events: the logger drops old ones.
#pragma once

#include "uLogger.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QStackedWidget;

class TformApplicationEvents : public QDialog {
    Q_OBJECT
public:
    explicit TformApplicationEvents(QWidget* aParent = nullptr);

    // Shows the window (not modal); with an event, that event is selected (and, while the window
    // is open already, added at the top). With an event and "Don't show..." ticked: nothing.
    void Execute(const std::optional<TLogEvent>& aEventToSelect = std::nullopt);

    QCheckBox* cbStopShowing = nullptr;
    QListWidget* lvEvents = nullptr;
    QLabel* lblTimestamp = nullptr;
    QLabel* lblEventType = nullptr;
    QPlainTextEdit* memoMessage = nullptr;
    QWidget* pnlDetails = nullptr;

private:
    QListWidgetItem* NewRow(const TLogEvent& aEvent) const;
    void ShowDetails();

    QStackedWidget* fDetailsStack = nullptr;
};
