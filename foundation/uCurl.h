// Small RAII helpers over libcurl for the program's HTTP clients and downloads, and the options
// every transfer must carry: only http and https (redirects too), TLS verified, no proxy taken
// from the environment.
#pragma once

#include <QByteArray>
#include <QString>
#include <curl/curl.h>
#include <memory>
#include <mutex>

// libcurl's global set-up, once per process; every user of a handle calls it first.
void EnsureCurlGlobalInit();

struct TCurlEasyDeleter {
    void operator()(CURL* aHandle) const { curl_easy_cleanup(aHandle); }
};
using TCurlEasy = std::unique_ptr<CURL, TCurlEasyDeleter>;
// A new easy handle, whose connections are close-on-exec; raises an Exception when libcurl cannot
// make one.
TCurlEasy NewCurlEasy();

// A header list for CURLOPT_HTTPHEADER.
class TCurlHeaders {
public:
    TCurlHeaders() = default;
    ~TCurlHeaders() { curl_slist_free_all(fList); }
    TCurlHeaders(const TCurlHeaders&) = delete;
    TCurlHeaders& operator=(const TCurlHeaders&) = delete;
    void Append(const QByteArray& aLine);
    curl_slist* get() const { return fList; }

private:
    curl_slist* fList = nullptr;
};

// A share object that lets the handles of one client reuse each other's connections, DNS answers
// and TLS sessions, while cookies stay with each handle.
class TCurlShare {
public:
    TCurlShare();
    ~TCurlShare();
    TCurlShare(const TCurlShare&) = delete;
    TCurlShare& operator=(const TCurlShare&) = delete;
    CURLSH* get() const { return fShare; }

private:
    static void Lock(CURL*, curl_lock_data aData, curl_lock_access, void* aUser);
    static void Unlock(CURL*, curl_lock_data aData, void* aUser);

    CURLSH* fShare = nullptr;
    std::mutex fMutexes[CURL_LOCK_DATA_LAST];
};

// What every handle of the program carries: the protocols http and https only (on redirects
// too), verified TLS peers and host names, no proxy from the environment (the program routes
// through its own proxy list), no signals (handles run on worker threads), connections that no
// started program inherits (as NewCurlEasy gives them, again after curl_easy_reset).
void ApplyCurlBaseOptions(CURL* aHandle);

// True when aURL's scheme is http or https (any case).
bool IsHttpOrHttpsUrl(const QString& aURL);

// aURL in the form libcurl accepts: blanks, control characters and characters beyond ASCII are
// percent-encoded (the latter as UTF-8); everything else, "%" included, is left as it is.
QByteArray EncodeUrlForCurl(const QString& aURL);

// The text of a failed transfer: libcurl's detailed message when it gave one, else its short one.
QString CurlErrorText(CURLcode aCode, const char* aErrorBuffer);
