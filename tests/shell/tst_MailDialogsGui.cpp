// The small dialogs around replying: rotation settings, attachments, a campaign's ignored
// addresses, the friend's address and the import of external addresses as results.
#include "FileWindowTestSupport.h"
#include "GuiTestSupport.h"
#include "MailTestSupport.h"
#include "ResultsTestSupport.h"
#include "TestSupport.h"
#include "fAttachments.h"
#include "fContentTag.h"
#include "fForwardAds.h"
#include "fIgnoredEmailAddresses.h"
#include "fImportEmailAccounts.h"
#include "fImportEmailAddresses.h"
#include "fImportProxies.h"
#include "fMoreEmailSettings.h"
#include "uEmailAccounts.h"
#include "uFilter.h"
#include "uHashedStringList.h"
#include "uSearch.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
using mailtest::TRecordingUiHooks;

// Each test installs fresh recording hooks, and TearDown removes them so no later test reports
// through them.
class MailDialogsGui : public ::testing::Test {
protected:
    void SetUp() override { SetUiHooks(fHooks); }
    void TearDown() override { SetUiHooks(nullptr); }
    std::shared_ptr<TRecordingUiHooks> fHooks = mailtest::MakeRecordingUiHooks();
};

} // namespace

TEST_F(MailDialogsGui, RotationSettingsRoundTrip) {
    TSettings settings;
    settings.SetReplyTo(QString());
    settings.SetSendEmailDelaySeconds(5);
    settings.SetRotateAccountsStrategy(rasLeastUsed);
    // The window edits these settings in place. The address passed in is what the reply-to box
    // shows when no reply-to is stored.
    TformMoreEmailSettings window(nullptr, settings, QStringLiteral("me@home.example"));
    // Execute is modal, so the checks and the clicks run from a zero timer once its loop is
    // running.
    QTimer::singleShot(0, &window, [&] {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("More email accounts settings..."));
        EXPECT_EQ(window.cbRotateAccounts->currentText(), QStringLiteral("Least used"));
        EXPECT_EQ(window.edtEmailSendDelay->text(), QStringLiteral("5"));
        // No reply-to: the user's own address, unticked and disabled.
        EXPECT_EQ(window.edtReplyTo->text(), QStringLiteral("me@home.example"));
        EXPECT_FALSE(window.cbReplyTo->isChecked());
        EXPECT_FALSE(window.edtReplyTo->isEnabled());
        EXPECT_FALSE(window.cbStopSendingWhenNoAccounts->isVisible());
        // Digits only.
        window.edtEmailSendDelay->clear();
        QTest::keyClicks(window.edtEmailSendDelay, QStringLiteral("abc"));
        EXPECT_TRUE(window.edtEmailSendDelay->text().isEmpty());
        // Index 1 is the choice stored as rasRandom, while the window opened on "Least used" for
        // rasLeastUsed.
        window.cbRotateAccounts->setCurrentIndex(1);
        SaveScreenshot(window, QStringLiteral("more-email-settings"));
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
    });
    ASSERT_TRUE(window.Execute());
    // The reply-to box was unticked, so the own address it showed is not stored and ReplyTo stays
    // empty.
    EXPECT_EQ(settings.ReplyTo(), QString());
    EXPECT_EQ(settings.SendEmailDelaySeconds(), 0);
    EXPECT_EQ(settings.RotateAccountsStrategy(), rasRandom);

    QTimer::singleShot(0, &window, [&] {
        // Ticking the box by a click is what enables the address box for editing.
        QTest::mouseClick(window.cbReplyTo, Qt::LeftButton);
        EXPECT_TRUE(window.edtReplyTo->isEnabled());
        window.edtReplyTo->setText(QStringLiteral("replies@example.com"));
        QTest::keyClicks(window.edtEmailSendDelay, QStringLiteral("60"));
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
    });
    ASSERT_TRUE(window.Execute());
    EXPECT_EQ(settings.ReplyTo(), QStringLiteral("replies@example.com"));
    EXPECT_EQ(settings.SendEmailDelaySeconds(), 60);
    // Stored at once: a fresh read of the settings has them.
    TSettings again;
    EXPECT_EQ(again.ReplyTo(), QStringLiteral("replies@example.com"));
    EXPECT_EQ(again.SendEmailDelaySeconds(), 60);

    // Escape changes nothing.
    QTimer::singleShot(0, &window, [&] {
        // Unticking would clear the reply-to if it were applied. The check after Escape shows that
        // it was not.
        window.cbReplyTo->setChecked(false);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_FALSE(window.Execute());
    EXPECT_EQ(settings.ReplyTo(), QStringLiteral("replies@example.com"));
    // The changed values are reset and saved so they do not carry over into later tests.
    settings.SetReplyTo(QString());
    settings.SetSendEmailDelaySeconds(0);
    settings.SaveSettings();
}

TEST_F(MailDialogsGui, RemovingAnAttachmentSelectsTheRowNowInItsPlace) {
    TformAttachments window;
    for (const char* name : {"/tmp/a.pdf", "/tmp/b.pdf", "/tmp/c.pdf"}) {
        window.AddAttachment(QString::fromLatin1(name));
    }
    window.show();
    // The Remove button's state is refreshed only by UpdateActions, so it is called after each
    // selection change. With no row selected, Remove is disabled.
    window.UpdateActions();
    EXPECT_FALSE(window.btnRemove->isEnabled());
    window.lvAttachments->setCurrentItem(window.lvAttachments->topLevelItem(1));
    window.UpdateActions();
    ASSERT_TRUE(window.btnRemove->isEnabled());
    // Row 1 ("b") is removed, and "c", which moves into its place, becomes selected.
    QTest::mouseClick(window.btnRemove, Qt::LeftButton);
    EXPECT_EQ(window.FileNames(), (QStringList{QStringLiteral("/tmp/a.pdf"), QStringLiteral("/tmp/c.pdf")}));
    ASSERT_EQ(window.lvAttachments->selectedItems().size(), 1);
    EXPECT_EQ(window.lvAttachments->selectedItems()[0]->text(0), QStringLiteral("/tmp/c.pdf"));
    SaveScreenshot(window, QStringLiteral("attachments"));
    // The last row: nothing is selected afterwards, and Remove waits for a selection.
    QTest::mouseClick(window.btnRemove, Qt::LeftButton);
    EXPECT_EQ(window.FileNames(), QStringList{QStringLiteral("/tmp/a.pdf")});
    EXPECT_TRUE(window.lvAttachments->selectedItems().isEmpty());
    EXPECT_FALSE(window.btnRemove->isEnabled());
    window.hide();
    QTimer::singleShot(0, &window, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
    EXPECT_EQ(window.Execute(), 1);
    // Clear empties the file list that FileNames returns.
    window.Clear();
    EXPECT_TRUE(window.FileNames().isEmpty());
}

TEST_F(MailDialogsGui, IgnoredAddressesImportExportAndDeleteAll) {
    resultstest::TResultsWorld world;
    TSearch& search = *world.Search;
    search.IgnoredEmailAddresses().Add(QStringLiteral("known@example.com"));
    search.SetIgnoreAllCraigslistEmailAddresses(true);
    QTemporaryDir dir;
    QFile input(dir.filePath(QStringLiteral("in.txt")));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    // The file has padded lines, blank and all-blank lines, a CRLF ending, an address already
    // stored and one twice. Only "new" and "other" are added, each once.
    input.write("  new@example.com  \n\n   \nknown@example.com\nnew@example.com\r\nother@example.com\n");
    input.close();

    TformIgnoredEmailAddresses window;
    window.Open(search);
    window.show();
    EXPECT_EQ(window.ShownAddresses(), QStringList{QStringLiteral("known@example.com")});
    EXPECT_TRUE(window.cbIgnoreAllCraigslistAddresses->isChecked());
    EXPECT_FALSE(window.cbIgnoreAllNonCraigslistAddresses->isChecked());
    EXPECT_EQ(window.cbIgnoreAllCraigslistAddresses->text(),
              QStringLiteral("Also ignore all craigslist.org addresses"));
    window.ImportFrom(input.fileName());
    // The stored address comes first, then the imported ones in the order of the file.
    EXPECT_EQ(window.ShownAddresses(),
              (QStringList{QStringLiteral("known@example.com"), QStringLiteral("new@example.com"),
                           QStringLiteral("other@example.com")}));
    EXPECT_TRUE(search.IgnoredEmailAddresses().Contains(QStringLiteral("new@example.com")));
    const QString output = dir.filePath(QStringLiteral("out.txt"));
    ASSERT_TRUE(window.ExportTo(output));
    QFile written(output);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The export writes one address per line, each ending in a newline.
    EXPECT_EQ(written.readAll(), QByteArray("known@example.com\nnew@example.com\nother@example.com\n"));
    SaveScreenshot(window, QStringLiteral("ignored-email-addresses"));

    // Delete all keeps the two choices as they are ticked.
    window.cbIgnoreAllNonCraigslistAddresses->setChecked(true);
    // DeleteAll empties the addresses and writes both ticks to the search as they stand, the
    // non-craigslist tick made just before included.
    window.DeleteAll();
    EXPECT_TRUE(window.ShownAddresses().isEmpty());
    EXPECT_FALSE(search.IgnoredEmailAddresses().Contains(QStringLiteral("known@example.com")));
    EXPECT_TRUE(search.IgnoreAllCraigslistEmailAddresses());
    EXPECT_TRUE(search.IgnoreAllNonCraigslistEmailAddresses());
    // Closing in any way writes the choices back.
    window.cbIgnoreAllCraigslistAddresses->setChecked(false);
    // Close writes the unticked craigslist choice back to the search.
    window.Close();
    EXPECT_FALSE(search.IgnoreAllCraigslistEmailAddresses());
    EXPECT_TRUE(search.IgnoreAllNonCraigslistEmailAddresses());
}

// An imported address is there already when the list shows it: trimmed, with case ignored.
TEST_F(MailDialogsGui, IgnoredAddressesImportAddsWhatTheListDoesNotShowYet) {
    // Stored addresses before the import, the file's bytes, and the list expected afterwards.
    struct TCase {
        const char* Name;
        QStringList Stored;
        QByteArray File;
        QStringList Shown;
    };
    const TCase cases[] = {
        {"the same text", {"a@x.test"}, "a@x.test\n", {"a@x.test"}},
        {"stored with blanks", {" a@x.test "}, "a@x.test\n", {"a@x.test"}},
        {"stored in capitals", {"A@X.Test"}, "a@x.test\n", {"A@X.Test"}},
        {"the line with blanks and capitals", {"a@x.test"}, "  A@X.TEST \r\n", {"a@x.test"}},
        {"twice in the file", {}, "b@y.test\nB@Y.test\n", {"b@y.test"}},
        {"one letter less", {"a@x.test"}, "a@x.tes\n", {"a@x.test", "a@x.tes"}},
    };
    resultstest::TResultsWorld world;
    TSearch& search = *world.Search;
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("in.txt"));
    TformIgnoredEmailAddresses window;
    for (const TCase& c : cases) {
        // The same search and window serve every case, so the stored list is rebuilt and Open
        // reloads it each time.
        search.IgnoredEmailAddresses().Clear();
        for (const QString& stored : c.Stored) {
            search.IgnoredEmailAddresses().Add(stored);
        }
        QFile input(fileName);
        // Truncate keeps a shorter file from keeping the tail of the previous case's bytes.
        ASSERT_TRUE(input.open(QIODevice::WriteOnly | QIODevice::Truncate));
        input.write(c.File);
        input.close();
        window.Open(search);
        window.ImportFrom(fileName);
        EXPECT_EQ(window.ShownAddresses(), c.Shown) << c.Name;
        // The count must match the shown list, which proves the search and the window stay in
        // step.
        EXPECT_EQ(search.IgnoredEmailAddresses().Count(), c.Shown.size()) << c.Name;
        window.Close();
    }
}

TEST_F(MailDialogsGui, ForwardAdsAsksForTheAddress) {
    TformForwardAds window;
    QTimer::singleShot(0, &window, [&] {
        // The box opens on the address passed to Execute, and thumbnails start ticked.
        EXPECT_EQ(window.edtEmail->text(), QStringLiteral("me@home.example"));
        EXPECT_TRUE(window.cbIncludeThumbs->isChecked());
        window.edtEmail->setText(QStringLiteral("friend@example.com"));
        window.cbIncludeThumbs->setChecked(false);
        SaveScreenshot(window, QStringLiteral("forward-ads"));
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
    });
    ASSERT_TRUE(window.Execute(QStringLiteral("me@home.example")));
    // After OK the window keeps the edited values for the caller to read.
    EXPECT_EQ(window.edtEmail->text(), QStringLiteral("friend@example.com"));
    EXPECT_FALSE(window.cbIncludeThumbs->isChecked());
    QTimer::singleShot(0, &window, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
    // Escape makes Execute return false.
    EXPECT_FALSE(window.Execute(QString()));
}

TEST_F(MailDialogsGui, ExternalAddressesBecomeOneDummyResultEach) {
    resultstest::TResultsWorld world;
    TSearch& search = *world.Search;
    int repaints = 0;
    TformImportEmailAddresses window;
    QTimer::singleShot(0, &window, [&] {
        EXPECT_TRUE(window.memoEmails->toPlainText().isEmpty());
        window.memoEmails->setPlainText(
            QStringLiteral("  one@example.com \n\n  \ntwo@example.com\none@example.com\n"));
        SaveScreenshot(window, QStringLiteral("import-email-addresses"));
        QTest::mouseClick(window.btnImportEmails, Qt::LeftButton);
    });
    // The callback counts repaints, and one import is expected to call it once.
    window.Execute(search, nullptr, [&] { ++repaints; });
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(repaints, 1);
    const auto results = search.SearchResults();
    ASSERT_EQ(results.size(), 2u);
    QStringList links;
    for (const auto& entry : results) {
        links << entry->GetLink();
        EXPECT_EQ(entry->GetContact(), entry->GetName());
        EXPECT_EQ(entry->GetFromSite(), ssCraigslist);
    }
    // Sorted because only the set of links is checked, not the order of the results.
    links.sort();
    EXPECT_EQ(links, (QStringList{QStringLiteral("about:blank/?email=one@example.com"),
                                  QStringLiteral("about:blank/?email=two@example.com")}));
    // The same address again in a later import gives no second result.
    QTimer::singleShot(0, &window, [&] {
        window.memoEmails->setPlainText(QStringLiteral("two@example.com"));
        QTest::mouseClick(window.btnImportEmails, Qt::LeftButton);
    });
    // A null callback is accepted, and an address already imported adds no result.
    window.Execute(search, nullptr, nullptr);
    EXPECT_EQ(search.SearchResults().size(), 2u);
}

// The file windows of the mail and proxy windows open in the home folder, then where a file of their
// kind was chosen last (the ignored addresses' import and export share theirs); never in the
// program's working folder.
TEST_F(MailDialogsGui, FileWindowsStartAtHomeThenWhereAFileOfTheirKindWasChosenLast) {
    const TElsewhereWorkingFolder working;
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("chosen.txt"));
    {
        QFile file(chosen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone@example.com\n");
    }
    resultstest::TResultsWorld world;
    TformAttachments attachments;
    TformContentTag tag(nullptr);
    TformIgnoredEmailAddresses ignored;
    ignored.Open(*world.Search);
    const TEmailAccounts existing;
    TformImportEmailAccounts accounts(nullptr, &existing, nullptr);
    TformImportProxies proxies(nullptr);
    // Canonical paths are used because the folders each file window started in are compared as
    // text.
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    const QString last = QFileInfo(dir.path()).canonicalFilePath();
    struct TCase {
        const char* Name;
        QPushButton* Button;
        QString FirstFolder;
        QString File; // the file chosen
    };
    // The export case starts in the chosen file's folder even on its first click, because the
    // import case before it chose a file there and the two share a folder. The order of these rows
    // matters.
    const TCase cases[] = {
        {"attachments", attachments.btnAdd, home, chosen},
        {"content tag values", tag.btnImportValues, home, chosen},
        {"ignored addresses import", ignored.btnImport, home, chosen},
        {"ignored addresses export", ignored.btnExport, last, dir.filePath(QStringLiteral("written.txt"))},
        {"e-mail accounts import", accounts.btnBrowse, home, chosen},
        {"proxies import", proxies.btnBrowse, home, chosen},
    };
    for (const TCase& c : cases) {
        QStringList startedIn;
        // Each file window gets a file on its first opening and is cancelled on its second. Any
        // other modal window is a failure and is closed so the test does not wait on it.
        TModalAnswerer answerer([&](QWidget& aDialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&aDialog)) {
                // A file chosen the first time, the window cancelled the second.
                startedIn << AnswerFileWindow(*files, startedIn.isEmpty() ? c.File : QString());
            } else {
                ADD_FAILURE() << c.Name << ": " << aDialog.metaObject()->className() << " "
                              << aDialog.windowTitle().toStdString();
                aDialog.close();
            }
        });
        // Two clicks: the first shows the starting folder, the second the folder of the file
        // chosen by the first.
        QTest::mouseClick(c.Button, Qt::LeftButton);
        QTest::mouseClick(c.Button, Qt::LeftButton);
        EXPECT_EQ(startedIn, (QStringList{c.FirstFolder, last})) << c.Name;
    }
}
