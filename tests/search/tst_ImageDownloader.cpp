// The thumbnail downloader against a local picture server that holds its answers: three downloads
// at a time, the newest job first, the bytes handed to OnDone, failures without OnDone, the size
// cap, and a shut-down that stops running downloads and drops the queued jobs.
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "uEntry.h"
#include "uImageDownloader.h"
#include "uSynchronizator.h"

#include <QElapsedTimer>
#include <climits>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Each index gives different bytes, and the '\0' followed by "end" means the comparison with the
// received picture fails if anything is cut short at the null byte.
std::string PictureBytes(int aIndex) {
    std::string bytes = "\xFF\xD8\xFF\xE0 picture ";
    bytes += std::to_string(aIndex);
    bytes.push_back('\0');
    bytes += "end";
    return bytes;
}

// Serves /img/<n> once three requests are inside at the same time (or after a while), and pictures
// that never end until released; records the order of the requests and the most at once.
class TPictureServer {
public:
    // Every route is registered before fServer.Start(), so no request can reach the server before
    // its handler exists.
    TPictureServer() {
        auto& server = fServer.Server();
        // Each /img/<n> request records its index, raises fInside and the highest count seen,
        // wakes the other waiting requests, then stays inside until its wait ends.
        server.Get(R"(/img/(\d+))", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            const int index = std::stoi(aRequest.matches[1]);
            {
                std::unique_lock lock(fMutex);
                fRequested.push_back(index);
                fMostInside = std::max(fMostInside, ++fInside);
                fChanged.notify_all();
                // Held until three are inside, or every expected request has come.
                fChanged.wait_for(lock, 2s, [this] {
                    return fInside >= 3 || static_cast<int>(fRequested.size()) >= fExpected || fReleased;
                });
            }
            std::this_thread::sleep_for(5ms);
            {
                const std::lock_guard lock(fMutex);
                --fInside;
            }
            aResponse.set_content(PictureBytes(index), "image/jpeg");
        });
        // Counts the hit and answers 404 with no body.
        server.Get("/missing.jpg", [this](const httplib::Request&, httplib::Response& aResponse) {
            Count("missing");
            aResponse.status = 404;
        });
        // A picture that comes a byte at a time until the test ends.
        server.Get("/endless.jpg", [this](const httplib::Request&, httplib::Response& aResponse) {
            Count("endless");
            // Writes one byte every 10 ms until Release, then ends the stream. Returning the write
            // result lets httplib stop the provider once the client has gone.
            aResponse.set_chunked_content_provider("image/jpeg", [this](size_t, httplib::DataSink& aSink) {
                if (Released()) {
                    aSink.done();
                    return true;
                }
                std::this_thread::sleep_for(10ms);
                return aSink.write("x", 1);
            });
        });
        // Builds a handler that serves aSize bytes of 'p' in 64 KiB blocks. Chunked responses
        // carry no length, and the other kind declares aSize up front. At aOffset = aSize - 10,
        // only the last 10 bytes are written.
        const auto sized = [this](const std::string& aName, std::size_t aSize, bool aChunked) {
            return [this, aName, aSize, aChunked](const httplib::Request&, httplib::Response& aResponse) {
                Count(aName);
                const auto provider = [aSize](size_t aOffset, httplib::DataSink& aSink) {
                    // A single static block is shared by every handler and thread, and it is only
                    // ever read.
                    static const std::string block(64 * 1024, 'p');
                    if (aOffset >= aSize) {
                        aSink.done();
                        return true;
                    }
                    return aSink.write(block.data(), std::min(block.size(), aSize - aOffset));
                };
                if (aChunked) {
                    aResponse.set_chunked_content_provider("image/jpeg", provider);
                } else {
                    aResponse.set_content_provider(
                        aSize, "image/jpeg", [provider](size_t aOffset, size_t, httplib::DataSink& aSink) {
                            return provider(aOffset, aSink);
                        });
                }
            };
        };
        // The at-limit picture is exactly cMaxImageSize bytes. The too-large ones are one byte
        // over: once with a declared length and once chunked, so the cap is tested both by the
        // header and by counting bytes.
        const auto limit = static_cast<std::size_t>(cMaxImageSize);
        server.Get("/at-limit.jpg", sized("at-limit", limit, true));
        server.Get("/too-large.jpg", sized("too-large", limit + 1, false));
        server.Get("/too-large-chunked.jpg", sized("too-large-chunked", limit + 1, true));
        fServer.Start();
    }
    // Runs before any member is destroyed, so waiting /img requests and endless streams end
    // instead of holding up fServer's shutdown.
    ~TPictureServer() { Release(); }

    QString Url(const QString& aPath) const { return fServer.Url(aPath); }
    // Lets the last requests of a batch pass without waiting for three to be inside.
    void SetExpected(int aCount) {
        const std::lock_guard lock(fMutex);
        fExpected = aCount;
    }
    void Release() {
        const std::lock_guard lock(fMutex);
        fReleased = true;
        fChanged.notify_all();
    }
    bool Released() {
        const std::lock_guard lock(fMutex);
        return fReleased;
    }
    std::vector<int> Requested() {
        const std::lock_guard lock(fMutex);
        return fRequested;
    }
    int MostInside() {
        const std::lock_guard lock(fMutex);
        return fMostInside;
    }
    int Hits(const std::string& aName) {
        const std::lock_guard lock(fMutex);
        return fHits[aName];
    }

