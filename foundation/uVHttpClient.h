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
// Asked before each attempt and during the waits of a request (the client's turn, the pacing, the
// transfer); false makes the operation return at once, sending nothing (or dropping what has come
// so far), raising nothing.
using TActiveFunction = std::function<bool()>;
// Takes a client's request lock for a caller that may stop wanting its request meanwhile: with
// aActive, the wait for the lock ends once aActive answers false, so a stopped caller does not wait
// for another caller's slow page, and a caller that no longer wants its request when the lock comes
// gives it back. The lock held, or an empty one then. Without aActive it simply waits.
std::unique_lock<TVCriticalSection> AcquireWhileActive(TVCriticalSection& aLock,
                                                       const TActiveFunction& aActive);

// Called for every redirect the client follows. It may change the target dest, or clear Handled
// so that the redirect is not followed (the redirect answer then ends the request as an error).
using TOnRedirectEvent =
    std::function<void(IVHTTPCLient* Sender, QString& dest, int& NumRedirect, bool& Handled)>;

// The error of a failed page load by the page-fetch clients.
class TUrlGetException : public Exception {
public:
    using Exception::Exception;
};

// An answer body above the client's MaxBodySize; asking again would only repeat it.
class TAnswerTooLargeException : public Exception {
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

// How a text GET that must say whether it read the page ended (IVHTTPCLient::GetText).
enum TGetTextEnd {
    gtRead,     // a whole answer came (its text may be empty)
    gtFailed,   // no answer: refused, timed out, an error status, a broken-off or refused transfer
    gtStopped,  // the caller's active function or the program's end stopped it
    gtTooLarge, // the answer passed the caller's maximum; the transfer ended there
    gtGone,     // the server answered that the page is not there (404 Not Found, 410 Gone)
};

// Whether an HTTP status says the page is not there: a definite answer, unlike a failure, which
// asking again may mend.
inline bool IsPageGoneStatus(long aStatus) {
    return aStatus == 404 || aStatus == 410;
}

class IVHTTPCLient {
public:
    virtual ~IVHTTPCLient() = default;
    virtual void Get(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
                     const TActiveFunction& aActiveFunction) = 0;
    virtual void Get(const QString& aURL, QIODevice& aStream) = 0;
    virtual void Get(const QString& aURL, QString& aStr, const TOnProgressEvent& onProgress,
                     const TActiveFunction& aActiveFunction) = 0;
    // The first Get for a file the user keeps (an installer): when the answer breaks off, the part
    // of it that arrived in the last attempt is written to aStream before the error is raised. Every
    // other operation writes only a whole answer. A client that cannot keep a part gives the Get.
    virtual void Download(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
                          const TActiveFunction& aActiveFunction) {
        Get(aURL, aStream, onProgress, aActiveFunction);
    }
    // The text GET for a caller that must know whether the page was read, and that takes at most
    // aMaxBytes of it (0: only an empty answer). aStr holds the page for gtRead and is empty
    // otherwise. Raises nothing; failures are logged as the other operations log them. This one
    // gives the text Get and drops a text longer than aMaxBytes characters: a client that can end
    // its transfer at the maximum does so.
    virtual TGetTextEnd GetText(const QString& aURL, QString& aStr, qint64 aMaxBytes,
                                const TActiveFunction& aActiveFunction);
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
    // The largest answer body in bytes that a request accepts (0: no limit). A larger one ends the
    // request at once, without a retry.
    qint64 MaxBodySize() const;
    void SetMaxBodySize(qint64 aBytes);
    // On (the default): the active function is also asked while a transfer runs, about ten times a second,
    // so an answer that is no longer wanted (a stopped search, a worker asked to end) stops without
    // waiting for its end. Off: it is asked only before each attempt and while the request waits
    // for its turn and its pacing.
    bool AskActiveDuringTransfer() const;
    void SetAskActiveDuringTransfer(bool aOn);

    void Get(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
             const TActiveFunction& aActiveFunction) override;
    void Get(const QString& aURL, QIODevice& aStream) override;
    void Get(const QString& aURL, QString& aStr, const TOnProgressEvent& onProgress,
             const TActiveFunction& aActiveFunction) override;
    // Ends the transfer past aMaxBytes (or past MaxBodySize when that is smaller), as it comes.
    TGetTextEnd GetText(const QString& aURL, QString& aStr, qint64 aMaxBytes,
                        const TActiveFunction& aActiveFunction) override;
    void Download(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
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
    class TCallbacksScope;

    // A new easy handle on this client's share object.
    TCurlEasy NewSharedHandle();
    void SetUpProxyForRequest();
    // How GetAnswer ended without an error: the answer written, the caller's stop, or a failure
    // on the site whose failures end silently.
    enum TAnswerEnd { aeWritten, aeStopped, aeDropped };
    // The GETs: with aKeepPartial, Download's keeping of a broken-off answer; aMaxBytes (-1: none)
    // bounds this request's answer below MaxBodySize. A failure raises an Exception, an answer past
    // a maximum a TAnswerTooLargeException.
    TAnswerEnd GetAnswer(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
                         const TActiveFunction& aActiveFunction, bool aKeepPartial, qint64 aMaxBytes = -1);
    // Runs one request on the current component, redirects included; raises an Exception with
    // the cause on any failure, HTTP errors included (the cause then holds the status line). When
    // a successful answer breaks off, aPartial (when given) receives what of it had arrived.
    void Perform(const QString& aURL, TRequest& aRequest, QIODevice& aStream, QByteArray* aPartial = nullptr);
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
    bool fAskActiveDuringTransfer = true;
    qint64 fMaxBodySize = 0;
    TLogLevel fFailureLogLevel = llDebug;
    std::shared_ptr<TProxy> fProxyUsedInfo;
};
