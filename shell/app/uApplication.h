// The program's application object. What escapes an event handler on the UI thread (a slot, a
// timer, a queued call) goes to the exception logger, and the program goes on.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* aReceiver, QEvent* aEvent) override;
};
