// The route through the companion mailer Quillpost, a program that sends mail through the web
// mail of an account ("quillpost@" + host) and is reached over HTTP at that host and port: one
// request hands it the mail, then its status is asked until it is no longer "pending".
#pragma once

#include <QString>
#include <memory>

class IEmailAccount;
class IEmailMessage;
class TEmailMessageWithDestination;
struct TMessagingServices;

// Sends aMessage through the companion mailer of aAccount and records it in the reply history, or
// raises. Marks the account as sending meanwhile. HTML and attachments are refused before any
// request. The account's and the proxy's passwords travel in the request address (the mailer
// reads them there) but never appear in a logged or raised text.
void SendEmailByQuillpost(IEmailAccount& aAccount, std::unique_ptr<TEmailMessageWithDestination> aMessage,
                          const TMessagingServices& aServices);

// "http://" + host + ":" + port, the host being the account's without its first "quillpost@"
// (any case).
QString QuillpostServiceUrl(const IEmailAccount& aAccount);

// Why the mailer cannot send aMessage (HTML, attachments, or both sentences); empty when it can.
QString QuillpostUnsupportedContent(const IEmailMessage& aMessage);
