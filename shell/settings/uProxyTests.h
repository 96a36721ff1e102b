// The two checks of the proxy editor, run on a worker thread over a temporary copy of the proxy:
// web requests through it (the maker's IP-echo page must name the proxy's address, and the
// Craigslist home page must not say the address is blocked), and an SMTP conversation through it.
#pragma once

#include <QString>
#include <memory>

class TProxy;

// Where the checks go. The program takes them from its settings; tests point them at local peers.
struct TProxyTestEndpoints {
    QString IpEchoUrl;   // answers with the address the request came from
    QString HomePageUrl; // the Craigslist home page
    QString SmtpHost;    // a public SMTP server that takes TLS on connect
    int SmtpPort = 465;
    QString SmtpCAFile; // certificates the SMTP server is checked against; empty: the system's
    int TimeoutMs = 10000;
};

// The maker's IP-echo page ("/ipTest.php" on the site of aServiceBaseUrl), the Craigslist home page
// of the site-host table and a public SMTP server.
TProxyTestEndpoints DefaultProxyTestEndpoints(const QString& aServiceBaseUrl);

// The problem found with web requests through aProxy; empty when there is none.
QString ProxyHttpProblem(const std::shared_ptr<TProxy>& aProxy, const TProxyTestEndpoints& aEndpoints);
// The problem found with an SMTP conversation through aProxy; empty when there is none.
QString ProxySmtpProblem(const std::shared_ptr<TProxy>& aProxy, const TProxyTestEndpoints& aEndpoints);
