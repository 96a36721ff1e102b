// The hidden-browser workers' rules without a browser: pacing, the reply page's markers, the
// one-shot load end, the queue and the entry's contact path (with the stop of the reading thread),
// over a scripted page.
#include "HiddenBrowserTestSupport.h"
#include "uClReplyInfoExtractorCef.h"
#include "uDownload.h"
#include "uSearch.h"
#include "uSettings.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

// One wait-and-pause case. Seconds goes to both WaitBudgetMs and PauseMs. HighestRandom picks
// which end of its range the random source returns. Wait and Pause are the expected results, with
// 50000 as the base given to WaitBudgetMs.
struct TBudgetCase {
    const char* Name;
    int Seconds;
    bool HighestRandom;
    qint64 Wait;
    qint64 Pause;
};

class ReplyInfoExtractorBudget : public ::testing::TestWithParam<TBudgetCase> {};

TEST_P(ReplyInfoExtractorBudget, WaitAndPauseStayWithinTheirBounds) {
    const TBudgetCase& c = GetParam();
    TBrowserWorkerTimings timings;
    // Random is asked for a value in [0, aRange), and each case answers with either the lowest or
    // the highest value.
    timings.Random = [&c](int aRange) { return c.HighestRandom ? aRange - 1 : 0; };
    EXPECT_EQ(TClReplyInfoExtractorCef::WaitBudgetMs(c.Seconds, 50000, timings), c.Wait);
    EXPECT_EQ(TClReplyInfoExtractorCef::PauseMs(c.Seconds, timings), c.Pause);
}

// Worked from the values: the lowest wait is 50000 + 1000 per second + 100 (51100 at 1 s, 50100 at
// 0 s). The highest random adds 999 at 0 s and 1998 at 1 s. The pause is 100 and gains up to 999
// only at 1 s. A count of -5 gives the same results as 0.
INSTANTIATE_TEST_SUITE_P(Bounds, ReplyInfoExtractorBudget,
                         ::testing::Values(TBudgetCase{"OneSecondLowest", 1, false, 51100, 100},
                                           TBudgetCase{"OneSecondHighest", 1, true, 53098, 1099},
                                           TBudgetCase{"NoSecondsLowest", 0, false, 50100, 100},
                                           TBudgetCase{"NoSecondsHighest", 0, true, 51099, 100},
                                           TBudgetCase{"NegativeCountsAsNone", -5, true, 51099, 100}),
                         [](const auto& aInfo) { return std::string(aInfo.param.Name); });

struct TMarkerCase {
    const char* Name;
    QString Source;
    std::optional<QString> Result; // nothing: the page has not decided yet
};

class ReplyInfoExtractorMarkers : public ::testing::TestWithParam<TMarkerCase> {};

// ClassifyReplyPage returns nothing while the page is undecided. Otherwise it returns a verdict,
// and the test compares that verdict's Result only when one is expected.
TEST_P(ReplyInfoExtractorMarkers, FirstMatchingMarkerDecides) {
    const TMarkerCase& c = GetParam();
    const auto verdict = TClReplyInfoExtractorCef::ClassifyReplyPage(c.Source);
    ASSERT_EQ(verdict.has_value(), c.Result.has_value());
    if (verdict) {
        EXPECT_EQ(verdict->Result, *c.Result);
    }
}

// A decided page: it holds both the reply button and the reply options, with an address-like text
// inside the options.
const QString kDecided =
    QStringLiteral("<a class=\"reply_button\"></a><div class=\"reply_options\">x@y.z</div>");

// The cases fix the order of checks: the block notice beats the captcha, and both beat the reply
// options. "reply below", or reply options without a button, is decided with an empty result. A
// button alone stays undecided, so polling goes on. Markers in a different case match nothing.
INSTANTIATE_TEST_SUITE_P(
    Order, ReplyInfoExtractorMarkers,
    ::testing::Values(
        TMarkerCase{"BlockBeforeEverything", QStringLiteral("automatically blocked g-recaptcha ") + kDecided,
                    QStringLiteral("blocked")},
        TMarkerCase{"CaptchaBeforeReplyOptions", QStringLiteral("g-recaptcha ") + kDecided,
                    QStringLiteral("captcha")},
        TMarkerCase{"ReplyBelowBeforeReplyOptions", QStringLiteral("<b>reply below</b>") + kDecided,
                    QString()},
        TMarkerCase{"NoButtonBeforeReplyOptions", QStringLiteral("<div class=\"reply_options\"></div>"),
                    QString()},
        TMarkerCase{"ReplyOptionsGiveTheWholeSource", kDecided, kDecided},
        TMarkerCase{"ButtonAloneIsUndecided", QStringLiteral("<a class=\"reply_button\"></a>"), std::nullopt},
        TMarkerCase{"MarkersAreCaseSensitive", QStringLiteral("<a class=\"reply_button\"></a>REPLY_OPTIONS"),
                    std::nullopt}),
    [](const auto& aInfo) { return std::string(aInfo.param.Name); });

