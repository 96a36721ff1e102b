// The forward-proxy process: serves the proxies of one store file to the program's browser on the
// loopback address until it is asked to end (SIGTERM, SIGINT) or the program that started it ends.
#pragma once

#include <QByteArray>
#include <chrono>

inline constexpr int kForwardProxyExitOk = 0;
// No proxies file given, or the store cannot be read.
inline constexpr int kForwardProxyExitFailed = 1;
// Another process listens on the port (most often an earlier forward proxy), and the process was
// not started with a socket on its standard input, on which it could say which other port it took.
inline constexpr int kForwardProxyExitPortInUse = 2;

// What the process writes back on its standard input, when that is a socket (as the program gives
// it), once it listens: "listening <port>" and a line end. Only the process that bound the port can
// say so, which a foreign listener that answers like the proxy cannot fake. When the port asked for
// is taken (another copy of the program serves its own browser there), the process listens on a
// free loopback port instead and names that one.
inline constexpr char kForwardProxyListeningLine[] = "listening ";

// The whole process in forward-proxy mode: the command line is stored already; the Qt application
// object is made here (without a display). Returns the process's exit code.
int RunForwardProxyMode(char* aProgramPath);

// The control token: the first line of aFd, without its line end, read as it comes within
// aTimeout; empty from a terminal (never waited for) or when nothing came in time.
QByteArray ReadControlTokenLine(int aFd, std::chrono::milliseconds aTimeout);
