// The content-tag editor, the script manager, the auto-run choice and the script results window,
// over the real tag list, script collection, script host and campaigns.
#include "GuiTestSupport.h"
#include "MailTestSupport.h"
#include "ResultsTestSupport.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "fAutorunScripts.h"
#include "fContentTag.h"
#include "fScript.h"
#include "fScriptResults.h"
#include "uContentTags.h"
#include "uEmailMessage.h"
#include "uObjectsStorage.h"
#include "uScriptCollection.h"
#include "uScriptExtensions.h"
#include "uScriptRun.h"
#include "uSearch.h"
#include "uSearches.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMargins>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {
using mailtest::TRecordingUiHooks;

// Fixture that installs recording UI hooks before each test and removes them after, so warnings
// and confirmations go to fHooks instead of opening real message boxes.
class ScriptWindowsGui : public ::testing::Test {
protected:
    // The hooks must be set before any window is built or executed, so every message shown during
    // the test lands in fHooks->Shown() in the order it was shown.
    void SetUp() override { SetUiHooks(fHooks); }
    // Resetting to nullptr means the next test starts without this fixture's recorder, which is
    // destroyed along with the fixture.
    void TearDown() override { SetUiHooks(nullptr); }

    // A fresh recorder for each test. Shown() lists every message as "kind: text", and SetAnswers
    // supplies the replies to confirmations in the order they are asked.
    std::shared_ptr<TRecordingUiHooks> fHooks = mailtest::MakeRecordingUiHooks();
};

} // namespace

