// Host routines that once held a stop for a quarter of an hour, on the program's own executor under
// its default budget: searches a naive scan takes the square of the text's length over, with a
// cancel and with a time limit of a second (the run ends as stopped, never as a success); lookups
// over many long lines, comparisons and formats over texts of tens of millions of characters; and
// files that never end (/proc/self/pagemap claims no size and goes on for gigabytes), read within
// the budget and stopped by a cancel, while a FIFO is refused at once. Each case runs in a child
// process (ScriptStopSupport.h); the figures are printed.
#include "ScriptStopSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace scriptstop;

namespace {

constexpr qint64 kSmallBudget = 64 * kMiB;

struct TStopCase {
    const char* Name;
    const char* Setup;
    const char* Call;
};

QString Script(const TStopCase& aCase) {
    return LoopScript(
        QStringLiteral("var s, t, r: string; n: Integer; b: Boolean; L: TStringList; P: TStrings;\n"),
        aCase.Setup, aCase.Call);
}

// The run ended as aEnd, within a second of its stop (on the clock with the machine's margin, in
// processor time without).
void ExpectStoppedWithinASecond(const TStopOutcome& aOutcome, const QString& aEnd) {
    const std::string described = aOutcome.Describe().toStdString();
    EXPECT_EQ(aOutcome.End, aEnd) << described;
    EXPECT_TRUE(aOutcome.Ready) << described;
    EXPECT_TRUE(aOutcome.Stopped) << described;
    EXPECT_LE(aOutcome.WallMs, (kHeardWithin + kMachineMargin).count()) << described;
    EXPECT_LE(aOutcome.CpuMs, kHeardWithin.count()) << described;
}

} // namespace

// Pos, AnsiPos, PosEx, ContainsText and StringReplace (plain, ignoring case, replacing all) over
// "b" and a million "a" in two million "a": a cancel 100 ms in and a time limit of a second end
// the run (the old searches took 15 s to 256 s a call, and a run with the time limit counted as a
// success).
TEST(ScriptStops, QuadraticSearchesHearTheCancelAndTheTimeLimit) {
    const char* const kSetup = "s := StringOfChar('a', 2000000); t := 'b' + StringOfChar('a', 1000000);";
    const TStopCase kCases[] = {
        {"Pos", kSetup, "n := Pos(t, s);"},
        {"AnsiPos", kSetup, "n := AnsiPos(t, s);"},
        {"PosEx", kSetup, "n := PosEx(t, s, 1);"},
        {"ContainsText", kSetup, "b := ContainsText(s, t);"},
        {"StringReplace", kSetup, "r := StringReplace(s, t, 'x', []);"},
        {"StringReplace ignoring case", kSetup, "r := StringReplace(s, UpperCase(t), 'x', [rfIgnoreCase]);"},
        {"StringReplace of every match", kSetup,
         "r := StringReplace(s, t, 'x', [rfReplaceAll, rfIgnoreCase]);"},
    };
    for (const TStopCase& c : kCases) {
        for (const TStop stop : {TStop::Cancel, TStop::TimeLimit}) {
            SCOPED_TRACE(std::string(c.Name) +
                         (stop == TStop::Cancel ? ", cancelled" : ", past its time limit"));
            TStopRun run;
            run.Script = Script(c);
            run.Budget = kScriptMemoryBudget;
            run.Stop = stop;
            run.After = stop == TStop::Cancel ? std::chrono::milliseconds(100) : std::chrono::seconds(1);
            const TStopOutcome outcome = RunStopped(run);
            std::printf("%s, %s: %s\n", c.Name, stop == TStop::Cancel ? "cancel" : "time limit",
                        outcome.Describe().toUtf8().constData());
            ExpectStoppedWithinASecond(outcome, stop == TStop::Cancel ? QStringLiteral("aborted")
                                                                      : QStringLiteral("time limit"));
        }
    }
}

