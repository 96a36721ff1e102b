#include "uProgramMutex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// What the lock probe, a second process that tries the lock, reported.
struct TChildResult {
    bool ran = false;
    QString rule; // the lock rule it ran under (see RuleEnvironment)
    bool acquired = false;
    QString refusal;
    QString machine;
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
        if (line.startsWith(QStringLiteral("PROBE rule="))) {
            result.rule = line.mid(11);
        } else if (line.startsWith(QStringLiteral("PROBE acquired="))) {
            result.ran = true;
            result.acquired = line.mid(15).toInt() == 1;
        } else if (line.startsWith(QStringLiteral("PROBE refusal="))) {
            result.refusal = line.mid(14);
        } else if (line.startsWith(QStringLiteral("PROBE machine="))) {
            result.machine = line.mid(14);
        } else if (line.startsWith(QStringLiteral("PROBE message="))) {
            result.message = line.mid(14);
        }
    }
    return result;
}

// The environment of a probe that runs under the lock rule aRule (see support/helpers/lock_rule.cpp):
// "local", the system's own; "network", flock carried out as a POSIX write lock, as on a network
// disk's client, which a descriptor open for reading only cannot take; "none", a file system that
// keeps no locks.
QProcessEnvironment
RuleEnvironment(const QString& aRule,
                QProcessEnvironment aEnvironment = QProcessEnvironment::systemEnvironment()) {
    if (aRule == QStringLiteral("local")) {
        return aEnvironment;
    }
    const QString preloaded = aEnvironment.value(QStringLiteral("LD_PRELOAD"));
    aEnvironment.insert(QStringLiteral("LD_PRELOAD"),
                        QStringLiteral(QV_LOCK_RULE_LIBRARY) +
                            (preloaded.isEmpty() ? QString() : QLatin1Char(':') + preloaded));
    aEnvironment.insert(QStringLiteral("QV_LOCK_RULE"), aRule);
    // A sanitizer build wants its runtime first among the libraries; the preloaded one comes first.
    const QString asan = aEnvironment.value(QStringLiteral("ASAN_OPTIONS"));
    aEnvironment.insert(QStringLiteral("ASAN_OPTIONS"),
                        (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                            QStringLiteral("verify_asan_link_order=0"));
    return aEnvironment;
}

// Runs the probe on aFolders (with aOptions, see lock_probe.cpp) and returns what it reported; it
// holds the lock only while it runs.
TChildResult
TryLockInAnotherProcess(const QString& aProduct, const QString& aUser, const QStringList& aFolders,
                        const QProcessEnvironment& aEnvironment = QProcessEnvironment::systemEnvironment(),
                        const QStringList& aOptions = {}) {
    QProcess child;
    child.setProcessEnvironment(aEnvironment);
    child.start(QStringLiteral(QV_LOCK_PROBE), aOptions + QStringList{aProduct, aUser} + aFolders);
    const TChildResult result = ReadProbe(child);
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        ADD_FAILURE() << "probe process failed: " << child.readAllStandardError().toStdString();
    }
    return result;
}

// A probe that holds the lock of aFolders until it goes, started through aLauncher when given (to
// run it as another account), with aOptions (see lock_probe.cpp).
class THoldingProbe {
public:
    THoldingProbe(const QString& aProduct, const QStringList& aFolders, const QStringList& aLauncher = {},
                  const QStringList& aOptions = {},
                  const QProcessEnvironment& aEnvironment = QProcessEnvironment::systemEnvironment()) {
        fProcess.setProcessEnvironment(aEnvironment);
        const QStringList arguments = QStringList{QStringLiteral("--hold")} + aOptions +
                                      QStringList{aProduct, QStringLiteral("holder")} + aFolders;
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
    qint64 Pid() const { return fProcess.processId(); }
    // Ends it at once, as a crash or a power cut would: it gives nothing up.
    void Kill() {
        fProcess.kill();
        fProcess.waitForFinished(30000);
    }

private:
    QProcess fProcess;
    TChildResult fResult;
};

// A start in a user and mount namespace of its own, where aMount (a shell command; $D is aFolder)
// has made the folder read-only or full for it alone.
TChildResult TryLockInNamespace(const QString& aFolder, const QString& aMount, const QString& aProduct,
                                const QStringList& aFolders) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("D"), aFolder);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("unshare"),
                QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                            QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                            aMount + QStringLiteral(" && exec \"$0\" \"$@\""), QStringLiteral(QV_LOCK_PROBE),
                            aProduct, QStringLiteral("ann")} +
                    aFolders);
    const TChildResult result = ReadProbe(child);
    child.waitForFinished(120000);
    return result;
}

