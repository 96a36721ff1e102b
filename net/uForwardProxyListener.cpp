#include "uForwardProxyListener.h"

#include "uForwardProxy.h"
#include "uForwardProxyConnection.h"
#include "uLogger.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TServiceThread::TServiceThread(const std::string& aHost, quint16 aPort, TForwardProxySynapse& aOwner)
    : TvThread(QStringLiteral("TServiceThread"))
    , fOwner(aOwner)
    , fHost(aHost) {
    fSock = OpenListeningSocket(aHost, aPort, fPort);
    if (fSock < 0) {
        const int error = errno;
        const QString where = QString::fromStdString(aHost) + QLatin1Char(':') + QString::number(aPort);
        Logger().Debug(QStringLiteral("!!! BIND to ") + where + QStringLiteral(" failed !!!"));
        throw EForwardProxyBindError(QStringLiteral("BIND to ") + where + QStringLiteral(" failed"), error);
    }
}

TServiceThread::~TServiceThread() {
    EndThread();
    ::close(fSock);
}

void TServiceThread::Execute() {
    const TStopSignal& stop = fOwner.StopSignal();
    // Over the bound, new clients wait in the listen queue until a connection ends.
    while (!Terminated() && fOwner.WaitForConnectionPlace()) {
        pollfd items[2] = {{fSock, POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
        if (::poll(items, 2, 1000) > 0 && items[0].revents != 0 && items[1].revents == 0) {
            AcceptOne();
        }
    }
    Logger().Debug(QStringLiteral("Forward proxy: service thread terminated"));
}

void TServiceThread::AcceptOne() {
    const int client = ::accept4(fSock, nullptr, nullptr, SOCK_CLOEXEC);
    Logger().Debug(QStringLiteral("Forward proxy: connection accepted"));
    if (client < 0) {
        if (errno == EMFILE || errno == ENFILE) {
            // Out of descriptors: give the connections that hold them a moment to end.
            SleepUnlessTerminated(std::chrono::milliseconds(100));
        }
        return;
    }
    fOwner.TakeConnectionPlace();
    std::shared_ptr<TTCPHttpThrd> thread;
    try {
        thread = TTCPHttpThrd::Create(client, fOwner);
    } catch (...) {
        ::close(client);
        fOwner.ReleaseConnectionPlace();
        Logger().Error(QStringLiteral("Forward proxy: cannot serve a connection: ") +
                       CurrentExceptionMessage());
        return;
    }
    // From here the thread object owns the socket and the place, and gives both back when it goes.
    try {
        thread->Start();
    } catch (...) {
        Logger().Error(QStringLiteral("Forward proxy: cannot start a connection thread: ") +
                       CurrentExceptionMessage());
    }
}
