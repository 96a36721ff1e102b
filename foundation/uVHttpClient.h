// The interface that every page load of the program goes through, and its direct implementation
// over libcurl: one request at a time per client, pacing between requests, retried GETs, random
// browser user agents, compressed answers, cookies that live as long as one connection component,
// a proxy from the provider on every request, and redirects followed in the client's own loop so
// that the owner can rewrite their targets.
#pragma once

#include "uCurl.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uProxyTarget.h"
#include "uRequestPacer.h"
#include "uVCriticalSection.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IVHTTPCLient;

// The fraction of the body transferred so far, 0 to 1.
using TOnProgressEvent = std::function<void(IVHTTPCLient* Sender, double aProgress)>;
// Asked before each attempt; false makes the operation return at once, sending nothing, raising nothing.
using TActiveFunction = std::function<bool()>;
// Called for every redirect the client follows. It may change the target dest, or clear Handled
// so that the redirect is not followed (the redirect answer then ends the request as an error).
using TOnRedirectEvent =
    std::function<void(IVHTTPCLient* Sender, QString& dest, int& NumRedirect, bool& Handled)>;

// The error of a failed page load by the page-fetch clients.
class TUrlGetException : public Exception {
public:
    using Exception::Exception;
};

// A multipart form: text fields and files, in the order added.
class TMultiPartFormDataStream {
public:
    struct TPart {
        QString Name;
        QString FileName; // empty for a text field
        QString ContentType;
        QByteArray Data;
    };

    TMultiPartFormDataStream();

    void AddFormField(const QString& aName, const QString& aValue, const QString& aContentType = {});
    void AddFile(const QString& aName, const QString& aFileName, const QByteArray& aData,
                 const QString& aContentType = QStringLiteral("application/octet-stream"));
    // Reads the file now; raises an Exception when it cannot be read.
    void AddFile(const QString& aName, const QString& aFilePath,
                 const QString& aContentType = QStringLiteral("application/octet-stream"));

    const std::vector<TPart>& Parts() const { return fParts; }
    const QByteArray& Boundary() const { return fBoundary; }
    // "multipart/form-data; boundary=" and the boundary.
    QString RequestContentType() const;
    // The whole body with this stream's own boundary.
    QByteArray ToBytes() const;

private:
    std::vector<TPart> fParts;
    QByteArray fBoundary;
};

class IVHTTPCLient {
public:
    virtual ~IVHTTPCLient() = default;
    virtual void Get(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
                     const TActiveFunction& aActiveFunction) = 0;
    virtual void Get(const QString& aURL, QIODevice& aStream) = 0;
    virtual void Get(const QString& aURL, QString& aStr, const TOnProgressEvent& onProgress,
                     const TActiveFunction& aActiveFunction) = 0;
    virtual void Post(const QString& aURL, const TMultiPartFormDataStream& aParams,
                      const QString& aContentType, QIODevice& aStream, const TOnProgressEvent& onProgress,
                      const TActiveFunction& aActiveFunction) = 0;
    virtual void Post(const QString& aURL, const QStringList& aParams, QIODevice& aStream,
                      const TOnProgressEvent& onProgress, const TActiveFunction& aActiveFunction) = 0;
    virtual void Post(const QString& aURL, const QStringList& aParams, QIODevice& aStream) = 0;
    virtual void Post(const QString& aURL, const QStringList& aParams, QString& aStr,
                      const TOnProgressEvent& onProgress, const TActiveFunction& aActiveFunction) = 0;
};

// One of the eight browser user agents, each with the same chance.
QString RandomUserAgent();
const QStringList& UserAgents();

// The name=value lines of a form as "application/x-www-form-urlencoded" (UTF-8, blank as "+").
QByteArray EncodeFormParams(const QStringList& aParams);

class TVHttpClient : public IVHTTPCLient, public IHttpProxyTarget {
public:
    // Redirects followed in one request at most; one more ends it with an error.
    static constexpr int kMaxRedirects = 15;

    // aRetries: GET attempts in all (0 and 1 both mean one); aReadTimeout: milliseconds without
    // data before a transfer fails, and the longest wait for a connection.
    TVHttpClient(std::shared_ptr<IProxyProvider> aProxyProvider, bool aDeflate, bool aAllowCookies,
                 int aRetries, int aReadTimeout);
    ~TVHttpClient() override;
    TVHttpClient(const TVHttpClient&) = delete;
    TVHttpClient& operator=(const TVHttpClient&) = delete;

