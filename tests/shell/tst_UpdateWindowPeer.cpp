// The update window against a local server that serves an installer and its detached signature:
// only a file signed with the configured key is started (through a fake launcher), the single-copy
// locks are given up and the orderly exit runs; anything else (also an installer that nothing on
// the desktop can open) starts nothing, tells the user and leaves the program running with its
// locks. Also the new-version notice's countdown.
#include "EnvironmentScope.h"
#include "GuiTestSupport.h"
#include "HttpTestPeers.h"
#include "LeftQueuedCalls.h"
#include "SessionTestSupport.h"
#include "fNewVersion.h"
#include "fUpdate.h"
#include "uDesktopOpener.h"
#include "uInstallerLauncher.h"
#include "uProgramMutex.h"
#include "uShellUiHooks.h"
#include "uSynchronizator.h"
#include "uUpdateVerifier.h"
#include "uVHttpClient.h"
#include "uVersionCheck.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sodium.h>

namespace {
using namespace std::chrono_literals;

class TFakeLauncher : public IInstallerLauncher {
public:
    bool Launch(const QString& aFileName) override {
        Launched << aFileName;
        return true;
    }
    QStringList Launched;
};

struct TKeyPair {
    unsigned char Public[crypto_sign_PUBLICKEYBYTES];
    unsigned char Secret[crypto_sign_SECRETKEYBYTES];
    TKeyPair() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(Public, Secret);
    }
    QString PublicBase64() const {
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(Public), sizeof Public).toBase64());
    }
    // The detached signature of aContent's BLAKE2b-512 hash.
    QByteArray Sign(const QByteArray& aContent) const {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(aContent.constData()),
                           static_cast<unsigned long long>(aContent.size()), nullptr, 0);
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, hash, sizeof hash,
                             Secret);
        return signature;
    }
};

class UpdateWindowPeer : public ::testing::Test {
protected:
    void SetUp() override {
        fHooks = std::make_shared<sessiontest::TRecordingUiHooks>();
        SetUiHooks(fHooks);
        fInstaller = QByteArray(200000, 'i');
        for (int i = 0; i < fInstaller.size(); i += 97) {
            fInstaller[i] = static_cast<char>(i % 251);
        }
        fServer.Server().Get("/setup.deb", [this](const httplib::Request&, httplib::Response& aResponse) {
            {
                std::unique_lock lock(fMutex);
                fHeldWaiting = fHeld;
                fChanged.wait_for(lock, 30s, [this] { return !fHeld; });
            }
            if (fBreakHalfWay) {
                // Announces the whole file, sends half of it and drops the connection.
                const std::string half = fServed.left(fServed.size() / 2).toStdString();
                const std::size_t total = static_cast<std::size_t>(fServed.size());
                aResponse.set_content_provider(
                    total, "application/octet-stream",
                    [half](std::size_t aOffset, std::size_t, httplib::DataSink& aSink) {
                        if (aOffset < half.size()) {
                            aSink.write(half.data() + aOffset, half.size() - aOffset);
                            return true;
                        }
                        return false;
                    });
                return;
            }
            aResponse.set_content(fServed.toStdString(), "application/octet-stream");
        });
        fServer.Server().Get("/setup.deb.sig", [this](const httplib::Request&, httplib::Response& aResponse) {
            if (fSignature.isEmpty()) {
                aResponse.status = 404;
                return;
            }
            aResponse.set_content(fSignature.toStdString(), "application/octet-stream");
        });
        fServer.Start();
        fClient = std::make_shared<TVHttpClient>(nullptr, false, false, 1, 15000);
    }
    void TearDown() override {
        Release();
        DropLeftQueuedCalls();
        SetUiHooks(nullptr);
    }
    void Release() {
        const std::lock_guard lock(fMutex);
        fHeld = false;
        fChanged.notify_all();
    }

