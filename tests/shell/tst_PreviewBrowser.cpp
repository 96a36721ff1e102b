// The preview with its real browser against a local server: a selected ad loads with the
// "Referrer" header, is marked visited, its keywords are highlighted as whole words, the zoom bar
// sets the zoom and its label; a Craigslist ad's contact details are read in the background and
// shown only while that ad is still selected, and rapid selection changes read only the last; the
// page cannot send the preview to the mail program or to a file except through the rules.
#include "GuiTestSupport.h"
#include "HttpTestPeers.h"
#include "LeftQueuedCalls.h"
#include "ResultsTestSupport.h"
#include "TestSupport.h"
#include "uPreviewPage.h"
#include "uPreviewPane.h"
#include "uReplyToInfoDownloader.h"
#include "uSearch.h"
#include "uSynchronizator.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using resultstest::TResultsWorld;

namespace {
using namespace std::chrono_literals;

class PreviewBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        fServer.Server().Get(
            R"(/ad/(\d+)\.html)", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                {
                    const std::lock_guard lock(fMutex);
                    fReferrers << QString::fromStdString(aRequest.path) + QStringLiteral(" <- ") +
                                      QString::fromStdString(aRequest.get_header_value("Referrer"));
                }
                aResponse.set_content("<html><body><p>red bike redder</p><p>Bike: RED.</p>"
                                      "<img src=\"/pic.png\"></body></html>",
                                      "text/html; charset=utf-8");
            });
        fServer.Server().Get(
            "/pic.png", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                {
                    const std::lock_guard lock(fMutex);
                    fReferrers << QStringLiteral("/pic.png <- ") +
                                      QString::fromStdString(aRequest.get_header_value("Referrer"));
                }
                aResponse.status = 404;
            });
        fServer.Start();
        fHosts.Craigslist = fServer.HostAndPort();
        fWorld.Search->SetKeywords(QStringLiteral("red bike"));
        TPreviewHost host;
        host.CurrentSearch = [this] { return fWorld.Search; };
        host.SelectedEntry = [this] { return fSelected; };
        host.LastSelected = [this] { return fSelected; };
        host.OpenExternal = [this](const QString& aUrl) { fOpened << QStringLiteral("browser: ") + aUrl; };
        host.OpenMail = [this](const QString& aUrl) { fOpened << QStringLiteral("mail: ") + aUrl; };
        host.ContactReader = [this](IEntry& aEntry) {
            {
                const std::lock_guard lock(fMutex);
                fRead << aEntry.GetName();
            }
            // Keeps the downloader busy until the test lets it go.
            while (aEntry.GetName() == QStringLiteral("Blocker") && fBlocked.load()) {
                std::this_thread::sleep_for(5ms);
            }
            aEntry.SetContact(QStringLiteral("seller@example.com"));
            aEntry.SetPhoneNumber(QStringLiteral("555-010-0199"));
        };
        fPane =
            std::make_unique<TPreviewPane>(host, fHosts, QStringLiteral(QV_BUILD_DIR "/data/jsHighlight.js"));
        fPane->resize(900, 600);
        fPane->show();
    }
    void TearDown() override {
        fBlocked = false;
        fPane.reset();
        DropLeftQueuedCalls();
    }

    IEntryPtr Ad(int aNumber, const QString& aTitle = QStringLiteral("Red bike")) {
        TParsedEntry parsed;
        parsed.Name = aTitle;
        parsed.Link = fServer.Url(QStringLiteral("/ad/%1.html").arg(aNumber));
        parsed.SearchUrl = fServer.Url(QStringLiteral("/search/bik"));
        parsed.Site = ssCraigslist;
        return std::make_shared<TEntry>(fWorld.Search, parsed);
    }
    // Selects aEntry and waits for its page.
    bool Select(const IEntryPtr& aEntry) {
        QSignalSpy loaded(fPane.get(), &TPreviewPane::PreviewLoaded);
        fSelected = aEntry;
        fPane->OnResultSelected();
        return WaitFor([&] { return loaded.contains(QVariantList{aEntry->GetLink()}); }, 30s);
    }
    QVariant Run(const QString& aScript) {
        QVariant result;
        bool done = false;
        fPane->fPage->runJavaScript(aScript, [&](const QVariant& aValue) {
            result = aValue;
            done = true;
        });
        WaitFor([&] { return done; }, 10s);
        return result;
    }
    QStringList Referrers() {
        const std::lock_guard lock(fMutex);
        return fReferrers;
    }
    QStringList Read() {
        const std::lock_guard lock(fMutex);
        return fRead;
    }

    std::mutex fMutex;
    std::atomic<bool> fBlocked{true};
    QStringList fReferrers;
    QStringList fRead;
    QStringList fOpened;
    TResultsWorld fWorld;
    TPreviewHosts fHosts;
    IEntryPtr fSelected;
    std::unique_ptr<TPreviewPane> fPane;
    TLocalHttpServer fServer; // last: stops before what its handlers use
};

} // namespace

