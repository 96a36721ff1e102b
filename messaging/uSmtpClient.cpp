/*
 * Sends one MIME message, or only probes the server, over SMTP through libcurl. Converse builds
 * the server URL from host, port and security, then fills a TTransfer that the read, debug and
 * progress callbacks share through their user pointers. It sets the options and runs one blocking
 * curl_easy_perform. The debug callback logs the conversation with secrets masked and notes the
 * server's last refusal and whether it answered at all. After a failed run, ErrorText turns these
 * into sentences, which ESmtpError carries.
 */
#include "uSmtpClient.h"

#include "uCurl.h"
#include "uLogger.h"
#include "uMimeMessage.h"
#include "uRedact.h"
#include "uShutdown.h"

#include <QStringList>
#include <algorithm>
#include <memory>

namespace {
// Frees the whole recipient list when the TSlist owning its head goes out of scope.
struct TSlistDeleter {
    void operator()(curl_slist* aList) const { curl_slist_free_all(aList); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

// Shorter secrets are left to the AUTH masking: masking every "ab" of the log would make it
// unreadable and hide nothing.
constexpr qsizetype kMinMaskedSecretLength = 4;

// What the callbacks of one send share.
struct TTransfer {
    // The rendered message; ReadData reads it out from Position on, and Position never passes
    // Data.size().
    QByteArray Data;
    qsizetype Position = 0;
    std::unique_ptr<TIdLogFileThreadSafe::TConnection> Log;
    QStringList Secrets;
    // The server's last refusal (4xx or 5xx): libcurl still says QUIT after one, so the last
    // reply is then the goodbye.
    QString LastRefusal;
    // The connection to the server (through the proxy) was made, and the server said anything at
    // all (its greeting comes first).
    bool Connected = false;
    bool Answered = false;
    // Counted by the debug callback from the message bytes sent, and logged as one total after the
    // run.
    qint64 DataBytes = 0;

    // Each listed secret is replaced wherever it occurs by the redaction mark, one secret after
    // another.
    QString Masked(QString aText) const {
        for (const QString& secret : Secrets) {
            aText.replace(secret, kRedacted);
        }
        return aText;
    }
};

// A reply of the server that refuses (4xx or 5xx), worth adding to libcurl's own words.
bool IsRefusal(const QString& aReply) {
    // The first character must be 4 or 5 and the next two must be digits: "550 No such user"
    // counts, while "250 OK" and a lone "5" do not.
    return aReply.size() >= 3 && (aReply.at(0) == QLatin1Char('4') || aReply.at(0) == QLatin1Char('5')) &&
           aReply.at(1).isDigit() && aReply.at(2).isDigit();
}

size_t ReadData(char* aBuffer, size_t aSize, size_t aCount, void* aUser) {
    auto& transfer = *static_cast<TTransfer*>(aUser);
    // Gives libcurl at most aSize*aCount bytes of what is left and returns 0 once Position reaches
    // the end, which ends the upload; e.g. 10000 bytes through a 4096-byte buffer go out as 4096,
    // 4096, 1808, then 0.
    const qsizetype left = transfer.Data.size() - transfer.Position;
    const auto size = static_cast<qsizetype>(std::min<size_t>(aSize * aCount, static_cast<size_t>(left)));
    std::copy_n(transfer.Data.constData() + transfer.Position, size, aBuffer);
    transfer.Position += size;
    return static_cast<size_t>(size);
}

size_t DiscardData(char*, size_t aSize, size_t aCount, void*) {
    // Claims every byte as handled, so the probe's reply text is dropped without libcurl treating
    // it as a write failure.
    return aSize * aCount;
}

int LogConversation(CURL*, curl_infotype aType, char* aData, size_t aSize, void* aUser) {
    auto& transfer = *static_cast<TTransfer*>(aUser);
    // No exception may pass back into libcurl's C code, so any thrown while decoding, masking or
    // logging is caught here.
    try {
        const QString text = QString::fromUtf8(aData, static_cast<qsizetype>(aSize));
        switch (aType) {
        case CURLINFO_HEADER_IN:
            transfer.Answered = true;
            if (IsRefusal(text)) {
                transfer.LastRefusal = text.trimmed();
            }
            if (transfer.Log) {
                transfer.Log->Received(transfer.Masked(text));
            }
            break;
        case CURLINFO_HEADER_OUT:
            if (transfer.Log) {
                transfer.Log->Sent(transfer.Masked(text));
            }
            break;
        case CURLINFO_TEXT:
            if (transfer.Log) {
                transfer.Log->Status(transfer.Masked(text));
            }
            break;
        case CURLINFO_DATA_OUT:
            // The message itself is not logged line by line: attachments would fill the log.
            transfer.DataBytes += static_cast<qint64>(aSize);
            break;
        default:
            break;
        }
    } catch (...) {
        // The conversation goes on without its log line.
    }
    return 0;
}

int StopAtShutdown(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which ErrorText reports
    // as the program closing.
    return IsApplicationTerminating() ? 1 : 0;
}

void CheckHost(const QString& aHost) {
    // Control characters, space, DEL and these URL delimiters would change how the built URL is
    // read, so any of them rejects the host, as does a host of only white space.
    static const QString forbidden = QStringLiteral("/?#@\\");
    bool valid = !aHost.trimmed().isEmpty();
    for (const QChar c : aHost) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || forbidden.contains(c)) {
            valid = false;
        }
    }
    if (!valid) {
        throw Exception(QStringLiteral("The SMTP host \"%1\" is not valid.").arg(aHost));
    }
}

// libcurl's words and the server's reply come without a full stop; the error reads as sentences.
QString Sentence(const QString& aText) {
    const QString text = aText.trimmed();
    if (text.isEmpty() || text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!')) ||
        text.endsWith(QLatin1Char('?'))) {
        return text;
    }
    return text + QLatin1Char('.');
}

QString ErrorText(CURLcode aCode, const char* aErrorBuffer, const TTransfer& aTransfer,
                  TSmtpSecurity aSecurity) {
    if (aCode == CURLE_ABORTED_BY_CALLBACK) {
        return QStringLiteral("The send was stopped because the program is closing.");
    }
    QString text = CurlErrorText(aCode, aErrorBuffer);
    // A server that takes TLS from the first byte says nothing until the client starts it, so a
    // client that waits for its greeting (STARTTLS or plain text) runs into its time-out.
    if (aCode == CURLE_OPERATION_TIMEDOUT && aTransfer.Connected && !aTransfer.Answered) {
        // Connected comes from libcurl's connect time after the run; no header ever received means
        // the server stayed silent after connecting.
        text = QStringLiteral("The server accepted the connection but sent no greeting (") + text +
               QStringLiteral(").");
        // The implicit TLS hint is left out when the account already uses it.
        if (aSecurity != TSmtpSecurity::ImplicitTls) {
            text += QStringLiteral(
                " A server that expects TLS from the first byte (implicit TLS, usually on port "
                "465) waits for the client to start it: choose \"Implicit TLS\" for it.");
        }
    }
    if (aCode == CURLE_USE_SSL_FAILED) {
        // This code comes when TLS was demanded (CURLUSESSL_ALL) and the server did not agree to
        // it.
        text = QStringLiteral("The server does not offer a secure connection (STARTTLS), which this account "
                              "needs: ") +
               text;
    }
    text = Sentence(text);
    // The refusal is added only when libcurl's text does not already quote it, e.g. "Login
    // denied." gains " The server answered: 535 Authentication failed."
    if (!aTransfer.LastRefusal.isEmpty() && !text.contains(aTransfer.LastRefusal)) {
        text += QStringLiteral(" The server answered: ") + Sentence(aTransfer.LastRefusal);
    }
    return RedactSecrets(aTransfer.Masked(text));
}

long Seconds(int aMs) {
    // Rounds milliseconds up to whole seconds, at least 1, because libcurl takes these time-outs
    // in seconds: 1500 gives 2, 0 gives 1.
    return std::max(1L, (static_cast<long>(aMs) + 999) / 1000);
}
} // namespace

