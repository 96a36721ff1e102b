// The windowed program's start as the program body runs it, with its own windows: the splash before
// the tabs, the first-run window only while the settings hold no earlier start, the new-version
// notice when the maker's service (a local server here) knows a newer version; and a stop signal
// that arrives while a modal window is open closes it and runs the orderly exit, also while an
// export waits behind the busy dialog.
#include "MainWindowTestSupport.h"
#include "fExport.h"
#include "fFirstRun.h"
#include "fInfo.h"
#include "fNewVersion.h"
#include "fSearchWizzard.h"
#include "fSplash.h"
#include "uFilterBar.h"
#include "uGuiMode.h"
#include "uSelectionActions.h"
#include "uThreads.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <csignal>
#include <map>
#include <string>

using namespace mainwintest;

namespace {

const QString kFirstRunValue = QStringLiteral("first_run");

// The maker's service: every property look-up answers from a table, unknown names with nothing.
class TVersionService {
public:
    explicit TVersionService(std::map<std::string, std::string> aValues)
        : fValues(std::move(aValues)) {
        fServer.Server().Get(
            "/service/", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                const auto it = fValues.find(aRequest.get_param_value("name"));
                aResponse.set_content(aRequest.get_param_value("page") == "Property" && it != fValues.end()
                                          ? it->second
                                          : std::string(),
                                      "text/plain; charset=utf-8");
            });
        fServer.Start();
    }
    QString BaseUrl() const { return fServer.Url(QStringLiteral("/service/")); }

private:
    std::map<std::string, std::string> fValues;
    TLocalHttpServer fServer;
};

class ProgramStartGui : public MainWindowTestBase {
protected:
    // Each run gives the data folder's lock up as it returns, so runs here follow each other on one
    // data folder.
    TGuiModeOptions Options() {
        // An earlier run's end may have asked the application to quit after its loop had ended;
        // that request would end the next run's first modal window at once. A loop of its own
        // takes it.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QApplication::exec();
        TGuiModeOptions options;
        options.DataFolder = fData;
        options.TemplatesFolder = QStringLiteral(QV_BUILD_DIR "/data");
        options.StartForwardProxy = false;
        options.HiddenBrowsers = false;
        options.CheckForUpdateAtStart = false;
        return options;
    }
    // Every modal window the run shows, by object name, in order.
    static QString NameOf(const QWidget& aWindow) {
        return aWindow.objectName().isEmpty() ? QString::fromLatin1(aWindow.metaObject()->className())
                                              : aWindow.objectName();
    }
    // Leaves the program once its window is shown.
    static void ExitWhenShown(TformMain& aWindow) {
        QObject::connect(&aWindow, &TformMain::StartupStep, &aWindow, [&aWindow](const QString& aStep) {
            if (aStep == QStringLiteral("shown")) {
                QTimer::singleShot(0, &aWindow, &TformMain::actExitExecute);
            }
        });
    }

    static void SetSetting(const QString& aName, const QVariant& aValue) {
        const auto settings = OpenSettingsKey();
        settings->setValue(aName, aValue);
        settings->sync();
    }
};

} // namespace

