// The composer over the real main window and session: what it shows when it opens, the message it
// returns, the input it refuses (and keeps), the preview of a real result with a tag and a script
// block, the account and tag commands, and a test send that reaches a real SMTP server.
#include "ComposerTestSupport.h"
#include "fEmailAccount.h"
#include "uAlert.h"
#include "uSavedMessages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QTimer>

namespace {

using namespace std::chrono_literals;
using composertest::ComposerTestBase;

// Both fixtures are the same base under two names. ComposerPeer groups the tests that send to an
// SMTP server.
class ComposerGui : public ComposerTestBase {};
class ComposerPeer : public ComposerTestBase {};

TEST_F(ComposerGui, OpensForTheCheckedCountAndReturnsTheTypedMessageWithTheTickedAccounts) {
    const auto search = StartWithResults();
    // The first and the third accounts are kept to compare with the accounts of the returned
    // message.
    const auto first = AddAccount(QStringLiteral("anna@example.com"));
    AddAccount(QStringLiteral("bert@example.com"));
    const auto third = AddAccount(QStringLiteral("cleo@example.com"));
    // A tag with two values. Only its "%greeting%" marker is inserted into the body here.
    AddTag(QStringLiteral("greeting"), {QStringLiteral("Hello"), QStringLiteral("Hi")});

    QString caption;
    bool limitTicked = true;
    int limitShown = 0;
    // Runs while the composer is shown modally. Values are copied out and checked after Execute
    // returns.
    WhenComposerShows([&](TformSendMail& aWindow) {
        caption = aWindow.windowTitle();
        // The state on opening is read before the click: the limit is unticked and shows 20.
        limitTicked = aWindow.cbAccountUsageLimit->isChecked();
        limitShown = aWindow.edtAccountUsageLimit->value();
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItemCount(), 3);
        EXPECT_EQ(aWindow.gbAccounts->title(), "My email accounts (3)");
        // Ticking the limit writes the number shown.
        QTest::mouseClick(aWindow.cbAccountUsageLimit, Qt::LeftButton, {},
                          QPoint(5, aWindow.cbAccountUsageLimit->height() / 2));
        // Unticks row 1, bert, leaving anna and cleo. The message lists its accounts in the rows'
        // order.
        Tick(*aWindow.lvEmailAccounts, 1, false);
        // Typed with blanks at both ends; the returned subject is trimmed to "About your bike".
        Type(aWindow.edtSubject, QStringLiteral("  About your bike  "));
        Type(aWindow.memoBody, QStringLiteral("Dear seller, "));
        aWindow.lvTags->setCurrentRow(0);
        // Adds the tag on row 0 to the end of the body, which gives "Dear seller, %greeting%".
        QTest::mouseClick(aWindow.findChild<QPushButton*>(QStringLiteral("btnAddTagToBody")), Qt::LeftButton);
        QTest::mouseClick(aWindow.rbHTML, Qt::LeftButton);
        aWindow.cbIncludeTitleInSubject->setChecked(true);
        Type(aWindow.edtBCC, QStringLiteral("copy@example.com"));
        QApplication::processEvents();
        SaveScreenshot(aWindow, QStringLiteral("composer-with-message"));
        QTest::mouseClick(aWindow.btnOK, Qt::LeftButton);
    });
    IEmailMessageWithAccountsPtr message;
    // The count of 3 appears in the caption, as "to 3 recipients".
    ASSERT_TRUE(Composer().Execute(search, 3, message));

    EXPECT_EQ(caption, "Prepare e-mail message to send to 3 recipients");
    EXPECT_FALSE(limitTicked);
    EXPECT_EQ(limitShown, 20);
    EXPECT_EQ(fSession->Settings().EmailAccountsUsageLimit(), 20);
    ASSERT_NE(message, nullptr);
    ASSERT_EQ(message->GetAccounts().size(), 2u);
    EXPECT_EQ(message->GetAccounts()[0], first);
    EXPECT_EQ(message->GetAccounts()[1], third);
    EXPECT_EQ(message->GetSubject(), "About your bike");
    EXPECT_EQ(message->GetBody(), "Dear seller, %greeting%");
    EXPECT_EQ(message->GetBCC(), "copy@example.com");
    EXPECT_TRUE(message->GetIsHTML());
    EXPECT_TRUE(message->GetIncludeAdTitleInSubject());
    // The joined text is printed only if a box did appear.
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();