bool ESmtpError::ConnectionDropped() const {
    // A receive, send or empty-reply error counts as a dropped connection only when no refusal was
    // seen, since a refusal means the server did answer.
    return !fRefused &&
           (fCode == CURLE_RECV_ERROR || fCode == CURLE_SEND_ERROR || fCode == CURLE_GOT_NOTHING);
}

TSmtpSecurity SmtpSecurityFor(bool aUseSSL, TTlsType aTlsType, bool aHasCredentials) {
    // Without SSL wanted, the TLS type is ignored.
    if (!aUseSSL) {
        return TSmtpSecurity::None;
    }
    switch (aTlsType) {
    case tlstNoTls:
        return TSmtpSecurity::None;
    case tlstImplicitTLS:
        return TSmtpSecurity::ImplicitTls;
    case tlstRequireTls:
        return TSmtpSecurity::RequireStartTls;
    case tlstExplicitTls:
        break;
    }
    // Explicit TLS demands STARTTLS when the account logs in, so credentials never go over a
    // connection that stayed plain; without credentials it only tries it.
    return aHasCredentials ? TSmtpSecurity::RequireStartTls : TSmtpSecurity::StartTlsIfOffered;
}

QString TSmtpClient::ServerUrl() const {
    CheckHost(fHost);
    if (fPort <= 0 || fPort > 65535) {
        throw Exception(QStringLiteral("The SMTP port %1 is not a valid port number.").arg(fPort));
    }
    const QString host = fHost.contains(QLatin1Char(':')) && !fHost.startsWith(QLatin1Char('['))
                             ? QLatin1Char('[') + fHost + QLatin1Char(']')
                             : fHost;
    // Only implicit TLS uses smtps; both STARTTLS kinds start plain on smtp and upgrade after the
    // greeting.
    const QString scheme =
        Security() == TSmtpSecurity::ImplicitTls ? QStringLiteral("smtps://") : QStringLiteral("smtp://");
    return scheme + host + QLatin1Char(':') + QString::number(fPort);
}