TEST_F(ProgramStartGui, SplashAtEveryStartFirstRunWindowOnlyAtTheFirst) {
    ASSERT_FALSE(OpenSettingsKey()->contains(kFirstRunValue));
    for (const bool firstStart : {true, false}) {
        SCOPED_TRACE(firstStart ? "first start" : "second start");
        QStringList shown;
        QStringList stepsAtShow;
        QStringList steps;
        TModalAnswerer answerer([&](QWidget& aWindow) {
            shown << NameOf(aWindow);
            stepsAtShow << steps.join(QLatin1Char(','));
            if (auto* splash = qobject_cast<TformSplash*>(&aWindow)) {
                EXPECT_TRUE(splash->timerClose->isActive());
                EXPECT_EQ(splash->timerClose->interval(), 3000);
                SaveScreenshot(*splash, QStringLiteral("start-splash"));
                QTest::keyClick(splash, Qt::Key_Escape);
            } else if (auto* firstRun = qobject_cast<TformFirstRun*>(&aWindow)) {
                EXPECT_TRUE(firstRun->rbPortrait->isChecked());
                SaveScreenshot(*firstRun, QStringLiteral("start-first-run"));
                firstRun->rbLandscape->click();
                firstRun->btnOk->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(&aWindow)) {
                ADD_FAILURE() << box->text().toStdString();
                box->accept();
            }
        });
        TGuiModeOptions options = Options();
        options.OnWindowCreated = [&steps](TformMain& aWindow) {
            QObject::connect(&aWindow, &TformMain::StartupStep, &aWindow,
                             [&steps](const QString& aStep) { steps << aStep; });
            ExitWhenShown(aWindow);
        };
        EXPECT_EQ(RunGui(options), kGuiExitOk);
        if (firstStart) {
            EXPECT_EQ(shown, (QStringList{QStringLiteral("formSplash"), QStringLiteral("formFirstRun")}));
            // The splash before the tabs, the first-run window once they are built.
            EXPECT_EQ(stepsAtShow, (QStringList{QString(), QStringLiteral("tabs,first run")}));
        } else {
            EXPECT_EQ(shown, QStringList{QStringLiteral("formSplash")});
        }
        const auto settings = OpenSettingsKey();
        EXPECT_EQ(settings->value(kFirstRunValue).toString(), QStringLiteral(QV_VERSION));
        EXPECT_TRUE(settings->value(SettingsKeyDef(TSettingsKey::OrentationLandscape).Name).toBool());
    }
}

TEST_F(ProgramStartGui, NewVersionNoticeAtStartOnlyWhenTheServiceKnowsANewerOne) {
    struct TCase {
        const char* Latest;
        bool Answer;
        QStringList Expected;
    };
    const QString downloadError =
        QStringLiteral("Download error!\nPlease download the latest version directly from ");
    const TCase cases[] = {
        // Newer: the notice; "No" leaves the program as it was.
        {"99.1", false, {QStringLiteral("formNewVersion")}},
        // Newer and "Yes": the update runs (the service names no installer here: the user is told).
        {"99.1", true, {QStringLiteral("formNewVersion"), QStringLiteral("message: ") + downloadError}},
        // The same version, an older one, none: no notice.
        {QV_VERSION, true, {}},
        {"1.0", true, {}},
        {"", true, {}},
    };
    SetSetting(kFirstRunValue, QStringLiteral(QV_VERSION));
    for (const TCase& row : cases) {
        SCOPED_TRACE(std::string(row.Latest) + (row.Answer ? " yes" : " no"));
        TVersionService service(std::map<std::string, std::string>{{"DRAVIK_VERSION_LATEST", row.Latest}});
        SetSetting(SettingsKeyDef(TSettingsKey::ServiceBaseUrl).Name, service.BaseUrl());
        QStringList shown;
        TModalAnswerer answerer([&](QWidget& aWindow) {
            if (auto* splash = qobject_cast<TformSplash*>(&aWindow)) {
                QTest::keyClick(splash, Qt::Key_Escape);
            } else if (auto* notice = qobject_cast<TformNewVersion*>(&aWindow)) {
                shown << NameOf(aWindow);
                SaveScreenshot(*notice, QStringLiteral("start-new-version"));
                (row.Answer ? notice->btnYes : notice->btnNo)->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(&aWindow)) {
                // The box shows the text's line ends as they come; compare one kind.
                QString text = box->text();
                text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                shown << QStringLiteral("message: ") + text.left(downloadError.size());
                box->accept();
            } else {
                shown << NameOf(aWindow);
            }
        });
        TGuiModeOptions options = Options();
        options.CheckForUpdateAtStart = true;
        options.OnWindowCreated = &ExitWhenShown;
        EXPECT_EQ(RunGui(options), kGuiExitOk);
        EXPECT_EQ(shown, row.Expected);
    }
}

