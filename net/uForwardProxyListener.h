// The forward proxy's listener: accepts client connections on the loopback address and starts one
// connection thread for each, no more at once than the proxy's connection bound.
#pragma once

#include "uThreads.h"

#include <string>

class TForwardProxySynapse;

class TServiceThread : public TvThread {
public:
    // Binds aHost:aPort; raises "BIND to <host>:<port> failed" when it cannot. Start runs the loop.
    TServiceThread(const std::string& aHost, quint16 aPort, TForwardProxySynapse& aOwner);
    ~TServiceThread() override;

    // The port bound (the one asked for, or the free one taken for port 0).
    quint16 Port() const { return fPort; }

protected:
    void Execute() override;

private:
    // Accepts one waiting connection and starts its thread.
    void AcceptOne();

    TForwardProxySynapse& fOwner;
    std::string fHost;
    quint16 fPort = 0;
    int fSock = -1;
};