private:
    void Count(const std::string& aName) {
        const std::lock_guard lock(fMutex);
        ++fHits[aName];
    }

    // fMutex guards every field below, and fChanged is the condition the /img handlers wait on
    // under it.
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<int> fRequested;
    std::map<std::string, int> fHits;
    int fInside = 0;
    int fMostInside = 0;
    int fExpected = INT_MAX;
    bool fReleased = false;
    TLocalHttpServer fServer; // last: its handlers stop before the fields they use go
};

// What the receiver saw, and how many jobs were freed.
struct TReceived {
    std::mutex mutex;
    std::map<QString, QByteArray> pictures; // by URL
    std::map<QString, qint64> positions;    // stream position when OnDone ran
    // Both flags start true and are only ever ANDed, so one false observation from any OnDone call
    // stays false.
    std::atomic<bool> offUi{true};
    std::atomic<bool> entryMatched{true};

    std::size_t Count() {
        const std::lock_guard lock(mutex);
        return pictures.size();
    }
};

// Records each OnDone into TReceived and counts destructions in fFreed. The callback holds its own
// copy of aEntry, so the entry's use count also shows whether the callback was released.
class TCountedJob : public TImageDownloaderJob {
public:
    TCountedJob(const QString& aUrl, std::shared_ptr<IEntry> aEntry, TReceived& aReceived,
                std::atomic<int>& aFreed)
        : TImageDownloaderJob(aUrl, aEntry,
                              [&aReceived, aEntry](TPoolJob& aJob) {
                                  auto& job = static_cast<TImageDownloaderJob&>(aJob);
                                  aReceived.offUi = aReceived.offUi && !IsUiThread();
                                  aReceived.entryMatched = aReceived.entryMatched && job.Entry() == aEntry;
                                  const std::lock_guard lock(aReceived.mutex);
                                  // The stream position is kept so the test can check that Result
                                  // is rewound to 0 before OnDone reads it.
                                  aReceived.positions[job.ImageUrl()] = job.Result()->pos();
                                  aReceived.pictures[job.ImageUrl()] = job.Result()->data();
                              })
        , fFreed(aFreed) {}
    ~TCountedJob() override { ++fFreed; }

private:
    std::atomic<int>& fFreed;
};

class ImageDownloaderTest : public ::testing::Test {
protected:
    // Without an entry argument, each job gets its own new TEntry.
    std::unique_ptr<TCountedJob> Job(const QString& aPath, std::shared_ptr<IEntry> aEntry = nullptr) {
        return std::make_unique<TCountedJob>(fPictures.Url(aPath),
                                             aEntry ? aEntry : std::make_shared<TEntry>(), fReceived, fFreed);
    }

    TPictureServer fPictures;
    TReceived fReceived;
    std::atomic<int> fFreed{0};
};

