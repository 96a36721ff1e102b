// The thumbnails of the grid: what a cell shows for an entry (its picture, the loading animation
// or the no-image picture), the lazy download of an entry's picture through the session's
// thumbnail downloader, and what the downloader's worker does with the bytes (OnEntryImageDownloaded).
//
// A picture is tried at most cMaxThumbnailAttempts times per address, and a download that fails
// or brings a picture that is refused clears the entry's downloading mark, so the cell falls back
// to the no-image picture instead of loading (and downloading) for ever. Pictures come in any
// format Qt reads and are kept as JPEG, as the store holds them.
#pragma once

#include "uEntry.h"
#include "uImageDownloader.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

// The longer side of a thumbnail.
inline constexpr int cThumbnailSize = 125;
inline constexpr int cMaxThumbnailAttempts = 3;

// A downloaded picture as the entry keeps it: the full picture and the thumbnail, both JPEG.
struct TThumbnail {
    TJpegData Original;
    TJpegData Resized;
};

// True when every pixel outside the first row and the first column equals the top-left pixel (a
// blank placeholder rather than a picture).
bool IsUniformPicture(const QImage& aImage);
// The picture in aBytes as the entry keeps it: JPEG data stays as it came, any other format Qt
// reads is written as JPEG (transparent parts on white); the thumbnail has its longer side
// cThumbnailSize. Nothing when the bytes do not decode, the picture is of one colour, or the
// thumbnail cannot be written.
std::optional<TThumbnail> MakeThumbnail(const QByteArray& aBytes);

// The downloader's completion for one entry, on a worker: an accepted picture is stored on the
// entry, then aOnStored is queued to the UI thread as "TformMain.OnEntryImageDownloaded:
// rkvThumbnailedResults.Repaint"; in every case the entry's downloading mark is cleared.
bool OnEntryImageDownloaded(const QByteArray& aBytes, IEntry& aEntry, const std::function<void()>& aOnStored);

// A thumbnail download that clears its entry's downloading mark however it ends: done, refused,
// failed, stopped, or dropped unrun at shut-down.
class TThumbnailJob : public TImageDownloaderJob {
public:
    TThumbnailJob(const QString& aImageUrl, const IEntryPtr& aEntry, std::function<void()> aOnStored);
    ~TThumbnailJob() override;

private:
    std::function<void()> fOnStored;
    bool fFinished = false; // the completion ran and dealt with the mark
};

class TThumbnailLoader {
public:
    enum class TCellPicture { Picture, Loading, NoImage };

    // aDownloader (the session's; nullptr: no downloads) must outlive the loader. aOnStored runs
    // on the UI thread after a picture was stored.
    TThumbnailLoader(TImageDownloader* aDownloader, std::function<void()> aOnStored);

    // What the cell of aEntry shows now; starts a download (newest first) when the entry has a
    // picture address, none is running and the address has attempts left. UI thread only.
    TCellPicture Request(const IEntryPtr& aEntry);
    // How many downloads of aImageUrl were started.
    int Attempts(const QString& aImageUrl) const { return fAttempts.value(aImageUrl); }

private:
    TImageDownloader* fDownloader;
    std::function<void()> fOnStored;
    QHash<QString, int> fAttempts;
};
