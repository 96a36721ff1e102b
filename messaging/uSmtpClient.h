// The one SMTP client of the program (account sends, alert digests, proxy tests): libcurl carries
// the conversation (TLS modes, AUTH, SOCKS proxies, time-outs) and uploads the whole message that
// the MIME writer made; every line of the conversation goes to the SMTP log with the credentials
// masked.
#pragma once

#include "uExceptions.h"
#include "uProxyTarget.h"
#include "uSmtpSettings.h"

#include <QString>
#include <curl/curl.h>
#include <optional>

class TIdLogFileThreadSafe;
class TMimeMessage;

// A failed send. The message holds libcurl's or the server's explanation.
class ESmtpError : public Exception {
public:
    // aRefused: the server's last reply was a refusal (4xx or 5xx).
    ESmtpError(const QString& aMessage, CURLcode aCode, bool aRefused = false)
        : Exception(aMessage)
        , fCode(aCode)
        , fRefused(aRefused) {}
    CURLcode Code() const { return fCode; }
    // The server closed or broke the connection in the middle of the conversation (what a mail
    // service does when it stops an account from sending), as opposed to refusing with a reply:
    // libcurl failed to receive or send on the connection, or got nothing (CURLE_RECV_ERROR,
    // CURLE_SEND_ERROR, CURLE_GOT_NOTHING), and the server's last word was no refusal. libcurl
    // reports a refused MAIL or RCPT as CURLE_SEND_ERROR too; the refusal tells those apart.
    bool ConnectionDropped() const;

private:
    CURLcode fCode;
    bool fRefused;
};

// How the conversation is secured.
enum class TSmtpSecurity {
    None,              // plain text throughout
    ImplicitTls,       // TLS from the first byte (smtps)
    RequireStartTls,   // STARTTLS, or no send at all
    StartTlsIfOffered, // STARTTLS when the server offers it, else plain text
};

// The security of an account's settings. A login never goes over plain text when SSL is on: with
// a user name, "STARTTLS when offered" becomes "STARTTLS required", so a server (or someone between)
// that hides the offer cannot get the password in clear.
TSmtpSecurity SmtpSecurityFor(bool aUseSSL, TTlsType aTlsType, bool aHasCredentials);

class TSmtpClient : public ISmtpProxyTarget {
public:
    static constexpr int kDefaultTimeoutMs = 20000;

    TSmtpClient() = default;

    QString Host() const { return fHost; }
    void SetHost(const QString& aValue) { fHost = aValue; }
    int Port() const { return fPort; }
    void SetPort(int aValue) { fPort = aValue; }
    QString Username() const { return fUsername; }
    void SetUsername(const QString& aValue) { fUsername = aValue; }
    void SetPassword(const QString& aValue) { fPassword = aValue; }
    bool UseSSL() const { return fUseSSL; }
    void SetUseSSL(bool aValue) { fUseSSL = aValue; }
    TTlsType TlsType() const { return fTlsType; }
    void SetTlsType(TTlsType aValue) { fTlsType = aValue; }
    TSmtpSecurity Security() const { return SmtpSecurityFor(fUseSSL, fTlsType, !fUsername.isEmpty()); }

    // Certificates are checked against this file of trusted certificates; empty: the system's.
    QString CAFile() const { return fCAFile; }
    void SetCAFile(const QString& aValue) { fCAFile = aValue; }
    int ConnectTimeoutMs() const { return fConnectTimeoutMs; }
    void SetConnectTimeoutMs(int aValue) { fConnectTimeoutMs = aValue; }
    // The longest wait for each answer of the server, and for the upload to move on.
    int ReadTimeoutMs() const { return fReadTimeoutMs; }
    void SetReadTimeoutMs(int aValue) { fReadTimeoutMs = aValue; }
    // The SMTP log; nullptr for none. It must outlive the client.
    void SetLog(TIdLogFileThreadSafe* aLog) { fLog = aLog; }

    // ISmtpProxyTarget: a SOCKS4 or SOCKS5 proxy (the proxies refuse other types for SMTP).
    void SetProxy(const TProxyRoute& aRoute) override { fProxy = aRoute; }
    void ClearProxy() override { fProxy.reset(); }
    const std::optional<TProxyRoute>& Proxy() const { return fProxy; }

    // Connects, sends aMessage from its sender to its envelope recipients (To, CC and BCC) and
    // disconnects. Raises ESmtpError for a failure of the conversation and Exception for a message
    // or setting that cannot be sent (no recipients, an address that is not valid, a bad host).
    // Shut-down stops a send in progress.
    void Send(const TMimeMessage& aMessage);
    // Connects (through the proxy, with the TLS the settings ask for), logs in when a user is set,
    // says NOOP and disconnects: whether a send could get through. Raises as Send does.
    void Probe();

private:
    // One conversation: a send of aMessage, or the probe when it is nullptr.
    void Converse(const TMimeMessage* aMessage);
    QString ServerUrl() const;

    QString fHost;
    int fPort = 0;
    QString fUsername;
    QString fPassword;
    bool fUseSSL = false;
    TTlsType fTlsType = tlstExplicitTls;
    QString fCAFile;
    int fConnectTimeoutMs = kDefaultTimeoutMs;
    int fReadTimeoutMs = kDefaultTimeoutMs;
    TIdLogFileThreadSafe* fLog = nullptr;
    std::optional<TProxyRoute> fProxy;
};
