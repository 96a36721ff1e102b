// The companion-mailer route against a stub mailer (a local HTTP server) with scripted statuses
// and shortened timings: the request as the mailer reads it, the status polling, its errors, and
// that no text logged or stored names the account's or the proxy's password.
#include "HttpTestPeers.h"
#include "ManualClock.h"
#include "MessagingTestSupport.h"
#include "TestSupport.h"
#include "uCommandLine.h"
#include "uEmailAccount.h"
#include "uEmailReplyHistory.h"
#include "uQuillpostRoute.h"
#include "uTextUtils.h"

#include <QUrlQuery>
#include <deque>
#include <mutex>

using namespace messagingtest;

namespace {

const QString kUser = QStringLiteral("me@mail.example");
// Characters that would end or split a query value if they went in unencoded.
const QString kPassword = QStringLiteral("Pa&ss wo+rd#1=%");
// Like kPassword, this holds '&', '=' and '#', so it must be encoded to stay one query value.
const QString kProxyPassword = QStringLiteral("Pr0xy&Secret=#");
const QString kDestination = QStringLiteral("seller@example.com");

// The stub mailer: "/send/" answers a job id, "/status/" the scripted statuses in turn (the last
// one again and again).
class TStubMailer {
public:
    // Handlers run on the server's threads, so each one changes the fields only under fMutex; the
    // test reads them through Read, which takes the same lock.
    explicit TStubMailer(std::deque<std::string> aStatuses)
        : fStatuses(std::move(aStatuses)) {
        fServer.Server().Post(
            "/send/", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                const std::lock_guard lock(fMutex);
                SendTarget = QString::fromStdString(aRequest.target);
                SendBody = QString::fromStdString(aRequest.body);
                SendContentType = QString::fromStdString(aRequest.get_header_value("Content-Type"));
                // The job id holds a blank and a slash, so the status requests must encode it; see
                // the expected "%20" and "%2F".
                aResponse.set_content("job 17/a", "text/plain");
            });
        fServer.Server().Get("/status/",
                             [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                                 const std::lock_guard lock(fMutex);
                                 StatusTargets << QString::fromStdString(aRequest.target);
                                 // The front is taken and popped only while more remain, so
                                 // {"pending", "pending", "success"} answers three polls in turn,
                                 // and {"pending"} answers every poll with pending.
                                 const std::string status = fStatuses.front();
                                 if (fStatuses.size() > 1) {
                                     fStatuses.pop_front();
                                 }
                                 aResponse.set_content(status, "text/plain");
                             });
        fServer.Start();
    }
    int Port() const { return fServer.Port(); }
    // The copy is made while the lock is held, so a handler cannot change the value halfway
    // through the read.
    template <class T> T Read(const T& aField) {
        const std::lock_guard lock(fMutex);
        return aField;
    }

    QString SendTarget;
    QString SendBody;
    QString SendContentType;
    QStringList StatusTargets;

private:
    // Guards the four public fields and fStatuses.
    std::mutex fMutex;
    std::deque<std::string> fStatuses;
    // Declared last, so it is destroyed first, before fMutex and fStatuses, which its handlers
    // use.
    TLocalHttpServer fServer;
};

// The query of a request target as name/value pairs in their order, decoded.
QList<QPair<QString, QString>> QueryItems(const QString& aTarget) {
    // section keeps the text after the first '?', and FullyDecoded undoes the %-escapes, so the
    // items compare against the raw values.
    return QUrlQuery(aTarget.section(QLatin1Char('?'), 1)).queryItems(QUrl::FullyDecoded);
}

class QuillpostRoutePeer : public ::testing::Test {
protected:
    void SetUp() override {
        fServices->ReplyHistory = &fHistory;
        // No pause between sends and 20 ms polls keep the tests quick; the 5000 ms limits are far
        // above what the stub needs.
        fServices->SendDelay = [] { return std::chrono::milliseconds(0); };
        fServices->QuillpostPollIntervalMs = 20;
        fServices->QuillpostWaitLimitMs = 5000;
        fServices->QuillpostReadTimeoutMs = 5000;
    }

