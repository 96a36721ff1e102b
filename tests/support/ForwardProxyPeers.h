// Peers of the forward-proxy tests and benchmark: a raw HTTP peer that records every request exactly
// as it arrived and answers canned bytes (an origin, or an upstream HTTP proxy), a store file with
// proxies rows, and a client that speaks raw bytes to a port.
#pragma once

#include "uProxyTarget.h"

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP peer on a free loopback port. Each connection serves requests until the client closes or
// the handler asks to close; a request carrying "Expect: 100-continue" is sent "100 Continue" first.
class TRawHttpPeer {
public:
    struct TRequest {
        std::string Head;   // request line and header lines, each with its CR LF, and the empty line
        std::string Body;   // as received (chunks included)
        int Connection = 0; // 1 for the peer's first connection, and so on
        std::string RequestLine() const { return Head.substr(0, Head.find("\r\n")); }
        // The value of the first header of that name (any case); empty when absent.
        std::string Header(const std::string& aName) const;
    };
    struct TReply {
        std::string Bytes;
        bool Close = false;
    };
    using THandler = std::function<TReply(const TRequest& aRequest)>;

    explicit TRawHttpPeer(THandler aHandler);
    ~TRawHttpPeer();
    TRawHttpPeer(const TRawHttpPeer&) = delete;
    TRawHttpPeer& operator=(const TRawHttpPeer&) = delete;

    quint16 Port() const { return fPort; }
    std::vector<TRequest> Requests() const;
    int Connections() const { return fConnections.load(); }

    // "HTTP/1.1 200 OK" with a Content-Length and aBody.
    static TReply Ok(const std::string& aBody);

private:
    void AcceptLoop();
    void Serve(int aSocket, int aConnection);

    THandler fHandler;
    int fListen = -1;
    quint16 fPort = 0;
    std::atomic<bool> fStopping{false};
    std::atomic<int> fConnections{0};
    mutable std::mutex fMutex;
    std::vector<TRequest> fRequests;
    std::vector<int> fOpenSockets;
    std::vector<std::thread> fThreads;
    std::thread fAcceptThread;
};

struct TStoredProxy {
    TProxyTypeEnum Type = ptHttp;
    quint16 Port = 0;
    QString User{};
    QString Password{};
    bool Enabled = true;
};

// Copies the template store the build makes to aFileName and writes aProxies into its proxies
// table (passwords protected as the program stores them). False with aError set on failure.
bool WriteProxiesStore(const QString& aFileName, const std::vector<TStoredProxy>& aProxies, QString& aError);

// Connects to 127.0.0.1:aPort, sends aRequest and returns everything received until the other end
// closes or aTimeoutMs of silence pass; aClosed tells which.
std::string RawExchange(quint16 aPort, const std::string& aRequest, int aTimeoutMs, bool* aClosed = nullptr);
