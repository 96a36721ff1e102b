// The mail-relay request against a local relay that records raw bodies and answers in small
// pieces: the fields in order and their encodings byte for byte, the reply check, HTTP errors, the
// stage texts of failed connections, and a post that a relay leaves unanswered ended by the stop of
// the work that sends it.
#include "HttpTestPeers.h"
#include "RelayTestStub.h"
#include "TestSupport.h"
#include "uDownload.h"
#include "uExceptions.h"
#include "uMailRelay.h"
#include "uSettings.h"
#include "uUser.h"

#include <QScopeGuard>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A server that takes each connection, reads what comes and closes it without an answer.
class TDroppingServer {
public:
    // Binds to port 0 on loopback so the kernel picks a free port, which getsockname then reads
    // back into fPort; the listener thread starts only after that, so Port() is ready once the
    // constructor returns.
    TDroppingServer() {
        fSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fSocket, 8);
        ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length);
        fPort = ntohs(address.sin_port);
        // Each pass polls for 20 ms before looking at fStop again, so the destructor's join waits
        // about one poll period, plus any read that is still under way.
        fThread = std::thread([this] {
            while (!fStop) {
                pollfd waiting{fSocket, POLLIN, 0};
                if (::poll(&waiting, 1, 20) <= 0) {
                    continue;
                }
                const int connection = ::accept(fSocket, nullptr, nullptr);
                if (connection >= 0) {
                    char buffer[4096];
                    pollfd reading{connection, POLLIN, 0};
                    // Waits up to 2 s for the client's request, reads one chunk of it and closes
                    // with no reply, so the client's request is sent but the connection ends
                    // before any answer.
                    if (::poll(&reading, 1, 2000) > 0) {
                        (void)!::recv(connection, buffer, sizeof(buffer), 0);
                    }
                    ::close(connection);
                }
            }
        });
    }
    // Sets the flag before joining so the loop can leave; the listening socket is closed only
    // after the thread that polls it has stopped.
    ~TDroppingServer() {
        fStop = true;
        fThread.join();
        ::close(fSocket);
    }
    TDroppingServer(const TDroppingServer&) = delete;
    TDroppingServer& operator=(const TDroppingServer&) = delete;
    quint16 Port() const { return fPort; }

private:
    int fSocket = -1;
    quint16 fPort = 0;
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

// Each test gets a local HTTP server with a relay stub on it, and relay settings that point at
// that server.
class MailRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server is started before Host is read, so HostAndPort gives the address it is
        // actually listening on.
        fServer.Start();
        fRelay.Host = fServer.HostAndPort();
        fRelay.Auth = QStringLiteral("tavrel");
        fRelay.SenderAccount = QStringLiteral("notifications@tolvexsolutions.com");
        fRelay.ErrorReportSenderAccount = QStringLiteral("errors@tolvexsolutions.com");
        fRelay.SupportRecipient = QStringLiteral("support@tolvexsolutions.com");
        fUser.SetEMail(QStringLiteral("me+alerts@example.com"));
    }

    // Declared before fStub so the server already exists when the stub is built from it.
    TLocalHttpServer fServer;
    TRelayStub fStub{fServer};
    TRelaySettings fRelay;
    TUser fUser;
};

// Worked body: the nine fields go out in a fixed order; spaces become %20 rather than '+'; '&',
// '=', '+', '@' and '/' are escaped; é becomes its two UTF-8 bytes %C3%A9 and € its three bytes
// %E2%82%AC. The content, from and flag fields are filled in by EmailMe, and to comes from the
// user's address.
TEST_F(MailRelayTest, EmailMeSendsEveryFieldInOrderEncodedFromUtf8) {
    EmailMe(fRelay, fUser, QStringLiteral("a&b=c é"), QStringLiteral("x & y\r\né€"));
    const auto posts = fStub.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Path, "/send_mail.php");
    EXPECT_EQ(posts[0].ContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(posts[0].Body, "auth=tavrel"
                             "&account=notifications%40tolvexsolutions.com"
                             "&to=me%2Balerts%40example.com"
                             "&subject=a%26b%3Dc%20%C3%A9"
                             "&content=Content-type%3A%20text%2Fplain%3B%20charset%3Dutf-8"
                             "&from=Quorvane%20%3Cnotifications%40tolvexsolutions.com%3E"
                             "&messageBase64Encoded=no"
                             "&isPlainTextOnly=yes"
                             "&message=x%20%26%20y%0D%0A%C3%A9%E2%82%AC");
    // The relay's form parser reads back exactly what was written.
    const auto& fields = posts[0].Fields;
    // Nine fields means no escaped character split a value into an extra field.
    EXPECT_EQ(fields.size(), 9u);
    EXPECT_EQ(fields.find("subject")->second, "a&b=c é");
    EXPECT_EQ(fields.find("message")->second, "x & y\r\né€");
}

