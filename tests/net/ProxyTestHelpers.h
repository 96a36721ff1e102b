// Shared pieces of the proxy tests: readable QString output and clients that record the proxy
// they were given.
#pragma once

#include "uProxy.h"

#include <QString>
#include <optional>
#include <ostream>

// Gives googletest a quoted print of QString values, a proxy-target double that keeps the last
// route it was given and counts its calls, and a builder that turns one field list into a TProxy;
// by default that list describes an enabled HTTP proxy at proxy.example:3128 without
// authentication.
inline void PrintTo(const QString& aText, std::ostream* aOut) {
    *aOut << '"' << aText.toStdString() << '"';
}

// Every SetProxy or ClearProxy call adds one to Calls, even a repeat of the same route; Route
// holds only the latest route and is empty after a clear.
template <class TTarget> class TRecordingTarget : public TTarget {
public:
    void SetProxy(const TProxyRoute& aRoute) override {
        Route = aRoute;
        ++Calls;
    }
    void ClearProxy() override {
        Route.reset();
        ++Calls;
    }
    std::optional<TProxyRoute> Route;
    int Calls = 0;
};
using TRecordingHttpTarget = TRecordingTarget<IHttpProxyTarget>;
using TRecordingSmtpTarget = TRecordingTarget<ISmtpProxyTarget>;

// Tests name only the fields they change, as in MakeProxy({.Type = ptSocks5}); every other field
// keeps the default shown.
struct TProxyValues {
    TProxyTypeEnum Type = ptHttp;
    QString Host = QStringLiteral("proxy.example");
    qint32 Port = 3128;
    bool Enabled = true;
    bool Auth = false;
    QString User{};
    QString Password{};
    bool Http = true;
    bool Smtp = false;
};

// Each call returns a new TProxy with all nine values set through its setters.
inline std::shared_ptr<TProxy> MakeProxy(const TProxyValues& aValues) {
    auto proxy = std::make_shared<TProxy>();
    proxy->SetProxyType(aValues.Type);
    proxy->SetHost(aValues.Host);
    proxy->SetPort(aValues.Port);
    proxy->SetIsEnabled(aValues.Enabled);
    proxy->SetIsAuthEnabled(aValues.Auth);
    proxy->SetAuthUsername(aValues.User);
    proxy->SetAuthPassword(aValues.Password);
    proxy->SetIsHttpEnabled(aValues.Http);
    proxy->SetIsSmtpEnabled(aValues.Smtp);
    return proxy;
}
