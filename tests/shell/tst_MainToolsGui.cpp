// The tool windows reached from the main window: their ribbon commands, the alerts window opened by
// its command and by the wizard's "Setup alerts" tick, the events window opened by a logged warning
// (not while the window closes), and the criteria pane's keyword patterns button.
#include "MainWindowTestSupport.h"
#include "fAlerts.h"
#include "fApplicationEvents.h"
#include "fKeywordPatterns.h"
#include "fSearchWizzard.h"
#include "uAlert.h"
#include "fSettings.h"
#include "uLogger.h"
#include "uMainRibbon.h"
#include "uMainSettings.h"
#include "uMainTools.h"
#include "uSearchRunner.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace mainwintest;

namespace {
class MainToolsGui : public MainWindowTestBase {};

// Clicks a node's tick box as the user does: parents opened, scrolled to, the box clicked.
void ClickTick(QTreeWidget& aTree, QTreeWidgetItem* aNode) {
    for (QTreeWidgetItem* parent = aNode->parent(); parent != nullptr; parent = parent->parent()) {
        parent->setExpanded(true);
    }
    aTree.scrollToItem(aNode);
    QApplication::processEvents();
    const QRect rect = aTree.visualItemRect(aNode);
    QTest::mouseClick(aTree.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() + 8, rect.center().y()));
}
} // namespace

TEST_F(MainToolsGui, RibbonCarriesTheToolCommands) {
    Start();
    QStringList commands;
    for (QAction* action : fWindow->Ribbon().Commands()) {
        commands << action->text();
    }
    for (const char* command :
         {"Wizard", "Export searches to file", "Import stuff", "Application events",
          "Generate settings report", "Keyboard shorcuts", "About", "Check for updates", "Update"}) {
        EXPECT_TRUE(commands.contains(QString::fromLatin1(command))) << command;
    }
}

TEST_F(MainToolsGui, AlertsCommandOpensTheWindowOnTheCurrentCampaignAndTheAutomaticRunsFollow) {
    Start();
    AddSearch(QStringLiteral("Cars"));
    const auto boats = AddSearch(QStringLiteral("Boats"));
    ASSERT_EQ(fWindow->GetCurrentSearch(), boats);
    EXPECT_FALSE(fWindow->Runner().timerCheckForNewResults->isActive());
    QString title;
    bool changeEmailHidden = false;
    {
        TModalAnswerer answer([&](QWidget& aDialog) {
            auto* alerts = qobject_cast<TformAlerts*>(&aDialog);
            if (alerts == nullptr) {
                aDialog.close();
                return;
            }
            title = alerts->gbEditAlert->title();
            // The reseller build's visitors hide the item that changes the notification address.
            changeEmailHidden = alerts->btnChangeEmail->isHidden();
            alerts->cbEnabled->click();
            alerts->close();
        });
        fWindow->Tools().actManageAlerts->trigger();
    }
    EXPECT_EQ(title, QStringLiteral("Edit alert \"Boats\""));
    EXPECT_TRUE(changeEmailHidden);
    EXPECT_TRUE(AlertOf(*boats).Enabled());
    // With an alert on, the automatic runs are timed.
    EXPECT_TRUE(fWindow->Runner().timerCheckForNewResults->isActive());
}

TEST_F(MainToolsGui, TheWizardsSetupAlertsTickOpensTheAlertsWindowOnItsCampaign) {
    Start();
    AddSearch(QStringLiteral("Cars"));
    const auto vans = AddSearch(QStringLiteral("Vans"));
    QStringList seen;
    {
        TModalAnswerer answer([&](QWidget& aDialog) {
            if (auto* wizard = qobject_cast<TformSearchWizzard*>(&aDialog)) {
                seen << QStringLiteral("wizard");
                ClickTick(*wizard->tvLocations, wizard->tvLocations->topLevelItem(0)->child(0));
                ClickTick(*wizard->tvCategories, wizard->tvCategories->topLevelItem(0)->child(0));
                wizard->TimerTimer();
                wizard->cbSetupAlerts->setChecked(true);
                wizard->cbStartSearch->setChecked(false);
                wizard->btnFinish->click();
                if (wizard->isVisible()) {
                    seen << QStringLiteral("wizard not finished");
                    wizard->reject();
                }
            } else if (auto* alerts = qobject_cast<TformAlerts*>(&aDialog)) {
                seen << alerts->gbEditAlert->title();
                alerts->close();
            } else {
                seen << aDialog.objectName();
                aDialog.close();
            }
        });
        fWindow->Tools().actWizzard->trigger();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("wizard"), QStringLiteral("Edit alert \"Vans\"")}))
        << fMainHooks->fShown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(vans->Searching());
}

// "Settings" opens Preferences on its General page.
TEST_F(MainToolsGui, SettingsCommandOpensPreferencesOnTheGeneralPage) {
    Start();
    QString opened;
    {
        TModalAnswerer answerer([&](QWidget& aDialog) {
            if (auto* settings = qobject_cast<TformSettings*>(&aDialog)) {
                opened =
                    settings->windowTitle() + QLatin1Char('/') + settings->tvSettings->currentItem()->text(0);
                settings->reject();
            }
        });
        fWindow->SettingsCommands().actSettings->trigger();
    }
    EXPECT_EQ(opened, QStringLiteral("Preferences/General"));
}

TEST_F(MainToolsGui, WarningsOpenTheEventsWindowUnlessTheWindowIsClosing) {
    Start();
    TformApplicationEvents& events = fWindow->Tools().EventsWindow();
    Logger().Info(QStringLiteral("an info line"));
    ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 5s));
    EXPECT_FALSE(events.isVisible());

    Logger().Warning(QStringLiteral("a warning for the events window"));
    ASSERT_TRUE(WaitFor([&] { return events.isVisible(); }, 5s));
    ASSERT_NE(events.lvEvents->currentItem(), nullptr);
    EXPECT_EQ(events.lvEvents->currentItem()->text(), QStringLiteral("a warning for the events window"));
    events.hide();

    fWindow->actExitExecute();
    Logger().Error(QStringLiteral("an error while closing"));
    QApplication::processEvents();
    QTest::qWait(50);
    EXPECT_FALSE(events.isVisible());
    FinishExit();
}

TEST_F(MainToolsGui, PatternsButtonFillsKeywordsAndStoresTheFields) {
    Start();
    const auto search = AddSearch(QStringLiteral("Cars"));
    ASSERT_EQ(fWindow->GetCurrentSearch(), search);
    TformKeywordPatterns& patterns = fWindow->Tools().KeywordPatternsWindow();
    QTimer::singleShot(0, &patterns, [&patterns] {
        patterns.edtAllThese->setText(QStringLiteral("red car"));
        patterns.edtNoneOfThese->setText(QStringLiteral("2000 2001"));
        QTest::mouseClick(patterns.btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(fWindow->CriteriaPanels().KeywordButton(QStringLiteral("Predefined keyword patterns")),
                      Qt::LeftButton);
    EXPECT_EQ(fWindow->CriteriaPanels().KeywordsBox()->toPlainText(), QStringLiteral("red car -2000 -2001"));
    EXPECT_EQ(search->AllThese(), QStringLiteral("red car"));
    EXPECT_EQ(search->NoneOfThese(), QStringLiteral("2000 2001"));
    EXPECT_EQ(search->NonValidatedKeywords(), QStringLiteral("red car -2000 -2001"));
}
