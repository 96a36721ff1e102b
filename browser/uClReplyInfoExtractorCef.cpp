#include "uClReplyInfoExtractorCef.h"

#include "uLogger.h"
#include "uSettings.h"
#include "uVHttpClient.h"

namespace {
const QString kClassName = QStringLiteral("TClReplyInfoExtractorCef");
const QString kClickScript = QStringLiteral("document.getElementsByClassName(\"reply_button\")[0].click();");

} // namespace

TBrowserWorkerTimings TClReplyInfoExtractorCef::DefaultTimings() {
    TBrowserWorkerTimings timings;
    timings.PollLimitMs = 20000;
    timings.JobWaitMs = 50000;
    timings.CallerWaitMs = 30000;
    return timings;
}

TClReplyInfoExtractorCef::TClReplyInfoExtractorCef(TPrivate, TBrowserWorkerTimings aTimings)
    : TSingletonBrowserWorker(kClassName, std::move(aTimings)) {}

TClReplyInfoExtractorCef::~TClReplyInfoExtractorCef() {
    EndThread();
}

void TClReplyInfoExtractorCef::SetSettings(const TSettings* aSettings) {
    const TVLock lock(ThreadCriticalSection());
    fSettings = aSettings;
}

int TClReplyInfoExtractorCef::ContactInfoExtractionSeconds() const {
    const TSettings* settings = nullptr;
    {
        const TVLock lock(ThreadCriticalSection());
        settings = fSettings;
    }
    // Read outside the thread's lock: the settings take their own.
    const int seconds = settings ? settings->ContactInfoExtractionSeconds()
                                 : SettingsKeyDef(TSettingsKey::ContactInfoExtractionSeconds).Default.toInt();
    return std::max(seconds, 0);
}

void TClReplyInfoExtractorCef::ExtractInfo(const IEntryJobPtr& aJob) {
    Enqueue(aJob, kClassName + QStringLiteral(".ExtractInfo"));
}

QString TClReplyInfoExtractorCef::GetReferrerFor(const QString& aRequestUrl) const {
    return JobReferrer(aRequestUrl, ssCraigslist, QStringLiteral(".html"));
}

qint64 TClReplyInfoExtractorCef::WaitBudgetMs(int aSeconds, qint64 aJobWaitMs,
                                              const TBrowserWorkerTimings& aTimings) {
    const qint64 unit = qint64(std::max(aSeconds, 0)) * 1000;
    qint64 budget = unit + aTimings.RandomBelow(1000) + 100;
    budget += aTimings.RandomBelow(unit);
    return budget + aJobWaitMs;
}

qint64 TClReplyInfoExtractorCef::PauseMs(int aSeconds, const TBrowserWorkerTimings& aTimings) {
    return aTimings.RandomBelow(qint64(std::max(aSeconds, 0)) * 1000) + 100;
}

std::optional<TReplyInfoVerdict> TClReplyInfoExtractorCef::ClassifyReplyPage(const QString& aSource) {
    if (aSource.contains(QStringLiteral("automatically blocked"))) {
        return TReplyInfoVerdict{QStringLiteral("blocked"),
                                 QStringLiteral("ClickEntryReplyButton: IP blocked")};
    }
    if (aSource.contains(QStringLiteral("g-recaptcha"))) {
        return TReplyInfoVerdict{QStringLiteral("captcha"),
                                 QStringLiteral("ClickEntryReplyButton: recaptcha detected")};
    }
    if (aSource.contains(QStringLiteral(">reply below<"))) {
        return TReplyInfoVerdict{
            QString(), QStringLiteral("ClickEntryReplyButton: No reply info (reply below) for this post")};
    }
    if (!aSource.contains(QStringLiteral("reply_button"))) {
        return TReplyInfoVerdict{QString(),
                                 QStringLiteral("ClickEntryReplyButton: No reply button for this post")};
    }
    if (aSource.contains(QStringLiteral("reply_options"))) {
        return TReplyInfoVerdict{aSource, QString()};
    }
    return std::nullopt;
}

std::optional<TReplyInfoVerdict> TClReplyInfoExtractorCef::LoadFailure(qint32 aHttpStatusCode) {
    // The browser's own page for a site it could not reach, and a site's error page, have no reply
    // button either: they must not pass for an ad that offers none.
    if (IsPageGoneStatus(aHttpStatusCode)) {
        return TReplyInfoVerdict{
            kContactPageGone,
            QStringLiteral("ClickEntryReplyButton: the post is gone (HTTP %1)").arg(aHttpStatusCode)};
    }
    if (aHttpStatusCode < 200 || aHttpStatusCode >= 400) {
        return TReplyInfoVerdict{
            QStringLiteral("error"),
            aHttpStatusCode == 0 ? QStringLiteral("ClickEntryReplyButton: the post's page did not load")
                                 : QStringLiteral("ClickEntryReplyButton: the post's page answered HTTP %1")
                                       .arg(aHttpStatusCode)};
    }
    return std::nullopt;
}

void TClReplyInfoExtractorCef::WorkOn(const IEntryJobPtr& aJob) {
    const int seconds = ContactInfoExtractionSeconds();
    const qint64 wait = WaitBudgetMs(seconds, Timings().JobWaitMs, Timings());
    Navigate(aJob, [this, aJob](qint32 aHttpStatusCode) {
        Logger().Debug(kClassName + QStringLiteral(".NavigateEntryUrl.LoadEnd"));
        if (const auto failure = LoadFailure(aHttpStatusCode)) {
            Logger().Debug(failure->LogLine);
            Complete(aJob, failure->Result);
            return;
        }
        ClickEntryReplyButton(aJob);
    });
    // A caller that stopped waiting (its time ran out, or its work was cancelled) wants the page no
    // more: it is stopped at once, so the next job does not wait behind it.
    if (!WaitForJob(aJob, wait, [&aJob] { return aJob->GetAbandoned(); })) {
        Browser()->Stop();
    }
    Pause(PauseMs(seconds, Timings()));
}

void TClReplyInfoExtractorCef::ClickEntryReplyButton(const IEntryJobPtr& aJob) {
    Browser()->ExecuteJavaScript(kClickScript);
    const qint64 limit = Timings().PollLimitMs;
    StartPoller(aJob, [aJob, limit](const QString& aSource, bool aOwnPage, qint64 aElapsedMs) {
        const auto verdict = aOwnPage ? ClassifyReplyPage(aSource) : std::nullopt;
        if (verdict) {
            if (!verdict->LogLine.isEmpty()) {
                Logger().Debug(verdict->LogLine);
            }
            Complete(aJob, verdict->Result);
            return true;
        }
        if (aElapsedMs > limit) {
            Complete(aJob, QStringLiteral("error"));
            return true;
        }
        return false;
    });
}

void InstallContactExtractor() {
    SetContactExtractorSource(
        []() -> std::shared_ptr<IContactExtractor> { return TClReplyInfoExtractorCef::GetInstance(); });
}
