// A real Craigslist search against a local server that plays the Craigslist sites, shown in the
// results views as the main window shows it: results reach the list while the search still runs
// (the idle update grows the rows), the rest follow when it ends, new results are coloured as new,
// and the grid then shows them with their pictures, fetched from the same server.
#include "CraigslistTestSites.h"
#include "CraigslistTestSupport.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "uColorSettings.h"
#include "uCraigslistSearch.h"
#include "uFilter.h"
#include "uImageDownloader.h"
#include "uResultsColumns.h"
#include "uResultsListView.h"
#include "uResultsViews.h"
#include "uSettings.h"
#include "uSharedClients.h"
#include "uThumbnailsView.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;

QByteArray PhotoOf(const QString& aName) {
    const QColor colour = QColor::fromHsv(static_cast<int>(qHash(aName) % 360), 140, 210);
    QImage image(300, 225, QImage::Format_RGB32);
    image.fill(colour.lighter(150));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRect(0, 140, 300, 85);
    painter.setBrush(colour.darker(160));
    painter.drawEllipse(QPointF(90, 110), 50, 50);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

class ResultsSearchGui : public ::testing::Test {
protected:
    void SetUp() override {
        // The first result page is answered at once; later ones wait until the test lets them go, so
        // the test sees a run that is still going.
        fServer.Serve(QStringLiteral("results-non-ascii.html"));
        fServer.Serve(QStringLiteral("newyork"), QStringLiteral("results.html"));
        fServer.ServePictures([](const QString& aPath) { return PhotoOf(aPath); });
        fServer.HoldFrom(2);
        fSettings.SetVisibleColumns(SettingsKeyDef(TSettingsKey::VisibleColumns).Default.toString());
        fSettings.SetResultsAsThumbnails(false);
        fSettings.ColorSettings().RestoreDefaults();
        fClients = std::make_shared<TSharedHttpClients>();
        SetCurrentSharedHttpClients(fClients);
        TSharedClientsSettings settings;
        settings.DataFolder = fData.path();
        fClients->FillSessionClients(settings);
        fSearch = fWorld.NewSearch();
        fSearch->SetName(QStringLiteral("Bikes"));
        fWorld.Select(*fSearch, {1002, 2001}, {32});
    }
    void TearDown() override {
        fServer.Release();
        if (fSearch) {
            fSearch->StopSearch();
            fSearch->WaitForSiteSearches();
        }
        fSearch.reset();
        SetCurrentSharedHttpClients(nullptr);
        fClients->Clear();
    }

    QStringList Captions(const TResultsViews& aViews) const {
        QStringList captions;
        for (int row = 0; row < aViews.Model().rowCount(); ++row) {
            captions << aViews.Model().index(row, rcCaption).data().toString();
        }
        return captions;
    }

    TCraigslistTestSites fServer;
    TCraigslistWorld fWorld;
    TSettings fSettings;
    QTemporaryDir fData;
    std::shared_ptr<TSharedHttpClients> fClients;
    TSearchPtr fSearch;
};

} // namespace

TEST_F(ResultsSearchGui, ResultsReachTheListWhileTheSearchRunsThenTheGrid) {
    TImageDownloader downloader(nullptr);
    TResultsViews views(&fSettings, &downloader);
    views.resize(1000, 380);
    views.show();
    views.SetCurrentSearch(fSearch);
    EXPECT_EQ(views.lblResultsCount->text(), "Results (0) ");

    // The main window's idle update, which grows the rows to what the search threads added.
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, [&views] { views.GrowItemCount(); });
    idle.start(50);

    fSearch->SetFillInLV(true);
    fSearch->Search(views.ViewHelperPtr(), true, false);
    ASSERT_TRUE(fSearch->Searching());
    // The first site's page is in; the second is held by the server: the run goes on.
    ASSERT_TRUE(WaitFor([&views] { return views.Model().rowCount() >= 2; }, 30s))
        << views.Model().rowCount() << " rows, " << fSearch->Filter().ResultsCount() << " visible, "
        << fSearch->ResultsCount() << " results, " << fServer.Requests() << " pages";
    EXPECT_TRUE(fSearch->Searching());
    // The second site's request may still be on its way while the first site's rows are shown.
    EXPECT_TRUE(WaitFor([this] { return fServer.Requests() == 2; }, 10s)) << fServer.Requests() << " pages";
    const QStringList whileRunning = Captions(views);
    EXPECT_EQ(views.lblResultsCount->text(), QStringLiteral("Results (%1) ").arg(whileRunning.size()));
    SaveScreenshot(views, QStringLiteral("results-list-running"));

    fServer.Release();
    fSearch->WaitForSiteSearches();
    EXPECT_FALSE(fSearch->Searching());
    ASSERT_TRUE(WaitFor([&views] { return views.Model().rowCount() == 5; }, 10s));
    QStringList all = Captions(views);
    all.sort();
    EXPECT_EQ(all,
              QStringList({"$950 leather couch, like new", "Café table — solid oak, naïve design - € 120",
                           "Road bike, carbon EUR 300 firm", "Sunny studio & terrace - $1,850.50",
                           "日本の自転車 🚲 $75"}));
    // What the list showed while the run went on (the first site's results) is still there.
    for (const QString& caption : whileRunning) {
        EXPECT_TRUE(all.contains(caption)) << caption.toStdString();
    }
    // New results in the list take the new-results colour.
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(views.Model().index(row, rcCaption).data(Qt::BackgroundRole).value<QBrush>().color(),
                  ColorToQColor(cDefaultNewBackgroundColor))
            << row;
    }
    views.HeaderClick(rcPrice);
    EXPECT_EQ(views.Model().index(0, rcPrice).data().toString(), "1850.5");
    EXPECT_EQ(views.Model().index(0, rcFoundOn).data().toString(), "Craigslist");
    const IEntryPtr studio = views.Model().EntryAt(0);
    ASSERT_TRUE(studio);
    studio->SetVisited(true);
    views.lvResults->selectionModel()->select(views.Model().index(1, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    views.ViewHelper().Repaint();
    QTest::qWait(20);
    SaveScreenshot(views, QStringLiteral("results-list"));

    // The same results in the grid, their pictures fetched from the site's picture host.
    views.ShowThumbnails(true);
    EXPECT_EQ(views.rkvThumbnailedResults->model()->rowCount(), 5);
    std::vector<IEntryPtr> withPictures;
    for (int row = 0; row < 5; ++row) {
        const IEntryPtr entry = views.Model().EntryAt(row);
        if (entry && !entry->GetImageUrl().isEmpty()) {
            withPictures.push_back(entry);
        }
    }
    ASSERT_FALSE(withPictures.empty());
    ASSERT_TRUE(WaitFor(
        [&withPictures] {
            return std::all_of(withPictures.begin(), withPictures.end(),
                               [](const IEntryPtr& e) { return !e->GetResizedImage().isEmpty(); });
        },
        30s));
    views.rkvThumbnailedResults->setCurrentIndex(views.Model().index(2, 0));
    views.ViewHelper().Repaint();
    QTest::qWait(30);
    SaveScreenshot(views, QStringLiteral("results-grid-search"));
}
