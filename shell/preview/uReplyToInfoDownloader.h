// Reads a Craigslist ad's contact details (behind the site's reply button) on a thread of its own,
// so the preview never waits for them. Only one request is ever pending: a newer one replaces it,
// so rapid selection changes fetch only the last ad.
#pragma once

#include "uEntry.h"
#include "uThreads.h"

#include <functional>

class TReplyToInfoDownloader : public TvThread {
public:
    // Reads the details into the entry (its contact, phone, odometer and ZIP code).
    using TReader = std::function<void(IEntry& aEntry)>;
    static constexpr std::chrono::milliseconds kPollInterval{300};

    // Created suspended; aReader empty: the real reading.
    explicit TReplyToInfoDownloader(TReader aReader = {});
    ~TReplyToInfoDownloader() override;

    // Replaces the pending request; aOnFinished runs on this thread once the details are in.
    void DownloadAsync(const IEntryPtr& aEntry, std::function<void()> aOnFinished);
    // The real reading: contact and phone from the reply panel, then odometer and ZIP code.
    static void ReadContactDetails(IEntry& aEntry);

protected:
    void Execute() override;

private:
    TReader fReader;
    IEntryPtr fEntry;                  // under ThreadCriticalSection
    std::function<void()> fOnFinished; // under ThreadCriticalSection
};