TEST_F(ProgramStartGui, StopSignalClosesModalWindowsAndRunsTheOrderlyExit) {
    struct TCase {
        const char* Name;
        bool FirstStart;
        bool Wizard;
        QString Window; // the modal window open when the signal comes
    };
    const TCase cases[] = {
        // No search yet and the wizard on: the wizard would make the first campaign.
        {"search wizard", false, true, QStringLiteral("formSearchWizzard")},
        {"first-run window", true, false, QStringLiteral("formFirstRun")},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        {
            const auto settings = OpenSettingsKey();
            if (row.FirstStart) {
                settings->remove(kFirstRunValue);
            } else {
                settings->setValue(kFirstRunValue, QStringLiteral(QV_VERSION));
            }
            settings->setValue(SettingsKeyDef(TSettingsKey::ShowSearchWizzard).Name, row.Wizard ? 1 : 0);
            settings->sync();
        }
        QStringList shown;
        QPointer<TformMain> window;
        bool exitBegan = false;
        TModalAnswerer answerer([&](QWidget& aWindow) {
            shown << NameOf(aWindow);
            if (NameOf(aWindow) == row.Window && shown.count(row.Window) == 1) {
                // Left open: the signal must close it.
                ::raise(SIGTERM);
            }
        });
        // Records whether the exit began; if the program hangs, frees it so the test can fail.
        QTimer watch;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Only while the window shows: it is hidden before it is destroyed, and its children's
            // ends still run events.
            if (window && window->isVisible() && window->Exitting()) {
                exitBegan = true;
            }
            if (clock.elapsed() > 60000) {
                ADD_FAILURE() << "the program did not end after the stop signal";
                QApplication::quit();
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    modal->close();
                }
            }
        });
        watch.start(5);
        TGuiModeOptions options = Options();
        options.ExitOnStopSignals = true;
        options.SplashWindow = [] {};
        options.OnWindowCreated = [&window](TformMain& aWindow) { window = &aWindow; };
        EXPECT_EQ(RunGui(options), kGuiExitOk);
        EXPECT_TRUE(exitBegan);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first(), row.Window);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // The exit saved: the store and its backup are there.
        EXPECT_TRUE(QFile::exists(StorePath()));
        EXPECT_TRUE(QFile::exists(BackupPath()));
    }
}

TEST_F(ProgramStartGui, StopSignalDuringAnExportCancelsItAndRunsTheOrderlyExit) {
    {
        const auto settings = OpenSettingsKey();
        settings->setValue(kFirstRunValue, QStringLiteral(QV_VERSION));
        settings->sync();
    }
    // The ads' pages never come: the export waits in the middle of its first one.
    fSites.Serve(QStringLiteral("auburn"), QStringLiteral("results.html"), true);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("export.csv"));
    QPointer<TformMain> window;
    QStringList shown;
    bool exportEnded = false;
    TModalAnswerer answerer([&](QWidget& aWindow) {
        shown << NameOf(aWindow);
        if (auto* what = qobject_cast<TformPostsToExport*>(&aWindow)) {
            what->rbAllPosts->setChecked(true);
            what->accept();
        } else if (auto* form = qobject_cast<TformExport*>(&aWindow)) {
            form->cbImageURL->setChecked(true);
            // Later: its question is a modal box of its own, which this answerer must be free to answer.
            QTimer::singleShot(0, form->btnExport, &QPushButton::click);
        } else if (auto* box = qobject_cast<QMessageBox*>(&aWindow); box != nullptr && box->isVisible()) {
            // "... may slow down the export operation. Do you want to continue?"
            box->button(QMessageBox::Yes)->click();
        }
    });
    QTimer busyWatch;
    QObject::connect(&busyWatch, &QTimer::timeout, [&] {
        // The busy dialog is left open by the answerer until the page is being asked for.
        if (QWidget* busy = QApplication::activeModalWidget();
            busy != nullptr && qobject_cast<TfrmInfo*>(busy) != nullptr && fSites.Waiting() > 0 &&
            !shown.contains(QStringLiteral("signal"))) {
            shown << QStringLiteral("signal");
            ::raise(SIGTERM);
        }
    });
    busyWatch.start(10);
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (clock.elapsed() > 60000) {
            ADD_FAILURE() << "the program did not end after the stop signal";
            fSites.Release();
            QApplication::quit();
        }
    });
    watch.start(50);
    TGuiModeOptions options = Options();
    options.ExitOnStopSignals = true;
    options.SplashWindow = [] {};
    options.OnWindowCreated = [&](TformMain& aWindow) {
        window = &aWindow;
        aWindow.SelectionActions().OnSaveFileName = [&file] { return file; };
        aWindow.SelectionActions().OnOpenFile = [](const QString&) {};
        QObject::connect(
            &aWindow, &TformMain::StartupStep, &aWindow, [&aWindow, &exportEnded](const QString& aStep) {
                if (aStep != QStringLiteral("shown")) {
                    return;
                }
                QTimer::singleShot(0, &aWindow, [&aWindow, &exportEnded] {
                    const auto search = aWindow.GetCurrentSearch();
                    for (int i = 0; i < 3; ++i) {
                        search->ProcessResult(
                            ssCraigslist, QStringLiteral("http://auburn.craigslist.org/search/sss"), nullptr,
                            QString(), QStringLiteral("Ad %1").arg(i),
                            QStringLiteral("http://auburn.craigslist.org/bik/%1.html").arg(7000 + i), 10,
                            false, 0, 0, false, QDateTime(), QString(), QString(), QString(), QString(),
                            nullptr);
                    }
                    aWindow.FilterBar().ExecuteFilter();
                    aWindow.SelectionActions().actExportToExcel->trigger();
                    exportEnded = true;
                });
            });
    };
    EXPECT_EQ(RunGui(options), kGuiExitOk);
    fSites.Release();
    EXPECT_TRUE(shown.contains(QStringLiteral("signal"))) << shown.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(exportEnded);
    EXPECT_LT(clock.elapsed(), 60000);
    // The cancelled export wrote its header and nothing of the ad whose page was being read; the
    // exit saved the store with the three ads.
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(written.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2) << lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("Image URL")));
    EXPECT_EQ(lines.at(1), QString());
    EXPECT_TRUE(QFile::exists(StorePath()));
    auto session = NewSession();
    StartAndWait(*session);
    ASSERT_EQ(session->MySearches().Count(), 1);
    EXPECT_EQ(session->MySearches().AllSearches().front()->ResultsCount(), 3);
}

