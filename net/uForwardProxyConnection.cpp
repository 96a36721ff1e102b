/*
 * Serves one accepted client connection of the local forward proxy on its own thread: it reads
 * request heads, answers the control paths, opens CONNECT tunnels and relays plain HTTP requests
 * and their answers over an upstream connection that may be kept between requests. Execute calls
 * HandleRequest until one returns false. RelayRequest gets its upstream through EnsureUpstream and
 * ConnectUpstream, which ask the owning TForwardProxySynapse for a proxy, and then hands the
 * answer to RelayResponse. RelayExact, RelayChunked and RelayUntilClose move bodies, all through
 * the one relay buffer. Every socket wait has a deadline, and the owner's stop signal ends waits
 * with EProxyStopped.
 */
#include "uForwardProxyConnection.h"

#include "uForwardProxy.h"
#include "uLogger.h"

#include <cstring>

namespace {

// Bounds on what a peer may make the proxy hold: one line, and a whole request or answer head.
constexpr std::size_t kMaxLine = 64 * 1024;
// A head past this size makes the connection end with an error, so a peer cannot make the proxy
// hold unbounded header data.
constexpr std::size_t kMaxHead = 1024 * 1024;
// Bodies are relayed in blocks of this size.
constexpr std::size_t kRelayBlock = 65536;

// The 1xx answers other than 101 are forwarded to the client as they come, and the final answer is
// then read after them.
bool IsInterim(int aCode) {
    // 101 switches protocols: what follows is no longer HTTP.
    return aCode >= 100 && aCode < 200 && aCode != 101;
}

std::string WithLineEnd(std::string_view aLine) {
    std::string line(aLine);
    line.append("\r\n");
    return line;
}

} // namespace

// The place the listener took before accepting is given back whenever this object is destroyed,
// however its thread ended, so the owner's count of active connections cannot leak.
TTCPHttpThrd::TPlace::~TPlace() {
    Owner.ReleaseConnectionPlace();
}

// The private tag lets only Create build the object, so it always lives in a shared_ptr and
// shared_from_this in Start is valid.
std::shared_ptr<TTCPHttpThrd> TTCPHttpThrd::Create(int hsock, TForwardProxySynapse& aOwner) {
    return std::make_shared<TTCPHttpThrd>(TPrivate{}, hsock, aOwner);
}

TTCPHttpThrd::TTCPHttpThrd(TPrivate, int hsock, TForwardProxySynapse& aOwner)
    : TvThread(QStringLiteral("TTCPHttpThrd"))
    , fPlace{aOwner}
    , fOwner(aOwner)
    , csock(hsock, aOwner.StopSignal())
    , fUpstream(aOwner.StopSignal()) {}

TTCPHttpThrd::~TTCPHttpThrd() {
    EndThread();
}

void TTCPHttpThrd::Start() {
    // The body gets the object's own shared pointer along with it.
    StartBody([this] { Execute(); }, shared_from_this());
}

TDeadline TTCPHttpThrd::ReadDeadline() const {
    return DeadlineIn(fOwner.Settings().ReadTimeout);
}

void TTCPHttpThrd::Execute() {
    // One block per connection, allocated on the connection's thread and reused by every relay of
    // every request on it.
    fRelayBuffer = std::make_unique<char[]>(kRelayBlock);
    LogRec.ClientAddress = csock.PeerAddress();
    try {
        // Each pass serves one request. A false result (no keep-alive, a tunnel, a control answer,
        // a bad head or an idle timeout) ends the connection.
        while (HandleRequest()) {
        }
    } catch (const EProxyStopped&) {
    } catch (const std::exception& e) {
        // Clients and servers close connections all the time; this is no fault of the proxy.
        Logger().Debug(QStringLiteral("Forward proxy: the connection of %1 ended: %2")
                           .arg(LogRec.ClientAddress, ExceptionMessage(e)));
    }
}

