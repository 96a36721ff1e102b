// The program's process modes: which one the command line asks for, and what the forward-proxy
// mode reads from it. Read from the stored command line, before any Qt application object exists.
#pragma once

#include <QString>

enum class TProcessMode {
    BrowserSubProcess, // a non-empty "--type": the browser runs its sub-processes from its own program
    ForwardProxy,      // "--forwardProxy=yes", in any case
    Gui                // anything else
};

TProcessMode ChooseProcessMode();

inline constexpr quint32 kDefaultProxyTtlSeconds = 60;
// Tests that run several forward proxies at once give each its own port in this environment
// variable; the program and the proxy process it starts both read it. Unset, the port is 8542.
inline constexpr char kForwardProxyPortVariable[] = "QV_FORWARD_PROXY_PORT";

struct TForwardProxyModeOptions {
    QString ProxiesFile; // "--proxiesFile", exactly as given (a path keeps its case)
    quint32 ProxyTtlSeconds = kDefaultProxyTtlSeconds;
    quint16 Port = 0;
};

// "--proxiesFile", "--proxyTtl" (60 when missing or not a whole number of seconds) and the port.
TForwardProxyModeOptions ReadForwardProxyModeOptions();

// 8542, or the port named by QV_FORWARD_PROXY_PORT when it holds one (1 to 65535).
quint16 ForwardProxyPort();
// "127.0.0.1:<port>": where the browser is pointed.
QString ForwardProxyAddress(quint16 aPort);
// The forward-proxy process's log: "logs/forwardProxy-<version>.log" in the folder of aProxiesFile.
QString ForwardProxyLogFileName(const QString& aProxiesFile);
