// The results' mail and script commands through the real main window: replying to checked results
// through rotating accounts to a real SMTP server, the rules for nothing checked and for results
// already answered, mailing results through the relay, clearing the auto-reply queue, and scripts
// run over the visible results.
#include "ComposerTestSupport.h"
#include "LogWatch.h"
#include "RelayTestStub.h"
#include "fScriptResults.h"
#include "uAutoReplyThread.h"
#include "uForwardAds.h"
#include "uMailWindows.h"
#include "uScriptCollection.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QScreen>
#include <QTreeWidget>

namespace {

using namespace std::chrono_literals;
using composertest::ComposerTestBase;

// Both fixtures use ComposerTestBase unchanged. The tests that start a local SMTP server use the
// Peer fixture.
class ReplyActionsGui : public ComposerTestBase {};
class ReplyActionsPeer : public ComposerTestBase {};

// Every success summary ends with these tips.
const QString kTips =
    QStringLiteral("TIP #1: You can view the sent emails history from \"Tools\" -> \"Email Reply "
                   "History\".\r\n\r\nTIP #2: You can "
                   "view the ignored email addresses from \"Send Email\" -> \"Ignored email addresses\".");

// Builds the box text the recording hooks show for a summary. For example, SentSummary(3) gives
// "information: The message was sent to 3 listings.", two line breaks, then the tips. The
// 13-character "information: " prefix is the hooks' marker and is not part of ReplySummary.
QString SentSummary(int aCount) {
    return QStringLiteral("information: The message was sent to ") + QString::number(aCount) +
           QStringLiteral(" listings.\r\n\r\n") + kTips;
}

TEST_F(ReplyActionsPeer, ThreeCheckedResultsAreAnsweredThroughTwoRotatingAccountsAndShowAsReplied) {
    TSmtpTestPeer peer;
    QString error;
    ASSERT_TRUE(peer.Start({}, error)) << error.toStdString();
    const auto search = StartWithResults();
    // The least used account sends next: the two take turns.
    fSession->Settings().SetRotateAccountsStrategy(rasLeastUsed);
    // Both accounts point at the same local server, so the sender on each delivery shows which
    // account sent it.
    AddAccount(QStringLiteral("anna@example.com"), peer.Port());
    AddAccount(QStringLiteral("bert@example.com"), peer.Port());
    const auto results = Visible(*search);
    ASSERT_GE(results.size(), 3u);
    // The poster's addresses, as the contact reader would have found them.
    for (int i = 0; i < 3; ++i) {
        // results is indexed by std::size_t, hence the casts of the int loop index.
        results[static_cast<std::size_t>(i)]->SetContact(QStringLiteral("seller%1@example.com").arg(i));
        Check(results[static_cast<std::size_t>(i)]);
    }
    QString caption;
    // Records the composer's caption, puts each ad's title in the subject, types subject and body,
    // and sends. The handler is reused for the confirmed second round.
    const auto compose = [&](TformSendMail& aWindow) {
        caption = aWindow.windowTitle();
        aWindow.cbIncludeTitleInSubject->setChecked(true);
        Type(aWindow.edtSubject, QStringLiteral("is it available?"));
        Type(aWindow.memoBody, QStringLiteral("Hello, I would like to see it."));
        QTest::mouseClick(aWindow.btnOK, Qt::LeftButton);
    };
    WhenComposerShows(compose);
    // Finds the ribbon button bound to the action so the first round goes through the visible
    // button. Later rounds trigger the action directly.
    QToolButton* reply = RibbonButton(fWindow->ReplyActions().actSelectionReply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->text(), "Reply by Email");
    QTest::mouseClick(reply, Qt::LeftButton);
    // Replying runs in the background; the test waits up to 60 s for it to end.
    ASSERT_TRUE(WaitFor([&] { return !fWindow->ReplyActions().Replying(); }, 60s));

    // The caption counts the three checked results.
    EXPECT_EQ(caption, "Prepare e-mail message to send to 3 recipients");
    EXPECT_EQ(Shown(), QStringList{SentSummary(3)});
    const auto deliveries = peer.Deliveries();
    ASSERT_EQ(deliveries.size(), 3u);
    QStringList senders;
    // Deliveries are expected in result order. Delivery i goes only to seller i, and its subject
    // contains result i's name and ends with the typed subject.
    for (std::size_t i = 0; i < 3; ++i) {
        const QJsonObject mail = TSmtpTestPeer::ParseMail(deliveries[i].EmlPath, error);
        EXPECT_EQ(deliveries[i].RcptTos, QStringList{QStringLiteral("seller%1@example.com").arg(i)});
        EXPECT_TRUE(mail.value("subject").toString().contains(results[i]->GetName()))
            << mail.value("subject").toString().toStdString();
        EXPECT_TRUE(mail.value("subject").toString().endsWith(QStringLiteral("is it available?")));
        senders << deliveries[i].MailFrom;
        EXPECT_TRUE(results[i]->GetReplied());
    }
    // With least-used rotation the accounts alternate, so the third mail comes from the first
    // account again.
    EXPECT_EQ(senders, (QStringList{"anna@example.com", "bert@example.com", "anna@example.com"}));
    EXPECT_EQ(fSession->EmailReplyHistory().Count(), 3);
    // The progress window is expected to be closed once the run ends.
    EXPECT_FALSE(fMainHooks->FrmInfo().isVisible());
    fWindow->Ribbon().SetCurrentPage(2);
    QApplication::processEvents();
    SaveScreenshot(*fWindow, QStringLiteral("main-window-after-reply"));

    // Again: asked first; declined, nothing more happens.
    fMainHooks->fShown.clear();
    // The next confirmation will be answered No.
    fMainHooks->fAnswer = false;
    fWindow->ReplyActions().actSelectionReply->trigger();
    // Only the "already replied" question appears: no composer, no summary.
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("confirm: ") + TReplyActions::kRepliedAlready});
    // Confirmed: the answered addresses are ignored by the search now, so nothing goes out again.
    fMainHooks->fShown.clear();
    fMainHooks->fAnswer = true;
    WhenComposerShows(compose);
    fWindow->ReplyActions().actSelectionReply->trigger();
    ASSERT_TRUE(WaitFor([&] { return !fWindow->ReplyActions().Replying(); }, 60s));
    // After Yes the composer runs again, but the summary reports 0 sent, and the delivery count
    // and reply history stay at 3.
    EXPECT_EQ(Shown(),
              (QStringList{QStringLiteral("confirm: ") + TReplyActions::kRepliedAlready, SentSummary(0)}));
    EXPECT_EQ(peer.Deliveries().size(), 3u);
    EXPECT_EQ(fSession->EmailReplyHistory().Count(), 3);
}