    // Opened again with that message: exactly its accounts ticked, its fields back; no count.
    WhenComposerShows([&](TformSendMail& aWindow) {
        caption = aWindow.windowTitle();
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItem(0)->checkState(0), Qt::Checked);
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItem(1)->checkState(0), Qt::Unchecked);
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItem(2)->checkState(0), Qt::Checked);
        EXPECT_EQ(aWindow.memoBody->toPlainText(), "Dear seller, %greeting%");
        EXPECT_TRUE(aWindow.cbAccountUsageLimit->isChecked());
        // Reject closes without a message, so Execute returns false and again stays null.
        aWindow.reject();
    });
    IEmailMessageWithAccountsPtr again;
    // A count of 0 gives the caption without a count.
    EXPECT_FALSE(Composer().Execute(search, 0, again, message));
    EXPECT_EQ(caption, "Prepare e-mail message to send");
    EXPECT_EQ(again, nullptr);
}

// Each refusal leaves the window open with what was typed.
TEST_F(ComposerGui, AddNewOpensTheAccountEditorOfTheMessagingWindowsAndListsTheAccountItKeeps) {
    const auto search = StartWithResults();
    AddAccount(QStringLiteral("anna@example.com"));
    // The editor asks whether to test the account; no test send here.
    fMainHooks->fAnswer = false;
    bool editorShown = false;
    QStringList rows;
    WhenComposerShows([&](TformSendMail& aWindow) {
        // The editor runs modally inside the click; a zero-time timer drives it from its own loop.
        QTimer::singleShot(0, &aWindow, [&aWindow, &editorShown] {
            auto* editor = aWindow.findChild<TformEmailAccount*>(QStringLiteral("formEmailAccount"));
            // The editor is found by object name among the composer's children. A missing or
            // hidden editor fails the test and leaves the flag false.
            if (editor == nullptr || !editor->isVisible()) {
                ADD_FAILURE() << "the account editor did not open";
                return;
            }
            editorShown = true;
            EXPECT_EQ(editor->windowTitle(), QStringLiteral("Email Account"));
            editor->edtSMTPHost->setText(QStringLiteral("smtp.example.com"));
            editor->edtSMTPPort->setText(QStringLiteral("587"));
            editor->edtUsername->setText(QStringLiteral("dora"));
            editor->edtPassword->setText(QStringLiteral("secret"));
            editor->edtEmailAddress->setText(QStringLiteral("dora@example.com"));
            QTest::mouseClick(editor->btnOk, Qt::LeftButton);
        });
        QTest::mouseClick(aWindow.findChild<QPushButton*>(QStringLiteral("btnAddAccount")), Qt::LeftButton);
        // Rows are read after the editor has closed, so the list shows whatever the editor's OK
        // added.
        for (int row = 0; row < aWindow.lvEmailAccounts->topLevelItemCount(); ++row) {
            rows << aWindow.lvEmailAccounts->topLevelItem(row)->text(0);
        }
        aWindow.reject();
    });
    IEmailMessageWithAccountsPtr message;
    Composer().Execute(search, 1, message);

    ASSERT_TRUE(editorShown);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.contains(QStringLiteral("dora@example.com"))) << rows.join(u',').toStdString();
    const auto accounts = fSession->EmailAccounts().GetAccounts();
    // The session keeps the new account as its second one, with the host, port, user and address
    // that were typed.
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts.back()->GetSMTPHost(), QStringLiteral("smtp.example.com"));
    EXPECT_EQ(accounts.back()->GetSMTPPort(), 587);
    EXPECT_EQ(accounts.back()->GetUsername(), QStringLiteral("dora"));
    EXPECT_EQ(accounts.back()->GetFrom(), QStringLiteral("dora@example.com"));
}