bool TTCPHttpThrd::HandleRequest() {
    // The same object serves every request of a kept connection, so the previous request's headers
    // and log fields must not leak into this one.
    Headers.clear();
    ProxyHeaders.clear();
    LogRec.RequestLine.clear();
    LogRec.Status.clear();
    LogRec.Length = 0;
    LogRec.Referrer.clear();
    LogRec.UserAgent.clear();
    // Idle between two requests of a kept connection.
    if (!csock.WaitReadable(ReadDeadline())) {
        // The client stayed idle past ReadTimeout, or closed.
        return false;
    }
    LogRec.Time = QDateTime::currentDateTime();
    TRequest request;
    if (!ReadRequestHead(request)) {
        return false;
    }
    const bool isConnect = request.Line.Method == "CONNECT";
    const auto target = ParseProxyTarget(request.Line.Target, isConnect);
    if (!target) {
        // A target that cannot be parsed ends the connection without any answer.
        return false;
    }
    bool keepAlive = false;
    if (target->Host.empty()) {
        // Only the control paths come without a host; anything else has nowhere to go.
        std::string_view query;
        // Without a host, a target that is not a control path gets no answer, and the connection
        // simply ends.
        const TControlPath path = ControlPathOf(request.Line.Target, query);
        if (path != TControlPath::None) {
            AnswerControl(path, query);
        }
    } else if (isConnect) {
        // Its result is ignored: a tunnel always ends the connection, so keepAlive stays false.
        HandleConnect(request, *target);
    } else {
        keepAlive = RelayRequest(request, *target);
    }
    if (Logger().IsEnabled(llDebug)) {
        Logger().Debug(QStringLiteral("Forward proxy: ") + LogRec.ToString());
    }
    // Only a relayed request can keep the connection; control answers and tunnels end it.
    return keepAlive;
}

bool TTCPHttpThrd::ReadRequestHead(TRequest& aRequest) {
    // The whole head must come within its own time, so a client that trickles it cannot hold a
    // connection place for ever.
    const TDeadline deadline = DeadlineIn(fOwner.Settings().RequestHeadTimeout);
    // Empty lines before the request line are skipped. Each read is bounded by kMaxLine and by the
    // shared head deadline.
    std::string line;
    do {
        line = std::string(StripLineEnd(csock.ReadLine(deadline, kMaxLine)));
    } while (line.empty());
    if (!SplitRequestLine(line, aRequest.Line)) {
        return false;
    }
    LogRec.RequestLine = QString::fromUtf8(line);
    if (aRequest.Line.Protocol.empty()) {
        // A request line with no protocol has no header lines to read.
        return true;
    }
    if (!aRequest.Line.Protocol.starts_with("HTTP/")) {
        return false;
    }
    // The request line counts without its line end, and the header lines count as received, line
    // end included. With kMaxHead at 1 MiB, 17 lines of 64 KiB (1114112 bytes) already exceed it.
    std::size_t headSize = line.size();
    for (;;) {
        const std::string raw = csock.ReadLine(deadline, kMaxLine);
        headSize += raw.size();
        if (headSize > kMaxHead) {
            throw EProxySocketError(
                QStringLiteral("The request head of %1 is too large.").arg(LogRec.ClientAddress));
        }
        const std::string_view header = StripLineEnd(raw);
        if (header.empty()) {
            break;
        }
        // Proxy- headers are kept apart and never forwarded upstream. Towards an upstream proxy,
        // only its own authorization line is sent.
        if (StartsWithNoCase(header, "PROXY-")) {
            if (StartsWithNoCase(header, "PROXY-CONNECTION:") && ContainsNoCase(header, "KEEP")) {
                aRequest.KeepAlive = true;
            }
            ProxyHeaders.emplace_back(header);
            continue;
        }
        Headers.emplace_back(header);
        if (StartsWithNoCase(header, "CONTENT-LENGTH:")) {
            // A length that is not a plain number, or two that differ, leave the body's end unknown.
            const auto length = ParseContentLength(HeaderValue(header));
            // A repeated Content-Length with the same value is accepted. A different value, or one
            // that does not parse, ends the connection unanswered.
            if (!length || (aRequest.HasContentLength && *length != aRequest.ContentLength)) {
                return false;
            }
            aRequest.HasContentLength = true;
            aRequest.ContentLength = *length;
        } else if (StartsWithNoCase(header, "TRANSFER-ENCODING:") && ContainsNoCase(header, "CHUNKED")) {
            aRequest.Chunked = true;
        } else if (StartsWithNoCase(header, "REFERER:")) {
            LogRec.Referrer = QString::fromUtf8(HeaderValue(header));
        } else if (StartsWithNoCase(header, "USER-AGENT:")) {
            LogRec.UserAgent = QString::fromUtf8(HeaderValue(header));
        }
    }
    // Both framings at once could be read one way here and another way upstream.
    return !(aRequest.Chunked && aRequest.HasContentLength);
}

