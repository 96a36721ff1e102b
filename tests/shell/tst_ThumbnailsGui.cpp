// Thumbnails: what the downloader's completion does with the bytes (JPEG kept as it came, other
// formats stored as JPEG, blank and broken pictures refused, the mark cleared in every case), and
// the grid over a local picture server through the real downloader: pictures appear, a blank
// picture and a failing address are tried three times each and then show the no-image picture,
// with no further requests.
#include "GuiTestSupport.h"
#include "HttpTestPeers.h"
#include "ResultsTestSupport.h"
#include "TestSupport.h"
#include "uImageDownloader.h"
#include "uResultsPictures.h"
#include "uResultsViews.h"
#include "uSettings.h"
#include "uSynchronizator.h"
#include "uThumbnailLoader.h"
#include "uThumbnailsView.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

using resultstest::MakeEntry;
using resultstest::TAd;
using resultstest::TResultsWorld;

namespace {
using namespace std::chrono_literals;

// A picture with something in it: a gradient, a disc and a bar.
QImage Photo(int aWidth, int aHeight, QColor aColor, bool aTransparent = false) {
    // Starts white, or fully transparent when aTransparent is set, so the PNG case has real
    // transparency around the rounded rectangle. The gradient, disc and bar keep the picture from
    // being one flat colour.
    QImage image(aWidth, aHeight, QImage::Format_ARGB32);
    image.fill(aTransparent ? Qt::transparent : Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, aHeight);
    sky.setColorAt(0, aColor.lighter(160));
    sky.setColorAt(1, aColor);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRoundedRect(QRectF(aWidth * 0.05, aHeight * 0.05, aWidth * 0.9, aHeight * 0.9), 12, 12);
    painter.setBrush(QColor(0xFF, 0xD2, 0x4A));
    painter.drawEllipse(QPointF(aWidth * 0.7, aHeight * 0.35), aWidth * 0.12, aWidth * 0.12);
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawRect(QRectF(aWidth * 0.15, aHeight * 0.7, aWidth * 0.5, aHeight * 0.1));
    return image;
}

// Returns aImage as Qt's writer encodes it for aFormat, the bytes a picture server would send.
QByteArray Encode(const QImage& aImage, const char* aFormat) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    aImage.save(&buffer, aFormat);
    return bytes;
}

// One flat grey with nothing else in it, the kind of picture the completion must refuse as blank.
QImage Blank(int aWidth, int aHeight) {
    QImage image(aWidth, aHeight, QImage::Format_RGB32);
    image.fill(QColor(0xDD, 0xDD, 0xDD));
    return image;
}

// Decodes strictly as JPEG, so only JPEG bytes give a size. Anything else yields an invalid QSize,
// which never equals an expected size.
QSize DecodedSize(const QByteArray& aJpeg) {
    QImage image;
    return image.loadFromData(aJpeg, "JPG") ? image.size() : QSize();
}

// Pictures by path, with the requests counted.
class TPictureServer {
public:
    // Every GET path is answered from fPictures, and each request is counted in fHits even when it
    // ends in 404, so the tests can count failed tries as well as good ones.
    TPictureServer() {
        fServer.Server().Get(
            R"(/(.*))", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                const std::string path = aRequest.matches[1];
                // The handler runs on the server's threads while the test thread calls Put and
                // Hits, so all three take the same mutex.
                const std::lock_guard lock(fMutex);
                ++fHits[path];
                const auto found = fPictures.find(path);
                if (found == fPictures.end()) {
                    aResponse.status = 404;
                    return;
                }
                aResponse.set_content(found->second.constData(), static_cast<size_t>(found->second.size()),
                                      "application/octet-stream");
            });
        fServer.Start();
    }
    void Put(const std::string& aPath, const QByteArray& aBytes) {
        const std::lock_guard lock(fMutex);
        fPictures[aPath] = aBytes;
    }
    // A path never requested reads as zero; operator[] also adds it to the map.
    int Hits(const std::string& aPath) {
        const std::lock_guard lock(fMutex);
        return fHits[aPath];
    }
    QString Url(const QString& aPath) const { return fServer.Url(QLatin1Char('/') + aPath); }

private:
    TLocalHttpServer fServer;
    std::mutex fMutex;
    std::map<std::string, QByteArray> fPictures;
    std::map<std::string, int> fHits;
};

} // namespace

