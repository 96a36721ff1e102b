/*
 * Accessors that fall back to defaults when no settings or hooks are given. A set hook wins over
 * the settings, and the settings win over a fixed default: no delay, no Reply-To, no limit and
 * sequential rotation.
 */
#include "uMessagingServices.h"

#include "uContentTags.h"
#include "uSettings.h"

std::chrono::milliseconds TMessagingServices::GetSendDelay() const {
    if (SendDelay) {
        return SendDelay();
    }
    // The setting is in whole seconds and is converted to milliseconds here, so 3 becomes 3000 ms.
    return std::chrono::seconds(Settings != nullptr ? Settings->SendEmailDelaySeconds() : 0);
}

QString TMessagingServices::GetReplyTo() const {
    return Settings != nullptr ? Settings->ReplyTo() : QString();
}

bool TMessagingServices::GetDailyUsageWindow() const {
    return Settings != nullptr && Settings->AccountUsageLimitInterval() != 0;
}

int TMessagingServices::GetUsageLimit() const {
    return Settings != nullptr ? Settings->EmailAccountsUsageLimit() : 0;
}

int TMessagingServices::GetRotateAccountsStrategy() const {
    return Settings != nullptr ? int(Settings->RotateAccountsStrategy()) : int(rasSequential);
}

int TMessagingServices::GetRandomIndex(int aBound) const {
    return RandomIndex ? RandomIndex(aBound) : DefaultRandomIndex()(aBound);
}
