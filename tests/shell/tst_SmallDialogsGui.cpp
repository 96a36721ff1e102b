// The small windows driven through their real widgets: application events, keyboard shortcuts,
// choose a search, edit a value, splash, first run, and the window visitors.
#include "GuiTestSupport.h"
#include "SessionTestSupport.h"
#include "fApplicationEvents.h"
#include "fChooseSearch.h"
#include "fEditTextValue.h"
#include "fFirstRun.h"
#include "fKeyboardShortcuts.h"
#include "fSplash.h"
#include "uLogger.h"
#include "uResellerVisitors.h"
#include "uSearch.h"
#include "uSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;

// Each test runs with a recording hooks object installed, so the texts that the windows show
// through the UI hooks can be checked afterwards. TearDown clears the hooks so that later tests do
// not write into this record.
class SmallDialogsGui : public ::testing::Test {
protected:
    void SetUp() override {
        fHooks = std::make_shared<sessiontest::TRecordingUiHooks>();
        SetUiHooks(fHooks);
    }
    void TearDown() override { SetUiHooks(nullptr); }

    std::shared_ptr<sessiontest::TRecordingUiHooks> fHooks;
};

// Builds a search with only its name set. The choose-search test tells the entries in the combo
// box apart by these names.
std::shared_ptr<TSearch> NamedSearch(const QString& aName) {
    auto search = TSearch::Create(nullptr);
    search->SetName(aName);
    return search;
}

} // namespace

