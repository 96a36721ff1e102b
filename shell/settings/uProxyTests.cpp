/*
 * Runs the two proxy-editor checks and reports their problems as text rather than exceptions. The
 * HTTP check sends two GETs through one single-try client; the SMTP check probes an implicit-TLS
 * server through the proxy. DefaultProxyTestEndpoints supplies the targets, resolving the echo
 * page against a service base URL.
 */
#include "uProxyTests.h"

#include "uExceptions.h"
#include "uProxy.h"
#include "uSiteHosts.h"
#include "uSmtpClient.h"
#include "uVHttpClient.h"

#include <QUrl>

TProxyTestEndpoints DefaultProxyTestEndpoints(const QString& aServiceBaseUrl) {
    TProxyTestEndpoints endpoints;
    const QUrl service(aServiceBaseUrl);
    // An absolute path replaces the base's path, so a base ending in "/app/" still yields
    // "/ipTest.php" at its host root.
    endpoints.IpEchoUrl = service.resolved(QUrl(QStringLiteral("/ipTest.php"))).toString();
    endpoints.HomePageUrl = QStringLiteral("http://") + SiteHost(ssCraigslist) + QLatin1Char('/');
    endpoints.SmtpHost = QStringLiteral("smtp.gmail.com");
    endpoints.SmtpPort = 465;
    return endpoints;
}

QString ProxyHttpProblem(const std::shared_ptr<TProxy>& aProxy, const TProxyTestEndpoints& aEndpoints) {
    QString problem;
    try {
        TVHttpClient client(aProxy, false, false, 1, aEndpoints.TimeoutMs);
        QString reply;
        client.Get(aEndpoints.IpEchoUrl, reply, nullptr, nullptr);
        if (reply != aProxy->Host()) {
            problem = QStringLiteral("The proxy worked fine but returned a different IP. Expected IP is: ") +
                      aProxy->Host() + QStringLiteral(" but the test returned: ") + reply;
        }
        // The second GET reuses reply and overwrites the echo text. A block message replaces any
        // IP mismatch recorded earlier.
        client.Get(aEndpoints.HomePageUrl, reply, nullptr, nullptr);
        if (reply.contains(QStringLiteral("automatically blocked"))) {
            problem =
                QStringLiteral("The proxy worked fine but Craigslist said the IP has been automatically "
                               "blocked. Here's the error message they returned: ") +
                reply;
        }
    } catch (...) {
        // Appended rather than assigned, so an IP mismatch recorded before a later request failed
        // stays ahead of the error text.
        problem += QStringLiteral("\r\n\r\n") + CurrentExceptionMessage();
    }
    return problem;
}

QString ProxySmtpProblem(const std::shared_ptr<TProxy>& aProxy, const TProxyTestEndpoints& aEndpoints) {
    try {
        TSmtpClient client;
        client.SetHost(aEndpoints.SmtpHost);
        client.SetPort(aEndpoints.SmtpPort);
        // Port 465 takes TLS from the first byte.
        client.SetUseSSL(true);
        client.SetTlsType(tlstImplicitTLS);
        client.SetCAFile(aEndpoints.SmtpCAFile);
        client.SetConnectTimeoutMs(aEndpoints.TimeoutMs);
        client.SetReadTimeoutMs(aEndpoints.TimeoutMs);
        // SetupProxy receives the client through its ISmtpProxyTarget interface before Probe runs,
        // so the conversation goes through the proxy.
        aProxy->SetupProxy(static_cast<ISmtpProxyTarget&>(client));
        client.Probe();
    } catch (...) {
        return CurrentExceptionMessage();
    }
    return QString();
}