    // Runs one update (through aLauncher, the fake one when none is given); whether the window says
    // it started the installer.
    bool RunUpdate(const QString& aPublicKey, IInstallerLauncher* aLauncher = nullptr) {
        TformUpdate window(aLauncher != nullptr ? *aLauncher : fLauncher, aPublicKey,
                           QStringLiteral("https://maker.example/download"));
        window.OnDownloadFinished = [this] { fSteps << QStringLiteral("finished"); };
        window.OnReleaseInstanceLocks = [this] {
            fSteps << QStringLiteral("locks released");
            fLocks.reset();
        };
        window.OnExitProgram = [this] { fSteps << QStringLiteral("orderly exit"); };
        fProgressAtEnd = -1;
        QObject::connect(&window, &QDialog::finished,
                         [this, &window] { fProgressAtEnd = window.pbProgress->value(); });
        return window.Execute(fClient, fServer.Url(QStringLiteral("/setup.deb")), Target(), true);
    }
    QString Target() const { return fFolder.filePath(QStringLiteral("setup.deb")); }

    // The single-copy locks as the program takes them, in a data folder of the test's own.
    void TakeLocks() {
        TProgramUserMutexResult taken =
            AssertProgramUserMutex(kProduct, QStringLiteral("ann"), {LockFolder()});
        ASSERT_TRUE(taken.Acquired) << taken.Message.toStdString();
        fLocks = std::move(taken.Mutex);
    }
    // Whether the locks are held: a start on the same folder is refused.
    bool LocksHeld() const {
        const TProgramUserMutexResult second =
            AssertProgramUserMutex(kProduct, QStringLiteral("bob"), {LockFolder()});
        return !second.Acquired && second.Refusal == TProgramMutexRefusal::Running;
    }
    QString LockFolder() const { return fFolder.filePath(QStringLiteral("data")); }
    static inline const QString kProduct = QStringLiteral("QuorvaneUpdateTest");

    std::shared_ptr<sessiontest::TRecordingUiHooks> fHooks;
    TFakeLauncher fLauncher;
    TKeyPair fMaker;
    QByteArray fInstaller;
    QByteArray fServed;
    QByteArray fSignature;
    bool fBreakHalfWay = false;
    QStringList fSteps;
    int fProgressAtEnd = -1;
    QTemporaryDir fFolder;
    std::unique_ptr<TProgramUserMutex> fLocks;
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fHeld = false;
    bool fHeldWaiting = false;
    std::shared_ptr<TVHttpClient> fClient;
    TLocalHttpServer fServer; // last: it stops before the members its handlers use
};

} // namespace

TEST_F(UpdateWindowPeer, SignedInstallerIsStartedThenTheProgramLeavesInOrder) {
    fServed = fInstaller;
    fSignature = fMaker.Sign(fInstaller);
    TakeLocks();
    ASSERT_TRUE(LocksHeld());
    ASSERT_TRUE(RunUpdate(fMaker.PublicBase64()));
    EXPECT_FALSE(LocksHeld());
    EXPECT_EQ(fLauncher.Launched, QStringList{Target()});
    EXPECT_EQ(fSteps, (QStringList{QStringLiteral("finished"), QStringLiteral("locks released"),
                                   QStringLiteral("orderly exit")}));
    EXPECT_EQ(fProgressAtEnd, 100);
    EXPECT_TRUE(fHooks->Shown().isEmpty()) << fHooks->Shown().join(QLatin1Char('\n')).toStdString();
    QFile file(Target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), fInstaller);
}

