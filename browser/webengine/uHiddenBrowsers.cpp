#include "uHiddenBrowsers.h"

#include "uBrowserJobWorker.h"
#include "uChromiumWrapper3.h"
#include "uClReplyInfoExtractorCef.h"
#include "uClassifiedAdsReplier.h"
#include "uExceptions.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

namespace {

// Adds the worker's "Referrer" header to the page's requests. Qt WebEngine asks on the UI thread.
class TReferrerInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    TReferrerInterceptor(std::weak_ptr<TBrowserJobWorker> aWorker, QObject* aParent)
        : QWebEngineUrlRequestInterceptor(aParent)
        , fWorker(std::move(aWorker)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& aInfo) override {
        const auto worker = fWorker.lock();
        if (!worker) {
            return;
        }
        const QString referrer = worker->GetReferrerFor(aInfo.requestUrl().toString());
        if (!referrer.isEmpty()) {
            // Spelled so on purpose: the sites are sent this header, not "Referer".
            aInfo.setHttpHeader(QByteArrayLiteral("Referrer"), referrer.toUtf8());
        }
    }

private:
    std::weak_ptr<TBrowserJobWorker> fWorker;
};

} // namespace

QWebEnginePage* CreateHiddenPage(QObject* aParent, QWebEngineProfile* aProfile) {
    QWebEnginePage* page = aProfile ? new QWebEnginePage(aProfile, aParent) : new QWebEnginePage(aParent);
    // Visible before the first load does not last; after it, it does.
    QObject::connect(page, &QWebEnginePage::loadingChanged, page, [page](const QWebEngineLoadingInfo& aInfo) {
        if (aInfo.status() != QWebEngineLoadingInfo::LoadStartedStatus && !page->isVisible()) {
            page->setVisible(true);
        }
    });
    return page;
}

void BindHiddenBrowser(const std::shared_ptr<TBrowserJobWorker>& aWorker, QWebEnginePage* aPage) {
    // Checked before the wrapper takes the page's load ends over from the worker's own wrapper.
    if (aWorker->HasBrowser()) {
        throw Exception(QStringLiteral("Browser is already set!"));
    }
    aWorker->SetBrowser(std::make_shared<TChromiumWrapper3>(aPage, false));
    aPage->setUrlRequestInterceptor(new TReferrerInterceptor(aWorker, aPage));
}

bool EndHiddenBrowserWorkers(std::chrono::milliseconds aWait) {
    const bool replierEnded = TClassifiedAdsReplier::FreeInstance(aWait);
    const bool extractorEnded = TClReplyInfoExtractorCef::FreeInstance(aWait);
    return replierEnded && extractorEnded;
}
