// A request whose caller stops wanting it (a stopped search, a cancelled export) ends in every wait
// of the direct client: its turn behind another caller's held page, a transfer waiting for its page
// (asked often enough to stop at once), and its pacing.
#include "HttpTestPeers.h"
#include "ManualClock.h"
#include "TestSupport.h"
#include "uVHttpClient.h"

#include <QBuffer>
#include <QScopeGuard>
#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// "/held" answers only when let go (or after a minute); "/page" at once. Counts what it was asked.
class THeldSite {
public:
    THeldSite() {
        fServer.Server().Get("/held", [this](const httplib::Request&, httplib::Response& aResponse) {
            ++fHeld;
            std::unique_lock lock(fMutex);
            fReleased.wait_for(lock, 60s, [this] { return fRelease; });
            aResponse.set_content("held page", "text/html");
        });
        fServer.Server().Get("/page", [this](const httplib::Request&, httplib::Response& aResponse) {
            ++fPages;
            aResponse.set_content("page", "text/html");
        });
        fServer.Start();
    }
    ~THeldSite() { Release(); }
    void Release() {
        const std::lock_guard lock(fMutex);
        fRelease = true;
        fReleased.notify_all();
    }
    QString Url(const QString& aPath) const { return fServer.Url(aPath); }

    std::atomic<int> fHeld{0};
    std::atomic<int> fPages{0};

private:
    std::mutex fMutex;
    std::condition_variable fReleased;
    bool fRelease = false;
    TLocalHttpServer fServer; // last: it stops before the members its handlers use
};

QString Text(TVHttpClient& aClient, const QString& aURL, const TActiveFunction& aActive) {
    QString text;
    aClient.Get(aURL, text, nullptr, aActive);
    return text;
}

} // namespace

TEST(ClientWaitStops, AStoppedCallerLeavesItsTurnBehindAnotherCallersHeldPage) {
    THeldSite site;
    TVHttpClient client(nullptr, false, false, 1, 30000);
    // The first caller is still wanted: the client is its own until the page comes.
    auto first = std::async(std::launch::async, [&] { return Text(client, site.Url("/held"), {}); });
    ASSERT_TRUE(WaitFor([&site] { return site.fHeld.load() == 1; }, 10s));
    std::atomic<bool> wanted{true};
    auto second = std::async(std::launch::async, [&] {
        return Text(client, site.Url("/page"), [&wanted] { return wanted.load(); });
    });
    // Still waiting for its turn a while later.
    EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
    wanted = false;
    ASSERT_EQ(second.wait_for(5s), std::future_status::ready)
        << "the stopped caller waited for the held page";
    EXPECT_EQ(second.get(), QString());
    EXPECT_EQ(site.fPages.load(), 0);
    // The first caller's page is not disturbed by it.
    EXPECT_EQ(first.wait_for(0ms), std::future_status::timeout);
    site.Release();
    EXPECT_EQ(first.get(), QStringLiteral("held page"));
}

TEST(ClientWaitStops, ATransferWaitingForItsPageAsksItsCallerAboutTenTimesASecond) {
    THeldSite site;
    TVHttpClient client(nullptr, false, false, 1, 30000);
    std::atomic<int> asked{0};
    std::atomic<bool> wanted{true};
    auto reading = std::async(std::launch::async, [&] {
        return Text(client, site.Url("/held"), [&] {
            ++asked;
            return wanted.load();
        });
    });
    ASSERT_TRUE(WaitFor([&site] { return site.fHeld.load() == 1; }, 10s));
    const int before = asked.load();
    std::this_thread::sleep_for(2s);
    const int during = asked.load() - before;
    wanted = false;
    // So a stop is heard within a tenth of a second or so, not after a whole one.
    EXPECT_GE(during, 8) << "asked " << during << " times in 2 s";
    ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(reading.get(), QString());
}

TEST(ClientWaitStops, AStoppedCallerEndsItsPacingWithoutARequest) {
    THeldSite site;
    const TManualClockScope clock;
    TVHttpClient client(nullptr, false, false, 1, 30000);
    client.SetSleepTimeout(5);
    EXPECT_EQ(Text(client, site.Url("/page"), {}), QStringLiteral("page"));
    // Wanted when its turn comes, no longer once it has to wait for the pause.
    int asked = 0;
    EXPECT_EQ(Text(client, site.Url("/page"), [&asked] { return ++asked == 1; }), QString());
    EXPECT_EQ(clock->Waits(), (std::vector<TManualClock::TWait>{{5s, true}}));
    EXPECT_EQ(site.fPages.load(), 1);
    // The pause still counts from the request that went out.
    EXPECT_EQ(Text(client, site.Url("/page"), {}), QStringLiteral("page"));
    EXPECT_EQ(clock->Waits(), (std::vector<TManualClock::TWait>{{5s, true}, {5s, false}}));
    EXPECT_EQ(site.fPages.load(), 2);
}
