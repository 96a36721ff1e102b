// The windowed program with its hidden browsers: the login gives the contact extractor and the
// reply-form sender pages of the window, and the exit marks the program as terminating and ends both
// workers before the window and the session go, leaving the next run in this process unmarked. The
// exit while a search's page loads in the page-fetch helper ends that load rather than waiting.
#include "MainWindowTestSupport.h"
#include "uClReplyInfoExtractorCef.h"
#include "uClassifiedAdsReplier.h"
#include "uGuiMode.h"
#include "uSharedClients.h"
#include "uShutdown.h"

#include <QElapsedTimer>
#include <QWebEnginePage>

using namespace mainwintest;

namespace {

class MainWindowBrowser : public MainWindowTestBase {};

// What the run saw of the hidden browsers while the window was up, and at the window's end.
struct TSeenAtLogin {
    bool ExtractorBound = false;
    bool ReplierBound = false;
    QStringList Pages;
    bool TerminatingWhileUp = true;
    bool ExtractorRunningAtWindowEnd = true;
    bool ReplierRunningAtWindowEnd = true;
    bool TerminatingAtWindowEnd = false;
};

} // namespace

TEST_F(MainWindowBrowser, LoginBindsBothHiddenBrowsersAndTheExitEndsTheirWorkersFirst) {
    ASSERT_FALSE(TClReplyInfoExtractorCef::HasInstance());
    ASSERT_FALSE(TClassifiedAdsReplier::HasInstance());
    TAnsweredDialogs dialogs;
    TModalAnswerer answerer(dialogs.Answer());
    TSeenAtLogin seen;
    TGuiModeOptions options;
    options.DataFolder = fData;
    options.TemplatesFolder = QStringLiteral(QV_BUILD_DIR "/data");
    options.StartForwardProxy = false;
    options.FirstRunWindow = [](bool, bool) {};
    options.SplashWindow = [] {};
    options.CheckForUpdateAtStart = false;
    options.OnWindowCreated = [&seen](TformMain& aWindow) {
        QObject::connect(&aWindow, &TformMain::StartupStep, &aWindow,
                         [&seen, &aWindow](const QString& aStep) {
                             if (aStep != QStringLiteral("shown")) {
                                 return;
                             }
                             seen.ExtractorBound = TClReplyInfoExtractorCef::HasInstance() &&
                                                   TClReplyInfoExtractorCef::GetInstance()->HasBrowser();
                             seen.ReplierBound = TClassifiedAdsReplier::HasInstance() &&
                                                 TClassifiedAdsReplier::GetInstance()->HasBrowser();
                             for (const QWebEnginePage* page : aWindow.findChildren<QWebEnginePage*>()) {
                                 seen.Pages << page->objectName();
                             }
                             seen.TerminatingWhileUp = IsApplicationTerminating();
                             // The hidden pages have no view: the window looks as it does without them.
                             SaveScreenshot(aWindow, QStringLiteral("main-window-with-hidden-browsers"));
                             QTimer::singleShot(0, &aWindow, &TformMain::actExitExecute);
                         });
        QObject::connect(&aWindow, &QObject::destroyed, [&seen] {
            seen.ExtractorRunningAtWindowEnd = TClReplyInfoExtractorCef::HasInstance();
            seen.ReplierRunningAtWindowEnd = TClassifiedAdsReplier::HasInstance();
            seen.TerminatingAtWindowEnd = IsApplicationTerminating();
        });
    };

    EXPECT_EQ(RunGui(options), kGuiExitOk) << dialogs.Boxes.join(QLatin1Char('\n')).toStdString();

    EXPECT_TRUE(seen.ExtractorBound);
    EXPECT_TRUE(seen.ReplierBound);
    seen.Pages.sort();
    // The two hidden pages and the preview's own.
    EXPECT_EQ(seen.Pages,
              QStringList({QStringLiteral("wbPreviewCefPage"), QStringLiteral("wbReplyClassifiedAds"),
                           QStringLiteral("wbReplyInfoCef")}));
    // The exit's own queued calls and the session's saves ran before the program was marked.
    EXPECT_FALSE(seen.TerminatingWhileUp);
    EXPECT_TRUE(seen.TerminatingAtWindowEnd);
    EXPECT_FALSE(seen.ExtractorRunningAtWindowEnd);
    EXPECT_FALSE(seen.ReplierRunningAtWindowEnd);
    EXPECT_FALSE(TClReplyInfoExtractorCef::HasInstance());
    EXPECT_FALSE(TClassifiedAdsReplier::HasInstance());
    EXPECT_FALSE(IsApplicationTerminating());
    EXPECT_TRUE(QFile::exists(StorePath()));
}

TEST_F(MainWindowBrowser, TheExitEndsASearchsPageLoadInThePageFetchHelperAtOnce) {
    const QString helperFolder = QStringLiteral(QV_BUILD_DIR "/bin");
    ASSERT_TRUE(PreparePageFetchHelper(QStringLiteral("vireflow"), helperFolder))
        << "the page-fetch helper vireflow is not built in " << helperFolder.toStdString();
    // Both places' pages are held far longer than the exit may take (the site gives up after 60 s,
    // the helper after 30 s).
    for (const char* site : {"auburn", "bham"}) {
        fSites.Serve(QString::fromLatin1(site), QStringLiteral("results.html"), true);
    }
    Start();
    // Craigslist through the page-fetch helper, as the program reads it by default.
    TSharedClientsSettings settings = fSession->ClientTableSettings();
    settings.UseChromeForCraigslistRequests = true;
    settings.HelperFolder = helperFolder;
    fSession->SharedHttpClients().FillWindowClients(settings);
    const auto search = AddSearch(QStringLiteral("Bikes"));
    StartRunning(search);
    ASSERT_TRUE(WaitFor([&] { return fSites.Waiting() >= 1; }, 60s));

    QElapsedTimer clock;
    clock.start();
    fWindow->actExit->trigger();
    ASSERT_TRUE(
        WaitOnUiThread([this] { return fWindow->ContinuingWithExit() && !fSession->Finishing(); }, 90s));
    const qint64 exitMs = clock.elapsed();
    EXPECT_LT(exitMs, 10000) << "the exit waited for the held page";
    FinishExit();
    fSites.Release();
}