bool UserNamespacesWork() {
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                            QStringLiteral("--mount"), QStringLiteral("true")});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

bool WriteBytes(const QString& aPath, const QByteArray& aBytes) {
    QFile file(aPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(aBytes) == aBytes.size();
}

// Rewrites the file without making a new one, so a lock held on it stays held.
bool RewriteInPlace(const QString& aPath, const QByteArray& aBytes) {
    QFile file(aPath);
    return file.open(QIODevice::ReadWrite) && file.resize(0) && file.write(aBytes) == aBytes.size();
}

QByteArray ReadBytes(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Replaces the file as editors and sync tools save one: a new file written beside it and renamed
// over it.
bool ReplaceByRename(const QString& aPath, const QByteArray& aBytes) {
    const QString written = aPath + QStringLiteral(".saving");
    return WriteBytes(written, aBytes) &&
           ::rename(QFile::encodeName(written).constData(), QFile::encodeName(aPath).constData()) == 0;
}

// Every entry of aFolder (not below it) with its bytes; a folder's bytes are "(folder)".
std::map<std::string, std::string> FolderState(const QString& aFolder) {
    std::map<std::string, std::string> state;
    const QDir folder(aFolder);
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        state[entry.fileName().toStdString()] =
            entry.isDir() ? std::string("(folder)") : ReadBytes(entry.filePath()).toStdString();
    }
    return state;
}

// A lock file's text as a copy of this machine writes it, naming aPid and the boot aBoot.
QByteArray LockText(qint64 aPid, const QByteArray& aBoot) {
    return QByteArray::number(aPid) + "\nlock_probe\n" + QSysInfo::machineHostName().toUtf8() + '\n' +
           QSysInfo::machineUniqueId() + '\n' + aBoot + '\n';
}

// The process id the lock file names (its first line).
qint64 LockFilePid(const QString& aPath) {
    return ReadBytes(aPath).split('\n').value(0).toLongLong();
}

QString UniqueProduct() {
    return QStringLiteral("QvLockTest") + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

QString Refusal(const QString& aProduct, const QString& aAccount) {
    return QStringLiteral("There is already a running instance of ") + aProduct +
           QStringLiteral(" on your computer with username: ") + aAccount;
}

// What aFolder holds, but for the file that carries aProduct's lock on the folder, which stays there
// once made.
QStringList Entries(const QString& aFolder, const QString& aProduct) {
    QStringList entries =
        QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeAll(QFileInfo(ProgramFolderLockPath(aProduct, aFolder)).fileName());
    return entries;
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

// A lock file that names no running copy is taken over, whatever its holder left in it: a holder
// that ended (given up or killed), a file left empty or zero-filled by a power cut soon after a
// start (it is written without a sync), a text that is no lock. A running holder keeps its lock,
// even when its file has been emptied. What is taken is a real lock: another start is refused.
TEST(ProgramMutex, ALockIsFreeAgainOnceItsProcessEndsOrItsHolderGivesItUp) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString product = UniqueProduct();
    const QString path = ProgramUserMutexPath(product, home.path());
    const QString account = AccountName(::geteuid());
    struct TCase {
        const char* Name;
        // Leaves the lock file as the row says; returns the holder that still runs, if any.
        std::function<std::unique_ptr<THoldingProbe>()> Prepare;
        bool Acquired;
    };
    const auto holder = [&] {
        auto probe = std::make_unique<THoldingProbe>(product, QStringList{home.path()});
        EXPECT_TRUE(probe->Result().acquired);
        return probe;
    };
    const auto file = [&path](const QByteArray& aBytes) {
        return [&path, aBytes] {
            EXPECT_TRUE(WriteBytes(path, aBytes));
            return std::unique_ptr<THoldingProbe>();
        };
    };
    const TCase cases[] = {
        {"its holder gave it up",
         [&] {
             holder().reset();
             EXPECT_FALSE(QFileInfo::exists(path));
             return std::unique_ptr<THoldingProbe>();
         },
         true},
        {"its holder was killed",
         [&] {
             auto probe = holder();
             probe->Kill();
             EXPECT_TRUE(QFileInfo::exists(path)) << "a killed holder leaves its file";
             return std::unique_ptr<THoldingProbe>();
         },
         true},
        {"an empty file", file(QByteArray()), true},
        {"a zero-filled file", file(QByteArray(128, '\0')), true},
        {"a text that is no lock", file("not a lock\n\xff\xfe\n"), true},
        {"a process id of 0", file("0\nquorvane\n" + QSysInfo::machineHostName().toUtf8() + '\n'), true},
        {"a running holder", holder, false},
        {"a running holder whose file was emptied",
         [&] {
             auto probe = holder();
             EXPECT_TRUE(WriteBytes(path, QByteArray()));
             return probe;
         },
         false},
    };
    for (const TCase& c : cases) {
        const std::unique_ptr<THoldingProbe> running = c.Prepare();
        TProgramUserMutexResult result =
            AssertProgramUserMutex(product, QStringLiteral("carl"), {home.path()});
        EXPECT_EQ(result.Acquired, c.Acquired) << c.Name << ": " << result.Message.toStdString();
        if (c.Acquired) {
            EXPECT_EQ(result.Refusal, TProgramMutexRefusal::None) << c.Name;
            // The file is this process's now, and another start meets it.
            EXPECT_EQ(LockFilePid(path), QCoreApplication::applicationPid()) << c.Name;
            EXPECT_FALSE(TryLockInAnotherProcess(product, QStringLiteral("carl"), {home.path()}).acquired)
                << c.Name;
            // Given up: the lock file goes; the file that carries the folder's lock stays for the next
            // start.
            result.Mutex.reset();
            EXPECT_FALSE(QFileInfo::exists(path)) << c.Name;
            EXPECT_TRUE(QFileInfo::exists(ProgramFolderLockPath(product, home.path()))) << c.Name;
        } else {
            EXPECT_EQ(result.Refusal, TProgramMutexRefusal::Running) << c.Name;
            EXPECT_EQ(result.Message.toStdString(), Refusal(product, account).toStdString()) << c.Name;
            EXPECT_EQ(result.LockFile, path) << c.Name;
            EXPECT_TRUE(QFileInfo::exists(path)) << c.Name;
        }
        // The take-over leaves nothing of its own behind, but the folder's lock file.
        const QStringList left = Entries(home.path(), product);
        EXPECT_TRUE(left.isEmpty() || (running && left == QStringList{QFileInfo(path).fileName()}))
            << c.Name << ": " << left.join(' ').toStdString();
    }
    EXPECT_TRUE(TryLockInAnotherProcess(product, QStringLiteral("carl"), {home.path()}).acquired);
}

// The proof that a copy runs does not go with its lock file's name: whatever became of the file
// under a running holder (rewritten in place, replaced by a file renamed over it, as editors and
// sync tools save, or removed), a start in this process and one in another are refused, and
// neither touches the folder. Once the holder ends, the folder is free. The holder and the other
// start run under the local disk's lock rule, then under a network disk's, where flock is a POSIX
// write lock that a descriptor open for reading only cannot take (the start in this process, whose
// rule is the local one, only under the first).
TEST(ProgramMutex, ARunningHolderKeepsTheFolderHoweverItsLockFileWasChangedReplacedOrRemoved) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString product = UniqueProduct();
    const QString path = ProgramUserMutexPath(product, home.path());
    const QString account = AccountName(::geteuid());
    const QByteArray gone = LockText(999999999, QSysInfo::bootUniqueId());
    struct TCase {
        const char* Name;
        std::function<bool(const QByteArray& aHeld)> Change; // aHeld: the holder's text
    };
    const TCase cases[] = {
        {"left as it is", [](const QByteArray&) { return true; }},
        {"rewritten in place, empty", [&](const QByteArray&) { return RewriteInPlace(path, {}); }},
        {"rewritten in place, zero-filled",
         [&](const QByteArray&) { return RewriteInPlace(path, QByteArray(128, '\0')); }},
        {"rewritten in place, naming a process gone",
         [&](const QByteArray&) { return RewriteInPlace(path, gone); }},
        {"replaced by rename, the same text",
         [&](const QByteArray& aHeld) { return ReplaceByRename(path, aHeld); }},
        {"replaced by rename, empty", [&](const QByteArray&) { return ReplaceByRename(path, {}); }},
        {"replaced by rename, naming a process gone",
         [&](const QByteArray&) { return ReplaceByRename(path, gone); }},
        {"replaced by rename, a text that is no lock",
         [&](const QByteArray&) { return ReplaceByRename(path, "not a lock\n"); }},
        {"removed", [&](const QByteArray&) { return QFile::remove(path); }},
    };
    for (const QString& rule : {QStringLiteral("local"), QStringLiteral("network")}) {
        const QProcessEnvironment environment = RuleEnvironment(rule);
        for (const TCase& c : cases) {
            SCOPED_TRACE(rule.toStdString() + ": " + c.Name);
            {
                const THoldingProbe holder(product, {home.path()}, {}, {}, environment);
                ASSERT_TRUE(holder.Result().acquired);
                ASSERT_EQ(holder.Result().rule.toStdString(), rule.toStdString());
                ASSERT_TRUE(c.Change(ReadBytes(path)));
                const std::map<std::string, std::string> before = FolderState(home.path());

                if (rule == QStringLiteral("local")) {
                    const TProgramUserMutexResult here =
                        AssertProgramUserMutex(product, QStringLiteral("carl"), {home.path()});
                    EXPECT_FALSE(here.Acquired);
                    EXPECT_EQ(here.Refusal, TProgramMutexRefusal::Running);
                    EXPECT_EQ(here.Message.toStdString(), Refusal(product, account).toStdString());
                    EXPECT_EQ(here.LockFile, path);
                }
                const TChildResult there =
                    TryLockInAnotherProcess(product, QStringLiteral("carl"), {home.path()}, environment);
                ASSERT_TRUE(there.ran);
                EXPECT_EQ(there.rule.toStdString(), rule.toStdString());
                EXPECT_FALSE(there.acquired);
                EXPECT_EQ(there.refusal.toStdString(), "running") << there.message.toStdString();
                EXPECT_EQ(there.message.toStdString(), Refusal(product, account).toStdString());
                EXPECT_EQ(FolderState(home.path()), before) << "the refused starts touched the folder";
            }
            for (const QString& left : Entries(home.path(), product)) {
                QFile::remove(home.filePath(left));
            }
            TProgramUserMutexResult after =
                AssertProgramUserMutex(product, QStringLiteral("carl"), {home.path()});
            EXPECT_TRUE(after.Acquired) << after.Message.toStdString();
        }
    }
}

// Two starts at once on a folder whose lock file was left empty (a power cut soon after a start):
// one runs, and the other is told that a copy runs, never that the file cannot be taken over
// (whose advice, to remove the file, would let a third copy start beside the first); under the
// local disk's lock rule and under a network disk's (see RuleEnvironment). Each trial starts both
// probes together: they wait on one pipe, whose writing end is then closed.
TEST(ProgramMutex, OfTwoStartsAtOnceOnAStaleLockOneRunsAndTheOtherIsToldThatACopyRuns) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString product = UniqueProduct();
    const QString path = ProgramUserMutexPath(product, home.path());
    const QString account = AccountName(::geteuid());
    constexpr int kBarrierFd = 100;
    // Each trial takes about a second (the winner waits for the empty file to be written first):
    // fewer under the network disk's rule, where a loser of the old folder lock was told to remove
    // the file in most trials.
    const struct {
        QString Rule;
        int Trials;
    } rules[] = {{QStringLiteral("local"), 50}, {QStringLiteral("network"), 25}};
    for (const auto& [rule, trials] : rules) {
        const QProcessEnvironment environment = RuleEnvironment(rule);
        for (int trial = 0; trial < trials; ++trial) {
            SCOPED_TRACE(rule.toStdString() + " " + std::to_string(trial));
            ASSERT_TRUE(WriteBytes(path, {}));
            std::array<int, 2> barrier = {-1, -1};
            ASSERT_EQ(::pipe2(barrier.data(), O_CLOEXEC), 0);
            std::array<std::unique_ptr<QProcess>, 2> starts;
            for (auto& start : starts) {
                start = std::make_unique<QProcess>();
                start->setProcessEnvironment(environment);
                // The reading end, open in the probe under a number it is told.
                start->setChildProcessModifier([reading = barrier[0]] {
                    if (reading == kBarrierFd) {
                        ::fcntl(reading, F_SETFD, 0);
                    } else {
                        ::dup2(reading, kBarrierFd);
                    }
                });
                start->start(QStringLiteral(QV_LOCK_PROBE),
                             {QStringLiteral("--hold"), QStringLiteral("--barrier-fd"),
                              QString::number(kBarrierFd), product, QStringLiteral("carl"), home.path()});
            }
            for (auto& start : starts) {
                while (!start->canReadLine()) {
                    if (!start->waitForReadyRead(120000)) {
                        break;
                    }
                }
                EXPECT_EQ(start->readLine().trimmed().toStdString(), "PROBE waiting");
            }
            ::close(barrier[1]);
            ::close(barrier[0]);
            std::array<TChildResult, 2> results;
            for (size_t i = 0; i < starts.size(); ++i) {
                results[i] = ReadProbe(*starts[i]);
                ASSERT_TRUE(results[i].ran);
                EXPECT_EQ(results[i].rule.toStdString(), rule.toStdString());
            }
            ASSERT_NE(results[0].acquired, results[1].acquired) << "exactly one of the two runs";
            const TChildResult& loser = results[0].acquired ? results[1] : results[0];
            EXPECT_EQ(loser.refusal.toStdString(), "running") << loser.message.toStdString();
            EXPECT_EQ(loser.message.toStdString(), Refusal(product, account).toStdString());
            for (auto& start : starts) {
                start->closeWriteChannel();
                EXPECT_TRUE(start->waitForFinished(120000));
            }
            EXPECT_TRUE(Entries(home.path(), product).isEmpty())
                << Entries(home.path(), product).join(' ').toStdString();
        }
    }
}

