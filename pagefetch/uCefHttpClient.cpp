#include "uCefHttpClient.h"

#include "uLogger.h"
#include "uRedact.h"
#include "uShutdown.h"
#include "uTextUtils.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>
#include <limits>

namespace {
const QString kAboutBlank = QStringLiteral("about:blank");
// While the main thread waits for the browser it sleeps until the browser's next event; this timer
// wakes it when none comes, so the caller's active function is still asked.
constexpr int kWakeUpMs = 10;

bool IsOnMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

TCefHttpClient::TCefHttpClient(QWebEnginePage* aBrowser, quint32 aReadTimeout, bool aStoreCookies)
    : fBrowser(aBrowser)
    , fCriticalSection(QStringLiteral("TCefHttpClient critical section"))
    , fStoreCookies(aStoreCookies)
    , fReadTimeout(aReadTimeout) {
    connect(fBrowser, &QWebEnginePage::loadingChanged, this, &TCefHttpClient::OnLoadingChanged);
}

TCefHttpClient::~TCefHttpClient() = default;

qint32 TCefHttpClient::SleepTimeout() const {
    const TVLock lock(fCriticalSection);
    return fSleepTimeout;
}

void TCefHttpClient::SetSleepTimeout(qint32 aSleepTimeout) {
    const TVLock lock(fCriticalSection);
    fSleepTimeout = aSleepTimeout;
}

void TCefHttpClient::PumpMessages() {
    if (IsOnMainThread()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    } else {
        QThread::msleep(10);
    }
}

void TCefHttpClient::WaitForBrowserEvents() {
    if (IsOnMainThread()) {
        // A load is a long chain of small steps the browser posts to this thread one after another:
        // each runs as soon as it is posted, rather than after a nap per step.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
        QThread::msleep(10);
    }
}

void TCefHttpClient::Get(const QString& aURL, QString& aStr, const TOnProgressEvent&,
                         const TActiveFunction& aActiveFunction) {
    const auto isActive = [&aActiveFunction] { return !aActiveFunction || aActiveFunction(); };
    while (!fCriticalSection.TryAcquire()) {
        if (aActiveFunction && !aActiveFunction()) {
            return;
        }
        PumpMessages();
        QThread::msleep(20);
    }
    std::unique_lock lock(fCriticalSection, std::adopt_lock);
    if (!isActive()) {
        return;
    }

    fPacer.Pace(fSleepTimeout);
    fIsError = false;

    // Cookies come only from loads: a profile kept in memory that has loaded nothing yet holds none,
    // and deleting them would only be one more call into the browser before the first request.
    if (!fStoreCookies && (fLoadSerial > 0 || !fBrowser->profile()->isOffTheRecord())) {
        fBrowser->profile()->cookieStore()->deleteAllCookies();
    }

    // A load that went wrong must never quote the page of an earlier one.
    fResult.clear();
    fLoadErrorText.clear();
    fLoadingStarted = false;
    fLoading = false;
    ++fLoadSerial;
    if (OnBeforeLoad) {
        OnBeforeLoad();
    }
    const QUrl url(aURL);
    bool timedOut = false;
    bool refused = false;
    const qint64 startedAt = MonotonicMs();
    const auto overTime = [&] { return MonotonicMs() - startedAt > qint64(fReadTimeout); };
    const auto stopLoad = [this] { fBrowser->triggerAction(QWebEnginePage::Stop); };

    QTimer wakeUp;
    if (IsOnMainThread()) {
        // Without the caller's function to ask, only the time-out needs the thread awake: one wake-up
        // just past it, not one every few milliseconds of the load.
        wakeUp.setTimerType(Qt::PreciseTimer);
        wakeUp.start(aActiveFunction
                         ? kWakeUpMs
                         : int(std::min<quint32>(fReadTimeout, std::numeric_limits<int>::max() - 1) + 1));
    }
    // Only web pages are loaded: a file or script URL must not turn the helper into a local file reader.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        refused = true;
        fIsError = true;
        fLoadErrorText = QStringLiteral("Only http and https addresses are loaded");
    } else {
        fBrowser->load(url);
        // A page without a view counts as a hidden tab, whose timers the browser slows down. Shown
        // once its first load is under way (shown earlier, it falls back to hidden), the page counts
        // as visible while its scripts run.
        if (!fBrowser->isVisible()) {
            fBrowser->setVisible(true);
        }
    }

    bool stopped = false;
    if (!refused) {
        while (!fLoadingStarted && isActive()) {
            if (overTime()) {
                fIsError = true;
                timedOut = true;
                stopLoad();
                break;
            }
            WaitForBrowserEvents();
        }
    }
    if (!refused && !timedOut) {
        while (fLoading) {
            if (!isActive() && !stopped) {
                stopLoad();
                stopped = true;
            }
            if (overTime()) {
                fIsError = true;
                timedOut = true;
                stopLoad();
                break;
            }
            WaitForBrowserEvents();
        }
    }
    ++fLoadSerial; // a late answer of this load is dropped

    if (!isActive()) {
        return;
    }
    if (fIsError) {
        QString message;
        if (timedOut) {
            message = QStringLiteral("Loading URL took too long: ") + aURL;
        } else {
            // Without an HTTP answer the browser's own error text says more than its empty page.
            const QString returned =
                fLoadErrorText.isEmpty() ? UnEscapeHTML(ExtractDataTags(fResult)) : fLoadErrorText;
            message = QStringLiteral("Could not GET URL: ") + aURL +
                      QStringLiteral("\r\n\r\nError returned: ") + returned;
        }
        Logger().Debug(RedactSecrets(message));
        throw TUrlGetException(message);
    }
    aStr = fResult;
}

void TCefHttpClient::OnLoadingChanged(const QWebEngineLoadingInfo& aInfo) {
    // The page only reports its main frame, and its start page "about:blank" is no answer.
    if (aInfo.url().toString() == kAboutBlank) {
        return;
    }
    if (aInfo.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        fLoadingStarted = true;
        fLoading = true;
        return;
    }
    int status = 0;
    if (aInfo.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        status = aInfo.errorCode();
    } else if (aInfo.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        status = 200; // a loaded page that came without an HTTP status
    }
    const QString errorText = status == 0 ? aInfo.errorString() : QString();
    const quint64 serial = fLoadSerial;
    const QPointer<TCefHttpClient> self(this);
    fBrowser->toHtml([self, serial, status, errorText](const QString& aSource) {
        if (!self || self->fLoadSerial != serial) {
            return;
        }
        self->fResult = aSource;
        self->fIsError = status == 0 || status >= 400;
        self->fLoadErrorText = errorText;
        self->fLoading = false;
    });
}
