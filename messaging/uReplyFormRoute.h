// The route of a reply to an ad that is answered through its site's contact form (a ClassifiedAds
// ad, whose destination is the ad's link): the hidden-browser form sender fills and submits the
// form while the sending thread waits for its result.
#pragma once

#include "uSendResult.h"

#include <QString>
#include <memory>

class IEmailAccount;
class IEntryJob;
class TEmailMessageWithDestination;
struct TMessagingServices;

// The reply-form sender as this route uses it: the process's TClassifiedAdsReplier, or a stand-in
// that tests give the messaging services.
class IReplyFormSender {
public:
    virtual ~IReplyFormSender() = default;
    // Queues aJob: its link is the ad's page and its data holds "name", "email" and "message". The
    // sender completes the job later with the result "success", "skipped" (the page offers no form)
    // or "error". A job its caller abandons (IEntryJob::Abandon) before the form went out is not
    // sent.
    virtual void Reply(const std::shared_ptr<IEntryJob>& aJob) = 0;
    // How long the sending thread waits for one job.
    virtual qint64 CallerWaitMs() const = 0;
};

// Sends the body of aMessage through the contact form of the ad at its destination, in the name
// and address of aAccount. srOK (recorded in the reply history) or srSkipped; a link that is not a
// ClassifiedAds page, a form that was not confirmed and a wait that ran out raise. When the wait
// runs out before the form went out, the job is abandoned, so the form is never sent behind the
// caller's back; when the form already went out, its outcome is waited for once more, so a sent
// reply is never reported as failed (and sent again). Marks the account as sending meanwhile.
TSendResult SendByReplyForm(IEmailAccount& aAccount, std::unique_ptr<TEmailMessageWithDestination> aMessage,
                            const TMessagingServices& aServices);

// Whether aLink is an http or https page of the ClassifiedAds site: on the site's host, its domain
// or a host of its domain.
bool IsClassifiedAdsLink(const QString& aLink);
