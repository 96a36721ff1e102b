// The auto-reply queue sending for real, through an account to an SMTP server (aiosmtpd), and what
// its thread records of a reply: the account's usage, the reply history (in memory and at once in
// the store), the queue (in memory and its stored rows) and the result's replied mark. A reply the
// account may not send yet (its usage limit reached) records nothing and stays queued.
#include "ManualClock.h"
#include "MessagingTestSupport.h"
#include "SmtpTestPeer.h"
#include "TestSupport.h"
#include "uAutoReplyThread.h"
#include "uEmailReplyHistory.h"
#include "uEntry.h"
#include "uSQLite.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSettings.h"

#include <atomic>

using namespace messagingtest;
using namespace std::chrono_literals;

namespace {

const QString kUser = QStringLiteral("mailuser");
const QString kPassword = QStringLiteral("S3cr3t-Pa55word");
const QString kLink = QStringLiteral("https://ads.example/bikes/4242.html");
const QString kOtherLink = QStringLiteral("https://ads.example/bikes/17.html");
constexpr qint32 kUserId = -1;
constexpr int kUsageLimit = 2;

class AutoReplyRecordingPeer : public StoreTest {
protected:
    // The stored queue rows of aLink.
    qint64 StoredQueueRows(const QString& aLink) {
        return Scalar(QStringLiteral("select count(*) from auto_reply where userId = %1 and entryUrl = '%2'")
                          .arg(kUserId)
                          .arg(EscapeSQL(aLink)));
    }
    // The stored reply-history rows of aLink with aSubject.
    qint64 StoredHistoryRows(const QString& aLink, const QString& aSubject) {
        return Scalar(QStringLiteral("select count(*) from email_reply_history where ad_url = '%1' and "
                                     "msg_subject = '%2'")
                          .arg(EscapeSQL(aLink), EscapeSQL(aSubject)));
    }
    void StoreQueueRow(qint32 aSearchId, const QString& aLink, const QString& aMessageId) {
        TSQLiteStatement insert = Storage().SQLLiteDB().Prepare(QStringLiteral(
            "insert into auto_reply (userId, searchId, entryUrl, messageId) values (?1, ?2, ?3, ?4)"));
        insert.BindInt(1, kUserId)
            .BindInt(2, aSearchId)
            .BindText(3, EscapeSQL(aLink))
            .BindText(4, aMessageId);
        insert.Exec();
    }
};

} // namespace

TEST_F(AutoReplyRecordingPeer, WhatTheThreadRecordsOfASend) {
    const struct {
        const char* Name;
        int UsedBefore; // sends the account made in this hour already
        int Refusals;   // messages the server refuses before it takes one
        bool Sent;
    } cases[] = {
        {"the first send", 0, 0, true},
        {"the last send within the usage limit", kUsageLimit - 1, 0, true},
        {"the usage limit reached", kUsageLimit, 0, false},
        {"refused once by the server, sent on the retry", 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Storage().SQLLiteDB().ExecSQL(QStringLiteral("delete from auto_reply"));
        Storage().SQLLiteDB().ExecSQL(QStringLiteral("delete from email_reply_history"));
        // The retry pauses pass at once.
        const TManualClockScope clock;
        TSmtpTestPeer peer;
        QString error;
        ASSERT_TRUE(peer.Start({.User = kUser, .Password = kPassword, .RefuseMessages = c.Refusals}, error))
            << error.toStdString();

        TSettings settings;
        settings.SetEmailAccountsUsageLimit(kUsageLimit);
        TEmailReplyHistory history;
        const TMessagingServicesPtr services = PeerServices(&settings, &history);
        const auto account =
            PeerAccount(services, peer.Port(), kUser, kPassword, QStringLiteral("me@example.com"));
        for (int i = 0; i < c.UsedBefore; ++i) {
            account->GetUsageHistory().AddCurrentTimestamp();
        }
        auto message = std::make_shared<TEmailMessageWithAccounts>(services);
        message->AddAccount(account);
        message->SetSubject(QStringLiteral("Question"));
        message->SetBody(QStringLiteral("Is it still there?"));

        const auto search = TSearch::Create(std::make_shared<TSearchServices>());
        search->SetName(QStringLiteral("Bikes"));
        const auto entry = std::make_shared<TEntry>(
            search,
            TParsedEntry{.Site = ssOodle, .Name = QStringLiteral("Red bike"), .Link = kLink, .Price = 90});
        entry->SetEntryTextIfEmpty(QStringLiteral("<p>Write to <b>seller@example.com</b></p>"));
        // An earlier answer to the same ad: the store gets the one this send makes.
        history.Add(Clock()->Now().addDays(-1), QStringLiteral("me@example.com"),
                    QStringLiteral("seller@example.com"), QStringLiteral("Earlier"),
                    QStringLiteral("Earlier body"), QStringLiteral("Bikes"), kLink);
        // The stored queue as the last save left it: this reply and one of another ad.
        StoreQueueRow(search->ID(), kLink, message->GetId());
        StoreQueueRow(search->ID(), kOtherLink, message->GetId());

        TAutoReplyThread thread(false);
        std::atomic<int> replied{0};
        thread.SetOnEntryReplied([&replied](TEntryReply&) { ++replied; });
        thread.SetRecordStore(&Storage(), kUserId, &history);
        thread.Add(entry, message);
        thread.Start();
        if (c.Sent) {
            ASSERT_TRUE(WaitFor([&] { return replied.load() == 1; }, 30s))
                << account->GetExceptionText().toStdString();
        } else {
            // It waits for an account to be free again, and tries again.
            ASSERT_TRUE(WaitFor([&] { return clock->Waits().size() >= 2; }, 30s));
            for (const TManualClock::TWait& wait : clock->Waits()) {
                EXPECT_EQ(wait.Duration, TAutoReplyThread::kNoAccountsPause);
            }
        }
        thread.Terminate();
        thread.WaitFor();

        const int sent = c.Sent ? 1 : 0;
        EXPECT_EQ(peer.Deliveries().size(), size_t(sent));
        EXPECT_EQ(replied.load(), sent);
        EXPECT_EQ(entry->GetReplied(), c.Sent);
        EXPECT_EQ(thread.GetCount(), 1 - sent);
        EXPECT_EQ(account->GetUsageHistory().GetCount(), c.UsedBefore + sent);
        EXPECT_EQ(history.Count(), 1 + sent);
        if (c.Sent) {
            const TVLock lock(history.CriticalSection());
            EXPECT_EQ(history.History().front()->GetMsgSubject(), QStringLiteral("Red bike Question"));
            EXPECT_EQ(history.History().front()->GetAdURL(), kLink);
        }
        EXPECT_EQ(StoredQueueRows(kLink), 1 - sent);
        EXPECT_EQ(StoredQueueRows(kOtherLink), 1);
        EXPECT_EQ(StoredHistoryRows(kLink, QStringLiteral("Red bike Question")), sent);
        EXPECT_EQ(StoredHistoryRows(kLink, QStringLiteral("Earlier")), 0);
    }
}