// A running copy that holds its lock file alone (the file that carries the folder's lock was
// removed under it) is still seen by the lock on its lock file when that file's text, emptied or
// zero-filled in place, says nothing: a second start is refused as for a running copy and leaves
// the file as it is. Under a network disk's lock rule, where a descriptor open for reading only
// cannot take that lock, the start asks the system whether another holds it.
TEST(ProgramMutex, ARunningCopyIsSeenByTheLockOnItsLockFileUnderEitherRule) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString product = UniqueProduct();
    const QString path = ProgramUserMutexPath(product, home.path());
    const QString account = AccountName(::geteuid());
    const struct {
        const char* Name;
        QByteArray Text;
    } texts[] = {{"emptied", QByteArray()}, {"zero-filled", QByteArray(128, '\0')}};
    for (const QString& rule : {QStringLiteral("local"), QStringLiteral("network")}) {
        const QProcessEnvironment environment = RuleEnvironment(rule);
        for (const auto& text : texts) {
            SCOPED_TRACE(rule.toStdString() + ": " + text.Name);
            const THoldingProbe holder(product, {home.path()}, {}, {}, environment);
            ASSERT_TRUE(holder.Result().acquired);
            ASSERT_EQ(holder.Result().rule.toStdString(), rule.toStdString());
            QFile::remove(ProgramFolderLockPath(product, home.path()));
            ASSERT_TRUE(RewriteInPlace(path, text.Text));
            const TChildResult start =
                TryLockInAnotherProcess(product, QStringLiteral("carl"), {home.path()}, environment);
            ASSERT_TRUE(start.ran);
            EXPECT_EQ(start.rule.toStdString(), rule.toStdString());
            EXPECT_FALSE(start.acquired);
            EXPECT_EQ(start.refusal.toStdString(), "running") << start.message.toStdString();
            EXPECT_EQ(start.message.toStdString(), Refusal(product, account).toStdString());
            EXPECT_EQ(ReadBytes(path), text.Text);
        }
    }
}

