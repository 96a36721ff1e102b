#include "uVHttpClient.h"

#include "uCurlTransfer.h"
#include "uRedact.h"
#include "uShutdown.h"
#include "uSiteHosts.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <chrono>

namespace {

const QByteArray kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";
const QByteArray kAcceptLanguage = "en-US,en;q=0.8";

// Header names and values never carry line breaks, so no line can add a header of its own.
QByteArray HeaderText(const QString& aText) {
    QByteArray text = aText.toUtf8();
    text.replace('\r', ' ');
    text.replace('\n', ' ');
    return text.trimmed();
}

// Quotes and line breaks of multipart names are written percent-encoded, as browsers do.
QByteArray MultipartName(const QString& aName) {
    QByteArray name = aName.toUtf8();
    name.replace('"', "%22");
    name.replace('\r', "%0D");
    name.replace('\n', "%0A");
    return name;
}

QByteArray FormEncode(const QString& aText) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray result;
    for (const char c : aText.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '*' || byte == '-' || byte == '.' || byte == '_') {
            result.append(c);
        } else if (byte == ' ') {
            result.append('+');
        } else {
            result.append('%');
            result.append(hex[byte >> 4]);
            result.append(hex[byte & 0x0F]);
        }
    }
    return result;
}

QString SchemeOf(const QString& aURL) {
    return aURL.left(aURL.indexOf(QLatin1Char(':'))).trimmed().toLower();
}

// A redirect target made absolute against the request it answered. Absolute targets are kept
// exactly as they are (a rewritten target reaches the server as written).
QString ResolveTarget(const QString& aBase, const QString& aTarget) {
    static const QRegularExpression hasScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (hasScheme.match(aTarget).hasMatch()) {
        return aTarget;
    }
    return QUrl(aBase).resolved(QUrl(aTarget)).toString(QUrl::FullyEncoded);
}

// An answer with an HTTP error status; its message is the answer's status line.
class THttpStatusError : public Exception {
public:
    THttpStatusError(const QString& aStatusLine, long aStatus)
        : Exception(aStatusLine)
        , fStatus(aStatus) {}
    long Status() const { return fStatus; }

private:
    long fStatus;
};

// The site whose failed GETs end silently, on its domain and every host under it: its requests go to
// city hosts ("newyork." + the domain). A domain with a port ("localhost:8080") is matched with the
// URL's port.
bool IsOnSilentSite(const QString& aURL) {
    const QString domain = SiteDomain(ssBackpage).toLower();
    if (domain.isEmpty()) {
        return false;
    }
    const QUrl url(aURL);
    QString host = url.host().toLower();
    if (domain.contains(QLatin1Char(':')) && url.port() != -1) {
        host += QLatin1Char(':') + QString::number(url.port());
    }
    return !host.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}

struct TMimeDeleter {
    void operator()(curl_mime* aMime) const { curl_mime_free(aMime); }
};
using TMime = std::unique_ptr<curl_mime, TMimeDeleter>;

} // namespace

// One connection component: its cookie jar, user agent and proxy, and the easy handle they live on.
// A component starts from a fresh handle or from the previous one reset with its cookies emptied, so
// nothing of an earlier attempt, cookies included, leaks into it; the client's share object hands
// open connections, DNS answers and TLS sessions from one handle to the next.
struct TVHttpClient::TComponent {
    TCurlEasy Handle;
    bool CookieEngine = false; // the handle's cookie engine was ever switched on
    QString UserAgent;
    bool Cookies = false;
    std::optional<TProxyRoute> Proxy;
};

struct TVHttpClient::TRequest {
    enum TKind { rkGet, rkForm, rkMultipart, rkRawBody };
    TKind Kind = rkGet;
    QByteArray Body;        // form and raw bodies
    QByteArray ContentType; // raw bodies
    const TMultiPartFormDataStream* Multipart = nullptr;
    qint64 MaxBody = -1; // this request's own limit on the answer's body; -1: none
};

// What one exchange on the wire gave back; filled by libcurl's callbacks.
struct TVHttpClient::TTransfer {
    TVHttpClient* Client = nullptr;
    QByteArray Body;
    QByteArray StatusLine;
    QByteArray Location;
    long Status = 0;
    curl_off_t LastReported = -1;
    qint64 MaxBody = -1; // the limit of this exchange's body; -1: none
    QString CallbackError;
    bool TooLarge = false;
    bool Stopped = false; // the caller's active function ended the transfer
};

namespace {
// Ends an operation whose caller no longer wants it: no error, no retry.
struct TRequestStopped {};
} // namespace