TEST_F(UpdateWindowPeer, InstallerThatDoesNotVerifyIsNeverStarted) {
    const TKeyPair stranger;
    QByteArray flipped = fInstaller;
    flipped[flipped.size() / 3] = static_cast<char>(flipped[flipped.size() / 3] ^ 0x01);
    struct TCase {
        const char* Name;
        QByteArray Served;
        QByteArray Signature;
        QString Key;
    };
    const TCase cases[] = {
        {"one byte flipped", flipped, fMaker.Sign(fInstaller), fMaker.PublicBase64()},
        {"signed by another key", fInstaller, stranger.Sign(fInstaller), fMaker.PublicBase64()},
        {"no signature", fInstaller, QByteArray(), fMaker.PublicBase64()},
        {"signature as Base64 of another key", fInstaller, stranger.Sign(fInstaller).toBase64(),
         fMaker.PublicBase64()},
        {"truncated signature", fInstaller, fMaker.Sign(fInstaller).left(63), fMaker.PublicBase64()},
        {"no key set", fInstaller, fMaker.Sign(fInstaller), QString()},
    };
    TakeLocks();
    for (const TCase& c : cases) {
        fServed = c.Served;
        fSignature = c.Signature;
        fSteps.clear();
        fHooks = std::make_shared<sessiontest::TRecordingUiHooks>();
        SetUiHooks(fHooks);
        EXPECT_FALSE(RunUpdate(c.Key)) << c.Name;
        EXPECT_TRUE(fLauncher.Launched.isEmpty()) << c.Name;
        // Searches were saved, but nothing was started and the program goes on.
        EXPECT_EQ(fSteps, QStringList{QStringLiteral("finished")}) << c.Name;
        ASSERT_EQ(fHooks->Shown().size(), 1) << c.Name;
        EXPECT_TRUE(fHooks->Shown().front().startsWith(
            QStringLiteral("error: The downloaded installer could not be verified and was not started.")))
            << c.Name << ": " << fHooks->Shown().front().toStdString();
        EXPECT_TRUE(LocksHeld()) << c.Name;
    }
}

TEST_F(UpdateWindowPeer, DownloadBrokenHalfWayStartsNothingAndKeepsThePartialFile) {
    fServed = fInstaller;
    fSignature = fMaker.Sign(fInstaller);
    fBreakHalfWay = true;
    EXPECT_FALSE(RunUpdate(fMaker.PublicBase64()));
    EXPECT_TRUE(fLauncher.Launched.isEmpty());
    EXPECT_TRUE(fSteps.isEmpty());
    EXPECT_EQ(fHooks->Shown(),
              QStringList{
                  QStringLiteral("error: Download error!\r\nPlease download the latest version directly from "
                                 "https://maker.example/download")});
    EXPECT_GE(fProgressAtEnd, 0);
    EXPECT_LE(fProgressAtEnd, 60);
    // The file holds the half that arrived, neither emptied nor more.
    QFile file(Target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), fInstaller.left(fInstaller.size() / 2));
}

TEST_F(UpdateWindowPeer, WindowRefusesToCloseWhileDownloading) {
    fServed = fInstaller;
    fSignature = fMaker.Sign(fInstaller);
    {
        const std::lock_guard lock(fMutex);
        fHeld = true;
    }
    TformUpdate window(fLauncher, fMaker.PublicBase64(), QStringLiteral("https://maker.example/download"));
    // Not an update of the program: it goes on, and keeps its single-copy locks.
    bool released = false;
    window.OnReleaseInstanceLocks = [&released] { released = true; };
    bool stayedOpen = false;
    QTimer::singleShot(0, &window, [this, &window, &stayedOpen] {
        WaitFor(
            [this] {
                const std::lock_guard lock(fMutex);
                return fHeldWaiting;
            },
            10s);
        SaveScreenshot(window, QStringLiteral("update-window"));
        window.close(); // Alt+F4
        QTest::keyClick(&window, Qt::Key_Escape);
        stayedOpen = window.isVisible();
        EXPECT_EQ(window.memoInfo->toPlainText().count(fServer.Url(QStringLiteral("/setup.deb"))), 1);
        Release();
    });
    EXPECT_TRUE(window.Execute(fClient, fServer.Url(QStringLiteral("/setup.deb")), Target(), false));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(fLauncher.Launched.size(), 1);
    EXPECT_FALSE(released);
}

// The window, off-screen, over the same local server.
class UpdateWindowGui : public UpdateWindowPeer {};