// Where the file system keeps no locks at all (every lock call fails), nothing tells whether a
// running copy holds a lock file whose text says nothing: such a file is refused, not taken over,
// and the start says to remove it if no copy runs. A lock file naming a process of this machine that
// has gone (or one of an earlier boot) is still taken over, one naming a running copy refuses as
// that copy, and a folder without one is taken.
TEST(ProgramMutex, WhereNoLockCanBeTakenALockFileThatCannotBeJudgedIsRefusedOneOfAProcessGoneTakenOver) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString product = UniqueProduct();
    const QString path = ProgramUserMutexPath(product, home.path());
    const QString account = AccountName(::geteuid());
    const QProcessEnvironment environment = RuleEnvironment(QStringLiteral("none"));
    const QByteArray earlierBoot = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const auto file = [&path](const QByteArray& aBytes) {
        return [&path, aBytes] {
            EXPECT_TRUE(WriteBytes(path, aBytes));
            return std::unique_ptr<THoldingProbe>();
        };
    };
    const auto holder = [&](std::optional<QByteArray> aRewritten) {
        return [&, aRewritten] {
            auto probe = std::make_unique<THoldingProbe>(product, QStringList{home.path()}, QStringList{},
                                                         QStringList{}, environment);
            EXPECT_TRUE(probe->Result().acquired);
            EXPECT_EQ(probe->Result().rule.toStdString(), "none");
            if (aRewritten) {
                EXPECT_TRUE(RewriteInPlace(path, *aRewritten));
            }
            return probe;
        };
    };
    struct TCase {
        const char* Name;
        std::function<std::unique_ptr<THoldingProbe>()> Prepare; // returns the holder that runs, if any
        QString Refusal;                                         // "none": taken
    };
    const TCase cases[] = {
        {"no lock file", file({}), QStringLiteral("none")},
        {"an empty lock file", file(QByteArray()), QStringLiteral("unusable")},
        {"a zero-filled lock file", file(QByteArray(128, '\0')), QStringLiteral("unusable")},
        {"a text that is no lock", file("not a lock\n\xff\xfe\n"), QStringLiteral("unusable")},
        {"a lock file naming a process gone", file(LockText(999999999, QSysInfo::bootUniqueId())),
         QStringLiteral("none")},
        {"a lock file of an earlier boot", file(LockText(QCoreApplication::applicationPid(), earlierBoot)),
         QStringLiteral("none")},
        {"a running copy's lock file", holder(std::nullopt), QStringLiteral("running")},
        {"a running copy's lock file, emptied", holder(QByteArray()), QStringLiteral("unusable")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<THoldingProbe> running = c.Prepare();
        if (std::string(c.Name) == "no lock file") {
            QFile::remove(path);
        }
        const QByteArray before = ReadBytes(path);
        {
            const THoldingProbe start(product, {home.path()}, {}, {}, environment);
            const TChildResult& result = start.Result();
            ASSERT_TRUE(result.ran);
            EXPECT_EQ(result.rule.toStdString(), "none");
            EXPECT_EQ(result.refusal.toStdString(), c.Refusal.toStdString()) << result.message.toStdString();
            EXPECT_EQ(result.acquired, c.Refusal == QStringLiteral("none"));
            if (result.acquired) {
                EXPECT_EQ(LockFilePid(path), start.Pid());
            } else {
                EXPECT_EQ(ReadBytes(path), before) << "a refused start leaves the lock file as it is";
            }
            if (c.Refusal == QStringLiteral("unusable")) {
                EXPECT_TRUE(result.message.contains(QStringLiteral("\"") + path + QStringLiteral("\"")) &&
                            result.message.contains(QStringLiteral("remove that file")))
                    << result.message.toStdString();
            } else if (c.Refusal == QStringLiteral("running")) {
                EXPECT_EQ(result.message.toStdString(), Refusal(product, account).toStdString());
            }
        }
        if (c.Refusal == QStringLiteral("none")) {
            EXPECT_FALSE(QFileInfo::exists(path)) << "the start gave its lock file up as it ended";
        }
        QFile::remove(path);
    }
}