TEST_F(ReplyActionsPeer, ACancelledRunStopsBeforeTheNextAdAndReportsWhatWasSent) {
    TSmtpTestPeer peer;
    QString error;
    ASSERT_TRUE(peer.Start({}, error)) << error.toStdString();
    const auto search = StartWithResults();
    // Each send holds its account a second afterwards: Cancel lands before the second ad.
    fSession->Settings().SetSendEmailDelaySeconds(1);
    AddAccount(QStringLiteral("anna@example.com"), peer.Port());
    const auto results = Visible(*search);
    ASSERT_GE(results.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        results[i]->SetContact(QStringLiteral("seller%1@example.com").arg(i));
        Check(results[i]);
    }
    WhenComposerShows([&](TformSendMail& aWindow) {
        aWindow.memoBody->setPlainText(QStringLiteral("Hello"));
        QTest::mouseClick(aWindow.btnOK, Qt::LeftButton);
    });
    QTimer cancel;
    // Polls every 5 ms. Cancel is clicked only while the progress window shows an enabled Cancel
    // and the first mail has arrived. That is inside the one-second hold before the second ad.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        TfrmInfo& info = fMainHooks->FrmInfo();
        // Once the first mail is in: its account now waits before the next ad.
        if (info.isVisible() && info.btnCancel->isEnabled() && !peer.Deliveries().empty()) {
            QTest::mouseClick(info.btnCancel, Qt::LeftButton);
        }
    });
    cancel.start(5);
    fWindow->ReplyActions().actSelectionReply->trigger();
    ASSERT_TRUE(WaitFor([&] { return !fWindow->ReplyActions().Replying(); }, 60s));
    // Stopped so that it cannot click a progress window shown later.
    cancel.stop();
    // The summary counts only the one mail that went out before the cancel, and only the first
    // result is marked replied.
    EXPECT_EQ(Shown(), QStringList{SentSummary(1)});
    EXPECT_EQ(peer.Deliveries().size(), 1u);
    EXPECT_TRUE(results[0]->GetReplied());
    EXPECT_FALSE(results[1]->GetReplied());
}

