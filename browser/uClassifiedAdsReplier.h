// The reply-form sender: ClassifiedAds ads are answered through the site's contact form, so a
// worker opens each queued ad in a hidden browser, fills the form's name, e-mail and message,
// submits it and reads the page until the site confirms. One per process.
#pragma once

#include "uBrowserJobWorker.h"

class TClassifiedAdsReplier : public TSingletonBrowserWorker<TClassifiedAdsReplier> {
public:
    // GetInstance creates and starts the process's sender with an empty queue and no browser.
    static TBrowserWorkerTimings DefaultTimings();
    TClassifiedAdsReplier(TPrivate, TBrowserWorkerTimings aTimings);
    ~TClassifiedAdsReplier() override;

    // Queues aJob: its entry link is the ad's page, its data holds "name", "email" and "message".
    // A caller whose wait runs out abandons the job (IEntryJob::Abandon); the form is then not sent.
    void Reply(const IEntryJobPtr& aJob);

    // The ClassifiedAds ad page of the current job gets the entry's search address.
    QString GetReferrerFor(const QString& aRequestUrl) const override;

    // One script that puts the three values into the form's fields, each as a JSON string literal,
    // and answers true only when all three fields were there to take them.
    static QString FormFillScript(const QString& aName, const QString& aEmail, const QString& aMessage);

protected:
    void WorkOn(const IEntryJobPtr& aJob) override;

private:
    void FillAndSubmitForm(const IEntryJobPtr& aJob);
    void FormFilled(const IEntryJobPtr& aJob, const QVariant& aAllFieldsSet);
};