// A lock file is judged by the process it names: one that runs on this machine since it last
// started is a running copy whatever account it runs as (a start of an ordinary account may not
// even signal it), one of an earlier start of the machine is not, even where a process of that id
// runs now. The other accounts' starts run as ordinary accounts: root may signal every process,
// which would hide how a process of another account is seen.
TEST(ProgramMutex, ALockFileNamesARunningCopyWhenItsProcessRunsSinceThisBootUnderAnyAccount) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can run the holder and the starts as other accounts";
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(home.path(), open));
    const QString product = UniqueProduct();
    // The holder runs as nobody; the starts judging its lock as another ordinary account.
    constexpr uint kHolderUid = 65534;
    constexpr uint kStarterUid = 65533;
    const QString held = home.filePath(QStringLiteral("held"));
    const QString judged = home.filePath(QStringLiteral("judged"));
    for (const QString& folder : {held, judged}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, open));
    }
    const THoldingProbe holder(product, {held}, {}, {QStringLiteral("--uid"), QString::number(kHolderUid)});
    ASSERT_TRUE(holder.Result().acquired);
    const qint64 holderPid = LockFilePid(ProgramUserMutexPath(product, held));
    ASSERT_GT(holderPid, 0);
    const QByteArray thisBoot = QSysInfo::bootUniqueId();
    ASSERT_FALSE(thisBoot.isEmpty());
    const QByteArray earlierBoot = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QString holderAccount = AccountName(kHolderUid);
    const QString judgedFile = ProgramUserMutexPath(product, judged);

    // A lock file of the holder's account, which the start can read but neither write nor lock for
    // writing: it is judged by its text alone.
    struct TCase {
        const char* Name;
        QString Folder;
        std::optional<QByteArray> Text; // none: the holder's own file
        QString Refusal;
    };
    const TCase cases[] = {
        {"a copy of another account holds the folder", held, std::nullopt, QStringLiteral("running")},
        {"a lock file naming a running process of another account", judged, LockText(holderPid, thisBoot),
         QStringLiteral("running")},
        // Nothing names a copy: the start says why it cannot take the file over.
        {"a lock file of another account naming a process gone", judged, LockText(999999999, thisBoot),
         QStringLiteral("unusable")},
        {"a lock file of another account of an earlier boot", judged, LockText(holderPid, earlierBoot),
         QStringLiteral("unusable")},
    };
    for (const TCase& c : cases) {
        if (c.Text) {
            ASSERT_TRUE(WriteBytes(judgedFile, *c.Text)) << c.Name;
            ASSERT_EQ(::chown(QFile::encodeName(judgedFile).constData(), kHolderUid, kHolderUid), 0)
                << c.Name;
        }
        const TChildResult start = TryLockInAnotherProcess(
            product, QStringLiteral("carl"), {c.Folder}, QProcessEnvironment::systemEnvironment(),
            {QStringLiteral("--uid"), QString::number(kStarterUid)});
        ASSERT_TRUE(start.ran) << c.Name;
        EXPECT_FALSE(start.acquired) << c.Name;
        EXPECT_EQ(start.refusal.toStdString(), c.Refusal.toStdString())
            << c.Name << ": " << start.message.toStdString();
        if (c.Refusal == QStringLiteral("running")) {
            EXPECT_EQ(start.message.toStdString(), Refusal(product, holderAccount).toStdString()) << c.Name;
        }
        if (c.Text) {
            EXPECT_EQ(ReadBytes(judgedFile), *c.Text) << c.Name;
        }
    }

    // Judged by this process (root), which may take the file over: a file naming this very process
    // is a running copy in this boot and stale when written in an earlier one.
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n';
    for (const auto& [boot, acquired] : {std::pair{thisBoot, false}, std::pair{earlierBoot, true}}) {
        ASSERT_TRUE(WriteBytes(judgedFile, self + boot + '\n'));
        TProgramUserMutexResult result = AssertProgramUserMutex(product, QStringLiteral("carl"), {judged});
        EXPECT_EQ(result.Acquired, acquired) << boot.toStdString() << ": " << result.Message.toStdString();
        if (acquired) {
            EXPECT_EQ(LockFilePid(judgedFile), QCoreApplication::applicationPid());
        } else {
            EXPECT_EQ(result.Refusal, TProgramMutexRefusal::Running);
            EXPECT_EQ(ReadBytes(judgedFile), self + boot + '\n');
        }
    }
}