void TSmtpClient::Send(const TMimeMessage& aMessage) {
    Converse(&aMessage);
}

void TSmtpClient::Probe() {
    Converse(nullptr);
}

void TSmtpClient::Converse(const TMimeMessage* aMessage) {
    const QString url = ServerUrl();
    TTransfer transfer;
    QStringList recipients;
    if (aMessage != nullptr) {
        transfer.Data = aMessage->Render(); // checks the sender and every recipient
        recipients = aMessage->EnvelopeRecipients();
        if (recipients.isEmpty()) {
            throw Exception(QStringLiteral("The message has no recipients."));
        }
    }
    // The password is masked in base64 as well, the form in which AUTH LOGIN sends it, and the
    // proxy password when there is a proxy.
    for (const QString& secret : {fPassword, QString::fromLatin1(fPassword.toUtf8().toBase64()),
                                  fProxy ? fProxy->Password : QString()}) {
        if (secret.size() >= kMinMaskedSecretLength) {
            transfer.Secrets << secret;
        }
    }
    if (fLog != nullptr) {
        transfer.Log = std::make_unique<TIdLogFileThreadSafe::TConnection>(*fLog);
    }

    TCurlEasy handle = NewCurlEasy();
    CURL* curl = handle.get();
    TSlist rcpt;
    for (const QString& recipient : recipients) {
        // Each address is wrapped in angle brackets as RCPT TO takes it. release comes before
        // reset so the head is not freed when append returns the same pointer; if append fails,
        // rcpt still owns the list and frees it as the exception unwinds.
        curl_slist* appended = curl_slist_append(rcpt.get(), ('<' + recipient.toUtf8() + '>').constData());
        if (appended == nullptr) {
            throw Exception(QStringLiteral("Out of memory while listing the recipients"));
        }
        rcpt.release();
        rcpt.reset(appended);
    }
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray from = aMessage != nullptr ? '<' + aMessage->From.Address.toUtf8() + '>' : QByteArray();
    const QByteArray username = fUsername.toUtf8();
    const QByteArray password = fPassword.toUtf8();
    const QByteArray caFile = fCAFile.toUtf8();
    // libcurl keeps this buffer's address and writes its own error words into it; ErrorText reads
    // it after the run.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    switch (Security()) {
    case TSmtpSecurity::None:
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
        break;
    case TSmtpSecurity::ImplicitTls:
    case TSmtpSecurity::RequireStartTls:
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        break;
    case TSmtpSecurity::StartTlsIfOffered:
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        break;
    }
    // TLS 1.2 is the lowest version accepted, and the peer's certificate and host name are
    // checked; fCAFile only replaces the CA bundle used.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    }
    if (!fUsername.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, username.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    if (aMessage != nullptr) {
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt.get());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadData);
        curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer.Data.size()));
    } else {
        // Without a message libcurl sends this one command after the greeting (and TLS), then QUIT;
        // its reply text is not wanted.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "NOOP");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardData);
    }
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(fConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(fReadTimeoutMs));
    // An upload that does not move for the read time-out ends the send too.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, Seconds(fReadTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &LogConversation);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transfer);
    // Progress reporting must be on for the XFERINFO callback to run, and that callback is what
    // stops a send at shutdown.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &StopAtShutdown);

    QByteArray proxyUrl;
    QByteArray proxyUsername;
    QByteArray proxyPassword;
    if (fProxy) {
        // Any proxy type besides SOCKS4 and SOCKS5 ends the send before anything is sent.
        if (fProxy->Type != ptSocks4 && fProxy->Type != ptSocks5) {
            throw Exception(QStringLiteral("Only SOCKS proxies can carry e-mail."));
        }
        const QString scheme =
            fProxy->Type == ptSocks4 ? QStringLiteral("socks4://") : QStringLiteral("socks5h://");
        proxyUrl = (scheme + fProxy->ToString()).toUtf8();
        curl_easy_setopt(curl, CURLOPT_PROXY, proxyUrl.constData());
        if (fProxy->AuthEnabled) {
            proxyUsername = fProxy->Username.toUtf8();
            proxyPassword = fProxy->Password.toUtf8();
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUsername.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
    } else {
        // Never a proxy from the environment: the account says how its mail goes.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }

    const CURLcode code = curl_easy_perform(curl);
    curl_off_t connectTime = 0;
    // Read after the run from libcurl's connect time, which stays 0 when no connection was made.
    transfer.Connected =
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0;
    if (transfer.Log && aMessage != nullptr) {
        transfer.Log->Status(QStringLiteral("Message data: %1 bytes").arg(transfer.DataBytes));
    }
    if (code != CURLE_OK) {
        // The last argument records whether the server refused something, which ConnectionDropped
        // uses to tell a refusal from a broken connection.
        throw ESmtpError(ErrorText(code, errorBuffer, transfer, Security()), code,
                         !transfer.LastRefusal.isEmpty());
    }
}
