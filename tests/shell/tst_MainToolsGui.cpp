// The tool windows reached from the main window: their ribbon commands, the events window opened by
// a logged warning (not while the window closes), and the criteria pane's keyword patterns button.
#include "MainWindowTestSupport.h"
#include "fApplicationEvents.h"
#include "fKeywordPatterns.h"
#include "fSettings.h"
#include "uLogger.h"
#include "uMainRibbon.h"
#include "uMainSettings.h"
#include "uMainTools.h"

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