    std::shared_ptr<TEmailAccount> Account(int aPort) {
        auto account = std::make_shared<TEmailAccount>(fServices);
        // The prefix is removed ignoring case; the account test itself is case-sensitive.
        account->SetSMTPHost(QStringLiteral("quillpost@127.0.0.1"));
        account->SetSMTPPort(aPort);
        account->SetUsername(kUser);
        account->SetPassword(kPassword);
        account->SetFromName(QStringLiteral("Anna Beck"));
        return account;
    }

    static TEmailMessage Message() {
        TEmailMessage message;
        message.SetSubject(QStringLiteral("Still there?"));
        // The expected form text shows %SenderEmailNames% becoming the from name set in Account.
        message.SetBody(QStringLiteral("Hello, %SenderEmailNames% here.\r\nBye"));
        return message;
    }

    TSendResult Send(TEmailAccount& aAccount, const IEmailMessage& aMessage) {
        // After the destination come the campaign name, the ad URL and the ad title, matching the
        // history fields checked later and the "Red bike" prefix of the subject.
        return aAccount.SendMessage(aMessage, kDestination, QStringLiteral("Bikes"),
                                    QStringLiteral("https://ads.example/7"), QStringLiteral("Red bike"));
    }

    TEmailReplyHistory fHistory;
    std::shared_ptr<TMessagingServices> fServices = std::make_shared<TMessagingServices>();
};

// A proxy for mail with a login whose values need encoding.
std::shared_ptr<TProxy> MailProxy() {
    // The proxy is marked for mail with Smtp = true, and its user and password go to the mailer as
    // query values, both holding characters that need encoding.
    return MakeProxy({.Type = ptSocks5,
                      .Host = QStringLiteral("proxy.example"),
                      .Port = 1080,
                      .Auth = true,
                      .User = QStringLiteral("proxy&user"),
                      .Password = kProxyPassword,
                      .Smtp = true});
}

void ExpectNoPassword(const QString& aText) {
    for (const QString& secret : {kPassword, kProxyPassword}) {
        EXPECT_FALSE(aText.contains(secret)) << aText.toStdString();
        // Both the raw and the URL-encoded form are checked, because the passwords travel encoded
        // in the query and could leak in either form.
        EXPECT_FALSE(aText.contains(URLEncode(secret))) << aText.toStdString();
    }
}

} // namespace

TEST_F(QuillpostRoutePeer, PendingPendingSuccessSendsTheRequestAsTheMailerReadsIt) {
    TStubMailer mailer({"pending", "pending", "success"});
    const auto account = Account(mailer.Port());
    account->SetProxy(MailProxy());
    TEmailMessage message = Message();
    // The Bcc address, the tracking appendix and the test flag all show up in the query: the
    // appendix is added to the "to" value, and the test flag is sent as isTest=t.
    message.SetBCC(QStringLiteral("copy@example.com"));
    message.SetEmailTrackingAppendix(QStringLiteral(".trk"));
    message.SetIsTest(true);

    ASSERT_EQ(Send(*account, message), srOK) << account->GetExceptionText().toStdString();

    // QueryItems keeps the order of the items, so this list also fixes the order of the
    // parameters.
    const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("username"), kUser},
        {QStringLiteral("password"), kPassword},
        {QStringLiteral("to"), kDestination + QStringLiteral(".trk")},
        {QStringLiteral("bcc"), QStringLiteral("copy@example.com")},
        {QStringLiteral("subject"), QStringLiteral("Red bike Still there?")},
        {QStringLiteral("proxyHost"), QStringLiteral("proxy.example")},
        {QStringLiteral("proxyPort"), QStringLiteral("1080")},
        {QStringLiteral("proxyUsername"), QStringLiteral("proxy&user")},
        {QStringLiteral("proxyPassword"), kProxyPassword},
        {QStringLiteral("isTest"), QStringLiteral("t")},
    };
    const QString target = mailer.Read(mailer.SendTarget);
    EXPECT_TRUE(target.startsWith(QStringLiteral("/send/?username="))) << target.toStdString();
    EXPECT_EQ(QueryItems(target), expected);
    // The body is the one form field "message", with the sender's name in place and the ad's link.
    EXPECT_TRUE(
        mailer.Read(mailer.SendContentType).startsWith(QStringLiteral("application/x-www-form-urlencoded")));
    const QList<QPair<QString, QString>> form =
        QUrlQuery(mailer.Read(mailer.SendBody).replace(QLatin1Char('+'), QLatin1Char(' ')))
            .queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(form.size(), 1);
    EXPECT_EQ(form[0].first, QStringLiteral("message"));
    EXPECT_EQ(form[0].second, QStringLiteral("Hello, Anna Beck here.\r\nBye\r\n\r\nhttps://ads.example/7"));
    // Three status requests for the job id the mailer gave, encoded.
    EXPECT_EQ(mailer.Read(mailer.StatusTargets), QStringList(3, QStringLiteral("/status/?id=job%2017%2Fa")));

    EXPECT_EQ(account->GetStatus(), asOk);
    EXPECT_FALSE(account->GetSending());
    EXPECT_EQ(account->GetUsageHistory().GetCount(), 1);
    ASSERT_EQ(fHistory.Count(), 1);
    const auto record = fHistory.History().front();
    EXPECT_EQ(record->GetFrom(), kUser);
    // Without the tracking appendix, unlike the SMTP route.
    EXPECT_EQ(record->GetDest(), kDestination);
    EXPECT_EQ(record->GetMsgSubject(), QStringLiteral("Red bike Still there?"));
    EXPECT_EQ(record->GetCampaignName(), QStringLiteral("Bikes"));
    EXPECT_EQ(record->GetAdURL(), QStringLiteral("https://ads.example/7"));
}