// The caller's progress event and active function for the length of one operation.
class TVHttpClient::TCallbacksScope {
public:
    TCallbacksScope(TVHttpClient& aClient, const TOnProgressEvent& aOnProgress,
                    const TActiveFunction& aActiveFunction)
        : fClient(aClient) {
        fClient.fOnProgress = aOnProgress;
        if (fClient.fAskActiveDuringTransfer) {
            fClient.fActiveFunction = aActiveFunction;
        }
    }
    ~TCallbacksScope() {
        fClient.fOnProgress = nullptr;
        fClient.fActiveFunction = nullptr;
    }
    TCallbacksScope(const TCallbacksScope&) = delete;
    TCallbacksScope& operator=(const TCallbacksScope&) = delete;

private:
    TVHttpClient& fClient;
};

// ---------------------------------------------------------------------------------------------
// Multipart form

TMultiPartFormDataStream::TMultiPartFormDataStream() {
    fBoundary =
        "--------" + QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
}

void TMultiPartFormDataStream::AddFormField(const QString& aName, const QString& aValue,
                                            const QString& aContentType) {
    fParts.push_back({aName, QString(), aContentType, aValue.toUtf8()});
}

void TMultiPartFormDataStream::AddFile(const QString& aName, const QString& aFileName,
                                       const QByteArray& aData, const QString& aContentType) {
    fParts.push_back({aName, aFileName.isEmpty() ? QStringLiteral("file") : aFileName, aContentType, aData});
}

void TMultiPartFormDataStream::AddFile(const QString& aName, const QString& aFilePath,
                                       const QString& aContentType) {
    QFile file(aFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(QStringLiteral("Could not read the file ") + aFilePath + QStringLiteral(": ") +
                        file.errorString());
    }
    AddFile(aName, QFileInfo(aFilePath).fileName(), file.readAll(), aContentType);
}

QString TMultiPartFormDataStream::RequestContentType() const {
    return QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(fBoundary);
}

QByteArray TMultiPartFormDataStream::ToBytes() const {
    QByteArray body;
    for (const TPart& part : fParts) {
        body +=
            "--" + fBoundary + "\r\nContent-Disposition: form-data; name=\"" + MultipartName(part.Name) + '"';
        if (!part.FileName.isEmpty()) {
            body += "; filename=\"" + MultipartName(part.FileName) + '"';
        }
        body += "\r\n";
        if (!part.ContentType.isEmpty()) {
            body += "Content-Type: " + HeaderText(part.ContentType) + "\r\n";
        }
        body += "\r\n" + part.Data + "\r\n";
    }
    body += "--" + fBoundary + "--\r\n";
    return body;
}

// ---------------------------------------------------------------------------------------------
// Free helpers

namespace {

// The limit of one exchange's body: the client's (0: none) and the request's own (-1: none), the
// smaller when both are set; -1 when neither is.
qint64 BodyLimit(qint64 aClientLimit, qint64 aRequestLimit) {
    if (aClientLimit > 0 && aRequestLimit >= 0) {
        return std::min(aClientLimit, aRequestLimit);
    }
    return aClientLimit > 0 ? aClientLimit : aRequestLimit;
}

// A wait's stop for a caller with an active function: once it no longer wants its request.
std::function<bool()> StopOf(const TActiveFunction& aActive) {
    if (!aActive) {
        return {};
    }
    return [&aActive] { return !aActive(); };
}

} // namespace

TGetTextEnd IVHTTPCLient::GetText(const QString& aURL, QString& aStr, qint64 aMaxBytes,
                                  const TActiveFunction& aActiveFunction) {
    aStr.clear();
    // The text Get ends a stopped request without an error: whether the caller's function stopped
    // it is noted on the way.
    bool stopped = false;
    TActiveFunction watched;
    if (aActiveFunction) {
        watched = [&stopped, &aActiveFunction] {
            const bool goesOn = aActiveFunction();
            stopped = stopped || !goesOn;
            return goesOn;
        };
    }
    QString text;
    try {
        Get(aURL, text, nullptr, watched);
    } catch (...) {
        return IsApplicationTerminating() ? gtStopped : gtFailed;
    }
    if (stopped || IsApplicationTerminating()) {
        return gtStopped;
    }
    // Each character of the text took at least one byte of the answer.
    if (text.size() > std::max<qint64>(0, aMaxBytes)) {
        return gtTooLarge;
    }
    aStr = text;
    return gtRead;
}

