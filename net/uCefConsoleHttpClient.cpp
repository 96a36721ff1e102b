#include "uCefConsoleHttpClient.h"

#include "uDownload.h"
#include "uFileUtils.h"
#include "uProcessLaunch.h"
#include "uProxy.h"
#include "uRedact.h"
#include "uShutdown.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QThread>

namespace {

void DeleteOutputFile(const QString& aFileName) {
    if (!QFile::exists(aFileName) || QFile::remove(aFileName)) {
        return;
    }
    QThread::msleep(1);
    QFile::remove(aFileName);
}

} // namespace

quint32 TCefConsoleHttpClient::HelperWorstCaseMs(TPageFetchHelperKind aKind, bool aIsSingleProcess) {
    // Vireflow loads once within 60 s single-process, else 30 s; Tarnwick loads up to three pages
    // (the page, the advanced-search page, the page again) within 60 s each.
    const quint32 helper = aKind == hkTarnwick ? 3 * 60000 : (aIsSingleProcess ? 60000 : 30000);
    return helper + kHelperStartUpMs;
}

TCefConsoleHttpClient::TCefConsoleHttpClient(const QString& aBinaryName,
                                             std::shared_ptr<IProxyProvider> aProxyProvider,
                                             bool aIsSingleProcess, const QString& aOutputDir,
                                             const QString& aCacheDir, TPageFetchHelperKind aKind)
    : fCriticalSection(QStringLiteral("TCefConsoleHttpClient critical section"))
    , fBinaryName(aBinaryName)
    , fProxyProvider(std::move(aProxyProvider))
    , fIsSingleProcess(aIsSingleProcess)
    , fReadTimeout(HelperWorstCaseMs(aKind, aIsSingleProcess))
    , fOutputDir(aOutputDir)
    , fCacheDir(aCacheDir) {}

TCefConsoleHttpClient::~TCefConsoleHttpClient() = default;

int TCefConsoleHttpClient::SleepTimeout() const {
    const TVLock lock(fCriticalSection);
    return fSleepTimeout;
}

void TCefConsoleHttpClient::SetSleepTimeout(int aSleepTimeout) {
    const TVLock lock(fCriticalSection);
    fSleepTimeout = aSleepTimeout;
}

TLogLevel TCefConsoleHttpClient::FailureLogLevel() const {
    const TVLock lock(fCriticalSection);
    return fFailureLogLevel;
}

void TCefConsoleHttpClient::SetFailureLogLevel(TLogLevel aLevel) {
    const TVLock lock(fCriticalSection);
    fFailureLogLevel = aLevel;
}

quint32 TCefConsoleHttpClient::ReadTimeout() const {
    const TVLock lock(fCriticalSection);
    return fReadTimeout;
}

void TCefConsoleHttpClient::SetReadTimeout(quint32 aReadTimeout) {
    const TVLock lock(fCriticalSection);
    fReadTimeout = aReadTimeout;
}

