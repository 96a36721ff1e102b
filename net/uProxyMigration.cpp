/*
 * Converts the older single-proxy settings into one TProxy, and when a proxy is made, adds it to
 * the container, saves the list and switches the old settings off.
 */
#include "uProxyMigration.h"

#include "uObjectsStorage.h"
#include "uProxy.h"
#include "uProxyContainer.h"

std::shared_ptr<TProxy> ProxyFromOldSettings(const TProxySettings& aSettings,
                                             const TProxyContainer& aContainer) {
    if (!aSettings.Enabled()) {
        return nullptr;
    }
    const QString host = aSettings.Host().trimmed();
    // Skipping a host that is already listed keeps repeated runs from adding duplicates.
    if (aContainer.FindByHost(host)) {
        return nullptr;
    }
    auto proxy = std::make_shared<TProxy>();
    proxy->SetIsEnabled(true);
    if (aSettings.IsSOCKS()) {
        // The version text is compared exactly: only "v5" means SOCKS 5.
        proxy->SetProxyType(aSettings.SOCKSVersion() == QStringLiteral("v5") ? ptSocks5 : ptSocks4);
    } else {
        proxy->SetProxyType(ptHttp);
    }
    proxy->SetHost(host);
    proxy->SetPort(aSettings.Port());
    const QString username = aSettings.Username().trimmed();
    // The password is taken only together with a non-empty user name. Without a user name the
    // proxy has no authentication.
    if (!username.isEmpty()) {
        proxy->SetIsAuthEnabled(true);
        proxy->SetAuthUsername(username);
        proxy->SetAuthPassword(aSettings.Password().trimmed());
    }
    return proxy;
}

std::shared_ptr<TProxy> MigrateProxySettings(TProxySettings& aSettings, TProxyContainer& aContainer,
                                             TObjectsStorage& aDB,
                                             const std::function<void()>& aSaveSettings) {
    auto proxy = ProxyFromOldSettings(aSettings, aContainer);
    if (!proxy) {
        return nullptr;
    }
    aContainer.Add(proxy);
    // The list is saved before the old settings are switched off. If the save raises, the settings
    // stay enabled and the move is tried again on a later run.
    aContainer.Save(aDB, true);
    aSettings.SetEnabled(false);
    if (aSaveSettings) {
        aSaveSettings();
    }
    return proxy;
}
