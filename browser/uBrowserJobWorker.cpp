#include "uBrowserJobWorker.h"

#include "uClock.h"
#include "uEntry.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uNameValueList.h"
#include "uShutdown.h"
#include "uSiteHosts.h"
#include "uSynchronizator.h"

#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <limits>

// ---- TBrowserWorkerTimings

qint64 TBrowserWorkerTimings::NowMs() const {
    return Clock()->MonotonicMs();
}

int TBrowserWorkerTimings::RandomBelow(qint64 aRange) const {
    if (aRange <= 0) {
        return 0;
    }
    const int range = static_cast<int>(std::min<qint64>(aRange, INT_MAX));
    const int value = Random ? Random(range) : static_cast<int>(QRandomGenerator::global()->bounded(range));
    return std::clamp(value, 0, range - 1);
}

// ---- TSourcePoller

TSourcePoller::TSourcePoller(IEntryJobPtr aJob, std::shared_ptr<IChromiumWrapper> aBrowser,
                             TBrowserWorkerTimings aTimings, std::function<bool()> aOwnsPage,
                             TExamine aExamine)
    : TvThread(QStringLiteral("TSourcePoller"))
    , fJob(std::move(aJob))
    , fBrowser(std::move(aBrowser))
    , fTimings(std::move(aTimings))
    , fOwnsPage(std::move(aOwnsPage))
    , fExamine(std::move(aExamine)) {}

TSourcePoller::~TSourcePoller() {
    EndThread();
}

void TSourcePoller::Execute() {
    const auto inbox = TWorkerInbox::Create();
    const qint64 startedAt = fTimings.NowMs();
    const auto stop = [this] { return Terminated() || IsApplicationTerminating(); };
    const auto examine = [&](const QString& aSource, bool aOwnPageWhenAsked) {
        if (stop()) {
            return;
        }
        // Only this poller's own job is ever looked at; once it is settled there is nothing to do.
        const bool ownPage = aOwnPageWhenAsked && fOwnsPage();
        if (fJob->GetIsComplete() || fExamine(aSource, ownPage, fTimings.NowMs() - startedAt)) {
            Terminate();
        }
    };
    const auto onOwnSource =
        inbox->Bind<const QString&>([&](const QString& aSource) { examine(aSource, true); });
    const auto onOtherSource =
        inbox->Bind<const QString&>([&](const QString& aSource) { examine(aSource, false); });
    while (!stop()) {
        try {
            fBrowser->GetMainFrameSource(fOwnsPage() ? onOwnSource : onOtherSource);
            inbox->RunUntil(
                stop, stop, [this] { return fTimings.NowMs(); }, fTimings.NowMs() + fTimings.PollIntervalMs);
        } catch (...) {
            Logger().Debug(QStringLiteral("TSourcePoller: ") + CurrentExceptionMessage());
            SleepUnlessTerminated(std::chrono::milliseconds(fTimings.PollIntervalMs));
        }
    }
}

// ---- TBrowserJobWorker

TBrowserJobWorker::TBrowserJobWorker(const QString& aClassName, TBrowserWorkerTimings aTimings)
    : TvThread(aClassName)
    , fTimings(std::move(aTimings))
    , fInbox(TWorkerInbox::Create()) {}

TBrowserJobWorker::~TBrowserJobWorker() {
    EndThread();
}

void TBrowserJobWorker::SetBrowser(std::shared_ptr<IChromiumWrapper> aBrowser) {
    const TVLock lock(ThreadCriticalSection());
    if (fBrowser) {
        throw Exception(QStringLiteral("Browser is already set!"));
    }
    fBrowser = std::move(aBrowser);
}

bool TBrowserJobWorker::HasBrowser() const {
    const TVLock lock(ThreadCriticalSection());
    return fBrowser != nullptr;
}

std::shared_ptr<IChromiumWrapper> TBrowserJobWorker::Browser() const {
    const TVLock lock(ThreadCriticalSection());
    return fBrowser;
}

IEntryJobPtr TBrowserJobWorker::GetCurrentJob() const {
    const TVLock lock(ThreadCriticalSection());
    return fCurrentJob;
}

int TBrowserJobWorker::QueueCount() const {
    const TVLock lock(ThreadCriticalSection());
    return static_cast<int>(fJobQueue.size());
}

void TBrowserJobWorker::Enqueue(const IEntryJobPtr& aJob, const QString& aLogName) {
    const TVLock lock(ThreadCriticalSection());
    fJobQueue.push_back(aJob);
    Logger().Debug(aLogName + QStringLiteral(": fJobQueue.Count = ") + QString::number(fJobQueue.size()));
}

bool TBrowserJobWorker::StopRequested() const {
    return Terminated() || IsApplicationTerminating();
}

bool TBrowserJobWorker::Shutdown(std::chrono::milliseconds aWait) {
    Terminate();
    if (!Started()) {
        return true;
    }
    if (!WaitOnUiThread([this] { return Finished(); }, aWait)) {
        Logger().Error(ClassName() + QStringLiteral(" did not end within ") + QString::number(aWait.count()) +
                       QStringLiteral(" ms"));
        return false;
    }
    WaitFor();
    return true;
}