std::unique_lock<TVCriticalSection> AcquireWhileActive(TVCriticalSection& aLock,
                                                       const TActiveFunction& aActive) {
    if (!aActive) {
        return std::unique_lock(aLock);
    }
    while (!aLock.TryAcquireFor(std::chrono::milliseconds(100))) {
        if (!aActive()) {
            return {};
        }
    }
    std::unique_lock held(aLock, std::adopt_lock);
    if (!aActive()) {
        return {};
    }
    return held;
}

const QStringList& UserAgents() {
    static const QStringList agents = {
        QStringLiteral(
            "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/41.0.2228.0 "
            "Safari/537.36"),
        QStringLiteral(
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_1) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/41.0.2227.1 Safari/537.36"),
        QStringLiteral(
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_3) AppleWebKit/537.75.14 (KHTML, like Gecko) "
            "Version/7.0.3 Safari/7046A194A"),
        QStringLiteral("Mozilla/5.0 (iPad; CPU OS 6_0 like Mac OS X) AppleWebKit/536.26 (KHTML, like Gecko) "
                       "Version/6.0 Mobile/10A5355d Safari/8536.25"),
        QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; AS; rv:11.0) like Gecko"),
        QStringLiteral("Mozilla/5.0 (compatible, MSIE 11, Windows NT 6.2; Trident/7.0;  rv:11.0) like Gecko"),
        QStringLiteral("Mozilla/5.0 (Windows NT 6.1; rv:36.0) Gecko/20100101 Firefox/36.0"),
        QStringLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10; rv:33.0) Gecko/20100101 Firefox/33.0"),
    };
    return agents;
}

QString RandomUserAgent() {
    // The global generator is thread-safe and seeded once from the system, never from the clock.
    const QStringList& agents = UserAgents();
    return agents.at(static_cast<qsizetype>(QRandomGenerator::global()->bounded(agents.size())));
}

