// The browser's guard against loading pages directly: while the user wants web pages through the
// proxies (the program's forward proxy) and that proxy is missing, no request of the browser's
// default profile (the preview's and the hidden pages') goes to the network at all.
#pragma once

#include <QWebEngineUrlRequestInterceptor>
#include <atomic>

class QWebEngineProfile;

// Whether the browser must reach web pages only through the forward proxy: it is started for this
// run, and neither "--noCefProxy=yes" nor the setting against proxies for web previews says
// otherwise.
bool PagesNeedForwardProxy(bool aStartForwardProxy, bool aNoCefProxy, bool aDontUseProxiesForWebPreview);

// Whether a request for aUrl leaves the machine (the schemes the browser fetches from the network).
bool IsNetworkRequest(const QUrl& aUrl);

class TDirectLoadBlocker : public QWebEngineUrlRequestInterceptor {
public:
    // Set on aProfile until it goes, blocking nothing until SetBlocking(true).
    explicit TDirectLoadBlocker(QWebEngineProfile* aProfile);
    ~TDirectLoadBlocker() override;
    TDirectLoadBlocker(const TDirectLoadBlocker&) = delete;
    TDirectLoadBlocker& operator=(const TDirectLoadBlocker&) = delete;

    void SetBlocking(bool aBlocking) { fBlocking = aBlocking; }
    bool Blocking() const { return fBlocking; }
    void interceptRequest(QWebEngineUrlRequestInfo& aInfo) override;

private:
    QWebEngineProfile* fProfile;
    std::atomic<bool> fBlocking{false};
};