    // Replaces the connection component by a new one: a new random user agent and, with cookies
    // on, an empty cookie jar.
    void InitHttpClient();

    bool AllowCookies() const;
    // Applies to the current component at once: off drops its cookies, on gives it an empty jar.
    void SetAllowCookies(bool aAllowCookies);
    int Retries() const;
    void SetRetries(int aRetries);
    // Seconds that at least pass between the starts of two requests of this client.
    int SleepTimeout() const;
    void SetSleepTimeout(int aSleepTimeout);
    // Set by the owner before the client is shared.
    QStringList AdditionalHeaders() const;
    void SetAdditionalHeaders(const QStringList& aNameValueLines);
    TOnRedirectEvent OnRedirect() const;
    void SetOnRedirect(TOnRedirectEvent aOnRedirect);
    TLogLevel FailureLogLevel() const;
    void SetFailureLogLevel(TLogLevel aLevel);
    // The user agent of the current component.
    QString UserAgent() const;

    void Get(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
             const TActiveFunction& aActiveFunction) override;
    void Get(const QString& aURL, QIODevice& aStream) override;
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

    // The proxy provider puts its proxy on the current component through these.
    void SetProxy(const TProxyRoute& aRoute) override;
    void ClearProxy() override;

private:
    struct TComponent;
    struct TRequest;
    struct TTransfer;

    // Clears the progress procedure and the active function when an attempt ends, however it ends;
    // held inside the attempt's lock.
    class TAttemptCallbacks {
    public:
        explicit TAttemptCallbacks(TVHttpClient* aClient)
            : fClient(aClient) {}
        ~TAttemptCallbacks() {
            fClient->fOnProgress = nullptr;
            fClient->fActiveFunction = nullptr;
        }
        TAttemptCallbacks(const TAttemptCallbacks&) = delete;
        TAttemptCallbacks& operator=(const TAttemptCallbacks&) = delete;

    private:
        TVHttpClient* fClient;
    };
    // The callbacks of the attempt that starts now; the transfer reports progress through the one
    // and asks the other whether the request is still wanted.
    [[nodiscard]] TAttemptCallbacks SetAttemptCallbacks(const TOnProgressEvent& aOnProgress,
                                                        const TActiveFunction& aActiveFunction);

    // A new easy handle on this client's share object.
    TCurlEasy NewSharedHandle();
    void SetUpProxyForRequest();
    // Runs one request on the current component, redirects included; raises an Exception with
    // the cause on any failure, HTTP errors included (the cause then holds the status line).
    void Perform(const QString& aURL, TRequest& aRequest, QIODevice& aStream);
    void PerformHop(const QByteArray& aURL, const TRequest& aRequest, TTransfer& aTransfer);
    QString FailureMessage(const QString& aVerb, const QString& aURL, const QString& aCause) const;
    void BuildHeaders(TCurlHeaders& aHeaders, const QByteArray& aContentType) const;
    void ApplyProxy(CURL* aHandle) const;
    static size_t OnHeader(char* aBuffer, size_t aSize, size_t aCount, void* aUser);
    static size_t OnWrite(char* aBuffer, size_t aSize, size_t aCount, void* aUser);
    static int OnXferInfo(void* aUser, curl_off_t aDlTotal, curl_off_t aDlNow, curl_off_t, curl_off_t);

    mutable TVCriticalSection fCriticalSection;
    bool fAllowCookies;
    QStringList fAdditionalHeaders;
    bool fDeflate;
    int fReadTimeout;
    int fSleepTimeout = 0;
    TRequestPacer fPacer;
    TCurlShare fShare; // outlives the components, which hand it their connections
    std::unique_ptr<TComponent> fHTTPClient;
    std::shared_ptr<IProxyProvider> fProxyProvider;
    int fRetries;
    TOnRedirectEvent fOnRedirect;
    TOnProgressEvent fOnProgress;
    TActiveFunction fActiveFunction;
    TLogLevel fFailureLogLevel = llDebug;
    std::shared_ptr<TProxy> fProxyUsedInfo;
};
