/*
 * Gives the forward proxy blocking-style network I/O on nonblocking descriptors, with deadlines
 * and a shared stop. TStopSignal wraps an eventfd that stays readable once signalled. Every wait
 * in TProxySocket polls that descriptor beside its socket and throws EProxyStopped when it fires.
 * TProxySocket keeps its own read buffer (fBuffer, consumed up to fStart), so ReadLine, ReadSome,
 * TakeBuffered, IsStale and WaitReadableEither see bytes already read before they touch the
 * descriptor. Connect resolves a host and tries each address under one deadline;
 * OpenListeningSocket prepares the listener's socket.
 */
#include "uForwardProxySocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Size of each recv in Fill, and also the consumed prefix at which Fill compacts its buffer.
constexpr std::size_t kReadChunk = 65536;

QString ErrnoText(int aErrno) {
    return QString::fromLocal8Bit(std::strerror(aErrno));
}

// With 3.7 ms left, duration_cast truncates to 3 and the +1 gives 4. The one-hour cap keeps far
// deadlines inside poll's int timeout; every caller loops, so a longer wait simply polls again.
int MillisecondsUntil(TDeadline aDeadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(aDeadline - TProxyClock::now());
    if (left.count() <= 0) {
        return 0;
    }
    // Rounded up, so a wait never ends just before its deadline and then spins with 0.
    return static_cast<int>(std::min<long long>(left.count() + 1, 3600 * 1000));
}

