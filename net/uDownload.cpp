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

size_t WriteToDevice(char* aBuffer, size_t aSize, size_t aCount, void* aUser) {
    auto* device = static_cast<QIODevice*>(aUser);
    const auto size = static_cast<qint64>(aSize * aCount);
    return device->write(aBuffer, size) == size ? aSize * aCount : 0;
}

// The continue function of the innermost TDownloadStopScope of this thread.
thread_local TActiveFunction tStopScope;

int AbortOnShutdownOrStop(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return IsApplicationTerminating() || DownloadStopRequested() ? 1 : 0;
}

// One direct transfer of aURL into aTarget; true when a whole answer below 400 arrived.
bool SystemTransfer(const QString& aURL, QIODevice& aTarget) {
    if (!IsHttpOrHttpsUrl(aURL)) {
        return false;
    }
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
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &aTarget);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortOnShutdownOrStop);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    return PerformTransfer(curl) == CURLE_OK;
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

QString OsDownloadFile(const QString& aURL) {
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
        const bool ok = SystemTransfer(aURL, file);
        file.close();
        if (!ok) {
            // A transfer that broke off or was stopped wrote part of an answer: none stays behind.
            file.remove();
            return {};
        }
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll());
    } catch (...) {
        // The file could not be used: read the answer in memory instead.
    }
    try {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!SystemTransfer(aURL, buffer)) {
            return {};
        }
        if (bytes.size() > 0 && bytes.size() < 100) {
            throw Exception(QStringLiteral("Something went wrong with URLMon stream downloading ") + aURL);
        }
        return QString::fromUtf8(bytes);
    } catch (const std::exception& e) {
        Logger().Debug(RedactSecrets(ExceptionMessage(e)));
    } catch (...) {
    }
    return {};
}

QString DownloadFile(const QString& aURL, const std::shared_ptr<IVHTTPCLient>& aClient,
                     const TActiveFunction& aActiveFunction) {
    QString result;
    if (aURL.isEmpty() || DownloadStopRequested()) {
        return result;
    }
    try {
        if (aClient) {
            if (tStopScope) {
                const TActiveFunction scope = tStopScope;
                aClient->Get(aURL, result, nullptr, [scope, aActiveFunction] {
                    return scope() && (!aActiveFunction || aActiveFunction());
                });
            } else {
                aClient->Get(aURL, result, nullptr, aActiveFunction);
            }
        } else if (aActiveFunction) {
            // The system download asks the caller too, as a client's text GET would.
            const TDownloadStopScope scope(aActiveFunction);
            result = OsDownloadFile(aURL);
        } else {
            result = OsDownloadFile(aURL);
        }
    } catch (...) {
        result.clear();
    }
    return result;
}
