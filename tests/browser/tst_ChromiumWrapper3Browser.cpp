// The page wrapper over a real hidden page: load ends with their HTTP status, the one-shot
// callback of the last load, and the loading lock of a thread-safe wrapper.
#include "HiddenBrowserTestSupport.h"
#include "uChromiumWrapper3.h"
#include "uShutdown.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr std::chrono::seconds kLoadTimeout(30);

// What load ends reported, from whatever thread.
class TLoadEnds {
public:
    TOnLoadEnd Callback(const QString& aName) {
        return [this, aName](qint32 aStatus, const TBrowserFrame& aFrame) {
            const std::lock_guard lock(fMutex);
            fEnds << aName + QLatin1Char(' ') + QString::number(aStatus) + QLatin1Char(' ') + aFrame.Url;
        };
    }
    QStringList Ends() const {
        const std::lock_guard lock(fMutex);
        return fEnds;
    }

private:
    mutable std::mutex fMutex;
    QStringList fEnds;
};

TEST(ChromiumWrapper3Browser, OnlyTheLastLoadReportsItsEndWithItsStatus) {
    TAdSite site;
    THiddenPage page;
    TChromiumWrapper3 wrapper(page.Page(), false);
    TLoadEnds ends;
    // Replaced while the page is busy with it: its end is never reported, the new load's is.
    wrapper.Load(site.Url(QStringLiteral("/hang/1.html")), ends.Callback(QStringLiteral("replaced")));
    ASSERT_TRUE(
        WaitFor([&site] { return site.Requests(QStringLiteral("/hang/1.html")) == 1; }, kLoadTimeout));
    wrapper.Load(site.Url(QStringLiteral("/p/ok/2.html")), ends.Callback(QStringLiteral("ok")), &IsMainFrame);
    ASSERT_TRUE(WaitFor([&ends] { return !ends.Ends().isEmpty(); }, kLoadTimeout));
    wrapper.Load(site.Url(QStringLiteral("/missing.html")), ends.Callback(QStringLiteral("missing")));
    ASSERT_TRUE(WaitFor([&ends] { return ends.Ends().size() == 2; }, kLoadTimeout));
    wrapper.Load(site.Url(QStringLiteral("/p/ok/3.html")), ends.Callback(QStringLiteral("last")));
    ASSERT_TRUE(WaitFor([&ends] { return ends.Ends().size() == 3; }, kLoadTimeout));
    // The page's own later navigation is nobody's load end.
    wrapper.ExecuteJavaScript(
        QStringLiteral("location.href = '%1';").arg(site.Url(QStringLiteral("/p/ok/4.html"))));
    ASSERT_TRUE(
        WaitFor([&site] { return site.Requests(QStringLiteral("/p/ok/4.html")) == 1; }, kLoadTimeout));
    WaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(ends.Ends(),
              (QStringList{QStringLiteral("ok 200 ") + site.Url(QStringLiteral("/p/ok/2.html")),
                           QStringLiteral("missing 404 ") + site.Url(QStringLiteral("/missing.html")),
                           QStringLiteral("last 200 ") + site.Url(QStringLiteral("/p/ok/3.html"))}));
    EXPECT_THROW(TChromiumWrapper3(nullptr, false), Exception);
}

TEST(ChromiumWrapper3Browser, AThreadSafeWrapperStartsALoadOnlyOnceTheLastOneEnded) {
    TAdSite site;
    THiddenPage page;
    TChromiumWrapper3 wrapper(page.Page(), true);
    TLoadEnds ends;
    std::atomic<bool> secondLoadStarted{false};
    std::thread caller([&] {
        wrapper.Load(site.Url(QStringLiteral("/hang/1.html")));
        wrapper.Load(site.Url(QStringLiteral("/p/ok/2.html")), ends.Callback(QStringLiteral("second")));
        secondLoadStarted = true;
    });
    ASSERT_TRUE(
        WaitFor([&site] { return site.Requests(QStringLiteral("/hang/1.html")) == 1; }, kLoadTimeout));
    WaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(secondLoadStarted);
    // Stopping the silent load ends it, so the waiting load goes ahead.
    wrapper.Stop();
    const bool reported = WaitFor([&ends] { return !ends.Ends().isEmpty(); }, kLoadTimeout);
    if (!reported) {
        SetApplicationTerminating(true); // lets a caller stuck on the lock go
    }
    caller.join();
    SetApplicationTerminating(false);
    ASSERT_TRUE(reported);
    EXPECT_EQ(ends.Ends(),
              QStringList{QStringLiteral("second 200 ") + site.Url(QStringLiteral("/p/ok/2.html"))});
}

} // namespace