void TTCPHttpThrd::AnswerControl(TControlPath aPath, std::string_view aQuery) {
    std::string token;
    for (const std::string& header : Headers) {
        // The header name must be followed right by a colon, so a longer name that only starts
        // with it does not count. If it appears more than once, the last one wins.
        if (StartsWithNoCase(header, kControlTokenHeader) &&
            header.size() > std::strlen(kControlTokenHeader) &&
            header[std::strlen(kControlTokenHeader)] == ':') {
            token = std::string(HeaderValue(header));
        }
    }
    const auto answer = [this](std::string_view aValue, std::string_view aStat) {
        LogRec.Status = QString::fromUtf8(aStat);
        csock.SendAll(HtmlAnswer(aValue, aStat), ReadDeadline());
    };
    // Web pages shown in the browser can reach the proxy too: only the program that started it
    // knows the token.
    if (!fOwner.IsControlTokenValid(token)) {
        // An empty or missing token also lands here, because IsControlTokenValid refuses an empty
        // one.
        answer("Forbidden", "403");
        return;
    }
    switch (aPath) {
    case TControlPath::RefreshProxies:
        try {
            fOwner.RefreshProxies();
        } catch (const std::exception& e) {
            Logger().Warning(QStringLiteral("Forward proxy: the proxies could not be reloaded: ") +
                             ExceptionMessage(e));
            answer("The proxies could not be reloaded.", "500");
            // The old proxy list stays in use, since RefreshProxies replaces it only after a
            // successful read.
            return;
        }
        break;
    case TControlPath::Enable:
        fOwner.SetIsEnabled(true);
        break;
    case TControlPath::Disable:
        fOwner.SetIsEnabled(false);
        break;
    case TControlPath::SetProxyTtl: {
        const auto seconds = ParseProxyTtl(aQuery);
        if (!seconds) {
            // A TTL that does not parse changes nothing, and no answer is sent.
            return;
        }
        fOwner.SetProxyTtlSeconds(*seconds);
        break;
    }
    case TControlPath::None:
        return;
    }
    answer("OK", "200");
}

bool TTCPHttpThrd::ConnectUpstream(const TProxyTarget& aTarget) {
    const auto timeout = fOwner.Settings().ConnectTimeout;
    // A kept proxy that cannot be reached is replaced by one new pick, as when setting it up fails.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<TUpstreamProxy> proxy = fOwner.SetupProxy();
        fUpstreamViaProxy = proxy.has_value();
        fUpstreamAuthorization.clear();
        try {
            if (proxy) {
                fUpstream.Connect(proxy->Host, proxy->Port, timeout);
                // The authorization line is set only after a successful connect, and was cleared
                // above, so a failed attempt leaves no line from another proxy.
                fUpstreamAuthorization = proxy->AuthorizationLine;
            } else {
                fUpstream.Connect(aTarget.Host, aTarget.Port, timeout);
            }
            return true;
        } catch (const EProxyStopped&) {
            throw;
        } catch (const EProxySocketError& e) {
            Logger().Debug(QStringLiteral("Forward proxy: ") + e.Message());
            if (!proxy) {
                return false;
            }
            // Otherwise every new connection would get the 502 page until the TTL ran out.
            fOwner.ForgetProxy(proxy->Proxy);
            if (!proxy->IsLastProxy) {
                return false;
            }
        }
    }
    return false;
}

void TTCPHttpThrd::Answer502(const TProxyTarget& aTarget) {
    LogRec.Status = QStringLiteral("502");
    csock.SendAll(HtmlAnswer(Page502(aTarget.Host, aTarget.Port), "502"), ReadDeadline());
}

bool TTCPHttpThrd::EnsureUpstream(const TProxyTarget& aTarget, bool aForceNew) {
    // Host and port: another port of the same host is another service.
    if (fUpstream.IsConnected() && (aForceNew || fUpstreamHost != aTarget.Host ||
                                    fUpstreamPort != aTarget.Port || fUpstream.IsStale())) {
        fUpstream.Close();
    }
    if (fUpstream.IsConnected()) {
        // Not fresh: RelayRequest may retry a request that fails on a reused connection, but never
        // on a new one.
        fUpstreamFresh = false;
        return true;
    }
    if (!ConnectUpstream(aTarget)) {
        // The client gets the 502 page here, so callers only stop on false.
        Answer502(aTarget);
        return false;
    }
    fUpstreamHost = aTarget.Host;
    fUpstreamPort = aTarget.Port;
    fUpstreamFresh = true;
    return true;
}

