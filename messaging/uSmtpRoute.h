// The SMTP route of a send: one message for one recipient through one account's SMTP server,
// recorded in the reply history on success; on failure the full error text is logged, stored in
// the account and raised.
#pragma once

#include <QString>
#include <memory>

class ESmtpError;
class IEmailAccount;
class TEmailMessageWithDestination;
struct TMessagingServices;

// Sends aMessage to its destination (with the tracking appendix) and its BCC list through
// aAccount's SMTP server, or raises. Marks the account as sending meanwhile. An attachment that
// does not exist is left out with a logged warning; a message whose text to send is empty (for
// instance a body whose script blocks put out nothing) is refused.
void SendEmailBySmtp(IEmailAccount& aAccount, std::unique_ptr<TEmailMessageWithDestination> aMessage,
                     const TMessagingServices& aServices);

// The message that a failed conversation with aHost reports. The Hotmail service drops the
// connection of an account that must sign in on the web or reached its daily limit; libcurl sees
// that as a failed receive or send on the connection, or as no answer at all (CURLE_RECV_ERROR,
// CURLE_SEND_ERROR, CURLE_GOT_NOTHING: ESmtpError::ConnectionDropped). Such a failure on the
// Hotmail host is explained by the service's own rules instead; any other error keeps its message.
QString SmtpErrorMessage(const QString& aHost, const ESmtpError& aError);