TEST_F(ImageDownloaderTest, ThreeAtOnceAndTheNewestJobFirst) {
    const auto entry = std::make_shared<TEntry>();
    {
        TImageDownloader downloader(nullptr);
        EXPECT_EQ(downloader.ThreadCount(), 3);
        // Queued while nothing is handed out, as when the view paints a screenful at once.
        downloader.SetPaused(true);
        fPictures.SetExpected(10);
        for (int i = 0; i < 10; ++i) {
            downloader.AddJob(Job(QStringLiteral("/img/%1").arg(i), entry), true);
        }
        downloader.SetPaused(false);
        ASSERT_TRUE(WaitFor([&] { return fReceived.Count() == 10; }, 30s));
        // Jobs are freed after OnDone, so the pictures arriving does not yet mean fFreed has
        // reached 10.
        ASSERT_TRUE(WaitFor([&] { return fFreed == 10; }, 10s));
    }
    // The server holds each request until three are inside, so reaching 3 shows three ran
    // together, and never 4 shows no more did.
    EXPECT_EQ(fPictures.MostInside(), 3);
    const std::vector<int> requested = fPictures.Requested();
    ASSERT_EQ(requested.size(), 10u);
    // Job 9 was added last, so it must be among the first three requests if the newest job goes
    // first.
    EXPECT_NE(std::find(requested.begin(), requested.begin() + 3, 9), requested.begin() + 3)
        << "the job queued last is among the first three requested";
    const std::lock_guard lock(fReceived.mutex);
    for (int i = 0; i < 10; ++i) {
        const QString url = fPictures.Url(QStringLiteral("/img/%1").arg(i));
        const std::string bytes = PictureBytes(i);
        EXPECT_EQ(fReceived.pictures[url], QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        EXPECT_EQ(fReceived.positions[url], 0);
    }
    EXPECT_TRUE(fReceived.offUi);
    EXPECT_TRUE(fReceived.entryMatched);
    // Every job let its entry go.
    EXPECT_EQ(entry.use_count(), 1);
}

TEST_F(ImageDownloaderTest, FailedAndOversizedPicturesAreAskedOnceWithoutOnDone) {
    struct Case {
        const char* path;
        const char* name;
        bool done;
    };
    const Case cases[] = {
        {"/missing.jpg", "missing", false},
        {"/too-large.jpg", "too-large", false},
        {"/too-large-chunked.jpg", "too-large-chunked", false},
        {"/at-limit.jpg", "at-limit", true},
    };
    TImageDownloader downloader(nullptr);
    for (const Case& c : cases) {
        downloader.AddJob(Job(QString::fromLatin1(c.path)), true);
    }
    // Failed jobs never call OnDone, so frees are the only sign that all four cases have finished.
    ASSERT_TRUE(WaitFor([&] { return fFreed == static_cast<int>(std::size(cases)); }, 60s));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // One hit per path shows that a failed or oversized picture is not requested again.
        EXPECT_EQ(fPictures.Hits(c.name), 1);
        const std::lock_guard lock(fReceived.mutex);
        const auto found = fReceived.pictures.find(fPictures.Url(QString::fromLatin1(c.path)));
        EXPECT_EQ(found != fReceived.pictures.end(), c.done);
        if (found != fReceived.pictures.end()) {
            // A picture of exactly cMaxImageSize bytes is delivered whole.
            EXPECT_EQ(found->second.size(), cMaxImageSize);
        }
    }
}

TEST_F(ImageDownloaderTest, ShutDownStopsRunningDownloadsAndDropsQueuedJobs) {
    auto downloader = std::make_unique<TImageDownloader>(nullptr);
    for (int i = 0; i < 10; ++i) {
        downloader->AddJob(Job(QStringLiteral("/endless.jpg?%1").arg(i)), false);
    }
    // Three endless downloads are running and the other seven jobs are still queued.
    ASSERT_TRUE(WaitFor([&] { return fPictures.Hits("endless") == 3; }, 10s));
    EXPECT_EQ(downloader->GetBusyThreadsCount(), 3);
    // Should the stop not reach the downloads, the server ends them after a while, so the test
    // fails on the time it took instead of hanging.
    std::mutex watchdogMutex;
    std::condition_variable watchdogWake;
    bool finished = false;
    // If the reset has not returned within 20 s, the watchdog releases the server. The endless
    // streams then end, and the timing check below fails instead of the test hanging.
    std::thread watchdog([&] {
        std::unique_lock lock(watchdogMutex);
        if (!watchdogWake.wait_for(lock, 20s, [&] { return finished; })) {
            fPictures.Release();
        }
    });
    QElapsedTimer timer;
    timer.start();
    // Destroying the downloader must stop the three running downloads and free the seven queued
    // jobs.
    downloader.reset();
    {
        const std::lock_guard lock(watchdogMutex);
        finished = true;
    }
    watchdogWake.notify_all();
    watchdog.join();
    // Bounded: a running download notices the stop within about a second, not after its time-outs.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(fFreed, 10);
    EXPECT_EQ(fReceived.Count(), 0u);
    // Still three hits: none of the queued jobs reached the server.
    EXPECT_EQ(fPictures.Hits("endless"), 3);
}

} // namespace
