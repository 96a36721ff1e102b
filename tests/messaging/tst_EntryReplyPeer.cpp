// Answering ads end to end: an entry of a search replies with a message whose accounts rotate
// within their usage limit, and a real SMTP server (aiosmtpd) receives the mail.
#include "MessagingTestSupport.h"
#include "SmtpTestPeer.h"
#include "uContentTags.h"
#include "uEmailMessageWithAccounts.h"
#include "uEmailReplyHistory.h"
#include "uEntry.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSettings.h"

#include <QJsonArray>

using namespace messagingtest;

namespace {

const QString kUser = QStringLiteral("mailuser");
const QString kPassword = QStringLiteral("S3cr3t-Pa55word");

} // namespace

// The test pins the rotation path: with a usage limit of 2 and the sequential strategy, the first
// account already holds two timestamps, so Reply is expected to send through the second one. The
// assertions then check the envelope, the evaluated subject and body, and the bookkeeping on the
// accounts, the reply history, the entry and the search.
TEST(EntryReplyPeer, ReplyGoesThroughTheRotatedAccountWithTheAdTitleAndLink) {
    TSmtpTestPeer peer;
    QString error;
    // The peer takes the same user and password the accounts log in with; if Start fails its error
    // text is printed and the test stops, since nothing after it could be delivered.
    ASSERT_TRUE(peer.Start({.User = kUser, .Password = kPassword}, error)) << error.toStdString();

    TSettings settings;
    // The limit of 2 matches the two timestamps added below: the first account reaches exactly the
    // limit, while the second, with none, is under it.
    settings.SetEmailAccountsUsageLimit(2);
    settings.SetRotateAccountsStrategy(rasSequential);
    TEmailReplyHistory history;
    const TMessagingServicesPtr services = PeerServices(&settings, &history);

    TEmailMessageWithAccounts message(services);
    // Order matters here: the busy account is added first, so a sequential rotation meets it
    // before the free one.
    for (const char* from : {"busy@example.com", "free@example.com"}) {
        const auto account = PeerAccount(services, peer.Port(), kUser, kPassword, QString::fromLatin1(from));
        account->SetFromName(QStringLiteral("Anna Beck"));
        message.AddAccount(account);
    }
    // The first account has used up its sends for this hour.
    message.GetAccounts()[0]->GetUsageHistory().AddCurrentTimestamp();
    message.GetAccounts()[0]->GetUsageHistory().AddCurrentTimestamp();
    message.SetSubject(QStringLiteral("Is it %state%?"));
    // The expected body below shows %senderEmailNames% becoming the account's from name and
    // %state% the one value of the "state" tag defined next.
    message.SetBody(QStringLiteral("Hello, this is %senderEmailNames%.\r\nIs it %state%?"));

    TContentTags tags;
    const IContentTagPtr state = TContentTagFactory::CreateTag();
    state->SetName(QStringLiteral("state"));
    state->SetValues({QStringLiteral("available")});
    tags.Add(state);
    auto searchServices = std::make_shared<TSearchServices>();
    // The %state% tag reaches the search only through these services, so tags must stay alive as
    // long as search and entry, which holds because all three are locals of this test.
    searchServices->ContentTags = &tags;
    const auto search = TSearch::Create(searchServices);
    search->SetName(QStringLiteral("Bikes"));
    const QString link = QStringLiteral("https://ads.example/bikes/4242.html");
    const auto entry = std::make_shared<TEntry>(
        search, TParsedEntry{.Site = ssOodle, .Name = QStringLiteral("Red bike"), .Link = link, .Price = 90});
    // The recipient comes from this text: the expected RcptTos is the address inside the bold tag,
    // without the markup.
    entry->SetEntryTextIfEmpty(QStringLiteral("<p>Write to <b>seller@example.com</b></p>"));

    // On failure the second account's exception text is printed, because that is the account
    // expected to have sent.
    ASSERT_EQ(entry->Reply(message, false), srOK)
        << message.GetAccounts()[1]->GetExceptionText().toStdString();

    const auto deliveries = peer.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].MailFrom, QStringLiteral("free@example.com"));
    EXPECT_EQ(deliveries[0].RcptTos, QStringList{QStringLiteral("seller@example.com")});
    const QJsonObject mail = TSmtpTestPeer::ParseMail(deliveries[0].EmlPath, error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The ad name "Red bike" and a blank come before the evaluated subject.
    EXPECT_EQ(mail[QStringLiteral("subject")].toString(), QStringLiteral("Red bike Is it available?"));
    EXPECT_EQ(mail[QStringLiteral("content_type")].toString(), QStringLiteral("multipart/alternative"));
    const QJsonArray parts = mail[QStringLiteral("parts")].toArray();
    ASSERT_EQ(parts.size(), 1);
    // CRLF is turned into LF so the comparison does not depend on the line endings used on the
    // wire; the expected text ends with a blank line and then the ad link.
    EXPECT_EQ(parts.at(0).toObject()[QStringLiteral("text")].toString().replace(QStringLiteral("\r\n"),
                                                                                QStringLiteral("\n")),
              QStringLiteral("Hello, this is Anna Beck.\nIs it available?\n\n") + link);

    // The sending account gains its first timestamp while the full one stays at 2, which confirms
    // that the rotation skipped it.
    EXPECT_EQ(message.GetAccounts()[1]->GetUsageHistory().GetCount(), 1);
    EXPECT_EQ(message.GetAccounts()[0]->GetUsageHistory().GetCount(), 2);
    ASSERT_EQ(history.Count(), 1);
    {
        // The lock is held for the whole block because record is a reference into History().
        const TVLock lock(history.CriticalSection());
        const auto& record = history.History().front();
        EXPECT_EQ(record->GetFrom(), QStringLiteral("free@example.com"));
        EXPECT_EQ(record->GetDest(), QStringLiteral("seller@example.com"));
        EXPECT_EQ(record->GetMsgSubject(), QStringLiteral("Red bike Is it available?"));
        EXPECT_EQ(record->GetCampaignName(), QStringLiteral("Bikes"));
        EXPECT_EQ(record->GetAdURL(), link);
    }
    EXPECT_TRUE(entry->GetReplied());
    EXPECT_EQ(entry->GetContact(), QStringLiteral("seller@example.com"));
    // The replied contact is also added to the search's ignored addresses.
    EXPECT_TRUE(search->IgnoredEmailAddresses().Contains(QStringLiteral("seller@example.com")));
}
