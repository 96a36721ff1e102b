// How the windowed program starts when something stands in its way: started as root its browser
// runs without the sandbox (which cannot run for root) instead of ending the program; a start that
// fails says why on the screen and in the program's log, except a second copy, which leaves the
// log (the running copy's) alone.
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "fException.h"
#include "fMain.h"
#include "uGuiMode.h"
#include "uLogger.h"
#include "uProgramMutex.h"
#include "uSettings.h"
#include "uSingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

// Sets or clears an environment variable for the life of the object.
class TEnvironmentValue {
public:
    TEnvironmentValue(const char* aName, const std::optional<QByteArray>& aValue)
        : fName(aName) {
        if (qEnvironmentVariableIsSet(aName)) {
            fOld = qgetenv(aName);
        }
        Set(aValue);
    }
    ~TEnvironmentValue() { Set(fOld); }
    TEnvironmentValue(const TEnvironmentValue&) = delete;
    TEnvironmentValue& operator=(const TEnvironmentValue&) = delete;

private:
    void Set(const std::optional<QByteArray>& aValue) {
        if (aValue) {
            qputenv(fName, *aValue);
        } else {
            qunsetenv(fName);
        }
    }
    const char* fName;
    std::optional<QByteArray> fOld;
};

// Sets a stored setting for the life of the object.
class TSettingValue {
public:
    TSettingValue(const QString& aName, const QVariant& aValue)
        : fName(aName) {
        const auto settings = OpenSettingsKey();
        if (settings->contains(aName)) {
            fOld = settings->value(aName);
        }
        settings->setValue(aName, aValue);
        settings->sync();
    }
    ~TSettingValue() {
        const auto settings = OpenSettingsKey();
        if (fOld) {
            settings->setValue(fName, *fOld);
        } else {
            settings->remove(fName);
        }
        settings->sync();
    }
    TSettingValue(const TSettingValue&) = delete;
    TSettingValue& operator=(const TSettingValue&) = delete;

private:
    QString fName;
    std::optional<QVariant> fOld;
};

// Every file and folder under aFolder by its relative path, with a file's bytes ("(folder)" for a
// folder): a file added, removed or changed shows.
std::map<std::string, std::string> FolderBytes(const QString& aFolder) {
    std::map<std::string, std::string> bytes;
    QDirIterator it(aFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        bytes[QDir(aFolder).relativeFilePath(path).toStdString()] =
            it.fileInfo().isDir()            ? std::string("(folder)")
            : file.open(QIODevice::ReadOnly) ? file.readAll().toStdString()
                                             : std::string("(unreadable)");
    }
    return bytes;
}

// The account this process runs as, as the system names it.
QString ThisAccount() {
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    id.waitForFinished(10000);
    return QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
}

// A running copy of the program on aFolder, as far as a second start can meet it: a process of its
// own that holds the folder's lock until it goes.
class TRunningCopy {
public:
    explicit TRunningCopy(const QString& aFolder) {
        fProcess.start(QStringLiteral(QV_LOCK_PROBE), {QStringLiteral("--hold"), QStringLiteral("Quorvane"),
                                                       QStringLiteral("holder"), aFolder});
        while (fProcess.waitForReadyRead(120000)) {
            fReport += fProcess.readAllStandardOutput();
            if (fReport.contains("PROBE message=")) {
                break;
            }
        }
    }
    ~TRunningCopy() {
        fProcess.closeWriteChannel();
        if (!fProcess.waitForFinished(30000)) {
            fProcess.kill();
            fProcess.waitForFinished();
        }
    }
    TRunningCopy(const TRunningCopy&) = delete;
    TRunningCopy& operator=(const TRunningCopy&) = delete;
    bool Holds() const { return fReport.contains("PROBE acquired=1"); }

private:
    QProcess fProcess;
    QByteArray fReport;
};

