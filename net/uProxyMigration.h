// The one-time move of the older single proxy of the settings into the proxy list.
#pragma once

#include "uProxySettings.h"

#include <functional>
#include <memory>

class TObjectsStorage;
class TProxy;
class TProxyContainer;

// The proxy that the older settings describe, when they must move into aContainer: nullptr when
// they are off or the container already has a proxy on the same (trimmed) host.
std::shared_ptr<TProxy> ProxyFromOldSettings(const TProxySettings& aSettings,
                                             const TProxyContainer& aContainer);

// Moves the older single proxy into the list, once: adds it, saves the list in one transaction,
// switches the older settings off and saves them through aSaveSettings. Returns the added proxy, or
// nullptr when nothing had to move.
std::shared_ptr<TProxy> MigrateProxySettings(TProxySettings& aSettings, TProxyContainer& aContainer,
                                             TObjectsStorage& aDB,
                                             const std::function<void()>& aSaveSettings);
