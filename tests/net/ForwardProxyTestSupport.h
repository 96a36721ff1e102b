// Shared pieces of the forward-proxy tests: a proxy started on a free port over a store of its own,
// and a libcurl handle standing in for the browser (it keeps its connections between requests).
#pragma once

#include "ForwardProxyPeers.h"
#include "uCurl.h"
#include "uForwardProxy.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

struct TBrowserReply {
    CURLcode Code = CURLE_OK;
    long Status = 0;
    std::string Headers; // every head received, interim ones included
    std::string Body;
    long NewConnections = 0; // connections the transfer had to open
};

class TBrowser {
public:
    explicit TBrowser(quint16 aProxyPort)
        : fHandle(NewCurlEasy()) {
        CURL* handle = fHandle.get();
        const std::string proxy = "http://127.0.0.1:" + std::to_string(aProxyPort);
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 30000L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &TBrowser::Collect);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &TBrowser::Collect);
    }

    // Credentials the browser sends to the proxy itself; they must never travel further.
    void SetProxyCredentials(const char* aUserPassword) {
        curl_easy_setopt(fHandle.get(), CURLOPT_PROXYUSERPWD, aUserPassword);
    }
    void SetCaFile(const QString& aPath) {
        fCaFile = aPath.toStdString();
        curl_easy_setopt(fHandle.get(), CURLOPT_CAINFO, fCaFile.c_str());
    }

    TBrowserReply Get(const std::string& aUrl, const std::vector<std::string>& aHeaders = {}) {
        return Perform("GET", aUrl, nullptr, aHeaders);
    }
    TBrowserReply Post(const std::string& aUrl, const std::string& aBody,
                       const std::vector<std::string>& aHeaders = {}) {
        return Perform("POST", aUrl, &aBody, aHeaders);
    }

    TBrowserReply Perform(const char* aMethod, const std::string& aUrl, const std::string* aBody,
                          const std::vector<std::string>& aHeaders) {
        CURL* handle = fHandle.get();
        TBrowserReply reply;
        TCurlHeaders headers;
        for (const std::string& header : aHeaders) {
            headers.Append(QByteArray::fromStdString(header));
        }
        curl_easy_setopt(handle, CURLOPT_URL, aUrl.c_str());
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, aMethod);
        curl_easy_setopt(handle, CURLOPT_NOBODY, std::string_view(aMethod) == "HEAD" ? 1L : 0L);
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        if (aBody != nullptr) {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, aBody->c_str());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(aBody->size()));
        }
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.Body);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &reply.Headers);
        // Long enough that a proxy holding "100 Continue" back shows as a time-out, not a pass.
        curl_easy_setopt(handle, CURLOPT_EXPECT_100_TIMEOUT_MS, 60000L);
        reply.Code = curl_easy_perform(handle);
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.Status);
        curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &reply.NewConnections);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
        return reply;
    }

private:
    static size_t Collect(char* aData, size_t aSize, size_t aCount, void* aUser) {
        static_cast<std::string*>(aUser)->append(aData, aSize * aCount);
        return aSize * aCount;
    }

    TCurlEasy fHandle;
    std::string fCaFile;
};

inline std::ostream& operator<<(std::ostream& aOut, const TBrowserReply& aReply) {
    return aOut << "curl " << aReply.Code << " status " << aReply.Status << " body \""
                << aReply.Body.substr(0, 200) << '"';
}

inline constexpr char kTestControlToken[] = "test-token-7f3a";

// A proxy on a free loopback port over a store of its own.
class ForwardProxyTestBase : public ::testing::Test {
protected:
    // Writes the store and starts the proxy; tests change fSettings first where they need to.
    void StartProxy(const std::vector<TStoredProxy>& aProxies = {}) {
        QString error;
        ASSERT_TRUE(WriteProxiesStore(StorePath(), aProxies, error)) << error.toStdString();
        fSettings.ProxiesFileName = StorePath();
        fSettings.Port = 0;
        fSettings.ControlToken = QString::fromLatin1(kTestControlToken);
        fProxy = std::make_unique<TForwardProxySynapse>(fSettings);
    }
    QString StorePath() const { return fDir.filePath(QStringLiteral("object_storage.cur")); }
    quint16 ProxyPort() const { return fProxy->Port(); }
    std::string Control(const std::string& aTarget, bool aWithToken = true) {
        const std::string token =
            aWithToken ? std::string("X-Control-Token: ") + kTestControlToken + "\r\n" : "";
        return RawExchange(ProxyPort(), "GET " + aTarget + " HTTP/1.1\r\n" + token + "\r\n", 10000);
    }
    static std::string OriginUrl(const TRawHttpPeer& aOrigin, const std::string& aPath) {
        return "http://127.0.0.1:" + std::to_string(aOrigin.Port()) + aPath;
    }

    QTemporaryDir fDir;
    TForwardProxySettings fSettings;
    std::unique_ptr<TForwardProxySynapse> fProxy;
};
