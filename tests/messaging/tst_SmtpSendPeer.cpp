// Sends through real SMTP servers (aiosmtpd) and a real SOCKS5 proxy (microsocks): what arrives,
// byte for byte and as a mail program reads it; every TLS mode; proxies; the pause between sends;
// the SMTP log.
#include "ManualClock.h"
#include "MessagingTestSupport.h"
#include "SmtpTestPeer.h"
#include "TestSupport.h"
#include "uContentTags.h"
#include "uEmailAccount.h"
#include "uEmailReplyHistory.h"
#include "uMailAddress.h"
#include "uMimeMessage.h"
#include "uSettings.h"
#include "uShutdown.h"
#include "uSmtpClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <thread>

using namespace messagingtest;
using TTls = TSmtpPeerOptions::TTls;

namespace {

// Login that the test servers accept; tests that check the log and error texts also make sure this
// password never shows up in them.
const QString kUser = QStringLiteral("mailuser");
const QString kPassword = QStringLiteral("S3cr3t-Pa55word");
const QString kSender = QStringLiteral("sender@example.com");
const QString kDestination = QStringLiteral("seller@example.com");

// Gives an empty array when the file cannot be opened, for instance before anything has been
// logged.
QByteArray FileBytes(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the full path inside the temporary directory, which is what the message's attachment
// list takes.
QString WriteFile(const QTemporaryDir& aDir, const QString& aName, const QByteArray& aData) {
    const QString path = aDir.filePath(aName);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(aData);
    return path;
}

// gtest builds a new fixture for each test, so every test gets its own temporary directory, log
// file, reply history and services object.
class SmtpSendPeer : public ::testing::Test {
protected:
    // The log goes to a file in the temporary directory that LogText reads back. Ten-second
    // time-outs keep a hanging server from stalling the suite, and a zero send delay means no
    // pause after a send unless a test sets one.
    void SetUp() override {
        fLog.SetFilename(fDir.filePath(QStringLiteral("logs/smtp-test.log")));
        fLog.SetActive(true);
        fServices->SmtpLog = &fLog;
        fServices->ReplyHistory = &fHistory;
        fServices->SmtpConnectTimeoutMs = 10000;
        fServices->SmtpReadTimeoutMs = 10000;
        fServices->SendDelay = [] { return std::chrono::milliseconds(0); };
    }

    // The peer's certificate file becomes the trusted CA, so TLS cases verify against it; a test
    // that wants an untrusted peer clears it afterwards. A failed ASSERT here returns only from
    // this helper, but the failure is still recorded.
    void StartPeer(TSmtpTestPeer& aPeer, const TSmtpPeerOptions& aOptions) {
        QString error;
        ASSERT_TRUE(aPeer.Start(aOptions, error)) << error.toStdString();
        fServices->SmtpCAFile = aPeer.CertificateFile();
    }

    std::shared_ptr<TEmailAccount> MakeAccount(quint16 aPort, bool aUseSSL, TTlsType aTls,
                                               const QString& aUser = kUser,
                                               const QString& aPassword = kPassword) {
        // The account logs in with aUser unless that is empty, and sends from kSender.
        auto account = PeerAccount(fServices, aPort, aUser, aPassword, kSender);
        account->SetUseSSL(aUseSSL);
        account->SetTlsType(aTls);
        return account;
    }

    // With the ad title left out of the subject, the subject stays exactly "Question"; the first
    // test leaves that setting on, and its subject starts with the ad title.
    static TEmailMessage SimpleMessage() {
        TEmailMessage message;
        message.SetIncludeAdTitleInSubject(false);
        message.SetSubject(QStringLiteral("Question"));
        message.SetBody(QStringLiteral("Is it still available?"));
        return message;
    }

    // Reads the file anew on every call, so it reflects everything logged up to that point.
    QString LogText() const { return QString::fromUtf8(FileBytes(fLog.Filename())); }

    QJsonObject Parse(const TSmtpDelivery& aDelivery) {
        QString error;
        // The peer's parser reads the received .eml file into JSON fields such as subject, parts
        // and defects; any parse error fails the test.
        const QJsonObject mail = TSmtpTestPeer::ParseMail(aDelivery.EmlPath, error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return mail;
    }

    // The account shows a failed send: warning status and the full error text.
    static void ExpectFailureShown(const TEmailAccount& aAccount, const QString& aErrorPart) {
        EXPECT_EQ(aAccount.GetStatus(), asWarning);
        const QString text = aAccount.GetExceptionText();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Error sending email message \r\nwith ") + kSender))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\r\n\r\nError returned: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(aErrorPart, Qt::CaseInsensitive)) << text.toStdString();
        // Neither the warning text nor the other checks may reveal the password, whatever the
        // failure.
        EXPECT_FALSE(text.contains(kPassword));
        EXPECT_FALSE(aAccount.GetSending());
        // A failed send adds no timestamp to the usage history, so it does not count against the
        // account's usage.
        EXPECT_EQ(aAccount.GetUsageHistory().Timestamps().size(), 0);
    }

    QTemporaryDir fDir;
    TIdLogFileThreadSafe fLog;
    TEmailReplyHistory fHistory;
    std::shared_ptr<TMessagingServices> fServices = std::make_shared<TMessagingServices>();
};

} // namespace

TEST_F(SmtpSendPeer, DeliveredMailReadsBackAsSent) {
    TSmtpTestPeer peer;
    StartPeer(peer, {.User = kUser, .Password = kPassword});
    TSettings settings;
    settings.SetReplyTo(QStringLiteral("Replies <replies@example.com>"));
    // The Reply-To from the settings must reach the message as its reply_to header.
    fServices->Settings = &settings;
    const auto account = MakeAccount(peer.Port(), false, tlstExplicitTls);
    account->SetFromName(QStringLiteral("Jürgen Müller"));

    // The values 0 to 255 repeated four times give 1024 bytes, covering every byte value, NUL and
    // CR/LF included.
    QByteArray binary;
    for (int i = 0; i < 1024; ++i) {
        binary.append(char(i % 256));
    }
    // A fixed header followed by the same 1024 bytes; the check below expects it to arrive typed
    // image/png.
    const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452") + binary;
    // A line with a lone dot and one starting with two dots test that SMTP dot handling leaves the
    // attachment's bytes unchanged.
    const QByteArray umlautText = QStringLiteral("Grüße\r\n.\r\n..dots stay\r\n").toUtf8();
    TEmailMessage message;
    message.SetSubject(QStringLiteral("Ist das noch verfügbar? ✓ %mood%"));
    message.SetBody(
        QStringLiteral("Hallo %senderEmailNames%, %mood%\r\n.a line that starts with a dot\r\nGrüße"));
    // Two BCC addresses, one with a display name; both must reach the envelope and neither may
    // appear in the message.
    message.SetBCC(QStringLiteral("bcc1@example.com, Hidden Two <bcc2@example.com>"));
    message.SetEmailTrackingAppendix(QStringLiteral(".track.example"));
    // The missing file is skipped with one warning, so four parts arrive: the text and three
    // attachments, in the order listed.
    message.GetAttachments() << WriteFile(fDir, QStringLiteral("data.bin"), binary)
                             << fDir.filePath(QStringLiteral("missing.pdf"))
                             << WriteFile(fDir, QStringLiteral("photo.png"), png)
                             << WriteFile(fDir, QStringLiteral("Prüfbericht ü.txt"), umlautText);
    // A tag named mood with the single value Servus, for %mood% in subject and body.
    // %senderEmailNames% is not a tag; the expected body shows it comes out as the account's From
    // name.
    TContentTags tags;
    const IContentTagPtr mood = TContentTagFactory::CreateTag();
    mood->SetName(QStringLiteral("mood"));
    mood->SetValues({QStringLiteral("Servus")});
    tags.Add(mood);
    message.EvalSubject({&tags});
    message.EvalBody({&tags});

    // Collects log messages during the send, so exactly one warning, for the missing attachment,
    // can be checked.
    const TLogWatch log;
    // The ad title goes in front of the subject and the ad URL after the body, as the expected
    // subject and body show; the campaign name is kept only in the reply history.
    ASSERT_EQ(account->SendMessage(message, kDestination, QStringLiteral("Bikes"),
                                   QStringLiteral("https://ads.example/42"), QStringLiteral("Rotes Fahrrad")),
              srOK)
        << account->GetExceptionText().toStdString();
    EXPECT_EQ(
        log.Messages(llWarning),
        QStringList{QStringLiteral("The email attachment \"") + fDir.filePath(QStringLiteral("missing.pdf")) +
                    QStringLiteral("\" does not exist. \r\n\r\nThe program will send the message without "
                                   "this attachment.")});

    const auto deliveries = peer.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    const TSmtpDelivery& delivery = deliveries[0];
    EXPECT_EQ(delivery.MailFrom, kSender);
    // The destination with its appendix comes first, then the BCC addresses in order, without
    // display names.
    EXPECT_EQ(delivery.RcptTos,
              (QStringList{QStringLiteral("seller@example.com.track.example"),
                           QStringLiteral("bcc1@example.com"), QStringLiteral("bcc2@example.com")}));
    EXPECT_EQ(delivery.Login, kUser);
    // The account has UseSSL off, so the session stays in plain text although its TLS type is
    // explicit TLS.
    EXPECT_TRUE(delivery.Tls.isEmpty());
    // BCC only in the envelope.
    EXPECT_FALSE(delivery.Raw.contains("bcc1@example.com"));
    EXPECT_FALSE(delivery.Raw.contains("Hidden Two"));

    const QJsonObject mail = Parse(delivery);
    const QString subject = QStringLiteral("Rotes Fahrrad Ist das noch verfügbar? ✓ Servus");
    EXPECT_EQ(mail[QStringLiteral("subject")].toString(), subject);
    const QJsonObject from = mail[QStringLiteral("from")].toArray().at(0).toObject();
    EXPECT_EQ(from[QStringLiteral("name")].toString(), QStringLiteral("Jürgen Müller"));
    EXPECT_EQ(from[QStringLiteral("address")].toString(), kSender);
    EXPECT_EQ(mail[QStringLiteral("to")].toArray().at(0).toObject()[QStringLiteral("address")].toString(),
              QStringLiteral("seller@example.com.track.example"));
    EXPECT_EQ(
        mail[QStringLiteral("reply_to")].toArray().at(0).toObject()[QStringLiteral("address")].toString(),
        QStringLiteral("replies@example.com"));
    // header_names lists the names as they appear in the mail, so a Bcc header in any case would
    // show up here.
    const QStringList headerNames = mail[QStringLiteral("header_names")].toVariant().toStringList();
    EXPECT_FALSE(headerNames.contains(QStringLiteral("Bcc"), Qt::CaseInsensitive));
    for (const char* name : {"Date", "Message-ID", "MIME-Version", "X-Mailer", "X-MimeOLE"}) {
        EXPECT_TRUE(headerNames.contains(QString::fromLatin1(name))) << name;
    }
    EXPECT_EQ(mail[QStringLiteral("headers")].toObject()[QStringLiteral("X-Mailer")].toString(),
              QStringLiteral("Microsoft Outlook Express 6.00.2900.2180"));
    // Whole-mail checks: no parser defects, no line over 998 characters and no bare line feeds.
    EXPECT_TRUE(mail[QStringLiteral("defects")].toArray().isEmpty());
    EXPECT_FALSE(mail[QStringLiteral("lines_over_998")].toBool());
    EXPECT_EQ(mail[QStringLiteral("bare_line_feeds")].toInt(), 0);
    EXPECT_EQ(mail[QStringLiteral("content_type")].toString(), QStringLiteral("multipart/mixed"));

    const QJsonArray parts = mail[QStringLiteral("parts")].toArray();
    ASSERT_EQ(parts.size(), 4);
    const QJsonObject text = parts.at(0).toObject();
    EXPECT_EQ(text[QStringLiteral("content_type")].toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(text[QStringLiteral("charset")].toString(), QStringLiteral("utf-8"));
    const QString body =
        QStringLiteral("Hallo Jürgen Müller, Servus\n.a line that starts with a dot\nGrüße\n\n"
                       "https://ads.example/42");
    // CRLF is turned into LF before comparing; the line starting with a dot must come back with
    // exactly one dot.
    EXPECT_EQ(text[QStringLiteral("text")].toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              body);
    const struct {
        QString FileName;
        QString Type;
        QByteArray Data;
    } attached[] = {
        {QStringLiteral("data.bin"), QStringLiteral("application/octet-stream"), binary},
        {QStringLiteral("photo.png"), QStringLiteral("image/png"), png},
        {QStringLiteral("Prüfbericht ü.txt"), QStringLiteral("text/plain"), umlautText},
    };
    // Part 0 is the text, so attachment i is part i + 1; the missing PDF leaves no gap.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject part = parts.at(i + 1).toObject();
        EXPECT_EQ(part[QStringLiteral("filename")].toString(), attached[i].FileName);
        EXPECT_EQ(part[QStringLiteral("content_type")].toString(), attached[i].Type);
        EXPECT_EQ(part[QStringLiteral("disposition")].toString(), QStringLiteral("attachment"));
        // Compared byte for byte after base64 decoding.
        EXPECT_EQ(QByteArray::fromBase64(part[QStringLiteral("data_base64")].toString().toLatin1()),
                  attached[i].Data)
            << attached[i].FileName.toStdString();
    }

    EXPECT_EQ(account->GetStatus(), asOk);
    EXPECT_EQ(account->GetExceptionText(), QString());
    EXPECT_EQ(account->GetUsageHistory().GetCount(), 1);
    EXPECT_FALSE(account->GetSending());
    // One successful send leaves one reply-history record; the list is read under its critical
    // section.
    ASSERT_EQ(fHistory.Count(), 1);
    const TVLock lock(fHistory.CriticalSection());
    const auto& record = fHistory.History().front();
    EXPECT_EQ(record->GetFrom(), kSender);
    EXPECT_EQ(record->GetDest(), QStringLiteral("seller@example.com.track.example"));
    EXPECT_EQ(record->GetMsgSubject(), subject);
    // The history keeps the body with CRLF line ends, unlike the parsed text above.
    EXPECT_TRUE(record->GetMsgBody().startsWith(QStringLiteral("Hallo Jürgen Müller, Servus\r\n")));
    EXPECT_EQ(record->GetCampaignName(), QStringLiteral("Bikes"));
    EXPECT_EQ(record->GetAdURL(), QStringLiteral("https://ads.example/42"));
}

// The alert digest builds its mail from the account and sends one HTML part to a recipient list.
TEST_F(SmtpSendPeer, SinglePartHtmlToARecipientList) {
    TSmtpTestPeer peer;
    StartPeer(peer, {.User = kUser, .Password = kPassword});
    const auto account = MakeAccount(peer.Port(), false, tlstExplicitTls);
    // The client and the message both come from the account's settings; only the recipients,
    // subject, type and body are set here.
    const auto smtp = account->CreateSmtpClient();
    const auto mail = account->CreateIdMessage();
    // The list is split on ';' and the display name dropped from the envelope, as the RcptTos
    // check below shows.
    mail->Recipients = ParseAddressList(QStringLiteral("one@example.com; Two <two@example.com>"));
    mail->Subject = QStringLiteral("New results available for Bikes");
    mail->ContentType = QStringLiteral("text/html");
    mail->Body = QStringLiteral("<p>There are new results available for your search named <b>Bikes</b>.</p>");
    smtp->Send(*mail);

    const auto deliveries = peer.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].RcptTos,
              (QStringList{QStringLiteral("one@example.com"), QStringLiteral("two@example.com")}));
    const QJsonObject parsed = Parse(deliveries[0]);
    EXPECT_EQ(parsed[QStringLiteral("content_type")].toString(), QStringLiteral("text/html"));
    const QJsonObject part = parsed[QStringLiteral("parts")].toArray().at(0).toObject();
    EXPECT_EQ(part[QStringLiteral("charset")].toString(), QStringLiteral("utf-8"));
    // Trimmed because the parsed text may end with a line break that the set body does not have.
    EXPECT_EQ(part[QStringLiteral("text")].toString().trimmed(), mail->Body);
}