// Arm takes a callback and a frame condition. LoadEnd runs the callback only for a main frame the
// condition accepts, and afterwards the handler is disarmed.
TEST(LoadEndHandler, RunsOnceForTheFirstAcceptedMainFrame) {
    TLoadEndHandler handler;
    QStringList calls;
    handler.Arm([&calls](qint32 aStatus,
                         const TBrowserFrame& aFrame) { calls << aFrame.Url + QString::number(aStatus); },
                [](const TBrowserFrame& aFrame) { return aFrame.Url != QLatin1String("wrong"); });
    handler.LoadEnd(200, TBrowserFrame{false, QStringLiteral("sub")});  // not the main frame
    handler.LoadEnd(200, TBrowserFrame{true, QStringLiteral("wrong")}); // rejected: stays armed
    handler.LoadEnd(404, TBrowserFrame{true, QStringLiteral("page")});
    // The handler already fired for "page", so this later main-frame end is ignored.
    handler.LoadEnd(200, TBrowserFrame{true, QStringLiteral("again")});
    EXPECT_EQ(calls, QStringList{QStringLiteral("page404")});
}

TEST(LoadEndHandler, ALaterArmReplacesTheEarlierCallbackAndACallbackMayArmAgain) {
    TLoadEndHandler handler;
    QStringList calls;
    // The second Arm replaces this callback, so "first" never runs.
    handler.Arm([&calls](qint32, const TBrowserFrame&) { calls << QStringLiteral("first"); }, {});
    handler.Arm(
        [&](qint32, const TBrowserFrame&) {
            calls << QStringLiteral("second");
            // A load started from inside the callback gets a callback of its own.
            handler.Arm([&calls](qint32, const TBrowserFrame&) { calls << QStringLiteral("third"); }, {});
        },
        {});
    // The first end runs "second", which arms "third". The second end runs "third". The third end
    // finds nothing armed and does nothing.
    handler.LoadEnd(200, TBrowserFrame{});
    handler.LoadEnd(200, TBrowserFrame{});
    handler.LoadEnd(200, TBrowserFrame{});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("second"), QStringLiteral("third")}));
}

// A web address on loopback port 1. The fake page never connects anywhere; it answers every load
// itself.
const QString kAdLink = QStringLiteral("http://127.0.0.1:1/sfc/cto/4812345678.html");

// A second SetBrowser throws "Browser is already set!". The first page stays in use: it alone
// loads the ad, and its source becomes the job's result.
TEST(BrowserJobWorker, ASecondBrowserIsRefusedAndTheFirstKept) {
    const auto extractor = TClReplyInfoExtractorCef::Create(ShortTimings());
    const auto first = std::make_shared<TFakeChromiumWrapper>();
    first->SourceOf = [](const QString&) { return kDecided; };
    const auto second = std::make_shared<TFakeChromiumWrapper>();
    extractor->SetBrowser(first);
    try {
        extractor->SetBrowser(second);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Browser is already set!");
    }
    const auto job = std::make_shared<TEntryJob>(kAdLink);
    extractor->ExtractInfo(job);
    ASSERT_TRUE(job->WaitToComplete(5000));
    EXPECT_EQ(job->GetResult(), kDecided);
    EXPECT_EQ(first->Loads(), QStringList{kAdLink});
    EXPECT_TRUE(second->Loads().isEmpty());
}

