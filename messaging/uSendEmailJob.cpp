/*
 * Picks the route for one message and holds what the routes share. Send looks at the destination
 * first and the account's kind second, and hands its owned message to the chosen route with
 * std::move. TSendingMark sets the account's sending flag for its own lifetime. SendErrorText
 * builds one multi-line text that RaiseSendError logs and stores in the account before it throws
 * the short error.
 */
#include "uSendEmailJob.h"

#include "uEmailAccount.h"
#include "uEmailMessage.h"
#include "uLogger.h"
#include "uQuillpostRoute.h"
#include "uReplyFormRoute.h"
#include "uSmtpRoute.h"

TSendEmailJob::TSendEmailJob(IEmailAccount& aEmailAccount,
                             std::unique_ptr<TEmailMessageWithDestination> aMessage,
                             const TMessagingServices& aServices)
    : fEmailAccount(aEmailAccount)
    , fMsg(std::move(aMessage))
    , fServices(aServices) {}

TSendResult TSendEmailJob::Send() {
    // No "@" means the destination is not an address, so the reply form gets it; this check comes
    // first, so even a companion-mailer account sends such a message through the form.
    if (!fMsg->Destination().contains(QLatin1Char('@'))) {
        return SendByReplyForm(fEmailAccount, std::move(fMsg), fServices);
    }
    if (fEmailAccount.GetIsQuillpostAccount()) {
        SendEmailByQuillpost(fEmailAccount, std::move(fMsg), fServices);
    } else {
        SendEmailBySmtp(fEmailAccount, std::move(fMsg), fServices);
    }
    return srOK;
}

TSendingMark::TSendingMark(IEmailAccount& aAccount)
    : fAccount(aAccount) {
    fAccount.SetSending(true);
}

TSendingMark::~TSendingMark() {
    fAccount.SetSending(false);
}

QString BodyWithSenderNames(const QString& aBody, const QString& aFromName) {
    QString body = aBody;
    // replace works on the copy, so aBody stays as it was; e.g. "From %SENDEREMAILNAMES%" with
    // "Shop" gives "From Shop".
    return body.replace(QStringLiteral("%senderEmailNames%"), aFromName, Qt::CaseInsensitive);
}

void RequireTextToSend(const QString& aBody) {
    // trimmed() makes a body of only spaces or line breaks count as empty.
    if (aBody.trimmed().isEmpty()) {
        throw Exception(QStringLiteral("The message has no text to send."));
    }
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

void RaiseSendError(IEmailAccount& aAccount, const std::optional<QString>& aRecipients,
                    const QString& aError) {
    const QString text = SendErrorText(&aAccount, aRecipients, aError);
    Logger().Error(text);
    aAccount.SetExceptionText(text);
    // Only aError is thrown; the full text with sender, recipients and proxy has already gone to
    // the log and the account.
    throw Exception(aError);
}