// A bare TRelayMail leaves out content, messageBase64Encoded and isPlainTextOnly and sends the
// message as Base64; the expected body shows the Base64 text's '+', '/' and '=' escaped as %2B,
// %2F and %3D.
TEST_F(MailRelayTest, DefaultMessageIsBase64OfItsUtf8BytesAndOptionalFieldsStayOut) {
    TRelayMail mail;
    mail.Account = fRelay.ErrorReportSenderAccount;
    mail.SenderName = QStringLiteral("Quorvane error report");
    mail.To = fRelay.SupportRecipient;
    mail.Subject = QStringLiteral("Quorvane error report: crash");
    mail.Message = QStringLiteral("é>>>???");
    SendRelayMail(fRelay, mail);
    const auto posts = fStub.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Body, "auth=tavrel"
                             "&account=errors%40tolvexsolutions.com"
                             "&to=support%40tolvexsolutions.com"
                             "&subject=Quorvane%20error%20report%3A%20crash"
                             "&from=Quorvane%20error%20report%20%3Cerrors%40tolvexsolutions.com%3E"
                             "&message=w6k%2BPj4%2FPz8%3D");
}

// An address carrying '&' and '=' is escaped, so the relay still sees one to field and the real
// auth value; setting Content to the HTML constant adds a content field, for seven fields in all.
TEST_F(MailRelayTest, AddressWithAmpersandStaysInItsOwnField) {
    TRelayMail mail;
    mail.To = QStringLiteral("me@example.com&to=other@example.org&auth=x");
    mail.Subject = QStringLiteral("s");
    mail.Content = cRelayContentHtml;
    mail.Message = QStringLiteral("<p>new</p>");
    SendRelayMail(fRelay, mail);
    const auto posts = fStub.Posts();
    ASSERT_EQ(posts.size(), 1u);
    const auto& fields = posts[0].Fields;
    EXPECT_EQ(fields.count("to"), 1u);
    EXPECT_EQ(fields.find("to")->second, "me@example.com&to=other@example.org&auth=x");
    EXPECT_EQ(fields.count("auth"), 1u);
    EXPECT_EQ(fields.find("auth")->second, "tavrel");
    EXPECT_EQ(fields.find("content")->second, "Content-type: text/html; charset=utf-8");
    EXPECT_EQ(fields.size(), 7u);
}

