#include "fUpdate.h"

#include "uExceptions.h"
#include "uInstallerLauncher.h"
#include "uLogger.h"
#include "uSynchronizator.h"
#include "uThreads.h"
#include "uUiHooks.h"
#include "uUpdateVerifier.h"
#include "uVHttpClient.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace {
// A line ending in a blank continues on the next; the memo wraps the text to its width.
const QString kMemoText =
    QStringLiteral("When download completes the installation wizard will guide you through "
                   "the rest of the process.\n"
                   "\n"
                   "If for some reason the download doesn't complete - please download the "
                   "new version manually from %s");
} // namespace

// Downloads the installer into its file, then its signature into memory; reports through the
// UI-thread queue. The window owns it and waits for it, so the queued calls guard against a window
// that has gone only through QPointer.
class TDownloadThread : public TvThread {
public:
    TDownloadThread(TformUpdate& aForm, std::shared_ptr<IVHTTPCLient> aClient, QString aUrl, QString aTarget)
        : TvThread(QStringLiteral("TDownloadThread"))
        , fForm(&aForm)
        , fHttpClient(std::move(aClient))
        , fURL(std::move(aUrl))
        , fTargetFile(std::move(aTarget)) {}
    ~TDownloadThread() override { EndThread(); }

protected:
    void Execute() override {
        QPointer<TformUpdate> form = fForm;
        try {
            QFile::remove(fTargetFile);
            QFile file(fTargetFile);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                throw Exception(
                    QStringLiteral("Cannot create \"%1\": %2").arg(fTargetFile, file.errorString()));
            }
            int lastPercent = -1;
            // A download that breaks off leaves what arrived in the file, for the user to see.
            fHttpClient->Download(
                fURL, file,
                [form, &lastPercent](IVHTTPCLient*, double aProgress) {
                    // One queued report per whole percent: the bar looks the same, and the end step
                    // does not wait behind thousands of calls.
                    const int percent = static_cast<int>(std::nearbyint(aProgress * 100));
                    if (percent == lastPercent) {
                        return;
                    }
                    lastPercent = percent;
                    Synch().SynchronizeNonBlockingPushToBack(
                        QStringLiteral("formUpdate.pbProgress"),
                        [form, aProgress](const QString&) {
                            if (form) {
                                form->SetProgress(aProgress);
                            }
                        },
                        QString(), 0);
                },
                [this] { return !Terminated(); });
            file.close();
            // The signature beside it; missing or unreadable means "not verified", decided later.
            QByteArray signature;
            try {
                QBuffer buffer(&signature);
                buffer.open(QIODevice::WriteOnly);
                fHttpClient->Get(fURL + TformUpdate::kSignatureSuffix, buffer, nullptr,
                                 [this] { return !Terminated(); });
            } catch (...) {
                Logger().Warning(QStringLiteral("The update's signature could not be fetched: ") +
                                 CurrentExceptionMessage());
                signature.clear();
            }
            Synch().SynchronizeNonBlockingPushToBack(
                QStringLiteral("TFormUpdate:TDownloadThread.Execute:formUpdate.FinishedDownloading"),
                [form, signature](const QString&) {
                    if (form) {
                        form->FinishedDownloading(signature);
                    }
                },
                QString(), 0);
        } catch (...) {
            const QString message = CurrentExceptionMessage();
            Synch().SynchronizeNonBlockingPushToBack(
                QStringLiteral("TFormUpdate:TDownloadThread.Execute:formUpdate.DownloadError"),
                [form, message](const QString&) {
                    if (form) {
                        form->DownloadError(message);
                    }
                },
                QString(), 0);
        }
    }

private:
    QPointer<TformUpdate> fForm;
    std::shared_ptr<IVHTTPCLient> fHttpClient;
    QString fURL;
    QString fTargetFile;
};

