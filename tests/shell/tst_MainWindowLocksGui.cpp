// The window's long commands while a search of the same campaign runs: the export with a column that
// reads each ad's page finishes while the tab pictures keep ticking, a second one is cancelled from
// the busy dialog in the middle of a page, and the program then exits normally with the run's
// results saved. A "cancel" while an ad's page is held ends the export at once, without a line for
// that ad and with a message saying so; the exit says what it waits for. (Every window test also
// fails when the window thread handles events while it holds a lock: see TestMain.cpp.)
#include "MainWindowTestSupport.h"
#include "fExport.h"
#include "fInfo.h"
#include "uFilter.h"
#include "uFilterBar.h"
#include "uResultsViews.h"
#include "uSelectionActions.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace mainwintest;

namespace {

// Runs aOnHide whenever aWidget is hidden, for as long as it lives.
class TOnHide : public QObject {
public:
    TOnHide(QWidget& aWidget, std::function<void()> aOnHide)
        : fOnHide(std::move(aOnHide)) {
        aWidget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::Hide) {
            fOnHide();
        }
        return QObject::eventFilter(aWatched, aEvent);
    }

private:
    std::function<void()> fOnHide;
};

class MainWindowLocksGui : public MainWindowTestBase {
protected:
    // Answers the two export windows: all posts, the default columns and aColumn ticked.
    static std::function<void(QWidget&)> ExportWith(QCheckBox* TformExport::*aColumn) {
        return [aColumn](QWidget& aDialog) {
            if (auto* what = qobject_cast<TformPostsToExport*>(&aDialog)) {
                what->rbAllPosts->setChecked(true);
                what->accept();
            } else if (auto* form = qobject_cast<TformExport*>(&aDialog)) {
                QTest::mouseClick(form->*aColumn, Qt::LeftButton);
                QTest::mouseClick(form->btnExport, Qt::LeftButton);
            }
        };
    }
    // Starts the window and runs "Bikes" over two places whose pages are held; returns once the
    // search waits on one of them.
    std::shared_ptr<TSearch> RunWithBothPlacesHeld() {
        for (const char* site : {"auburn", "bham"}) {
            fSites.Serve(QString::fromLatin1(site), QStringLiteral("results.html"), true);
        }
        Start();
        const auto search = AddSearch(QStringLiteral("Bikes"));
        StartRunning(search);
        EXPECT_TRUE(WaitFor([&] { return fSites.Waiting() == 1; }, 30s));
        return search;
    }
    static QStringList Lines(const QString& aFile) {
        QFile file(aFile);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))
                   : QStringList();
    }
};

} // namespace

TEST_F(MainWindowLocksGui, ExportsWhileTheCampaignRunsEndAndCancelAndTheExitThenSavesTheRun) {
    // Both places are held; the one asked first is let go, the other holds the run open (its tab
    // picture ticking) through both exports.
    const auto search = RunWithBothPlacesHeld();
    ASSERT_FALSE(HasFailure());
    const QString first =
        fSites.Requests(QStringLiteral("auburn")) > 0 ? QStringLiteral("auburn") : QStringLiteral("bham");
    fSites.Serve(first, QStringLiteral("results.html"));
    ASSERT_TRUE(
        WaitOnUiThread([&] { return search->Filter().ResultsCount() > 0 && fSites.Waiting() == 1; }, 30s));
    ASSERT_TRUE(search->Searching());
    const int visible = search->Filter().ResultsCount();

    QTemporaryDir folder;
    TSelectionActions& actions = fWindow->SelectionActions();
    QString file = folder.filePath(QStringLiteral("contacts.csv"));
    actions.OnSaveFileName = [&file] { return file; };
    QStringList opened;
    actions.OnOpenFile = [&opened](const QString& aFile) { opened << aFile; };

    // 1. Each ad's reply page is read for its address; the export ends with a line for every ad.
    {
        TModalAnswerer answerer(ExportWith(&TformExport::cbContact));
        actions.actExportToExcel->trigger();
    }
    EXPECT_EQ(opened, QStringList{file});
    const QStringList lines = Lines(file);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().contains(QStringLiteral("Email address"))) << lines.first().toStdString();
    EXPECT_EQ(lines.size(), visible + 2); // the header, the ads and the empty rest after the last CR LF
    EXPECT_TRUE(search->Searching());
    EXPECT_FALSE(UiHooks().BusyVisible());

    // 2. The pages now hang: the busy dialog's "cancel" ends the export while the page is still
    // being asked for, with what was made so far.
    fSites.Serve(first, QStringLiteral("results.html"), true);
    const int waitingBefore = fSites.Waiting();
    file = folder.filePath(QStringLiteral("pictures.csv"));
    opened.clear();
    TfrmInfo& busy = fMainHooks->FrmInfo();
    bool cancelled = false;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (!cancelled && busy.isVisible() && busy.btnCancel->isEnabled() &&
            fSites.Waiting() > waitingBefore) {
            cancelled = true;
            QTest::mouseClick(busy.btnCancel, Qt::LeftButton);
        }
    });
    cancel.start(10);
    {
        TModalAnswerer answerer(ExportWith(&TformExport::cbImageURL));
        actions.actExportToExcel->trigger();
    }
    cancel.stop();
    EXPECT_TRUE(cancelled);
    // Ended by the cancel, not by the page: the site still holds that request.
    EXPECT_GT(fSites.Waiting(), waitingBefore);
    EXPECT_EQ(opened, QStringList{file});
    EXPECT_TRUE(Lines(file).value(0).contains(QStringLiteral("Image URL")));
    EXPECT_LT(Lines(file).size(), visible + 2);
    EXPECT_FALSE(busy.isVisible());

    // 3. The exit stops the run and saves what it found.
    fSites.Release();
    fWindow->actExit->trigger();
    FinishExit();
    Start();
    ASSERT_EQ(TabCaptions().size(), 2);
    std::shared_ptr<TSearch> saved;
    for (const auto& each : fSession->MySearches().AllSearches()) {
        if (each->Name() == QStringLiteral("Bikes")) {
            saved = each;
        }
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ResultsCount(), visible);
}

