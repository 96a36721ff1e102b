// Which libcurl failures stand for a mail service dropping the conversation (what the Hotmail
// service does to an account that must sign in on the web or reached its daily limit), against a
// small SMTP server that drops or refuses at a chosen command; and the explanation that such a
// failure gets on the Hotmail host only.
#include "MessagingTestSupport.h"
#include "uMimeMessage.h"
#include "uSmtpClient.h"
#include "uSmtpRoute.h"
#include "uSmtpSettings.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Serves one SMTP conversation on a loopback port: plain answers until aAt, where it either closes
// the connection without a word (aRefusal empty) or answers aRefusal.
class TOneShotSmtpServer {
public:
    TOneShotSmtpServer(QByteArray aAt, QByteArray aRefusal)
        : fAt(std::move(aAt))
        , fRefusal(std::move(aRefusal)) {
        fListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(fListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fListener, 1) != 0 ||
            ::getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        fPort = ntohs(address.sin_port);
        fThread = std::thread([this] { Serve(); });
    }
    ~TOneShotSmtpServer() {
        ::shutdown(fListener, SHUT_RDWR);
        if (fThread.joinable()) {
            fThread.join();
        }
        ::close(fListener);
    }
    TOneShotSmtpServer(const TOneShotSmtpServer&) = delete;
    TOneShotSmtpServer& operator=(const TOneShotSmtpServer&) = delete;
    int Port() const { return fPort; }

private:
    void Serve() {
        const int connection = ::accept(fListener, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        const auto say = [connection](const QByteArray& aText) {
            ::send(connection, aText.data(), aText.size(), 0);
        };
        say("220 stub ESMTP\r\n");
        QByteArray pending;
        bool inData = false;
        char buffer[4096];
        for (;;) {
            const ssize_t received = ::recv(connection, buffer, sizeof(buffer), 0);
            if (received <= 0) {
                break;
            }
            pending.append(buffer, received);
            if (inData) {
                if (!pending.contains("\r\n.\r\n")) {
                    continue;
                }
                pending.clear();
                inData = false;
                if (fAt == "END" && fRefusal.isEmpty()) {
                    break;
                }
                say(fAt == "END" ? fRefusal : QByteArray("250 queued\r\n"));
                continue;
            }
            qsizetype end = 0;
            bool closed = false;
            while ((end = pending.indexOf("\r\n")) >= 0) {
                const QByteArray command = pending.left(end).toUpper();
                pending.remove(0, end + 2);
                const QByteArray verb = command.left(4);
                if (verb == fAt) {
                    if (fRefusal.isEmpty()) {
                        closed = true;
                        break;
                    }
                    say(fRefusal);
                    continue;
                }
                if (verb == "EHLO" || verb == "HELO") {
                    say("250-stub\r\n250 8BITMIME\r\n");
                } else if (verb == "DATA") {
                    say("354 go ahead\r\n");
                    inData = true;
                    break;
                } else if (verb == "QUIT") {
                    say("221 bye\r\n");
                    closed = true;
                    break;
                } else {
                    say("250 ok\r\n");
                }
            }
            if (closed) {
                break;
            }
        }
        ::close(connection);
    }

    QByteArray fAt;
    QByteArray fRefusal;
    int fListener = -1;
    int fPort = 0;
    std::thread fThread;
};

// The failure of one send to the server, or nothing when it went through.
std::optional<ESmtpError> SendTo(int aPort) {
    TSmtpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(aPort);
    client.SetUseSSL(false);
    client.SetConnectTimeoutMs(5000);
    client.SetReadTimeoutMs(5000);
    TMimeMessage mail;
    mail.From.Address = QStringLiteral("me@example.com");
    mail.Recipients = ParseAddressList(QStringLiteral("you@example.com"));
    mail.Subject = QStringLiteral("Hi");
    mail.AddTextPart(QStringLiteral("Hello"), QStringLiteral("text/plain"));
    try {
        client.Send(mail);
    } catch (const ESmtpError& e) {
        return e;
    }
    return std::nullopt;
}

const QString kHotmailText =
    QStringLiteral("Hotmail refused sending the message for one of the following reasons:\r\n  - You need to "
                   "sign in to your "
                   "account from the Hotmail web interface in order to continue sending messages;\r\n  - You "
                   "have reached the "
                   "daily limit. Hotmail has daily send limit that is ment to stop spammers;");

} // namespace

TEST(SmtpErrorRewritePeer, DroppedConversationsAreExplainedOnTheHotmailHostOnly) {
    struct TCase {
        const char* At;
        const char* Refusal;
        bool Dropped;
    };
    const TCase cases[] = {
        {"MAIL", "", true},
        {"RCPT", "", true},
        // The end of the mail's data: where a service that stops an account hangs up.
        {"END", "", true},
        // A refusal with a reply is the server's word, kept as it is.
        {"RCPT", "550 5.7.1 Mailbox unavailable\r\n", false},
        {"END", "554 5.2.0 Message rejected\r\n", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.At) + " " + c.Refusal);
        TOneShotSmtpServer server(c.At, c.Refusal);
        ASSERT_GT(server.Port(), 0);
        const std::optional<ESmtpError> error = SendTo(server.Port());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->ConnectionDropped(), c.Dropped)
            << error->Message().toStdString() << " " << error->Code();
        EXPECT_EQ(SmtpErrorMessage(HotmailSmtpHost(), *error), c.Dropped ? kHotmailText : error->Message());
        EXPECT_EQ(SmtpErrorMessage(QStringLiteral("smtp.example.com"), *error), error->Message());
        // The host must match exactly.
        EXPECT_EQ(SmtpErrorMessage(HotmailSmtpHost().toUpper(), *error), error->Message());
    }
}
