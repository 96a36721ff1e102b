#include "uProgramMutex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// What the lock probe, a second process that tries the lock, reported.
struct TChildResult {
    bool ran = false;
    bool acquired = false;
    QString message;
};

// Reads the probe's report from its output once it has given it.
TChildResult ReadProbe(QProcess& aProbe) {
    TChildResult result;
    while (!aProbe.canReadLine() || !aProbe.peek(4096).contains("PROBE message=")) {
        if (!aProbe.waitForReadyRead(120000)) {
            ADD_FAILURE() << "probe process failed: " << aProbe.errorString().toStdString() << " "
                          << aProbe.readAllStandardError().toStdString();
            return result;
        }
    }
    for (const QString& line : QString::fromUtf8(aProbe.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("PROBE acquired="))) {
            result.ran = true;
            result.acquired = line.mid(15).toInt() == 1;
        } else if (line.startsWith(QStringLiteral("PROBE message="))) {
            result.message = line.mid(14);
        }
    }
    return result;
}

// Runs the probe on aFolders and returns what it reported; it holds the lock only while it runs.
TChildResult
TryLockInAnotherProcess(const QString& aProduct, const QString& aUser, const QStringList& aFolders,
                        const QProcessEnvironment& aEnvironment = QProcessEnvironment::systemEnvironment()) {
    QProcess child;
    child.setProcessEnvironment(aEnvironment);
    child.start(QStringLiteral(QV_LOCK_PROBE), QStringList{aProduct, aUser} + aFolders);
    const TChildResult result = ReadProbe(child);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        ADD_FAILURE() << "probe process failed: " << child.readAllStandardError().toStdString();
    }
    return result;
}

// A probe that holds the lock of aFolders until it goes, started through aLauncher when given (to
// run it as another account).
class THoldingProbe {
public:
    THoldingProbe(const QString& aProduct, const QStringList& aFolders, const QStringList& aLauncher = {}) {
        const QStringList arguments =
            QStringList{QStringLiteral("--hold"), aProduct, QStringLiteral("holder")} + aFolders;
        if (aLauncher.isEmpty()) {
            fProcess.start(QStringLiteral(QV_LOCK_PROBE), arguments);
        } else {
            fProcess.start(aLauncher.first(),
                           aLauncher.mid(1) + QStringList{QStringLiteral(QV_LOCK_PROBE)} + arguments);
        }
        fResult = ReadProbe(fProcess);
    }
    ~THoldingProbe() {
        fProcess.closeWriteChannel();
        if (!fProcess.waitForFinished(30000)) {
            fProcess.kill();
            fProcess.waitForFinished();
        }
    }
    THoldingProbe(const THoldingProbe&) = delete;
    THoldingProbe& operator=(const THoldingProbe&) = delete;
    const TChildResult& Result() const { return fResult; }

private:
    QProcess fProcess;
    TChildResult fResult;
};

QString UniqueProduct() {
    return QStringLiteral("QvLockTest") + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

QString Refusal(const QString& aProduct, const QString& aAccount) {
    return QStringLiteral("There is already a running instance of ") + aProduct +
           QStringLiteral(" on your computer with username: ") + aAccount;
}

QStringList Entries(const QString& aFolder) {
    return QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Two starts on one folder meet at its lock whatever their environments say; a start on another
// folder runs. The refusal names the account of the running copy (this process's), not the name the
// probe was given to fall back on.
TEST(ProgramMutex, ASecondProcessOnTheSameFolderIsRefusedWhateverItsEnvironmentOneOnAnotherFolderRuns) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString product = UniqueProduct();
    const QString data = home.filePath(QStringLiteral("data"));
    const QString other = home.filePath(QStringLiteral("other"));
    const TProgramUserMutexResult first = AssertProgramUserMutex(product, QStringLiteral("ann"), {data});
    ASSERT_TRUE(first.Acquired);
    EXPECT_TRUE(first.Message.isEmpty());
    ASSERT_NE(first.Mutex, nullptr);
    EXPECT_TRUE(QFileInfo::exists(ProgramUserMutexPath(product, data)));
    EXPECT_EQ(QFileInfo(ProgramUserMutexPath(product, data)).absolutePath(), QDir(data).absolutePath());

    const QString runtime = home.filePath(QStringLiteral("runtime"));
    const QString temporary = home.filePath(QStringLiteral("tmp"));
    QDir().mkpath(runtime);
    QDir().mkpath(temporary);
    struct TCase {
        const char* Name;
        std::optional<QString> RuntimeFolder; // none: not set
        std::optional<QString> TemporaryFolder;
    };
    const TCase cases[] = {
        {"the same environment", qEnvironmentVariable("XDG_RUNTIME_DIR"), qEnvironmentVariable("TMPDIR")},
        {"no runtime folder", std::nullopt, std::nullopt},
        {"another runtime folder and temporary folder", runtime, temporary},
    };
    for (const TCase& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : {std::pair{QStringLiteral("XDG_RUNTIME_DIR"), c.RuntimeFolder},
                                          std::pair{QStringLiteral("TMPDIR"), c.TemporaryFolder}}) {
            if (value && !value->isEmpty()) {
                environment.insert(name, *value);
            } else {
                environment.remove(name);
            }
        }
        const TChildResult second =
            TryLockInAnotherProcess(product, QStringLiteral("ann"), {data}, environment);
        ASSERT_TRUE(second.ran) << c.Name;
        EXPECT_FALSE(second.acquired) << c.Name;
        EXPECT_EQ(second.message.toStdString(), Refusal(product, AccountName(::geteuid())).toStdString())
            << c.Name;

        // Another data folder is a lock of its own.
        const TChildResult elsewhere =
            TryLockInAnotherProcess(product, QStringLiteral("ann"), {other}, environment);
        ASSERT_TRUE(elsewhere.ran) << c.Name;
        EXPECT_TRUE(elsewhere.acquired) << c.Name;
    }

    // Asking again in the same process is refused as well: the lock is already taken.
    EXPECT_FALSE(AssertProgramUserMutex(product, QStringLiteral("ann"), {data}).Acquired);
}

