// What sending needs of the program around it: settings, the SMTP log, the reply history, the
// trusted certificates and how one send runs. The session fills one of these and hands it to its
// accounts; tests fill their own with short delays and their own peers.
#pragma once

#include "uSendResult.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class IEmailAccount;
class TEmailMessageWithDestination;
class TEmailReplyHistory;
class TIdLogFileThreadSafe;
class TSettings;
struct TMessagingServices;

// Runs one send of aMessage through aAccount (the account's send lock is held) and returns its
// result; raises when the send failed (the route has logged the error by then).
using TSendJobRunner =
    std::function<TSendResult(IEmailAccount& aAccount, std::unique_ptr<TEmailMessageWithDestination> aMessage,
                              const TMessagingServices& aServices)>;

// The objects pointed to belong to the session and outlive every account.
struct TMessagingServices {
    // SendEmailDelaySeconds, ReplyTo, AccountUsageLimitInterval; none: no delay, no Reply-To, an
    // hourly usage window.
    const TSettings* Settings = nullptr;
    TIdLogFileThreadSafe* SmtpLog = nullptr;
    // Where successful sends are recorded; none: not recorded.
    TEmailReplyHistory* ReplyHistory = nullptr;
    // The certificates SMTP servers are checked against; empty: the system's.
    QString SmtpCAFile;
    int SmtpConnectTimeoutMs = 20000;
    int SmtpReadTimeoutMs = 20000;
    // The pause after a successful send through an account; unset: SendEmailDelaySeconds.
    std::function<std::chrono::milliseconds()> SendDelay;
    // The clock of usage windows and history records; unset: the current local time.
    std::function<QDateTime()> Now;
    // How one send runs; unset: the SMTP route for every destination.
    TSendJobRunner RunSendJob;

    std::chrono::milliseconds GetSendDelay() const;
    QDateTime GetNow() const;
    QString GetReplyTo() const;
    // True when the usage window of the accounts is a day rather than an hour.
    bool GetDailyUsageWindow() const;
};

using TMessagingServicesPtr = std::shared_ptr<const TMessagingServices>;