void SetNoDelay(int aFd) {
    // Header lines and bodies go out in separate writes; without this each waits for a delayed ACK.
    const int on = 1;
    ::setsockopt(aFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// Frees the getaddrinfo list on every exit path, thrown exceptions included.
struct TAddrInfo {
    addrinfo* List = nullptr;
    ~TAddrInfo() {
        if (List != nullptr) {
            ::freeaddrinfo(List);
        }
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

TStopSignal::TStopSignal()
    : fFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // A failed eventfd makes construction throw, so a constructed TStopSignal always holds a
    // descriptor.
    if (fFd < 0) {
        throw Exception(QStringLiteral("Cannot create the forward proxy's stop signal: ") + ErrnoText(errno));
    }
}

TStopSignal::~TStopSignal() {
    ::close(fFd);
}

void TStopSignal::Signal() noexcept {
    // fSignalled is set before the write, so IsSignalled already holds when any poller wakes on
    // the descriptor.
    fSignalled = true;
    const std::uint64_t one = 1;
    // The counter only grows, so the descriptor stays readable for every later poll.
    [[maybe_unused]] const auto written = ::write(fFd, &one, sizeof(one));
}

// True once signalled, false only after the deadline has passed; interrupted polls and wakeups
// before the deadline loop again.
bool TStopSignal::Wait(std::chrono::milliseconds aTimeout) const {
    const TDeadline deadline = DeadlineIn(aTimeout);
    while (!IsSignalled()) {
        pollfd item{fFd, POLLIN, 0};
        const int result = ::poll(&item, 1, MillisecondsUntil(deadline));
        if (result == 0 && TProxyClock::now() >= deadline) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TProxySocket::TProxySocket(const TStopSignal& aStop)
    : fStop(aStop) {}

// An accepted descriptor is made nonblocking here because every read and write below relies on
// EAGAIN plus WaitFor rather than on blocking calls.
TProxySocket::TProxySocket(int aFd, const TStopSignal& aStop)
    : fStop(aStop)
    , fFd(aFd) {
    ::fcntl(fFd, F_SETFL, ::fcntl(fFd, F_GETFL) | O_NONBLOCK);
    SetNoDelay(fFd);
}

TProxySocket::~TProxySocket() {
    Close();
}

// The buffer is cleared together with the descriptor, so bytes left from one peer never appear
// after a later Connect on the same object.
void TProxySocket::Close() {
    if (fFd >= 0) {
        ::close(fFd);
        fFd = -1;
    }
    fBuffer.clear();
    fStart = 0;
}

void TProxySocket::RaiseError(const QString& aWhat, int aErrno) const {
    // Resets and broken pipes become EProxyPeerClosed, which callers can tell apart from other
    // socket failures.
    if (aErrno == ECONNRESET || aErrno == EPIPE) {
        throw EProxyPeerClosed(QStringLiteral("The connection was reset by ") + PeerAddress());
    }
    throw EProxySocketError(aWhat + QStringLiteral(" (") + PeerAddress() + QStringLiteral("): ") +
                            ErrnoText(aErrno));
}

void TProxySocket::Connect(const std::string& aHost, quint16 aPort, std::chrono::milliseconds aTimeout) {
    Close();
    const QString target = QString::fromStdString(aHost) + QLatin1Char(':') + QString::number(aPort);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    TAddrInfo addresses;
    const std::string service = std::to_string(aPort);
    const int resolved = ::getaddrinfo(aHost.c_str(), service.c_str(), &hints, &addresses.List);
    // An empty host is refused here even when getaddrinfo succeeded.
    if (resolved != 0 || aHost.empty()) {
        throw EProxySocketError(QStringLiteral("Cannot resolve ") + target + QStringLiteral(": ") +
                                QString::fromLocal8Bit(::gai_strerror(resolved)));
    }
    // One deadline covers all the addresses, so time spent on an unreachable first address is
    // taken from the later ones.
    const TDeadline deadline = DeadlineIn(aTimeout);
    // If no address gets as far as a socket or a connect attempt, connection refused is what gets
    // reported.
    int lastError = ECONNREFUSED;
    for (const addrinfo* address = addresses.List; address != nullptr; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                address->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        // fFd is set before connect, so WaitFor polls this descriptor and Close can release it if
        // the attempt fails.
        fFd = fd;
        // A nonblocking connect normally reports EINPROGRESS. Any other error fails this address
        // at once, and a 0 return is immediate success.
        if (::connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
            lastError = errno;
            if (lastError == EINPROGRESS) {
                if (!WaitFor(POLLOUT, deadline)) {
                    lastError = ETIMEDOUT;
                } else {
                    // After POLLOUT, SO_ERROR holds the connect result: 0 for success, otherwise
                    // the errno that sends the loop on to the next address.
                    socklen_t length = sizeof(lastError);
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &lastError, &length);
                }
            }
            if (lastError != 0) {
                Close();
                continue;
            }
        }
        SetNoDelay(fd);
        return;
    }
    throw EProxySocketError(QStringLiteral("Cannot connect to ") + target + QStringLiteral(": ") +
                            ErrnoText(lastError));
}

// Gives "address:port" for error texts, or "not connected" when the descriptor is closed or
// getpeername fails; any family other than IPv6 is read as IPv4.
QString TProxySocket::PeerAddress() const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (fFd < 0 || ::getpeername(fFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return QStringLiteral("not connected");
    }
    char text[INET6_ADDRSTRLEN] = {};
    quint16 port = 0;
    if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text));
        port = ntohs(v6->sin6_port);
    } else {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
        port = ntohs(v4->sin_port);
    }
    return QString::fromLatin1(text) + QLatin1Char(':') + QString::number(port);
}

// True when the socket shows any event, POLLERR and POLLHUP included, so the following recv or
// send meets the error itself. False only once the deadline has passed. EProxyStopped whenever the
// stop signal is set or readable.
bool TProxySocket::WaitFor(short aEvents, TDeadline aDeadline) {
    for (;;) {
        if (fStop.IsSignalled()) {
            throw EProxyStopped();
        }
        pollfd items[2] = {{fFd, aEvents, 0}, {fStop.Fd(), POLLIN, 0}};
        const int result = ::poll(items, 2, MillisecondsUntil(aDeadline));
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseError(QStringLiteral("Waiting for the socket failed"), errno);
        }
        if (items[1].revents != 0) {
            throw EProxyStopped();
        }
        if (items[0].revents != 0) {
            return true;
        }
        if (TProxyClock::now() >= aDeadline) {
            return false;
        }
    }
}