QString ReadLog(const QString& aDataFolder) {
    QFile file(aDataFolder + QStringLiteral("/logs/log-") + TformMain::kVersion + QStringLiteral(".log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(StartAsRoot, TheBrowserSandboxIsTurnedOffOnlyForRootAndOnlyWhenNotSetAlready) {
    struct TCase {
        const char* Name;
        bool Root;
        std::optional<QByteArray> Before;
        bool TurnedOff;
        std::optional<QByteArray> After;
    };
    const TCase cases[] = {
        {"root, nothing set", true, std::nullopt, true, QByteArray("1")},
        {"root, already off", true, QByteArray("1"), false, QByteArray("1")},
        {"ordinary user keeps the sandbox", false, std::nullopt, false, std::nullopt},
        {"ordinary user, set by hand", false, QByteArray("1"), false, QByteArray("1")},
    };
    for (const TCase& c : cases) {
        const TEnvironmentValue value("QTWEBENGINE_DISABLE_SANDBOX", c.Before);
        EXPECT_EQ(TurnBrowserSandboxOffForRoot(c.Root), c.TurnedOff) << c.Name;
        const std::optional<QByteArray> after = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
                                                    ? std::optional(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"))
                                                    : std::nullopt;
        EXPECT_EQ(after, c.After) << c.Name;
    }
}

class StartFailuresGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fHome.isValid());
        fData = fHome.filePath(QStringLiteral("data"));
        fOptions.DataFolder = fData;
        fOptions.TemplatesFolder = QStringLiteral(QV_BUILD_DIR "/data");
        fOptions.StartForwardProxy = false;
        fOptions.HiddenBrowsers = false;
        fOptions.OnWindowCreated = [this](TformMain&) { fWindowMade = true; };
    }

    QTemporaryDir fHome;
    QString fData;
    TGuiModeOptions fOptions;
    bool fWindowMade = false;
};

// A store that cannot be opened (here a folder where the file should be): the user is told why,
// and the log says the same; no window is made.
TEST_F(StartFailuresGui, ASessionThatCannotBeMadeIsShownAndLogged) {
    ASSERT_TRUE(QDir().mkpath(fData + QStringLiteral("/object_storage.cur/not-a-file")));
    TAnsweredDialogs dialogs;
    TModalAnswerer answerer(dialogs.Answer());
    EXPECT_EQ(RunGui(fOptions), kGuiExitSessionFailed);
    EXPECT_FALSE(fWindowMade);
    ASSERT_EQ(dialogs.Boxes.size(), 1);
    EXPECT_TRUE(dialogs.Boxes[0].contains(QStringLiteral("Quorvane could not start: ")))
        << dialogs.Boxes[0].toStdString();
    const QString log = ReadLog(fData);
    EXPECT_TRUE(log.contains(QStringLiteral("The session could not be created: "))) << log.toStdString();
}

// A start that fails on the user's data (here a damaged reference file) waits for its error window
// to be closed, so the user may send the report; a stop signal ends that wait, and the program.
TEST_F(StartFailuresGui, AStopSignalEndsTheWaitOfAFailedStartForItsErrorWindow) {
    ASSERT_TRUE(QDir().mkpath(fData));
    {
        QFile file(fData + QStringLiteral("/Categories.cur"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<categories><place id=");
    }
    fOptions.ExitOnStopSignals = true;
    TAnsweredDialogs dialogs;
    TModalAnswerer answerer(dialogs.Answer());
    bool signalled = false;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* errorWindow = qobject_cast<TformException*>(window);
            if (errorWindow == nullptr || !errorWindow->isVisible()) {
                continue;
            }
            if (!signalled) {
                signalled = true;
                ::raise(SIGTERM);
            } else if (clock.elapsed() > 60000) {
                ADD_FAILURE() << "the stop signal left the error window open";
                errorWindow->close();
            }
        }
    });
    watch.start(5);
    EXPECT_EQ(RunGui(fOptions), kGuiExitSessionFailed);
    EXPECT_TRUE(signalled);
    EXPECT_TRUE(fWindowMade);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<TformException*>(window) != nullptr && window->isVisible());
    }
}