TEST_F(SmallDialogsGui, EventsWindowListsNewestFirstAndKeepsSelectionWhenEventsArrive) {
    Logger().ReadMinimalLogLevel();
    // The current milliseconds make this run's warnings unique. The logger is shared and may
    // already hold older events, which is also why the count check below is only a lower bound.
    const QString tag =
        QStringLiteral("events-window-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    // Warnings 1 to 4 are logged in order. Newest first puts "warning 4" at row 0 and "warning 1"
    // at row 3.
    for (int i = 1; i <= 4; ++i) {
        Logger().Warning(tag + QStringLiteral(" warning ") + QString::number(i));
    }
    TformApplicationEvents window;
    window.Execute();
    ASSERT_TRUE(window.isVisible());
    ASSERT_GE(window.lvEvents->count(), 4);
    EXPECT_EQ(window.lvEvents->item(0)->text(), tag + QStringLiteral(" warning 4"));
    EXPECT_EQ(window.lvEvents->item(3)->text(), tag + QStringLiteral(" warning 1"));
    // No selection: no details.
    EXPECT_FALSE(window.pnlDetails->isVisible());

    // Row 2 in newest-first order is "warning 2", so its details must show type WARNING and that
    // exact message.
    QTest::mouseClick(window.lvEvents->viewport(), Qt::LeftButton, {},
                      window.lvEvents->visualItemRect(window.lvEvents->item(2)).center());
    ASSERT_EQ(window.lvEvents->currentRow(), 2);
    EXPECT_TRUE(window.pnlDetails->isVisible());
    EXPECT_EQ(window.lblEventType->text(), QStringLiteral("WARNING"));
    EXPECT_EQ(window.memoMessage->toPlainText(), tag + QStringLiteral(" warning 2"));
    EXPECT_FALSE(window.lblTimestamp->text().isEmpty());
    SaveScreenshot(window, QStringLiteral("application-events"));

    // A new event while open goes on top; the selected event stays selected.
    Logger().Error(tag + QStringLiteral(" error 5"));
    // Executing with the newest event while the window is open inserts it at row 0. This pushes
    // the selected "warning 2" from row 2 to row 3 without changing the details.
    window.Execute(*Logger().LogEvents().back());
    EXPECT_EQ(window.lvEvents->item(0)->text(), tag + QStringLiteral(" error 5"));
    EXPECT_EQ(window.lvEvents->currentRow(), 3);
    EXPECT_EQ(window.memoMessage->toPlainText(), tag + QStringLiteral(" warning 2"));

    // Opened fresh with an event: that event is selected with its details.
    window.hide();
    // After hide, an Execute that is given an event selects that event at row 0. Here that is the
    // error, so the type label reads ERROR.
    window.Execute(*Logger().LogEvents().back());
    ASSERT_EQ(window.lvEvents->currentRow(), 0);
    EXPECT_EQ(window.lblEventType->text(), QStringLiteral("ERROR"));

    // "Don't show ...": an event opens nothing, the command still does.
    QTest::mouseClick(window.cbStopShowing, Qt::LeftButton);
    window.hide();
    window.Execute(*Logger().LogEvents().back());
    EXPECT_FALSE(window.isVisible());
    window.Execute();
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// The events window over the main window: it has the window's close button, and it takes the keys
// whenever it is shown, also when it was open already behind the main window; Escape, as the
// keyboard sends it to the window that has the focus, closes it.
TEST_F(SmallDialogsGui, EventsWindowComesToTheKeysAndEscapeClosesIt) {
    // The window the keyboard's keys go to.
    const auto hasTheKeys = [](const QWidget& aWindow) {
        // Polls for up to 2000 ms until the application's focus window is this widget's native
        // window, and returns false on timeout so that the ASSERT stops.
        return QTest::qWaitFor(
            [&aWindow] { return QGuiApplication::focusWindow() == aWindow.windowHandle(); }, 2000);
    };
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.resize(400, 300);
    main.show();
    ASSERT_TRUE(hasTheKeys(main));
    // Parented to main. The flag checks require a title and close button, and the window must be
    // non-modal so main stays usable behind it.
    TformApplicationEvents window(&main);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(window.isModal());
    struct TCase {
        const char* Name;
        bool OpenBehindFirst; // open already, with the main window in front
        bool ForAWarning;     // opened by a warning rather than the command
    };
    const TCase cases[] = {
        {"opened", false, false},
        {"opened again while open behind the main window", true, false},
        {"opened for a warning while open behind the main window", true, true},
    };
    // Every case ends with Escape hiding the window, so the next case starts hidden. The cases
    // with OpenBehindFirst show it, then give the focus back to main, so that Execute itself must
    // bring the window forward.
    for (const TCase& c : cases) {
        if (c.OpenBehindFirst) {
            window.Execute();
            ASSERT_TRUE(hasTheKeys(window)) << c.Name;
            main.activateWindow();
            ASSERT_TRUE(hasTheKeys(main)) << c.Name;
        }
        if (c.ForAWarning) {
            Logger().Warning(QStringLiteral("a warning for the open events window"));
            window.Execute(*Logger().LogEvents().back());
        } else {
            window.Execute();
        }
        ASSERT_TRUE(window.isVisible()) << c.Name;
        EXPECT_TRUE(hasTheKeys(window)) << c.Name;
        // Escape goes to whatever window holds the focus, as a real keyboard would, so this passes
        // only if the events window really has the keys.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible()) << c.Name;
    }
}

TEST_F(SmallDialogsGui, KeyboardShortcutsShowTheFixedText) {
    TformKeyboardShortcuts window;
    // The fixed text has 16 lines. Group headers such as "Program" are followed by indented
    // entries, and groups are separated by blank lines.
    const QStringList lines = window.memoShortcuts->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines.front(), QStringLiteral("Program"));
    EXPECT_EQ(lines.at(1), QStringLiteral("  Alt + Q = Exit program"));
    EXPECT_EQ(lines.at(2), QString());
    EXPECT_EQ(lines.last(), QStringLiteral("  Ctrl + F = Add / Remove from favorites"));
    EXPECT_TRUE(window.memoShortcuts->isReadOnly());
    // Execute returns only once the window closes, so the screenshot and the Escape are queued
    // with a zero timer to run inside its event loop.
    QTimer::singleShot(0, &window, [&window] {
        SaveScreenshot(window, QStringLiteral("keyboard-shortcuts"));
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    window.Execute();
}

TEST_F(SmallDialogsGui, ChooseSearchLeavesOutTheSkippedOneAndWarnsWithoutAChoice) {
    const auto own = NamedSearch(QStringLiteral("own"));
    TformChooseSearch window;
    // Only the wizard's own campaign: an empty list, OK warns and the window stays.
    bool stayed = false;
    // With the skipped search as the only entry, the list is empty. OK then shows the warning
    // through the hooks and leaves the window visible. Cancel ends it, so Execute returns false
    // and nothing is chosen.
    QTimer::singleShot(0, &window, [&] {
        EXPECT_EQ(window.cboxSearches->count(), 0);
        QTest::mouseClick(window.btnOK, Qt::LeftButton);
        stayed = window.isVisible();
        QTest::mouseClick(window.btnCancel, Qt::LeftButton);
    });
    // The second argument is the search to leave out of the list.
    EXPECT_FALSE(window.Execute({own}, own.get()));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(fHooks->Shown(), QStringList{QStringLiteral("warning: No search is chosen.")});
    EXPECT_FALSE(window.fSearchChosen);

    const auto first = NamedSearch(QStringLiteral("first"));
    const auto second = NamedSearch(QStringLiteral("second"));
    // From first, own and second, own is left out. That leaves 2 entries with "first" preselected.
    // Index 1 picks "second", and fSearchChosen holds that same pointer.
    QTimer::singleShot(0, &window, [&] {
        EXPECT_EQ(window.cboxSearches->count(), 2);
        EXPECT_EQ(window.cboxSearches->currentText(), QStringLiteral("first"));
        EXPECT_EQ(window.cboxSearches->maxVisibleItems(), 20);
        window.cboxSearches->setCurrentIndex(1);
        SaveScreenshot(window, QStringLiteral("choose-search"));
        QTest::mouseClick(window.btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(window.Execute({first, own, second}, own.get()));
    EXPECT_EQ(window.fSearchChosen, second);
}

TEST_F(SmallDialogsGui, EditValueReturnsTheTextOnOkOnly) {
    TformEditTextValue window;
    QTimer::singleShot(0, &window, [&] {
        EXPECT_EQ(window.focusWidget(), window.memoValue);
        window.memoValue->moveCursor(QTextCursor::End);
        QTest::keyClicks(window.memoValue, QStringLiteral(" more"));
        SaveScreenshot(window, QStringLiteral("edit-value"));
        QTest::mouseClick(window.btnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(window.Execute(QStringLiteral("line 1\nline 2")));
    EXPECT_EQ(window.GetValue(), QStringLiteral("line 1\nline 2 more"));

    // Cancel makes Execute return false. The value is not read on this path.
    QTimer::singleShot(0, &window, [&] { QTest::mouseClick(window.btnCancel, Qt::LeftButton); });
    EXPECT_FALSE(window.Execute(QStringLiteral("x")));
}

TEST_F(SmallDialogsGui, SplashClosesByTimerOrEscapeOrMousePressOnly) {
    TformSplash splash(QStringLiteral("Quorvane"), QString(), QStringLiteral("https://maker.example/"));
    // With a time it closes by itself.
    splash.Execute(true, 50);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.lblVersion->text(),
              QStringLiteral("version: ") + QStringLiteral(QV_VERSION) + QLatin1Char(' '));

    // With 0 it stays until Escape, or a mouse press.
    for (const bool escape : {true, false}) {
        bool stillOpen = false;
        QTimer::singleShot(0, &splash, [&] {
            QTest::qWait(200);
            stillOpen = splash.isVisible();
            SaveScreenshot(splash, QStringLiteral("splash"));
            if (escape) {
                QTest::keyClick(&splash, Qt::Key_Escape);
            } else {
                QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(5, 5));
            }
        });
        splash.Execute(true, 0);
        EXPECT_TRUE(stillOpen) << escape;
        EXPECT_FALSE(splash.timerClose->isActive());
    }
}

TEST_F(SmallDialogsGui, FirstRunStoresTheChoiceHoweverItCloses) {
    // The window writes into this settings object. A fresh TSettings that loads the stored values
    // proves the choice reached storage.
    TSettings settings;
    TformFirstRun window(settings);
    struct TCase {
        bool Landscape;
        bool Thumbs;
        bool ClickPictures; // click the other pictures, then Ok
    };
    // Execute's arguments preset the radio buttons. Closing without Ok still stores the preset.
    // Clicking the two pictures selects the other choice, so the expected value is preset !=
    // clicked. For the third case, false != true gives landscape and thumbnails.
    for (const TCase& c : {TCase{true, true, false}, TCase{false, false, false}, TCase{false, false, true}}) {
        QTimer::singleShot(0, &window, [&] {
            EXPECT_EQ(window.rbLandscape->isChecked(), c.Landscape);
            EXPECT_EQ(window.rbResultsAsThumbs->isChecked(), c.Thumbs);
            if (c.ClickPictures) {
                QTest::mouseClick(window.findChild<QLabel*>(QStringLiteral("imgLandscape")), Qt::LeftButton);
                QTest::mouseClick(window.findChild<QLabel*>(QStringLiteral("imgResultsAsThumbs")),
                                  Qt::LeftButton);
                SaveScreenshot(window, QStringLiteral("first-run"));
                QTest::mouseClick(window.btnOk, Qt::LeftButton);
            } else {
                window.close(); // not by "Ok"
            }
        });
        window.Execute(c.Landscape, c.Thumbs);
        TSettings reread;
        reread.LoadSettings();
        // For the first two cases ClickPictures is false, so the stored values equal the presets.
        EXPECT_EQ(reread.OrentationLandscape(), c.Landscape != c.ClickPictures);
        EXPECT_EQ(reread.ResultsAsThumbnails(), c.Thumbs != c.ClickPictures);
    }
}

TEST_F(SmallDialogsGui, VisitorsHideOnlyTheAlertsWindowsNotificationAddressItem) {
    // The visitor identifies the alerts form by this object name and its menu action by the action
    // text.
    QWidget alerts;
    alerts.setObjectName(QStringLiteral("formManageAlerts"));
    auto* menu = new QMenu(&alerts);
    QAction* change = menu->addAction(QStringLiteral("Change email used for notifications"));
    QAction* other = menu->addAction(QStringLiteral("Test notification"));
    QWidget import;
    auto* button = new QPushButton(QStringLiteral("Import search campaigns from a file"), &import);

    // Built with false, the visitor hides nothing.
    TResellerVisitors(false).VisitForm(alerts);
    EXPECT_TRUE(change->isVisible());

    const TResellerVisitors visitors(true);
    visitors.VisitForm(alerts);
    visitors.VisitForm(import);
    // With true, only the notification-address action is hidden, and the form's other action stays
    // visible. The import window's button is checked with isHidden because that window is never
    // shown, so isVisible would be false anyway.
    EXPECT_FALSE(change->isVisible());
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(button->isHidden());
}