// Each reply is judged as follows: a non-200 code fails even with an ok body; a status other than
// exactly ok fails with status and msg quoted, so OK fails too; a body that does not parse gives
// the parser's position text instead of the send-failed text; a long reply sent in pieces must be
// gathered whole before it parses.
TEST_F(MailRelayTest, RepliesAreReadWholeAndChecked) {
    struct Case {
        const char* name;
        int status;
        std::string reply;
        QString error; // empty: no error
        // False where only the ending of the message is fixed; the loop then also checks that the
        // send-failed wording is absent.
        bool exact = true;
    };
    const Case cases[] = {
        {"ok with any msg",
         200,
         R"(<?xml version="1.0"?><response status="ok" msg="whatever it says"/>)",
         {}},
        {"fail", 200, R"(<response status="fail" msg="x"/>)",
         QStringLiteral("Send email failed. \r\nGot status: fail\r\nError message: x")},
        {"status in another case", 200, R"(<response status="OK" msg="no such account"/>)",
         QStringLiteral("Send email failed. \r\nGot status: OK\r\nError message: no such account")},
        {"http 500", 500, R"(<response status="ok"/>)",
         QStringLiteral("Invalid HTTP response code: 500. Expected 200.")},
        {"not xml", 200, "Service temporarily unavailable", QStringLiteral("Line 1, column 1."), false},
        // A long reply in 3-byte pieces: only the whole of it parses.
        {"long ok", 200, R"(<response status="ok" msg=")" + std::string(5000, 'm') + R"("/>)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the stub's answer before its single send.
        fStub.Answer(c.status, c.reply);
        const QString message =
            ExceptionMessageOf([&] { EmailMe(fRelay, fUser, QStringLiteral("s"), QStringLiteral("m")); });
        if (c.exact) {
            EXPECT_EQ(message, c.error);
        } else {
            EXPECT_TRUE(message.endsWith(c.error)) << message.toStdString();
            EXPECT_FALSE(message.startsWith(QStringLiteral("Send email failed."))) << message.toStdString();
        }
    }
    // One post per case shows that a failed reply is never sent again.
    EXPECT_EQ(fStub.Posts().size(), std::size(cases)); // never retried
}

// Each host fails at a different stage: nothing listens on the closed port, so connecting fails;
// the dropping server accepts and reads but never answers, so the post fails; ftp is refused by
// its scheme; an empty host is refused as unset. A host with no scheme is accepted and used.
TEST_F(MailRelayTest, FailedConnectionsNameTheirStage) {
    const TClosedLoopbackPort closed;
    const TDroppingServer dropping;
    struct Case {
        QString host;
        QString error;
    };
    const Case cases[] = {
        {QStringLiteral("127.0.0.1:") + QString::number(closed.Port()),
         QStringLiteral("Unable to connect to server")},
        {QStringLiteral("http://127.0.0.1:") + QString::number(dropping.Port()),
         QStringLiteral("Unable to open POST request")},
        {QStringLiteral("ftp://127.0.0.1:") + QString::number(dropping.Port()),
         QStringLiteral("The mail relay address \"ftp://127.0.0.1:%1\" must be http or https.")
             .arg(dropping.Port())},
        {QString(), QStringLiteral("The mail relay address is not set.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        fRelay.Host = c.host;
        EXPECT_EQ(
            ExceptionMessageOf([&] { EmailMe(fRelay, fUser, QStringLiteral("s"), QStringLiteral("m")); }),
            c.error);
    }
}

// The scheme is matched without regard to case, and the trailing slash is not doubled into the
// path, which stays /send_mail.php.
TEST_F(MailRelayTest, HostSettingTakesAnExplicitHttpSchemeAndATrailingSlash) {
    fRelay.Host = QStringLiteral("HTTP://") + fServer.HostAndPort() + QStringLiteral("/");
    EmailMe(fRelay, fUser, QStringLiteral("s"), QStringLiteral("m"));
    ASSERT_EQ(fStub.Posts().size(), 1u);
    EXPECT_EQ(fStub.Posts()[0].Path, "/send_mail.php");
}

// A relay that takes the post and never answers holds the sender only until the work it sends for
// is stopped (a script's run that mails its user, under the run's stop scope), not until the
// relay's own time-out; without a stop the post waits on.
TEST(MailRelayStopTest, AStoppedSenderLeavesAnUnansweredPost) {
    TLocalHttpServer server;
    std::mutex mutex;
    std::condition_variable changed;
    bool received = false;
    bool ending = false;
    // The handler marks the post as received, then blocks for up to two minutes until ending is
    // set, so the relay gives no answer while the test runs.
    server.Server().Post(".*", [&](const httplib::Request&, httplib::Response& aResponse) {
        std::unique_lock lock(mutex);
        received = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::minutes(2), [&] { return ending; });
        aResponse.status = 500;
    });
    server.Start();
    // Released on every way out of the test, including a failed ASSERT, so the blocked handler can
    // return and the server can shut down.
    const auto endRelay = qScopeGuard([&] {
        const std::lock_guard lock(mutex);
        ending = true;
        changed.notify_all();
    });
    TRelaySettings relay;
    relay.Host = server.HostAndPort();
    TUser user;
    user.SetEMail(QStringLiteral("me@example.com"));
    std::atomic<bool> stop{false};
    auto sent = std::async(std::launch::async, [&] {
        // The scope is made on the sending thread itself, with a function that turns false once
        // stop is set; the mail call made under it is what the stop ends.
        const TDownloadStopScope scope([&stop] { return !stop.load(); });
        return ExceptionMessageOf([&] { EmailMe(relay, user, QStringLiteral("s"), QStringLiteral("m")); });
    });
    {
        std::unique_lock lock(mutex);
        // Waits up to 20 s for the handler to hold the post, so the stop below lands while the
        // post is still pending.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return received; }));
    }
    // Still waiting a while later: the stop is what ends it.
    EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Only now is the stop given; the 300 ms wait above showed the post still open without it.
    stop = true;
    // The relay's own time-out is 20 s: well before it, the post ends as stopped.
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    // The stop reaches the caller through the same exception path as other failures, with its own
    // text.
    EXPECT_EQ(sent.get(), QStringLiteral("The mail was not sent: it was stopped."));
}

// Host and the three addresses each come from their own setting key; Auth has no setter here and
// keeps its built-in value.
TEST(MailRelaySettingsTest, RelaySettingsComeFromTheirOwnKeys) {
    TSettings settings;
    settings.SetRelayHost(QStringLiteral("https://relay.example:8443"));
    settings.SetRelaySenderAccount(QStringLiteral("sender@example"));
    settings.SetRelayErrorReportSenderAccount(QStringLiteral("errors@example"));
    settings.SetRelaySupportRecipient(QStringLiteral("support@example"));
    const TRelaySettings relay = RelaySettingsOf(settings);
    EXPECT_EQ(relay.Host, QStringLiteral("https://relay.example:8443"));
    EXPECT_EQ(relay.Auth, QStringLiteral("tavrel")); // the built-in default
    EXPECT_EQ(relay.SenderAccount, QStringLiteral("sender@example"));
    EXPECT_EQ(relay.ErrorReportSenderAccount, QStringLiteral("errors@example"));
    EXPECT_EQ(relay.SupportRecipient, QStringLiteral("support@example"));
}

} // namespace
