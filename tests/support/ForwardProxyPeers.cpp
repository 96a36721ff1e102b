/*
 * Implements the peers used by the forward-proxy tests. TRawHttpPeer listens on a loopback port
 * the kernel picks. Its accept thread gives each connection a thread running Serve. Serve cuts the
 * byte stream into requests at the end of the header, then by Content-Length or the chunked
 * terminator, records each one under fMutex and sends the handler's reply bytes. Teardown follows
 * a fixed order: set the stop flag, shut down the listening socket to end accept, join that
 * thread, shut down the open connections so Serve leaves recv, then join those threads.
 * WriteProxiesStore fills a copy of the build's template store, and RawExchange is a one-shot raw
 * client.
 */
#include "ForwardProxyPeers.h"

#include "uObjectsStorage.h"
#include "uProxyContainer.h"

#include <QFile>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Lowercases byte by byte, so header names match in any case. The length is kept, so offsets found
// in the result also apply to the original text.
std::string Lower(std::string aText) {
    for (char& c : aText) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return aText;
}

// Appends what arrives within aTimeoutMs; false at the end of the stream, on an error or on silence.
bool Receive(int aSocket, std::string& aBuffer, int aTimeoutMs) {
    pollfd item{aSocket, POLLIN, 0};
    if (::poll(&item, 1, aTimeoutMs) <= 0) {
        return false;
    }
    char chunk[65536];
    const ssize_t received = ::recv(aSocket, chunk, sizeof(chunk), 0);
    if (received <= 0) {
        return false;
    }
    aBuffer.append(chunk, static_cast<std::size_t>(received));
    return true;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. On any failure it
// stops quietly, with part of the data possibly unsent.
void SendAll(int aSocket, const std::string& aData) {
    std::size_t sent = 0;
    while (sent < aData.size()) {
        const ssize_t count = ::send(aSocket, aData.data() + sent, aData.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(count);
    }
}

// Returns -1 when the socket cannot be made or the connect fails.
int ConnectLoopback(quint16 aPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(aPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Searches for "\r\n" + name + ":" so the request line never matches and a name matches only at
// the start of a line. The value is cut from the original Head to keep its case. For example,
// "\r\nContent-Length: 12\r\n" gives "12". Head always ends with an empty line, so the closing CR
// LF is always found.
std::string TRawHttpPeer::TRequest::Header(const std::string& aName) const {
    const std::string lowerHead = Lower(Head);
    const std::string key = "\r\n" + Lower(aName) + ":";
    const std::size_t found = lowerHead.find(key);
    if (found == std::string::npos) {
        return {};
    }
    const std::size_t start = found + key.size();
    std::string value = Head.substr(start, Head.find("\r\n", start) - start);
    while (!value.empty() && value.front() == ' ') {
        value.erase(0, 1);
    }
    return value;
}

TRawHttpPeer::TRawHttpPeer(THandler aHandler)
    : fHandler(std::move(aHandler)) {
    // The address is zeroed, so the port is 0 and the kernel picks a free one, which getsockname
    // reads back.
    fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(fListen, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(fListen, 64);
    ::getsockname(fListen, reinterpret_cast<sockaddr*>(&address), &length);
    fPort = ntohs(address.sin_port);
    fAcceptThread = std::thread([this] { AcceptLoop(); });
}

TRawHttpPeer::~TRawHttpPeer() {
    // Set before the shutdown, so AcceptLoop sees it once accept fails and leaves.
    fStopping = true;
    ::shutdown(fListen, SHUT_RDWR);
    fAcceptThread.join();
    {
        const std::lock_guard lock(fMutex);
        // Only shut down here, not closed: closing stays with each Serve's finish. The shutdown
        // makes its poll and recv report the end.
        for (const int socket : fOpenSockets) {
            ::shutdown(socket, SHUT_RDWR);
        }
    }
    for (std::thread& thread : fThreads) {
        thread.join();
    }
    ::close(fListen);
}

TRawHttpPeer::TReply TRawHttpPeer::Ok(const std::string& aBody) {
    return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(aBody.size()) + "\r\n\r\n" + aBody, false};
}

std::vector<TRawHttpPeer::TRequest> TRawHttpPeer::Requests() const {
    const std::lock_guard lock(fMutex);
    return fRequests;
}

void TRawHttpPeer::AcceptLoop() {
    while (!fStopping) {
        // A failed accept is retried until fStopping is set. The flag is checked again under the
        // lock, so a connection accepted while stopping is closed rather than served.
        const int socket = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            continue;
        }
        const std::lock_guard lock(fMutex);
        if (fStopping) {
            ::close(socket);
            return;
        }
        fOpenSockets.push_back(socket);
        const int number = ++fConnections;
        fThreads.emplace_back([this, socket, number] { Serve(socket, number); });
    }
}

void TRawHttpPeer::Serve(int aSocket, int aConnection) {
    std::string buffer;
    // The socket leaves fOpenSockets under the lock before it is closed, so the destructor never
    // shuts down a descriptor number that has been reused.
    const auto finish = [&] {
        const std::lock_guard lock(fMutex);
        std::erase(fOpenSockets, aSocket);
        ::close(aSocket);
    };
    for (;;) {
        std::size_t end;
        // Bytes after one request's end stay in buffer and start the next request, so pipelined
        // requests on one connection are all served.
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!Receive(aSocket, buffer, 10000)) {
                return finish();
            }
        }
        TRequest request;
        request.Head = buffer.substr(0, end + 4);
        request.Connection = aConnection;
        buffer.erase(0, end + 4);
        // Sent before the body is read, so a client that waits for it before sending the body can
        // go on.
        if (Lower(request.Header("Expect")).find("100-continue") != std::string::npos) {
            SendAll(aSocket, "HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n");
        }
        const std::string length = request.Header("Content-Length");
        if (!length.empty()) {
            const std::size_t size = std::stoul(length);
            while (buffer.size() < size) {
                if (!Receive(aSocket, buffer, 10000)) {
                    return finish();
                }
            }
            request.Body = buffer.substr(0, size);
            buffer.erase(0, size);
        } else if (Lower(request.Header("Transfer-Encoding")).find("chunked") != std::string::npos) {
            // Enough for the tests: the body ends with the last chunk and no trailer.
            std::size_t last;
            // The body ends at "0\r\n\r\n", either at its start (no chunks) or right after a
            // chunk's CR LF. For "5\r\nhello\r\n0\r\n\r\n", the match is at 8 and the size is 8 +
            // 7 = 15, the whole body including its terminator.
            while ((last = buffer.starts_with("0\r\n\r\n") ? 0 : buffer.find("\r\n0\r\n\r\n")) ==
                   std::string::npos) {
                if (!Receive(aSocket, buffer, 10000)) {
                    return finish();
                }
            }
            const std::size_t size = last == 0 ? 5 : last + 7;
            request.Body = buffer.substr(0, size);
            buffer.erase(0, size);
        }
        {
            // Recorded before the handler runs, so Requests shows it even when the reply closes
            // the connection.
            const std::lock_guard lock(fMutex);
            fRequests.push_back(request);
        }
        const TReply reply = fHandler(request);
        SendAll(aSocket, reply.Bytes);
        if (reply.Close) {
            return finish();
        }
    }
}

bool WriteProxiesStore(const QString& aFileName, const std::vector<TStoredProxy>& aProxies, QString& aError) {
    const QString templateStore = QStringLiteral(QV_BUILD_DIR "/data/object_storage.cur");
    QFile::remove(aFileName);
    if (!QFile::copy(templateStore, aFileName)) {
        aError = QStringLiteral("The template store is missing; build the target qv_template_store: ") +
                 templateStore;
        return false;
    }
    QFile::setPermissions(aFileName, QFile::permissions(aFileName) | QFile::WriteOwner);
    try {
        TObjectsStorage store(aFileName);
        TProxyContainer container;
        for (const TStoredProxy& stored : aProxies) {
            auto proxy = std::make_shared<TProxy>();
            proxy->SetProxyType(stored.Type);
            proxy->SetHost(QStringLiteral("127.0.0.1"));
            proxy->SetPort(stored.Port);
            proxy->SetIsEnabled(stored.Enabled);
            proxy->SetIsAuthEnabled(!stored.User.isEmpty());
            proxy->SetAuthUsername(stored.User);
            proxy->SetAuthPassword(stored.Password);
            proxy->SetIsHttpEnabled(true);
            container.Add(proxy);
        }
        container.Save(store, true);
    } catch (const std::exception& e) {
        aError = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Reads until poll sees aTimeoutMs of silence (closed stays false) or recv reports the end or an
// error (closed is true). When the connect fails, it returns empty and leaves *aClosed untouched.
std::string RawExchange(quint16 aPort, const std::string& aRequest, int aTimeoutMs, bool* aClosed) {
    const int socket = ConnectLoopback(aPort);
    std::string received;
    if (socket < 0) {
        return received;
    }
    SendAll(socket, aRequest);
    bool closed = false;
    for (;;) {
        pollfd item{socket, POLLIN, 0};
        if (::poll(&item, 1, aTimeoutMs) <= 0) {
            break;
        }
        char chunk[65536];
        const ssize_t count = ::recv(socket, chunk, sizeof(chunk), 0);
        if (count <= 0) {
            closed = true;
            break;
        }
        received.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(socket);
    if (aClosed != nullptr) {
        *aClosed = closed;
    }
    return received;
}