TEST_F(ComposerGui, BadInputIsRefusedWithItsMessageAndTheTypedMessageKept) {
    const auto search = StartWithResults();
    AddAccount(QStringLiteral("anna@example.com"));
    // A path in the test folder that is never created, used as the missing attachment.
    const QString missing = QDir(fDir.path()).filePath(QStringLiteral("gone.pdf"));
    struct TCase {
        const char* Name;
        QString Body;
        bool UntickAll;
        QStringList Attachments;
        QString Shown;
    };
    const std::vector<TCase> cases = {
        {"no account",
         QStringLiteral("Hello"),
         true,
         {},
         QStringLiteral("warning: ") + TformSendMail::kNoAccount},
        {"blank body",
         QStringLiteral("   \n  "),
         false,
         {},
         QStringLiteral("warning: ") + TformSendMail::kNoBody},
        {"script that does not compile",
         QStringLiteral("Hi <?tolvex Output(GetVar('caption') ?>"),
         false,
         {},
         QStringLiteral("error: Could not compile script.")},
        {"missing attachment",
         QStringLiteral("Hello"),
         false,
         {missing},
         QStringLiteral("warning: ") + TformSendMail::kMissingAttachment + missing},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // Cleared for each case, so exactly one box per refusal can be checked.
        fMainHooks->fShown.clear();
        bool stillOpen = false;
        QString kept;
        WhenComposerShows([&](TformSendMail& aWindow) {
            if (test.UntickAll) {
                // Unticks every account, which is the case that has no account.
                aWindow.actCheckNone->trigger();
            }
            aWindow.memoBody->setPlainText(test.Body);
            aWindow.SetAttachments(test.Attachments);
            QTest::mouseClick(aWindow.btnOK, Qt::LeftButton);
            // Read right after OK: a refused OK leaves the window shown.
            stillOpen = aWindow.isVisible();
            // The body is read back to show a refusal keeps what was typed.
            kept = aWindow.memoBody->toPlainText();
            aWindow.reject();
        });
        IEmailMessageWithAccountsPtr message;
        EXPECT_FALSE(Composer().Execute(search, 1, message));
        EXPECT_EQ(message, nullptr);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(kept, test.Body);
        ASSERT_EQ(Shown().size(), 1) << Shown().join(" | ").toStdString();
        // startsWith lets a message carry more after its fixed part; the missing-attachment
        // warning, for one, ends with the path.
        EXPECT_TRUE(Shown().at(0).startsWith(test.Shown)) << Shown().at(0).toStdString();
    }
}

TEST_F(ComposerGui, PreviewShowsTheTagAndTheScriptBlockWithTheValuesOfACheckedResult) {
    const auto search = StartWithResults();
    AddAccount(QStringLiteral("anna@example.com"));
    AddTag(QStringLiteral("greeting"), {QStringLiteral("Good morning")});
    const auto results = Visible(*search);
    ASSERT_GE(results.size(), 2u);
    // Checks the second result; the preview takes its caption and link for the script blocks.
    Check(results[1]);
    QString page;
    TComposerDialogs dialogs;
    // The preview page is captured here instead of being shown.
    dialogs.PreviewHtml = [&](QWidget*, const QString& aHtml) { page = aHtml; };
    SetComposerDialogs(dialogs);

    WhenComposerShows([&](TformSendMail& aWindow) {
        aWindow.edtSubject->setText(QStringLiteral("Re: <?tolvex Output(GetVar('caption')) ?>"));
        aWindow.memoBody->setPlainText(
            QStringLiteral("%greeting%\nIs <?tolvex Output(GetVar('url')) ?> free?"));
        aWindow.actPreviewBody->trigger();
        // Waits up to 20 seconds, since the preview can finish after the trigger returns.
        WaitFor([&] { return !page.isEmpty(); }, 20s);
        aWindow.reject();
    });
    IEmailMessageWithAccountsPtr message;
    Composer().Execute(search, 1, message);
    // The subject goes in a bordered box, "%greeting%" becomes "Good morning", each line end
    // becomes "<br />" plus CRLF, and both script blocks give the checked result's own values.
    EXPECT_EQ(page,
              QStringLiteral("<div style=\"border: 1px black solid; text-align: center; font-weight: bold; "
                             "padding: 5px;\">Re: ") +
                  results[1]->GetName() + QStringLiteral("</div> <br/>Good morning <br /> \r\nIs ") +
                  results[1]->GetLink() + QStringLiteral(" free? <br /> \r\n"));
    EXPECT_FALSE(fMainHooks->FrmInfo().isVisible());
}

