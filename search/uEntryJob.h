// A unit of work handed to a hidden-browser worker (read an ad's reply contact, fill a site's
// contact form) and waited for by the thread that queued it.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class IEntry;

class IEntryJob {
public:
    virtual ~IEntryJob() = default;
    virtual std::shared_ptr<IEntry> GetEntry() const = 0;
    virtual QString GetEntryLink() const = 0;
    // Input values for the worker (name=value lines), filled before the job is handed over.
    virtual QStringList& GetData() = 0;
    virtual bool GetIsComplete() const = 0;
    virtual QString GetResult() const = 0;
    virtual void SetIsComplete(bool aIsComplete) = 0;
    virtual void SetResult(const QString& aResult) = 0;
    // Waits until the job is complete (true) or more than aTimeoutMs have passed since the call
    // began (false); 0 waits without limit. Shut-down and the stop scope of the waiting thread
    // (TDownloadStopScope) also end the wait, answering whether the job completed by then.
    virtual bool WaitToComplete(qint64 aTimeoutMs) = 0;

    // A caller whose wait ran out gives the job up, so a worker does not start it or carry out its
    // step that cannot be taken back (sending a form). Abandon answers false when the worker has
    // already begun that step: the outcome then still comes. BeginIrreversibleStep answers false
    // for a job given up; the two never both succeed.
    virtual bool Abandon() = 0;
    virtual bool GetAbandoned() const = 0;
    virtual bool BeginIrreversibleStep() = 0;
};

using IEntryJobPtr = std::shared_ptr<IEntryJob>;

// Shared between the queuing thread and the worker: the worker writes the result and then marks
// the job complete; the waiting thread reads the mark and then the result.
class TEntryJob : public IEntryJob {
public:
    // A job on a page with no entry (the reply-form route; the worker gets "name", "email" and
    // "message" in Data).
    explicit TEntryJob(const QString& aLink);
    // A job on an entry's page (its contact download): aEntryLink is the entry's link.
    TEntryJob(std::shared_ptr<IEntry> aEntry, const QString& aEntryLink);

    std::shared_ptr<IEntry> GetEntry() const override { return fEntry; }
    QString GetEntryLink() const override { return fEntryLink; }
    QStringList& GetData() override { return fData; }
    bool GetIsComplete() const override { return fIsComplete.load(std::memory_order_acquire); }
    QString GetResult() const override;
    void SetIsComplete(bool aIsComplete) override {
        fIsComplete.store(aIsComplete, std::memory_order_release);
    }
    void SetResult(const QString& aResult) override;
    bool WaitToComplete(qint64 aTimeoutMs) override;
    bool Abandon() override;
    bool GetAbandoned() const override { return fState.load(std::memory_order_acquire) == sAbandoned; }
    bool BeginIrreversibleStep() override;

    // The interval at which a wait looks at the job.
    static constexpr qint64 kPollIntervalMs = 50;

private:
    enum : int { sOpen, sAbandoned, sCommitted };

    std::shared_ptr<IEntry> fEntry;
    QString fEntryLink;
    QStringList fData;
    std::atomic<bool> fIsComplete{false};
    std::atomic<int> fState{sOpen};
    mutable std::mutex fResultMutex;
    QString fResult;
};

// The result of a contact job whose ad page the site says is not there (404, 410): the ad was
// deleted, so it has no contact to read, now or later.
inline const QString kContactPageGone = QStringLiteral("gone");

// What reads an ad's reply contact in a hidden browser: it queues the job, and the caller waits up
// to CallerWaitMs for it. The browser side installs the program's one.
class IContactExtractor {
public:
    virtual ~IContactExtractor() = default;
    virtual void ExtractInfo(const IEntryJobPtr& aJob) = 0;
    virtual qint64 CallerWaitMs() const = 0;
};

using TContactExtractorSource = std::function<std::shared_ptr<IContactExtractor>()>;
// Installs where entries find the contact extractor; an empty source uninstalls it.
void SetContactExtractorSource(TContactExtractorSource aSource);
// The installed contact extractor; raises when there is none.
std::shared_ptr<IContactExtractor> GetContactExtractor();
