#include "uPageFetchOptions.h"

#include "uCommandLine.h"
#include "uExceptions.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <unistd.h>

namespace {
QString OptionValue(const QString& aName, bool* aGiven = nullptr) {
    QString value;
    const bool given = GetCommandLineParamValue(aName, false, QStringLiteral(" "), value);
    if (aGiven) {
        *aGiven = given;
    }
    return value;
}

bool IsOwnSwitch(const QString& aFlag) {
    for (const char* name : {"--proxy-server", "--single-process", "--no-proxy-server", "--proxy-pac-url"}) {
        const QString prefix = QString::fromLatin1(name);
        if (aFlag == prefix || aFlag.startsWith(prefix + QLatin1Char('='))) {
            return true;
        }
    }
    return false;
}
} // namespace

TPageFetchOptions ReadPageFetchOptions(TPageFetchBuild aBuild) {
    TPageFetchOptions options;
    options.Url = OptionValue(QStringLiteral("-url"));
    if (aBuild == TPageFetchBuild::Vireflow) {
        options.SingleProcess = OptionValue(QStringLiteral("-singleProcess")) == QLatin1String("true");
    }
    options.ProxyHost = OptionValue(QStringLiteral("-proxyHost"));
    options.ProxyPort = OptionValue(QStringLiteral("-proxyPort"));
    options.ProxyUser = OptionValue(QStringLiteral("-proxyUser"), &options.ProxyUserGiven);
    options.OutputFile = OptionValue(QStringLiteral("-outputFile"));
    options.CacheDir = OptionValue(QStringLiteral("-cacheDir"));
    return options;
}

quint32 PageFetchReadTimeout(TPageFetchBuild aBuild, bool aSingleProcess) {
    if (aBuild == TPageFetchBuild::Tarnwick || aSingleProcess) {
        return 60000;
    }
    return 30000;
}

QString ReadPasswordLine(int aFd) {
    QByteArray bytes;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(aFd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || c == '\r' || c == '\n') {
            break;
        }
        bytes.append(c);
    }
    return QString::fromUtf8(bytes);
}

QString BuildChromiumFlags(const QString& aInherited, const TPageFetchOptions& aOptions,
                           bool aSingleProcess) {
    QStringList flags;
    for (const QString& flag :
         aInherited.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (!IsOwnSwitch(flag)) {
            flags << flag;
        }
    }
    if (!flags.contains(QStringLiteral("--disable-gpu"))) {
        flags << QStringLiteral("--disable-gpu");
    }
    if (!aOptions.ProxyHost.isEmpty()) {
        // The switches travel as one blank-separated text, so a host or port must not hold anything
        // but address characters.
        static const QRegularExpression hostPattern(
            QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9._:-]+)$"));
        static const QRegularExpression portPattern(QStringLiteral("^[0-9]{0,5}$"));
        if (!hostPattern.match(aOptions.ProxyHost).hasMatch()) {
            throw Exception(QStringLiteral("Invalid proxy host: ") + aOptions.ProxyHost);
        }
        if (!portPattern.match(aOptions.ProxyPort).hasMatch()) {
            throw Exception(QStringLiteral("Invalid proxy port: ") + aOptions.ProxyPort);
        }
        QString host = aOptions.ProxyHost;
        if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))) {
            host = QLatin1Char('[') + host + QLatin1Char(']'); // a bare IPv6 address
        }
        // Without a port the browser takes the scheme's default rather than reading "host:" as
        // no proxy at all.
        flags << QStringLiteral("--proxy-server=") + host +
                     (aOptions.ProxyPort.isEmpty() ? QString() : QLatin1Char(':') + aOptions.ProxyPort);
    }
    if (aSingleProcess) {
        flags << QStringLiteral("--single-process");
    }
    return flags.join(QLatin1Char(' '));
}

bool IsFolderSafeToDelete(const QString& aFolder) {
    if (aFolder.trimmed().isEmpty()) {
        return false;
    }
    const QString folder = QDir::cleanPath(QFileInfo(aFolder).absoluteFilePath());
    const QString home = QDir::cleanPath(QDir::homePath());
    if (folder == QLatin1String("/") || folder == home) {
        return false;
    }
    return !(home + QLatin1Char('/')).startsWith(folder + QLatin1Char('/'));
}

bool WriteResultFile(const QString& aText, const QString& aFileName) {
    // Written in place and not synced to the disk: the client reads the file once the helper has
    // ended and deletes it at once, so a sync (a wait on the disk at every run) would buy nothing.
    QFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // An empty result stays an empty file, without a byte-order mark.
    const QByteArray bytes = aText.isEmpty()
                                 ? QByteArray()
                                 : QByteArrayLiteral("\xEF\xBB\xBF") + WithCrLfLineBreaks(aText).toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}
