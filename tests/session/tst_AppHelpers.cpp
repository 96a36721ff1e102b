// The shared helpers: waiting for a lock on the UI thread while the event loop and workers' blocking
// calls go on, stopping every search, and a file's size.
#include "HttpTestPeers.h"
#include "SearchTestSupport.h"
#include "uAppHelpers.h"
#include "uSearchWindow.h"
#include "uSearches.h"
#include "uSharedClients.h"
#include "uShutdown.h"
#include "uSynchronizator.h"
#include "uVHttpClient.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using searchtest::TestSite;
using searchtest::TWorld;

namespace {
using namespace std::chrono_literals;
constexpr auto kLongWait = 60s;

void WriteFile(const QString& aPath, const QByteArray& aData) {
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aData);
}

// A worker that holds aLock until told to let go; meanwhile it makes a blocking UI-thread call, which
// the UI thread must serve while it waits for the lock.
class TLockHolder {
public:
    explicit TLockHolder(TVCriticalSection& aLock) {
        fThread = std::thread([this, &aLock] {
            const TVLock lock(aLock);
            fHolding = true;
            Synch().SynchronizeBlocking([this] { fBlockingCallRan = IsUiThread(); });
            while (!fRelease) {
                std::this_thread::sleep_for(1ms);
            }
            fDone = true;
        });
        while (!fHolding) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ~TLockHolder() {
        fRelease = true;
        // Serves its blocking call, should the test have ended before the UI thread did.
        WaitOnUiThread([this] { return fDone.load(); });
        fThread.join();
    }
    void Release() { fRelease = true; }
    bool BlockingCallRan() const { return fBlockingCallRan; }

private:
    std::atomic<bool> fHolding{false};
    std::atomic<bool> fRelease{false};
    std::atomic<bool> fBlockingCallRan{false};
    std::atomic<bool> fDone{false};
    std::thread fThread;
};

} // namespace

TEST(AppHelpers, FileSizeIsZeroForMissingFilesAndFolders) {
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("empty")), {});
    WriteFile(dir.filePath(QStringLiteral("five")), "12345");
    struct TCase {
        QString Name;
        qint64 Size;
    };
    const TCase cases[] = {
        {QStringLiteral("missing"), 0}, {QStringLiteral("empty"), 0}, {QStringLiteral("five"), 5}};
    for (const TCase& c : cases) {
        EXPECT_EQ(Get_File_Size(dir.filePath(c.Name)), c.Size) << c.Name.toStdString();
    }
    EXPECT_EQ(Get_File_Size(dir.path()), 0);
    EXPECT_EQ(Get_File_Size(QString()), 0);
}

TEST(AppHelpers, EnterCriticalSectionProcessMessagesKeepsTheUiThreadServing) {
    TVCriticalSection lock(QStringLiteral("AppHelpers.lock"));
    TLockHolder holder(lock);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Events run while the UI thread waits; the worker lets go after a few of them.
        if (++ticks >= 5 && holder.BlockingCallRan()) {
            holder.Release();
        }
    });
    timer.start(10);
    ASSERT_TRUE(EnterCriticalSectionProcessMessages(lock));
    EXPECT_TRUE(holder.BlockingCallRan());
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    // Recursive for its owner: entering again succeeds at once.
    EXPECT_TRUE(EnterCriticalSectionProcessMessages(lock));
    lock.Release();
    lock.Release();
}

TEST(AppHelpers, EnterCriticalSectionProcessMessagesGivesUpWhenTheProgramEnds) {
    TVCriticalSection lock(QStringLiteral("AppHelpers.lock"));
    TLockHolder holder(lock);
    const QObject context;
    QTimer::singleShot(0, &context, [] { SetApplicationTerminating(true); });
    const bool entered = EnterCriticalSectionProcessMessages(lock);
    SetApplicationTerminating(false);
    EXPECT_FALSE(entered);
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
}