QByteArray EncodeFormParams(const QStringList& aParams) {
    QByteArray result;
    for (const QString& line : aParams) {
        if (!result.isEmpty()) {
            result.append('&');
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            result.append(FormEncode(line));
        } else {
            result.append(FormEncode(line.left(eq)) + '=' + FormEncode(line.mid(eq + 1)));
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// libcurl callbacks

size_t TVHttpClient::OnHeader(char* aBuffer, size_t aSize, size_t aCount, void* aUser) {
    auto& transfer = *static_cast<TTransfer*>(aUser);
    const size_t size = aSize * aCount;
    const QByteArray line = QByteArray(aBuffer, static_cast<qsizetype>(size)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer begins (after an interim one): only the last one counts.
        transfer.StatusLine = line;
        transfer.Location.clear();
        transfer.Body.clear();
    } else if (line.size() > 9 && qstrnicmp(line.constData(), "location:", 9) == 0) {
        transfer.Location = line.mid(9).trimmed();
    }
    return size;
}

size_t TVHttpClient::OnWrite(char* aBuffer, size_t aSize, size_t aCount, void* aUser) {
    auto& transfer = *static_cast<TTransfer*>(aUser);
    const size_t size = aSize * aCount;
    const qint64 limit = transfer.MaxBody;
    if (limit >= 0 && transfer.Body.size() + static_cast<qint64>(size) > limit) {
        // Answers without a length are cut here; libcurl refuses announced ones before they start.
        transfer.TooLarge = true;
        return 0;
    }
    transfer.Body.append(aBuffer, static_cast<qsizetype>(size));
    return size;
}

int TVHttpClient::OnXferInfo(void* aUser, curl_off_t aDlTotal, curl_off_t aDlNow, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<TTransfer*>(aUser);
    if (IsApplicationTerminating()) {
        transfer.CallbackError = QStringLiteral("The program is shutting down");
        return 1;
    }
    // Asked about once a second even while no data comes, so a stopped search does not wait for a
    // slow page to end.
    const TActiveFunction& active = transfer.Client->fActiveFunction;
    if (active) {
        try {
            if (!active()) {
                transfer.Stopped = true;
                return 1;
            }
        } catch (...) {
            transfer.CallbackError = CurrentExceptionMessage();
            return 1;
        }
    }
    const TOnProgressEvent& onProgress = transfer.Client->fOnProgress;
    if (onProgress && aDlTotal > 0 && aDlNow != transfer.LastReported) {
        transfer.LastReported = aDlNow;
        try {
            onProgress(transfer.Client, static_cast<double>(aDlNow) / static_cast<double>(aDlTotal));
        } catch (...) {
            transfer.CallbackError = CurrentExceptionMessage();
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The client

TVHttpClient::TVHttpClient(std::shared_ptr<IProxyProvider> aProxyProvider, bool aDeflate, bool aAllowCookies,
                           int aRetries, int aReadTimeout)
    : fCriticalSection(QStringLiteral("TVHttpClient CS"))
    , fAllowCookies(aAllowCookies)
    , fDeflate(aDeflate)
    , fReadTimeout(aReadTimeout)
    , fProxyProvider(std::move(aProxyProvider))
    , fRetries(aRetries) {
    InitHttpClient();
}

TVHttpClient::~TVHttpClient() = default;

void TVHttpClient::InitHttpClient() {
    const TVLock lock(fCriticalSection);
    auto component = std::make_unique<TComponent>();
    // The previous handle is taken over when it can be made as good as new: curl_easy_reset drops
    // every option (headers, proxy, credentials, authentication state) but keeps the share, and "ALL"
    // empties the cookie jar. Making a handle per attempt cost a fifth of a small page's time. A cookie
    // engine cannot be switched off, so a client that allows no cookies takes a handle that never had one.
    if (fHTTPClient && fHTTPClient->Handle && (fAllowCookies || !fHTTPClient->CookieEngine)) {
        component->Handle = std::move(fHTTPClient->Handle);
        component->CookieEngine = fHTTPClient->CookieEngine;
        curl_easy_reset(component->Handle.get());
        if (component->CookieEngine) {
            curl_easy_setopt(component->Handle.get(), CURLOPT_COOKIELIST, "ALL");
        }
    } else {
        // The previous component goes first; its connections stay in the share for the new one.
        fHTTPClient.reset();
        component->Handle = NewSharedHandle();
    }
    component->UserAgent = RandomUserAgent();
    component->Cookies = fAllowCookies;
    fHTTPClient = std::move(component);
}

TCurlEasy TVHttpClient::NewSharedHandle() {
    TCurlEasy handle = NewCurlEasy();
    curl_easy_setopt(handle.get(), CURLOPT_SHARE, fShare.get());
    return handle;
}

bool TVHttpClient::AllowCookies() const {
    const TVLock lock(fCriticalSection);
    return fAllowCookies;
}

void TVHttpClient::SetAllowCookies(bool aAllowCookies) {
    const TVLock lock(fCriticalSection);
    fAllowCookies = aAllowCookies;
    if (!aAllowCookies && fHTTPClient->CookieEngine) {
        // libcurl keeps a cookie engine for the life of its handle: a new handle drops it.
        fHTTPClient->Handle = NewSharedHandle();
        fHTTPClient->CookieEngine = false;
    }
    fHTTPClient->Cookies = aAllowCookies;
}

int TVHttpClient::Retries() const {
    const TVLock lock(fCriticalSection);
    return fRetries;
}

void TVHttpClient::SetRetries(int aRetries) {
    const TVLock lock(fCriticalSection);
    fRetries = aRetries;
}

int TVHttpClient::SleepTimeout() const {
    const TVLock lock(fCriticalSection);
    return fSleepTimeout;
}

void TVHttpClient::SetSleepTimeout(int aSleepTimeout) {
    const TVLock lock(fCriticalSection);
    fSleepTimeout = aSleepTimeout;
}

QStringList TVHttpClient::AdditionalHeaders() const {
    const TVLock lock(fCriticalSection);
    return fAdditionalHeaders;
}

void TVHttpClient::SetAdditionalHeaders(const QStringList& aNameValueLines) {
    const TVLock lock(fCriticalSection);
    fAdditionalHeaders = aNameValueLines;
}

TOnRedirectEvent TVHttpClient::OnRedirect() const {
    const TVLock lock(fCriticalSection);
    return fOnRedirect;
}

void TVHttpClient::SetOnRedirect(TOnRedirectEvent aOnRedirect) {
    const TVLock lock(fCriticalSection);
    fOnRedirect = std::move(aOnRedirect);
}

TLogLevel TVHttpClient::FailureLogLevel() const {
    const TVLock lock(fCriticalSection);
    return fFailureLogLevel;
}

void TVHttpClient::SetFailureLogLevel(TLogLevel aLevel) {
    const TVLock lock(fCriticalSection);
    fFailureLogLevel = aLevel;
}

QString TVHttpClient::UserAgent() const {
    const TVLock lock(fCriticalSection);
    return fHTTPClient->UserAgent;
}

qint64 TVHttpClient::MaxBodySize() const {
    const TVLock lock(fCriticalSection);
    return fMaxBodySize;
}

void TVHttpClient::SetMaxBodySize(qint64 aBytes) {
    const TVLock lock(fCriticalSection);
    fMaxBodySize = std::max<qint64>(0, aBytes);
}

bool TVHttpClient::AskActiveDuringTransfer() const {
    const TVLock lock(fCriticalSection);
    return fAskActiveDuringTransfer;
}

void TVHttpClient::SetAskActiveDuringTransfer(bool aOn) {
    const TVLock lock(fCriticalSection);
    fAskActiveDuringTransfer = aOn;
}

void TVHttpClient::SetProxy(const TProxyRoute& aRoute) {
    const TVLock lock(fCriticalSection);
    fHTTPClient->Proxy = aRoute;
}

void TVHttpClient::ClearProxy() {
    const TVLock lock(fCriticalSection);
    fHTTPClient->Proxy.reset();
}

void TVHttpClient::SetUpProxyForRequest() {
    // A provider that finds no proxy leaves the component as it is, so it starts direct: a
    // request never goes through a proxy that the provider no longer hands out.
    fProxyUsedInfo.reset();
    fHTTPClient->Proxy.reset();
    if (fProxyProvider) {
        fProxyUsedInfo = fProxyProvider->SetupProxy(static_cast<IHttpProxyTarget&>(*this));
    }
}

void TVHttpClient::BuildHeaders(TCurlHeaders& aHeaders, const QByteArray& aContentType) const {
    // The fixed headers first; an additional header of the same name takes the fixed one's place,
    // additional headers of one name are joined with "; " in the order given.
    QList<QPair<QByteArray, QByteArray>> headers = {
        {"Connection", "keep-alive"},
        {"Accept", kAccept},
        {"Accept-Language", kAcceptLanguage},
        {"User-Agent", HeaderText(fHTTPClient->UserAgent)},
    };
    QList<QByteArray> joined; // names that an additional header has set already
    for (const QString& line : fAdditionalHeaders) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QByteArray name = HeaderText(eq < 0 ? line : line.left(eq));
        const QByteArray value = eq < 0 ? QByteArray() : HeaderText(line.mid(eq + 1));
        if (name.isEmpty()) {
            continue;
        }
        auto found = std::find_if(headers.begin(), headers.end(), [&](const auto& header) {
            return qstricmp(header.first.constData(), name.constData()) == 0;
        });
        const bool seen = std::any_of(joined.cbegin(), joined.cend(), [&](const QByteArray& joinedName) {
            return qstricmp(joinedName.constData(), name.constData()) == 0;
        });
        if (found == headers.end()) {
            headers.append({name, value});
            joined.append(name);
        } else if (seen && !found->second.isEmpty()) {
            found->second += "; " + value;
        } else {
            found->second = value;
            joined.append(name);
        }
    }
    for (const auto& [name, value] : headers) {
        aHeaders.Append(value.isEmpty() ? name + ";" : name + ": " + value);
    }
    // Bodies go at once, without waiting for "100 Continue".
    aHeaders.Append("Expect:");
    if (!aContentType.isEmpty()) {
        aHeaders.Append("Content-Type: " + aContentType);
    }
}

void TVHttpClient::ApplyProxy(CURL* aHandle) const {
    const std::optional<TProxyRoute>& route = fHTTPClient->Proxy;
    if (!route) {
        curl_easy_setopt(aHandle, CURLOPT_PROXY, "");
        return;
    }
    QString host = route->Host.trimmed();
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))) {
        host = QLatin1Char('[') + host + QLatin1Char(']');
    }
    const char* scheme = "http";
    bool withCredentials = route->AuthEnabled || !route->Username.isEmpty();
    switch (route->Type) {
    case ptSocks4:
        scheme = "socks4";
        withCredentials = route->AuthEnabled;
        break;
    case ptSocks5:
        // Host names are resolved by the proxy, so no name lookup leaves this machine.
        scheme = "socks5h";
        withCredentials = route->AuthEnabled;
        break;
    case ptHttp:
        curl_easy_setopt(aHandle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        break;
    }
    const QByteArray url = QByteArray(scheme) + "://" + host.toUtf8() + ':' + QByteArray::number(route->Port);
    curl_easy_setopt(aHandle, CURLOPT_PROXY, url.constData());
    if (withCredentials) {
        curl_easy_setopt(aHandle, CURLOPT_PROXYUSERNAME, route->Username.toUtf8().constData());
        curl_easy_setopt(aHandle, CURLOPT_PROXYPASSWORD, route->Password.toUtf8().constData());
    }
    curl_easy_setopt(aHandle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

void TVHttpClient::PerformHop(const QByteArray& aURL, const TRequest& aRequest, TTransfer& aTransfer) {
    CURL* handle = fHTTPClient->Handle.get();
    // Every hop starts from the defaults; the handle keeps its connections and its cookie jar.
    curl_easy_reset(handle);
    ApplyCurlBaseOptions(handle);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_URL, aURL.constData());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &TVHttpClient::OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &aTransfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &TVHttpClient::OnWrite);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &aTransfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &TVHttpClient::OnXferInfo);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &aTransfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (fReadTimeout > 0) {
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(fReadTimeout));
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(std::max(1, (fReadTimeout + 999) / 1000)));
    }
    if (fDeflate) {
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    }
    aTransfer.MaxBody = BodyLimit(fMaxBodySize, aRequest.MaxBody);
    if (aTransfer.MaxBody > 0) {
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(aTransfer.MaxBody));
    }
    // The cookie engine lives as long as the handle, through curl_easy_reset, so it is switched on once.
    // It is switched on by an empty cookie line rather than by an empty cookie-file name: libcurl keeps
    // the file name list among the options, and every reset then loses it (17 bytes each time).
    if (fHTTPClient->Cookies && !fHTTPClient->CookieEngine) {
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, "Set-Cookie:");
        fHTTPClient->CookieEngine = true;
    }
    ApplyProxy(handle);

    TCurlHeaders headers;
    TMime mime;
    QByteArray contentType;
    switch (aRequest.Kind) {
    case TRequest::rkGet:
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        break;
    case TRequest::rkForm:
        contentType = "application/x-www-form-urlencoded";
        [[fallthrough]];
    case TRequest::rkRawBody:
        if (aRequest.Kind == TRequest::rkRawBody) {
            contentType = aRequest.ContentType;
        }
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(aRequest.Body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, aRequest.Body.constData());
        break;
    case TRequest::rkMultipart: {
        mime.reset(curl_mime_init(handle));
        for (const auto& part : aRequest.Multipart->Parts()) {
            curl_mimepart* mimePart = curl_mime_addpart(mime.get());
            curl_mime_name(mimePart, MultipartName(part.Name).constData());
            curl_mime_data(mimePart, part.Data.constData(), static_cast<size_t>(part.Data.size()));
            if (!part.FileName.isEmpty()) {
                curl_mime_filename(mimePart, MultipartName(part.FileName).constData());
            }
            if (!part.ContentType.isEmpty()) {
                curl_mime_type(mimePart, HeaderText(part.ContentType).constData());
            }
        }
        curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
        break;
    }
    }
    BuildHeaders(headers, contentType);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = PerformTransfer(handle);
    const QString error = CurlErrorText(code, errorBuffer);
    // Nothing of this hop may outlive it inside the handle.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, nullptr);
    if (aTransfer.Stopped) {
        throw TRequestStopped();
    }
    if (aTransfer.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        throw TAnswerTooLargeException(
            QStringLiteral("The answer is larger than %1 bytes").arg(aTransfer.MaxBody));
    }
    // Also for a transfer that broke off: its status tells whether what came was an answer's body.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &aTransfer.Status);
    if (code != CURLE_OK) {
        throw Exception(aTransfer.CallbackError.isEmpty() ? error : aTransfer.CallbackError);
    }
}

