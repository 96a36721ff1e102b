// The reply-form route with a form sender that the test scripts: which sends take it, what the
// sender gets, and how its outcome (sent, no form, not confirmed, no answer in time) becomes the
// send's result, the history and the log.
#include "MessagingTestSupport.h"
#include "TestSupport.h"
#include "uEmailAccount.h"
#include "uEmailReplyHistory.h"
#include "uEntryJob.h"
#include "uReplyFormRoute.h"
#include "uSendEmailJob.h"
#include "uSiteHosts.h"

#include <thread>

using namespace messagingtest;

namespace {

const QString kAdLink = QStringLiteral("https://www.classifiedads.com/boats/9kq2v1.htm");

// Hands each job it is given to Work on a thread of its own; by default completes it with Result,
// unless Result is unset.
class TScriptedFormSender : public IReplyFormSender {
public:
    explicit TScriptedFormSender(const IEmailAccount& aAccount)
        : fAccount(aAccount) {}
    ~TScriptedFormSender() override { Join(); }
    void Reply(const std::shared_ptr<IEntryJob>& aJob) override {
        Links << aJob->GetEntryLink();
        Data << aJob->GetData();
        Jobs.push_back(aJob);
        SendingWhileQueued = fAccount.GetSending();
        if (Work) {
            fThreads.emplace_back([aJob, work = Work] { work(aJob); });
        } else if (Result) {
            fThreads.emplace_back([aJob, result = *Result] { Complete(aJob, result); });
        }
    }
    qint64 CallerWaitMs() const override { return WaitMs; }
    void Join() {
        for (std::thread& thread : fThreads) {
            thread.join();
        }
        fThreads.clear();
    }
    static void Complete(const std::shared_ptr<IEntryJob>& aJob, const QString& aResult) {
        aJob->SetResult(aResult);
        aJob->SetIsComplete(true);
    }

    std::optional<QString> Result;
    std::function<void(std::shared_ptr<IEntryJob>)> Work;
    qint64 WaitMs = 5000;
    QStringList Links;
    QStringList Data;
    std::vector<std::shared_ptr<IEntryJob>> Jobs;
    bool SendingWhileQueued = false;

private:
    const IEmailAccount& fAccount;
    std::vector<std::thread> fThreads;
};

class ReplyFormRoute : public ::testing::Test {
protected:
    void SetUp() override {
        fServices->ReplyHistory = &fHistory;
        fServices->SendDelay = [] { return std::chrono::milliseconds(0); };
        fServices->ReplyFormSender = &fSender;
        fAccount->SetSMTPHost(QStringLiteral("smtp.example.com"));
        fAccount->SetUsername(QStringLiteral("login@example.com"));
        fAccount->SetFrom(QStringLiteral("anna@example.com"));
        fAccount->SetFromName(QStringLiteral("Anna Beck"));
        fMessage.SetSubject(QStringLiteral("Your boat"));
        fMessage.SetBody(QStringLiteral("Hi, %senderEmailNames% asks: still for sale?"));
    }

    TSendResult Send(const QString& aDestination = kAdLink) {
        return fAccount->SendMessage(fMessage, aDestination, QStringLiteral("Boats"), aDestination,
                                     QStringLiteral("Blue boat"));
    }

    TEmailReplyHistory fHistory;
    std::shared_ptr<TMessagingServices> fServices = std::make_shared<TMessagingServices>();
    std::shared_ptr<TEmailAccount> fAccount = std::make_shared<TEmailAccount>(fServices);
    TScriptedFormSender fSender{*fAccount};
    TEmailMessage fMessage;
};

} // namespace

