// What the program log received during a test: the messages of a level and above that were logged
// after the watch was made.
#pragma once

#include "uLogger.h"

#include <QStringList>
#include <algorithm>

// Messages of at least aLevel logged from now on that contain aText.
class TLogWatch {
public:
    TLogWatch() {
        const TVLock lock(Logger().CriticalSection());
        fStart = Logger().LogEvents().size();
    }
    QStringList Messages(TLogLevel aLevel, const QString& aText = QString()) const {
        QStringList found;
        const TVLock lock(Logger().CriticalSection());
        const auto& events = Logger().LogEvents();
        for (std::size_t i = std::min(fStart, events.size()); i < events.size(); ++i) {
            if (events[i]->LogLevel() >= aLevel && events[i]->LogMessage().contains(aText)) {
                found << events[i]->LogMessage();
            }
        }
        return found;
    }

private:
    std::size_t fStart = 0;
};