// One call works through tens of millions of characters: IndexOf over a hundred thousand long lines
// (each compared to its end), CompareText over two texts of 32 million characters (once two
// upper-case copies of them), the script's own "<" over two such texts, StringReplace growing a
// text to 64 million characters, FormatFloat with a format of 32 million characters. A cancel ends
// each within a second.
TEST(ScriptStops, CallsOverLongTextsAndLongListsHearTheCancel) {
    const TStopCase kCases[] = {
        {"IndexOf over long lines",
         "t := StringOfChar('a', 199) + 'b'; L := TStringList.Create;"
         " L.Text := DupeString(StringOfChar('a', 200) + #13#10, 100000);",
         "n := L.IndexOf(t);"},
        {"CompareText", "s := StringOfChar('a', 32000000); t := StringOfChar('A', 31999999) + 'B';",
         "n := CompareText(s, t);"},
        {"the < of two long texts",
         "s := StringOfChar('a', 32000000); t := StringOfChar('a', 31999999) + 'b';", "b := s < t;"},
        {"StringReplace growing", "s := StringOfChar('a', 8000000);",
         "r := StringReplace(s, 'a', 'aaaaaaaa', [rfReplaceAll]);"},
        {"FormatFloat", "s := StringOfChar('0', 16000000) + '.' + StringOfChar('0', 16000000);",
         "r := FormatFloat(s, 1.5);"},
    };
    for (const TStopCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        TStopRun run;
        run.Script = Script(c);
        run.Budget = kScriptMemoryBudget;
        const TStopOutcome outcome = RunStopped(run);
        std::printf("%s: %s\n", c.Name, outcome.Describe().toUtf8().constData());
        ExpectStoppedWithinASecond(outcome, QStringLiteral("aborted"));
    }
}

// /proc/self/pagemap is a regular file that says it is empty and reads on for gigabytes. Through
// the list's LoadFromFile and the host's LoadStringsFromFile it is read piece by piece: under a
// small budget the run ends "Out of memory" within the budget, under the default one a cancel ends
// it within a second (the old read trusted the size and reached 4.2 GB).
TEST(ScriptStops, AFileThatNeverEndsIsReadWithinTheBudgetAndHearsTheCancel) {
    const TStopCase kCases[] = {
        {"LoadFromFile", "L := TStringList.Create;", "L.LoadFromFile('/proc/self/pagemap');"},
        {"LoadStringsFromFile", "", "P := LoadStringsFromFile('/proc/self/pagemap'); P.Free;"},
    };
    for (const TStopCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        TStopRun small;
        small.Script = Script(c);
        small.Budget = kSmallBudget;
        small.After = std::chrono::seconds(30); // the budget ends it first
        const TStopOutcome full = RunStopped(small);
        std::printf("%s, small budget: %s\n", c.Name, full.Describe().toUtf8().constData());
        EXPECT_TRUE(full.End.startsWith(QLatin1String("error: ")) &&
                    full.End.contains(QLatin1String("Out of memory")))
            << full.Describe().toStdString();
        EXPECT_FALSE(full.Stopped) << full.Describe().toStdString();
        EXPECT_GE(full.PeakBytes, 0);
        EXPECT_LE(full.PeakBytes, kSmallBudget + kPeakAllowance) << full.Describe().toStdString();

        TStopRun cancelled;
        cancelled.Script = Script(c);
        cancelled.Budget = kScriptMemoryBudget;
        const TStopOutcome outcome = RunStopped(cancelled);
        std::printf("%s, cancelled: %s\n", c.Name, outcome.Describe().toUtf8().constData());
        ExpectStoppedWithinASecond(outcome, QStringLiteral("aborted"));
    }
}

// A FIFO is not a regular file: both reads refuse it at once rather than wait for a writer.
TEST(ScriptStops, AFifoIsRefusedAtOnce) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString refused = QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(fifo);
    for (const char* call :
         {"L := TStringList.Create; L.LoadFromFile('@F');", "P := LoadStringsFromFile('@F');"}) {
        SCOPED_TRACE(call);
        TStopRun run;
        run.Script =
            QStringLiteral("var L: TStringList; P: TStrings;\nbegin\n  Ready;\n  while True do begin\n"
                           "    %1\n  end;\nend.")
                .arg(QString::fromLatin1(call).replace(QStringLiteral("@F"), fifo));
        run.After = std::chrono::seconds(30);
        const TStopOutcome outcome = RunStopped(run);
        EXPECT_TRUE(outcome.End.startsWith(QLatin1String("error: ")) && outcome.End.contains(refused))
            << outcome.Describe().toStdString();
        EXPECT_FALSE(outcome.Stopped);
    }
}
