// A real SMTP server for the tests: aiosmtpd (python3-aiosmtpd) run by helpers/smtp_peer.py on a
// free loopback port, with optional AUTH, STARTTLS (offered or required) or implicit TLS under a
// certificate that the test makes with the openssl command. Every delivered message is kept, so a
// test reads back the envelope, the session (peer address, TLS, login) and the exact bytes, and can
// parse them as a mail program would (Python's email package, helpers/parse_mail.py).
//
//   TSmtpTestPeer peer;
//   QString error;
//   ASSERT_TRUE(peer.Start({.Tls = TSmtpPeerOptions::TTls::StartTls, .User = "u", .Password = "p"}, error))
//       << error.toStdString();
//   ... send to 127.0.0.1:peer.Port(), trusting peer.CertificateFile() ...
//   const auto deliveries = peer.Deliveries();
//   const QJsonObject mail = TSmtpTestPeer::ParseMail(deliveries.at(0).EmlPath, error);
#pragma once

#include "HttpTestPeers.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

struct TSmtpPeerOptions {
    enum class TTls {
        None,             // plain text, no STARTTLS offered
        StartTls,         // STARTTLS offered, plain text allowed
        StartTlsRequired, // STARTTLS offered and required before anything else
        Implicit,         // TLS from the first byte
    };
    TTls Tls = TTls::None;
    // With a user, AUTH is offered (also without TLS) and required before MAIL; only this login is
    // accepted.
    QString User;
    QString Password;
    // The AUTH mechanisms offered, of PLAIN and LOGIN.
    QStringList AuthMechanisms = {QStringLiteral("PLAIN"), QStringLiteral("LOGIN")};
    // The first this many messages are refused with a 550 reply at the end of DATA (and not kept).
    int RefuseMessages = 0;
    // The port to listen on; 0: a free one.
    quint16 Port = 0;
};

// One delivered message.
struct TSmtpDelivery {
    QString MailFrom;
    QStringList RcptTos;
    QString Peer;  // the address the connection came from
    QString Tls;   // the TLS version of the session, empty when plain text
    QString Login; // the accepted login, empty without AUTH
    QString EmlPath;
    QByteArray Raw; // the message bytes as received (after the dot-unstuffing of DATA)
};

class TSmtpTestPeer {
public:
    TSmtpTestPeer() = default;
    TSmtpTestPeer(const TSmtpTestPeer&) = delete;
    TSmtpTestPeer& operator=(const TSmtpTestPeer&) = delete;

    // Starts the server and waits until it accepts connections; false with aError naming what is
    // missing (a package) or what went wrong.
    bool Start(const TSmtpPeerOptions& aOptions, QString& aError);
    void Stop() { fProcess.Stop(); }
    quint16 Port() const { return fProcess.Port(); }
    // The certificate the server presents in the TLS modes: give it to the client as its CA file.
    QString CertificateFile() const { return fCertificate; }
    // What was delivered so far, in order of arrival.
    std::vector<TSmtpDelivery> Deliveries() const;
    // The number of SMTP conversations that reached EHLO or HELO.
    int Sessions() const;
    // The server's own output.
    QString Log() const { return fProcess.Log(); }

    // A python3 that has aiosmtpd, or empty with aError naming the package.
    static QString Python(QString& aError);
    // A self-signed certificate for 127.0.0.1 and localhost, made with the openssl command in aDir.
    static bool MakeCertificate(const QString& aDir, QString& aCertificate, QString& aKey, QString& aError);
    // The mail in aEmlPath as Python's email package reads it (see helpers/parse_mail.py for the keys);
    // an empty object with aError set when it could not be read.
    static QJsonObject ParseMail(const QString& aEmlPath, QString& aError);

private:
    QString RecordsDir() const;

    TPeerProcess fProcess;
    QString fCertificate;
};