TEST_F(QuillpostRoutePeer, FinalStatusesOtherThanSuccessFail) {
    struct TCase {
        std::deque<std::string> Statuses;
        int WaitLimitMs;
        QString Error;
    };
    const std::vector<TCase> cases = {
        {{"pending"},
         150,
         QStringLiteral(
             "Waited too long for the Quillpost to respond. \r\n\r\nPlease make sure the account ") +
             kUser +
             QStringLiteral(" doesn't show a welcome screen or CAPTCHA code verification upon login.")},
        {{"pending", "failed"}, 5000, QStringLiteral("Quillpost status is: failed")},
        // Only "pending" exactly keeps the wait going.
        {{"Pending"}, 5000, QStringLiteral("Quillpost status is: Pending")},
    };
    // The polls' pauses pass on a manual clock, which only they move.
    const TManualClockScope clock;
    for (const TCase& c : cases) {
        TStubMailer mailer(c.Statuses);
        fServices->QuillpostWaitLimitMs = c.WaitLimitMs;
        const auto account = Account(mailer.Port());
        // TLogWatch collects the log messages written while it lives; the send must log exactly
        // one error, equal to the exception text.
        const TLogWatch log;
        EXPECT_EQ(Send(*account, Message()), srError);
        const QString text = account->GetExceptionText();
        EXPECT_EQ(text, QStringLiteral("Error sending email message \r\nwith ") + kUser +
                            QStringLiteral("\r\nto: ") + kDestination +
                            QStringLiteral("\r\n\r\nError returned: ") + c.Error);
        EXPECT_EQ(log.Messages(llError), QStringList{text});
        // A failed send leaves the account in warning, not sending, with no usage counted and no
        // history record.
        EXPECT_EQ(account->GetStatus(), asWarning);
        EXPECT_FALSE(account->GetSending());
        EXPECT_EQ(account->GetUsageHistory().GetCount(), 0);
    }
    EXPECT_EQ(fHistory.Count(), 0);
}