void TBrowserJobWorker::Execute() {
    const auto stop = [this] { return StopRequested(); };
    const auto now = [this] { return fTimings.NowMs(); };
    while (!StopRequested()) {
        IEntryJobPtr job;
        {
            const TVLock lock(ThreadCriticalSection());
            if (fBrowser && !fJobQueue.empty()) {
                job = std::move(fJobQueue.front());
                fJobQueue.pop_front();
            }
        }
        if (!job) {
            // Late callbacks of earlier jobs still come in meanwhile.
            fInbox->RunUntil([] { return false; }, stop, now, now() + fTimings.IdleMs);
            continue;
        }
        // Its caller gave up before the worker came to it: nobody waits for the page any more.
        if (job->GetAbandoned()) {
            Logger().Debug(ClassName() + QStringLiteral(": skipped a job given up by its caller"));
            continue;
        }
        {
            const TVLock lock(ThreadCriticalSection());
            fCurrentJob = job;
        }
        fActiveJob = job;
        try {
            WorkOn(job);
        } catch (...) {
            Logger().Debug(ClassName() + QStringLiteral(": ") + CurrentExceptionMessage());
        }
        fActiveJob.reset();
    }
    StopPollers();
}

void TBrowserJobWorker::StopPollers() {
    for (const auto& poller : fPollers) {
        poller->Terminate();
    }
    fPollers.clear(); // each waits for its thread
}

void TBrowserJobWorker::Navigate(const IEntryJobPtr& aJob, std::function<void(qint32)> aOnLoadEnd) {
    const QString link = aJob->GetEntryLink();
    const QString scheme = QUrl(link).scheme().toLower();
    // Only web pages are opened: a link from a site must not make the browser read local files.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        Logger().Debug(ClassName() + QStringLiteral(": not a web address: ") + link);
        Complete(aJob, QStringLiteral("error"));
        return;
    }
    Browser()->Load(link,
                    OnWorker<qint32, const TBrowserFrame&>([this, aJob, onLoadEnd = std::move(aOnLoadEnd)](
                                                               qint32 aStatus, const TBrowserFrame&) {
                        if (IsActiveJob(aJob)) {
                            onLoadEnd(aStatus);
                        }
                    }),
                    &IsMainFrame);
}

bool TBrowserJobWorker::WaitForJob(const IEntryJobPtr& aJob, qint64 aTimeoutMs,
                                   const std::function<bool()>& aGiveUp) {
    const qint64 deadline = fTimings.NowMs() + std::max<qint64>(aTimeoutMs, 0);
    fInbox->RunUntil([&] { return aJob->GetIsComplete() || (aGiveUp && aGiveUp()); },
                     [this] { return StopRequested(); }, [this] { return fTimings.NowMs(); }, deadline);
    return aJob->GetIsComplete();
}

void TBrowserJobWorker::Pause(qint64 aMs) {
    const qint64 deadline = fTimings.NowMs() + std::max<qint64>(aMs, 0);
    fInbox->RunUntil([] { return false; }, [this] { return StopRequested(); },
                     [this] { return fTimings.NowMs(); }, deadline);
}

void TBrowserJobWorker::StartPoller(const IEntryJobPtr& aJob, TSourcePoller::TExamine aExamine) {
    std::erase_if(fPollers,
                  [](const std::unique_ptr<TSourcePoller>& aPoller) { return aPoller->Finished(); });
    if (StopRequested()) {
        return;
    }
    auto poller = std::make_unique<TSourcePoller>(
        aJob, Browser(), fTimings, [this, aJob] { return GetCurrentJob() == aJob; }, std::move(aExamine));
    poller->Start();
    fPollers.push_back(std::move(poller));
}

QString TBrowserJobWorker::JobReferrer(const QString& aRequestUrl, TSiteSearchEnum aSite,
                                       const QString& aExtension) const {
    const IEntryJobPtr job = GetCurrentJob();
    if (!job || job->GetIsComplete()) {
        return {};
    }
    const auto entry = job->GetEntry();
    if (!entry || entry->GetFromSite() != aSite || entry->GetSearchUrl().isEmpty()) {
        return {};
    }
    if (!aRequestUrl.contains(aExtension, Qt::CaseInsensitive) ||
        !aRequestUrl.contains(SiteDomain(aSite), Qt::CaseInsensitive) ||
        QUrl(aRequestUrl) != QUrl(job->GetEntryLink())) {
        return {};
    }
    return entry->GetSearchUrl();
}

void TBrowserJobWorker::Complete(const IEntryJobPtr& aJob, const QString& aResult) {
    aJob->SetResult(aResult);
    aJob->SetIsComplete(true);
}

QString TBrowserJobWorker::DataValue(const IEntryJobPtr& aJob, const QString& aName) {
    return FindStoredValue(aJob->GetData(), aName).value_or(QString());
}