// Ads whose site is down are not read, so nothing goes to them, and the summary says how many
// rather than only that nothing was sent.
TEST_F(ReplyActionsPeer, AdsThatCouldNotBeReadAreCountedInTheSummary) {
    TSmtpTestPeer peer;
    QString error;
    ASSERT_TRUE(peer.Start({}, error)) << error.toStdString();
    const auto search = StartWithResults();
    AddAccount(QStringLiteral("anna@example.com"), peer.Port());
    const auto results = Visible(*search);
    ASSERT_GE(results.size(), 3u);
    // The first ad's address is known; the two others must be read from a site that is down now.
    results[0]->SetContact(QStringLiteral("seller0@example.com"));
    for (std::size_t i = 0; i < 3; ++i) {
        Check(results[i]);
    }
    // No page is served and unserved requests are answered 503, so the two ads without a known
    // contact cannot be read.
    fSites.Serve(QString());
    fSites.AnswerUnservedWith(503);
    WhenComposerShows([&](TformSendMail& aWindow) {
        aWindow.memoBody->setPlainText(QStringLiteral("Hello"));
        QTest::mouseClick(aWindow.btnOK, Qt::LeftButton);
    });
    fWindow->ReplyActions().actSelectionReply->trigger();
    ASSERT_TRUE(WaitFor([&] { return !fWindow->ReplyActions().Replying(); }, 60s));
    // The summary counts one sent mail and uses the plural form for the two ads that could not be
    // read.
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("information: The message was sent to 1 listings.\r\n\r\n"
                                                  "2 ads could not be read, so the message did not go to "
                                                  "them.\r\n\r\n") +
                                   kTips});
    EXPECT_EQ(peer.Deliveries().size(), 1u);
    EXPECT_FALSE(results[1]->GetReplied());
}

// The account points at local port 1, where nothing listens, so both sends fail.
TEST_F(ReplyActionsPeer, AFailingAccountIsReportedWithTheCountOfWhatWasSent) {
    const auto search = StartWithResults();
    // Nothing listens there: each send fails and says why.
    AddAccount(QStringLiteral("anna@example.com"), 1);
    const auto results = Visible(*search);
    ASSERT_GE(results.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        results[i]->SetContact(QStringLiteral("seller%1@example.com").arg(i));
        Check(results[i]);
    }
    WhenComposerShows([&](TformSendMail& aWindow) {
        aWindow.memoBody->setPlainText(QStringLiteral("Hello"));
        QTest::mouseClick(aWindow.btnOK, Qt::LeftButton);
    });
    fWindow->ReplyActions().actSelectionReply->trigger();
    ASSERT_TRUE(WaitFor([&] { return !fWindow->ReplyActions().Replying(); }, 60s));
    // Only the zero-count summary is expected, and neither result is marked replied.
    EXPECT_EQ(Shown(), QStringList{SentSummary(0)});
    EXPECT_FALSE(results[0]->GetReplied());
}

