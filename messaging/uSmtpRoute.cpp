#include "uSmtpRoute.h"

#include "uEmailAccount.h"
#include "uEmailReplyHistory.h"
#include "uLogger.h"
#include "uMimeMessage.h"
#include "uSmtpClient.h"

#include <QFileInfo>

namespace {
// Marks the account as sending for one scope, whichever way it is left.
class TSendingMark {
public:
    explicit TSendingMark(IEmailAccount& aAccount)
        : fAccount(aAccount) {
        fAccount.SetSending(true);
    }
    ~TSendingMark() { fAccount.SetSending(false); }
    TSendingMark(const TSendingMark&) = delete;
    TSendingMark& operator=(const TSendingMark&) = delete;

private:
    IEmailAccount& fAccount;
};

const QString kHotmailRefusal = QStringLiteral(
    "Hotmail refused sending the message for one of the following reasons:\r\n  - You need to sign in to "
    "your account from the Hotmail web interface in order to continue sending messages;\r\n  - You have "
    "reached the daily limit. Hotmail has daily send limit that is ment to stop spammers;");

// The message of the error being handled; the Hotmail service drops the connection of an account
// that must sign in on the web or reached its daily limit, which is explained instead.
QString RouteErrorMessage(const IEmailAccount& aAccount) {
    try {
        throw;
    } catch (const ESmtpError& e) {
        if (e.ConnectionDropped() && aAccount.GetSMTPHost() == HotmailSmtpHost()) {
            return kHotmailRefusal;
        }
        return e.Message();
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
} // namespace

QString BodyWithSenderNames(const QString& aBody, const QString& aFromName) {
    QString body = aBody;
    return body.replace(QStringLiteral("%senderEmailNames%"), aFromName, Qt::CaseInsensitive);
}

QString SendErrorText(const IEmailAccount* aAccount, const std::optional<QString>& aRecipients,
                      const QString& aError) {
    QString text = QStringLiteral("Error sending email message ");
    if (aAccount != nullptr) {
        text += QStringLiteral("\r\nwith ") + aAccount->GetFrom();
    }
    if (aRecipients) {
        text += QStringLiteral("\r\nto: ") + *aRecipients;
    }
    if (aAccount != nullptr) {
        if (const auto proxy = aAccount->GetProxy()) {
            text += QStringLiteral("\r\n\r\nThe following proxy server was used - ") + proxy->ToString();
        }
    }
    return text + QStringLiteral("\r\n\r\nError returned: ") + aError;
}

TSendResult SendEmailBySmtp(IEmailAccount& aAccount, std::unique_ptr<TEmailMessageWithDestination> aMessage,
                            const TMessagingServices& aServices) {
    const TSendingMark sending(aAccount);
    std::unique_ptr<TMimeMessage> mail;
    try {
        const std::unique_ptr<TSmtpClient> smtp = aAccount.CreateSmtpClient();
        mail = aAccount.CreateIdMessage();
        const QString replyTo = aServices.GetReplyTo();
        if (!replyTo.isEmpty()) {
            mail->ReplyTo = ParseAddressList(replyTo);
        }
        mail->BccList = ParseAddressList(aMessage->GetBCC());
        mail->Recipients = ParseAddressList(aMessage->Destination() + aMessage->GetEmailTrackingAppendix());
        const QStringList& attachments = aMessage->GetAttachments();
        // The list decides, whether or not its files exist.
        mail->ContentType = attachments.isEmpty() ? QStringLiteral("multipart/alternative")
                                                  : QStringLiteral("multipart/mixed");
        const QString subject = aMessage->GetSubjectToSend();
        const QString body = BodyWithSenderNames(aMessage->GetBodyToSend(), aAccount.GetFromName());
        if (body.trimmed().isEmpty()) {
            throw Exception(QStringLiteral("The message has no text to send."));
        }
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
        if (aServices.ReplyHistory != nullptr) {
            aServices.ReplyHistory->Add(aServices.GetNow(), mail->From.Address, mail->RecipientsText(),
                                        subject, body, aMessage->CampaignName(), aMessage->AdURL());
        }
        return srOK;
    } catch (...) {
        const QString error = RouteErrorMessage(aAccount);
        const QString text = SendErrorText(
            &aAccount, mail ? std::optional<QString>(mail->RecipientsText()) : std::nullopt, error);
        Logger().Error(text);
        aAccount.SetExceptionText(text);
        throw Exception(error);
    }
}
