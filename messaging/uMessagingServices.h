// What sending needs of the program around it: settings, the SMTP log, the reply history, the
// trusted certificates, the account list, the reply-form sender, the waits of the companion mailer
// and the reply form, and how one send runs. The session fills one of these and hands it to its
// accounts and messages; tests fill their own with short delays and their own peers.
#pragma once

#include "uSendResult.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class IEmailAccount;
class IReplyFormSender;
class TEmailAccounts;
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
    // How one send runs; unset: a send job (TSendEmailJob) by the route that fits.
    TSendJobRunner RunSendJob;

    // The user's accounts, where a stored message finds its accounts by id; none: it finds none.
    const TEmailAccounts* EmailAccounts = nullptr;
    // Picks the account of the random rotation: an index in 0 .. aBound-1; unset: a uniform choice.
    std::function<int(int aBound)> RandomIndex;

    // The companion mailer: the pause before each status request, the time after which a status
    // that is still "pending" ends the send, and the read time-out of its requests.
    int QuillpostPollIntervalMs = 3000;
    int QuillpostWaitLimitMs = 60000;
    int QuillpostReadTimeoutMs = 10000;

    // Fills and submits a site's reply form; none: the process's TClassifiedAdsReplier.
    IReplyFormSender* ReplyFormSender = nullptr;

    std::chrono::milliseconds GetSendDelay() const;
    QString GetReplyTo() const;
    // True when the usage window of the accounts is a day rather than an hour.
    bool GetDailyUsageWindow() const;
    // EmailAccountsUsageLimit (0: none) and RotateAccountsStrategy; none: no limit, sequential.
    int GetUsageLimit() const;
    int GetRotateAccountsStrategy() const;
    int GetRandomIndex(int aBound) const;
};

using TMessagingServicesPtr = std::shared_ptr<const TMessagingServices>;