void TVHttpClient::Perform(const QString& aURL, TRequest& aRequest, QIODevice& aStream,
                           QByteArray* aPartial) {
    if (!IsHttpOrHttpsUrl(aURL)) {
        throw Exception(QStringLiteral("Only http and https addresses are fetched"));
    }
    QString target = aURL;
    int numRedirect = 0;
    for (;;) {
        TTransfer transfer;
        transfer.Client = this;
        try {
            PerformHop(EncodeUrlForCurl(target), aRequest, transfer);
        } catch (const Exception&) {
            if (aPartial != nullptr && transfer.Status >= 200 && transfer.Status < 300) {
                *aPartial = transfer.Body;
            }
            throw;
        }
        const long status = transfer.Status;
        const QString statusLine = transfer.StatusLine.isEmpty()
                                       ? QStringLiteral("HTTP error ") + QString::number(status)
                                       : QString::fromUtf8(transfer.StatusLine);
        if (status >= 200 && status < 300) {
            // Only a whole answer reaches the caller's stream, never a part of a failed attempt.
            if (aStream.write(transfer.Body) != transfer.Body.size()) {
                throw Exception(QStringLiteral("Could not store the answer: ") + aStream.errorString());
            }
            return;
        }
        if (status < 300 || status >= 400 || transfer.Location.isEmpty()) {
            throw THttpStatusError(statusLine, status);
        }
        QString dest = QString::fromUtf8(transfer.Location);
        if (dest.startsWith(QLatin1String("//"))) {
            dest = SchemeOf(target) + QLatin1Char(':') + dest;
        }
        ++numRedirect;
        bool handled = true;
        if (fOnRedirect) {
            fOnRedirect(this, dest, numRedirect, handled);
        }
        if (!handled) {
            throw THttpStatusError(statusLine, status);
        }
        if (numRedirect > kMaxRedirects) {
            throw Exception(QStringLiteral("Too many redirects: more than ") +
                            QString::number(kMaxRedirects));
        }
        dest = ResolveTarget(target, dest);
        if (!IsHttpOrHttpsUrl(dest)) {
            throw Exception(QStringLiteral("Redirect refused: only http and https addresses are fetched"));
        }
        // As browsers do: a POST answered by 301, 302 or 303 goes on as a GET without its body.
        if (aRequest.Kind != TRequest::rkGet && (status == 301 || status == 302 || status == 303)) {
            aRequest.Kind = TRequest::rkGet;
            aRequest.Body.clear();
        }
        target = dest;
    }
}

