/*
 * Builds the relay's form requests, posts them with libcurl and checks the replies.
 * RelayRequestBody turns the settings and a mail into a percent-encoded form body. PostParams
 * builds the URL, posts the body and returns the reply only for status 200.
 * ValidateSendEmailResponse accepts that reply only when its XML root says ok. SendRelayMail
 * chains the three, and EmailMe fills a plain-text mail for the user.
 */
#include "uMailRelay.h"

#include "uCurl.h"
#include "uDownload.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uRedact.h"
#include "uSettings.h"
#include "uShutdown.h"
#include "uUser.h"
#include "uXmlText.h"

#include <QUrl>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");
constexpr long kRelayTimeoutMs = 30000;

// UTF-8 bytes percent-encoded; letters, digits, "-", "." and "_" stay as they are.
QByteArray RelayValue(const QString& aValue) {
    // The empty exclude list keeps QUrl's unreserved set, and passing "~" as include encodes the
    // tilde too. A space, "&" or "=" becomes %20, %26 or %3D.
    return QUrl::toPercentEncoding(aValue, QByteArray(), QByteArrayLiteral("~"));
}

QString RelayUrl(const QString& aServer, const QString& aPath) {
    QString server = aServer.trimmed();
    QString scheme = QStringLiteral("http");
    const qsizetype separator = server.indexOf(QLatin1String("://"));
    if (separator >= 0) {
        scheme = server.left(separator).toLower();
        server = server.mid(separator + 3);
    }
    while (server.endsWith(QLatin1Char('/'))) {
        server.chop(1);
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        throw Exception(QStringLiteral("The mail relay address \"%1\" must be http or https.").arg(aServer));
    }
    if (server.isEmpty()) {
        throw Exception(QStringLiteral("The mail relay address is not set."));
    }
    return scheme + QStringLiteral("://") + server + QLatin1Char('/') + aPath;
}

struct TRelayTransfer {
    QByteArray Reply;
};

// Takes every chunk and reports the full size as taken; libcurl would end the transfer with an
// error on a smaller return.
size_t OnRelayWrite(char* aBuffer, size_t aSize, size_t aCount, void* aUser) {
    auto& transfer = *static_cast<TRelayTransfer*>(aUser);
    transfer.Reply.append(aBuffer, static_cast<qsizetype>(aSize * aCount));
    return aSize * aCount;
}

// The program's end ends the transfer, and so does a stop of the work that sends (a script's run
// that mails its user, say: uDownload.h).
int OnRelayProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which PostParams turns
    // into its stop message.
    return IsApplicationTerminating() || DownloadStopRequested() ? 1 : 0;
}

// Which of the three stages a failed transfer stopped in: before a connection to the server (or,
// for https, before its secure channel) stood, or after.
QString FailureStageText(CURL* aHandle, const QByteArray& aUrl) {
    curl_off_t connected = 0;
    const bool secure = aUrl.startsWith("https:");
    // For https this is the time to the finished TLS handshake, for http the time to the TCP
    // connect. libcurl leaves it 0 when that step was never reached, so a refused connection reads
    // "Unable to connect to server".
    curl_easy_getinfo(aHandle, secure ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &connected);
    return connected > 0 ? QStringLiteral("Unable to open POST request")
                         : QStringLiteral("Unable to connect to server");
}

} // namespace

TRelaySettings RelaySettingsOf(const TSettings& aSettings) {
    TRelaySettings relay;
    relay.Host = aSettings.RelayHost();
    relay.Auth = aSettings.RelayAuth();
    relay.SenderAccount = aSettings.RelaySenderAccount();
    relay.ErrorReportSenderAccount = aSettings.RelayErrorReportSenderAccount();
    relay.SupportRecipient = aSettings.RelaySupportRecipient();
    return relay;
}

QByteArray RelayRequestBody(const TRelaySettings& aRelay, const TRelayMail& aMail) {
    // An empty Account falls back to the settings' sender, both in "account" and inside "from".
    const QString account = aMail.Account.isEmpty() ? aRelay.SenderAccount : aMail.Account;
    QByteArray body;
    // Puts "&" before every field but the first, so the body never begins or ends with a
    // separator.
    const auto field = [&body](const char* aName, const QString& aValue) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += aName;
        body += '=';
        body += RelayValue(aValue);
    };
    field("auth", aRelay.Auth);
    field("account", account);
    field("to", aMail.To);
    field("subject", aMail.Subject);
    if (!aMail.Content.isEmpty()) {
        field("content", aMail.Content);
    }
    // Example: SenderName "Alerts" and account "acct" give "Alerts <acct>" before encoding.
    field("from", aMail.SenderName + QStringLiteral(" <") + account + QLatin1Char('>'));
    if (!aMail.MessageBase64Encoded) {
        field("messageBase64Encoded", QStringLiteral("no"));
    }
    if (aMail.IsPlainTextOnly) {
        field("isPlainTextOnly", QStringLiteral("yes"));
    }
    // Base64 output is ASCII, so reading it as Latin-1 keeps it byte for byte; its "+", "/" and
    // "=" are then percent-encoded.
    field("message", aMail.MessageBase64Encoded ? QString::fromLatin1(aMail.Message.toUtf8().toBase64())
                                                : aMail.Message);
    return body;
}