TEST_F(SmtpSendPeer, TlsModes) {
    // Server is the peer's TLS mode, UseSSL and Tls the account's; TrustPeer decides whether the
    // peer's certificate is trusted; OverTls tells whether the delivery must come over TLS; Error
    // is a piece of the failure text.
    const struct {
        const char* Name;
        TTls Server;
        bool Login;
        bool UseSSL;
        TTlsType Tls;
        bool TrustPeer;
        bool Delivered;
        bool OverTls;
        QString Error;
    } cases[] = {
        {"STARTTLS required by the account and offered",
         TTls::StartTls,
         true,
         true,
         tlstRequireTls,
         true,
         true,
         true,
         {}},
        {"STARTTLS when offered, with a login",
         TTls::StartTls,
         true,
         true,
         tlstExplicitTls,
         true,
         true,
         true,
         {}},
        {"the server requires STARTTLS",
         TTls::StartTlsRequired,
         false,
         true,
         tlstExplicitTls,
         true,
         true,
         true,
         {}},
        {"implicit TLS", TTls::Implicit, true, true, tlstImplicitTLS, true, true, true, {}},
        {"no STARTTLS offered, no login: plain text is allowed",
         TTls::None,
         false,
         true,
         tlstExplicitTls,
         true,
         true,
         false,
         {}},
        {"no STARTTLS offered, a login: never in clear", TTls::None, true, true, tlstExplicitTls, true, false,
         false, QStringLiteral("STARTTLS")},
        {"no STARTTLS offered, required", TTls::None, false, true, tlstRequireTls, true, false, false,
         QStringLiteral("STARTTLS")},
        {"a certificate nobody vouches for", TTls::StartTls, true, true, tlstRequireTls, false, false, false,
         QStringLiteral("certificate")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSmtpTestPeer peer;
        // Without a login the peer is started with no user, and the account below gets no user
        // either.
        StartPeer(peer, {.Tls = c.Server, .User = c.Login ? kUser : QString(), .Password = kPassword});
        if (!c.TrustPeer) {
            // With no CA file the peer's certificate cannot be verified, so the STARTTLS case must
            // fail with a certificate error.
            fServices->SmtpCAFile.clear();
        }
        const auto account = MakeAccount(peer.Port(), c.UseSSL, c.Tls, c.Login ? kUser : QString());
        const TSendResult result = account->SendMessage(SimpleMessage(), kDestination, {}, {}, {});
        const auto deliveries = peer.Deliveries();
        if (c.Delivered) {
            EXPECT_EQ(result, srOK) << account->GetExceptionText().toStdString();
            ASSERT_EQ(deliveries.size(), 1u);
            // The delivery's Tls field is non-empty exactly when the mail came over TLS.
            EXPECT_EQ(!deliveries[0].Tls.isEmpty(), c.OverTls) << deliveries[0].Tls.toStdString();
            EXPECT_EQ(deliveries[0].Login, c.Login ? kUser : QString());
            EXPECT_EQ(account->GetStatus(), asOk);
        } else {
            EXPECT_EQ(result, srError);
            EXPECT_TRUE(deliveries.empty());
            ExpectFailureShown(*account, c.Error);
            // The error text also names the destination, after "to: ".
            EXPECT_TRUE(account->GetExceptionText().contains(QStringLiteral("\r\nto: ") + kDestination));
        }
        // Checked in every case, refusals included, since the log records the whole conversation.
        EXPECT_FALSE(LogText().contains(kPassword));
    }
}

TEST_F(SmtpSendPeer, WrongLoginIsRefusedWithTheServersAnswer) {
    TSmtpTestPeer peer;
    StartPeer(peer, {.User = kUser, .Password = kPassword});
    // Plain text, so the refusal comes from the server's 535 reply and not from TLS.
    const auto account = MakeAccount(peer.Port(), false, tlstNoTls, kUser, QStringLiteral("wrong-password"));
    EXPECT_EQ(account->SendMessage(SimpleMessage(), kDestination, {}, {}, {}), srError);
    EXPECT_TRUE(peer.Deliveries().empty());
    ExpectFailureShown(*account, QStringLiteral("535"));
    EXPECT_FALSE(account->GetExceptionText().contains(QStringLiteral("wrong-password")));
    // As the composer and the account window show it.
    EXPECT_TRUE(account->GetExceptionText().endsWith(
        QStringLiteral("\r\n\r\nError returned: Login denied. The server answered: 535 5.7.8 Authentication "
                       "credentials invalid.")))
        << account->GetExceptionText().toStdString();
}

// A refused login ends the send as soon as the server says so, with its reply (code and words) and
// never the password, in every TLS mode and with every mechanism; the client's own time-out is far
// off, so an error that came from it would say so. A server that never greets (one that takes TLS
// from the first byte, asked for its greeting) can only run into the time-out, which then says what
// the silence likely means; a proxy that never answers is no server's silence.
TEST_F(SmtpSendPeer, RefusalsEndTheSendAtOnceWithTheServersReply) {
    const QString wrongPassword = QStringLiteral("Wr0ng-Pa55word");
    const QStringList plain = {QStringLiteral("PLAIN")};
    const QStringList login = {QStringLiteral("LOGIN")};
    const QStringList both = {QStringLiteral("PLAIN"), QStringLiteral("LOGIN")};
    // Each expected piece must appear in both the client's error and the account's error text.
    const QStringList refused = {QStringLiteral("535 5.7.8 Authentication credentials invalid")};
    const QStringList noGreeting = {QStringLiteral("sent no greeting"),
                                    QStringLiteral("choose \"Implicit TLS\"")};
    // Sixty seconds is far beyond any refusal, so a refusal case that took that long or spoke of a
    // time-out fails; 1.5 seconds keeps the cases that can only end by time-out short.
    constexpr int kFarOff = 60000;
    constexpr int kShort = 1500;
    const struct {
        const char* Name;
        TTls Server;
        QStringList Mechanisms;
        bool UseSSL;
        TTlsType Tls;
        int TimeoutMs;
        QStringList Expected; // parts of the error
        bool SilentProxy = false;
    } cases[] = {
        {"plain text, PLAIN", TTls::None, plain, false, tlstNoTls, kFarOff, refused},
        {"plain text, LOGIN", TTls::None, login, false, tlstNoTls, kFarOff, refused},
        {"STARTTLS", TTls::StartTls, both, true, tlstRequireTls, kFarOff, refused},
        {"STARTTLS when offered, LOGIN", TTls::StartTls, login, true, tlstExplicitTls, kFarOff, refused},
        {"implicit TLS", TTls::Implicit, both, true, tlstImplicitTLS, kFarOff, refused},
        {"the server wants STARTTLS first",
         TTls::StartTlsRequired,
         plain,
         false,
         tlstNoTls,
         kFarOff,
         {QStringLiteral("530 Must issue a STARTTLS command first")}},
        {"implicit-TLS server asked for STARTTLS", TTls::Implicit, plain, true, tlstRequireTls, kShort,
         noGreeting},
        {"implicit-TLS server asked in plain text", TTls::Implicit, plain, false, tlstNoTls, kShort,
         noGreeting},
        {"a proxy that never answers",
         TTls::None,
         plain,
         false,
         tlstNoTls,
         kShort,
         {QStringLiteral("Connection timed out")},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Deleting the log means the password check at the end covers only this case.
        QFile::remove(fLog.Filename());
        TSmtpTestPeer peer;
        StartPeer(peer,
                  {.Tls = c.Server, .User = kUser, .Password = kPassword, .AuthMechanisms = c.Mechanisms});
        fServices->SmtpConnectTimeoutMs = c.TimeoutMs;
        fServices->SmtpReadTimeoutMs = c.TimeoutMs;
        const auto account = MakeAccount(peer.Port(), c.UseSSL, c.Tls, kUser, wrongPassword);
        // It takes connections (the system does) and never reads or answers them.
        QTcpServer silent;
        if (c.SilentProxy) {
            ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
            account->SetProxy(MakeProxy({.Type = ptSocks5,
                                         .Host = QStringLiteral("127.0.0.1"),
                                         .Port = silent.serverPort(),
                                         .Smtp = true}));
        }
        // A far-off time-out marks a refusal case; the others are expected to end by the short
        // time-out.
        const bool refusal = c.TimeoutMs == kFarOff;

        // The client itself (as the account editor's test and every send use it).
        QString clientError;
        QElapsedTimer timer;
        timer.start();
        try {
            const std::unique_ptr<TMimeMessage> mail = account->CreateIdMessage();
            mail->Recipients = ParseAddressList(kDestination);
            mail->Subject = QStringLiteral("Question");
            mail->AddTextPart(QStringLiteral("Is it still available?"), QStringLiteral("text/plain"));
            account->CreateSmtpClient()->Send(*mail);
        } catch (const ESmtpError& e) {
            clientError = e.Message();
        }
        if (refusal) {
            // A refusal must end the send before the time-out; for the time-out cases the elapsed
            // time is not checked.
            EXPECT_LT(timer.elapsed(), c.TimeoutMs);
        }
        // The account's send, which a reply from the composer or the auto-reply takes.
        EXPECT_EQ(account->SendMessage(SimpleMessage(), kDestination, {}, {}, {}), srError);
        // The direct client error and the account's text must follow the same rules.
        for (const QString& error : {clientError, account->GetExceptionText()}) {
            for (const QString& part : c.Expected) {
                EXPECT_TRUE(error.contains(part)) << error.toStdString();
            }
            // Time-out wording appears exactly in the non-refusal cases, so a refusal reported as
            // a time-out fails here.
            EXPECT_EQ(error.contains(QStringLiteral("timed out"), Qt::CaseInsensitive) ||
                          error.contains(QStringLiteral("timeout"), Qt::CaseInsensitive),
                      !refusal)
                << error.toStdString();
            // "greeting" appears exactly in the two cases where the server sends nothing in answer
            // to the connection.
            EXPECT_EQ(error.contains(QStringLiteral("greeting")), c.Expected == noGreeting)
                << error.toStdString();
            EXPECT_FALSE(error.contains(wrongPassword));
            EXPECT_FALSE(error.contains(kPassword));
            // It reads as sentences: libcurl's words end before the server's reply, and the reply ends.
            static const QRegularExpression unended(QStringLiteral("[^.!?] The server answered: |[^.!?]$"));
            EXPECT_FALSE(error.contains(unended)) << error.toStdString();
        }
        EXPECT_EQ(account->GetStatus(), asWarning);
        EXPECT_FALSE(account->GetSending());
        EXPECT_EQ(account->GetUsageHistory().Timestamps().size(), 0);
        EXPECT_TRUE(peer.Deliveries().empty());
        EXPECT_FALSE(LogText().contains(wrongPassword));
        account->SetProxy(nullptr);
    }
}

TEST_F(SmtpSendPeer, Socks5ProxyWithLoginCarriesTheMail) {
    TSmtpTestPeer peer;
    StartPeer(peer, {.User = kUser, .Password = kPassword});
    TPeerProcess socks;
    QString error;
    // Its outgoing connections come from 127.0.0.2, so the SMTP server sees that they went through it.
    ASSERT_TRUE(StartMicrosocks(socks, QStringLiteral("proxyuser"), QStringLiteral("proxy-Pa55"), error,
                                QStringLiteral("127.0.0.2")))
        << error.toStdString();
    const auto proxy = MakeProxy({.Type = ptSocks5,
                                  .Host = QStringLiteral("127.0.0.1"),
                                  .Port = socks.Port(),
                                  .Auth = true,
                                  .User = QStringLiteral("proxyuser"),
                                  .Password = QStringLiteral("proxy-Pa55"),
                                  .Smtp = true});
    const auto account = MakeAccount(peer.Port(), false, tlstNoTls);
    account->SetProxy(proxy);
    ASSERT_EQ(account->SendMessage(SimpleMessage(), kDestination, {}, {}, {}), srOK)
        << account->GetExceptionText().toStdString();
    ASSERT_EQ(peer.Deliveries().size(), 1u);
    EXPECT_EQ(peer.Deliveries()[0].Peer, QStringLiteral("127.0.0.2"));

    // The account holds this same proxy object, so the change applies to the next send; the proxy
    // then refuses the login and the delivery count stays at 1.
    proxy->SetAuthPassword(QStringLiteral("not-the-proxy-password"));
    EXPECT_EQ(account->SendMessage(SimpleMessage(), kDestination, {}, {}, {}), srError);
    EXPECT_EQ(peer.Deliveries().size(), 1u);
    EXPECT_TRUE(account->GetExceptionText().contains(
        QStringLiteral("\r\n\r\nThe following proxy server was used - 127.0.0.1:") +
        QString::number(socks.Port())))
        << account->GetExceptionText().toStdString();
    // Neither the real nor the wrong proxy password may reach the SMTP log.
    EXPECT_FALSE(LogText().contains(QStringLiteral("proxy-Pa55")));
    EXPECT_FALSE(LogText().contains(QStringLiteral("not-the-proxy-password")));
}

TEST_F(SmtpSendPeer, HttpProxyIsRefusedBeforeAnyConnection) {
    TSmtpTestPeer peer;
    StartPeer(peer, {});
    const auto account = MakeAccount(peer.Port(), false, tlstNoTls, QString());
    // The proxy points at the SMTP peer's own port, so any connection attempt would show up as a
    // session.
    account->SetProxy(
        MakeProxy({.Type = ptHttp, .Host = QStringLiteral("127.0.0.1"), .Port = peer.Port(), .Smtp = true}));
    EXPECT_EQ(account->SendMessage(SimpleMessage(), kDestination, {}, {}, {}), srError);
    // No session at all shows the HTTP proxy is refused before connecting.
    EXPECT_EQ(peer.Sessions(), 0);
    EXPECT_TRUE(peer.Deliveries().empty());
    EXPECT_EQ(account->GetStatus(), asWarning);
    EXPECT_EQ(
        account->GetExceptionText(),
        QStringLiteral("Error sending email message \r\nwith ") + kSender +
            QStringLiteral("\r\n\r\nThe following proxy server was used - 127.0.0.1:") +
            QString::number(peer.Port()) +
            QStringLiteral("\r\n\r\nError returned: Can not use HTTP proxies for sending emails with SMTP. "
                           "The proxy should be SOCKS or you should use Quillpost instead of SMTP."));
}

// A body whose placements all came out empty is not sent as the raw typed text.
TEST_F(SmtpSendPeer, EvaluatedEmptyBodyIsRefused) {
    TSmtpTestPeer peer;
    StartPeer(peer, {});
    const auto account = MakeAccount(peer.Port(), false, tlstNoTls, QString());
    TContentTags tags;
    // The tag has no values, so %empty% evaluates to an empty body.
    const IContentTagPtr empty = TContentTagFactory::CreateTag();
    empty->SetName(QStringLiteral("empty"));
    tags.Add(empty);
    TEmailMessage message = SimpleMessage();
    message.SetBody(QStringLiteral("%empty%"));
    message.EvalSubject({&tags});
    message.EvalBody({&tags});
    EXPECT_EQ(account->SendMessage(message, kDestination, {}, {}, {}), srError);
    // Zero sessions: the empty body is refused before any connection.
    EXPECT_EQ(peer.Sessions(), 0);
    ExpectFailureShown(*account, QStringLiteral("The message has no text to send."));
}

TEST_F(SmtpSendPeer, PauseAfterEachSuccessButNotAfterAFailure) {
    TSmtpTestPeer peer;
    StartPeer(peer, {});
    // Each successful send is followed by a 700 ms pause from SendDelay.
    constexpr std::chrono::milliseconds delay(700);
    fServices->SendDelay = [delay] { return delay; };
    const auto account = MakeAccount(peer.Port(), false, tlstNoTls, QString());
    {
        // The pauses pass on a manual clock, at the present time so the usage window still holds
        // both sends afterwards; only the pauses move it.
        const TManualClockScope clock(QDateTime::currentDateTime());
        const QDateTime start = clock->Now();
        std::atomic<int> sent{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            // The two threads send at the same time on the same account.
            threads.emplace_back([&] {
                if (account->SendMessage(SimpleMessage(), kDestination, {}, {}, {}) == srOK) {
                    ++sent;
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        // The second send waited for the first one's pause, and had its own.
        EXPECT_EQ(account->GetUsageHistory().Timestamps(),
                  (QList<QDateTime>{start, start.addMSecs(delay.count())}));
        EXPECT_EQ(clock->Slept(), 2 * delay);
        EXPECT_EQ(sent.load(), 2);
        EXPECT_EQ(peer.Deliveries().size(), 2u);
        EXPECT_EQ(account->GetUsageHistory().GetCount(), 2);
    }

    // A 60-second pause would far exceed the 30-second limits below if shut-down did not cut it
    // short.
    fServices->SendDelay = [] { return std::chrono::milliseconds(60000); };
    // Shut-down ends a pause at once, on the real clock.
    QElapsedTimer timer;
    timer.start();
    std::thread closing([&] {
        // The third send has been counted once its mail went through, so the flag is set while
        // that send's pause is under way.
        WaitFor([&] { return account->GetUsageHistory().GetCount() == 3; }, std::chrono::seconds(30));
        SetApplicationTerminating(true);
    });
    // The pause comes after the mail went through, so ending it early still gives srOK.
    EXPECT_EQ(account->SendMessage(SimpleMessage(), kDestination, {}, {}, {}), srOK);
    closing.join();
    // Cleared at once so later sends and tests are not stopped by it.
    SetApplicationTerminating(false);
    EXPECT_LT(timer.elapsed(), 30000);

    // Connecting to a port with no listener fails at once, and with the 60-second delay still set,
    // finishing within 30 seconds shows there is no pause after a failure.
    const TClosedLoopbackPort closed;
    const auto failing = MakeAccount(closed.Port(), false, tlstNoTls, QString());
    timer.restart();
    EXPECT_EQ(failing->SendMessage(SimpleMessage(), kDestination, {}, {}, {}), srError);
    EXPECT_LT(timer.elapsed(), 30000);
    ExpectFailureShown(*failing, QStringLiteral("connect"));
}

TEST_F(SmtpSendPeer, LogHoldsTheConversationWithoutCredentials) {
    for (const QString& mechanism : {QStringLiteral("LOGIN"), QStringLiteral("PLAIN")}) {
        SCOPED_TRACE(mechanism.toStdString());
        QFile::remove(fLog.Filename());
        TSmtpTestPeer peer;
        StartPeer(
            peer,
            {.Tls = TTls::StartTls, .User = kUser, .Password = kPassword, .AuthMechanisms = {mechanism}});
        const auto account = MakeAccount(peer.Port(), true, tlstRequireTls);
        ASSERT_EQ(account->SendMessage(SimpleMessage(), kDestination, {}, {}, {}), srOK)
            << account->GetExceptionText().toStdString();

        const QString log = LogText();
        // The send ran on this thread, so every log line must carry this thread's number.
        const QString prefix = QString::number(CurrentThreadNumber()) + QStringLiteral(": ");
        const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& line : lines) {
            EXPECT_TRUE(line.startsWith(prefix)) << line.toStdString();
        }
        for (const QString& expected :
             {QStringLiteral("Sent: EHLO"), QStringLiteral("Sent: STARTTLS"), QStringLiteral("Recv: 220"),
              QStringLiteral("Sent: AUTH ") + mechanism, QStringLiteral("Recv: 235"),
              QStringLiteral("Sent: MAIL FROM:<") + kSender + QLatin1Char('>'),
              QStringLiteral("Sent: RCPT TO:<") + kDestination + QLatin1Char('>'),
              QStringLiteral("Sent: DATA"), QStringLiteral("Sent: ****"), QStringLiteral("Stat: ")}) {
            EXPECT_TRUE(log.contains(expected)) << expected.toStdString() << "\n" << log.toStdString();
        }
        // The PLAIN token: a NUL byte, the user, another NUL and the password; the log may not
        // contain it in base64 form.
        const QByteArray plain = QByteArray(1, '\0') + kUser.toUtf8() + '\0' + kPassword.toUtf8();
        // The raw password, its base64 form and the base64 user name (what a LOGIN exchange sends)
        // must all be absent.
        for (const QByteArray& secret : {kPassword.toUtf8(), kPassword.toUtf8().toBase64(), plain.toBase64(),
                                         kUser.toUtf8().toBase64()}) {
            EXPECT_FALSE(log.contains(QString::fromLatin1(secret))) << secret.toStdString();
        }
    }
}