TEST_F(PreviewBrowser, SelectedAdLoadsWithItsReferrerIsVisitedAndItsKeywordsAreMarkedAsWholeWords) {
    fPane->cbHighlightkeywords->setChecked(true);
    const IEntryPtr ad = Ad(1);
    ASSERT_TRUE(Select(ad));
    EXPECT_TRUE(ad->GetVisited());
    EXPECT_EQ(fPane->CurrentPreviewURL(), ad->GetLink());
    ASSERT_TRUE(WaitFor([&] { return Referrers().size() >= 2; }, 10s));
    EXPECT_EQ(Referrers(), (QStringList{QStringLiteral("/ad/1.html <- ") + ad->GetSearchUrl(),
                                        QStringLiteral("/pic.png <- ")}));
    // "red" and "bike" twice each; "redder" is not a keyword.
    EXPECT_EQ(Run(QStringLiteral("Array.from(document.querySelectorAll('span.qv-highlight'))"
                                 ".map(function(s){return s.textContent;}).join(',')"))
                  .toString(),
              QStringLiteral("red,bike,Bike,RED"));
    EXPECT_EQ(Run(QStringLiteral("document.body.innerText.indexOf('redder') >= 0")).toBool(), true);

    // Zoom: the bar at 10 of 20 is level 2.5, shown as 350 %.
    fPane->sbWebZoom->setValue(10);
    EXPECT_EQ(fPane->lblZoomLevel->text(), QStringLiteral("Zoom level (350%)"));
    EXPECT_NEAR(fPane->wbPreviewCef->zoomFactor(), std::pow(1.2, 2.5), 0.01);
    fPane->sbWebZoom->setValue(0);
    EXPECT_EQ(fPane->lblZoomLevel->text(), QStringLiteral("Zoom level (100%)"));
    SaveScreenshot(*fPane, QStringLiteral("preview-highlighted"));
}

TEST_F(PreviewBrowser, ContactDetailsAreReadInTheBackgroundOnlyForTheLastOfRapidSelections) {
    // The downloader is busy with an earlier ad while the selection changes three times.
    fSelected = Ad(6, QStringLiteral("Blocker"));
    fPane->OnResultSelected();
    ASSERT_TRUE(WaitFor([&] { return Read().contains(QStringLiteral("Blocker")); }, 10s));
    const IEntryPtr first = Ad(1, QStringLiteral("First"));
    const IEntryPtr second = Ad(2, QStringLiteral("Second"));
    const IEntryPtr third = Ad(3, QStringLiteral("Third"));
    for (const IEntryPtr& entry : {first, second, third}) {
        fSelected = entry;
        fPane->OnResultSelected();
    }
    fBlocked = false;
    // The panel stays hidden until the details are in, then shows them.
    EXPECT_FALSE(fPane->pnlEntryProps->isVisibleTo(fPane.get()));
    ASSERT_TRUE(
        WaitFor([&] { return fPane->edtContact->text() == QStringLiteral("seller@example.com"); }, 10s));
    EXPECT_EQ(Read(), (QStringList{QStringLiteral("Blocker"), QStringLiteral("Third")}));
    EXPECT_EQ(fPane->edtPhoneNumber->text(), QStringLiteral("555-010-0199"));
    EXPECT_TRUE(fPane->pnlEntryProps->isVisibleTo(fPane.get()));
    EXPECT_FALSE(fPane->edtMileage->isVisibleTo(fPane.get()));
    SaveScreenshot(*fPane, QStringLiteral("preview-details"));

    // Details that arrive after the selection moved on are not shown.
    fPane->ClearEntryDetails();
    const IEntryPtr fourth = Ad(4, QStringLiteral("Fourth"));
    fSelected = fourth;
    fPane->OnResultSelected();
    fSelected = resultstest::MakeEntry(
        {.Title = QStringLiteral("Other"), .Link = fServer.Url(QStringLiteral("/ad/5.html"))});
    fSelected->SetContact(QStringLiteral("known@example.com"));
    fPane->OnResultSelected();
    ASSERT_TRUE(WaitFor([&] { return Read().contains(QStringLiteral("Fourth")); }, 10s));
    QTest::qWait(100);
    Synch().ProcessBlockingCalls();
    QApplication::processEvents();
    EXPECT_EQ(fPane->edtContact->text(), QStringLiteral("known@example.com"));
}