QString TVHttpClient::FailureMessage(const QString& aVerb, const QString& aURL, const QString& aCause) const {
    QString message = QStringLiteral("Could not ") + aVerb + QStringLiteral(" URL: ") + aURL;
    if (fHTTPClient->Proxy) {
        message +=
            QStringLiteral("\r\n\r\nThe following proxy server was used - ") + fHTTPClient->Proxy->ToString();
    }
    message += QStringLiteral("\r\n\r\nError returned: ") + aCause;
    return RedactSecrets(message);
}

void TVHttpClient::Get(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
                       const TActiveFunction& aActiveFunction) {
    GetAnswer(aURL, aStream, onProgress, aActiveFunction, false);
}

void TVHttpClient::Download(const QString& aURL, QIODevice& aStream, const TOnProgressEvent& onProgress,
                            const TActiveFunction& aActiveFunction) {
    GetAnswer(aURL, aStream, onProgress, aActiveFunction, true);
}

TVHttpClient::TAnswerEnd TVHttpClient::GetAnswer(const QString& aURL, QIODevice& aStream,
                                                 const TOnProgressEvent& onProgress,
                                                 const TActiveFunction& aActiveFunction, bool aKeepPartial,
                                                 qint64 aMaxBytes) {
    int attempt = 0;
    for (;;) {
        // Only the last attempt's part is kept: an earlier one would be repeated by the next.
        QByteArray partial;
        std::unique_lock lock = AcquireWhileActive(fCriticalSection, aActiveFunction);
        if (!lock) {
            return aeStopped;
        }
        // Every attempt starts with a fresh component: a new user agent and an empty cookie jar.
        InitHttpClient();
        bool tooLarge = false;
        try {
            SetUpProxyForRequest();
            if (!fPacer.Pace(fSleepTimeout, StopOf(aActiveFunction))) {
                return aeStopped;
            }
            const TCallbacksScope callbacks(*this, onProgress, aActiveFunction);
            TRequest request;
            request.MaxBody = aMaxBytes;
            Perform(aURL, request, aStream, aKeepPartial ? &partial : nullptr);
            return aeWritten;
        } catch (const TRequestStopped&) {
            InitHttpClient();
            return aeStopped;
        } catch (const Exception& e) {
            tooLarge = dynamic_cast<const TAnswerTooLargeException*>(&e) != nullptr;
            if (IsOnSilentSite(aURL)) {
                return aeDropped;
            }
            // Only the answers "not found" and "gone" end the retries at once, never a "404"
            // elsewhere in the text (a port such as 40404 in a connection error); nor does asking
            // again help an answer above the size limit.
            const auto* statusError = dynamic_cast<const THttpStatusError*>(&e);
            const long status = statusError != nullptr ? statusError->Status() : 0;
            const bool final = IsPageGoneStatus(status) || tooLarge;
            attempt = final ? fRetries + 1 : attempt + 1;
            if (fRetries > attempt && !IsApplicationTerminating()) {
                InitHttpClient();
                lock.unlock();
                SleepInterruptible(std::chrono::milliseconds(50));
                continue;
            }
            const QString message = FailureMessage(QStringLiteral("GET"), aURL, e.Message());
            Logger().Log(fFailureLogLevel, message);
            InitHttpClient();
            if (!partial.isEmpty()) {
                aStream.write(partial);
            }
            if (tooLarge) {
                throw TAnswerTooLargeException(message);
            }
            if (status != 0) {
                // The text GET tells a page that is not there from a failure.
                throw THttpStatusError(message, status);
            }
            throw Exception(message);
        }
    }
}

