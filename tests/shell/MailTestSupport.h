// What the messaging window tests share: message boxes and the busy dialog recorded instead of
// shown, with questions answered from a list.
#pragma once

#include "RecordingUiHooks.h"

#include <memory>

namespace mailtest {

using ::TRecordingUiHooks;

// Recording hooks with a busy dialog, which the messaging windows show while they work.
inline std::shared_ptr<TRecordingUiHooks> MakeRecordingUiHooks() {
    auto hooks = std::make_shared<TRecordingUiHooks>();
    hooks->fHasBusyDialog = true;
    return hooks;
}

} // namespace mailtest