// A second copy on a data folder in use: told on the screen, naming the account the running copy
// runs as even where USER is not set; it writes nothing, not even a log line into the data folder it
// would share, and makes no folder: neither where the running copy holds the data folder, nor where
// it holds the folder of a store that the command line puts elsewhere.
TEST_F(StartFailuresGui, ASecondCopyIsShownAndWritesNothing) {
    const TEnvironmentValue user("USER", std::nullopt);
    const TEnvironmentValue logName("LOGNAME", std::nullopt);
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    ASSERT_TRUE(id.waitForFinished(10000));
    const QString account = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(account.isEmpty());
    const QString stores = fHome.filePath(QStringLiteral("stores"));
    ASSERT_TRUE(QDir().mkpath(stores));

    struct TCase {
        const char* Name;
        QStringList CommandLine;
        QString HeldFolder;    // the running copy's lock
        QStringList DataAfter; // what the data folder holds after the refusal; empty: not made
    };
    const TCase cases[] = {
        // First: the data folder is not made yet.
        {"the store's folder",
         {QStringLiteral("dataFile"), stores + QStringLiteral("/mine.cur")},
         stores,
         {}},
        // The running copy's two files: the one it locks and the one that says who it is.
        {"the data folder",
         {},
         fData,
         {QStringLiteral("Quorvane.folder-lock"), QStringLiteral("Quorvane.lock")}},
    };
    for (const TCase& c : cases) {
        const TCommandLineGuard commandLine(c.CommandLine);
        const TProgramUserMutexResult running =
            AssertProgramUserMutex(TformMain::kProductName, QStringLiteral("someone"), {c.HeldFolder});
        ASSERT_TRUE(running.Acquired) << c.Name;
        fWindowMade = false;
        TAnsweredDialogs dialogs;
        TModalAnswerer answerer(dialogs.Answer());
        EXPECT_EQ(RunGui(fOptions), kGuiExitAlreadyRunning) << c.Name;
        EXPECT_FALSE(fWindowMade) << c.Name;
        ASSERT_EQ(dialogs.Boxes.size(), 1) << c.Name;
        EXPECT_EQ(dialogs.Boxes[0], QStringLiteral("information: There is already a running instance of "
                                                   "Quorvane on your computer with username: ") +
                                        account)
            << c.Name;
        const QStringList entries =
            QDir(fData).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(entries, c.DataAfter) << c.Name << ": " << entries.join(' ').toStdString();
        EXPECT_EQ(QFileInfo::exists(fData), !c.DataAfter.isEmpty()) << c.Name;
        // The file the first case's running copy locked stays for the next copies; its lock file
        // goes with it.
        QStringList storesAfter{QStringLiteral("Quorvane.folder-lock")};
        if (c.HeldFolder == stores) {
            storesAfter << QStringLiteral("Quorvane.lock");
        }
        EXPECT_EQ(QDir(stores).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), storesAfter)
            << c.Name;
    }
}