void TVHttpClient::Get(const QString& aURL, QIODevice& aStream) {
    Get(aURL, aStream, nullptr, nullptr);
}

void TVHttpClient::Get(const QString& aURL, QString& aStr, const TOnProgressEvent& onProgress,
                       const TActiveFunction& aActiveFunction) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Get(aURL, buffer, onProgress, aActiveFunction);
    aStr = QString::fromUtf8(buffer.data());
}

TGetTextEnd TVHttpClient::GetText(const QString& aURL, QString& aStr, qint64 aMaxBytes,
                                  const TActiveFunction& aActiveFunction) {
    aStr.clear();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
        switch (GetAnswer(aURL, buffer, nullptr, aActiveFunction, false, std::max<qint64>(0, aMaxBytes))) {
        case aeWritten:
            break;
        case aeStopped:
            return gtStopped;
        case aeDropped:
            return gtFailed;
        }
    } catch (const TAnswerTooLargeException&) {
        return gtTooLarge;
    } catch (const THttpStatusError& e) {
        return IsPageGoneStatus(e.Status()) ? gtGone : gtFailed;
    } catch (const Exception&) {
        // A program that is ending makes its transfers fail; for the caller that is a stop.
        return IsApplicationTerminating() ? gtStopped : gtFailed;
    }
    aStr = QString::fromUtf8(buffer.data());
    return gtRead;
}

