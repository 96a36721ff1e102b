// The control requests the windows send to the program's running forward proxy: a GET of a control
// path on the loopback port, carrying this run's control token, whose reply text is "OK" when done.
#pragma once

#include <QString>

struct TForwardProxyControl {
    quint16 Port = 8542;
    // The per-run token the proxy process was given; empty when this run has no forward proxy.
    QString Token;
};

// GETs aPathAndQuery ("/refreshProxies", "/setProxyTtl?30") from the forward proxy through a direct
// client (no proxy, no compression, no cookies, 3 tries, 30 s read time-out) and returns the reply
// text. Raises when the proxy cannot be reached or refuses the request (the message says why); a
// run without a forward proxy raises at once, so nothing goes to whatever else holds the port.
QString ForwardProxyControlRequest(const TForwardProxyControl& aControl, const QString& aPathAndQuery);

// The reply text that means the proxy did what was asked.
inline const QString kForwardProxyOk = QStringLiteral("OK");