TEST(Thumbnails, WhatTheCompletionKeepsOfEachPicture) {
    const QByteArray photo = Encode(Photo(400, 300, QColor(0x3A, 0x7B, 0xD5)), "JPG");
    // Original and Resized are the sizes the stored JPEGs must decode to. KeptAsItCame says
    // whether the stored original is byte for byte the download. Each expected thumbnail fits its
    // longer side into 125: 400 x 300 scales by 125/400 to 125 x 93.75, expected as 94; 200 x 400
    // gives 62 x 125; the 50 x 40 BMP is enlarged by 2.5 to 125 x 100.
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Accepted;
        QSize Original;
        QSize Resized;
        bool KeptAsItCame;
    } cases[] = {
        {"JPEG 400 x 300", photo, true, {400, 300}, {125, 94}, true},
        {"PNG with transparency, taller than wide",
         Encode(Photo(200, 400, Qt::darkGreen, true), "PNG"),
         true,
         {200, 400},
         {62, 125},
         false},
        {"BMP smaller than a thumbnail",
         Encode(Photo(50, 40, Qt::red), "BMP"),
         true,
         {50, 40},
         {125, 100},
         false},
        {"blank JPEG", Encode(Blank(300, 200), "JPG"), false, {}, {}, false},
        {"blank PNG", Encode(Blank(30, 20), "PNG"), false, {}, {}, false},
        {"not a picture", QByteArray("<html>Not found</html>"), false, {}, {}, false},
        {"cut-off JPEG", photo.left(20), false, {}, {}, false},
        {"nothing", QByteArray(), false, {}, {}, false},
    };
    for (const auto& c : cases) {
        const IEntryPtr entry = MakeEntry(TAd());
        // Set beforehand, so the next check shows that the completion clears the mark whether it
        // accepts or refuses.
        entry->SetImageDownloading(true);
        // Counts calls of the repaint callback; an accepted picture must call it exactly once.
        int stored = 0;
        EXPECT_EQ(OnEntryImageDownloaded(c.Bytes, *entry, [&stored] { ++stored; }), c.Accepted) << c.Name;
        EXPECT_FALSE(entry->GetImageDownloading()) << c.Name;
        if (c.Accepted) {
            // The repaint is queued to the UI thread, once.
            EXPECT_TRUE(WaitFor([&stored] { return stored == 1; }, 5s)) << c.Name;
            // Whatever format arrived, the stored original must begin with the JPEG start-of-image
            // marker.
            EXPECT_TRUE(entry->GetOriginalImage().startsWith("\xFF\xD8")) << c.Name;
            EXPECT_EQ(DecodedSize(entry->GetOriginalImage()), c.Original) << c.Name;
            EXPECT_EQ(DecodedSize(entry->GetResizedImage()), c.Resized) << c.Name;
            EXPECT_EQ(entry->GetOriginalImage() == c.Bytes, c.KeptAsItCame) << c.Name;
        } else {
            // A refused download stores nothing at all, neither original nor thumbnail.
            EXPECT_TRUE(entry->GetOriginalImage().isEmpty()) << c.Name;
            EXPECT_TRUE(entry->GetResizedImage().isEmpty()) << c.Name;
        }
    }
    // Gives the event loop 30 ms to run what the accepted cases queued before the next part.
    QTest::qWait(30);
    // A transparent picture is laid on white, not black.
    const IEntryPtr entry = MakeEntry(TAd());
    // No repaint callback is given here, and the picture is still accepted.
    ASSERT_TRUE(OnEntryImageDownloaded(Encode(Photo(200, 400, Qt::darkGreen, true), "PNG"), *entry, nullptr));
    QImage original;
    ASSERT_TRUE(original.loadFromData(entry->GetOriginalImage()));
    // Pixel (1, 1) lies outside the rounded rectangle, which starts 5% in (10 pixels of 200), so
    // it was transparent. A grey level above 240 shows it was laid on white.
    EXPECT_GT(qGray(original.pixel(1, 1)), 240);

    // An empty image counts as uniform.
    EXPECT_TRUE(IsUniformPicture(QImage()));
    QImage almost = Blank(10, 10);
    almost.setPixel(0, 5, qRgb(0, 0, 0)); // the first column does not count
    EXPECT_TRUE(IsUniformPicture(almost));
    almost.setPixel(5, 5, qRgb(0, 0, 0));
    // A differing pixel at (5, 5), inside the counted area, makes the picture non-uniform.
    EXPECT_FALSE(IsUniformPicture(almost));
}

