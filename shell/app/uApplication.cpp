/*
 * Wraps all event delivery so that an exception escaping a handler is logged with its receiver,
 * and the event then counts as not handled.
 */
#include "uApplication.h"

#include "uExceptionLogger.h"
#include "uNestedLoopWatch.h"

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv) {
    WatchNestedLoops();
}

bool TApplication::notify(QObject* aReceiver, QEvent* aEvent) {
    try {
        return QApplication::notify(aReceiver, aEvent);
    } catch (const std::exception& e) {
        ExceptionLogger().TraceException(aReceiver, e);
    } catch (...) {
        ExceptionLogger().TraceCurrentException(aReceiver);
    }
    return false;
}
