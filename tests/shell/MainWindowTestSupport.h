// What the main-window tests share: a session on a temporary data folder seeded from the templates
// the build makes, the real window over it with message boxes answered by the test, the program's
// start as the program body runs it, and its whole exit.
#pragma once

#include "CraigslistTestSites.h"
#include "GuiTestSupport.h"
#include "LeftQueuedCalls.h"
#include "SessionTestSupport.h"
#include "TreeClickSupport.h"
#include "fMain.h"
#include "uCriteriaPanels.h"
#include "uHiddenBrowsers.h"
#include "uPlace.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSearchTabs.h"
#include "uSearches.h"
#include "uShellUiHooks.h"
#include "uSynchronizator.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace mainwintest {

using namespace std::chrono_literals;

// The real busy dialog and error windows; message boxes recorded, questions answered with fAnswer.
class TMainUiHooks : public TShellUiHooks {
public:
    void ShowInformation(const QString& aText) override { fShown << QStringLiteral("information: ") + aText; }
    void ShowWarning(const QString& aText) override { fShown << QStringLiteral("warning: ") + aText; }
    void ShowError(const QString& aText) override { fShown << QStringLiteral("error: ") + aText; }
    bool Confirm(const QString& aText) override {
        fShown << QStringLiteral("confirm: ") + aText;
        return fAnswer;
    }
    QStringList fShown;
    bool fAnswer = true;
};

class MainWindowTestBase : public sessiontest::SessionTestBase {
protected:
    void SetUp() override {
        SessionTestBase::SetUp();
        fSites.Serve(QStringLiteral("no-results.html"));
        fMainHooks = std::make_shared<TMainUiHooks>();
        SetUiHooks(fMainHooks);
        // Craigslist pages straight from the local server, not through the page-fetch helper.
        const auto settings = OpenSettingsKey();
        settings->setValue(SettingsKeyDef(TSettingsKey::UseChromeForCraigslistRequests).Name, 0);
        settings->setValue(SettingsKeyDef(TSettingsKey::MsgBoxNewResults).Name, 0);
        // New campaigns start empty, without the (modal) search wizard.
        settings->setValue(SettingsKeyDef(TSettingsKey::ShowSearchWizzard).Name, 0);
        // The preview reads a selected ad's reply details from the local sites too (the hidden
        // browser is not bound in these tests).
        settings->setValue(SettingsKeyDef(TSettingsKey::UseBrowserToExtractCraigslistContactInfo).Name, 0);
        settings->sync();
    }
    void TearDown() override {
        if (fWindow) {
            Exit();
        }
        DropLeftQueuedCalls();
        SetUiHooks(nullptr);
        fMainHooks.reset();
        SessionTestBase::TearDown();
    }

    // FormCreate, Init and Login, as the program body runs them.
    void Start() {
        fSession = NewSession();
        TformMainOptions options;
        options.FirstRunWindow = [this](bool aLandscape, bool aThumbnails) {
            fFirstRuns << (aLandscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
            fSteps << QStringLiteral("first run window");
            if (fOnFirstRunWindow) {
                fOnFirstRunWindow(aLandscape, aThumbnails);
            }
        };
        fWindow = std::make_unique<TformMain>(*fSession, options);
        QObject::connect(fWindow.get(), &TformMain::StartupStep,
                         [this](const QString& aStep) { fSteps << aStep; });
        fMainHooks->SetMainWindow(fWindow.get());
        fWindow->resize(1280, 900);
        ASSERT_TRUE(fWindow->Init());
        ASSERT_TRUE(fWindow->Login());
        // The queued layout calls of the start.
        WaitFor([] { return Synch().QueueCount() == 0; }, 60s);
    }

    // "Exit" to its end: the searches stopped, the session finished, the window and session gone.
    void Exit() {
        fWindow->actExitExecute();
        FinishExit();
    }
    // Once the exit has begun: waits for its end, then frees the window and the session.
    void FinishExit() {
        ASSERT_TRUE(
            WaitOnUiThread([this] { return fWindow->ContinuingWithExit() && !fSession->Finishing(); }, 60s));
        // As the program's exit: the hidden-browser workers drive pages of the window, so they end
        // before it goes, and no worker thread is left running while the process ends.
        EXPECT_TRUE(EndHiddenBrowserWorkers(5s));
        fMainHooks->SetMainWindow(nullptr);
        fWindow.reset();
        fSession.reset();
    }

    TSearchTabs& Tabs() { return fWindow->SearchTabs(); }
    QStringList TabCaptions() {
        QStringList captions;
        for (int i = 0; i < Tabs().TabCount(); ++i) {
            captions << Tabs().tcTabs->tabText(i);
        }
        return captions;
    }
    // Types aName into the panels for the current tab and copies them into its search.
    void NameCurrent(const QString& aName) {
        fWindow->CriteriaPanels().NameEdit()->setText(aName);
        fWindow->CopyPanelsInto(*Tabs().GetCurrentSearch());
    }
    // A saved search with a name, added as a tab (as "New campaign" does, with its name typed).
    std::shared_ptr<TSearch> AddSearch(const QString& aName) {
        Tabs().actNewTabExecute();
        auto search = Tabs().GetCurrentSearch();
        fWindow->CriteriaPanels().NameEdit()->setText(aName);
        fWindow->CopyPanelsInto(*search);
        return search;
    }

    // Gives aSearch two Craigslist places (auburn, bham) and a category, so it can run.
    void MakeRunnable(TSearch& aSearch) {
        aSearch.SetCompressedLocations(
            {fSession->Places()->GetPlaceByID(1002), fSession->Places()->GetPlaceByID(1003)});
        aSearch.SetCategories({fSession->Categories()->GetCategoryByID(32)});
    }
    // Starts aSearch as an automatic run does and waits until it searches.
    void StartRunning(const std::shared_ptr<TSearch>& aSearch) {
        MakeRunnable(*aSearch);
        ASSERT_TRUE(fWindow->Runner().StartSearch(aSearch, false));
        ASSERT_TRUE(WaitFor([&] { return aSearch->Searching(); }, 10s));
    }

    TCraigslistTestSites fSites;
    std::shared_ptr<TMainUiHooks> fMainHooks;
    std::unique_ptr<TSession> fSession;
    std::unique_ptr<TformMain> fWindow;
    QStringList fSteps;
    QStringList fFirstRuns;
    // What the first-run window does besides being noted (the user's choice stored, say).
    std::function<void(bool aLandscape, bool aThumbnails)> fOnFirstRunWindow;
};

} // namespace mainwintest