TEST_F(PreviewBrowser, PagesCannotNavigateThePreviewOutsideTheRules) {
    const IEntryPtr ad = Ad(1);
    ASSERT_TRUE(Select(ad));
    // A mailto link (the browser asks only after a click) goes to the mail program, not the page.
    EXPECT_FALSE(fPane->fPage->Decide(QUrl(QStringLiteral("mailto:someone@example.com")), false, true));
    EXPECT_EQ(fOpened, QStringList{QStringLiteral("mail: mailto:someone@example.com")});
    Run(QStringLiteral("location.href = 'file:///etc/hostname'; true"));
    QTest::qWait(300);
    EXPECT_EQ(fPane->fPage->url().toString(), ad->GetLink());
    EXPECT_EQ(fOpened.size(), 1);
    // A window the page opens goes through the same rule: a page's own navigation right after its
    // load stays in the preview.
    QSignalSpy loaded(fPane.get(), &TPreviewPane::PreviewLoaded);
    Run(QStringLiteral("window.open('%1', '_blank'); true").arg(fServer.Url(QStringLiteral("/ad/9.html"))));
    ASSERT_TRUE(WaitFor([&] { return !loaded.isEmpty(); }, 10s));
    EXPECT_EQ(fPane->fPage->url().toString(), fServer.Url(QStringLiteral("/ad/9.html")));
    EXPECT_EQ(fOpened.size(), 1);
}

TEST_F(PreviewBrowser, AnImportedEmailResultClearsTheDetailsAndLeavesThePage) {
    const IEntryPtr ad = Ad(1);
    ASSERT_TRUE(Select(ad));
    const IEntryPtr mail = resultstest::MakeEntry(
        {.Title = QStringLiteral("From mail"), .Link = QStringLiteral("about:blank/?email=joe@example.com")});
    fSelected = mail;
    fPane->OnResultSelected();
    QTest::qWait(300);
    EXPECT_EQ(fPane->fPage->url().toString(), ad->GetLink());
    EXPECT_EQ(fPane->edtContact->text(), QString());
    EXPECT_EQ(fPane->GetCurrentEntry(), nullptr);
}

// A page that does not load (nothing listens at its address) shows the browser's own error page:
// nothing of the ad is read from it, so its page text stays unread and no detail is kept for it.
// An ad whose page loads has its details read from the page shown, as before.
TEST_F(PreviewBrowser, APageThatDoesNotLoadKeepsNothingOfTheAd) {
    const auto otherSite = [](const QString& aLink) {
        TParsedEntry parsed;
        parsed.Name = QStringLiteral("Red bike");
        parsed.Link = aLink;
        parsed.Site = ssOodle;
        return std::make_shared<TEntry>(std::weak_ptr<TSearch>(), parsed);
    };
    const auto mileageKept = [](const IEntryPtr& aEntry) {
        return aEntry->GetEntryProperties()->HasProp(QStringLiteral("mileage"));
    };
    const TClosedLoopbackPort downPort;
    const IEntryPtr down = otherSite(QStringLiteral("http://127.0.0.1:%1/ad/1.html").arg(downPort.Port()));
    QSignalSpy loaded(fPane.get(), &TPreviewPane::PreviewLoaded);
    fSelected = down;
    fPane->OnResultSelected();
    ASSERT_TRUE(WaitFor([&] { return !loaded.isEmpty(); }, 30s));
    // The next ad loads and has its details read from its page; the failed one's would have been
    // read before.
    const IEntryPtr up = otherSite(fServer.Url(QStringLiteral("/ad/2.html")));
    ASSERT_TRUE(Select(up));
    ASSERT_TRUE(WaitFor([&] { return mileageKept(up); }, 30s));
    EXPECT_TRUE(up->ReadEntryText().Text.contains(QStringLiteral("red bike redder")));
    EXPECT_FALSE(mileageKept(down));
    EXPECT_FALSE(down->ReadEntryText().Read);
}