bool TTCPHttpThrd::HandleConnect(const TRequest& aRequest, const TProxyTarget& aTarget) {
    // A tunnel always gets an upstream connection of its own.
    if (!EnsureUpstream(aTarget, true)) {
        return false;
    }
    if (fUpstreamViaProxy) {
        // The upstream proxy's own answer reaches the client through the tunnel.
        std::string head =
            aRequest.Line.Method + ' ' + aRequest.Line.Target + ' ' + aRequest.Line.Protocol + "\r\n";
        for (const std::string& header : Headers) {
            head.append(header).append("\r\n");
        }
        // The authorization line carries its own line end, so the extra CRLF ends the head.
        // Without authorization, only that empty line follows the headers.
        head.append(fUpstreamAuthorization).append("\r\n");
        fUpstream.SendAll(head, ReadDeadline());
    } else {
        // Going direct, the proxy answers the CONNECT itself in the client's protocol version.
        csock.SendAll(aRequest.Line.Protocol + " 200 Connection established\r\n\r\n", ReadDeadline());
    }
    LogRec.Status = QStringLiteral("200");
    // What the client sent right behind its request head belongs to the tunnel, and goes first.
    const std::string early = csock.TakeBuffered();
    if (!early.empty()) {
        fUpstream.SendAll(early, ReadDeadline());
    }
    Tunnel();
    fUpstream.Close();
    return false;
}

void TTCPHttpThrd::Tunnel() {
    for (;;) {
        // Index 0 is the client and 1 the upstream. A negative result, an idle ReadTimeout, ends
        // the tunnel, and so does the first read of 0 bytes from either side. LogRec.Length counts
        // the bytes of both directions.
        const int ready = TProxySocket::WaitReadableEither(csock, fUpstream, ReadDeadline());
        if (ready < 0) {
            return;
        }
        TProxySocket& from = ready == 0 ? csock : fUpstream;
        TProxySocket& to = ready == 0 ? fUpstream : csock;
        const std::size_t count = from.ReadSome(fRelayBuffer.get(), kRelayBlock, ReadDeadline());
        if (count == 0) {
            return;
        }
        to.SendAll(std::string_view(fRelayBuffer.get(), count), ReadDeadline());
        LogRec.Length += static_cast<qint64>(count);
    }
}

bool TTCPHttpThrd::RelayRequest(const TRequest& aRequest, const TProxyTarget& aTarget) {
    // A declared length of 0 counts as no body, so such a request can still be retried.
    const bool hasBody = aRequest.Chunked || aRequest.ContentLength > 0;
    for (int attempt = 0;; ++attempt) {
        // The retry forces a new upstream connection instead of reusing the one that just closed.
        if (!EnsureUpstream(aTarget, attempt > 0)) {
            return false;
        }
        // Through a proxy the target goes as received; to the origin only its path and query.
        std::string head = aRequest.Line.Method + ' ' +
                           (fUpstreamViaProxy ? aRequest.Line.Target : aTarget.PathAndQuery) + ' ' +
                           aRequest.Line.Protocol + "\r\n";
        for (const std::string& header : Headers) {
            head.append(header).append("\r\n");
        }
        // On every request: a kept connection to an authenticating proxy needs it each time.
        head.append(fUpstreamAuthorization).append("\r\n");
        std::string statusLine;
        bool bodySent = true;
        try {
            fUpstream.SendAll(head, ReadDeadline());
            if (hasBody) {
                bodySent = RelayRequestBody(aRequest, statusLine);
            }
            if (statusLine.empty()) {
                statusLine = fUpstream.ReadLine(ReadDeadline(), kMaxLine);
            }
        } catch (const EProxyPeerClosed&) {
            // A kept connection that the upstream closed meanwhile: once more on a new one, when
            // nothing but the head has to be sent again.
            if (attempt == 0 && !fUpstreamFresh && !hasBody && !fUpstream.HasBuffered()) {
                continue;
            }
            throw;
        }
        // bodySent is false when the upstream answered before the whole body was read from the
        // client.
        return RelayResponse(aRequest, std::move(statusLine), bodySent);
    }
}