TEST_F(ComposerGui, AnAccountThatAnAlertRepliesWithIsNotDeleted) {
    const auto search = StartWithResults();
    const auto used = AddAccount(QStringLiteral("anna@example.com"));
    AddAccount(QStringLiteral("bert@example.com"));
    // An auto-reply message that uses anna is set on the search's alert, so anna is still in use.
    auto autoReply = std::make_shared<TEmailMessageWithAccounts>(fSession->MessagingServices());
    autoReply->AddAccount(used);
    AlertOf(*search).SetAutoReplyMessage(autoReply);

    WhenComposerShows([&](TformSendMail& aWindow) {
        aWindow.lvEmailAccounts->setCurrentItem(aWindow.lvEmailAccounts->topLevelItem(0));
        // Deleting anna is refused, so two rows remain and a warning is raised.
        aWindow.actDeleteAccount->trigger();
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItemCount(), 2);
        // The other one goes, and the row now at its place is selected.
        aWindow.lvEmailAccounts->setCurrentItem(aWindow.lvEmailAccounts->topLevelItem(1));
        // Bert is not in use, so it is deleted.
        aWindow.actDeleteAccount->trigger();
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItemCount(), 1);
        EXPECT_EQ(aWindow.lvEmailAccounts->currentItem(), aWindow.lvEmailAccounts->topLevelItem(0));
        // Errors are ticked, the rest stays as it is.
        used->SetStatus(asWarning);
        aWindow.actCheckNone->trigger();
        aWindow.actCheckAllWithErrors->trigger();
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItem(0)->checkState(0), Qt::Checked);
        aWindow.reject();
    });
    IEmailMessageWithAccountsPtr message;
    Composer().Execute(search, 0, message);
    // Only anna remains, the account the alert still uses.
    EXPECT_EQ(fSession->EmailAccounts().Count(), 1);
    EXPECT_EQ(fSession->EmailAccounts().GetAccounts().at(0), used);
    ASSERT_EQ(Shown().size(), 1);
    // The one warning names the account and each alert that still uses it.
    EXPECT_EQ(
        Shown().at(0),
        "warning: The following alerts still use the email account \"anna@example.com\" for auto-reply: "
        "\"Road bikes\". \r\n\r\nThe email account must not be used in order to delete it. \r\nYou should go "
        "to the alert(s) stated and uncheck the account prior to deletion.");
}

TEST_F(ComposerGui, TheFilterListsMatchingAccountsTickedAndResetClearsTheirUsage) {
    const auto search = StartWithResults();
    AddAccount(QStringLiteral("anna@example.com"));
    const auto mail = AddAccount(QStringLiteral("bert@example.com"));
    mail->SetSMTPHost(QStringLiteral("smtp.Mail.example"));
    // One use in the usage history, which shows as "1" in column 1.
    mail->GetUsageHistory().AddCurrentTimestamp();
    WhenComposerShows([&](TformSendMail& aWindow) {
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItem(1)->text(1), "1");
        aWindow.actCheckNone->trigger();
        // Exact case, on the host or the user name; the rows shown are ticked again.
        Type(aWindow.edtAccountsFilter, QStringLiteral("mail"));
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItemCount(), 0);
        aWindow.edtAccountsFilter->clear();
        Type(aWindow.edtAccountsFilter, QStringLiteral("Mail"));
        ASSERT_EQ(aWindow.lvEmailAccounts->topLevelItemCount(), 1);
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItem(0)->text(0), "bert@example.com");
        // The row shown after filtering is ticked again, although Check None had unticked
        // everything before.
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItem(0)->checkState(0), Qt::Checked);
        // The group title is updated through events, so they are processed before it is read.
        QApplication::processEvents();
        EXPECT_EQ(aWindow.gbAccounts->title(), "My email accounts (1)");
        // Reset sets the listed account's usage to 0, both in the column and in the account's own
        // history.
        aWindow.actResetUsage->trigger();
        EXPECT_EQ(aWindow.lvEmailAccounts->topLevelItem(0)->text(1), "0");
        aWindow.reject();
    });
    IEmailMessageWithAccountsPtr message;
    Composer().Execute(search, 0, message);
    EXPECT_EQ(mail->GetUsageHistory().GetCount(), 0);
}

TEST_F(ComposerGui, TemplatesAreSavedNewestFirstAndUnusedTagsFoundWithoutPercentSigns) {
    const auto search = StartWithResults();
    AddAccount(QStringLiteral("anna@example.com"));
    AddTag(QStringLiteral("greeting"), {QStringLiteral("Hello")});
    AddTag(QStringLiteral("closing"), {QStringLiteral("Bye")});
    TAnsweredDialogs answers;
    std::unique_ptr<TModalAnswerer> answerer;
    WhenComposerShows([&](TformSendMail& aWindow) {
        // A blank body is refused before the name is asked for.
        answerer = std::make_unique<TModalAnswerer>(answers.Answer(QStringLiteral("First")));
        aWindow.actSaveAsNew->trigger();
        EXPECT_TRUE(answers.Notes.isEmpty());
        aWindow.edtSubject->setText(QStringLiteral("%GREETING% there"));
        aWindow.memoBody->setPlainText(QStringLiteral("closing words"));
        // With subject and body set, the template is saved under the waiting answer, "First".
        aWindow.actSaveAsNew->trigger();
        // "  Second  " is stored trimmed, as "Second".
        answerer = std::make_unique<TModalAnswerer>(answers.Answer(QStringLiteral("  Second  ")));
        aWindow.memoBody->setPlainText(QStringLiteral("Another"));
        aWindow.actSaveAsNew->trigger();
        // The newest template is first in the list and selected.
        EXPECT_EQ(aWindow.cbSavedMessages->itemText(0), "Second");
        EXPECT_EQ(aWindow.cbSavedMessages->itemText(1), "First");
        EXPECT_EQ(aWindow.cbSavedMessages->currentIndex(), 0);
        // The name answerer is dropped before the scan, so the scan's confirmation reaches the
        // hooks and is recorded.
        answerer.reset();
        // "%GREETING%" in the first template counts as a use of greeting despite the case.
        // "closing" appears in a body only without percent signs, so it is listed as unused.
        aWindow.actScanUnusedTagsExecute();
        aWindow.reject();
    });
    IEmailMessageWithAccountsPtr message;
    Composer().Execute(search, 0, message);
    // Two templates were saved: the blank body was refused, then First and Second.
    EXPECT_EQ(fSession->SavedMessages().Count(), 2);
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("warning: ") + TformSendMail::kNoBody,
                                    QStringLiteral(
                                        "confirm: The following tags are not used in any of your templates: "
                                        "\r\n\r\nclosing\r\n\r\nDo you want to delete them?")}));
    // Confirmed: the unused tag is gone.
    EXPECT_EQ(fSession->ContentTags().GetCopy().size(), 1u);
}

