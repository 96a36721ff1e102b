// The forward proxy's sockets: POSIX TCP sockets in non-blocking mode whose every wait is a poll()
// that also watches the proxy's stop signal, with a read buffer for line-by-line reading.
#pragma once

#include "uExceptions.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

// A socket failure, a time-out or the peer closing: the connection it happened on ends.
class EProxySocketError : public Exception {
public:
    using Exception::Exception;
};

// The other end closed or reset the connection.
class EProxyPeerClosed : public EProxySocketError {
public:
    using EProxySocketError::EProxySocketError;
};

// The proxy is stopping: every wait ends with this.
class EProxyStopped : public EProxySocketError {
public:
    EProxyStopped()
        : EProxySocketError(QStringLiteral("The forward proxy is stopping.")) {}
};

using TProxyClock = std::chrono::steady_clock;
using TDeadline = TProxyClock::time_point;

inline TDeadline DeadlineIn(std::chrono::milliseconds aTimeout) {
    return TProxyClock::now() + aTimeout;
}

// Wakes every socket wait of the proxy at once: an eventfd that stays readable once signalled.
class TStopSignal {
public:
    TStopSignal();
    ~TStopSignal();
    TStopSignal(const TStopSignal&) = delete;
    TStopSignal& operator=(const TStopSignal&) = delete;

    // Safe to call from a signal handler.
    void Signal() noexcept;
    bool IsSignalled() const noexcept { return fSignalled.load(); }
    int Fd() const { return fFd; }
    // Returns when signalled, or after aTimeout (false then).
    bool Wait(std::chrono::milliseconds aTimeout) const;

private:
    int fFd = -1;
    std::atomic<bool> fSignalled{false};
};

class TProxySocket {
public:
    explicit TProxySocket(const TStopSignal& aStop);
    // Takes over an accepted socket.
    TProxySocket(int aFd, const TStopSignal& aStop);
    ~TProxySocket();
    TProxySocket(const TProxySocket&) = delete;
    TProxySocket& operator=(const TProxySocket&) = delete;

    bool IsConnected() const { return fFd >= 0; }
    int Fd() const { return fFd; }
    // Resolves aHost and connects to the first of its addresses that answers; raises when none does.
    void Connect(const std::string& aHost, quint16 aPort, std::chrono::milliseconds aTimeout);
    // Closes the socket and drops what the buffer held.
    void Close();
    // "address:port" of the other end, for the access record.
    QString PeerAddress() const;

    bool HasBuffered() const { return fStart < fBuffer.size(); }
    // Takes everything read but not yet consumed.
    std::string TakeBuffered();
    // Waits until something can be read (buffered bytes count); false at aDeadline.
    bool WaitReadable(TDeadline aDeadline);
    // One line with its line end (LF or CR LF), exactly as received. Raises at the end of the
    // stream, at aDeadline, or when the line grows past aMaxLength.
    std::string ReadLine(TDeadline aDeadline, std::size_t aMaxLength);
    // Up to aMax bytes, buffered ones first, waiting until aDeadline for any; 0 at the end of the stream.
    std::size_t ReadSome(char* aBuffer, std::size_t aMax, TDeadline aDeadline);
    void SendAll(std::string_view aData, TDeadline aDeadline);
    // True when a connection kept for later has been closed or reset by the other end meanwhile, or
    // holds bytes nobody asked for (a kept upstream connection must be silent between answers).
    bool IsStale();

    // Waits until one of the two can be read (buffered bytes count): 0 for aFirst, 1 for aSecond,
    // -1 at aDeadline. aFirst is preferred when both can.
    static int WaitReadableEither(TProxySocket& aFirst, TProxySocket& aSecond, TDeadline aDeadline);

private:
    // Polls the socket for aEvents and the stop signal; false at aDeadline.
    bool WaitFor(short aEvents, TDeadline aDeadline);
    // Appends what the socket has to the buffer; false at the end of the stream.
    bool Fill(TDeadline aDeadline);
    [[noreturn]] void RaiseError(const QString& aWhat, int aErrno) const;

    const TStopSignal& fStop;
    int fFd = -1;
    std::string fBuffer;
    std::size_t fStart = 0;
};

// A non-blocking listening TCP socket on the numeric address aHost and aPort (0: any free port), with
// SO_REUSEADDR and a linger of 10 s. Returns the descriptor and sets aBoundPort, or -1 (errno set)
// when it cannot be bound.
int OpenListeningSocket(const std::string& aHost, quint16 aPort, quint16& aBoundPort);
