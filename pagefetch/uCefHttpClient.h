// The helper's own HTTP client: loads a URL in the off-screen browser page and returns the page
// source. One load at a time; the caller's thread (the main thread) pumps events while it waits.
#pragma once

#include "uRequestPacer.h"
#include "uTextOnlyHttpClient.h"
#include "uVCriticalSection.h"

#include <QObject>
#include <QString>
#include <functional>

class QWebEnginePage;
class QWebEngineLoadingInfo;

class TCefHttpClient : public QObject, public TTextOnlyHttpClient {
    Q_OBJECT
public:
    // aBrowser is not owned and must outlive the client. aStoreCookies keeps the browser's cookies
    // between loads (Tarnwick); otherwise every cookie is deleted before each load, except before the
    // first into a profile kept in memory, which has none yet.
    TCefHttpClient(QWebEnginePage* aBrowser, quint32 aReadTimeout, bool aStoreCookies = false);
    ~TCefHttpClient() override;

    // The only working operation; onProgress is not used. The others raise "Not implemented".
    using TTextOnlyHttpClient::Get;
    void Get(const QString& aURL, QString& aStr, const TOnProgressEvent& onProgress,
             const TActiveFunction& aActiveFunction) override;

    qint32 SleepTimeout() const;
    void SetSleepTimeout(qint32 aSleepTimeout);

    // Called just before each load starts, so the owner can reset what it allows once per load.
    std::function<void()> OnBeforeLoad;

private:
    void OnLoadingChanged(const QWebEngineLoadingInfo& aInfo);
    // Runs what is due on this thread once and naps (the wait for the lock).
    static void PumpMessages();
    // Runs the browser's events as they come, sleeping in between (the waits for a load).
    static void WaitForBrowserEvents();

    QWebEnginePage* fBrowser;
    mutable TVCriticalSection fCriticalSection;
    bool fStoreCookies;
    quint32 fReadTimeout;
    bool fLoading = false;
    bool fLoadingStarted = false;
    QString fResult;
    bool fIsError = false;
    QString fLoadErrorText; // the browser's own text for a failed load (no page source then)
    qint32 fSleepTimeout = 0;
    TRequestPacer fPacer;
    // Each load gets a new number, so the source of a load that was given up on cannot land in a
    // later one.
    quint64 fLoadSerial = 0;
};