// A running copy's lock file rewritten, replaced by a file renamed over it (as editors and sync
// tools save) or removed: a second start is refused all the same, says that a copy runs, and leaves
// the data folder byte for byte as it was.
TEST_F(StartFailuresGui, ASecondCopyIsRefusedHoweverTheRunningCopysLockFileWasReplaced) {
    const TEnvironmentValue user("USER", std::nullopt);
    const QString account = ThisAccount();
    ASSERT_FALSE(account.isEmpty());
    const QString lockFile = fData + QStringLiteral("/Quorvane.lock");
    const auto replace = [&lockFile](const QByteArray& aBytes) {
        QFile file(lockFile + QStringLiteral(".saving"));
        return file.open(QIODevice::WriteOnly) && file.write(aBytes) == aBytes.size() && file.flush() &&
               ::rename(QFile::encodeName(file.fileName()).constData(),
                        QFile::encodeName(lockFile).constData()) == 0;
    };
    struct TCase {
        const char* Name;
        std::function<bool(const QByteArray& aHeld)> Change; // aHeld: the running copy's text
    };
    const TCase cases[] = {
        {"replaced by rename, the same text", replace},
        {"replaced by rename, empty", [&](const QByteArray&) { return replace({}); }},
        {"replaced by rename, a text that is no lock",
         [&](const QByteArray&) { return replace("not a lock\n"); }},
        {"removed", [&](const QByteArray&) { return QFile::remove(lockFile); }},
        {"rewritten in place, empty",
         [&](const QByteArray&) {
             QFile file(lockFile);
             return file.open(QIODevice::ReadWrite) && file.resize(0);
         }},
    };
    // A start let in by mistake runs straight to its main window and ends there.
    fOptions.SplashWindow = [] {};
    fOptions.FirstRunWindow = [](bool, bool) {};
    fOptions.CheckForUpdateAtStart = false;
    const TSettingValue noWizard(SettingsKeyDef(TSettingsKey::ShowSearchWizzard).Name, 0);
    fOptions.OnWindowCreated = [this](TformMain& aWindow) {
        fWindowMade = true;
        QObject::connect(&aWindow, &TformMain::StartupStep, &aWindow, [&aWindow](const QString& aStep) {
            if (aStep == QStringLiteral("shown")) {
                QTimer::singleShot(0, &aWindow, &TformMain::actExitExecute);
            }
        });
    };
    for (const TCase& c : cases) {
        QDir(fData).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(fData + QStringLiteral("/logs"))) << c.Name;
        {
            QFile log(fData + QStringLiteral("/logs/log-") + TformMain::kVersion + QStringLiteral(".log"));
            ASSERT_TRUE(log.open(QIODevice::WriteOnly) && log.write("the running copy's log\r\n") > 0)
                << c.Name;
        }
        const TRunningCopy running(fData);
        ASSERT_TRUE(running.Holds()) << c.Name;
        QFile held(lockFile);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly)) << c.Name;
        ASSERT_TRUE(c.Change(held.readAll())) << c.Name;
        const std::map<std::string, std::string> before = FolderBytes(fData);

        fWindowMade = false;
        TAnsweredDialogs dialogs;
        TModalAnswerer answerer(dialogs.Answer());
        EXPECT_EQ(RunGui(fOptions), kGuiExitAlreadyRunning) << c.Name;
        EXPECT_FALSE(fWindowMade) << c.Name;
        EXPECT_EQ(dialogs.Boxes,
                  QStringList{QStringLiteral("information: There is already a running instance of "
                                             "Quorvane on your computer with username: ") +
                              account})
            << c.Name;
        const std::map<std::string, std::string> after = FolderBytes(fData);
        std::string changed;
        for (const auto& [name, bytes] : after) {
            if (!before.contains(name) || before.at(name) != bytes) {
                changed += " " + name;
            }
        }
        for (const auto& [name, bytes] : before) {
            if (!after.contains(name)) {
                changed += " " + name + " (gone)";
            }
        }
        EXPECT_TRUE(changed.empty()) << c.Name << ": the refused start changed" << changed;
    }
}

