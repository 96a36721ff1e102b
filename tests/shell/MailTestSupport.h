// What the messaging window tests share: message boxes and the busy dialog recorded instead of
// shown, with questions answered from a list.
#pragma once

#include "RecordingUiHooks.h"

#include <QStringList>
#include <memory>

namespace mailtest {

using ::TRecordingUiHooks;

// Recording hooks with a busy dialog, which the messaging windows show while they work.
inline std::shared_ptr<TRecordingUiHooks> MakeRecordingUiHooks() {
    auto hooks = std::make_shared<TRecordingUiHooks>();
    hooks->fHasBusyDialog = true;
    return hooks;
}

// The recorded lines with each start of the busy dialog as "busy modal" or "busy", its ends left
// out and error windows as their bare message: what the settings windows' tests compare.
inline QStringList BoxesAndBusyStarts(const TRecordingUiHooks& aHooks) {
    QStringList lines;
    for (const QString& line : aHooks.Shown()) {
        if (line.startsWith(QLatin1String("busy: modal="))) {
            lines << (line.startsWith(QLatin1String("busy: modal=1")) ? QStringLiteral("busy modal")
                                                                      : QStringLiteral("busy"));
        } else if (line.startsWith(QLatin1String("error window: "))) {
            lines << line.mid(14);
        } else if (line != QLatin1String("busy: finish")) {
            lines << line;
        }
    }
    return lines;
}

} // namespace mailtest