// Three jobs are queued before any browser exists. The queue count of 3 is logged once, when the
// third is added.
TEST(BrowserJobWorker, QueuedJobsWaitForTheBrowserAndAbandonedOnesAreNeverOpened) {
    const TDebugLogScope debugLog;
    const auto extractor = TClReplyInfoExtractorCef::Create(ShortTimings());
    const auto wanted = std::make_shared<TEntryJob>(kAdLink);
    const auto givenUp = std::make_shared<TEntryJob>(QStringLiteral("http://127.0.0.1:1/sfc/cto/2.html"));
    const auto local = std::make_shared<TEntryJob>(QStringLiteral("file:///etc/passwd"));
    extractor->ExtractInfo(wanted);
    extractor->ExtractInfo(givenUp);
    extractor->ExtractInfo(local);
    EXPECT_EQ(debugLog.Count(QStringLiteral("TClReplyInfoExtractorCef.ExtractInfo: fJobQueue.Count = 3")), 1);
    EXPECT_TRUE(givenUp->Abandon());

    // The test waits five idle periods with no browser set, so the worker never takes a job
    // meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * ShortTimings().IdleMs));
    EXPECT_EQ(extractor->QueueCount(), 3); // nothing is taken without a browser
    EXPECT_EQ(extractor->GetCurrentJob(), nullptr);

    const auto page = std::make_shared<TFakeChromiumWrapper>();
    page->SourceOf = [](const QString&) { return kDecided; };
    // Once the page is set, the worker goes through the queue. The wanted ad is loaded. The
    // abandoned job is passed over and never completed. The local file ends as "error" without a
    // load.
    extractor->SetBrowser(page);
    ASSERT_TRUE(wanted->WaitToComplete(5000));
    // Only web pages are opened: a local file ends as an error without a load.
    ASSERT_TRUE(local->WaitToComplete(5000));
    EXPECT_EQ(local->GetResult(), "error");
    EXPECT_FALSE(givenUp->GetIsComplete());
    EXPECT_EQ(page->Loads(), QStringList{kAdLink});
    // The only script run is the click on the first reply button, once, for the one page loaded.
    EXPECT_EQ(page->Scripts(),
              QStringList{QStringLiteral("document.getElementsByClassName(\"reply_button\")[0].click();")});
    EXPECT_EQ(debugLog.Count(QStringLiteral("TClReplyInfoExtractorCef.NavigateEntryUrl.LoadEnd")), 1);
}

// The entry's contact path through the process's extractor, bound to a scripted page.
class EntryContactPath : public ::testing::Test {
protected:
    // Virtual so that EntryContactStop can lengthen every wait. Here the poll limit (300) is
    // shorter than the caller's wait (1000), which is shorter than the job's (2000).
    virtual TBrowserWorkerTimings Timings() const {
        TBrowserWorkerTimings timings = ShortTimings();
        timings.PollLimitMs = 300;
        timings.JobWaitMs = 2000;
        timings.CallerWaitMs = 1000;
        return timings;
    }
    void SetUp() override {
        fSettings.SetContactInfoExtractionSeconds(0);
        fExtractor = TClReplyInfoExtractorCef::Create(Timings());
        fExtractor->SetSettings(&fSettings);
        fExtractor->SetBrowser(fPage);
        // The extractor becomes the process's instance. TearDown frees it and must finish within 5
        // seconds.
        ASSERT_TRUE(TClReplyInfoExtractorCef::UseInstance(fExtractor));
        InstallContactExtractor();
        auto services = std::make_shared<TSearchServices>();
        services->Settings = &fSettings;
        // Entries are made on this search, whose services carry the fixture's settings.
        fSearch = TSearch::Create(services);
    }
    void TearDown() override {
        EXPECT_TRUE(TClReplyInfoExtractorCef::FreeInstance(std::chrono::seconds(5)));
        fExtractor.reset();
    }
    std::shared_ptr<TEntry> NewEntry() {
        // A Craigslist entry for kAdLink that belongs to the fixture's search.
        return std::make_shared<TEntry>(fSearch, TParsedEntry{.Site = ssCraigslist, .Link = kAdLink});
    }
    // Read on a worker thread, as the program does.
    static QString ContactInfoText(const std::shared_ptr<TEntry>& aEntry) {
        // std::launch::async runs the read on a thread of its own, and get() blocks until it
        // returns.
        return std::async(std::launch::async, [aEntry] { return aEntry->GetEntryContactInfoText(); }).get();
    }

    TSettings fSettings;
    std::shared_ptr<TFakeChromiumWrapper> fPage = std::make_shared<TFakeChromiumWrapper>();
    std::shared_ptr<TClReplyInfoExtractorCef> fExtractor;
    std::shared_ptr<TSearch> fSearch;
};