// With nothing checked, replying checks every visible result and the composer's caption counts
// them all. Rejecting the composer ends the run with no box shown.
TEST_F(ReplyActionsGui, NothingCheckedAnswersEveryResultAndNoResultsStillOpensTheComposer) {
    const auto search = StartWithResults();
    AddAccount(QStringLiteral("anna@example.com"));
    const auto results = Visible(*search);
    ASSERT_FALSE(results.empty());
    QString caption;
    WhenComposerShows([&](TformSendMail& aWindow) {
        caption = aWindow.windowTitle();
        aWindow.reject();
    });
    fWindow->ReplyActions().actSelectionReply->trigger();
    EXPECT_EQ(caption, QStringLiteral("Prepare e-mail message to send to %1 recipients").arg(results.size()));
    for (const IEntryPtr& entry : results) {
        EXPECT_TRUE(entry->GetChecked());
    }
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();

    // A search without results: the warning, then the composer for nobody; sending reports 0.
    const auto empty = AddSearch(QStringLiteral("Nothing"));
    WhenComposerShows([&](TformSendMail& aWindow) {
        caption = aWindow.windowTitle();
        aWindow.memoBody->setPlainText(QStringLiteral("Hello"));
        QTest::mouseClick(aWindow.btnOK, Qt::LeftButton);
    });
    fWindow->ReplyActions().actSelectionReply->trigger();
    ASSERT_TRUE(WaitFor([&] { return !fWindow->ReplyActions().Replying(); }, 30s));
    EXPECT_EQ(caption, TformSendMail::kCaption);
    EXPECT_EQ(Shown(),
              (QStringList{QStringLiteral("warning: ") + TReplyActions::kNoListings, SentSummary(0)}));
}

TEST_F(ReplyActionsGui, CheckedResultsAreMailedAsATableThroughTheRelay) {
    TLocalHttpServer server;
    TRelayStub relay(server);
    server.Start();
    const auto search = StartWithResults();
    fSession->Settings().SetRelayHost(QStringLiteral("127.0.0.1:") + QString::number(server.Port()));
    const auto results = Visible(*search);
    ASSERT_GE(results.size(), 3u);
    Check(results[0]);
    Check(results[2]);
    QString offered;
    TComposerDialogs dialogs;
    // Replaces the address dialog. It records the address offered, answers with a padded address
    // and asks for thumbnails; the relay post's "to" field is expected without the spaces.
    dialogs.ForwardAds = [&](QWidget*, QString& aEmail, bool& aThumbnails) {
        offered = aEmail;
        aEmail = QStringLiteral("  friend@example.com ");
        aThumbnails = true;
        return true;
    };
    SetComposerDialogs(dialogs);
    QToolButton* share = RibbonButton(fWindow->ReplyActions().actSelectionSendToEmail);
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->text(), "Share by Email");
    QTest::mouseClick(share, Qt::LeftButton);
    // Waits for any box, since sending to the relay runs in the background.
    ASSERT_TRUE(WaitFor([&] { return !Shown().isEmpty(); }, 30s));
    EXPECT_EQ(Shown(),
              QStringList{"information: The message was sent to: friend@example.com\r\nIt should arrive in "
                          "your mailbox in a few minutes.\r\nThanks!"});
    const auto posts = relay.Posts();
    ASSERT_EQ(posts.size(), 1u);
    // Returns an empty string for a field the post lacks, so a missing field fails the comparison
    // instead of reading past the map's end.
    const auto field = [&](const char* aName) {
        const auto found = posts[0].Fields.find(aName);
        return found == posts[0].Fields.end() ? QString() : QString::fromStdString(found->second);
    };
    EXPECT_EQ(field("to"), "friend@example.com");
    EXPECT_EQ(field("subject"), "Search results for: Road bikes");
    EXPECT_EQ(field("content"), "Content-type: text/html; charset=utf-8");
    // The message field is base64 of the UTF-8 page. Decoded, it must equal the page built for the
    // two checked results, in order, with thumbnails.
    const QString page = QString::fromUtf8(QByteArray::fromBase64(field("message").toLatin1()));
    EXPECT_EQ(page, ForwardAdsPage(std::vector<IEntryPtr>{results[0], results[2]}, true,
                                   fSession->Settings().PlaceholderPictureUrl()));
    EXPECT_TRUE(page.contains(results[2]->GetName().toHtmlEscaped()));

    // Nothing checked: no post, the error in the log.
    fMainHooks->fShown.clear();
    // Clears every check mark. The log watch is created just before the trigger.
    fWindow->ActionsSelectNone();
    const TLogWatch log;
    fWindow->ReplyActions().actSelectionSendToEmail->trigger();
    ASSERT_TRUE(WaitFor([&] { return !log.Messages(llError).isEmpty(); }, 30s));
    // The error goes only to the log. The relay still has one post, and no progress window is
    // showing.
    EXPECT_EQ(log.Messages(llError),
              QStringList{QStringLiteral(
                              "The mail was NOT sent successfully. \r\nThe following error occured: \r\n") +
                          kNoSelectedResults});
    EXPECT_EQ(relay.Posts().size(), 1u);
    EXPECT_FALSE(fMainHooks->FrmInfo().isVisible());
}