TEST_F(ComposerPeer, TheTestSendReachesTheServerWithTheEvaluatedSubjectAndNoAdLink) {
    TSmtpTestPeer peer;
    QString error;
    ASSERT_TRUE(peer.Start({}, error)) << error.toStdString();
    const auto search = StartWithResults();
    // The account points at the local peer's port, so the test message goes there.
    AddAccount(QStringLiteral("anna@example.com"), peer.Port());
    AddTag(QStringLiteral("greeting"), {QStringLiteral("Hello")});
    TAnsweredDialogs answers;
    WhenComposerShows([&](TformSendMail& aWindow) {
        aWindow.cbIncludeTitleInSubject->setChecked(true);
        // The tag and the script block in the subject must be evaluated, giving "Hello from me".
        aWindow.edtSubject->setText(QStringLiteral("%greeting% from <?tolvex Output('me') ?>"));
        aWindow.memoBody->setPlainText(QStringLiteral("Is it still for sale?"));
        // Answers the destination address dialog, and only while this block runs.
        const TModalAnswerer answerer(answers.Answer(QStringLiteral("me@example.com")));
        aWindow.actSendTestMessage->trigger();
        // Waits up to 30 seconds for the box that reports the send's outcome.
        WaitFor([&] { return !Shown().isEmpty(); }, 30s);
        aWindow.reject();
    });
    IEmailMessageWithAccountsPtr message;
    Composer().Execute(search, 0, message);
    // The one dialog asked only for the destination address.
    EXPECT_EQ(answers.Notes,
              QStringList{"Destination address: Enter destination address for the test message."});
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("information: ") + TformSendMail::kTestSent});
    const auto deliveries = peer.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    // Delivered to the address typed, and to no one else.
    EXPECT_EQ(deliveries[0].RcptTos, QStringList{"me@example.com"});
    const QJsonObject mail = TSmtpTestPeer::ParseMail(deliveries[0].EmlPath, error);
    // The title was ticked to go in the subject, yet the test subject is only the evaluated text.
    EXPECT_EQ(mail.value("subject").toString(), "Hello from me");
    // The text of the delivered mail's first part.
    const QString body = mail.value("parts").toArray().at(0).toObject().value("text").toString();
    // The ad's link would follow an empty line; a test send has none.
    EXPECT_EQ(body.trimmed(), "Is it still for sale?");
    EXPECT_FALSE(body.contains(QStringLiteral("http")));
}

TEST_F(ComposerPeer, ATestSendThatFailsSaysSo) {
    const auto search = StartWithResults();
    // Nothing listens there.
    AddAccount(QStringLiteral("anna@example.com"), 1);
    TAnsweredDialogs answers;
    WhenComposerShows([&](TformSendMail& aWindow) {
        aWindow.memoBody->setPlainText(QStringLiteral("Hi"));
        const TModalAnswerer answerer(answers.Answer(QStringLiteral("me@example.com")));
        aWindow.actSendTestMessage->trigger();
        WaitFor([&] { return !Shown().isEmpty(); }, 30s);
        aWindow.reject();
    });
    IEmailMessageWithAccountsPtr message;
    Composer().Execute(search, 0, message);
    // The failure is reported in a single information box, with no error box.
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("information: ") + TformSendMail::kTestNotSent});
}

} // namespace
