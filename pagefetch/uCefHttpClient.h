// The helper's own HTTP client: loads a URL in the off-screen browser page and returns the page
// source. One load at a time; the caller's thread (the main thread) pumps events while it waits.
#pragma once

#include "uVCriticalSection.h"
#include "uVHttpClient.h"

#include <QObject>
#include <QString>
#include <functional>

class QWebEnginePage;
class QWebEngineLoadingInfo;

class TCefHttpClient : public QObject, public IVHTTPCLient {
    Q_OBJECT
public:
    // aBrowser is not owned and must outlive the client. aStoreCookies keeps the browser's cookies
    // between loads (Tarnwick); otherwise every cookie is deleted before each load.
    TCefHttpClient(QWebEnginePage* aBrowser, quint32 aReadTimeout, bool aStoreCookies = false);
    ~TCefHttpClient() override;

    void Get(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
             const TActiveFunction& aActiveFunction) override;
    void Get(const QString& aURL, QIODevice& aStream) override;
    // The only working operation; onProgress is not used.
    void Get(const QString& aURL, QString& aStr, const TOnProgressEvent& onProgress,
             const TActiveFunction& aActiveFunction) override;
    void Post(const QString& aURL, const TMultiPartFormDataStream& aParams, const QString& aContentType,
              QIODevice& aStream, const TOnProgressEvent& onProgress,
              const TActiveFunction& aActiveFunction) override;
    void Post(const QString& aURL, const QStringList& aParams, QIODevice& aStream,
              const TOnProgressEvent& onProgress, const TActiveFunction& aActiveFunction) override;
    void Post(const QString& aURL, const QStringList& aParams, QIODevice& aStream) override;
    void Post(const QString& aURL, const QStringList& aParams, QString& aStr,
              const TOnProgressEvent& onProgress, const TActiveFunction& aActiveFunction) override;

    qint32 SleepTimeout() const;
    void SetSleepTimeout(qint32 aSleepTimeout);

    // Called just before each load starts, so the owner can reset what it allows once per load.
    std::function<void()> OnBeforeLoad;

private:
    void OnLoadingChanged(const QWebEngineLoadingInfo& aInfo);
    static void PumpMessages();
    [[noreturn]] static void NotImplemented();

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
    qint64 fLastRequestAt = 0; // monotonic milliseconds; 0 before the first request
    // Each load gets a new number, so the source of a load that was given up on cannot land in a
    // later one.
    quint64 fLoadSerial = 0;
};