QString PostParams(const QString& aServer, const QString& aPath, const QByteArray& aBody) {
    const QByteArray url = RelayUrl(aServer, aPath).toUtf8();
    EnsureCurlGlobalInit();
    // These owners are declared outside the try, so they live through curl_easy_perform and
    // release the handle and the list on any exit.
    TCurlEasy handle;
    TCurlHeaders headers;
    try {
        handle = NewCurlEasy();
        headers.Append("Content-Type: application/x-www-form-urlencoded");
        // Always a new answer, never one kept by a cache on the way.
        headers.Append("Cache-Control: no-cache");
        headers.Append("Pragma: no-cache");
        // The empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting
        // for a go-ahead before the body.
        headers.Append("Expect:");
    } catch (const Exception& e) {
        Logger().Warning(QStringLiteral("The mail relay request could not be set up: ") + e.Message());
        throw Exception(QStringLiteral("Unable to initialize Wininet"));
    }
    CURL* curl = handle.get();
    ApplyCurlBaseOptions(curl);
    // The relay is reached the way the desktop reaches the web: through the proxy that the
    // environment names, if any, not through the program's proxy list.
    curl_easy_setopt(curl, CURLOPT_PROXY, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, nullptr);
    // libcurl writes its detailed message here during the transfer, so the buffer must outlive
    // curl_easy_perform.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    TRelayTransfer transfer;
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quorvane");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // With an explicit size libcurl does not measure the body with strlen. libcurl does not copy
    // POSTFIELDS, so aBody must live until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(aBody.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, aBody.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnRelayWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnRelayProgress);
    // Without this, libcurl never calls the progress function and the stop checks never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kRelayTimeoutMs);
    // A transfer below 1 byte per second for 30 seconds is aborted, so a relay that goes silent
    // after connecting cannot hang the sender.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kRelayTimeoutMs / 1000);

    // libcurl reads the reply to its end, however it is cut into packets.
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        if (code == CURLE_ABORTED_BY_CALLBACK) {
            throw Exception(IsApplicationTerminating()
                                ? QStringLiteral("The program is shutting down")
                                : QStringLiteral("The mail was not sent: it was stopped."));
        }
        const QString stage = FailureStageText(curl, url);
        // The body holds the relay's key and the mail: only the address and the cause are logged.
        Logger().Warning(stage + QStringLiteral(" (") + RedactSecrets(QString::fromUtf8(url)) +
                         QStringLiteral("): ") + CurlErrorText(code, errorBuffer));
        throw Exception(stage);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Only 200 counts; any other status, 204 included, raises even when a body arrived.
    if (status != 200) {
        throw Exception(QStringLiteral("Invalid HTTP response code: %1. Expected 200.").arg(status));
    }
    return QString::fromUtf8(transfer.Reply);
}

void ValidateSendEmailResponse(const QString& aResponse) {
    const QDomElement root = ParseXmlText(aResponse).documentElement();
    // A missing status attribute reads as empty and fails, which gives an empty "Got status:"
    // line.
    const QString status = root.attribute(QStringLiteral("status"));
    if (status == QLatin1String("ok")) {
        return;
    }
    // Example: status "error" with msg "bad auth" gives the heading, "Got status: error" and
    // "Error message: bad auth", separated by CR LF.
    throw Exception(QStringLiteral("Send email failed. ") + kLineBreak + QStringLiteral("Got status: ") +
                    status + kLineBreak + QStringLiteral("Error message: ") +
                    root.attribute(QStringLiteral("msg")));
}

void SendRelayMail(const TRelaySettings& aRelay, const TRelayMail& aMail) {
    ValidateSendEmailResponse(PostParams(aRelay.Host, cRelayPath, RelayRequestBody(aRelay, aMail)));
}

void EmailMe(const TRelaySettings& aRelay, const TUser& aUser, const QString& aSubject,
             const QString& aMessage) {
    TRelayMail mail;
    mail.To = aUser.EMail();
    mail.Subject = aSubject;
    // The plain-text content line, messageBase64Encoded "no" and isPlainTextOnly "yes" all enter
    // the body, and the message travels as text.
    mail.Content = cRelayContentPlainText;
    mail.MessageBase64Encoded = false;
    mail.IsPlainTextOnly = true;
    mail.Message = aMessage;
    SendRelayMail(aRelay, mail);
}