void TVHttpClient::Post(const QString& aURL, const TMultiPartFormDataStream& aParams,
                        const QString& aContentType, QIODevice& aStream, const TOnProgressEvent& onProgress,
                        const TActiveFunction& aActiveFunction) {
    const std::unique_lock lock = AcquireWhileActive(fCriticalSection, aActiveFunction);
    if (!lock) {
        return;
    }
    try {
        SetUpProxyForRequest();
        if (!fPacer.Pace(fSleepTimeout, StopOf(aActiveFunction))) {
            return;
        }
        const TCallbacksScope callbacks(*this, onProgress, aActiveFunction);
        TRequest request;
        if (aContentType.isEmpty()) {
            request.Kind = TRequest::rkMultipart;
            request.Multipart = &aParams;
        } else {
            request.Kind = TRequest::rkRawBody;
            request.ContentType = HeaderText(aContentType);
            request.Body = aParams.ToBytes();
        }
        Perform(aURL, request, aStream);
    } catch (const TRequestStopped&) {
        InitHttpClient();
    } catch (const Exception& e) {
        const QString message = FailureMessage(QStringLiteral("POST"), aURL, e.Message());
        Logger().Log(fFailureLogLevel, message);
        throw Exception(message);
    }
}

void TVHttpClient::Post(const QString& aURL, const QStringList& aParams, QIODevice& aStream,
                        const TOnProgressEvent& onProgress, const TActiveFunction& aActiveFunction) {
    int attempt = 0;
    for (;;) {
        std::unique_lock lock = AcquireWhileActive(fCriticalSection, aActiveFunction);
        if (!lock) {
            return;
        }
        // A POST goes out on the component of the previous request, with its cookies.
        try {
            SetUpProxyForRequest();
            if (!fPacer.Pace(fSleepTimeout, StopOf(aActiveFunction))) {
                return;
            }
            const TCallbacksScope callbacks(*this, onProgress, aActiveFunction);
            TRequest request;
            request.Kind = TRequest::rkForm;
            request.Body = EncodeFormParams(aParams);
            Perform(aURL, request, aStream);
            return;
        } catch (const TRequestStopped&) {
            InitHttpClient();
            return;
        } catch (const Exception& e) {
            attempt = dynamic_cast<const TAnswerTooLargeException*>(&e) != nullptr ? fRetries : attempt + 1;
            const QString message = FailureMessage(QStringLiteral("POST"), aURL, e.Message());
            InitHttpClient();
            if (fRetries > attempt && !IsApplicationTerminating()) {
                lock.unlock();
                SleepInterruptible(std::chrono::milliseconds(50));
                continue;
            }
            Logger().Log(fFailureLogLevel, message);
            throw Exception(message);
        }
    }
}

void TVHttpClient::Post(const QString& aURL, const QStringList& aParams, QIODevice& aStream) {
    Post(aURL, aParams, aStream, nullptr, nullptr);
}

void TVHttpClient::Post(const QString& aURL, const QStringList& aParams, QString& aStr,
                        const TOnProgressEvent& onProgress, const TActiveFunction& aActiveFunction) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Post(aURL, aParams, buffer, onProgress, aActiveFunction);
    aStr = QString::fromUtf8(buffer.data());
}
