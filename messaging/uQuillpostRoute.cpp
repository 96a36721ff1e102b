/*
 * Sends a message through the companion mailer over HTTP. A POST carries the credentials,
 * recipients and subject in the query and the body as a form field, and its response is taken as a
 * job id. WaitForFinalStatus then polls the status address until the status leaves "pending" or
 * the wait limit passes. Every failure, from refused content to a status other than success, is
 * caught in one place and passed to RaiseSendError with the passwords masked.
 */
#include "uQuillpostRoute.h"

#include "uClock.h"
#include "uEmailAccount.h"
#include "uEmailReplyHistory.h"
#include "uRedact.h"
#include "uSendEmailJob.h"
#include "uTextUtils.h"
#include "uVHttpClient.h"

namespace {
const QString kPending = QStringLiteral("pending");
const QString kSuccess = QStringLiteral("success");

// Shorter secrets are left to the masking of the request's password keys: replacing every
// occurrence of a letter or two would garble the text.
constexpr qsizetype kMinLiteralSecret = 4;

// aText with the passwords masked wherever it quotes them: as values of the request's keys, and
// as they are or percent-encoded anywhere else.
QString WithoutPasswords(const QString& aText, const QStringList& aPasswords) {
    // RedactSecrets masks values of known keys first. Then each long enough password is masked
    // both percent-encoded, as it stands in the request address, and raw.
    QString text = RedactSecrets(aText);
    for (const QString& password : aPasswords) {
        if (password.size() >= kMinLiteralSecret) {
            text.replace(URLEncode(password), kRedacted);
            text.replace(password, kRedacted);
        }
    }
    return text;
}

QString SendUrl(const IEmailAccount& aAccount, const TEmailMessageWithDestination& aMessage,
                const QString& aSubject) {
    // Every value is percent-encoded, so an '&' in a subject cannot add a parameter. The tracking
    // appendix is joined to the destination before encoding.
    QString url = QuillpostServiceUrl(aAccount) + QStringLiteral("/send/") + QStringLiteral("?username=") +
                  URLEncode(aAccount.GetUsername()) + QStringLiteral("&password=") +
                  URLEncode(aAccount.GetPassword()) + QStringLiteral("&to=") +
                  URLEncode(aMessage.Destination() + aMessage.GetEmailTrackingAppendix()) +
                  QStringLiteral("&bcc=") + URLEncode(aMessage.GetBCC()) + QStringLiteral("&subject=") +
                  URLEncode(aSubject);
    if (const auto proxy = aAccount.GetProxy()) {
        url += proxy->SetupUrlParams();
    }
    if (aMessage.GetIsTest()) {
        url += QStringLiteral("&isTest=t");
    }
    return url;
}

// Asks for the status every interval while it is "pending", until the wait limit has passed.
QString WaitForFinalStatus(TVHttpClient& aClient, const QString& aStatusUrl, const IEmailAccount& aAccount,
                           const TMessagingServices& aServices) {
    // Starting at pending makes at least one sleep and request happen. The limit is checked before
    // each sleep. With a 3000 ms interval and a 60000 ms limit, about twenty requests go out, and
    // a status still pending at the first check past 60 s raises.
    QString status = kPending;
    const std::shared_ptr<IClock> clock = Clock();
    const qint64 start = clock->MonotonicMs();
    while (status == kPending) {
        if (clock->MonotonicMs() - start > aServices.QuillpostWaitLimitMs) {
            throw Exception(
                QStringLiteral("Waited too long for the Quillpost to respond. \r\n\r\nPlease make "
                               "sure the account ") +
                aAccount.GetUsername() +
                QStringLiteral(" doesn't show a welcome screen or CAPTCHA code verification "
                               "upon login."));
        }
        // A false return ends the send at once instead of waiting out the limit.
        if (!clock->Sleep(std::chrono::milliseconds(aServices.QuillpostPollIntervalMs))) {
            throw Exception(QStringLiteral("The send was stopped because the program is closing."));
        }
        // The response body is taken as the status. Any value other than "pending" ends the loop
        // and is returned unchanged.
        aClient.Get(aStatusUrl, status, nullptr, nullptr);
    }
    return status;
}
} // namespace

QString QuillpostServiceUrl(const IEmailAccount& aAccount) {
    QString host = aAccount.GetSMTPHost();
    const QString prefix = TEmailAccount::QuillpostHostPrefix();
    // Only the first occurrence of the prefix is removed, in any case, and the rest of the host is
    // kept.
    const qsizetype at = host.indexOf(prefix, 0, Qt::CaseInsensitive);
    if (at >= 0) {
        host.remove(at, prefix.size());
    }
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(aAccount.GetSMTPPort());
}

QString QuillpostUnsupportedContent(const IEmailMessage& aMessage) {
    QString error;
    if (aMessage.GetIsHTML()) {
        error =
            QStringLiteral("Quillpost™ doesn't support HTML formatting. Please use plain-text formatting. ");
    }
    if (!aMessage.GetAttachments().isEmpty()) {
        // When both apply, both sentences are appended. The HTML sentence ends with a blank so the
        // two read apart.
        error += QStringLiteral("Quillpost") + QStringLiteral("™") +
                 QStringLiteral(" doesn't support attachments.");
    }
    return error;
}

void SendEmailByQuillpost(IEmailAccount& aAccount, std::unique_ptr<TEmailMessageWithDestination> aMessage,
                          const TMessagingServices& aServices) {
    const TSendingMark sending(aAccount);
    // Collected before the try so the catch can mask them in whatever message failed.
    QStringList passwords{aAccount.GetPassword()};
    if (const auto proxy = aAccount.GetProxy()) {
        passwords << proxy->AuthPassword();
    }
    try {
        const QString unsupported = QuillpostUnsupportedContent(*aMessage);
        if (!unsupported.isEmpty()) {
            throw Exception(unsupported);
        }
        const QString subject = aMessage->GetSubjectToSend();
        const QString body = BodyWithSenderNames(aMessage->GetBodyToSend(), aAccount.GetFromName());
        RequireTextToSend(body);
        const QString sendUrl = SendUrl(aAccount, *aMessage, subject);
        TVHttpClient client(nullptr, false, false, 1, aServices.QuillpostReadTimeoutMs);
        QString jobId;
        try {
            // A failed POST is reported with a hint to start the mailer, ahead of the original
            // message.
            client.Post(sendUrl, QStringList{QStringLiteral("message=") + body}, jobId, nullptr, nullptr);
        } catch (const std::exception& e) {
            throw Exception(QStringLiteral("Make sure the Quillpost app is running.\r\n\r\n") +
                            ExceptionMessage(e));
        }
        const QString status = WaitForFinalStatus(
            client, QuillpostServiceUrl(aAccount) + QStringLiteral("/status/?id=") + URLEncode(jobId),
            aAccount, aServices);
        if (status != kSuccess) {
            throw Exception(QStringLiteral("Quillpost status is: ") + status);
        }
        if (aServices.ReplyHistory != nullptr) {
            aServices.ReplyHistory->Add(Clock()->Now(), aAccount.GetUsername(), aMessage->Destination(),
                                        subject, body, aMessage->CampaignName(), aMessage->AdURL());
        }
    } catch (...) {
        RaiseSendError(aAccount, aMessage->Destination(),
                       WithoutPasswords(CurrentExceptionMessage(), passwords));
    }
}