TformUpdate::TformUpdate(IInstallerLauncher& aLauncher, const QString& aPublicKeyBase64,
                         const QString& aManualDownloadUrl, QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::FramelessWindowHint)
    , fLauncher(aLauncher)
    , fPublicKey(aPublicKeyBase64)
    , fManualDownloadUrl(aManualDownloadUrl) {
    setObjectName(QStringLiteral("formUpdate"));
    setWindowTitle(QStringLiteral("Update"));
    setModal(true);
    setFixedSize(461, 173);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlMain"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    panel->setPalette(white);
    outer->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    auto* titleRow = new QHBoxLayout;
    auto* picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("imgDownload"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_ArrowDown).pixmap(32, 32));
    titleRow->addWidget(picture);
    lblTitle = new QLabel(QStringLiteral("Downloading the latest version..."), panel);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    titleRow->addWidget(lblTitle, 1);
    layout->addLayout(titleRow);
    pbProgress = new QProgressBar(panel);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setRange(0, 100);
    layout->addWidget(pbProgress);
    memoInfo = new QPlainTextEdit(panel);
    memoInfo->setObjectName(QStringLiteral("memoInfo"));
    memoInfo->setReadOnly(true);
    memoInfo->setFrameStyle(QFrame::NoFrame);
    memoInfo->setPalette(white);
    memoInfo->setPlainText(kMemoText);
    layout->addWidget(memoInfo, 1);
}

TformUpdate::~TformUpdate() = default;

bool TformUpdate::Execute(std::shared_ptr<IVHTTPCLient> aHttpClient, const QString& aUrl,
                          const QString& aTargetFile, bool aCloseAppOnFinish) {
    fHttpClient = std::move(aHttpClient);
    fUrl = aUrl;
    fTargetFile = aTargetFile;
    fCloseAppOnFinish = aCloseAppOnFinish;
    fStarted = false;
    memoInfo->setPlainText(QString(kMemoText).replace(QStringLiteral("%s"), fUrl));
    exec();
    if (FDownloadThread) {
        FDownloadThread->WaitFor();
        FDownloadThread.reset();
    }
    return fStarted;
}

void TformUpdate::showEvent(QShowEvent* aEvent) {
    QDialog::showEvent(aEvent);
    if (FDownloadThread) {
        return;
    }
    pbProgress->setValue(0);
    FClosing = false;
    FDownloadThread = std::make_unique<TDownloadThread>(*this, fHttpClient, fUrl, fTargetFile);
    FDownloadThread->Start();
}

void TformUpdate::reject() {
    if (isVisible() && !FClosing) {
        return; // Escape while downloading
    }
    QDialog::reject();
}

void TformUpdate::closeEvent(QCloseEvent* aEvent) {
    if (isVisible() && !FClosing) {
        aEvent->ignore();
        return;
    }
    QDialog::closeEvent(aEvent);
}

void TformUpdate::SetProgress(double aFraction) {
    pbProgress->setValue(static_cast<int>(std::nearbyint(pbProgress->maximum() * aFraction)));
}

void TformUpdate::FinishedDownloading(const QByteArray& aSignature) {
    FClosing = true;
    if (OnDownloadFinished) {
        OnDownloadFinished();
    }
    QString why;
    if (!TUpdateVerifier(fPublicKey).VerifyFile(fTargetFile, aSignature, why)) {
        // Never start what does not verify; the program keeps running.
        Logger().Warning(QStringLiteral("The downloaded update was not started: ") + why);
        UiHooks().ShowError(QStringLiteral("The downloaded installer could not be verified and was not "
                                           "started.\r\n") +
                            why + QStringLiteral("\r\nPlease download the latest version directly from ") +
                            fManualDownloadUrl);
        done(QDialog::Rejected);
        return;
    }
    fStarted = fLauncher.Launch(fTargetFile);
    if (!fStarted) {
        // The program goes on, still holding its single-copy locks.
        const QString message = QStringLiteral("The installer could not be started: ") + fTargetFile;
        Logger().Warning(message);
        UiHooks().ShowError(message);
        done(QDialog::Rejected);
        return;
    }
    // The locks go only once the installer has started and only when the program leaves: a start
    // that fails then has nothing to take back, and taking them back could fail for good (another
    // copy may have started on the data folder meanwhile). The installer, started on its own, does
    // not wait for them.
    if (fCloseAppOnFinish && OnReleaseInstanceLocks) {
        OnReleaseInstanceLocks();
    }
    QCoreApplication::processEvents();
    done(QDialog::Accepted);
    if (fCloseAppOnFinish && OnExitProgram) {
        OnExitProgram();
    }
}

void TformUpdate::DownloadError(const QString& aMessage) {
    FClosing = true;
    Logger().Warning(QStringLiteral("The update download failed: ") + aMessage);
    UiHooks().ShowError(
        QStringLiteral("Download error!\r\nPlease download the latest version directly from ") +
        fManualDownloadUrl);
    done(QDialog::Rejected);
}
