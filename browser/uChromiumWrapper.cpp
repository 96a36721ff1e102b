#include "uChromiumWrapper.h"

void TLoadEndHandler::Arm(TOnLoadEnd aOnLoadEnd, TFrameCondition aIsExpectedFrame) {
    const std::lock_guard lock(fMutex);
    fOnLoadEnd = std::move(aOnLoadEnd);
    fIsExpectedFrame = std::move(aIsExpectedFrame);
}

void TLoadEndHandler::Disarm() {
    Arm({}, {});
}

void TLoadEndHandler::LoadEnd(qint32 aHttpStatusCode, const TBrowserFrame& aFrame) {
    if (!aFrame.IsMain) {
        return;
    }
    TOnLoadEnd onLoadEnd;
    {
        const std::lock_guard lock(fMutex);
        if (!fOnLoadEnd || (fIsExpectedFrame && !fIsExpectedFrame(aFrame))) {
            return;
        }
        // Cleared before the call, so the callback runs at most once even if it loads again.
        onLoadEnd = std::move(fOnLoadEnd);
        fOnLoadEnd = {};
        fIsExpectedFrame = {};
    }
    onLoadEnd(aHttpStatusCode, aFrame);
}

bool IsMainFrame(const TBrowserFrame& aFrame) {
    return aFrame.IsMain;
}
