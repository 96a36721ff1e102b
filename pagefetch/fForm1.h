// The helper's never-shown browser holder: the off-screen page with its profile, the proxy
// credentials, and the one fetch of a run with its output.
#pragma once

#include "uCefHttpClient.h"
#include "uPageFetchOptions.h"

#include <QObject>
#include <QString>
#include <memory>

class QAuthenticator;
class QUrl;
class QWebEnginePage;
class QWebEngineProfile;

class TForm1 : public QObject {
    Q_OBJECT
public:
    TForm1(TPageFetchBuild aBuild, TPageFetchOptions aOptions, QString aProxyPassword);
    ~TForm1() override;

    // The whole run: fetches the URL and writes the page source or the error text to the output.
    // Returns the exit code: 0 only once the page source was written, 13 otherwise.
    int FormCreate();

    // The advanced-search page of the CarsCom site, fetched before Tarnwick's second attempt.
    static QString AdvancedSearchUrl();

private:
    void ChromiumOSRAuthCredentials(const QUrl& aRequestUrl, QAuthenticator* aAuthenticator,
                                    const QString& aProxyHost);
    void StartBrowser();
    QString Fetch();

    TPageFetchBuild fBuild;
    TPageFetchOptions fOptions;
    QString fProxyPassword;
    bool fCredentialsAnswered = false; // in the current load
    // Declared in this order so the page goes before its profile.
    std::unique_ptr<QWebEngineProfile> fProfile;
    std::unique_ptr<QWebEnginePage> ChromiumOSR;
    std::unique_ptr<TCefHttpClient> fClient;
};

// Writes the result text to the output file, or to standard output (the text and a line break) when
// there is none. False when it could not be written.
bool WritePageFetchOutput(const QString& aText, const QString& aOutputFile);
