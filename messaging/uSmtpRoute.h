// The SMTP route of a send: one message for one recipient through one account's SMTP server,
// recorded in the reply history on success; on failure the full error text is logged, stored in
// the account and raised. Also the texts that the companion-mailer route shares with it.
#pragma once

#include "uSendResult.h"

#include <QString>
#include <memory>
#include <optional>

class IEmailAccount;
class TEmailMessageWithDestination;
struct TMessagingServices;

// Sends aMessage to its destination (with the tracking appendix) and its BCC list through
// aAccount's SMTP server; returns srOK or raises. Marks the account as sending meanwhile. An
// attachment that does not exist is left out with a logged warning; a message whose text to send is
// empty (for instance a body whose script blocks put out nothing) is refused.
TSendResult SendEmailBySmtp(IEmailAccount& aAccount, std::unique_ptr<TEmailMessageWithDestination> aMessage,
                            const TMessagingServices& aServices);

// The body to send with every "%senderEmailNames%" (any case) replaced by aFromName.
QString BodyWithSenderNames(const QString& aBody, const QString& aFromName);

// "Error sending email message", the sender when the account is known, the recipients when the
// message was built, the proxy when the account has one, and the error's own message.
QString SendErrorText(const IEmailAccount* aAccount, const std::optional<QString>& aRecipients,
                      const QString& aError);
