// Small helpers for the thread and call-queue tests.
#pragma once

#include "uLogger.h"

#include <QString>

inline bool LogContains(const QString& aText) {
    const TVLock lock(Logger().CriticalSection());
    for (const auto& event : Logger().LogEvents()) {
        if (event->LogMessage().contains(aText)) {
            return true;
        }
    }
    return false;
}