namespace {

// Holds every "ad" page until the test lets go, on a client that does not hear a stop during the
// transfer, so the test knows a search is still at its request when it stops it.
class AppHelpersPeer : public ::testing::Test {
protected:
    void SetUp() override {
        fServer.Server().Get("/list", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            {
                std::unique_lock lock(fMutex);
                fArrived.insert(aRequest.get_param_value("q"));
                fChanged.notify_all();
                // A safety net only: the test lets go long before.
                fChanged.wait_for(lock, kLongWait, [this] { return fRelease; });
            }
            const std::string page = aRequest.has_param("page") ? aRequest.get_param_value("page") : "1";
            aResponse.set_content("ad|Jun 14|Ad " + page + "|/ad/" + page + ".html|1\n", "text/plain");
        });
        fServer.Start();
        OverrideSiteHosts(ssOodle, {fServer.HostAndPort(), fServer.HostAndPort(), fServer.HostAndPort()});
        const auto client = std::make_shared<TVHttpClient>(nullptr, false, false, 1, 30000);
        client->SetAskActiveDuringTransfer(false);
        fClients->SetSiteClient(ssOodle, client);
        SetCurrentSharedHttpClients(fClients);
    }
    void TearDown() override {
        Release();
        SetCurrentSharedHttpClients(nullptr);
        ResetSiteHosts();
    }

    void Release() {
        const std::lock_guard lock(fMutex);
        fRelease = true;
        fChanged.notify_all();
    }
    // Whether the server holds a request of each of aQueries.
    bool Arrived(const std::set<std::string>& aQueries) {
        const std::lock_guard lock(fMutex);
        return std::includes(fArrived.begin(), fArrived.end(), aQueries.begin(), aQueries.end());
    }

    // A search of New York City, cars and trucks, on the held site only, asking for aQuery.
    TSearchPtr AddSearch(TSearches& aSearches, const QString& aQuery = QStringLiteral("idle")) {
        TSearchPtr search = aSearches.AddNewSearch();
        search->SetCompressedLocations({fWorld.Place(100)});
        search->SetCategories({fWorld.Category(52)});
        for (TBaseSiteSearch* site : search->SiteSearches()) {
            site->SetDoSearch(site->Site() == ssOodle);
        }
        TestSite(*search, ssOodle).Paths = {QStringLiteral("/list?q=") + aQuery};
        TestSite(*search, ssOodle).Pages = 20;
        return search;
    }

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::set<std::string> fArrived;
    bool fRelease = false;
    TLocalHttpServer fServer; // after what its handler uses, so it stops first
    std::shared_ptr<TSharedHttpClients> fClients = std::make_shared<TSharedHttpClients>();
    TWorld fWorld;
};

class TView : public ISearchResultsView {
public:
    bool ShowsSearch(const TSearch&) const override { return true; }
};

} // namespace

TEST_F(AppHelpersPeer, StopAllSearchesWithAndWithoutWaiting) {
    TSearches searches(fWorld.fServices);
    EXPECT_FALSE(StopAllSearches(searches, true));
    const TSearchPtr idle = AddSearch(searches);
    EXPECT_FALSE(StopAllSearches(searches, true));

    const TSearchPtr first = AddSearch(searches, QStringLiteral("first"));
    const TSearchPtr second = AddSearch(searches, QStringLiteral("second"));
    // The site's client takes one request at a time: the first search holds it, the second waits
    // for its turn.
    first->Search(std::make_shared<TView>(), true, false);
    ASSERT_TRUE(first->Searching());
    ASSERT_TRUE(WaitFor([this] { return Arrived({"first"}); }, kLongWait));
    second->Search(std::make_shared<TView>(), true, false);
    ASSERT_TRUE(second->Searching());
    // Without waiting it returns while the first search's site thread is still at its held request.
    EXPECT_TRUE(StopAllSearches(searches, false));
    EXPECT_TRUE(first->Searching());
    Release();
    EXPECT_TRUE(StopAllSearches(searches, true));
    EXPECT_FALSE(first->Searching());
    EXPECT_FALSE(second->Searching());
    EXPECT_FALSE(idle->Searching());
}
