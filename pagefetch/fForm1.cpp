#include "fForm1.h"

#include "uLogger.h"
#include "uRedact.h"
#include "uSiteHosts.h"

#include <QAuthenticator>
#include <QDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cstdio>

bool WritePageFetchOutput(const QString& aText, const QString& aOutputFile) {
    if (!aOutputFile.isEmpty()) {
        return WriteResultFile(aText, aOutputFile);
    }
    const QByteArray bytes = aText.toUtf8() + '\n';
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
           std::fflush(stdout) == 0;
}

TForm1::TForm1(TPageFetchBuild aBuild, TPageFetchOptions aOptions, QString aProxyPassword)
    : fBuild(aBuild)
    , fOptions(std::move(aOptions))
    , fProxyPassword(std::move(aProxyPassword)) {}

TForm1::~TForm1() {
    fClient.reset();
    ChromiumOSR.reset();
    fProfile.reset();
}

QString TForm1::AdvancedSearchUrl() {
    // The same host the CarsCom engine builds its listing requests on.
    return QStringLiteral("http://") + SiteHost(ssCarsCom) +
           QStringLiteral("/for-sale/advancedsearch.action");
}

void TForm1::StartBrowser() {
    // Vireflow deletes its cache folder at every start, so nothing the browser keeps there outlives the
    // run: its profile stays in memory, which spares each run the browser's databases on disk (made,
    // synced and closed again for one page). Its cache and cookies within the run are the same.
    if (fOptions.CacheDir.isEmpty() || fBuild == TPageFetchBuild::Vireflow) {
        fProfile = std::make_unique<QWebEngineProfile>(); // in memory only
    } else {
        // A named profile keeps cookies and cache in the given folder, so Tarnwick's last from run to run.
        fProfile = std::make_unique<QWebEngineProfile>(QStringLiteral("tarnwick"));
        fProfile->setPersistentStoragePath(fOptions.CacheDir);
        fProfile->setCachePath(QDir(fOptions.CacheDir).filePath(QStringLiteral("Cache")));
        fProfile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    ChromiumOSR = std::make_unique<QWebEnginePage>(fProfile.get());
    QWebEngineSettings* settings = ChromiumOSR->settings();
    settings->setDefaultTextEncoding(QStringLiteral("utf-8"));
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    // A failed load then has no source of its own; the browser's error text is reported instead of
    // the markup of its built-in error page.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(ChromiumOSR.get(), &QWebEnginePage::proxyAuthenticationRequired, this,
            &TForm1::ChromiumOSRAuthCredentials);
    // A site's own login is never answered: left alone, the browser answers with empty credentials
    // and asks again, some thirty times for one fetch. Cancelled, the fetch ends with the site's
    // "401" page, an error.
    connect(ChromiumOSR.get(), &QWebEnginePage::authenticationRequired, this,
            [](const QUrl& aRequestUrl, QAuthenticator* aAuthenticator) {
                Logger().Debug(QStringLiteral("The site asks for a login, not answered: ") +
                               RedactSecrets(aRequestUrl.toString()));
                *aAuthenticator = QAuthenticator(); // cancels the request
            });

    // The page stays blank until the fetch loads the URL and is shown then (TCefHttpClient::Get):
    // loading about:blank first, only to show the page, would cost a whole navigation.
}

void TForm1::ChromiumOSRAuthCredentials(const QUrl& aRequestUrl, QAuthenticator* aAuthenticator,
                                        const QString& aProxyHost) {
    // Answered once per load: a second challenge in the same load means the proxy refused these
    // credentials, and answering again would only repeat the refusal.
    if (!fOptions.ProxyHost.isEmpty() && !fOptions.ProxyUser.isEmpty() && !fCredentialsAnswered) {
        fCredentialsAnswered = true;
        aAuthenticator->setUser(fOptions.ProxyUser);
        aAuthenticator->setPassword(fProxyPassword);
        Logger().Debug(QStringLiteral("Proxy ") + aProxyHost + QStringLiteral(" asks for credentials for ") +
                       RedactSecrets(aRequestUrl.toString()));
        return;
    }
    Logger().Debug(QStringLiteral("Proxy ") + aProxyHost +
                   QStringLiteral(" asks for credentials; not answered"));
    *aAuthenticator = QAuthenticator(); // cancels the request
}

QString TForm1::Fetch() {
    QString text;
    if (fBuild == TPageFetchBuild::Vireflow) {
        fClient->Get(fOptions.Url, text, {}, {});
        return text;
    }
    try {
        fClient->Get(fOptions.Url, text, {}, {});
    } catch (const std::exception& e) {
        // The site answers "Page Not Found" to a listings request until a visit of its advanced
        // search has set its cookies; one such visit, then one more try.
        if (!ExceptionMessage(e).contains(QStringLiteral("Page Not Found"))) {
            throw;
        }
        QString discarded;
        fClient->Get(AdvancedSearchUrl(), discarded, {}, {});
        fClient->Get(fOptions.Url, text, {}, {});
    }
    return text;
}

int TForm1::FormCreate() {
    int exitCode = 13;
    try {
        StartBrowser();
        fClient = std::make_unique<TCefHttpClient>(ChromiumOSR.get(),
                                                   PageFetchReadTimeout(fBuild, fOptions.SingleProcess),
                                                   fBuild == TPageFetchBuild::Tarnwick);
        fClient->OnBeforeLoad = [this] { fCredentialsAnswered = false; };
        QString text;
        bool fetched = false;
        try {
            text = Fetch();
            fetched = true;
        } catch (const std::exception& e) {
            text = ExceptionMessage(e);
        }
        if (WritePageFetchOutput(text, fOptions.OutputFile)) {
            exitCode = fetched ? 0 : 13;
        } else {
            Logger().Error(QStringLiteral("Could not write the output file ") + fOptions.OutputFile);
        }
    } catch (...) {
        Logger().Error(QStringLiteral("Page fetch failed: ") + CurrentExceptionMessage());
    }
    return exitCode;
}
