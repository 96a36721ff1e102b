// One send of one message through one account, by the route that fits: a site's reply form when the
// destination is an ad's link, the companion mailer for its accounts, SMTP otherwise. Also what the
// routes share: the account's sending mark, the body with the sender's name, and the error text of
// a failed SMTP or companion-mailer send.
#pragma once

#include "uSendResult.h"

#include <QString>
#include <memory>
#include <optional>

class IEmailAccount;
class TEmailMessageWithDestination;
struct TMessagingServices;

class TSendEmailJob {
public:
    // The job owns aMessage and frees it when the send ends, whichever way. aEmailAccount and
    // aServices outlive the job (the account's send runs it while holding its send lock).
    TSendEmailJob(IEmailAccount& aEmailAccount, std::unique_ptr<TEmailMessageWithDestination> aMessage,
                  const TMessagingServices& aServices);

    // A destination without "@" goes through the reply form (whose result is returned), a
    // companion-mailer account through the mailer, anything else through SMTP; those two give srOK.
    // A failure raises (the route has logged it by then).
    TSendResult Send();

private:
    IEmailAccount& fEmailAccount;
    std::unique_ptr<TEmailMessageWithDestination> fMsg;
    const TMessagingServices& fServices;
};

// Marks the account as sending for one scope, whichever way it is left.
class TSendingMark {
public:
    explicit TSendingMark(IEmailAccount& aAccount);
    ~TSendingMark();
    TSendingMark(const TSendingMark&) = delete;
    TSendingMark& operator=(const TSendingMark&) = delete;

private:
    IEmailAccount& fAccount;
};

// The body to send with every "%senderEmailNames%" (any case) replaced by aFromName.
QString BodyWithSenderNames(const QString& aBody, const QString& aFromName);

// Every route refuses a body that is empty or only white space (an evaluation that came out empty):
// sending it would count as an answer and mark the ad replied while the poster got nothing.
void RequireTextToSend(const QString& aBody);

// "Error sending email message", the sender when the account is known, the recipients when the
// message was built, the proxy when the account has one, and the error's own message.
QString SendErrorText(const IEmailAccount* aAccount, const std::optional<QString>& aRecipients,
                      const QString& aError);

// The end of a failed SMTP or companion-mailer send: the error text is logged and stored in the
// account, and aError is raised.
[[noreturn]] void RaiseSendError(IEmailAccount& aAccount, const std::optional<QString>& aRecipients,
                                 const QString& aError);
