#include "uMessagingServices.h"

#include "uSettings.h"

std::chrono::milliseconds TMessagingServices::GetSendDelay() const {
    if (SendDelay) {
        return SendDelay();
    }
    return std::chrono::seconds(Settings != nullptr ? Settings->SendEmailDelaySeconds() : 0);
}

QDateTime TMessagingServices::GetNow() const {
    return Now ? Now() : QDateTime::currentDateTime();
}

QString TMessagingServices::GetReplyTo() const {
    return Settings != nullptr ? Settings->ReplyTo() : QString();
}

bool TMessagingServices::GetDailyUsageWindow() const {
    return Settings != nullptr && Settings->AccountUsageLimitInterval() != 0;
}
