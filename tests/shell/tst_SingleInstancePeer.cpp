// The built program started a second time on a data folder in use, on a virtual X server: it is
// refused before it writes anything, so the running copy's data folder (its log included) and its
// settings stay byte for byte as they were; it says why on its error output and in the window it
// shows, naming the account it runs as whatever USER says. Two real copies sharing a home meet
// whatever their runtime folders, and a copy on another data folder runs beside them.
#include "ProgramTestSupport.h"
#include "VirtualDisplay.h"
#include "uGuiMode.h"
#include "uSingleInstance.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

// Every file and folder under aFolder by its relative path: the SHA-256 of a file's bytes, "folder"
// for a folder. A file added, removed or changed shows.
QMap<QString, QByteArray> FolderDigest(const QString& aFolder) {
    QMap<QString, QByteArray> digest;
    QDirIterator it(aFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(aFolder).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            digest.insert(relative, "folder");
            continue;
        }
        QFile file(path);
        digest.insert(relative,
                      file.open(QIODevice::ReadOnly)
                          ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                          : QByteArray("unreadable"));
    }
    return digest;
}

// The paths that differ between two digests.
QStringList Changed(const QMap<QString, QByteArray>& aBefore, const QMap<QString, QByteArray>& aAfter) {
    QStringList changed;
    for (auto it = aAfter.cbegin(); it != aAfter.cend(); ++it) {
        if (aBefore.value(it.key()) != it.value()) {
            changed << it.key();
        }
    }
    for (auto it = aBefore.cbegin(); it != aBefore.cend(); ++it) {
        if (!aAfter.contains(it.key())) {
            changed << it.key() + QStringLiteral(" (gone)");
        }
    }
    return changed;
}

bool WriteFile(const QString& aPath, const QByteArray& aBytes) {
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile file(aPath);
    return file.open(QIODevice::WriteOnly) && file.write(aBytes) == aBytes.size();
}

// The account this process runs as, as the system names it.
QString AccountName() {
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    id.waitForFinished(10000);
    return QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
}

// Waits until the program's log in aDataFolder holds aText.
bool WaitForLogLine(const QString& aDataFolder, const QString& aText, const QProcess& aProgram) {
    return WaitFor(
               [&] {
                   return aProgram.state() != QProcess::Running ||
                          ReadWholeFile(aDataFolder + QStringLiteral("logs/log-" QV_VERSION ".log"))
                              .contains(aText);
               },
               std::chrono::seconds(120)) &&
           aProgram.state() == QProcess::Running;
}

// Ends the program as the desktop session's end does and returns its exit code (-1: it did not end).
int Stop(QProcess& aProgram) {
    aProgram.terminate();
    if (!aProgram.waitForFinished(120000)) {
        aProgram.kill();
        aProgram.waitForFinished();
        return -1;
    }
    return aProgram.exitStatus() == QProcess::NormalExit ? aProgram.exitCode() : -1;
}

} // namespace

TEST(SingleInstancePeer, ASecondCopyTouchesNothingOfTheFirstAndSaysWhyNamingTheAccount) {
    TVirtualDisplay display;
    ASSERT_FALSE(display.Display().isEmpty()) << "Xvfb did not start: install the package xvfb";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QProcessEnvironment environment = ProgramEnvironment(home, display.Display());
    ASSERT_FALSE(environment.isEmpty());
    const QString account = AccountName();
    ASSERT_FALSE(account.isEmpty());

    // The running copy's data folder holds its log and its store; the rest of the templates is not
    // there, so a copy that seeded the folder would show too.
    const QString data = home.filePath(QStringLiteral("data/Quorvane/"));
    ASSERT_TRUE(
        WriteFile(data + QStringLiteral("logs/log-" QV_VERSION ".log"),
                  "01.01.2026 10:00:00: Log started!\r\n01.01.2026 10:00:00 [INFO] the first copy\r\n"));
    ASSERT_TRUE(WriteFile(data + QStringLiteral("object_storage.cur"), "the first copy's store"));
    // It holds the data folder's lock (this process stands for it: the lock is all of the first copy
    // that the second one may meet).
    const TProgramUserMutexResult held = AssertSingleInstance(QStringLiteral("Quorvane"), data);
    ASSERT_TRUE(held.Acquired);
    const QMap<QString, QByteArray> dataBefore = FolderDigest(home.filePath(QStringLiteral("data")));
    const QMap<QString, QByteArray> configBefore = FolderDigest(home.filePath(QStringLiteral("config")));

    const QString otherRuntime = home.filePath(QStringLiteral("runtime2"));
    const QString otherTemporary = home.filePath(QStringLiteral("tmp2"));
    QDir().mkpath(otherRuntime);
    QDir().mkpath(otherTemporary);
    QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct TCase {
        const char* Name;
        std::optional<QString> User; // none: neither USER nor LOGNAME is set
        // The runtime and temporary folders: none, not set; empty, as for the first copy.
        std::optional<QString> Runtime = QString();
        std::optional<QString> Temporary = QString();
    };
    const TCase cases[] = {
        {"USER not set", std::nullopt},
        {"USER the account's own", account},
        {"USER naming someone else", QStringLiteral("someone-else")},
        {"no runtime folder (a login without a session)", account, std::nullopt, std::nullopt},
        {"another runtime folder and temporary folder", account, otherRuntime, otherTemporary},
    };
    for (const TCase& c : cases) {
        QProcessEnvironment second = environment;
        second.remove(QStringLiteral("USER"));
        second.remove(QStringLiteral("LOGNAME"));
        if (c.User) {
            second.insert(QStringLiteral("USER"), *c.User);
        }
        for (const auto& [name, value] : {std::pair{QStringLiteral("XDG_RUNTIME_DIR"), c.Runtime},
                                          std::pair{QStringLiteral("TMPDIR"), c.Temporary}}) {
            if (!value) {
                second.remove(name);
            } else if (!value->isEmpty()) {
                second.insert(name, *value);
            }
        }
        QProcess program;
        program.setProcessEnvironment(second);
        program.start(ProgramPath(), {});
        ASSERT_TRUE(program.waitForStarted(10000)) << c.Name;
        // The message the refused copy shows is closed as a user closes it.
        QProcess closer;
        closer.setProcessEnvironment(second);
        closer.start(QStringLiteral(QV_X11_CLOSE_WINDOW), {QStringLiteral("Quorvane"), QStringLiteral("60")});
        EXPECT_TRUE(closer.waitForFinished(70000)) << c.Name;
        EXPECT_EQ(closer.exitCode(), 0)
            << c.Name
            << ": no window showed; the closer said: " << closer.readAllStandardError().toStdString();
        const bool ended = program.waitForFinished(60000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        ASSERT_TRUE(ended) << c.Name;
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitCode(), kGuiExitAlreadyRunning) << c.Name << ": " << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("There is already a running instance of Quorvane on your "
                                                   "computer with username: ") +
                                    account + QLatin1Char('\n')))
            << c.Name << ": " << errors.toStdString();

        const QStringList dataChanged =
            Changed(dataBefore, FolderDigest(home.filePath(QStringLiteral("data"))));
        EXPECT_TRUE(dataChanged.isEmpty())
            << c.Name << ": " << dataChanged.join(QLatin1Char(' ')).toStdString();
        const QStringList configChanged =
            Changed(configBefore, FolderDigest(home.filePath(QStringLiteral("config"))));
        EXPECT_TRUE(configChanged.isEmpty())
            << c.Name << ": " << configChanged.join(QLatin1Char(' ')).toStdString();
    }
}