TEST_F(QuillpostRoutePeer, MailerNotRunningNamesNeitherPassword) {
    // The debug log level makes debug messages get written, so they can be checked for passwords
    // below.
    const TCommandLineGuard debugLog({QStringLiteral("tests"), QStringLiteral("--logLevel=0")});
    Logger().ReadMinimalLogLevel();
    // Nothing listens on this loopback port, so the connection fails and the "not running" hint is
    // expected.
    const TClosedLoopbackPort closed;
    const auto account = Account(closed.Port());
    account->SetProxy(MailProxy());
    const TLogWatch log;
    EXPECT_EQ(Send(*account, Message()), srError);
    Logger().ReadMinimalLogLevel();

    const QString text = account->GetExceptionText();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nto: ") + kDestination)) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("\r\n\r\nThe following proxy server was used - proxy.example:1080")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("\r\n\r\nError returned: Make sure the Quillpost app is running.\r\n\r\n")))
        << text.toStdString();
    // The error names the "/send/" path, but ExpectNoPassword shows that the credentials in its
    // query are kept out.
    EXPECT_TRUE(text.contains(QStringLiteral("/send/"))) << text.toStdString();
    ExpectNoPassword(text);
    const QStringList logged = log.Messages(llDebug);
    // A non-empty list makes sure the password check below actually ran over some lines.
    EXPECT_FALSE(logged.isEmpty());
    for (const QString& line : logged) {
        ExpectNoPassword(line);
    }
}

TEST_F(QuillpostRoutePeer, HtmlAndAttachmentsAreRefusedBeforeAnyRequest) {
    TStubMailer mailer({"success"});
    // When both apply, the two refusals are joined, the HTML one first.
    const QString html =
        QStringLiteral("Quillpost™ doesn't support HTML formatting. Please use plain-text formatting. ");
    const QString attachments = QStringLiteral("Quillpost™ doesn't support attachments.");
    struct TCase {
        bool Html;
        bool Attachment;
        QString Error;
    };
    for (const TCase& c :
         {TCase{true, true, html + attachments}, TCase{true, false, html}, TCase{false, true, attachments}}) {
        const auto account = Account(mailer.Port());
        TEmailMessage message = Message();
        message.SetIsHTML(c.Html);
        if (c.Attachment) {
            // The file need not exist, since the refusal comes before any request.
            message.GetAttachments() << QStringLiteral("/tmp/price-list.pdf");
        }
        EXPECT_EQ(Send(*account, message), srError);
        EXPECT_TRUE(account->GetExceptionText().endsWith(QStringLiteral("Error returned: ") + c.Error))
            << account->GetExceptionText().toStdString();
    }
    // An empty SendTarget shows that the stub's send handler was never reached, and an empty
    // StatusTargets shows that no poll was made.
    EXPECT_TRUE(mailer.Read(mailer.SendTarget).isEmpty());
    EXPECT_TRUE(mailer.Read(mailer.StatusTargets).isEmpty());
}

// An evaluation that came out empty is refused as the SMTP route refuses it, before any request,
// so the ad is not marked replied with nothing sent.
TEST_F(QuillpostRoutePeer, EvaluatedEmptyBodyIsRefusedBeforeAnyRequest) {
    TStubMailer mailer({"success"});
    // A null string and a whitespace-only one both count as empty.
    for (const QString& evaluated : {QString(), QStringLiteral(" \r\n\t")}) {
        const auto account = Account(mailer.Port());
        TEmailMessage message = Message();
        // Setting the evaluated body directly puts the empty result in place of the template's
        // evaluation.
        message.SetBodyEvaled(evaluated);
        EXPECT_EQ(Send(*account, message), srError);
        EXPECT_TRUE(account->GetExceptionText().endsWith(
            QStringLiteral("Error returned: The message has no text to send.")))
            << account->GetExceptionText().toStdString();
        EXPECT_FALSE(account->GetSending());
    }
    EXPECT_TRUE(mailer.Read(mailer.SendTarget).isEmpty());
    EXPECT_EQ(fHistory.Count(), 0);
}

TEST(QuillpostRoute, ServiceAddressDropsTheFirstPrefixInAnyCase) {
    TEmailAccount account;
    account.SetSMTPPort(8123);
    // Only the first prefix is dropped, in any case; the rest of the host is kept as it is, the
    // port comes from the SMTP port, and the scheme is http.
    for (const auto& [host, url] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("quillpost@mailer.lan"), QStringLiteral("http://mailer.lan:8123")},
             {QStringLiteral("QuillPost@mailer.lan"), QStringLiteral("http://mailer.lan:8123")},
             {QStringLiteral("quillpost@quillpost@x"), QStringLiteral("http://quillpost@x:8123")}}) {
        account.SetSMTPHost(host);
        EXPECT_EQ(QuillpostServiceUrl(account), url) << host.toStdString();
    }
}