bool TTCPHttpThrd::WaitForRequestBody(std::string& aStatusLine) {
    for (;;) {
        // The upstream first: a "100 Continue" it sends is what the client may be waiting for.
        const int ready = TProxySocket::WaitReadableEither(fUpstream, csock, ReadDeadline());
        if (ready < 0) {
            throw EProxySocketError(QStringLiteral("Timed out waiting for the request body of ") +
                                    LogRec.ClientAddress);
        }
        if (ready == 1) {
            return true;
        }
        std::string line = fUpstream.ReadLine(ReadDeadline(), kMaxLine);
        const int code = StatusCode(StripLineEnd(line));
        if (!IsInterim(code)) {
            aStatusLine = std::move(line);
            // A final answer before the body is complete: the relay stops, and RelayRequest reads
            // no status line since this one is set.
            return false;
        }
        // An interim answer is passed to the client whole, head lines included, and the wait goes
        // on.
        csock.SendAll(ReadResponseHead(line).Lines, ReadDeadline());
    }
}

bool TTCPHttpThrd::RelayRequestBody(const TRequest& aRequest, std::string& aStatusLine) {
    const TBeforeRead beforeRead = [this, &aStatusLine] { return WaitForRequestBody(aStatusLine); };
    return aRequest.Chunked ? RelayChunked(csock, fUpstream, beforeRead)
                            : RelayExact(csock, fUpstream, aRequest.ContentLength, beforeRead);
}

TTCPHttpThrd::TResponseHead TTCPHttpThrd::ReadResponseHead(std::string_view aStatusLine) {
    TResponseHead head;
    const std::string_view status = StripLineEnd(aStatusLine);
    head.Code = StatusCode(status);
    // Lines always holds the whole head as forwarded: the status line, each header line and the
    // closing empty line, all with CRLF ends.
    head.Lines = WithLineEnd(status);
    for (;;) {
        const std::string raw = fUpstream.ReadLine(ReadDeadline(), kMaxLine);
        const std::string_view header = StripLineEnd(raw);
        head.Lines.append(header).append("\r\n");
        if (head.Lines.size() > kMaxHead) {
            throw EProxySocketError(QStringLiteral("The answer's head from %1 is too large.")
                                        .arg(QString::fromStdString(fUpstreamHost)));
        }
        if (header.empty()) {
            break;
        }
        if (StartsWithNoCase(header, "CONTENT-LENGTH:")) {
            const auto length = ParseContentLength(HeaderValue(header));
            if (!length) {
                // Unlike in a request, a bad length in the answer throws, since the client is
                // already waiting for an answer that cannot be framed.
                throw EProxySocketError(QStringLiteral("The answer from %1 has an invalid length.")
                                            .arg(QString::fromStdString(fUpstreamHost)));
            }
            head.HasContentLength = true;
            head.ContentLength = *length;
        } else if (StartsWithNoCase(header, "TRANSFER-ENCODING:") && ContainsNoCase(header, "CHUNKED")) {
            head.Chunked = true;
        } else if (StartsWithNoCase(header, "CONNECTION:") && ContainsNoCase(header, "CLOSE")) {
            head.ConnectionClose = true;
        }
    }
    return head;
}

bool TTCPHttpThrd::RelayResponse(const TRequest& aRequest, std::string aStatusLine, bool aBodySent) {
    TResponseHead head;
    for (;;) {
        const std::string_view status = StripLineEnd(aStatusLine);
        // This also covers the status line passed in from WaitForRequestBody, as well as each one
        // after an interim answer.
        if (!status.starts_with("HTTP/")) {
            throw EProxySocketError(QStringLiteral("No HTTP status line came from ") +
                                    QString::fromStdString(fUpstreamHost));
        }
        head = ReadResponseHead(status);
        if (!IsInterim(head.Code)) {
            break;
        }
        csock.SendAll(head.Lines, ReadDeadline());
        aStatusLine = fUpstream.ReadLine(ReadDeadline(), kMaxLine);
    }
    LogRec.Status = QString::number(head.Code);
    // The rest of a body the client was still sending would be read as its next request.
    bool keepAlive = aRequest.KeepAlive && aBodySent;
    if (head.ConnectionClose || (!head.HasContentLength && !head.Chunked) ||
        aRequest.Line.Protocol != "HTTP/1.1") {
        keepAlive = false;
    }
    csock.SendAll(head.Lines, ReadDeadline());
    bool upstreamReusable = !head.ConnectionClose;
    LogRec.Length = 0;
    // HEAD, 204 and 304 answers carry no body even when they declare a length, so nothing is read
    // after the head.
    const bool mayHaveBody = aRequest.Line.Method != "HEAD" && head.Code != 204 && head.Code != 304;
    if (mayHaveBody) {
        if (head.Chunked) {
            RelayChunked(fUpstream, csock, nullptr);
        } else if (head.HasContentLength) {
            RelayExact(fUpstream, csock, head.ContentLength, nullptr);
        } else {
            // Neither length nor chunks: the body ends where the upstream closes.
            RelayUntilClose(fUpstream, csock);
            // The end of the body was the upstream's close, so that connection cannot carry
            // another request.
            upstreamReusable = false;
        }
    }
    if (!upstreamReusable) {
        fUpstream.Close();
    }
    return keepAlive;
}