TEST(ProgramMutex, ALockIsFreeAgainOnceItsProcessEndsOrItsHolderGivesItUp) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString product = UniqueProduct();
    const TChildResult child = TryLockInAnotherProcess(product, QStringLiteral("carl"), {home.path()});
    ASSERT_TRUE(child.ran);
    ASSERT_TRUE(child.acquired);
    // The child has ended, so its lock no longer counts.
    TProgramUserMutexResult taken = AssertProgramUserMutex(product, QStringLiteral("carl"), {home.path()});
    ASSERT_TRUE(taken.Acquired);
    EXPECT_FALSE(TryLockInAnotherProcess(product, QStringLiteral("carl"), {home.path()}).acquired);

    // Given up: the file goes, and the next start takes the lock.
    taken.Mutex.reset();
    EXPECT_TRUE(Entries(home.path()).isEmpty()) << Entries(home.path()).join(' ').toStdString();
    EXPECT_TRUE(TryLockInAnotherProcess(product, QStringLiteral("carl"), {home.path()}).acquired);
}

// The locks of several folders are taken in order, all or none: a start refused at one folder keeps
// no lock of the others and makes no folder after it.
TEST(ProgramMutex, EveryFolderIsLockedOrNone) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString product = UniqueProduct();
    const QString held = home.filePath(QStringLiteral("held"));
    const QString free = home.filePath(QStringLiteral("free"));
    const QString missing = home.filePath(QStringLiteral("missing"));
    ASSERT_TRUE(QDir().mkpath(held));
    ASSERT_TRUE(QDir().mkpath(free));
    const THoldingProbe holder(product, {held});
    ASSERT_TRUE(holder.Result().acquired);

    struct TCase {
        const char* Name;
        QStringList Folders;
        bool Acquired;
    };
    const TCase cases[] = {
        {"one folder, held", {held}, false},
        {"held first, a missing one after", {held, missing}, false},
        {"a free one first, held after", {free, held}, false},
        {"a free one and a missing one", {free, missing}, true},
    };
    for (const TCase& c : cases) {
        TProgramUserMutexResult result = AssertProgramUserMutex(product, QStringLiteral("dora"), c.Folders);
        EXPECT_EQ(result.Acquired, c.Acquired) << c.Name;
        EXPECT_EQ(result.Mutex != nullptr, c.Acquired) << c.Name;
        if (c.Acquired) {
            for (const QString& folder : c.Folders) {
                EXPECT_TRUE(QFileInfo::exists(ProgramUserMutexPath(product, folder)))
                    << c.Name << ": " << folder.toStdString();
            }
            result.Mutex.reset();
            QDir(missing).removeRecursively();
        } else {
            EXPECT_FALSE(QFileInfo::exists(missing)) << c.Name;
        }
        EXPECT_TRUE(Entries(free).isEmpty()) << c.Name << ": " << Entries(free).join(' ').toStdString();
        EXPECT_EQ(Entries(held).join(' ').toStdString(), (product + QStringLiteral(".lock")).toStdString())
            << c.Name;
    }
}

// A data folder may be shared by two accounts (root started with the user's home): the refusal
// names the account the running copy runs as.
TEST(ProgramMutex, TheRefusalNamesTheAccountOfTheRunningCopy) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can start the probe as another account";
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QFile::setPermissions(home.path(), QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                       QFileDevice::ExeUser | QFileDevice::ReadOther |
                                                       QFileDevice::WriteOther | QFileDevice::ExeOther));
    const QString product = UniqueProduct();
    const THoldingProbe holder(product, {home.path()},
                               {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                                QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")});
    ASSERT_TRUE(holder.Result().ran);
    ASSERT_TRUE(holder.Result().acquired);
    const TProgramUserMutexResult refused =
        AssertProgramUserMutex(product, QStringLiteral("root"), {home.path()});
    EXPECT_FALSE(refused.Acquired);
    EXPECT_EQ(refused.Message.toStdString(), Refusal(product, QStringLiteral("nobody")).toStdString());
}

TEST(ProgramMutex, AnAccountIsNamedAsTheAccountDatabaseNamesIt) {
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    ASSERT_TRUE(id.waitForFinished(10000));
    const struct {
        uint Uid;
        QString Name;
    } cases[] = {
        {0, QStringLiteral("root")},
        {static_cast<uint>(::geteuid()), QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed()},
        // No entry, and not this process's account: the number.
        {4123457, QStringLiteral("4123457")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountName(c.Uid).toStdString(), c.Name.toStdString()) << c.Uid;
    }
}
