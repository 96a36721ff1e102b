// One client connection of the forward proxy, on a thread of its own that frees itself: reads each
// request, answers the control paths, relays the request to the upstream (an HTTP proxy or the
// origin) and the answer back, keeps both connections alive between requests, and tunnels CONNECT.
#pragma once

#include "uForwardProxyHttp.h"
#include "uForwardProxySocket.h"
#include "uThreads.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForwardProxySynapse;

class TTCPHttpThrd : public TvThread, public std::enable_shared_from_this<TTCPHttpThrd> {
    struct TPrivate {};

public:
    // Takes over the accepted socket hsock and the connection place the listener took for it.
    static std::shared_ptr<TTCPHttpThrd> Create(int hsock, TForwardProxySynapse& aOwner);
    TTCPHttpThrd(TPrivate, int hsock, TForwardProxySynapse& aOwner);
    ~TTCPHttpThrd() override;

    // Runs the connection; the thread holds itself until the connection ends.
    void Start() override;

protected:
    void Execute() override;

private:
    // What the request head said about the request.
    struct TRequest {
        TProxyRequestLine Line;
        bool KeepAlive = false;
        bool HasContentLength = false;
        qint64 ContentLength = 0;
        bool Chunked = false;
    };

    // Serves one request; false when the connection is to end.
    bool HandleRequest();
    // Reads the request line and the header lines; false for a malformed request.
    bool ReadRequestHead(TRequest& aRequest);
    void AnswerControl(TControlPath aPath, std::string_view aQuery);
    bool HandleConnect(const TRequest& aRequest, const TProxyTarget& aTarget);
    // Relays a request that is not CONNECT and its answer; false when the connection is to end.
    bool RelayRequest(const TRequest& aRequest, const TProxyTarget& aTarget);
    // Keeps or makes the upstream connection for aTarget; answers the 502 page when it cannot.
    bool EnsureUpstream(const TProxyTarget& aTarget, bool aForceNew);
    // Picks the upstream and connects to it; false when it cannot be reached.
    bool ConnectUpstream(const TProxyTarget& aTarget);
    void Answer502(const TProxyTarget& aTarget);
    // What an answer's head said about its body.
    struct TResponseHead {
        std::string Lines; // status line, header lines and the empty line, as sent to the client
        int Code = 0;
        bool HasContentLength = false;
        qint64 ContentLength = 0;
        bool Chunked = false;
        bool ConnectionClose = false;
    };
    using TBeforeRead = std::function<bool()>;

    // Reads the header lines of the answer whose status line is aStatusLine.
    TResponseHead ReadResponseHead(std::string_view aStatusLine);
    // Relays the request body; false when the upstream gave its final answer before the body was
    // complete (its status line is then in aStatusLine).
    bool RelayRequestBody(const TRequest& aRequest, std::string& aStatusLine);
    // Waits for more of the request body; while it waits, interim answers of the upstream go to the
    // client. False when the upstream's answer is final (its status line then in aStatusLine).
    bool WaitForRequestBody(std::string& aStatusLine);
    // Relays the answer, whose status line may already have been read; false when the connection
    // must end after it.
    bool RelayResponse(const TRequest& aRequest, std::string aStatusLine, bool aBodySent);
    // The body relays count what they pass into LogRec.Length. aBeforeRead, when set, runs before
    // each read from aFrom and stops the relay (false returned) when it answers false.
    bool RelayExact(TProxySocket& aFrom, TProxySocket& aTo, qint64 aLength, const TBeforeRead& aBeforeRead);
    bool RelayChunked(TProxySocket& aFrom, TProxySocket& aTo, const TBeforeRead& aBeforeRead);
    void RelayUntilClose(TProxySocket& aFrom, TProxySocket& aTo);
    void Tunnel();
    TDeadline ReadDeadline() const;

    // Gives the connection's place back when the object goes, after the sockets have closed.
    struct TPlace {
        TForwardProxySynapse& Owner;
        ~TPlace();
    } fPlace;
    TForwardProxySynapse& fOwner;
    TProxySocket csock;
    std::vector<std::string> Headers;
    std::vector<std::string> ProxyHeaders;
    TLogRec LogRec;

    // The upstream connection survives from one request to the next while the target stays.
    TProxySocket fUpstream;
    std::string fUpstreamHost;
    quint16 fUpstreamPort = 0;
    bool fUpstreamViaProxy = false;
    bool fUpstreamFresh = false;
    std::string fUpstreamAuthorization;
    std::unique_ptr<char[]> fRelayBuffer;
};
