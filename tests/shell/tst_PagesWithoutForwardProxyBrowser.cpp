// While the user wants web pages through the proxies and the program's forward proxy is missing, no
// page of the browser goes out directly: neither the preview's (which says why in the browser's
// place and names the ad's page) nor a hidden page's. With the forward proxy there, the guard lets
// the same pages load.
#include "GuiTestSupport.h"
#include "HttpTestPeers.h"
#include "PageLoadSupport.h"
#include "ResultsTestSupport.h"
#include "TestSupport.h"
#include "uDirectLoadBlocker.h"
#include "uPreviewPage.h"
#include "uPreviewPane.h"
#include "uSynchronizator.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>

using resultstest::MakeEntry;
using resultstest::TResultsWorld;

using namespace std::chrono_literals;

TEST(PagesWithoutForwardProxyBrowser, NoPageLoadsDirectlyAndThePreviewSaysWhy) {
    std::atomic<int> requests{0};
    TLocalHttpServer server;
    ServeAdPages(server, requests);
    TResultsWorld world;
    const QString why = QStringLiteral("The forward proxy does not answer on 127.0.0.1:8542");

    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "the forward proxy is missing" : "the forward proxy is there");
        requests = 0;
        TDirectLoadBlocker guard(QWebEngineProfile::defaultProfile());
        guard.SetBlocking(missing);
        IEntryPtr selected;
        TPreviewHost host;
        host.CurrentSearch = [&world] { return world.Search; };
        host.SelectedEntry = [&selected] { return selected; };
        host.LastSelected = [&selected] { return selected; };
        // The contact details are not read here: only the browser's requests reach the server.
        host.ContactReader = [](IEntry&) {};
        TPreviewPane pane(host, TPreviewHosts{}, QString());
        pane.resize(900, 600);
        pane.show();
        if (missing) {
            pane.RefusePages(why);
        }

        const QString link = server.Url(QStringLiteral("/ad/1.html"));
        selected = MakeEntry({.Title = QStringLiteral("Red bike"), .Link = link}, world.Search);
        QSignalSpy shown(&pane, &TPreviewPane::PreviewLoaded);
        pane.OnResultSelected();
        // A hidden page of the same browser, and the preview's own page asked straight.
        QWebEnginePage hidden(QWebEngineProfile::defaultProfile());
        EXPECT_EQ(LoadAndWait(hidden, server.Url(QStringLiteral("/ad/2.html"))), !missing);
        if (missing) {
            EXPECT_FALSE(LoadAndWait(*pane.fPage, server.Url(QStringLiteral("/ad/3.html"))));
            EXPECT_EQ(requests.load(), 0);
            EXPECT_TRUE(pane.PagesRefused());
            EXPECT_TRUE(pane.lblPagesNotLoaded->isVisibleTo(&pane));
            EXPECT_FALSE(pane.wbPreviewCef->isVisibleTo(&pane));
            EXPECT_FALSE(pane.btnWebPreviewIpTest->isEnabled());
            EXPECT_EQ(pane.lblPagesNotLoaded->text(), TPreviewPane::kPagesNotLoaded.arg(why) +
                                                          QStringLiteral("\n\n") +
                                                          TPreviewPane::kPageNotLoaded.arg(link));
            SaveScreenshot(pane, QStringLiteral("preview-pages-not-loaded"));
        } else {
            EXPECT_TRUE(WaitFor([&] { return shown.contains(QVariantList{link}); }, 60s));
            EXPECT_EQ(requests.load(), 2);
            EXPECT_FALSE(pane.PagesRefused());
            EXPECT_FALSE(pane.lblPagesNotLoaded->isVisibleTo(&pane));
            EXPECT_TRUE(pane.wbPreviewCef->isVisibleTo(&pane));
        }
        Synch().ClearQueue();
    }
}