TEST_F(ReplyFormRoute, SentFormIsRecordedWithTheFixedSubject) {
    fSender.Result = QStringLiteral("success");
    const TLogWatch log;
    ASSERT_EQ(Send(), srOK);
    EXPECT_EQ(fSender.Links, QStringList{kAdLink});
    // The sender's name stays a placeholder in a form: the form has a field of its own for it.
    const QString body = QStringLiteral("Hi, %senderEmailNames% asks: still for sale?\r\n\r\n") + kAdLink;
    EXPECT_EQ(fSender.Data,
              (QStringList{QStringLiteral("name=Anna Beck"), QStringLiteral("email=anna@example.com"),
                           QStringLiteral("message=") + body}));
    EXPECT_TRUE(fSender.SendingWhileQueued);
    EXPECT_FALSE(fAccount->GetSending());
    EXPECT_EQ(fAccount->GetStatus(), asOk);
    EXPECT_EQ(fAccount->GetUsageHistory().GetCount(), 1);
    ASSERT_EQ(fHistory.Count(), 1);
    const auto record = fHistory.History().front();
    EXPECT_EQ(record->GetFrom(), QStringLiteral("anna@example.com"));
    EXPECT_EQ(record->GetDest(), kAdLink);
    EXPECT_EQ(record->GetMsgSubject(), QStringLiteral("Reply Form"));
    EXPECT_EQ(record->GetMsgBody(), body);
    EXPECT_EQ(record->GetCampaignName(), QStringLiteral("Boats"));
    EXPECT_EQ(record->GetAdURL(), kAdLink);
    EXPECT_TRUE(log.Messages(llWarning).isEmpty());
}

TEST_F(ReplyFormRoute, OutcomesOtherThanSentAreSkipsOrLoggedErrors) {
    const QString head =
        QStringLiteral("There was a problem submitting the reply form.\r\n\r\nPost URL: \r\n") + kAdLink +
        QStringLiteral("\r\n\r\nMessage subject: \r\nBlue boat Your boat\r\n\r\nError was: \r\n");
    struct TCase {
        std::optional<QString> Result;
        TSendResult Expected;
        QString Logged; // empty: nothing logged
    };
    const std::vector<TCase> cases = {
        {QStringLiteral("skipped"), srSkipped, QString()},
        {QStringLiteral("error"), srError, head + QStringLiteral("error")},
        // The sender never answers: the wait ends at its limit and the job is given up.
        {std::nullopt, srError, head + QStringLiteral(" Sending timeouted.")},
    };
    fSender.WaitMs = 150;
    for (const TCase& c : cases) {
        fSender.Result = c.Result;
        const TLogWatch log;
        EXPECT_EQ(Send(), c.Expected);
        EXPECT_EQ(log.Messages(llWarning), c.Logged.isEmpty() ? QStringList() : QStringList{c.Logged});
        // The form's errors are not kept as the account's last error.
        EXPECT_TRUE(fAccount->GetExceptionText().isEmpty());
        EXPECT_EQ(fAccount->GetStatus(), c.Expected == srError ? asWarning : asUnknown);
        EXPECT_FALSE(fAccount->GetSending());
    }
    EXPECT_EQ(fHistory.Count(), 0);
    EXPECT_EQ(fAccount->GetUsageHistory().GetCount(), 0);
    ASSERT_EQ(fSender.Jobs.size(), 3u);
    EXPECT_FALSE(fSender.Jobs[1]->GetAbandoned());
    EXPECT_TRUE(fSender.Jobs[2]->GetAbandoned());
}

TEST_F(ReplyFormRoute, FormThatWentOutBeforeTheWaitRanOutIsWaitedForOnce) {
    fSender.WaitMs = 150;
    // Submitted at once, confirmed after the first wait has run out.
    fSender.Work = [](std::shared_ptr<IEntryJob> aJob) {
        ASSERT_TRUE(aJob->BeginIrreversibleStep());
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        TScriptedFormSender::Complete(aJob, QStringLiteral("success"));
    };
    EXPECT_EQ(Send(), srOK);
    fSender.Join();
    EXPECT_FALSE(fSender.Jobs.back()->GetAbandoned());
    EXPECT_EQ(fHistory.Count(), 1);

    // Submitted but never confirmed: both waits run out.
    fSender.Work = [](std::shared_ptr<IEntryJob> aJob) { aJob->BeginIrreversibleStep(); };
    const TLogWatch log;
    EXPECT_EQ(Send(), srError);
    const QStringList logged = log.Messages(llError);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].endsWith(QStringLiteral("Error was: \r\n Sending timeouted.")))
        << logged[0].toStdString();
    EXPECT_EQ(fHistory.Count(), 1);
}