// Two copies of the program itself in one home: the second, started without the first one's runtime
// folder (from a terminal after su, an ssh login, cron), meets the first one's lock in the data
// folder and is refused; a third on another data folder runs beside the first. A copy that ended
// leaves no lock behind.
TEST(SingleInstancePeer, TwoCopiesOnOneDataFolderMeetWhateverTheirRuntimeFoldersAnotherDataFolderRuns) {
    TVirtualDisplay firstDisplay;
    TVirtualDisplay secondDisplay;
    ASSERT_FALSE(firstDisplay.Display().isEmpty()) << "Xvfb did not start: install the package xvfb";
    ASSERT_FALSE(secondDisplay.Display().isEmpty()) << "Xvfb did not start: install the package xvfb";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = ProgramEnvironment(home, firstDisplay.Display());
    ASSERT_FALSE(environment.isEmpty());
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    const QString account = AccountName();
    ASSERT_FALSE(account.isEmpty());
    const QString data = home.filePath(QStringLiteral("data/Quorvane/"));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(ProgramPath(), {QStringLiteral("--logLevel=1")});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(WaitForLogLine(data, QStringLiteral("The main window is up"), first))
        << "the first copy did not come up: " << first.readAllStandardError().toStdString();

    // The second: the same home, no runtime folder, another temporary folder, another display.
    QProcessEnvironment second = environment;
    second.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    second.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp2")));
    QDir().mkpath(home.filePath(QStringLiteral("tmp2")));
    second.insert(QStringLiteral("DISPLAY"), secondDisplay.Display());
    QProcess refused;
    refused.setProcessEnvironment(second);
    refused.start(ProgramPath(), {});
    ASSERT_TRUE(refused.waitForStarted(10000));
    QProcess closer;
    closer.setProcessEnvironment(second);
    closer.start(QStringLiteral(QV_X11_CLOSE_WINDOW), {QStringLiteral("Quorvane"), QStringLiteral("60")});
    EXPECT_TRUE(closer.waitForFinished(70000));
    const bool refusedEnded = refused.waitForFinished(60000);
    if (!refusedEnded) {
        refused.kill();
        refused.waitForFinished();
    }
    ASSERT_TRUE(refusedEnded) << "the second copy ran on the first one's data folder";
    const QString errors = QString::fromLocal8Bit(refused.readAllStandardError());
    EXPECT_EQ(refused.exitCode(), kGuiExitAlreadyRunning) << errors.toStdString();
    EXPECT_TRUE(
        errors.contains(QStringLiteral("There is already a running instance of Quorvane on your computer "
                                       "with username: ") +
                        account + QLatin1Char('\n')))
        << errors.toStdString();

    // The third: the same home with a data folder (and runtime folder) of its own.
    QProcessEnvironment third = second;
    third.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data3")));
    third.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime3")));
    QDir().mkpath(home.filePath(QStringLiteral("runtime3")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime3")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    third.insert(QString::fromLatin1(kForwardProxyPortVariable), QString::number(FreeLoopbackPort()));
    QProcess beside;
    beside.setProcessEnvironment(third);
    beside.start(ProgramPath(), {QStringLiteral("--logLevel=1")});
    ASSERT_TRUE(beside.waitForStarted(10000));
    EXPECT_TRUE(WaitForLogLine(home.filePath(QStringLiteral("data3/Quorvane/")),
                               QStringLiteral("The main window is up"), beside))
        << "a copy on another data folder did not run: " << beside.readAllStandardError().toStdString();
    EXPECT_EQ(Stop(beside), 0);

    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("Quorvane.lock")));
    EXPECT_EQ(Stop(first), 0) << first.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("Quorvane.lock")));
}
