#include "uProgramMutex.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUuid>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Runs the lock probe as a second process that only tries the lock, in this process's runtime
// folder, and returns what it reported.
struct TChildResult {
    bool ran = false;
    bool acquired = false;
    QString message;
};

TChildResult TryLockInAnotherProcess(const QString& aProduct, const QString& aUser) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(QV_LOCK_PROBE), {aProduct, aUser});
    TChildResult result;
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        ADD_FAILURE() << "probe process failed: " << child.errorString().toStdString() << " "
                      << child.readAllStandardError().toStdString();
        return result;
    }
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("PROBE acquired="))) {
            result.ran = true;
            result.acquired = line.mid(15).toInt() == 1;
        } else if (line.startsWith(QStringLiteral("PROBE message="))) {
            result.message = line.mid(14);
        }
    }
    return result;
}

QString UniqueProduct() {
    return QStringLiteral("QvLockTest") + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

} // namespace

TEST(ProgramMutex, SecondProcessOfTheSameUserIsRefused) {
    const QString product = UniqueProduct();
    const auto first = AssertProgramUserMutex(product, QStringLiteral("ann"));
    ASSERT_TRUE(first.Acquired);
    EXPECT_TRUE(first.Message.isEmpty());
    EXPECT_TRUE(ProgramUserMutexPath(product, QStringLiteral("ann"))
                    .startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)));

    const TChildResult second = TryLockInAnotherProcess(product, QStringLiteral("ann"));
    ASSERT_TRUE(second.ran);
    EXPECT_FALSE(second.acquired);
    EXPECT_EQ(second.message, QStringLiteral("There is already a running instance of ") + product +
                                  QStringLiteral(" on your computer with username: ann"));

    // Another user of the same product is a separate lock.
    const TChildResult other = TryLockInAnotherProcess(product, QStringLiteral("bob"));
    ASSERT_TRUE(other.ran);
    EXPECT_TRUE(other.acquired);

    // Asking again in the same process is refused as well: the lock is already taken.
    EXPECT_FALSE(AssertProgramUserMutex(product, QStringLiteral("ann")).Acquired);
}

TEST(ProgramMutex, LockOfAnEndedProcessIsFreeAgain) {
    const QString product = UniqueProduct();
    const TChildResult child = TryLockInAnotherProcess(product, QStringLiteral("carl"));
    ASSERT_TRUE(child.ran);
    ASSERT_TRUE(child.acquired);
    // The child has ended, so its lock no longer counts.
    EXPECT_TRUE(AssertProgramUserMutex(product, QStringLiteral("carl")).Acquired);
}
