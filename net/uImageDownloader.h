// The thumbnail downloader: a pool of three workers, each with its own HTTP client, that fetch
// the pictures of results in the background, the most recently queued first. The receiver's
// OnDone runs on the worker with the bytes still held by the job, copies them and hands the
// picture on to the UI thread; it must not touch windows.
#pragma once

#include "uThreadPool.h"

#include <QBuffer>
#include <QString>
#include <memory>

class IEntry;
class IProxyProvider;
class TVHttpClient;

// A picture larger than this is refused: an image address is outside input.
inline constexpr qint64 cMaxImageSize = 20 * 1024 * 1024;

class TImageDownloaderThread : public TPoolThread {
public:
    // Its client: no compression, no cookies, 3 attempts, 30 s read time-out, pictures up to cMaxImageSize.
    explicit TImageDownloaderThread(std::shared_ptr<IProxyProvider> aProxyProvider);
    ~TImageDownloaderThread() override;

    TVHttpClient& HttpClient() const { return *fHttpCLient; }

private:
    std::unique_ptr<TVHttpClient> fHttpCLient;
};

class TImageDownloaderJob : public TPoolJob {
public:
    // aOnDone runs on the worker after a whole download, never after a failure or a stop.
    TImageDownloaderJob(const QString& aImageUrl, std::shared_ptr<IEntry> aEntry, TOnPoolJobDone aOnDone);
    ~TImageDownloaderJob() override;

    // Downloads ImageUrl with the worker's client into a new Result, left at position 0. A
    // download stops when the worker is asked to end or the program shuts down.
    void Work(TPoolThread& aWorker) override;

    const QString& ImageUrl() const { return fImageUrl; }
    const std::shared_ptr<IEntry>& Entry() const { return fEntry; }
    // The downloaded bytes, owned by the job; nullptr before Work.
    QBuffer* Result() const { return fResult.get(); }

private:
    QString fImageUrl;
    std::shared_ptr<IEntry> fEntry;
    std::unique_ptr<QBuffer> fResult;
    TOnPoolJobDone fOnImage;
    bool fCompleted = false;
};

// Queue jobs with AddJob(aJob, true), at the head, so the pictures painted last load first.
// Freeing the downloader stops the downloads under way and drops the queued jobs unrun.
class TImageDownloader : public TThreadPool {
public:
    static constexpr int cThreadCount = 3;

    explicit TImageDownloader(std::shared_ptr<IProxyProvider> aProxyProvider);
    ~TImageDownloader() override;
};
