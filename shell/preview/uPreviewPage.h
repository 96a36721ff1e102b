// The preview browser's page: every navigation goes through the preview's rule (stay, open in the
// desktop's browser, hand to the mail program, refuse), new windows included, and its requests
// get the "Referrer" header for the ad shown and are watched for the Craigslist reply check.
#pragma once

#include "uPreviewRules.h"

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

class TPreviewPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TPreviewPage(QWebEngineProfile* aProfile, QObject* aParent = nullptr);

    // What the rule needs of the window; set by the preview.
    std::function<QString()> CurrentPreviewUrl;
    std::function<qint64()> MsSinceLastLoad;
    std::function<void()> OnNavigationNoted; // a proceeding navigation: the load time is noted
    std::function<void(const QString& aUrl)> OnOpenExternal;
    std::function<void(const QString& aUrl)> OnOpenMail;
    TPreviewHosts Hosts;

    // Applies the rule to aUrl; true when it loads here.
    bool Decide(const QUrl& aUrl, bool aRedirect, bool aMainFrame);

protected:
    bool acceptNavigationRequest(const QUrl& aUrl, NavigationType aType, bool aIsMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType aType) override;
};

// The preview's request rules, asked on the UI thread.
class TPreviewInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // The "Referrer" value for a request, or empty.
    std::function<QString(const QString& aUrl)> ReferrerFor;
    // A POST to aUrl was made (the reply check of an ad).
    std::function<void(const QString& aUrl)> OnPost;

    void interceptRequest(QWebEngineUrlRequestInfo& aInfo) override;
};
