#include "uDirectLoadBlocker.h"

#include <QUrl>
#include <QWebEngineProfile>

bool PagesNeedForwardProxy(bool aStartForwardProxy, bool aNoCefProxy, bool aDontUseProxiesForWebPreview) {
    return aStartForwardProxy && !aNoCefProxy && !aDontUseProxiesForWebPreview;
}

bool IsNetworkRequest(const QUrl& aUrl) {
    const QString scheme = aUrl.scheme().toLower();
    for (const char* network : {"http", "https", "ws", "wss", "ftp"}) {
        if (scheme == QLatin1String(network)) {
            return true;
        }
    }
    return false;
}

TDirectLoadBlocker::TDirectLoadBlocker(QWebEngineProfile* aProfile)
    : fProfile(aProfile) {
    fProfile->setUrlRequestInterceptor(this);
}

TDirectLoadBlocker::~TDirectLoadBlocker() {
    // The profile outlives a run of the program (the tests run several): it must not call a guard
    // that has gone.
    fProfile->setUrlRequestInterceptor(nullptr);
}

void TDirectLoadBlocker::interceptRequest(QWebEngineUrlRequestInfo& aInfo) {
    if (fBlocking && IsNetworkRequest(aInfo.requestUrl())) {
        aInfo.block(true);
    }
}