void TCefConsoleHttpClient::Get(const QString& aURL, QString& aStr, const TOnProgressEvent& onProgress,
                                const TActiveFunction& aActiveFunction) {
    Q_UNUSED(onProgress);
    const std::unique_lock lock = AcquireWhileActive(fCriticalSection, aActiveFunction);
    if (!lock) {
        return;
    }
    // Every wait of the request ends once the caller no longer wants it (a stopped search, a
    // cancelled export) or the program ends: the helper's page load too.
    const auto stop = [&aActiveFunction] {
        return IsApplicationTerminating() || (aActiveFunction && !aActiveFunction());
    };
    if (!fPacer.Pace(fSleepTimeout, stop)) {
        return;
    }

    // One argument per value: whatever a URL holds, it stays the value of "-url".
    QStringList arguments = {QStringLiteral("-url"), aURL};
    if (fIsSingleProcess) {
        arguments << QStringLiteral("-singleProcess") << QStringLiteral("true");
    }
    QByteArray stdInText;
    if (fProxyProvider) {
        // The procedure variant picks among HTTP proxies only; the password goes to the helper's
        // standard input, never onto its command line.
        QStringList proxyArguments;
        const std::shared_ptr<TProxy> used = fProxyProvider->SetupProxy(TProxySetupProc(
            [&](const QString& aHost, quint32 aPort, const QString& aUsername, const QString& aPassword) {
                proxyArguments = {QStringLiteral("-proxyHost"), aHost,
                                  QStringLiteral("-proxyPort"), QString::number(aPort),
                                  QStringLiteral("-proxyUser"), aUsername};
                stdInText = aPassword.toUtf8() + '\n';
            }));
        // The helper sets up whatever it is given as an HTTP proxy. Another provider (a single stored
        // proxy) may hand out any type, so the type is checked here: a SOCKS proxy fails the request
        // rather than going direct past the proxy the user chose.
        if (used && used->ProxyType() != ptHttp) {
            throw Exception(QStringLiteral("The proxy %1 is not an HTTP proxy; pages loaded through the "
                                           "browser helper can only use HTTP proxies.")
                                .arg(used->ToString()));
        }
        if (used) {
            arguments << proxyArguments;
        } else {
            stdInText.clear();
        }
    }
    QString outputFile;
    if (!fOutputDir.isEmpty()) {
        QTemporaryFile file(QDir(fOutputDir).filePath(QStringLiteral("outXXXXXX")));
        file.setAutoRemove(false);
        if (!file.open()) {
            throw Exception(QStringLiteral("Couldn't create output file"));
        }
        outputFile = file.fileName();
        file.close();
        arguments << QStringLiteral("-outputFile") << outputFile;
    }
    const auto removeOutput = qScopeGuard([&outputFile] {
        if (!outputFile.isEmpty()) {
            DeleteOutputFile(outputFile);
        }
    });
    if (!fCacheDir.isEmpty()) {
        arguments << QStringLiteral("-cacheDir") << fCacheDir;
    }

    // The helper writes what the site sent: a page past the maximum ends its run, whether it comes
    // into the output file or onto the standard output.
    const auto tooLarge = [this, aURL] {
        Logger().Log(
            fFailureLogLevel,
            RedactSecrets(
                QStringLiteral("The page at %1 is larger than %2 bytes.").arg(aURL).arg(kMaxPageBytes)));
        return TAnswerTooLargeException(
            QStringLiteral("The answer is larger than %1 bytes").arg(kMaxPageBytes));
    };
    bool outputTooLarge = false;
    const auto stopOrTooLarge = [&] {
        if (!outputFile.isEmpty() && QFileInfo(outputFile).size() > kMaxPageBytes) {
            outputTooLarge = true;
            return true;
        }
        return stop();
    };
    std::unique_ptr<QProcess> process;
    const quint32 code =
        ExecuteCommandAndRedirectStdOut(fBinaryName, arguments, true, fReadTimeout, process, stdInText,
                                        stopOrTooLarge, outputFile.isEmpty() ? kMaxPageBytes : 0);
    if (outputTooLarge || code == kProcessOutputTooLarge) {
        aStr.clear();
        throw tooLarge();
    }
    if (code == kProcessWaitStopped) {
        aStr.clear();
        return;
    }
    if (code != 0) {
        const QString message = code == kProcessStillActive
                                    ? RedactSecrets(QStringLiteral("Loading URL took too long: ") + aURL)
                                    : QString();
        aStr.clear();
        if (!message.isEmpty()) {
            Logger().Log(fFailureLogLevel, message);
        } else {
            // The raised error stays empty as callers expect; the log keeps the start of the
            // helper's own text, whatever the file's size.
            QString helperText;
            QFile written(outputFile);
            if (!outputFile.isEmpty() && written.open(QIODevice::ReadOnly)) {
                helperText = QString::fromUtf8(written.read(8000)).left(2000);
            }
            Logger().Log(fFailureLogLevel,
                         RedactSecrets(QStringLiteral("The page-fetch helper ended with code ") +
                                       QString::number(code) + QStringLiteral(" for ") + aURL +
                                       QStringLiteral(": ") + helperText.trimmed()));
        }
        throw TUrlGetException(message);
    }
    QString text;
    if (outputFile.isEmpty()) {
        text = QString::fromUtf8(process->readAllStandardOutput());
    } else {
        // The helper may have written more in its last moments.
        if (QFileInfo(outputFile).size() > kMaxPageBytes) {
            aStr.clear();
            throw tooLarge();
        }
        // Lines joined with CR LF; a byte-order mark decides the encoding, else UTF-8.
        text = LoadStringFromFile(outputFile);
    }
    aStr = text;
}