bool TTCPHttpThrd::RelayExact(TProxySocket& aFrom, TProxySocket& aTo, qint64 aLength,
                              const TBeforeRead& aBeforeRead) {
    while (aLength > 0) {
        if (aBeforeRead && !aBeforeRead()) {
            return false;
        }
        // Reads at most one block or what is left: 100000 bytes go as 65536 and then 34464 when
        // each read fills its request, or in more pieces when reads return less.
        const std::size_t wanted = static_cast<std::size_t>(std::min<qint64>(aLength, kRelayBlock));
        const std::size_t count = aFrom.ReadSome(fRelayBuffer.get(), wanted, ReadDeadline());
        if (count == 0) {
            // The declared length cannot be met. This exception is the one RelayRequest may retry
            // on, but only when no body was involved.
            throw EProxyPeerClosed(QStringLiteral("The connection of %1 closed before the end of a body.")
                                       .arg(aFrom.PeerAddress()));
        }
        aTo.SendAll(std::string_view(fRelayBuffer.get(), count), ReadDeadline());
        aLength -= static_cast<qint64>(count);
        LogRec.Length += static_cast<qint64>(count);
    }
    return true;
}

bool TTCPHttpThrd::RelayChunked(TProxySocket& aFrom, TProxySocket& aTo, const TBeforeRead& aBeforeRead) {
    const auto relayLine = [&]() {
        if (aBeforeRead && !aBeforeRead()) {
            return std::optional<std::string>();
        }
        std::string line = aFrom.ReadLine(ReadDeadline(), kMaxLine);
        // Size lines, the CRLF after each chunk's data and trailer lines are all forwarded as
        // received, so the framing reaches the other side unchanged.
        aTo.SendAll(line, ReadDeadline());
        return std::optional<std::string>(std::move(line));
    };
    for (;;) {
        const auto sizeLine = relayLine();
        if (!sizeLine) {
            return false;
        }
        // A line that does not parse as a chunk size ends the connection with an error, since the
        // body's end can no longer be found.
        const auto size = ParseChunkSize(*sizeLine);
        if (!size) {
            throw EProxySocketError(QStringLiteral("A malformed chunk size came from ") +
                                    aFrom.PeerAddress());
        }
        if (*size == 0) {
            // The trailer lines, up to and including the empty line.
            for (;;) {
                const auto line = relayLine();
                if (!line) {
                    return false;
                }
                if (StripLineEnd(*line).empty()) {
                    return true;
                }
            }
        }
        // A chunk's data goes through RelayExact and is followed by its CRLF line. aBeforeRead is
        // asked before each read, so a final answer during a chunked request body also stops it.
        if (!RelayExact(aFrom, aTo, *size, aBeforeRead) || !relayLine()) {
            return false;
        }
    }
}

void TTCPHttpThrd::RelayUntilClose(TProxySocket& aFrom, TProxySocket& aTo) {
    for (;;) {
        // Used only for answers with neither length nor chunks. It ends at the upstream's close,
        // or with an error when a read times out.
        const std::size_t count = aFrom.ReadSome(fRelayBuffer.get(), kRelayBlock, ReadDeadline());
        if (count == 0) {
            return;
        }
        aTo.SendAll(std::string_view(fRelayBuffer.get(), count), ReadDeadline());
        LogRec.Length += static_cast<qint64>(count);
    }
}