// A home on a network disk may be shared by two machines: a lock file that names another machine
// names that machine and the file, and is taken over only once the user agrees (for that file);
// while a copy there still holds it, not even then.
TEST(ProgramMutex, ALockOfAnotherMachineIsNamedAndTakenOverOnlyWhenTheUserAgrees) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString product = UniqueProduct();
    const QString path = ProgramUserMutexPath(product, home.path());
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray boot = QSysInfo::bootUniqueId();
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        QString Machine;
    };
    std::vector<TCase> cases = {
        {"another host name", "4242\nquorvane\nfar-away-pc\n", QStringLiteral("far-away-pc")},
        {"another host name and machine id", "4242\nquorvane\nfar-away-pc\n0123456789abcdef\n" + boot + '\n',
         QStringLiteral("far-away-pc")},
    };
    if (!QSysInfo::machineUniqueId().isEmpty()) {
        // A copy of this machine's system (a cloned virtual machine) keeps its name.
        cases.push_back({"this host name with another machine id",
                         QByteArray::number(QCoreApplication::applicationPid()) + "\nquorvane\n" + host +
                             "\n0123456789abcdef\n" + boot + '\n',
                         QString::fromUtf8(host)});
    }
    for (const TCase& c : cases) {
        ASSERT_TRUE(WriteBytes(path, c.Bytes)) << c.Name;
        for (const QStringList& agreed :
             {QStringList{}, QStringList{home.filePath(QStringLiteral("other.lock"))}}) {
            const TProgramUserMutexResult refused =
                AssertProgramUserMutex(product, QStringLiteral("ann"), {home.path()}, agreed);
            EXPECT_FALSE(refused.Acquired) << c.Name;
            EXPECT_EQ(refused.Refusal, TProgramMutexRefusal::OtherMachine) << c.Name;
            EXPECT_EQ(refused.Machine, c.Machine) << c.Name;
            EXPECT_EQ(refused.LockFile, path) << c.Name;
            EXPECT_TRUE(refused.Message.contains(QStringLiteral("\"") + c.Machine + QStringLiteral("\"")) &&
                        refused.Message.contains(QStringLiteral("\"") + path + QStringLiteral("\"")))
                << c.Name << ": " << refused.Message.toStdString();
            EXPECT_TRUE(refused.Question.startsWith(refused.Message)) << c.Name;
            EXPECT_EQ(ReadBytes(path), c.Bytes) << c.Name << ": nothing is touched before the user agrees";
        }
        TProgramUserMutexResult taken =
            AssertProgramUserMutex(product, QStringLiteral("ann"), {home.path()}, {path});
        EXPECT_TRUE(taken.Acquired) << c.Name << ": " << taken.Message.toStdString();
        EXPECT_EQ(LockFilePid(path), QCoreApplication::applicationPid()) << c.Name;
        taken.Mutex.reset();
    }

    // A copy on that machine still holds the file (here: a holder whose file names another machine).
    const THoldingProbe holder(product, {home.path()});
    ASSERT_TRUE(holder.Result().acquired);
    ASSERT_TRUE(RewriteInPlace(path, "4242\nquorvane\nfar-away-pc\n"));
    const TProgramUserMutexResult held =
        AssertProgramUserMutex(product, QStringLiteral("ann"), {home.path()}, {path});
    EXPECT_FALSE(held.Acquired);
    EXPECT_EQ(held.Refusal, TProgramMutexRefusal::OtherMachine);
    EXPECT_TRUE(held.Question.isEmpty()) << "nothing left to agree to";
    EXPECT_EQ(ReadBytes(path), QByteArray("4242\nquorvane\nfar-away-pc\n"));
}

