// The built program started a second time for a user whose copy runs, on a virtual X server: it is
// refused before it writes anything, so the running copy's data folder (its log included) and its
// settings stay byte for byte as they were; it says why on its error output and in the window it
// shows, naming the account it runs as whatever USER says.
#include "ProgramTestSupport.h"
#include "VirtualDisplay.h"
#include "uGuiMode.h"
#include "uProgramMutex.h"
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
    // It holds the user's lock, in the runtime folder the second copy is given (this process
    // stands for it: the lock is all of the first copy that the second one may meet).
    const std::optional<QByteArray> runtime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
                                                  ? std::optional(qgetenv("XDG_RUNTIME_DIR"))
                                                  : std::nullopt;
    qputenv("XDG_RUNTIME_DIR", environment.value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit());
    const TProgramUserMutexResult held =
        AssertProgramUserMutex(QStringLiteral("Quorvane"), CurrentUserName());
    if (runtime) {
        qputenv("XDG_RUNTIME_DIR", *runtime);
    } else {
        qunsetenv("XDG_RUNTIME_DIR");
    }
    ASSERT_TRUE(held.Acquired);
    const QMap<QString, QByteArray> dataBefore = FolderDigest(home.filePath(QStringLiteral("data")));
    const QMap<QString, QByteArray> configBefore = FolderDigest(home.filePath(QStringLiteral("config")));

    struct TCase {
        const char* Name;
        std::optional<QString> User; // none: neither USER nor LOGNAME is set
    };
    const TCase cases[] = {
        {"USER not set", std::nullopt},
        {"USER the account's own", account},
        {"USER naming someone else", QStringLiteral("someone-else")},
    };
    for (const TCase& c : cases) {
        QProcessEnvironment second = environment;
        second.remove(QStringLiteral("USER"));
        second.remove(QStringLiteral("LOGNAME"));
        if (c.User) {
            second.insert(QStringLiteral("USER"), *c.User);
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
                                    account + QLatin1Char('-') + QString::number(::geteuid())))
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
