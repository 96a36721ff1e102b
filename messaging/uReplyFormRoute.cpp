/*
 * Sends a message by filling an ad site's reply form. The account's name and address and the body
 * become form fields of an entry job, which is handed to a reply-form sender while the caller
 * waits for the job's result. Only http or https links on the site's host or domain are accepted.
 * The sender is the one in the services when set; otherwise it is a static wrapper around the
 * process's replier.
 */
#include "uReplyFormRoute.h"

#include "uClassifiedAdsReplier.h"
#include "uClock.h"
#include "uEmailAccount.h"
#include "uEmailReplyHistory.h"
#include "uEntryJob.h"
#include "uLogger.h"
#include "uSendEmailJob.h"
#include "uSiteHosts.h"

#include <QUrl>

namespace {
const QString kSuccess = QStringLiteral("success");
const QString kSkipped = QStringLiteral("skipped");

// The process's reply-form sender.
class TClassifiedAdsFormSender : public IReplyFormSender {
public:
    void Reply(const std::shared_ptr<IEntryJob>& aJob) override {
        TClassifiedAdsReplier::GetInstance()->Reply(aJob);
    }
    qint64 CallerWaitMs() const override {
        return TClassifiedAdsReplier::GetInstance()->Timings().CallerWaitMs;
    }
};

// aHost (with aPort when the link has one) is aSiteHost or a host of it; a site host given with a
// port matches only that port.
bool OnSiteHost(const QString& aHost, int aPort, const QString& aSiteHost) {
    if (aSiteHost.isEmpty()) {
        return false;
    }
    const QString host = aSiteHost.contains(QLatin1Char(':')) && aPort >= 0
                             ? aHost + QLatin1Char(':') + QString::number(aPort)
                             : aHost;
    // Requiring the dot keeps "badads.example" from passing for "ads.example".
    return host.compare(aSiteHost, Qt::CaseInsensitive) == 0 ||
           host.endsWith(QLatin1Char('.') + aSiteHost, Qt::CaseInsensitive);
}
} // namespace

bool IsClassifiedAdsLink(const QString& aLink) {
    const QUrl url(aLink, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // StrictMode rejects malformed links. Schemes other than http and https, such as mailto or
    // file, are refused.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return false;
    }
    const TSiteHosts hosts = SiteHosts(ssClassifiedAds);
    return OnSiteHost(url.host(), url.port(), hosts.Host) || OnSiteHost(url.host(), url.port(), hosts.Domain);
}

TSendResult SendByReplyForm(IEmailAccount& aAccount, std::unique_ptr<TEmailMessageWithDestination> aMessage,
                            const TMessagingServices& aServices) {
    const TSendingMark sending(aAccount);
    const QString destination = aMessage->Destination();
    const QString body = aMessage->GetBodyToSend();
    RequireTextToSend(body);
    const QString from = aAccount.GetFrom();
    auto job = std::make_shared<TEntryJob>(destination);
    job->GetData() << QStringLiteral("name=") + aAccount.GetFromName() << QStringLiteral("email=") + from
                   << QStringLiteral("message=") + body;
    // Only the site's own pages get the user's name and address: an ad's link comes from the
    // site's feed and could point anywhere.
    if (!IsClassifiedAdsLink(destination)) {
        throw Exception(QStringLiteral("Unsupported reply destination: ") + destination);
    }
    // A function-local static, made once and shared by every call that has no sender in the
    // services.
    static TClassifiedAdsFormSender processSender;
    IReplyFormSender& sender =
        aServices.ReplyFormSender != nullptr ? *aServices.ReplyFormSender : processSender;
    sender.Reply(job);
    const qint64 wait = sender.CallerWaitMs();
    // Waits once first. If the job is still running and cannot be abandoned, the form has already
    // gone out, so a second wait of the same length gives the sender time to settle it. An
    // abandoned job stays uncompleted.
    bool completed = job->WaitToComplete(wait);
    if (!completed && !job->Abandon()) {
        // The form went out while we waited; the sender settles the job within its own limit.
        completed = job->WaitToComplete(wait);
    }
    const QString result = job->GetResult();
    if (completed && result == kSuccess) {
        if (aServices.ReplyHistory != nullptr) {
            aServices.ReplyHistory->Add(Clock()->Now(), from, destination, QStringLiteral("Reply Form"), body,
                                        aMessage->CampaignName(), aMessage->AdURL());
        }
        return srOK;
    }
    // A skipped result returns srSkipped whether or not the job completed, and it is neither
    // recorded nor raised.
    if (result == kSkipped) {
        return srSkipped;
    }
    QString error = QStringLiteral("There was a problem submitting the reply form.\r\n\r\nPost URL: \r\n") +
                    destination + QStringLiteral("\r\n\r\nMessage subject: \r\n") + aMessage->GetSubject() +
                    QStringLiteral("\r\n\r\nError was: \r\n") + result;
    // The timeout note is added only when the job never completed, even after the second wait.
    if (!completed) {
        error += QStringLiteral(" Sending timeouted.");
    }
    Logger().Error(error);
    throw Exception(error);
}