// A folder where nothing can be written says so, rather than that a copy runs: a read-only one,
// with or without a lock file left in it, one on a full disk, and a data folder still to be made on
// a read-only disk. Each runs in a mount namespace of its own, where the folder is made read-only
// or full for that start alone.
TEST(ProgramMutex, AFolderThatIsReadOnlyOrFullSaysSoNotThatACopyRuns) {
    if (!UserNamespacesWork()) {
        GTEST_SKIP() << "the system allows no user namespaces (unshare), which these starts run in";
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString product = UniqueProduct();
    const QString folder = home.filePath(QStringLiteral("data"));
    const QString lockFile = ProgramUserMutexPath(product, folder);
    const QString readOnly =
        QStringLiteral("mount --bind \"$D\" \"$D\" && mount -o remount,bind,ro \"$D\" \"$D\"");
    const QString full = QStringLiteral("mount -t tmpfs -o size=4k tmpfs \"$D\" && "
                                        "{ head -c 65536 /dev/zero > \"$D/fill\" 2>/dev/null; true; }");
    struct TCase {
        const char* Name;
        std::optional<QByteArray> LockFile; // what the folder holds before; none: nothing
        QString Mount;
        QString Start; // the folder the start locks
        QString Says;
    };
    const TCase cases[] = {
        {"a read-only folder", std::nullopt, readOnly, folder, QStringLiteral("is read-only")},
        {"a read-only folder with an empty lock file", QByteArray(), readOnly, folder,
         QStringLiteral("is read-only")},
        {"a read-only folder with a lock file of a process gone",
         QByteArray("999999999\nquorvane\n") + QSysInfo::machineHostName().toUtf8() + '\n', readOnly, folder,
         QStringLiteral("is read-only")},
        {"a full disk", std::nullopt, full, folder, QStringLiteral("is full")},
        {"a folder to be made on a read-only disk", std::nullopt, readOnly,
         folder + QStringLiteral("/Quorvane"), QStringLiteral("is read-only")},
    };
    for (const TCase& c : cases) {
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder)) << c.Name;
        if (c.LockFile) {
            ASSERT_TRUE(WriteBytes(lockFile, *c.LockFile)) << c.Name;
        }
        const TChildResult result = TryLockInNamespace(folder, c.Mount, product, {c.Start});
        EXPECT_TRUE(result.ran) << c.Name;
        EXPECT_FALSE(result.acquired) << c.Name;
        EXPECT_EQ(result.refusal.toStdString(), "unusable") << c.Name;
        EXPECT_TRUE(result.message.contains(c.Says)) << c.Name << ": " << result.message.toStdString();
        EXPECT_TRUE(result.message.contains(QStringLiteral("\"") + folder + QStringLiteral("\"")))
            << c.Name << ": " << result.message.toStdString();
        EXPECT_FALSE(result.message.contains(QStringLiteral("already a running instance"))) << c.Name;
    }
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
        EXPECT_TRUE(Entries(free, product).isEmpty())
            << c.Name << ": " << Entries(free, product).join(' ').toStdString();
        EXPECT_EQ(Entries(held, product).join(' ').toStdString(),
                  (product + QStringLiteral(".lock")).toStdString())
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