// A lock file left by a copy on another machine (a home on a network disk whose other machine
// crashed): the start names that machine and the file in a question; "No" ends the start without
// touching the data folder, "Yes" takes the lock over and the program runs.
TEST_F(StartFailuresGui, AnotherMachinesLockIsTakenOverOnlyAfterYes) {
    ASSERT_TRUE(QDir().mkpath(fData));
    const QString lockFile = fData + QStringLiteral("/Quorvane.lock");
    const QByteArray otherMachine = "4242\nquorvane\nfar-away-pc\n";
    fOptions.SplashWindow = [] {};
    fOptions.FirstRunWindow = [](bool, bool) {};
    fOptions.CheckForUpdateAtStart = false;
    // Straight to the main window: no search wizard for the first campaign.
    const TSettingValue noWizard(SettingsKeyDef(TSettingsKey::ShowSearchWizzard).Name, 0);
    // Enter, pressed without reading, answers No.
    enum class TAnswer { No, Enter, Yes };
    for (const TAnswer answer : {TAnswer::No, TAnswer::Enter, TAnswer::Yes}) {
        const bool yes = answer == TAnswer::Yes;
        SCOPED_TRACE(answer == TAnswer::Yes ? "Yes" : answer == TAnswer::No ? "No" : "Enter");
        {
            QFile file(lockFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(otherMachine) == otherMachine.size());
        }
        QStringList questions;
        QStringList others;
        TModalAnswerer answerer([&](QWidget& aDialog) {
            auto* box = qobject_cast<QMessageBox*>(&aDialog);
            if (box == nullptr) {
                others << aDialog.objectName();
                aDialog.close();
                return;
            }
            if (box->text().contains(QStringLiteral("far-away-pc"))) {
                questions << box->text();
                if (answer == TAnswer::Enter) {
                    SaveScreenshot(*box, QStringLiteral("start-other-machines-lock-question"));
                    QTest::keyClick(box, Qt::Key_Return);
                    return;
                }
                box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            } else {
                others << box->text();
                box->button(QMessageBox::Yes) != nullptr ? box->button(QMessageBox::Yes)->click()
                                                         : box->accept();
            }
        });
        fWindowMade = false;
        fOptions.OnWindowCreated = [this](TformMain& aWindow) {
            fWindowMade = true;
            QObject::connect(&aWindow, &TformMain::StartupStep, &aWindow, [&aWindow](const QString& aStep) {
                if (aStep == QStringLiteral("shown")) {
                    QTimer::singleShot(0, &aWindow, &TformMain::actExitExecute);
                }
            });
        };
        EXPECT_EQ(RunGui(fOptions), yes ? kGuiExitOk : kGuiExitAlreadyRunning);
        EXPECT_EQ(fWindowMade, yes);
        ASSERT_EQ(questions.size(), 1) << others.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(questions[0].contains(QStringLiteral("\"") + lockFile + QStringLiteral("\"")))
            << questions[0].toStdString();
        EXPECT_TRUE(others.isEmpty()) << others.join(QLatin1Char('\n')).toStdString();
        if (yes) {
            // The run gave its lock up as it ended.
            EXPECT_FALSE(QFileInfo::exists(lockFile));
        } else {
            QFile file(lockFile);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), otherMachine);
            // The other machine's lock file as it was, beside the file this machine's copies lock.
            EXPECT_EQ(QDir(fData).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      (QStringList{QStringLiteral("Quorvane.folder-lock"), QStringLiteral("Quorvane.lock")}));
        }
    }
}

// A lock that cannot be written says why in an error, not that a copy runs, and starts nothing.
TEST_F(StartFailuresGui, ALockThatCannotBeWrittenSaysWhyNotThatACopyRuns) {
    struct TCase {
        const char* Name;
        std::function<bool()> Prepare;
        QString Says;
    };
    const TCase cases[] = {
        {"a file where the data folder should be",
         [this] {
             QFile file(fData);
             return file.open(QIODevice::WriteOnly);
         },
         QStringLiteral("Quorvane cannot start: it cannot make the folder \"%1\".").arg(fData)},
        {"a folder where the lock file should be",
         [this] { return QDir().mkpath(fData + QStringLiteral("/Quorvane.lock")); },
         QStringLiteral(
             "Quorvane cannot start: its lock file \"%1/Quorvane.lock\" cannot be written or taken "
             "over.")
             .arg(fData)},
    };
    for (const TCase& c : cases) {
        QFile::remove(fData);
        QDir(fData).removeRecursively();
        ASSERT_TRUE(c.Prepare()) << c.Name;
        TAnsweredDialogs dialogs;
        TModalAnswerer answerer(dialogs.Answer());
        fWindowMade = false;
        EXPECT_EQ(RunGui(fOptions), kGuiExitDataFolderUnusable) << c.Name;
        EXPECT_FALSE(fWindowMade) << c.Name;
        ASSERT_EQ(dialogs.Boxes.size(), 1) << c.Name;
        EXPECT_TRUE(dialogs.Boxes[0].contains(c.Says)) << c.Name << ": " << dialogs.Boxes[0].toStdString();
        EXPECT_FALSE(dialogs.Boxes[0].contains(QStringLiteral("already a running instance"))) << c.Name;
    }
}