// Work that offers no "cancel" (a test send, a proxy test) is waited for: the exit runs once it ends.
TEST_F(ProgramStartGui, StopSignalDuringWorkThatCannotBeCancelledRunsTheOrderlyExitOnceItEnds) {
    {
        const auto settings = OpenSettingsKey();
        settings->setValue(kFirstRunValue, QStringLiteral(QV_VERSION));
        settings->sync();
    }
    std::atomic<bool> workEnded{false};
    bool signalled = false;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!signalled && UiHooks().BusyVisible()) {
            signalled = true;
            ::raise(SIGTERM);
        }
        if (clock.elapsed() > 60000) {
            ADD_FAILURE() << "the program did not end after the stop signal";
            QApplication::quit();
        }
    });
    watch.start(10);
    TGuiModeOptions options = Options();
    options.ExitOnStopSignals = true;
    options.SplashWindow = [] {};
    options.OnWindowCreated = [&](TformMain& aWindow) {
        QObject::connect(&aWindow, &TformMain::StartupStep, &aWindow,
                         [&aWindow, &workEnded](const QString& aStep) {
                             if (aStep != QStringLiteral("shown")) {
                                 return;
                             }
                             QTimer::singleShot(0, &aWindow, [&workEnded] {
                                 // As a test send runs: a worker whose end step closes the modal busy dialog.
                                 const auto thread = TSimpleThread::Create();
                                 thread->SetExecuteMethod([](TNameValueList&) { QThread::msleep(1500); });
                                 thread->SetOnFinishedMethod([&workEnded] {
                                     workEnded = true;
                                     UiHooks().BusyFinish();
                                 });
                                 thread->Start();
                                 UiHooks().BusyExecute(true, false, nullptr);
                             });
                         });
    };
    EXPECT_EQ(RunGui(options), kGuiExitOk);
    EXPECT_TRUE(signalled);
    EXPECT_TRUE(workEnded);
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_TRUE(QFile::exists(StorePath()));
    EXPECT_TRUE(QFile::exists(BackupPath()));
}
