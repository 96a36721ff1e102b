/*
 * Turns downloaded picture bytes into the JPEG original and thumbnail an entry keeps, and drives
 * the per-cell download that fetches them. Request, on the UI thread, picks what a cell shows and,
 * when needed, marks the entry as downloading and queues a TThumbnailJob. The job's completion, on
 * the downloader's worker, stores the result through OnEntryImageDownloaded, clears the mark and
 * posts aOnStored back. The job's destructor clears the mark whenever that completion did not run.
 */
#include "uThumbnailLoader.h"

#include "uAdTextUtils.h"
#include "uLogger.h"
#include "uSynchronizator.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace {

constexpr int kJpegQuality = 90;

// The format is read from the content. JPEG bytes are returned unchanged. Other formats are drawn
// onto white RGB32, so transparent parts turn white, and are re-encoded at quality 90.
std::optional<QByteArray> AsJpeg(const QByteArray& aBytes) {
    QBuffer source;
    source.setData(aBytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    if (format == "jpeg" || format == "jpg") {
        return aBytes;
    }
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QByteArray jpeg;
    QBuffer target(&jpeg);
    target.open(QIODevice::WriteOnly);
    if (!flat.save(&target, "JPG", kJpegQuality) || jpeg.isEmpty()) {
        return std::nullopt;
    }
    return jpeg;
}

} // namespace

bool IsUniformPicture(const QImage& aImage) {
    // An image that did not decode counts as uniform, so it is refused.
    if (aImage.isNull()) {
        return true;
    }
    const QRgb corner = aImage.pixel(0, 0);
    for (int y = 1; y < aImage.height(); ++y) {
        for (int x = 1; x < aImage.width(); ++x) {
            if (aImage.pixel(x, y) != corner) {
                return false;
            }
        }
    }
    return true;
}

std::optional<TThumbnail> MakeThumbnail(const QByteArray& aBytes) {
    const std::optional<QByteArray> original = AsJpeg(aBytes);
    if (!original) {
        return std::nullopt;
    }
    QImage bitmap;
    // ResizeImage also fills bitmap, so the uniformity test looks at the thumbnail.
    const QByteArray resized = ResizeImage(*original, bitmap, cThumbnailSize, cThumbnailSize);
    if (resized.isEmpty() || IsUniformPicture(bitmap)) {
        return std::nullopt;
    }
    return TThumbnail{*original, resized};
}

bool OnEntryImageDownloaded(const QByteArray& aBytes, IEntry& aEntry,
                            const std::function<void()>& aOnStored) {
    std::optional<TThumbnail> thumbnail;
    try {
        thumbnail = MakeThumbnail(aBytes);
    } catch (...) {
        Logger().Debug(QStringLiteral("A thumbnail could not be made: ") + CurrentExceptionMessage());
    }
    if (!thumbnail) {
        aEntry.SetImageDownloading(false);
        return false;
    }
    aEntry.SetOriginalImage(thumbnail->Original);
    aEntry.SetResizedImage(thumbnail->Resized);
    aEntry.SetImageDownloading(false);
    if (aOnStored) {
        Synch().SynchronizeNonBlockingPushToBack(
            QStringLiteral("TformMain.OnEntryImageDownloaded:rkvThumbnailedResults.Repaint"),
            [aOnStored](const QString&) { aOnStored(); }, QString(), 0);
    }
    return true;
}

// ---- TThumbnailJob

TThumbnailJob::TThumbnailJob(const QString& aImageUrl, const IEntryPtr& aEntry,
                             std::function<void()> aOnStored)
    : TImageDownloaderJob(aImageUrl, aEntry,
                          [](TPoolJob& aJob) {
                              auto& job = static_cast<TThumbnailJob&>(aJob);
                              // A missing entry or result skips this step, and the destructor then
                              // clears the mark instead.
                              if (job.Entry() && job.Result() != nullptr) {
                                  // It clears the mark itself; from here on a new download may
                                  // set it again, so the job's end must leave it alone.
                                  job.fFinished = true;
                                  OnEntryImageDownloaded(job.Result()->data(), *job.Entry(), job.fOnStored);
                              }
                          })
    , fOnStored(std::move(aOnStored)) {}

TThumbnailJob::~TThumbnailJob() {
    // A download that failed, was stopped or never ran leaves no picture and must not leave the
    // cell waiting for one.
    if (!fFinished && Entry()) {
        Entry()->SetImageDownloading(false);
    }
}

// ---- TThumbnailLoader

TThumbnailLoader::TThumbnailLoader(TImageDownloader* aDownloader, std::function<void()> aOnStored)
    : fDownloader(aDownloader)
    , fOnStored(std::move(aOnStored)) {}

TThumbnailLoader::TCellPicture TThumbnailLoader::Request(const IEntryPtr& aEntry) {
    if (!aEntry) {
        return TCellPicture::NoImage;
    }
    if (!aEntry->GetResizedImage().isEmpty()) {
        return TCellPicture::Picture;
    }
    const QString url = aEntry->GetImageUrl();
    if (url.isEmpty()) {
        return TCellPicture::NoImage;
    }
    if (aEntry->GetImageDownloading()) {
        return TCellPicture::Loading;
    }
    // operator[] inserts 0 the first time an address is seen.
    int& attempts = fAttempts[url];
    if (fDownloader == nullptr || attempts >= cMaxThumbnailAttempts) {
        return TCellPicture::NoImage;
    }
    // An attempt is counted when it is queued, whatever its outcome. After the third, the address
    // shows no image.
    ++attempts;
    aEntry->SetImageDownloading(true);
    fDownloader->AddJob(std::make_unique<TThumbnailJob>(url, aEntry, fOnStored), true);
    return TCellPicture::Loading;
}