// Buffered bytes count as readable because poll cannot see them.
bool TProxySocket::WaitReadable(TDeadline aDeadline) {
    return HasBuffered() || WaitFor(POLLIN, aDeadline);
}

// Hands over the unconsumed bytes and empties the buffer, so the next read goes to the descriptor.
std::string TProxySocket::TakeBuffered() {
    std::string rest = fBuffer.substr(fStart);
    fBuffer.clear();
    fStart = 0;
    return rest;
}

// When everything has been consumed, the buffer restarts empty. When at least kReadChunk (64 KiB)
// has been consumed, that prefix is erased. So the buffer stops growing with every line, yet small
// prefixes are not moved on each fill.
bool TProxySocket::Fill(TDeadline aDeadline) {
    if (fStart == fBuffer.size()) {
        fBuffer.clear();
        fStart = 0;
    } else if (fStart >= kReadChunk) {
        fBuffer.erase(0, fStart);
        fStart = 0;
    }
    for (;;) {
        if (!WaitFor(POLLIN, aDeadline)) {
            throw EProxySocketError(QStringLiteral("Timed out waiting for data from ") + PeerAddress());
        }
        const std::size_t used = fBuffer.size();
        // The string grows by a whole chunk for recv and is cut back to what arrived; a failed
        // recv leaves the previous size.
        fBuffer.resize(used + kReadChunk);
        const ssize_t received = ::recv(fFd, fBuffer.data() + used, kReadChunk, 0);
        fBuffer.resize(used + static_cast<std::size_t>(std::max<ssize_t>(received, 0)));
        if (received > 0) {
            return true;
        }
        // recv returning 0 means the peer shut its side, reported as false; EAGAIN after a wakeup
        // with nothing to read just waits again.
        if (received == 0) {
            return false;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            RaiseError(QStringLiteral("Reading from the socket failed"), errno);
        }
    }
}

// scanned counts the bytes after fStart already searched, so each pass looks only at new data; it
// stays valid across Fill's compaction because it is relative to fStart. The limit includes the
// line end: with aMaxLength 8192, an 8193-byte line, or 8193 buffered bytes without a LF, raises
// EProxySocketError. End of stream before a LF raises EProxyPeerClosed.
std::string TProxySocket::ReadLine(TDeadline aDeadline, std::size_t aMaxLength) {
    std::size_t scanned = 0;
    for (;;) {
        const std::size_t end = fBuffer.find('\n', fStart + scanned);
        if (end != std::string::npos) {
            const std::size_t length = end + 1 - fStart;
            if (length > aMaxLength) {
                break;
            }
            std::string line = fBuffer.substr(fStart, length);
            fStart = end + 1;
            return line;
        }
        scanned = fBuffer.size() - fStart;
        if (scanned > aMaxLength) {
            break;
        }
        if (!Fill(aDeadline)) {
            throw EProxyPeerClosed(QStringLiteral("The connection was closed by ") + PeerAddress());
        }
    }
    throw EProxySocketError(QStringLiteral("A line longer than %1 bytes came from ").arg(aMaxLength) +
                            PeerAddress());
}

// Buffered bytes are served first without touching the descriptor, even if that gives fewer bytes
// than the descriptor holds. Otherwise the result is whatever one recv gives, which is 0 at end of
// stream.
std::size_t TProxySocket::ReadSome(char* aBuffer, std::size_t aMax, TDeadline aDeadline) {
    if (HasBuffered()) {
        const std::size_t count = std::min(aMax, fBuffer.size() - fStart);
        std::memcpy(aBuffer, fBuffer.data() + fStart, count);
        fStart += count;
        return count;
    }
    for (;;) {
        if (!WaitFor(POLLIN, aDeadline)) {
            throw EProxySocketError(QStringLiteral("Timed out waiting for data from ") + PeerAddress());
        }
        const ssize_t received = ::recv(fFd, aBuffer, aMax, 0);
        if (received >= 0) {
            return static_cast<std::size_t>(received);
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            RaiseError(QStringLiteral("Reading from the socket failed"), errno);
        }
    }
}