TEST(Thumbnails, AFailedOrStoppedDownloadClearsTheMark) {
    TPictureServer server;
    const IEntryPtr entry = MakeEntry(TAd());
    {
        // Scoped so this downloader and loader are destroyed before the shut-down case below.
        TImageDownloader downloader(nullptr);
        TThumbnailLoader loader(&downloader, nullptr);
        entry->SetImageUrl(server.Url(QStringLiteral("missing.jpg")));
        EXPECT_EQ(loader.Request(entry), TThumbnailLoader::TCellPicture::Loading);
        EXPECT_TRUE(entry->GetImageDownloading());
        // While it runs, nothing more is asked.
        EXPECT_EQ(loader.Request(entry), TThumbnailLoader::TCellPicture::Loading);
        // The 404 from the server ends the download. The mark must clear within 10 s, after
        // exactly one request and one counted attempt for the address.
        ASSERT_TRUE(WaitFor([&entry] { return !entry->GetImageDownloading(); }, 10s));
        EXPECT_EQ(server.Hits("missing.jpg"), 1);
        EXPECT_EQ(loader.Attempts(entry->GetImageUrl()), 1);
    }
    // A download dropped unrun at shut-down lets go of its mark too.
    TImageDownloader downloader(nullptr);
    // Paused, so the job stays queued and never runs.
    downloader.SetPaused(true);
    TThumbnailLoader loader(&downloader, nullptr);
    EXPECT_EQ(loader.Request(entry), TThumbnailLoader::TCellPicture::Loading);
    EXPECT_TRUE(entry->GetImageDownloading());
    // Dropping the queued job clears the mark at once; the check right after does not wait.
    downloader.ClearJobs();
    EXPECT_FALSE(entry->GetImageDownloading());
    // Without a picture address, or without a downloader, there is nothing to load.
    EXPECT_EQ(loader.Request(MakeEntry(TAd())), TThumbnailLoader::TCellPicture::NoImage);
    TThumbnailLoader offline(nullptr, nullptr);
    EXPECT_EQ(offline.Request(entry), TThumbnailLoader::TCellPicture::NoImage);
}

class ThumbnailsGui : public ::testing::Test {
protected:
    // Turns the results grid on and serves three real pictures plus a blank one. missing.jpg is
    // never put, so it always answers 404.
    void SetUp() override {
        fSettings.SetResultsAsThumbnails(true);
        fSettings.ColorSettings().RestoreDefaults();
        fServer.Put("photo.jpg", Encode(Photo(400, 300, QColor(0x3A, 0x7B, 0xD5)), "JPG"));
        fServer.Put("sunset.jpg", Encode(Photo(320, 240, QColor(0xD5, 0x5A, 0x2A)), "JPG"));
        fServer.Put("plant.png", Encode(Photo(200, 400, QColor(0x2E, 0x8B, 0x57), true), "PNG"));
        fServer.Put("blank.jpg", Encode(Blank(300, 200), "JPG"));
    }

    // aId makes each ad's link distinct. A null aPath leaves the ad without a picture address.
    IEntryPtr Add(const char* aTitle, const char* aPath, int aId) {
        TAd ad;
        ad.Title = QString::fromLatin1(aTitle);
        ad.Link = QStringLiteral("http://newyork.craigslist.org/brk/%1.html").arg(aId);
        if (aPath != nullptr) {
            ad.ImageUrl = fServer.Url(QString::fromLatin1(aPath));
        }
        return fWorld.Add(ad);
    }

    TSettings fSettings;
    TPictureServer fServer;
    // Declared after fServer, so the downloader and the world are destroyed before the server
    // stops.
    TImageDownloader fDownloader{nullptr};
    TResultsWorld fWorld;
};