TEST(ReplyActions, TheForwardedTableEscapesWhatTheAdSupplies) {
    const auto search = TSearch::Create(std::make_shared<TSearchServices>());
    // Builds an entry straight from parsed fields whose name, link and location hold HTML special
    // characters. It has no picture, and its price is 0.
    const auto plain = std::make_shared<TEntry>(
        search, TParsedEntry{.Date = QStringLiteral("Mar 3"),
                             .Name = QStringLiteral("Bike <&> \"red\""),
                             .Link = QStringLiteral("https://h.example/a?x=1&y=\"2\""),
                             .Price = 0,
                             .LocationString = QStringLiteral("A&B"),
                             .CategoryString = QStringLiteral("bikes")});
    const QString withoutThumbs = ForwardAdsPage(std::vector<IEntryPtr>{plain}, false, QStringLiteral("P"));
    // In the link's href, & and " become &amp; and &quot;. In the caption and in the link text
    // below it, only <, & and > are escaped. A price of 0 shows as "-".
    EXPECT_EQ(
        withoutThumbs.toStdString(),
        "<html><head></head><body><p>Below are the results you requested. </p> <table cellpadding=\"5px;\">"
        "<tr><th>Date</th><th>Caption</th><th>Price</th><th>Location</th><th>Category</th></tr><tr>\r\n"
        "<td>Mar 3</td>\r\n<td><div><a href=\"https://h.example/a?x=1&amp;y=&quot;2&quot;\">Bike "
        "&lt;&amp;&gt; "
        "\"red\"</a></div><div style=\"font-size: 80%; font-style: "
        "italic;\">https://h.example/a?x=1&amp;"
        "y=\"2\"</div></td>\r\n<td>-</td>\r\n<td>A&amp;B</td>\r\n<td>bikes</td>\r\n</tr>\r\n</"
        "table><p>"
        "<br/>Thanks, <br/> the Quorvane team!</p></body></html>");
    // With pictures: a picture column; the placeholder for an ad without one.
    const QString withThumbs =
        ForwardAdsPage(std::vector<IEntryPtr>{plain}, true, QStringLiteral("https://p/empty.png"));
    // With thumbnails on, the picture column comes before Date.
    EXPECT_TRUE(withThumbs.contains("<th style=\"text-align: center;\">Image</th><th>Date</th>"));
    // The entry has no picture, so the placeholder URL is used inside the ad's link.
    EXPECT_TRUE(withThumbs.contains(
        "<td style=\"text-align: center;\"><a href=\"https://h.example/a?x=1&amp;y=&quot;2&"
        "quot;\"><img src=\"https://p/empty.png\" /></a></td>\r\n"));
}