// An evaluation that came out empty (a tag without values, a script that wrote nothing) is not
// posted as an empty answer that would mark the ad replied.
TEST_F(ReplyFormRoute, EvaluatedEmptyBodyIsRefusedBeforeTheForm) {
    fSender.Result = QStringLiteral("success");
    for (const QString& evaluated : {QString(), QStringLiteral(" \r\n\t")}) {
        fMessage.SetBodyEvaled(evaluated);
        EXPECT_EQ(Send(), srError);
        EXPECT_FALSE(fAccount->GetSending());
        EXPECT_EQ(fAccount->GetStatus(), asWarning);
    }
    EXPECT_TRUE(fSender.Links.isEmpty());
    EXPECT_EQ(fHistory.Count(), 0);
    EXPECT_EQ(fAccount->GetUsageHistory().GetCount(), 0);
    auto message =
        std::make_unique<TEmailMessageWithDestination>(fMessage, kAdLink, QString(), QString(), kAdLink);
    EXPECT_EQ(ExceptionMessageOf([&] { TSendEmailJob(*fAccount, std::move(message), *fServices).Send(); }),
              QStringLiteral("The message has no text to send."));
}

TEST_F(ReplyFormRoute, OnlyClassifiedAdsPagesGetTheForm) {
    fSender.Result = QStringLiteral("success");
    // A destination without "@" takes this route even through an SMTP account.
    for (const QString& link : {QStringLiteral("https://evil.example/?www.classifiedads.com"),
                                QStringLiteral("file:///www.classifiedads.com/etc/passwd")}) {
        auto message =
            std::make_unique<TEmailMessageWithDestination>(fMessage, link, QString(), QString(), link);
        EXPECT_EQ(
            ExceptionMessageOf([&] { TSendEmailJob(*fAccount, std::move(message), *fServices).Send(); }),
            QStringLiteral("Unsupported reply destination: ") + link);
    }
    EXPECT_TRUE(fSender.Links.isEmpty());
    EXPECT_FALSE(fAccount->GetSending());

    struct TCase {
        const char* Link;
        bool Accepted;
    };
    for (const TCase& c :
         {TCase{"https://www.classifiedads.com/ad/1.htm", true},
          TCase{"http://WWW.ClassifiedAds.com/ad/1.htm", true},
          TCase{"https://dallas.classifiedads.com/ad/1.htm", true},
          TCase{"https://classifiedads.com/ad/1.htm", true},
          TCase{"https://notclassifiedads.com/ad/1.htm", false},
          TCase{"https://www.classifiedads.com.evil.example/ad", false},
          TCase{"ftp://www.classifiedads.com/ad", false}, TCase{"www.classifiedads.com/ad", false}}) {
        EXPECT_EQ(IsClassifiedAdsLink(QString::fromLatin1(c.Link)), c.Accepted) << c.Link;
    }
    // A site pointed at a local server keeps its port.
    OverrideSiteHosts(ssClassifiedAds, {QStringLiteral("127.0.0.1:8088"), QStringLiteral("127.0.0.1:8088"),
                                        QStringLiteral("127.0.0.1:8088")});
    EXPECT_TRUE(IsClassifiedAdsLink(QStringLiteral("http://127.0.0.1:8088/ads/1.htm")));
    EXPECT_FALSE(IsClassifiedAdsLink(QStringLiteral("http://127.0.0.1:8089/ads/1.htm")));
    ResetSiteHosts();
}
