// The update window: downloads an installer and its detached signature with a progress bar, checks
// the signature against the maker's public key and only then starts the installer through the
// launcher; for a program update the program then leaves through its orderly exit. It cannot be
// closed while the download runs. A download that breaks off leaves what arrived in the target
// file and starts nothing.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class IInstallerLauncher;
class IVHTTPCLient;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class TDownloadThread;

class TformUpdate : public QDialog {
    Q_OBJECT
public:
    static inline const QString kSignatureSuffix = QStringLiteral(".sig");

    // aPublicKeyBase64: the key the installer's signature must be made with; aManualDownloadUrl:
    // where the user can fetch the installer by hand (named in the error texts).
    TformUpdate(IInstallerLauncher& aLauncher, const QString& aPublicKeyBase64,
                const QString& aManualDownloadUrl, QWidget* aParent = nullptr);
    ~TformUpdate() override;

    // Runs first when the download is complete (the program update stops and saves the searches).
    std::function<void()> OnDownloadFinished;
    // Runs once a verified installer has started with aCloseAppOnFinish, before the orderly exit:
    // gives up the program's single-copy locks. A program that goes on keeps them.
    std::function<void()> OnReleaseInstanceLocks;
    // The program's orderly exit, after a verified installer started with aCloseAppOnFinish.
    std::function<void()> OnExitProgram;

    // Downloads aUrl into aTargetFile (and aUrl + ".sig" beside it in memory), verifies and starts it;
    // modal. True when the installer was started.
    bool Execute(std::shared_ptr<IVHTTPCLient> aHttpClient, const QString& aUrl, const QString& aTargetFile,
                 bool aCloseAppOnFinish);

    bool Closing() const { return FClosing; }

    QLabel* lblTitle = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPlainTextEdit* memoInfo = nullptr;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* aEvent) override;
    void showEvent(QShowEvent* aEvent) override;

private:
    friend class TDownloadThread;
    void FinishedDownloading(const QByteArray& aSignature);
    void DownloadError(const QString& aMessage);
    void SetProgress(double aFraction);

    IInstallerLauncher& fLauncher;
    QString fPublicKey;
    QString fManualDownloadUrl;
    std::shared_ptr<IVHTTPCLient> fHttpClient;
    QString fUrl;
    QString fTargetFile;
    bool fCloseAppOnFinish = false;
    bool FClosing = false;
    bool fStarted = false;
    std::unique_ptr<TDownloadThread> FDownloadThread;
};
