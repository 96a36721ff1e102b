#include "uChromiumWrapper3.h"

#include "uExceptions.h"
#include "uShutdown.h"
#include "uSynchronizator.h"

#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <atomic>
#include <mutex>

namespace {
// The page property that names the wrapper whose load-end handler is in charge of the page.
const char* const kHandlerProperty = "qvChromiumWrapper3";
std::atomic<quint64> gNextWrapperId{1};
} // namespace

struct TChromiumWrapper3::TState {
    QPointer<QWebEnginePage> Page;
    quint64 Id = 0;
    TLoadEndHandler Handler;
    // UI thread only: set by a Load made while the page was idle, until the page reports that
    // load's start, so no end reported before it is taken for the new load's. A page reports one
    // start and one end per busy spell: a Load made while it is busy takes over the spell, whose
    // end is then the new load's.
    bool AwaitingStart = false;

    // The loading lock of a thread-safe wrapper: taken by Load on the caller's thread (pending until
    // the page starts that load) and given back at the next main-frame load end or at Stop. A
    // pending lock is never given back by the end of the load before it.
    enum class TLoadingLock { Free, Pending, Loading };
    bool ThreadSafe = false;
    std::mutex LoadingMutex;
    TLoadingLock Loading = TLoadingLock::Free;

    bool TryEnterLoading() {
        const std::lock_guard lock(LoadingMutex);
        if (Loading != TLoadingLock::Free) {
            return false;
        }
        Loading = TLoadingLock::Pending;
        return true;
    }
    void EnterLoading() {
        // On the UI thread the wait keeps the page running, so the load it waits for can end.
        WaitOnUiThread([this] { return TryEnterLoading() || IsApplicationTerminating(); });
    }
    void LoadStarting() {
        const std::lock_guard lock(LoadingMutex);
        if (ThreadSafe) {
            Loading = TLoadingLock::Loading;
        }
    }
    void LeaveLoading() {
        const std::lock_guard lock(LoadingMutex);
        if (Loading == TLoadingLock::Loading) {
            Loading = TLoadingLock::Free;
        }
    }
    bool IsInCharge() const { return Page && Page->property(kHandlerProperty).toULongLong() == Id; }
};

TChromiumWrapper3::TChromiumWrapper3(QWebEnginePage* aBrowser, bool aThreadSafe)
    : fState(std::make_shared<TState>()) {
    if (aBrowser == nullptr) {
        throw Exception(QStringLiteral("Unsupported Chromium instance"));
    }
    fState->Page = aBrowser;
    fState->Id = gNextWrapperId++;
    fState->ThreadSafe = aThreadSafe;
    aBrowser->setProperty(kHandlerProperty, QVariant::fromValue(fState->Id));
    const std::weak_ptr<TState> weakState = fState;
    fLoadingChanged = QObject::connect(
        aBrowser, &QWebEnginePage::loadingChanged, aBrowser, [weakState](const QWebEngineLoadingInfo& aInfo) {
            const auto state = weakState.lock();
            if (!state || !state->IsInCharge()) {
                return;
            }
            if (aInfo.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                state->AwaitingStart = false;
                return;
            }
            if (state->AwaitingStart) {
                return;
            }
            state->LeaveLoading();
            // Only Stop (or a newer load) stops a load; its end is nobody's to report.
            if (aInfo.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
                return;
            }
            qint32 status = 0;
            if (aInfo.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                status = aInfo.errorCode();
            } else if (aInfo.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
                status = 200; // a page that came without an HTTP status
            }
            // The page reports its main frame only.
            state->Handler.LoadEnd(status, TBrowserFrame{true, aInfo.url().toString()});
        });
}

TChromiumWrapper3::~TChromiumWrapper3() {
    QObject::disconnect(fLoadingChanged);
}

void TChromiumWrapper3::Post(const QString& aName,
                             std::function<void(TState& aState, QWebEnginePage& aPage)> aCall) {
    const std::weak_ptr<TState> weakState = fState;
    Synch().SynchronizeNonBlockingPushToBack(
        QStringLiteral("TChromiumWrapper3.") + aName,
        [weakState, call = std::move(aCall)](const QString&) {
            const auto state = weakState.lock();
            if (state && state->Page) {
                call(*state, *state->Page);
            }
        },
        QString(), 0);
}

void TChromiumWrapper3::Load(const QString& aURL, TOnLoadEnd aOnLoadEnd, TFrameCondition aIsExpectedFrame) {
    if (fState->ThreadSafe) {
        fState->EnterLoading();
    }
    Post(QStringLiteral("Load"),
         [aURL, onLoadEnd = std::move(aOnLoadEnd),
          condition = std::move(aIsExpectedFrame)](TState& aState, QWebEnginePage& aPage) {
             // Stored where the page reports, so no end of an earlier load can reach them.
             aState.Handler.Arm(onLoadEnd, condition);
             aState.AwaitingStart = !aPage.isLoading();
             aState.LoadStarting();
             aPage.load(QUrl(aURL));
         });
}

void TChromiumWrapper3::Stop() {
    Post(QStringLiteral("Stop"), [](TState& aState, QWebEnginePage& aPage) {
        aState.Handler.Disarm();
        aState.LeaveLoading();
        aPage.triggerAction(QWebEnginePage::Stop);
    });
}

void TChromiumWrapper3::ExecuteJavaScript(const QString& aScript, TScriptResult aOnResult) {
    Post(QStringLiteral("ExecuteJavaScript"),
         [aScript, onResult = std::move(aOnResult)](TState&, QWebEnginePage& aPage) {
             if (onResult) {
                 aPage.runJavaScript(aScript, onResult);
             } else {
                 aPage.runJavaScript(aScript);
             }
         });
}

void TChromiumWrapper3::GetMainFrameSource(TSourceVisitor aVisitor) {
    Post(QStringLiteral("GetMainFrameSource"),
         [visitor = std::move(aVisitor)](TState&, QWebEnginePage& aPage) { aPage.toHtml(visitor); });
}