// The first read loads the page. The second returns the kept text without a new load, as the
// single load shows.
TEST_F(EntryContactPath, TheReplyPanelIsKeptOnceReadAndErrorsAreNot) {
    QString source = kDecided;
    fPage->SourceOf = [&source](const QString&) { return source; };
    const auto entry = NewEntry();
    EXPECT_EQ(ContactInfoText(entry), kDecided);
    EXPECT_EQ(ContactInfoText(entry), kDecided);
    EXPECT_EQ(entry->GetEntryContactInfoLastError(), QString());
    EXPECT_EQ(fPage->Loads().size(), 1);

    struct TErrorCase {
        QString Source;
        QString Error;
    };
    // A button with no reply options stays undecided until the 300 ms poll limit, and then ends as
    // "error".
    for (const TErrorCase& c :
         {TErrorCase{QStringLiteral("automatically blocked"), QStringLiteral("blocked")},
          TErrorCase{QStringLiteral("g-recaptcha reply_button"), QStringLiteral("captcha")},
          TErrorCase{QStringLiteral("reply_button"), QStringLiteral("error")}}) {
        source = c.Source;
        const auto failing = NewEntry();
        // The failure's word is kept as the error, never handed out as the ad's text.
        EXPECT_EQ(ContactInfoText(failing), QString());
        EXPECT_EQ(failing->GetEntryContactInfoLastError(), c.Error);
        // Nothing was kept, so the next read asks the site again.
        source = kDecided;
        EXPECT_EQ(ContactInfoText(failing), kDecided);
        EXPECT_EQ(failing->GetEntryContactInfoLastError(), QString());
    }
}

// Loads never end, so the caller gives up after its 1000 ms wait with "timeout". The job remains
// the worker's current job: abandoned, but not complete.
TEST_F(EntryContactPath, AJobThatDoesNotEndInTimeIsATimeoutAndIsGivenUp) {
    fPage->HangLoads = true;
    const auto entry = NewEntry();
    EXPECT_EQ(ContactInfoText(entry), QString());
    EXPECT_EQ(entry->GetEntryContactInfoLastError(), "timeout");
    const IEntryJobPtr job = fExtractor->GetCurrentJob();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->GetEntry(), entry);
    EXPECT_TRUE(job->GetAbandoned());
    EXPECT_FALSE(job->GetIsComplete());
}

TEST_F(EntryContactPath, WithoutTheSettingTheBrowserIsNotUsedAndTheUiThreadNeverWaitsForIt) {
    const auto entry = NewEntry();
    // Read on the test's own thread while the browser setting is on, the call throws instead of
    // waiting.
    EXPECT_THROW(entry->GetEntryContactInfoText(), Exception);

    fSettings.SetUseBrowserToExtractCraigslistContactInfo(false);
    // The direct way needs a Craigslist address, which this link is not: no text, no load.
    EXPECT_EQ(entry->GetEntryContactInfoText(), QString());
    EXPECT_TRUE(fPage->Loads().isEmpty());
    // The settings write themselves back at their end: the next test of this process reads them.
    fSettings.SetUseBrowserToExtractCraigslistContactInfo(true);
}

// The caller's and the worker's waits far longer than any test waits: only a stop ends them.
class EntryContactStop : public EntryContactPath {
protected:
    // All three waits are 60 s, far beyond the 5 s the test allows for the stop to work.
    TBrowserWorkerTimings Timings() const override {
        TBrowserWorkerTimings timings = EntryContactPath::Timings();
        timings.PollLimitMs = 60000;
        timings.JobWaitMs = 60000;
        timings.CallerWaitMs = 60000;
        return timings;
    }
};

TEST_F(EntryContactStop, TheStopOfTheReadingThreadEndsTheWaitGivesTheJobUpAndFreesThePage) {
    fPage->SourceOf = [](const QString&) { return kDecided; };
    fPage->HangLoads = true;
    const auto entry = NewEntry();
    std::atomic<bool> stopped{false};
    // As an export's worker reads it: under the stop of its "cancel".
    auto reading = std::async(std::launch::async, [&entry, &stopped] {
        // The read goes on only while this predicate holds, so setting stopped ends it.
        const TDownloadStopScope scope([&stopped] { return !stopped.load(); });
        return entry->GetEntryContactInfoText();
    });
    // The test waits for the hung load to start, so the stop hits the wait and not the queueing.
    ASSERT_TRUE(WaitFor([this] { return fPage->Loads().size() == 1; }, std::chrono::seconds(5)));
    stopped = true;
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the reading waited for the page";
    // Nothing was learnt about the ad: no text and no error kept.
    EXPECT_EQ(reading.get(), QString());
    EXPECT_EQ(entry->GetEntryContactInfoLastError(), QString());
    // The job stays current, now abandoned; the worker does not complete it.
    const IEntryJobPtr job = fExtractor->GetCurrentJob();
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->GetAbandoned());
    // The worker lets the page go at once, so the next reading is not held behind it.
    EXPECT_TRUE(WaitFor([this] { return fPage->Stops() == 1; }, std::chrono::seconds(5)));
    // With loads ending again, the next read on the same entry gets a normal result, which proves
    // the page was freed.
    fPage->HangLoads = false;
    auto next = std::async(std::launch::async, [&entry] { return entry->GetEntryContactInfoText(); });
    ASSERT_EQ(next.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(next.get(), kDecided);
}

} // namespace