// A verified installer that nothing on this desktop can open: the program's opener is given a
// launcher that does not exist, the search path holds none, and Qt's own way (off-screen) opens
// nothing. Qt's openUrl still answers true once the opener took the file; the window must not take
// that for a start: it says the installer could not be started, and the program goes on with its
// single-copy locks instead of leaving.
TEST_F(UpdateWindowGui, InstallerThatNothingCanOpenLeavesTheProgramRunningWithItsLocks) {
    fServed = fInstaller;
    fSignature = fMaker.Sign(fInstaller);
    QTemporaryDir emptyFolder;
    ASSERT_TRUE(emptyFolder.isValid());
    const TEnvironmentScope path("PATH", QFile::encodeName(emptyFolder.path()));
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty());
    const TDesktopOpener opener(emptyFolder.filePath(QStringLiteral("xdg-open")));
    TDesktopInstallerLauncher launcher;
    TakeLocks();
    // The program's own message boxes, so the picture shows what the user sees.
    SetUiHooks(std::make_shared<TShellUiHooks>());
    QStringList boxes;
    TModalAnswerer answerer([&boxes](QWidget& aDialog) {
        auto* box = qobject_cast<QMessageBox*>(&aDialog);
        if (box == nullptr) {
            return; // the update window itself
        }
        boxes << box->text();
        SaveScreenshot(*box, QStringLiteral("update-installer-not-started"));
        box->accept();
    });
    EXPECT_FALSE(RunUpdate(fMaker.PublicBase64(), &launcher));
    EXPECT_EQ(boxes, QStringList{QStringLiteral("The installer could not be started: ") + Target()});
    // Searches were saved, but the locks stay and the program does not leave.
    EXPECT_EQ(fSteps, QStringList{QStringLiteral("finished")});
    ASSERT_NE(fLocks, nullptr);
    EXPECT_TRUE(LocksHeld());
}

TEST(NewVersionGui, AnswersNoAfterThirtyTicksAndCountsDownWithTwoDigits) {
    TformNewVersion notice(QStringLiteral("Quorvane"));
    notice.timerClose->setInterval(1);
    QStringList shown;
    QObject::connect(notice.timerClose, &QTimer::timeout, [&] { shown << notice.lblCloseSeconds->text(); });
    EXPECT_FALSE(notice.Execute());
    // The 30th tick answers "No".
    ASSERT_EQ(shown.size(), 30);
    EXPECT_EQ(shown.front(), QStringLiteral("29"));
    EXPECT_EQ(shown.at(20), QStringLiteral("09"));
    EXPECT_EQ(shown.at(28), QStringLiteral("01"));
    EXPECT_FALSE(notice.isVisible());

    // Yes before the time is up; the count starts at 30.
    notice.timerClose->setInterval(60000);
    QString first;
    QTimer::singleShot(0, &notice, [&] {
        first = notice.lblCloseSeconds->text();
        SaveScreenshot(notice, QStringLiteral("new-version-notice"));
        QTest::mouseClick(notice.btnYes, Qt::LeftButton);
    });
    EXPECT_TRUE(notice.Execute());
    EXPECT_EQ(first, QStringLiteral("30"));
}

TEST(VersionCheck, ComparesAsNumbersWhateverTheLocale) {
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        struct TCase {
            const char* Latest;
            TVersionCheck Expected;
        };
        const TCase cases[] = {
            {"", TVersionCheck::NothingKnown},          {"  ", TVersionCheck::NothingKnown},
            {"12.61", TVersionCheck::LatestInUse},      {"12.60", TVersionCheck::LatestInUse},
            {"12.610", TVersionCheck::LatestInUse},     {"12.7", TVersionCheck::NewerAvailable},
            {" 12.62 ", TVersionCheck::NewerAvailable}, {"13", TVersionCheck::NewerAvailable},
        };
        for (const TCase& c : cases) {
            EXPECT_EQ(CheckVersion(QString::fromLatin1(c.Latest), QStringLiteral("12.61")), c.Expected)
                << c.Latest << " " << locale.name().toStdString();
        }
        EXPECT_THROW(CheckVersion(QStringLiteral("abc"), QStringLiteral("12.61")), Exception);
        EXPECT_THROW(CheckVersion(QStringLiteral("12,7"), QStringLiteral("12.61")), Exception);
    }
    QLocale::setDefault(before);
}