// Two tags are in the list so that giving the edited tag the other tag's name can be checked as a
// clash.
TEST_F(ScriptWindowsGui, TagEditorEditsACopyAndTheTagTakesItOnOk) {
    TContentTags tags;
    auto other = TContentTagFactory::CreateTag();
    other->SetName(QStringLiteral("greeting"));
    tags.Add(other);
    auto tag = TContentTagFactory::CreateTag();
    tag->SetName(QStringLiteral("mood"));
    // The first value has a CRLF break, so the test can check how breaks appear in the list and in
    // the memo.
    tag->SetValues({QStringLiteral("happy\r\nvery"), QStringLiteral("calm")});
    tags.Add(tag);

    // The window is built over the tag list so that it can check a new name against the other
    // tags.
    TformContentTag window(nullptr, &tags);
    bool ok = false;
    // Execute runs a modal loop, so the checks are queued with a zero timer and run once that loop
    // is spinning. The lambda ends by clicking OK, which makes Execute return.
    QTimer::singleShot(0, &window, [&] {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Body tag"));
        EXPECT_EQ(window.edtName->text(), QStringLiteral("mood"));
        // Line breaks show as blanks in the list; the memo edits the value with its breaks.
        EXPECT_EQ(window.cboxValues->count(), 2);
        // The CR and LF of the break each show as one blank, so the entry reads "happy  very".
        EXPECT_EQ(window.cboxValues->itemText(0), QStringLiteral("happy  very"));
        // No value is current on opening, so Delete and the memo stay disabled until one is
        // picked.
        EXPECT_EQ(window.cboxValues->currentIndex(), -1);
        EXPECT_FALSE(window.btnDelete->isEnabled());
        EXPECT_FALSE(window.memoValue->isEnabled());
        window.cboxValues->setCurrentIndex(0);
        // The memo shows the value with LF breaks only. The expected text is built by turning the
        // stored CRLF into LF.
        EXPECT_EQ(window.memoValue->toPlainText(),
                  QStringLiteral("happy\r\nvery").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_TRUE(window.btnDelete->isEnabled());
        window.memoValue->setPlainText(QStringLiteral("glad\nreally"));
        // Editing the memo rewrites the current list entry as the user types, shows the LF as one
        // blank, and keeps that entry current.
        EXPECT_EQ(window.cboxValues->itemText(0), QStringLiteral("glad really"));
        EXPECT_EQ(window.cboxValues->currentIndex(), 0);
        // Delete the second value, add a new one.
        window.cboxValues->setCurrentIndex(1);
        // Deleting the current value leaves no value current, the same state as on opening.
        QTest::mouseClick(window.btnDelete, Qt::LeftButton);
        EXPECT_EQ(window.cboxValues->currentIndex(), -1);
        QTest::mouseClick(window.btnAdd, Qt::LeftButton);
        // Add appends a placeholder value and makes it current. Its text is selected in the memo,
        // so the "fine" typed next becomes the whole value.
        EXPECT_EQ(window.cboxValues->currentText(), QStringLiteral("- enter value text -"));
        EXPECT_TRUE(window.memoValue->textCursor().hasSelection());
        QTest::keyClicks(window.memoValue, QStringLiteral("fine"));
        // The tag is untouched until OK; a name of another tag is refused.
        EXPECT_EQ(tag->GetValuesCount(), 2);
        window.edtName->setText(QStringLiteral("greeting"));
        // OK with a name that another tag already has shows a warning and keeps the window open.
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
        EXPECT_TRUE(window.isVisible());
        // A name of blanks only counts as no name and is refused as well.
        window.edtName->setText(QStringLiteral("  "));
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
        EXPECT_TRUE(window.isVisible());
        // The surrounding blanks are trimmed when OK is accepted, so the tag ends up named
        // "feeling".
        window.edtName->setText(QStringLiteral(" feeling "));
        SaveScreenshot(window, QStringLiteral("content-tag"));
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
    });
    // Execute returns true on OK and false on Cancel. When given a tag, it writes the edits into
    // that tag on OK.
    ok = window.Execute(tag);
    ASSERT_TRUE(ok);
    // Exactly two warnings, in the order of the two refused OK clicks; the accepted OK shows
    // nothing.
    EXPECT_EQ(
        fHooks->Shown(),
        (QStringList{QStringLiteral("warning: There is already another tag with the same name: greeting"),
                     QStringLiteral("warning: You have to provide a name for the tag")}));
    EXPECT_EQ(tag->GetName(), QStringLiteral("feeling"));
    // The values come back with the LF breaks typed in the memo, and the deleted "calm" is gone.
    EXPECT_EQ(tag->GetValuesCopy(), (QStringList{QStringLiteral("glad\nreally"), QStringLiteral("fine")}));

    // The edited tag is used in a message.
    TEmailMessage message;
    message.SetBody(QStringLiteral("I feel %feeling% today"));
    // EvalText replaces %feeling% with one of the tag's values. Either value may be picked, so
    // both outcomes are accepted.
    const QString body = TEmailMessage::EvalText(message.GetBody(), {&tags});
    EXPECT_TRUE(body == QStringLiteral("I feel glad\nreally today") ||
                body == QStringLiteral("I feel fine today"))
        << body.toStdString();

    // The unchanged name of the tag edited is its own, not another's.
    QTimer::singleShot(0, &window, [&] { QTest::mouseClick(window.btnOk, Qt::LeftButton); });
    EXPECT_TRUE(window.Execute(tag));

    // Cancel leaves the tag; a new tag comes back for the caller to add.
    QTimer::singleShot(0, &window, [&] {
        window.edtName->setText(QStringLiteral("changed"));
        QTest::mouseClick(window.btnCancel, Qt::LeftButton);
    });
    // Cancel returns false, and the typed name never reaches the tag.
    EXPECT_FALSE(window.Execute(tag));
    EXPECT_EQ(tag->GetName(), QStringLiteral("feeling"));
    QTimer::singleShot(0, &window, [&] {
        window.edtName->setText(QStringLiteral("new"));
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
    });
    // Given nullptr, the window makes a new tag and hands it back through Tag(). It is not added
    // to the list; adding it is left to the caller.
    ASSERT_TRUE(window.Execute(nullptr));
    EXPECT_TRUE(window.IsNewTag());
    EXPECT_EQ(window.Tag()->GetName(), QStringLiteral("new"));
    EXPECT_FALSE(tags.TagExists(QStringLiteral("new")));
}

// Import reads one value per line, trims each line and drops lines left empty.
TEST_F(ScriptWindowsGui, TagValuesImportFromAFileTrimmedWithoutBlanks) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("values.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds a padded "one", an empty line, a line of blanks and "two" ending in CRLF.
    // Only "one" and "two" should survive.
    file.write("  one \n\n   \ntwo\r\n");
    file.close();
    // No tag list is passed here, so there is no other tag to clash with.
    TformContentTag window(nullptr);
    QTimer::singleShot(0, &window, [&] {
        // The path is passed directly, so no file dialog is involved.
        window.ImportValues(file.fileName());
        EXPECT_EQ(window.cboxValues->count(), 2);
        // Importing leaves no value current.
        EXPECT_EQ(window.cboxValues->currentIndex(), -1);
        window.edtName->setText(QStringLiteral("t"));
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
    });
    ASSERT_TRUE(window.Execute(nullptr));
    EXPECT_EQ(window.Tag()->GetValuesCopy(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
}

namespace {

// The collection, two campaigns and the script host with the program's functions.
class ScriptManagerGui : public ScriptWindowsGui {
protected:
    // The base SetUp runs first, so the hooks are in place before anything here can show a
    // message.
    void SetUp() override {
        ScriptWindowsGui::SetUp();
        // Both campaigns are registered in fSearches, which the script manager goes through when a
        // rename has to reach the campaigns' auto-run names.
        fSearches.Add(fFirst.Search);
        fSearches.Add(fSecond.Search);
        // The predefined scripts come with a load.
        storetest::CopyTemplateStore(fDir.filePath(QStringLiteral("store.cur")));
        TObjectsStorage storage(fDir.filePath(QStringLiteral("store.cur")), 20000);
        fScripts.Load(storage, -1, true);
        // Six predefined scripts plus fMine make the seven scripts the tests below count on.
        ASSERT_EQ(fScripts.Count(), 6);
        fMine = fScripts.Add();
        fMine->SetName(QStringLiteral("count"));
        // A user script, which can be edited and deleted unlike the predefined ones; it outputs
        // the number of posts.
        fMine->SetScript(QStringLiteral("Output(IntToStr(Posts.Count));"));
    }
    // Finds a script's row in the list windows from its position in fScripts.Items(). This assumes
    // the windows list scripts in collection order.
    int RowOf(const TScriptCollectionItemPtr& aScript) {
        const auto items = fScripts.Items();
        // A script that is not in the collection gives the size of Items(), one past the last row.
        return static_cast<int>(std::find(items.begin(), items.end(), aScript) - items.begin());
    }

    QTemporaryDir fDir;
    resultstest::TResultsWorld fFirst;
    resultstest::TResultsWorld fSecond;
    TSearches fSearches{std::make_shared<TSearchServices>()};
    // Holds the six predefined scripts loaded in SetUp, followed by fMine.
    TScriptCollection fScripts;
    TScriptCollectionItemPtr fMine;
    // The script host with the program's functions, used by every window and every run in these
    // tests.
    TQuorvaneScriptExtensionsExecutorFactory fExecutors{std::make_shared<TScriptServices>()};
};

} // namespace

TEST_F(ScriptManagerGui, EditsScriptsAndRenamesThemInEveryCampaign) {
    // "count" is in both campaigns, so one rename must reach both. "PRICE AVERAGE" checks that the
    // other names keep their places.
    fFirst.Search->SetAutoScriptNames({QStringLiteral("count"), QStringLiteral("PRICE AVERAGE")});
    fSecond.Search->SetAutoScriptNames({QStringLiteral("count")});
    TformScript window(nullptr, fScripts, &fSearches, fExecutors);
    TScriptCollectionItemPtr chosen;
    QTimer::singleShot(0, &window, [&] {
        // The list shows every script in the collection, predefined ones first.
        EXPECT_EQ(window.lvScripts->count(), fScripts.Count());
        EXPECT_EQ(window.lvScripts->item(0)->text(), PredefinedScripts()[0].first);
        // Nothing is selected on opening, so Delete and Run start disabled.
        EXPECT_FALSE(window.actDeleteScript->isEnabled());
        EXPECT_FALSE(window.actRunScript->isEnabled());
        // A predefined script is read-only and cannot be deleted.
        window.lvScripts->setCurrentRow(0);
        EXPECT_TRUE(window.edtName->isReadOnly());
        EXPECT_TRUE(window.editorScript->isReadOnly());
        EXPECT_TRUE(window.actRunScript->isEnabled());
        // Delete on a predefined script only shows a warning; the count stays at seven.
        window.actDeleteScript->trigger();
        EXPECT_EQ(fScripts.Count(), 7);
        // Renaming the user's script renames it in both campaigns.
        window.lvScripts->setCurrentRow(RowOf(fMine));
        EXPECT_EQ(window.editorScript->toPlainText(), fMine->Script());
        EXPECT_FALSE(window.edtName->isReadOnly());
        window.edtName->selectAll();
        // Typing over the selected name renames the script as the user types and updates the text
        // of its row.
        QTest::keyClicks(window.edtName, QStringLiteral("posts"));
        EXPECT_EQ(window.lvScripts->currentItem()->text(), QStringLiteral("posts"));
        // Blanks only: nothing to compile or run.
        window.editorScript->setPlainText(QStringLiteral("   \n  "));
        EXPECT_FALSE(window.actCompileScript->isEnabled());
        EXPECT_FALSE(window.actRunScript->isEnabled());
        window.editorScript->setPlainText(QStringLiteral("Output('7');"));
        EXPECT_TRUE(window.actRunScript->isEnabled());
        // A successful compile shows an information message, which is the second entry expected in
        // Shown().
        window.actCompileScript->trigger();
        SaveScreenshot(window, QStringLiteral("script-manager"));
        // Run closes the window and makes Execute return the selected script.
        window.actRunScript->trigger();
    });
    // Execute returns the script chosen with Run, or nullptr when the window is closed another
    // way.
    chosen = window.Execute(fFirst.Search.get());
    EXPECT_EQ(chosen, fMine);
    EXPECT_EQ(fMine->Name(), QStringLiteral("posts"));
    EXPECT_EQ(fMine->Script(), QStringLiteral("Output('7');"));
    // The rename replaces "count" at its own place in each list, so "PRICE AVERAGE" stays second.
    EXPECT_EQ(fFirst.Search->AutoScriptNames(),
              (QStringList{QStringLiteral("posts"), QStringLiteral("PRICE AVERAGE")}));
    EXPECT_EQ(fSecond.Search->AutoScriptNames(), QStringList{QStringLiteral("posts")});
    EXPECT_EQ(fHooks->Shown(),
              (QStringList{QStringLiteral("warning: A predefined script can not be deleted."),
                           QStringLiteral("information: Script compiled successfully!")}));
}

// Run compiles first. If the compile fails, the window stays open and the error names the line.
TEST_F(ScriptManagerGui, AScriptThatDoesNotCompileIsRefusedWithItsLine) {
    TformScript window(nullptr, fScripts, &fSearches, fExecutors);
    TScriptCollectionItemPtr chosen;
    QTimer::singleShot(0, &window, [&] {
        window.lvScripts->setCurrentRow(RowOf(fMine));
        window.editorScript->setPlainText(QStringLiteral("var x: Integer;\nbegin\n  x := ;\nend."));
        window.actRunScript->trigger();
        EXPECT_TRUE(window.isVisible());
        // Cancel closes the window with no script chosen.
        QTest::mouseClick(window.btnCancel, Qt::LeftButton);
    });
    chosen = window.Execute(fFirst.Search.get());
    EXPECT_EQ(chosen, nullptr);
    // Only the compile error is shown; a failed Run adds no other message.
    ASSERT_EQ(fHooks->Shown().size(), 1);
    EXPECT_TRUE(fHooks->Shown()[0].startsWith(
        QStringLiteral("error: Could not compile script.\r\n\r\n  - [Error] (3:")))
        << fHooks->Shown()[0].toStdString();
}

TEST_F(ScriptManagerGui, NewDeleteAndTrust) {
    // An untrusted script gets "(untrusted)" after its name in the list, and its trust box is
    // shown.
    fMine->SetTrusted(false);
    TformScript window(nullptr, fScripts, &fSearches, fExecutors);
    // The replies to the two delete confirmations below: the first refuses, the second accepts.
    fHooks->SetAnswers({false, true});
    QTimer::singleShot(0, &window, [&] {
        EXPECT_EQ(window.lvScripts->item(RowOf(fMine))->text(), QStringLiteral("count (untrusted)"));
        window.lvScripts->setCurrentRow(RowOf(fMine));
        EXPECT_TRUE(window.cbTrusted->isVisible());
        EXPECT_FALSE(window.cbTrusted->isChecked());
        // Ticking the box makes the script trusted at once, before the window closes.
        window.cbTrusted->setChecked(true);
        EXPECT_TRUE(fMine->IsTrusted());
        // New adds a script with the default name at the end of the list and selects it.
        window.actNewScript->trigger();
        EXPECT_EQ(window.lvScripts->currentRow(), window.lvScripts->count() - 1);
        EXPECT_EQ(window.edtName->text(), TScriptCollectionItem::kDefaultName);
        // The first Delete is answered No, so eight scripts remain. The second is answered Yes and
        // removes the new script.
        window.actDeleteScript->trigger(); // No
        EXPECT_EQ(fScripts.Count(), 8);
        window.actDeleteScript->trigger(); // Yes
        EXPECT_EQ(fScripts.Count(), 7);
        // Escape closes the window without choosing a script.
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_EQ(window.Execute(nullptr), nullptr);
}

// A name is typed over, not after: "New script" hands the box the focus with "my new script"
// selected, and a click into the box selects what it shows.
TEST_F(ScriptManagerGui, WhatIsTypedIntoTheNameBoxReplacesTheNameItShows) {
    TformScript window(nullptr, fScripts, &fSearches, fExecutors);
    QStringList names;
    // Types into whatever widget has the focus, as a user would, and records the name the box then
    // shows.
    const auto type = [&](const QString& aText) {
        // Pending events are processed first, so focus changes caused by earlier clicks have taken
        // effect.
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, aText);
        names << window.edtName->text();
    };
    QTimer::singleShot(0, &window, [&] {
        // Focus and selection only behave as they do for a user once the window is active, and the
        // modal loop may not have activated it yet.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::mouseClick(window.btnNewScript, Qt::LeftButton);
        ASSERT_EQ(window.edtName->text(), TScriptCollectionItem::kDefaultName);
        // After New the default name is selected, so "bikes" replaces it instead of being
        // appended.
        type(QStringLiteral("bikes"));
        SaveScreenshot(window, QStringLiteral("script-manager-new-script-named"));
        // Away to the list and back with a click at the end of the name, and once more at its start.
        for (const int x : {window.edtName->width() - 4, 4}) {
            window.lvScripts->setFocus();
            QTest::mouseClick(window.edtName, Qt::LeftButton, {}, QPoint(x, window.edtName->height() / 2));
            // The suffix is 1 after the first click and 2 after the second, so each entry in names
            // shows which click it followed.
            type(QStringLiteral("boats%1").arg(x == 4 ? 2 : 1));
        }
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_EQ(window.Execute(nullptr), nullptr);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("bikes"), QStringLiteral("boats1"), QStringLiteral("boats2")}));
    // The name typed last stays on the new script after the window closes.
    EXPECT_EQ(fScripts.Items().back()->Name(), QStringLiteral("boats2"));
}

// As in a browser's address bar: the first click into the name box selects the name, however the box
// got the focus, so what is typed replaces it; the next click places the cursor where it lands.
TEST_F(ScriptManagerGui, AClickIntoTheNameBoxSelectsTheNameTheFirstTimeAndPlacesTheCursorTheNext) {
    enum class TFocus { NewScript, ClickFromTheList };
    struct TCase {
        const char* Name;
        TFocus Focus;
        bool TypeBetween; // the first click is followed by typing before the second click
        QString Expected;
    };
    // Each case starts from a fresh New script and checks which click counts as the first since
    // the box got the focus.
    const TCase cases[] = {
        // The box has the focus already, from "New script": the user's click is the first.
        {"after New script", TFocus::NewScript, true, QStringLiteral("road bikes")},
        // The click that brings the focus is the first.
        {"from the list", TFocus::ClickFromTheList, true, QStringLiteral("road bikes")},
        // Two clicks one after the other: the second places the cursor at the start of the name.
        {"two clicks", TFocus::NewScript, false,
         QStringLiteral("road ") + TScriptCollectionItem::kDefaultName},
    };
    TformScript window(nullptr, fScripts, &fSearches, fExecutors);
    QStringList names;
    QTimer::singleShot(0, &window, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QLineEdit& box = *window.edtName;
        // Clicks at the given x, halfway down the box's height, then processes events so the
        // resulting selection is in place before the checks.
        const auto clickAt = [&box](int aX) {
            QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(aX, box.height() / 2));
            QApplication::processEvents();
        };
        const auto type = [](const QString& aText) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClicks(focus, aText);
        };
        for (const TCase& c : cases) {
            // Each case adds its own new script, so the box starts with the default name and
            // nothing left over from the previous case.
            QTest::mouseClick(window.btnNewScript, Qt::LeftButton);
            QApplication::processEvents();
            ASSERT_EQ(box.text(), TScriptCollectionItem::kDefaultName) << c.Name;
            if (c.Focus == TFocus::ClickFromTheList) {
                // Moving the focus to the list with a mouse reason imitates leaving the box by a
                // click. The next click into the box then both gives it the focus and selects the
                // name.
                window.lvScripts->setFocus(Qt::MouseFocusReason);
            }
            // The first click, in the middle of the name.
            clickAt(box.width() / 2);
            if (c.TypeBetween) {
                type(QStringLiteral("bikes"));
                // The first click selected the whole name, so the typed text replaced it.
                EXPECT_EQ(box.text(), QStringLiteral("bikes")) << c.Name;
            }
            // The second click, at the start of the name.
            clickAt(4);
            // The second click places the cursor instead of selecting, so "road " is inserted at
            // the start.
            EXPECT_FALSE(box.hasSelectedText()) << c.Name;
            type(QStringLiteral("road "));
            // In the "two clicks" case nothing replaced the name, so the result is "road "
            // followed by the default name.
            names << box.text();
        }
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_EQ(window.Execute(nullptr), nullptr);
    QStringList expected;
    for (const TCase& c : cases) {
        expected << c.Expected;
    }
    EXPECT_EQ(names, expected);
    // The last case's script was added last, so its name is the last one expected.
    EXPECT_EQ(fScripts.Items().back()->Name(), expected.back());
}

TEST_F(ScriptManagerGui, OpensWithNothingSelectedAlthoughTheListTakesTheFocus) {
    TformScript window(nullptr, fScripts, &fSearches, fExecutors);
    QStringList seen;
    // Twice: the second time after a script was chosen in the first.
    for (int opening = 1; opening <= 2; ++opening) {
        // opening is copied into the lambda, which runs inside that iteration's Execute.
        QTimer::singleShot(0, &window, [&, opening] {
            // The result of waiting for activation is recorded in the line instead of asserted, so
            // a failure shows the whole state at once.
            const bool active = QTest::qWaitForWindowActive(&window);
            // As the user meets it: the window active, the list with the focus.
            seen << QStringLiteral("%1: active=%2 focus=%3 row=%4 name='%5' text=%6 delete=%7 compile=%8 "
                                   "run=%9")
                        .arg(opening)
                        .arg(active)
                        .arg(QApplication::focusWidget() != nullptr
                                 ? QApplication::focusWidget()->objectName()
                                 : QString())
                        .arg(window.lvScripts->currentRow())
                        .arg(window.edtName->text())
                        .arg(window.editorScript->toPlainText().size())
                        .arg(window.btnDeleteScript->isEnabled())
                        .arg(window.btnCompileScript->isEnabled())
                        .arg(window.btnRunScript->isEnabled());
            // The list has the focus, but no row is selected, so no script is loaded and the
            // script buttons stay off.
            EXPECT_TRUE(window.lvScripts->selectedItems().isEmpty()) << opening;
            if (opening == 1) {
                SaveScreenshot(window, QStringLiteral("script-manager-opened"));
                // Choosing a script during the first opening must not carry over: the second
                // opening must start cleared again.
                window.lvScripts->setCurrentRow(RowOf(fMine));
                EXPECT_EQ(window.edtName->text(), QStringLiteral("count"));
                EXPECT_TRUE(window.btnRunScript->isEnabled());
            }
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        EXPECT_EQ(window.Execute(fFirst.Search.get()), nullptr);
    }
    // The state both openings must show: window active, focus on lvScripts, row −1, empty name and
    // text, and all three buttons disabled.
    const QString closed =
        QStringLiteral("active=1 focus=lvScripts row=-1 name='' text=0 delete=0 compile=0 run=0");
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1: ") + closed, QStringLiteral("2: ") + closed}));
}

TEST_F(ScriptManagerGui, AutorunChoiceReplacesTheCampaignsNames) {
    fFirst.Search->SetAutoScriptNames({QStringLiteral("count")});
    TformAutorunScripts window(nullptr, fScripts);
    QTimer::singleShot(0, &window, [&] {
        // All seven scripts are listed, in collection order.
        EXPECT_EQ(window.lvScripts->count(), 7);
        // A script starts ticked when its name is among the campaign's auto-run names.
        EXPECT_EQ(window.lvScripts->item(RowOf(fMine))->checkState(), Qt::Checked);
        EXPECT_EQ(window.lvScripts->item(0)->checkState(), Qt::Unchecked);
        window.lvScripts->item(0)->setCheckState(Qt::Checked);
        SaveScreenshot(window, QStringLiteral("autorun-scripts"));
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
    });
    // Execute takes the campaign by reference. On OK it replaces the campaign's names with the
    // ticked ones in list order, so the first predefined script comes before "count".
    EXPECT_TRUE(window.Execute(*fFirst.Search));
    EXPECT_EQ(fFirst.Search->AutoScriptNames(),
              (QStringList{PredefinedScripts()[0].first, QStringLiteral("count")}));
    QTimer::singleShot(0, &window, [&] {
        window.lvScripts->item(0)->setCheckState(Qt::Unchecked);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    // Escape returns false and keeps both names, even though a box was unticked.
    EXPECT_FALSE(window.Execute(*fFirst.Search));
    EXPECT_EQ(fFirst.Search->AutoScriptNames().size(), 2);
}

TEST_F(ScriptManagerGui, AnUntrustedCampaignIsTrustedInTheAutorunChoiceOnceConfirmed) {
    // The confirmation expected in Shown(), recorded once for each time ticking the trust box
    // asks.
    const QString question = QStringLiteral(
        "confirm: Do you trust this campaign?\r\n\r\nA trusted campaign runs its auto-run scripts when its "
        "search ends and sends its auto-replies and its alert's e-mail and SMS by itself. Only trust a "
        "campaign whose file comes from someone you know.");
    fFirst.Search->SetTrusted(false);
    fMine->SetTrusted(false);
    TformAutorunScripts window(nullptr, fScripts);
    // The first tick is refused, the second confirmed; OK trusts the campaign.
    fHooks->SetAnswers({false, true});
    QTimer::singleShot(0, &window, [&] {
        EXPECT_FALSE(window.cbTrusted->isChecked());
        EXPECT_TRUE(window.lblUntrusted->isVisible());
        // An untrusted script says so; its row still stands for the script by its name.
        EXPECT_EQ(window.lvScripts->item(RowOf(fMine))->text(), QStringLiteral("count (untrusted)"));
        // An untrusted script can still be ticked; on OK its name goes into the campaign's list.
        window.lvScripts->item(RowOf(fMine))->setCheckState(Qt::Checked);
        SaveScreenshot(window, QStringLiteral("autorun-scripts-untrusted"));
        // The first reply is false, so this tick is refused and the box stays clear.
        window.cbTrusted->click();
        EXPECT_FALSE(window.cbTrusted->isChecked());
        window.cbTrusted->click();
        EXPECT_TRUE(window.cbTrusted->isChecked());
        EXPECT_FALSE(window.lblUntrusted->isVisible());
        // Trust reaches the campaign only when OK is accepted.
        EXPECT_FALSE(fFirst.Search->IsTrusted()); // not before OK
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
    });
    ASSERT_TRUE(window.Execute(*fFirst.Search));
    EXPECT_TRUE(fFirst.Search->IsTrusted());
    EXPECT_EQ(fFirst.Search->AutoScriptNames(), QStringList{QStringLiteral("count")});
    // Two questions, one for each tick; the replies themselves are not recorded.
    EXPECT_EQ(fHooks->Shown(), (QStringList{question, question}));

    // Trusted, it opens ticked and asks nothing; taking trust back asks nothing either.
    QTimer::singleShot(0, &window, [&] {
        EXPECT_TRUE(window.cbTrusted->isChecked());
        EXPECT_FALSE(window.lblUntrusted->isVisible());
        // Unticking asks nothing and shows the untrusted label again.
        window.cbTrusted->click();
        EXPECT_TRUE(window.lblUntrusted->isVisible());
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
    });
    ASSERT_TRUE(window.Execute(*fFirst.Search));
    EXPECT_FALSE(fFirst.Search->IsTrusted());
    // Still two entries, because taking trust back asked no question.
    EXPECT_EQ(fHooks->Shown().size(), 2);

    // Trust confirmed but the window cancelled: nothing changes.
    fHooks->SetAnswers({true});
    QTimer::singleShot(0, &window, [&] {
        window.cbTrusted->click();
        EXPECT_TRUE(window.cbTrusted->isChecked());
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    // Escape drops the confirmed trust: Execute returns false and the campaign stays untrusted,
    // although one more question was asked.
    EXPECT_FALSE(window.Execute(*fFirst.Search));
    EXPECT_FALSE(fFirst.Search->IsTrusted());
    EXPECT_EQ(fHooks->Shown().size(), 3);
}

TEST_F(ScriptManagerGui, ScriptsRunOverTheShownResultsAndTheWindowListsTheirOutputs) {
    // Three results priced 100, 20 and 3. Their median is 20, which "PRICE MEDIUM" must report,
    // and "count" must report 3.
    fFirst.Add(
        {.Title = QStringLiteral("Bike"), .Price = 100, .Link = QStringLiteral("http://a.example/1.html")});
    fFirst.Add(
        {.Title = QStringLiteral("Car"), .Price = 20, .Link = QStringLiteral("http://a.example/2.html")});
    fFirst.Add(
        {.Title = QStringLiteral("Boat"), .Price = 3, .Link = QStringLiteral("http://a.example/3.html")});
    // Show makes these three the shown results that the scripts run over.
    fFirst.Show();
    // A script that compiles but outputs nothing.
    auto empty = fScripts.Add();
    empty->SetName(QStringLiteral("silent"));
    empty->SetScript(QStringLiteral("var x: Integer;\nbegin\n  x := 1;\nend."));
    auto broken = fScripts.Add();
    broken->SetName(QStringLiteral("broken"));
    // A script that does not compile.
    broken->SetScript(QStringLiteral("Output(;"));
    auto blank = fScripts.Add();
    blank->SetName(QStringLiteral("blank"));
    // Only blanks: this script gives no result line at all, so five scripts give four lines.
    blank->SetScript(QStringLiteral("  "));
    const auto items = fScripts.Items();
    std::shared_ptr<TScriptCollectionItem> median;
    // The predefined script is found by its name; if it is missing, the assertion below stops the
    // test.
    for (const auto& item : items) {
        if (item->Name() == QStringLiteral("PRICE MEDIUM")) {
            median = item;
        }
    }
    ASSERT_TRUE(median);
    const QStringList results =
        RunScriptsOverResults(fFirst.Search, {fMine, median, empty, broken, blank}, fExecutors);
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[0], QStringLiteral("count=3"));
    EXPECT_EQ(results[1], QStringLiteral("PRICE MEDIUM=20"));
    EXPECT_EQ(results[2], QStringLiteral("silent=\"\""));
    EXPECT_TRUE(results[3].startsWith(QStringLiteral("broken=Could not compile script.")))
        << results[3].toStdString();

    TformScriptResults window;
    // With false, the window is shown at the top right of the screen, with its whole frame inside
    // the available area.
    window.Execute(results, false);
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Auto-run script results"));
    ASSERT_EQ(window.lvScriptResults->topLevelItemCount(), 4);
    // Each line is split at "=" into a name column and a value column.
    EXPECT_EQ(window.lvScriptResults->topLevelItem(1)->text(0), QStringLiteral("PRICE MEDIUM"));
    EXPECT_EQ(window.lvScriptResults->topLevelItem(1)->text(1), QStringLiteral("20"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The whole frame at the top right corner (the offscreen windows have borders of 2 pixels).
    EXPECT_EQ(window.frameGeometry().top(), screen.top());
    EXPECT_EQ(window.frameGeometry().right(), screen.right());
    EXPECT_TRUE(screen.contains(window.frameGeometry()));
    SaveScreenshot(window, QStringLiteral("script-results"));
    // Shown again: refilled in place.
    const QPoint at = window.pos();
    // While the window is visible, another Execute refills the list without moving the window.
    window.Execute({QStringLiteral("one=1")}, true);
    EXPECT_EQ(window.pos(), at);
    EXPECT_EQ(window.lvScriptResults->topLevelItemCount(), 1);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // Once the window is hidden, Execute with true shows it again, centred on the screen to within
    // a few pixels.
    window.Execute({QStringLiteral("one=1")}, true);
    EXPECT_LE((window.frameGeometry().center() - screen.center()).manhattanLength(), 10);
}

// The placement for the frames desktops give (the offscreen windows have borders of 2 pixels only).
TEST(ScriptResultsPlacement, TheWholeFrameLiesOnTheScreen) {
    struct TCase {
        const char* Name;
        QRect Area;
        QMargins Frame;
        bool AtCenter;
    };
    // Side and bottom borders of 4 pixels and a title bar of 28.
    const QMargins decorated(4, 28, 4, 4);
    const TCase cases[] = {
        {"no frame", QRect(0, 0, 1024, 768), QMargins(), false},
        {"borders and title bar", QRect(0, 0, 1024, 768), decorated, false},
        {"second screen under a panel", QRect(1920, 32, 1280, 992), decorated, false},
        {"centred", QRect(1920, 32, 1280, 992), decorated, true},
        {"frame exactly as wide as the screen", QRect(0, 0, 281, 768), decorated, false},
        {"centred, frame exactly as large as the screen", QRect(10, 20, 281, 197), decorated, true},
    };
    // The client size. With the decorated margins the frame is 281 by 197, the sizes used in the
    // exact-fit cases.
    const QSize inner(273, 165);
    for (const TCase& c : cases) {
        const QSize frameSize = inner.grownBy(c.Frame);
        // ScriptResultsFramePosition returns the frame's top-left corner for the area, the frame
        // size and the centring choice; the frame rectangle is rebuilt from it.
        const QRect frame(ScriptResultsFramePosition(c.Area, frameSize, c.AtCenter), frameSize);
        EXPECT_TRUE(c.Area.contains(frame)) << c.Name;
        if (c.AtCenter) {
            // Centring can be off by one pixel when the free space is odd, for example 1280 − 281
            // = 999, which cannot split evenly.
            EXPECT_LE((frame.center() - c.Area.center()).manhattanLength(), 1) << c.Name;
        } else {
            // Otherwise the frame's right edge and top meet the area's. On the second screen that
            // is right() = 1920 + 1280 − 1 = 3199 and top 32.
            EXPECT_EQ(frame.right(), c.Area.right()) << c.Name;
            EXPECT_EQ(frame.top(), c.Area.top()) << c.Name;
        }
    }
}

TEST_F(ScriptManagerGui, AStartedRunStopsAScriptThatNeverEndsAndSkipsTheRest) {
    fFirst.Add(
        {.Title = QStringLiteral("Bike"), .Price = 100, .Link = QStringLiteral("http://a.example/1.html")});
    fFirst.Show();
    auto endless = fScripts.Add();
    endless->SetName(QStringLiteral("endless"));
    // A loop that never ends by itself.
    endless->SetScript(QStringLiteral("while True do ;"));
    std::optional<QStringList> results;
    // StartScriptsRun returns at once and reports the results through the callback. The function
    // it returns stops the run.
    const TStopScriptsRun stop =
        StartScriptsRun(fFirst.Search, {endless, fMine}, fExecutors,
                        [&results](const QStringList& aResults) { results = aResults; });
    // It runs until told to stop, without holding the search: the window can still read it.
    QTest::qWait(200);
    EXPECT_FALSE(results.has_value());
    // TryAcquire succeeding shows that the running script holds neither the search's lock nor its
    // filter's lock. Each lock is released straight away so nothing stays held.
    ASSERT_TRUE(fFirst.Search->CriticalSection().TryAcquire());
    fFirst.Search->CriticalSection().Leave();
    ASSERT_TRUE(fFirst.Search->Filter().CriticalSection().TryAcquire());
    fFirst.Search->Filter().CriticalSection().Leave();
    // Stopping ends the running script and marks every script after it as stopped without running
    // it.
    stop();
    // Waits up to 30 seconds for the callback to deliver the results.
    ASSERT_TRUE(WaitFor([&] { return results.has_value(); }, std::chrono::seconds(30)));
    // Both results read "The script was stopped.", including "count", which never ran.
    EXPECT_EQ(*results, (QStringList{QStringLiteral("endless=The script was stopped."),
                                     QStringLiteral("count=The script was stopped.")}));
    // Once the run has ended, the search's lock is free again.
    ASSERT_TRUE(fFirst.Search->CriticalSection().TryAcquire());
    fFirst.Search->CriticalSection().Leave();
    // A stop after the end changes nothing.
    stop();
}
