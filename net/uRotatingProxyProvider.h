// The provider that web clients use: each request goes through an enabled HTTP-use proxy of the
// container picked uniformly at random, or directly when there is none.
#pragma once

#include "uProxyTarget.h"

class TProxyContainer;

class TRotatingProxyProviderHttp : public IProxyProvider {
public:
    // aProxies is not owned and must outlive the provider; changes to it apply to the next request.
    explicit TRotatingProxyProviderHttp(TProxyContainer& aProxies);

    int GetEnabledProxiesCount() override;
    // Sets a random enabled HTTP-use proxy (SOCKS included) up on the client; with none, returns
    // nullptr and leaves the client as it is.
    std::shared_ptr<TProxy> SetupProxy(IHttpProxyTarget& aHttpClient) override;
    // Always raises: e-mail never rotates over the web proxies.
    std::shared_ptr<TProxy> SetupProxy(ISmtpProxyTarget& aSmtpClient) override;
    // Hands a random enabled HTTP-use proxy of type HTTP to the procedure; nullptr when there is none.
    // An empty procedure only picks and checks the proxy.
    std::shared_ptr<TProxy> SetupProxy(const TProxySetupProc& aProxySetupProc) override;

private:
    TProxyContainer& fProxies;
};
