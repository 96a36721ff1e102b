#include "uDownload.h"

#include "uCurlTransfer.h"
#include "uDataFolder.h"
#include "uRedact.h"
#include "uShutdown.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <mutex>

namespace {

struct DownloadFolder {
    std::mutex mutex;
    QString folder;
};

DownloadFolder& Folder() {
    static DownloadFolder folder;
    return folder;
}

TVCriticalSection& UrlMonCriticalSection() {
    static TVCriticalSection lock(QStringLiteral("GURLMonCriticalSection"));
    return lock;
}

// Where one system transfer writes its answer, and how much of it may come.
struct TSystemTarget {
    QIODevice& Device;
    qint64 MaxBytes;
    qint64 Written = 0;
    bool TooLarge = false;
};

size_t WriteToDevice(char* aBuffer, size_t aSize, size_t aCount, void* aUser) {
    auto& target = *static_cast<TSystemTarget*>(aUser);
    const auto size = static_cast<qint64>(aSize * aCount);
    // An answer that announces no length (chunked, or one that never ends) is cut here, as it comes;
    // libcurl refuses an announced one before it starts.
    if (size > target.MaxBytes - target.Written) {
        target.TooLarge = true;
        return 0;
    }
    if (target.Device.write(aBuffer, size) != size) {
        return 0;
    }
    target.Written += size;
    return aSize * aCount;
}

// The continue function of the innermost TDownloadStopScope of this thread.
thread_local TActiveFunction tStopScope;

int AbortOnShutdownOrStop(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return IsApplicationTerminating() || DownloadStopRequested() ? 1 : 0;
}

// How one system transfer ended.
enum TSystemEnd { seRead, seFailed, seTooLarge, seGone };

// One direct transfer of aURL into aDevice, at most aMaxBytes of it; seRead when a whole answer
// below 400 arrived, seGone for the answer that the page is not there.
TSystemEnd SystemTransfer(const QString& aURL, QIODevice& aDevice, qint64 aMaxBytes) {
    if (!IsHttpOrHttpsUrl(aURL)) {
        return seFailed;
    }
    TSystemTarget target{aDevice, std::max<qint64>(0, aMaxBytes)};
    TCurlEasy handle = NewCurlEasy();
    CURL* curl = handle.get();
    ApplyCurlBaseOptions(curl);
    const QByteArray url = EncodeUrlForCurl(aURL);
    const QByteArray agent = RandomUserAgent().toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 15L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToDevice);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    if (target.MaxBytes > 0) {
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(target.MaxBytes));
    }
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortOnShutdownOrStop);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = PerformTransfer(curl);
    if (target.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return seTooLarge;
    }
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return IsPageGoneStatus(status) ? seGone : seFailed;
    }
    return code == CURLE_OK ? seRead : seFailed;
}

TDownloadResult NotRead(TSystemEnd aEnd) {
    TDownloadResult result;
    result.TooLarge = aEnd == seTooLarge;
    result.Gone = aEnd == seGone;
    return result;
}

} // namespace

TDownloadStopScope::TDownloadStopScope(TActiveFunction aContinue)
    : fOuter(tStopScope) {
    tStopScope = [outer = fOuter, inner = std::move(aContinue)] {
        return (!outer || outer()) && (!inner || inner());
    };
}

TDownloadStopScope::~TDownloadStopScope() {
    tStopScope = fOuter;
}

bool DownloadStopRequested() {
    return tStopScope && !tStopScope();
}

QString DownloadDataFolder() {
    auto& folder = Folder();
    const std::lock_guard lock(folder.mutex);
    if (folder.folder.isEmpty()) {
        return GetDataFolder();
    }
    return folder.folder;
}

void SetDownloadDataFolder(const QString& aFolder) {
    auto& folder = Folder();
    const std::lock_guard lock(folder.mutex);
    folder.folder = aFolder;
}

TDownloadResult OsDownloadPage(const QString& aURL, qint64 aMaxBytes) {
    try {
        // All calls share one file, so they take turns. The turn is waited for in slices that ask
        // the caller's stop, so a stopped caller does not wait for another thread's stalled page.
        const std::unique_lock lock = AcquireWhileActive(
            UrlMonCriticalSection(), [] { return !IsApplicationTerminating() && !DownloadStopRequested(); });
        if (!lock) {
            return {};
        }
        QFile file(QDir(DownloadDataFolder()).filePath(kOsDownloadFileName));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw Exception(QStringLiteral("Cannot write ") + file.fileName() + QStringLiteral(": ") +
                            file.errorString());
        }
        const TSystemEnd end = SystemTransfer(aURL, file, aMaxBytes);
        file.close();
        if (end != seRead) {
            // A transfer that broke off, was stopped or passed the maximum wrote part of an answer:
            // none stays behind.
            file.remove();
            return NotRead(end);
        }
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return {QString::fromUtf8(file.readAll()), true};
    } catch (...) {
        // The file could not be used: read the answer in memory instead.
    }
    try {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const TSystemEnd end = SystemTransfer(aURL, buffer, aMaxBytes);
        if (end != seRead) {
            return NotRead(end);
        }
        if (bytes.size() > 0 && bytes.size() < 100) {
            throw Exception(QStringLiteral("Something went wrong with URLMon stream downloading ") + aURL);
        }
        return {QString::fromUtf8(bytes), true};
    } catch (const std::exception& e) {
        Logger().Debug(RedactSecrets(ExceptionMessage(e)));
    } catch (...) {
    }
    return {};
}

QString OsDownloadFile(const QString& aURL, qint64 aMaxBytes) {
    return OsDownloadPage(aURL, aMaxBytes).Text;
}

TDownloadResult DownloadPage(const QString& aURL, const std::shared_ptr<IVHTTPCLient>& aClient,
                             const TActiveFunction& aActiveFunction, qint64 aMaxBytes) {
    if (aURL.isEmpty() || DownloadStopRequested()) {
        return {};
    }
    try {
        if (aClient) {
            TActiveFunction active = aActiveFunction;
            if (tStopScope) {
                active = [scope = tStopScope, aActiveFunction] {
                    return scope() && (!aActiveFunction || aActiveFunction());
                };
            }
            TDownloadResult result;
            const TGetTextEnd end = aClient->GetText(aURL, result.Text, aMaxBytes, active);
            result.Read = end == gtRead;
            result.TooLarge = end == gtTooLarge;
            result.Gone = end == gtGone;
            if (!result.Read) {
                result.Text.clear();
            }
            return result;
        }
        if (aActiveFunction) {
            // The system download asks the caller too, as a client's text GET would.
            const TDownloadStopScope scope(aActiveFunction);
            return OsDownloadPage(aURL, aMaxBytes);
        }
        return OsDownloadPage(aURL, aMaxBytes);
    } catch (...) {
        return {};
    }
}

QString DownloadFile(const QString& aURL, const std::shared_ptr<IVHTTPCLient>& aClient,
                     const TActiveFunction& aActiveFunction, qint64 aMaxBytes) {
    return DownloadPage(aURL, aClient, aActiveFunction, aMaxBytes).Text;
}