TEST(ReplyActions, TheReplySummarySaysWhatWasSentRefusedAndFailed) {
    // mid(13) drops the 13-character "information: " prefix that only the shown box carries.
    EXPECT_EQ(ReplySummary({.Count = 2, .ErrorCaptcha = 0, .Exception = {}}), SentSummary(2).mid(13));
    EXPECT_EQ(
        ReplySummary({.Count = 1, .ErrorCaptcha = 1, .Exception = {}}),
        QStringLiteral(
            "The message was sent to 1 listings.\r\n\r\nCAPTCHA prevented sending to 1 listings.\r\n\r\n") +
            kTips);
    // A single unread ad uses the singular wording.
    EXPECT_EQ(ReplySummary({.Count = 0, .ErrorCaptcha = 0, .Exception = {}, .NotRead = 1}),
              QStringLiteral("The message was sent to 0 listings.\r\n\r\n1 ad could not be read, so the "
                             "message did not go to it.\r\n\r\n") +
                  kTips);
    const TReplyRunResult failed{.Count = 1, .ErrorCaptcha = 0, .Exception = QStringLiteral("\r\n  - boom")};
    // When an exception text is present, the summary is only the tips. The error text goes to
    // ReplyErrorsWarning instead.
    EXPECT_EQ(ReplySummary(failed), kTips);
    EXPECT_EQ(ReplyErrorsWarning(failed),
              "The mail was NOT sent successfully. \r\nThe following error(s) occured: \r\n\r\n  - boom");
    // Without an exception the warning is empty, whatever the count.
    EXPECT_EQ(ReplyErrorsWarning({.Count = 3, .ErrorCaptcha = 0, .Exception = {}}), QString());
}

TEST_F(ReplyActionsGui, ClearingTheAutoReplyQueueAsksWithItsCount) {
    StartWithResults();
    // The confirmation is answered No, so the queue is left as it is.
    fMainHooks->fAnswer = false;
    QToolButton* clear = RibbonButton(fWindow->ReplyActions().actClearAutoReplyQueue);
    ASSERT_NE(clear, nullptr);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(
        Shown(),
        QStringList{"confirm: Currently there are 0 in the auto-reply queue.\r\n\r\nDo you want to clear "
                    "all the waiting replies?"});
}

// The window of script outputs: its rows as (script name, result) once it shows, or nothing.
std::vector<std::pair<QString, QString>> ScriptResultRows(QWidget& aWindow) {
    // Finds the results window among aWindow's descendants by object name. It returns no rows
    // until the window is visible, which lets callers poll. The name comes from column 0 and the
    // output from column 1's tooltip.
    std::vector<std::pair<QString, QString>> rows;
    auto* window = aWindow.findChild<TformScriptResults*>(QStringLiteral("formScriptResults"));
    if (window == nullptr || !window->isVisible()) {
        return rows;
    }
    for (int row = 0; row < window->lvScriptResults->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = window->lvScriptResults->topLevelItem(row);
        rows.emplace_back(item->text(0), item->toolTip(1));
    }
    return rows;
}

// Where the script results window stands: over the middle of its screen's free area (its left edge
// before the middle, its right edge after), or aside at the right edge.
bool ScriptResultsCentred(QWidget& aWindow) {
    // Dereferences the window without a check, so call it only after ScriptResultRows has returned
    // rows. On an available area from x 0 to 1920, the centre is 960, and a window at x 700 with
    // width 500 counts as centred.
    auto* window = aWindow.findChild<TformScriptResults*>(QStringLiteral("formScriptResults"));
    const QRect area = window->screen()->availableGeometry();
    return window->x() < area.center().x() && window->x() + window->width() > area.center().x();
}