TEST_F(MainWindowLocksGui, ACancelInTheMiddleOfAHeldPageEndsAtOnceWithoutAHalfLineAndSaysSo) {
    Start();
    const auto search = AddSearch(QStringLiteral("Bikes"));
    for (int i = 0; i < 3; ++i) {
        search->ProcessResult(ssCraigslist, QStringLiteral("http://auburn.craigslist.org/search/sss"),
                              nullptr, QString(), QStringLiteral("Ad %1").arg(i),
                              QStringLiteral("http://auburn.craigslist.org/bik/%1.html").arg(7000 + i), 10,
                              false, 0, 0, false, QDateTime(), QString(), QString(), QString(), QString(),
                              nullptr);
    }
    fWindow->FilterBar().ExecuteFilter();
    ASSERT_EQ(search->Filter().ResultsCount(), 3);
    // The export goes in the list's order, which the sort of equal dates decides.
    const QString firstListed = search->Filter().Results().front()->GetName();
    // The first ad's page comes; the second is held far longer than the test waits.
    fSites.HoldFrom(2);

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("pictures.csv"));
    TSelectionActions& actions = fWindow->SelectionActions();
    actions.OnSaveFileName = [&file] { return file; };
    actions.OnOpenFile = [](const QString&) {};
    TfrmInfo& busy = fMainHooks->FrmInfo();
    QElapsedTimer sinceCancel;
    qint64 busyGoneAfter = -1;
    const TOnHide hidden(busy, [&] {
        if (sinceCancel.isValid() && busyGoneAfter < 0) {
            busyGoneAfter = sinceCancel.elapsed();
        }
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!sinceCancel.isValid() && busy.isVisible() && busy.btnCancel->isEnabled() &&
            fSites.Waiting() > 0) {
            sinceCancel.start();
            QTest::mouseClick(busy.btnCancel, Qt::LeftButton);
        }
    });
    watch.start(5);
    {
        TModalAnswerer answerer(ExportWith(&TformExport::cbImageURL));
        actions.actExportToExcel->trigger();
    }
    watch.stop();
    ASSERT_TRUE(sinceCancel.isValid());
    EXPECT_GE(busyGoneAfter, 0);
    // Ended by the cancel, not by the page: the site still holds it.
    EXPECT_EQ(fSites.Waiting(), 1);
    EXPECT_LT(busyGoneAfter, 1000) << "the busy dialog stayed " << busyGoneAfter << " ms after \"cancel\"";
    // The first ad's line, and nothing of the second, whose page was being read.
    const QStringList lines = Lines(file);
    ASSERT_EQ(lines.size(), 3) << lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("Image URL")));
    EXPECT_TRUE(lines.at(1).contains(firstListed)) << lines.at(1).toStdString();
    EXPECT_EQ(lines.at(2), QString());
    ASSERT_FALSE(fMainHooks->fShown.isEmpty());
    EXPECT_EQ(fMainHooks->fShown.last(),
              QStringLiteral("confirm: ") + TSelectionActions::ExportCancelledMessage(1));
    EXPECT_FALSE(fMainHooks->fShown.contains(QStringLiteral("confirm: ") + TSelectionActions::kExported));
    EXPECT_EQ(
        TSelectionActions::ExportCancelledMessage(1),
        QStringLiteral("The export was cancelled; 1 result was written to the file. Do you wish to open "
                       "the file now?"));
    fSites.Release();
}

TEST_F(MainWindowLocksGui, TheExitSaysWhatItWaitsForWhileASearchsPageIsHeld) {
    const auto search = RunWithBothPlacesHeld();
    ASSERT_FALSE(HasFailure());
    // What the busy dialog says, each text once, in order.
    TfrmInfo& busy = fMainHooks->FrmInfo();
    QStringList said;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (busy.isVisible() && (said.isEmpty() || said.last() != busy.Label5->text())) {
            said << busy.Label5->text();
        }
    });
    watch.start(1);
    QElapsedTimer clock;
    clock.start();
    fWindow->actExit->trigger();
    // Shown at once, before any event runs.
    ASSERT_TRUE(busy.isVisible());
    EXPECT_EQ(busy.Label5->text(), TformMain::kStoppingSearches);
    // The whole text stands inside the dialog.
    EXPECT_GE(busy.Label5->x(), 0);
    EXPECT_LE(busy.Label5->geometry().right(), busy.width());
    SaveScreenshot(busy, QStringLiteral("busy-dialog-stopping-searches"));
    ASSERT_TRUE(
        WaitOnUiThread([this] { return fWindow->ContinuingWithExit() && !fSession->Finishing(); }, 60s));
    const qint64 exitMs = clock.elapsed();
    watch.stop();
    EXPECT_EQ(said,
              (QStringList{QStringLiteral("Stopping the searches\u2026"), QStringLiteral("Saving\u2026")}));
    EXPECT_EQ(busy.Label5->text(), QStringLiteral("Please wait..."));
    // The held page did not hold the exit up.
    EXPECT_LT(exitMs, 15000);
    FinishExit();
    fSites.Release();
}
