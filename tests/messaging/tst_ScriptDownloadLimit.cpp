// A script's DownloadUrl takes no more of a page than the run may hold: the lesser of the limit of
// a string and what its memory budget has left. An answer of 1 GiB and one that never ends stop
// there, and the run ends with an error that says so (the script may catch it), its process within
// the budget.
#include "ChildRun.h"
#include "HttpTestPeers.h"
#include "tst_ScriptSupport.h"
#include "uDownload.h"
#include "uScriptExtensions.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr qint64 kMiB = qint64{1} << 20;
// The small budget of the runs, and what a process may take past it: the values made between two
// measures of the budget, the transfer's buffers and the allocator's rounding.
constexpr qint64 kSmallBudget = 16 * kMiB;
constexpr qint64 kSlack = 8 * kMiB;

// How the run read the page: the system download, or a client of its caller's own.
enum TReader { rdSystem, rdOwnClient };

std::shared_ptr<TScriptServices> Services(TReader aReader) {
    auto services = std::make_shared<TScriptServices>();
    if (aReader == rdOwnClient) {
        services->Download = [client = std::make_shared<TVHttpClient>(nullptr, false, false, 1, 60000)](
                                 const QString& aUrl, const TActiveFunction& aContinue, qint64 aMaxBytes) {
            TDownloadResult result;
            const TGetTextEnd end = client->GetText(aUrl, result.Text, aMaxBytes, aContinue);
            result.Read = end == gtRead;
            result.TooLarge = end == gtTooLarge;
            return result;
        };
    }
    return services;
}

// How a run of aScript ended, "output: " and what it wrote or the executor's error, then a line
// break and what it wrote.
QString RunWithBudget(TReader aReader, const QString& aScript, qint64 aBudget) {
    const IScriptExecutorPtr executor =
        TQuorvaneScriptExtensionsExecutorFactory(Services(aReader)).GetExecutor();
    std::dynamic_pointer_cast<TScriptExecutor>(executor)->SetMemoryBudget(aBudget);
    QString end;
    try {
        end = QStringLiteral("output: ") + executor->Execute(aScript);
    } catch (const ECouldNotExecuteScript& e) {
        end = e.Message();
    } catch (const EScriptAborted&) {
        end = QStringLiteral("aborted");
    }
    return end + QLatin1Char('\n') + executor->GetScriptOutput();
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
// limit of a string and a third of the budget, in a child process that stays within the budget.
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
                const TChildRun run = RunInChild([&] { return RunWithBudget(reader, script, budget); },
                                                 std::chrono::minutes(3), rlim_t{4} << 30);
                ASSERT_TRUE(run.Returned) << (run.Hung ? "never returned" : "died of signal ") << run.Signal;
                const QRegularExpression expected(
                    QStringLiteral("^Could not execute script\\.\r\n\r\nThe page at %1 is larger than the "
                                   "script may hold \\((\\d+) bytes\\)\\. at 0\\.4\nbefore$")
                        .arg(QRegularExpression::escape(url)));
                const QRegularExpressionMatch match = expected.match(run.Result);
                ASSERT_TRUE(match.hasMatch()) << run.Result;
                const qint64 maxBytes = match.captured(1).toLongLong();
                EXPECT_GT(maxBytes, 0);
                EXPECT_LE(maxBytes, std::min(kScriptMaxStringLength, budget / 3));
                EXPECT_GE(run.PeakGrowth, 0);
                EXPECT_LE(run.PeakGrowth, budget + kSlack);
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
    const TChildRun run = RunInChild([&] { return RunWithBudget(rdSystem, script, kSmallBudget); },
                                     std::chrono::minutes(3), rlim_t{4} << 30);
    ASSERT_TRUE(run.Returned) << (run.Hung ? "never returned" : "died of signal ") << run.Signal;
    EXPECT_EQ(run.Result, QStringLiteral("output: too large; goes on with 0\ntoo large; goes on with 0"));
    EXPECT_LE(run.PeakGrowth, kSmallBudget + kSlack);
}

} // namespace