// MSG_NOSIGNAL turns writing to a closed peer into EPIPE, and so into EProxyPeerClosed, rather
// than SIGPIPE. After a partial send only the rest is retried, and a full kernel buffer waits for
// POLLOUT under the same deadline.
void TProxySocket::SendAll(std::string_view aData, TDeadline aDeadline) {
    if (fFd < 0) {
        throw EProxySocketError(QStringLiteral("Sending on a closed connection"));
    }
    while (!aData.empty()) {
        const ssize_t sent = ::send(fFd, aData.data(), aData.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            aData.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            RaiseError(QStringLiteral("Sending on the socket failed"), errno);
        }
        if (!WaitFor(POLLOUT, aDeadline)) {
            throw EProxySocketError(QStringLiteral("Timed out sending to ") + PeerAddress());
        }
    }
}

// Judges an idle connection. Unread buffered bytes make it stale, and no readiness means it is
// not. When it is readable, a peeked byte, end of stream (0) or any error other than EAGAIN all
// count as stale.
bool TProxySocket::IsStale() {
    if (fFd < 0 || HasBuffered()) {
        return true;
    }
    pollfd item{fFd, POLLIN, 0};
    if (::poll(&item, 1, 0) <= 0) {
        return false;
    }
    char byte = 0;
    const ssize_t peeked = ::recv(fFd, &byte, 1, MSG_PEEK);
    return !(peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

// Returns 0 or 1 for whichever socket has data, or -1 at the deadline. Buffers are checked before
// polling, and aFirst wins when both are ready. Only aFirst's stop signal is watched, and a poll
// error is reported through aFirst.
int TProxySocket::WaitReadableEither(TProxySocket& aFirst, TProxySocket& aSecond, TDeadline aDeadline) {
    const TStopSignal& stop = aFirst.fStop;
    for (;;) {
        if (stop.IsSignalled()) {
            throw EProxyStopped();
        }
        if (aFirst.HasBuffered()) {
            return 0;
        }
        if (aSecond.HasBuffered()) {
            return 1;
        }
        pollfd items[3] = {{aFirst.fFd, POLLIN, 0}, {aSecond.fFd, POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
        const int result = ::poll(items, 3, MillisecondsUntil(aDeadline));
        if (result < 0 && errno != EINTR) {
            aFirst.RaiseError(QStringLiteral("Waiting for the sockets failed"), errno);
        }
        if (result > 0 && items[2].revents != 0) {
            throw EProxyStopped();
        }
        if (result > 0 && items[0].revents != 0) {
            return 0;
        }
        if (result > 0 && items[1].revents != 0) {
            return 1;
        }
        if (TProxyClock::now() >= aDeadline) {
            return -1;
        }
    }
}

// ---------------------------------------------------------------------------------------------

int OpenListeningSocket(const std::string& aHost, quint16 aPort, quint16& aBoundPort) {
    // AI_NUMERICHOST means aHost must be a literal address and no name lookup happens; only the
    // first address returned is bound.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    TAddrInfo addresses;
    const std::string service = std::to_string(aPort);
    if (::getaddrinfo(aHost.c_str(), service.c_str(), &hints, &addresses.List) != 0 || !addresses.List) {
        return -1;
    }
    const addrinfo& address = *addresses.List;
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        return -1;
    }
    // Without it a restart while old connections are in TIME_WAIT could not bind; on Linux it
    // never lets a second listener share the port.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // With lingering on for 10 seconds, close on a socket with unsent data waits up to that long
    // for the data to go out.
    const linger lingerOption{1, 10};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof(lingerOption));
    sockaddr_storage bound{};
    socklen_t length = sizeof(bound);
    if (::bind(fd, address.ai_addr, address.ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        // errno is restored after close so the caller can still report why bind, listen or
        // getsockname failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The port is read back from getsockname, so asking for port 0 reports the port the kernel
    // chose.
    aBoundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                                             : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
    return fd;
}
