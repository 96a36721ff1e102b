/*
 * Sends one control GET to the forward proxy on the loopback address, and refuses before any
 * connection when this run holds no control token.
 */
#include "uForwardProxyControl.h"

#include "uExceptions.h"
#include "uForwardProxy.h"
#include "uVHttpClient.h"

QString ForwardProxyControlRequest(const TForwardProxyControl& aControl, const QString& aPathAndQuery) {
    if (aControl.Token.isEmpty()) {
        throw Exception(QStringLiteral("The forward proxy is not running in this session of the program."));
    }
    TVHttpClient client(nullptr, false, false, 3, 30000);
    // The token travels as a "name=value" additional header. The reply comes back unchanged, so
    // callers compare it with kForwardProxyOk themselves.
    client.SetAdditionalHeaders(
        {QString::fromLatin1(kControlTokenHeader) + QLatin1Char('=') + aControl.Token});
    QString reply;
    client.Get(QStringLiteral("http://127.0.0.1:%1").arg(aControl.Port) + aPathAndQuery, reply, nullptr,
               nullptr);
    return reply;
}
