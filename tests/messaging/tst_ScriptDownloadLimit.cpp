// A script's DownloadUrl takes no more of a page than the run may hold: the lesser of the limit of
// a string and what its memory budget has left. An answer of 1 GiB and one that never ends stop
// there, and the run ends with an error that says so (the script may catch it), its process within
// the budget. The runs' files may not pass the largest page a run may take and 64 MiB
// (FileSizeLimit.h): a read that went on past its maximum ends the probe there, and the case fails
// naming that limit rather than fill the disk.
#include "HttpTestPeers.h"
#include "ResidentPeak.h"
#include "SpawnedProcess.h"
#include "tst_ScriptSupport.h"
#include "uDownload.h"
#include "uScriptExtensions.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

constexpr qint64 kMiB = qint64{1} << 20;
// The small budget of the runs, and what a process may take past it: the values made between two
// measures of the budget, the transfer's buffers and the allocator's rounding.
constexpr qint64 kSmallBudget = 16 * kMiB;
constexpr qint64 kSlack = 8 * kMiB;
// The resident bytes a byte the run holds may cost: under ThreadSanitizer, two more of shadow memory
// beside it (its allocator copies a block that grows rather than moving its pages, so the old block
// and its shadow are resident while the new one fills).
#if defined(__SANITIZE_THREAD__)
constexpr qint64 kResidentPerByte = 3;
#else
constexpr qint64 kResidentPerByte = 1;
#endif

// The most a probe's process may grow while a run with aBudget reads a page.
constexpr qint64 MostGrowth(qint64 aBudget) {
    return kResidentPerByte * (aBudget + kSlack) + kSanitizerResidentSlack;
}

// How the run read the page: the system download, or a client of its caller's own.
enum TReader { rdSystem, rdOwnClient };

// How a run of aScript with aBudget ended in a process of its own ("output: " and what it wrote, or
// the executor's error; then a line break and what it wrote), and how much that process grew.
TProbeOutput RunWithBudget(TReader aReader, const QString& aScript, qint64 aBudget) {
    QByteArray output;
    QString error;
    const bool ran =
        RunProgramToEnd(QStringLiteral(QV_SCRIPT_DOWNLOAD_PROBE),
                        {aReader == rdSystem ? QStringLiteral("system") : QStringLiteral("client"),
                         QString::number(aBudget), DownloadDataFolder(), aScript},
                        output, error, std::chrono::minutes(3));
    return ran ? ParseProbeOutput(output) : TProbeOutput{-1, QStringLiteral("the probe failed: ") + error};
}

class ScriptDownloadLimit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        SetDownloadDataFolder(fDir.path());
        ServeLargeAnswers(fServer.Server(), fLarge);
        fServer.Start();
    }
    void TearDown() override {
        fLarge.Ending = true;
        SetDownloadDataFolder(QString());
    }

    QTemporaryDir fDir;
    TLargeAnswers fLarge;
    TLocalHttpServer fServer; // last: it stops before the members its handlers use
};

// Under the default budget and a small one, through the system download and a client of the
// caller's own, 1 GiB and an endless answer end the run with the error, at a maximum within the
// limit of a string and a third of the budget, in a process of its own that stays within the budget.
TEST_F(ScriptDownloadLimit, APageLargerThanTheRunMayHoldEndsItWithAClearError) {
    for (const qint64 budget : {kScriptMemoryBudget, kSmallBudget}) {
        for (const char* path : {"/huge", "/endless"}) {
            for (const TReader reader : {rdSystem, rdOwnClient}) {
                SCOPED_TRACE(std::string(path) +
                             (reader == rdSystem ? ", the system download" : ", its own client") +
                             ", budget " + std::to_string(budget));
                const QString url = fServer.Url(QString::fromLatin1(path));
                const QString script =
                    QStringLiteral("var page: string;\nbegin\n  Output('before');\n"
                                   "  page := DownloadUrl('%1');\n  Output('after' + page);\nend.")
                        .arg(url);
                const TProbeOutput run = RunWithBudget(reader, script, budget);
                std::printf("%s, %s, budget %lld MiB: the process grew %.1f MiB\n", path,
                            reader == rdSystem ? "the system download" : "its own client",
                            static_cast<long long>(budget / kMiB), double(run.Growth) / double(kMiB));
                const QRegularExpression expected(
                    QStringLiteral("^Could not execute script\\.\r\n\r\nThe page at %1 is larger than the "
                                   "script may hold \\((\\d+) bytes\\)\\. at 0\\.4\nbefore$")
                        .arg(QRegularExpression::escape(url)));
                const QRegularExpressionMatch match = expected.match(run.Result);
                ASSERT_TRUE(match.hasMatch()) << run.Result;
                const qint64 maxBytes = match.captured(1).toLongLong();
                EXPECT_GT(maxBytes, 0);
                EXPECT_LE(maxBytes, std::min(kScriptMaxStringLength, budget / 3));
                EXPECT_GE(run.Growth, 0);
                EXPECT_LE(run.Growth, MostGrowth(budget));
                // Nothing of the page stays in the data folder.
                EXPECT_FALSE(QFile::exists(QDir(fDir.path()).filePath(kOsDownloadFileName)));
            }
        }
    }
}

// The error is the script's to handle: one that catches it goes on, and the page it could not hold
// took nothing past the budget.
TEST_F(ScriptDownloadLimit, AScriptMayCatchTheErrorAndGoOn) {
    const QString script =
        QStringLiteral(
            "var page: string;\nbegin\n  try\n    page := DownloadUrl('%1');\n  except\n"
            "    Output('too large; ');\n  end;\n  Output('goes on with ' + IntToStr(Length(page)));\nend.")
            .arg(fServer.Url(QStringLiteral("/endless")));
    const TProbeOutput run = RunWithBudget(rdSystem, script, kSmallBudget);
    EXPECT_EQ(run.Result, QStringLiteral("output: too large; goes on with 0\ntoo large; goes on with 0"));
    EXPECT_GE(run.Growth, 0);
    EXPECT_LE(run.Growth, MostGrowth(kSmallBudget));
}

} // namespace