TEST_F(ReplyActionsGui, ScriptsRunOverTheVisibleResultsAndShowEachOutput) {
    const auto search = StartWithResults();
    const auto results = Visible(*search);
    ASSERT_GE(results.size(), 2u);
    Check(results[0]);
    // Adds a script to the session's collection and returns it.
    const auto make = [&](const QString& aName, const QString& aText) {
        auto script = fSession->Scripts().Add();
        script->SetName(aName);
        script->SetScript(aText);
        return script;
    };
    // Prints the number of posts and the caption of the first post.
    const auto count =
        make(QStringLiteral("count"), QStringLiteral("Output(IntToStr(Posts.Count) + ' ' + "
                                                     "TStrings(Posts.Objects[0]).Values['caption'])"));
    // "silent" outputs nothing and shows as two quote marks, "failing" does not compile, and
    // "blank" is only spaces. Three rows are expected for the four scripts.
    const auto silent = make(QStringLiteral("silent"), QStringLiteral("SetVar('x', 1)"));
    const auto failing = make(QStringLiteral("failing"), QStringLiteral("Output(;"));
    const auto blank = make(QStringLiteral("blank"), QStringLiteral("   "));

    // One run of scripts for the window: the messaging windows' own, with their results window.
    fWindow->MailActions().RunScripts(search, {count, silent, failing, blank}, true);
    std::vector<std::pair<QString, QString>> shown;
    ASSERT_TRUE(WaitFor(
        [&] {
            shown = ScriptResultRows(*fWindow);
            return !shown.empty();
        },
        30s));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(ScriptResultsCentred(*fWindow));
    // Posts go in from the last result to the first.
    EXPECT_EQ(shown[0], (std::pair<QString, QString>(QStringLiteral("count"),
                                                     QString::number(results.size()) + QLatin1Char(' ') +
                                                         results.back()->GetName())));
    EXPECT_EQ(shown[1], (std::pair<QString, QString>(QStringLiteral("silent"), QStringLiteral("\"\""))));
    EXPECT_EQ(shown[2].first, "failing");
    EXPECT_TRUE(shown[2].second.startsWith(QStringLiteral("Could not compile script.")))
        << shown[2].second.toStdString();
    // The run ends with every check mark cleared.
    EXPECT_FALSE(results[0]->GetChecked());
    EXPECT_EQ(fWindow->ResultsViews().Selection().Count(), 0);
    EXPECT_FALSE(fMainHooks->FrmInfo().isVisible());
    EXPECT_FALSE(fWindow->MailActions().ScriptsRunning());
}

TEST_F(ReplyActionsGui, ACampaignsAutoRunScriptsRunOverItsNewResultsAtTheEndOfARun) {
    // Serves a results page so that running the search finds results.
    fSites.Serve(QStringLiteral("results.html"));
    Start();
    auto script = fSession->Scripts().Add();
    script->SetName(QStringLiteral("after run"));
    script->SetScript(QStringLiteral("Output(IntToStr(Posts.Count))"));
    const auto search = AddSearch(QStringLiteral("Road bikes"));
    // The search names the script to run over its new results when a run ends.
    search->SetAutoScriptNames({QStringLiteral("after run")});
    StartRunning(search);
    std::vector<std::pair<QString, QString>> shown;
    ASSERT_TRUE(WaitFor(
        [&] {
            shown = ScriptResultRows(*fWindow);
            return !shown.empty();
        },
        30s));
    // After a run the window stands aside, not in the middle.
    EXPECT_FALSE(ScriptResultsCentred(*fWindow));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "after run");
    // The script's output is the number of posts, which must equal the visible results, and there
    // must be at least one.
    EXPECT_EQ(shown[0].second, QString::number(Visible(*search).size()));
    EXPECT_GT(Visible(*search).size(), 0u);
}

} // namespace
