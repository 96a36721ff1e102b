// The contact extractor: a Craigslist ad shows its reply contact only after its reply button ran
// the site's scripts, so a worker loads each queued ad in a hidden browser, clicks the button and
// reads the page until the reply options show or the site blocks the attempt. One per process.
#pragma once

#include "uBrowserJobWorker.h"

#include <optional>

class TSettings;

// What a reply page's source says, when it says anything yet.
struct TReplyInfoVerdict {
    QString Result;
    QString LogLine; // logged at debug level; empty for none
};

class TClReplyInfoExtractorCef : public TSingletonBrowserWorker<TClReplyInfoExtractorCef>,
                                 public IContactExtractor {
public:
    // GetInstance creates and starts the process's extractor with an empty queue and no browser.
    static TBrowserWorkerTimings DefaultTimings();
    TClReplyInfoExtractorCef(TPrivate, TBrowserWorkerTimings aTimings);
    ~TClReplyInfoExtractorCef() override;

    // The settings that pace the jobs (ContactInfoExtractionSeconds, read for every job); without
    // them the setting's default. They must outlive the worker's thread (see FreeInstance).
    void SetSettings(const TSettings* aSettings);

    // Queues aJob (its entry link is the ad's page).
    void ExtractInfo(const IEntryJobPtr& aJob) override;
    qint64 CallerWaitMs() const override { return Timings().CallerWaitMs; }

    // The Craigslist ad page of the current job gets the entry's search address.
    QString GetReferrerFor(const QString& aRequestUrl) const override;

    // The worker's wait for one job: the pacing budget from aSeconds plus aJobWaitMs.
    static qint64 WaitBudgetMs(int aSeconds, qint64 aJobWaitMs, const TBrowserWorkerTimings& aTimings);
    // The pause after a job.
    static qint64 PauseMs(int aSeconds, const TBrowserWorkerTimings& aTimings);
    // The source markers, in order; nothing while the page has not decided yet.
    static std::optional<TReplyInfoVerdict> ClassifyReplyPage(const QString& aSource);
    // The result of an ad page whose load ended with aHttpStatusCode (0: it did not load), when the
    // load already decides it: the post is gone (404, 410: kContactPageGone), or "error" for any
    // other failure; nothing for a page that loaded.
    static std::optional<TReplyInfoVerdict> LoadFailure(qint32 aHttpStatusCode);

protected:
    void WorkOn(const IEntryJobPtr& aJob) override;

private:
    int ContactInfoExtractionSeconds() const;
    void ClickEntryReplyButton(const IEntryJobPtr& aJob);

    const TSettings* fSettings = nullptr; // under the thread's lock
};

// Makes this process's extractor the one that entries read reply contacts with.
void InstallContactExtractor();
