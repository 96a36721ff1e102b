/*
 * Wraps libcurl set-up so that every handle the program makes starts from the same rules. Global
 * initialisation runs once, guarded by call_once, before any easy or share handle is made.
 * NewCurlEasy then installs the close-on-exec socket opener. ApplyCurlBaseOptions installs it
 * again, together with the protocol, TLS and proxy options, after each reset. TCurlShare gives
 * libcurl one mutex per kind of shared data through its lock callbacks.
 */
#include "uCurl.h"

#include "uExceptions.h"

#include <sys/socket.h>

namespace {

// libcurl opens its connections without close-on-exec, so every program started meanwhile (the
// desktop's browser, say) would hold the program's live connections to the sites: they are opened
// close-on-exec here instead.
curl_socket_t OpenCloseOnExecSocket(void*, curlsocktype, curl_sockaddr* aAddress) {
    // SOCK_CLOEXEC is set in the same call that creates the socket, so no fork and exec on another
    // thread can come in between. A failed socket call returns -1, which libcurl takes as
    // CURL_SOCKET_BAD.
    return ::socket(aAddress->family, aAddress->socktype | SOCK_CLOEXEC, aAddress->protocol);
}

void OpenSocketsCloseOnExec(CURL* aHandle) {
    curl_easy_setopt(aHandle, CURLOPT_OPENSOCKETFUNCTION, &OpenCloseOnExecSocket);
}

} // namespace

void EnsureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TCurlEasy NewCurlEasy() {
    EnsureCurlGlobalInit();
    TCurlEasy handle(curl_easy_init());
    if (!handle) {
        throw Exception(QStringLiteral("Could not create an HTTP connection handle"));
    }
    OpenSocketsCloseOnExec(handle.get());
    return handle;
}

void TCurlHeaders::Append(const QByteArray& aLine) {
    curl_slist* appended = curl_slist_append(fList, aLine.constData());
    if (appended == nullptr) {
        throw Exception(QStringLiteral("Out of memory while building request headers"));
    }
    // curl_slist_append returns null without touching the old list. fList is therefore replaced
    // only on success, and the destructor can still free it.
    fList = appended;
}

TCurlShare::TCurlShare() {
    EnsureCurlGlobalInit();
    fShare = curl_share_init();
    if (fShare == nullptr) {
        throw Exception(QStringLiteral("Could not create an HTTP connection cache"));
    }
    curl_share_setopt(fShare, CURLSHOPT_LOCKFUNC, &TCurlShare::Lock);
    curl_share_setopt(fShare, CURLSHOPT_UNLOCKFUNC, &TCurlShare::Unlock);
    // this is handed to the lock callbacks as aUser, so the object must stay at one address while
    // the share is in use.
    curl_share_setopt(fShare, CURLSHOPT_USERDATA, this);
    curl_share_setopt(fShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(fShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(fShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

TCurlShare::~TCurlShare() {
    curl_share_cleanup(fShare);
}

void TCurlShare::Lock(CURL*, curl_lock_data aData, curl_lock_access, void* aUser) {
    // The access kind is ignored: shared and exclusive requests both take the same mutex for that
    // kind of data.
    static_cast<TCurlShare*>(aUser)->fMutexes[aData].lock();
}

void TCurlShare::Unlock(CURL*, curl_lock_data aData, void* aUser) {
    static_cast<TCurlShare*>(aUser)->fMutexes[aData].unlock();
}

void ApplyCurlBaseOptions(CURL* aHandle) {
    // Again after a handle's reset.
    OpenSocketsCloseOnExec(aHandle);
    curl_easy_setopt(aHandle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(aHandle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(aHandle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(aHandle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(aHandle, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty proxy string turns proxies off, including any set through environment variables.
    curl_easy_setopt(aHandle, CURLOPT_PROXY, "");
    curl_easy_setopt(aHandle, CURLOPT_NOPROXY, "");
}

bool IsHttpOrHttpsUrl(const QString& aURL) {
    const qsizetype colon = aURL.indexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return false;
    }
    const QString scheme = aURL.left(colon).trimmed().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QByteArray EncodeUrlForCurl(const QString& aURL) {
    const QByteArray utf8 = aURL.trimmed().toUtf8();
    QByteArray result;
    result.reserve(utf8.size());
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: "a b" becomes "a%20b", and "é" (UTF-8 bytes C3 A9) becomes "%C3%A9". Leading
        // and trailing blanks were trimmed earlier, so they are not encoded.
        if (byte <= 0x20 || byte >= 0x7F) {
            result.append('%');
            result.append(hex[byte >> 4]);
            result.append(hex[byte & 0x0F]);
        } else {
            result.append(c);
        }
    }
    return result;
}

QString CurlErrorText(CURLcode aCode, const char* aErrorBuffer) {
    if (aErrorBuffer != nullptr && aErrorBuffer[0] != '\0') {
        return QString::fromUtf8(aErrorBuffer).trimmed();
    }
    return QString::fromUtf8(curl_easy_strerror(aCode));
}
