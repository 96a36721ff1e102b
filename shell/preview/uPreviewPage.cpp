/*
 * Runs every navigation of the preview page through DecidePreviewNavigation and turns the decision
 * into a load, a handoff to a host callback, or a refusal. TPreviewPage gathers the request's
 * context from the std::function members the preview sets, then answers whether the page should
 * load. Windows it is asked to open become TPopupCatcher pages, which feed their first address
 * back through the same Decide. TPreviewInterceptor reports POSTs and adds a header to each
 * request through its own callbacks.
 */
#include "uPreviewPage.h"

#include <QTimer>
#include <QWebEngineUrlRequestInfo>

namespace {

// A window a page opens (target=_blank, window.open): its first address goes through the preview's
// rule and, when it may load, loads in the preview itself; the window itself is never shown.
class TPopupCatcher final : public QWebEnginePage {
public:
    // The catcher shares the preview's profile and is a QObject child of the preview page, so it
    // is deleted with it at the latest.
    explicit TPopupCatcher(TPreviewPage& aPreview)
        : QWebEnginePage(aPreview.profile(), &aPreview)
        , fPreview(aPreview) {}

protected:
    bool acceptNavigationRequest(const QUrl& aUrl, NavigationType, bool) override {
        // Only the first navigation is judged; fDone makes any later one, arriving before
        // deleteLater takes effect, be refused without effect.
        if (!fDone) {
            fDone = true;
            // Judged as a main-frame, non-redirect navigation; when allowed, it loads in the
            // preview page rather than in this one.
            if (fPreview.Decide(aUrl, false, true)) {
                fPreview.load(aUrl);
            }
            deleteLater();
        }
        // Returning false on every call keeps this page itself from ever loading anything.
        return false;
    }

private:
    TPreviewPage& fPreview;
    bool fDone = false;
};

} // namespace

TPreviewPage::TPreviewPage(QWebEngineProfile* aProfile, QObject* aParent)
    : QWebEnginePage(aProfile, aParent) {}

bool TPreviewPage::Decide(const QUrl& aUrl, bool aRedirect, bool aMainFrame) {
    TNavigationRequest request;
    request.Url = aUrl.toString();
    // Unset callbacks give an empty current address and 0 ms, so the rule still runs before the
    // preview has wired them.
    request.CurrentPreviewUrl = CurrentPreviewUrl ? CurrentPreviewUrl() : QString();
    request.MsSinceLastLoad = MsSinceLastLoad ? MsSinceLastLoad() : 0;
    request.Redirect = aRedirect;
    request.MainFrame = aMainFrame;
    switch (DecidePreviewNavigation(request, Hosts)) {
    // Only Proceed restarts the load clock through OnNavigationNoted; ProceedQuietly loads without
    // touching it.
    case TNavigationDecision::Proceed:
        if (OnNavigationNoted) {
            OnNavigationNoted();
        }
        return true;
    case TNavigationDecision::ProceedQuietly:
        return true;
    case TNavigationDecision::OpenExternal:
        if (OnOpenExternal) {
            OnOpenExternal(request.Url);
        }
        return false;
    case TNavigationDecision::OpenMail:
        if (OnOpenMail) {
            OnOpenMail(request.Url);
        }
        return false;
    case TNavigationDecision::Refuse:
        return false;
    }
    // Reached only for a value outside the listed decisions, which is then refused.
    return false;
}

bool TPreviewPage::acceptNavigationRequest(const QUrl& aUrl, NavigationType aType, bool aIsMainFrame) {
    return Decide(aUrl, aType == NavigationTypeRedirect, aIsMainFrame);
}

// The window type is ignored: every kind of new window is caught the same way.
QWebEnginePage* TPreviewPage::createWindow(WebWindowType aType) {
    static_cast<void>(aType);
    return new TPopupCatcher(*this);
}

void TPreviewInterceptor::interceptRequest(QWebEngineUrlRequestInfo& aInfo) {
    const QString url = aInfo.requestUrl().toString();
    if (aInfo.requestMethod() == QByteArrayLiteral("POST") && OnPost) {
        OnPost(url);
    }
    if (ReferrerFor) {
        const QString referrer = ReferrerFor(url);
        if (!referrer.isEmpty()) {
            // Spelled so on purpose: the sites are sent this header, not "Referer".
            aInfo.setHttpHeader(QByteArrayLiteral("Referrer"), referrer.toUtf8());
        }
    }
}
