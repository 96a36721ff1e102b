/*
 * Builds the MIME message for one send from an account and a queued message, hands it to the
 * account's SMTP client, and records a successful send in the reply history. Any failure along the
 * way, from building the message to the reply history, becomes one error text by rethrowing the
 * exception inside RouteErrorMessage. That text goes to RaiseSendError, with the recipients when
 * the message got built.
 */
#include "uSmtpRoute.h"

#include "uClock.h"
#include "uEmailAccount.h"
#include "uEmailReplyHistory.h"
#include "uLogger.h"
#include "uMimeMessage.h"
#include "uSendEmailJob.h"
#include "uSmtpClient.h"

#include <QFileInfo>

namespace {
const QString kHotmailRefusal = QStringLiteral(
    "Hotmail refused sending the message for one of the following reasons:\r\n  - You need to sign in to "
    "your account from the Hotmail web interface in order to continue sending messages;\r\n  - You have "
    "reached the daily limit. Hotmail has daily send limit that is ment to stop spammers;");

// The message of the error being handled.
QString RouteErrorMessage(const IEmailAccount& aAccount) {
    // Must be called only from inside a catch block: the bare throw rethrows the exception being
    // handled, and with none active the language calls std::terminate.
    try {
        throw;
    } catch (const ESmtpError& e) {
        return SmtpErrorMessage(aAccount.GetSMTPHost(), e);
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
} // namespace

QString SmtpErrorMessage(const QString& aHost, const ESmtpError& aError) {
    // An exact, case-sensitive comparison, so a host typed in other letter case keeps libcurl's or
    // the server's own message.
    if (aError.ConnectionDropped() && aHost == HotmailSmtpHost()) {
        return kHotmailRefusal;
    }
    return aError.Message();
}

void SendEmailBySmtp(IEmailAccount& aAccount, std::unique_ptr<TEmailMessageWithDestination> aMessage,
                     const TMessagingServices& aServices) {
    // Declared before the try, so the mark lives through the catch block and RaiseSendError too.
    const TSendingMark sending(aAccount);
    // Outside the try so the catch can tell whether the message was built; while it is null the
    // error carries no recipients.
    std::unique_ptr<TMimeMessage> mail;
    try {
        const std::unique_ptr<TSmtpClient> smtp = aAccount.CreateSmtpClient();
        mail = aAccount.CreateIdMessage();
        const QString replyTo = aServices.GetReplyTo();
        if (!replyTo.isEmpty()) {
            mail->ReplyTo = ParseAddressList(replyTo);
        }
        mail->BccList = ParseAddressList(aMessage->GetBCC());
        // The tracking appendix is added to the destination text before parsing, so it is parsed
        // as part of the recipient list.
        mail->Recipients = ParseAddressList(aMessage->Destination() + aMessage->GetEmailTrackingAppendix());
        const QStringList& attachments = aMessage->GetAttachments();
        // The list decides, whether or not its files exist.
        mail->ContentType = attachments.isEmpty() ? QStringLiteral("multipart/alternative")
                                                  : QStringLiteral("multipart/mixed");
        const QString subject = aMessage->GetSubjectToSend();
        const QString body = BodyWithSenderNames(aMessage->GetBodyToSend(), aAccount.GetFromName());
        // Runs before any part is added or the client sends, so a refused text never opens a
        // connection.
        RequireTextToSend(body);
        mail->Subject = subject;
        mail->AddTextPart(body,
                          aMessage->GetIsHTML() ? QStringLiteral("text/html") : QStringLiteral("text/plain"));
        for (const QString& path : attachments) {
            if (QFileInfo(path).isFile()) {
                mail->AddAttachment(path);
            } else {
                Logger().Warning(
                    QStringLiteral("The email attachment \"") + path +
                    QStringLiteral("\" does not exist. \r\n\r\nThe program will send the message "
                                   "without this attachment."));
            }
        }
        smtp->Send(*mail);
        // Reached only after Send returned; an exception from Add is caught below and reported
        // like a failed send.
        if (aServices.ReplyHistory != nullptr) {
            aServices.ReplyHistory->Add(Clock()->Now(), mail->From.Address, mail->RecipientsText(), subject,
                                        body, aMessage->CampaignName(), aMessage->AdURL());
        }
    } catch (...) {
        RaiseSendError(aAccount, mail ? std::optional<QString>(mail->RecipientsText()) : std::nullopt,
                       RouteErrorMessage(aAccount));
    }
}
