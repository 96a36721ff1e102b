/*
 * Works out, from the stored command line and the environment, which of three process modes to run
 * and the forward proxy's settings, port, address and log path. ChooseProcessMode checks its
 * switches in a fixed order. ReadForwardProxyModeOptions falls back to defaults for values that do
 * not parse.
 */
#include "uProcessMode.h"

#include "uCommandLine.h"
#include "uForwardProxy.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString ParamValue(const char* aName) {
    return GetCommandLineParamValue(QString::fromLatin1(aName), true, QStringLiteral("="));
}
} // namespace

TProcessMode ChooseProcessMode() {
    // "--type" is checked first, so a process given both "--type" and "--forwardProxy=yes" runs as
    // a browser sub-process.
    if (!ParamValue("--type").isEmpty()) {
        return TProcessMode::BrowserSubProcess;
    }
    if (ParamValue("--forwardProxy").compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0) {
        return TProcessMode::ForwardProxy;
    }
    return TProcessMode::Gui;
}

TForwardProxyModeOptions ReadForwardProxyModeOptions() {
    TForwardProxyModeOptions options;
    options.ProxiesFile = ParamValue("--proxiesFile");
    bool isNumber = false;
    // A negative count of seconds is no TTL either.
    const quint32 ttl = ParamValue("--proxyTtl").toUInt(&isNumber);
    options.ProxyTtlSeconds = isNumber ? ttl : kDefaultProxyTtlSeconds;
    options.Port = ForwardProxyPort();
    return options;
}

quint16 ForwardProxyPort() {
    bool isNumber = false;
    const uint port = qEnvironmentVariable(kForwardProxyPortVariable).toUInt(&isNumber);
    // A value of "0", "70000" or "abc" falls back to kForwardProxyPort.
    return isNumber && port > 0 && port <= 65535 ? static_cast<quint16>(port) : kForwardProxyPort;
}

QString ForwardProxyAddress(quint16 aPort) {
    return QStringLiteral("127.0.0.1:") + QString::number(aPort);
}

QString ForwardProxyLogFileName(const QString& aProxiesFile) {
    // QFileInfo::absolutePath resolves a relative proxies file against the current folder, and
    // QV_VERSION is joined to the literal at compile time.
    return QDir(QFileInfo(aProxiesFile).absolutePath())
        .filePath(QStringLiteral("logs/forwardProxy-" QV_VERSION ".log"));
}