TEST_F(ThumbnailsGui, PicturesLoadOnceAndBadOnesGiveUpAfterThreeTries) {
    const IEntryPtr photo = Add("Road bike, carbon frame", "photo.jpg", 5001);
    const IEntryPtr plant = Add("Fiddle-leaf fig in a pot", "plant.png", 5002);
    const IEntryPtr blank = Add("Blank placeholder picture", "blank.jpg", 5003);
    const IEntryPtr missing = Add("Picture that is gone", "missing.jpg", 5004);
    const IEntryPtr none = Add("Ad without a picture", nullptr, 5005);
    const IEntryPtr sunset = Add("Painting of a sunset, framed", "sunset.jpg", 5006);
    fWorld.Show();
    TResultsViews views(&fSettings, &fDownloader);
    views.resize(660, 420);
    views.show();
    views.SetCurrentSearch(fWorld.Search);
    ASSERT_TRUE(views.rkvThumbnailedResults->isVisible());

    // Waits until the three good thumbnails exist, and until blank.jpg and missing.jpg were each
    // asked for exactly three times with their marks cleared.
    ASSERT_TRUE(WaitFor(
        [&] {
            return !photo->GetResizedImage().isEmpty() && !plant->GetResizedImage().isEmpty() &&
                   !sunset->GetResizedImage().isEmpty() && fServer.Hits("blank.jpg") == 3 &&
                   fServer.Hits("missing.jpg") == 3 && !blank->GetImageDownloading() &&
                   !missing->GetImageDownloading();
        },
        30s));
    EXPECT_EQ(DecodedSize(photo->GetResizedImage()), QSize(125, 94));
    EXPECT_EQ(DecodedSize(plant->GetResizedImage()), QSize(62, 125));
    EXPECT_TRUE(blank->GetResizedImage().isEmpty());
    EXPECT_TRUE(missing->GetResizedImage().isEmpty());

    // The grid keeps painting (the loading repaints ran out): no further requests go out.
    for (int i = 0; i < 10; ++i) {
        views.rkvThumbnailedResults->viewport()->repaint();
        QTest::qWait(30);
    }
    EXPECT_EQ(fServer.Hits("photo.jpg"), 1);
    EXPECT_EQ(fServer.Hits("plant.png"), 1);
    EXPECT_EQ(fServer.Hits("blank.jpg"), 3);
    EXPECT_EQ(fServer.Hits("missing.jpg"), 3);
    TThumbnailLoader& loader = views.ThumbnailLoader();
    // After three failed tries the loader answers NoImage without asking again; a loaded picture
    // answers Picture.
    EXPECT_EQ(loader.Request(blank), TThumbnailLoader::TCellPicture::NoImage);
    EXPECT_EQ(loader.Request(missing), TThumbnailLoader::TCellPicture::NoImage);
    EXPECT_EQ(loader.Request(none), TThumbnailLoader::TCellPicture::NoImage);
    EXPECT_EQ(loader.Request(photo), TThumbnailLoader::TCellPicture::Picture);
    // The queued work is drained, so the grab below shows the final cells.
    EXPECT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 30s));

    // What the cells show: the photo's cell holds its thumbnail's colours, the no-image cell its grey card.
    const QImage grid = views.rkvThumbnailedResults->viewport()->grab().toImage();
    const QRect photoCell = views.rkvThumbnailedResults->visualRect(views.Model().index(0, 0));
    // Samples the middle of the photo's thumbnail: 47 is half its 94-pixel height, below the
    // cell's top offset of 10. The blue test photo must show more blue than red.
    const QColor photoCentre = grid.pixelColor(photoCell.center().x(), photoCell.top() + 10 + 47);
    EXPECT_GT(photoCentre.blue(), photoCentre.red()) << photoCentre.name().toStdString();
    const QRect noneCell = views.rkvThumbnailedResults->visualRect(views.Model().index(4, 0));
    // Five pixels into the no-image card of the ad without a picture, the test expects grey
    // F2F2F2.
    EXPECT_EQ(grid.pixelColor(noneCell.center().x(), noneCell.top() + 10 + 5), QColor(0xF2, 0xF2, 0xF2));

    // Selected, visited, checked and marked cells, as a person would see them.
    photo->SetVisited(true);
    sunset->SetReplied(true);
    views.rkvThumbnailedResults->selectionModel()->select(views.Model().index(1, 0),
                                                          QItemSelectionModel::Select);
    views.rkvThumbnailedResults->setCurrentIndex(views.Model().index(1, 0));
    views.ViewHelper().Repaint();
    QTest::qWait(50);
    SaveScreenshot(views, QStringLiteral("results-grid"));
}
