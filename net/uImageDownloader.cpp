/*
 * Downloads pictures on a pool of worker threads, each owning an HTTP client. A job checks that it
 * runs on such a worker and fills a fresh in-memory buffer through that worker's client. A test of
 * the worker's and the program's end can stop the transfer. The job counts as complete only when
 * that test still passes afterwards, and only then does its done callback hand the job to the
 * receiver.
 */
#include "uImageDownloader.h"

#include "uExceptions.h"
#include "uShutdown.h"
#include "uVHttpClient.h"

// ---- TImageDownloaderThread

TImageDownloaderThread::TImageDownloaderThread(std::shared_ptr<IProxyProvider> aProxyProvider)
    : TPoolThread(QStringLiteral("TImageDownloaderThread"))
    , fHttpCLient(std::make_unique<TVHttpClient>(std::move(aProxyProvider), false, false, 3, 30000)) {
    // The cap bounds how much memory one picture's buffer may take.
    fHttpCLient->SetMaxBodySize(cMaxImageSize);
    // A worker asked to end (shut-down) drops its download at once.
    fHttpCLient->SetAskActiveDuringTransfer(true);
}

TImageDownloaderThread::~TImageDownloaderThread() {
    // The loop may still be inside a job that uses the client.
    EndThread();
}

// ---- TImageDownloaderJob

TImageDownloaderJob::TImageDownloaderJob(const QString& aImageUrl, std::shared_ptr<IEntry> aEntry,
                                         TOnPoolJobDone aOnDone)
    : TPoolJob(std::any(),
               [](TPoolJob& aJob) {
                   // A download stopped at shut-down ends without an error but has no picture.
                   auto& job = static_cast<TImageDownloaderJob&>(aJob);
                   if (job.fCompleted && job.fOnImage) {
                       job.fOnImage(job);
                   }
               })
    , fImageUrl(aImageUrl)
    , fEntry(std::move(aEntry))
    , fOnImage(std::move(aOnDone)) {}

TImageDownloaderJob::~TImageDownloaderJob() = default;

void TImageDownloaderJob::Work(TPoolThread& aWorker) {
    auto* downloader = dynamic_cast<TImageDownloaderThread*>(&aWorker);
    if (downloader == nullptr) {
        throw Exception(
            QStringLiteral("A picture can only be downloaded by a worker of the image downloader."));
    }
    TImageDownloaderThread& worker = *downloader;
    // The client calls this during the transfer, so ending the worker or the program stops a
    // download midway.
    const TActiveFunction active = [&worker] { return !worker.Terminated() && !IsApplicationTerminating(); };
    fCompleted = false;
    fResult = std::make_unique<QBuffer>();
    fResult->open(QIODevice::ReadWrite);
    worker.HttpClient().Get(fImageUrl, *fResult, nullptr, active);
    fResult->seek(0);
    // A stop can end Get without an exception, so testing again here tells a whole picture from a
    // cut one. When Get raises, this stays false and the error goes to the pool.
    fCompleted = active();
}

// ---- TImageDownloader

TImageDownloader::TImageDownloader(std::shared_ptr<IProxyProvider> aProxyProvider)
    : TThreadPool(0, QStringLiteral("TImageDownloader")) {
    // All workers share one proxy provider, but each gets its own client.
    for (int i = 0; i < cThreadCount; ++i) {
        AddThread(std::make_unique<TImageDownloaderThread>(aProxyProvider));
    }
}

TImageDownloader::~TImageDownloader() = default;
