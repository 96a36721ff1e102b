// A run's memory budget: everything a script holds (strings, list lines, arrays, records, objects,
// its globals and every call's locals) counts against one budget, and every route by which a short
// script builds far more ends with "Out of memory" once it is spent, or when stopped, before the
// process holds much more. Host routines that work through many lines ask the run's stop while
// they do, and files are read only when they are regular files.
#include "tst_ScriptSupport.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr qint64 kMiB = qint64{1} << 20;
// The budget of the runs that must run out of it, and what they may build past it: the values made
// between two measures and the allocator's and the system's rounding.
constexpr qint64 kSmallBudget = 16 * kMiB;
constexpr qint64 kSlack = 8 * kMiB;
// Runs under the default budget are stopped once they hold this much; by then they may have built
// one value more (the largest here: a static array of 1 Mi parts) before the stop check they meet.
constexpr qint64 kStopAt = 16 * kMiB;
constexpr qint64 kStoppedSlack = 64 * kMiB;

// The interpreter's routines plus Split as the host offers it, and StopNow, which asks the run to
// stop as another thread would.
std::shared_ptr<TScriptEnvironment> MemoryEnvironment() {
    auto environment = OutputEnvironment();
    environment->AddRoutine(
        QStringLiteral("function Split(const aDelimiter: Char; const aStr: string): TStrings;"),
        [](TScriptRun& aRun, const TScriptArgs& aArgs) {
            const auto list = ScriptSplitList(aRun, aArgs.Char(0), aArgs.String(1));
            aRun.TrackObject(list);
            return TVariant::FromObject(list);
        });
    environment->AddRoutine(QStringLiteral("procedure StopNow;"), [](TScriptRun& aRun, const TScriptArgs&) {
        aRun.RequestAbort();
        return TVariant();
    });
    return environment;
}

// How a run ended ("EOutOfMemory: Out of memory", "aborted", or what it wrote) and the most memory
// the process took for it: its resident set above the start, or with a sanitizer the heap the run
// measured (the sanitizer's shadow and quarantine are resident too).
struct TMemoryOutcome {
    QString End;
    qint64 Peak = -1;
};

// Runs aSource in a child process with aBudget and its address space capped (so a regression fails
// its case, not the machine); with aStopAt, the run is stopped once it holds that much.
TMemoryOutcome RunMeasured(const QString& aSource, qint64 aBudget, qint64 aStopAt = 0) {
    const TIsolatedOutcome isolated = RunIsolated(
        [&] {
            QString end;
            qint64 peak = -1;
            try {
                TScriptRun run(ScriptCompile(aSource, MemoryEnvironment()));
                run.SetMemoryBudget(aBudget);
                if (aStopAt > 0) {
                    run.SetStopCheck([&run, aStopAt] { return run.MemoryInUse() > aStopAt; });
                }
                const bool reset = ResetPeak();
                const qint64 base = StatusBytes("VmRSS");
                try {
                    run.Execute();
                    end = run.Output();
                } catch (const EScriptError& e) {
                    end = e.ClassName() + QStringLiteral(": ") + e.Message();
                } catch (const EScriptAborted&) {
                    end = QStringLiteral("aborted");
                }
                if (kSanitizerHeap) {
                    peak = run.MemoryPeak();
                } else if (reset && base >= 0) {
                    peak = StatusBytes("VmHWM") - base;
                }
            } catch (const EScriptCompileError& e) {
                end = QStringLiteral("compile: ") + e.Message();
            }
            return end + QLatin1Char('\n') + QString::number(peak);
        },
        std::chrono::seconds(120), rlim_t{4} << 30);
    TMemoryOutcome outcome;
    if (!isolated.Returned) {
        outcome.End = isolated.Hung ? QStringLiteral("never returned")
                                    : QStringLiteral("died of signal %1").arg(isolated.Signal);
        return outcome;
    }
    const qsizetype split = isolated.Result.lastIndexOf(QLatin1Char('\n'));
    outcome.End = isolated.Result.left(split);
    outcome.Peak = isolated.Result.mid(split + 1).toLongLong();
    return outcome;
}

// A file of aSize line breaks.
QString WriteLineBreaks(const QTemporaryDir& aFolder, qint64 aSize) {
    const QString path = aFolder.filePath(QStringLiteral("breaks.txt"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(qsizetype(aSize), '\n'));
    return path;
}

// The routes: @N is the count (or name) that makes the script build far more than the budget, a
// smaller one under the small budget, a larger one under the default budget when stopped. Every
// script declares var s: string; i: Integer; L: TStringList; P: TStrings before its own.
struct TRoute {
    const char* Name;
    const char* Source;
    QString Small;
    QString Large;
};

QString Script(const TRoute& aRoute, const QString& aCount) {
    return QStringLiteral("var s: string; i: Integer; L: TStringList; P: TStrings;\n") +
           QString::fromUtf8(aRoute.Source).replace(QStringLiteral("@N"), aCount);
}

std::vector<TRoute> Routes(const QString& aFile) {
    QStringList globals;
    for (int i = 1; i <= 200; ++i) {
        globals << QStringLiteral("g%1").arg(i);
    }
    return {
        {"the lines of a text of line breaks",
         "begin L := TStringList.Create; L.Text := StringOfChar(#10, @N); end.", QStringLiteral("1000000"),
         QStringLiteral("4000000")},
        {"the comma text of commas",
         "begin L := TStringList.Create; L.CommaText := StringOfChar(',', @N); end.",
         QStringLiteral("1000000"), QStringLiteral("4000000")},
        {"the delimited text of a strict delimiter",
         "begin L := TStringList.Create; L.Delimiter := ';'; L.StrictDelimiter := True;\n"
         "  L.DelimitedText := StringOfChar(';', @N); end.",
         QStringLiteral("1000000"), QStringLiteral("4000000")},
        {"Split of delimiters", "begin P := Split(',', StringOfChar(',', @N)); end.",
         QStringLiteral("1000000"), QStringLiteral("4000000")},
        {"a list adding itself",
         "begin L := TStringList.Create; L.Add('x');\n"
         "  for i := 1 to @N do L.AddStrings(L); end.",
         QStringLiteral("40"), QStringLiteral("40")},
        {"lines added in a loop", "begin L := TStringList.Create; for i := 1 to @N do L.Add('x'); end.",
         QStringLiteral("1000000"), QStringLiteral("10000000")},
        {"objects made in a loop",
         "begin L := TStringList.Create; for i := 1 to @N do L.AddObject('', TStringList.Create); end.",
         QStringLiteral("1000000"), QStringLiteral("5000000")},
        {"the lines of a file", "begin L := TStringList.Create; L.LoadFromFile('@N'); end.", aFile, aFile},
        {"changed copies of a text",
         "begin L := TStringList.Create; s := StringOfChar('a', 1000000);\n"
         "  for i := 1 to @N do L.Add(UpperCase(s)); end.",
         QStringLiteral("100"), QStringLiteral("200")},
        {"a text doubled", "begin s := 'ab'; for i := 1 to @N do s := s + s; end.", QStringLiteral("40"),
         QStringLiteral("40")},
        {"output", "begin s := StringOfChar('a', 1000000); for i := 1 to @N do Output(s); end.",
         QStringLiteral("100"), QStringLiteral("200")},
        {"Format repeating an argument",
         "begin s := StringOfChar('a', 1000000); s := Format(DupeString('%0:s', @N), [s]); end.",
         QStringLiteral("100"), QStringLiteral("100")},
        {"FormatDateTime of many letters",
         "begin s := FormatDateTime(StringOfChar('c', @N), EncodeDate(2024, 2, 3) + 0.5); end.",
         QStringLiteral("1000000"), QStringLiteral("4000000")},
        {"SetLength of an array of records",
         "type TRec = record a, b, c: Integer; end;\nvar r: array of TRec;\nbegin SetLength(r, @N); end.",
         QStringLiteral("1000000"), QStringLiteral("1000000")},
        {"global variables of the largest static type",
         "type TBig = array[0..1023, 0..1023] of Byte;\nvar @N: TBig;\nbegin Output('started'); end.",
         globals.join(QStringLiteral(", ")), globals.join(QStringLiteral(", "))},
        {"a local of the largest static type in a deep recursion",
         "type TBig = array[0..1023, 0..1023] of Byte;\n"
         "procedure Down(n: Integer);\nvar a: TBig;\nbegin a[0, 0] := 1; if n > 0 then Down(n - 1); end;\n"
         "begin Down(@N); end.",
         QStringLiteral("900"), QStringLiteral("900")},
        {"a static array passed by value in a deep recursion",
         "type TMid = array[0..255, 0..255] of Byte;\n"
         "procedure Down(r: TMid; n: Integer);\nbegin if n > 0 then Down(r, n - 1); end;\n"
         "var m: TMid;\nbegin Down(m, @N); end.",
         QStringLiteral("900"), QStringLiteral("900")},
    };
}

} // namespace

// Under a small budget every route ends with "Out of memory" after about the budget, and the process
// never holds more than the budget past what it held when the run started.
TEST(ScriptMemory, EveryRouteEndsOutOfMemoryWithinItsBudget) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = WriteLineBreaks(folder, 4 * kMiB);
    for (const TRoute& route : Routes(file)) {
        SCOPED_TRACE(route.Name);
        const TMemoryOutcome outcome = RunMeasured(Script(route, route.Small), kSmallBudget);
        EXPECT_EQ(outcome.End, QStringLiteral("EOutOfMemory: Out of memory"));
        EXPECT_GE(outcome.Peak, 0);
        EXPECT_LE(outcome.Peak, kSmallBudget + kSlack);
    }
}

// Under the default budget the same routes, asked to stop once they hold a little, end with the
// stop at once: host routines that build many lines ask the stop while they work, not only
// between the script's steps.
TEST(ScriptMemory, EveryRouteEndsPromptlyWhenStoppedUnderTheDefaultBudget) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = WriteLineBreaks(folder, 4 * kMiB);
    for (const TRoute& route : Routes(file)) {
        SCOPED_TRACE(route.Name);
        const TMemoryOutcome outcome = RunMeasured(Script(route, route.Large), kScriptMemoryBudget, kStopAt);
        EXPECT_EQ(outcome.End, QStringLiteral("aborted"));
        EXPECT_GE(outcome.Peak, 0);
        EXPECT_LE(outcome.Peak, kStopAt + kStoppedSlack);
    }
}

// A host routine that works through many lines meets a stop asked for before it starts: the run
// ends there rather than after it.
TEST(ScriptMemory, HostRoutinesOverManyLinesAskTheStop) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = WriteLineBreaks(folder, 6000);
    const QString saved = folder.filePath(QStringLiteral("saved.txt"));
    const struct {
        const char* Name;
        QString Steps;
    } kCases[] = {
        {"Sort", QStringLiteral("L.Sort;")},
        {"Sorted", QStringLiteral("L.Sorted := True;")},
        {"Text", QStringLiteral("s := L.Text;")},
        {"CommaText", QStringLiteral("s := L.CommaText;")},
        {"setting Text", QStringLiteral("M.Text := s;")},
        {"AddStrings", QStringLiteral("M.AddStrings(L);")},
        {"Assign", QStringLiteral("M.Assign(L);")},
        {"LoadFromFile", QStringLiteral("M.LoadFromFile('%1');").arg(file)},
        {"SaveToFile", QStringLiteral("L.SaveToFile('%1');").arg(saved)},
        {"Split", QStringLiteral("P := Split(#10, s);")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        // More lines than the checks come apart (4096), shuffled, and as many line breaks in one text;
        // too few for any one step to be long enough to ask the stop on its own account.
        const QString source =
            QStringLiteral("var s: string; i: Integer; L, M: TStringList; P: TStrings;\nbegin\n"
                           "  L := TStringList.Create; M := TStringList.Create;\n"
                           "  for i := 1 to 6000 do L.Add(IntToStr((i * 7919) mod 6007));\n"
                           "  s := StringOfChar(#10, 6000);\n  StopNow;\n  %1\n  Output('finished');\nend.")
                .arg(c.Steps);
        TScriptRun run(ScriptCompile(source, MemoryEnvironment()));
        EXPECT_THROW(run.Execute(), EScriptAborted);
        EXPECT_EQ(run.Output(), QString());
    }
}

// A file is read only when it is a regular file: a device that never ends, a FIFO that no one
// writes (opening it would wait for good) and a folder are refused at once, by the list's
// LoadFromFile and by the host's own lists alike, and so is a file larger than the budget allows;
// an empty file gives no lines.
TEST(ScriptMemory, OnlyRegularFilesAreRead) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString empty = folder.filePath(QStringLiteral("empty.txt"));
    QFile(empty).open(QIODevice::WriteOnly);
    const QString oneLine = folder.filePath(QStringLiteral("one.txt"));
    {
        QFile file(oneLine);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("only line");
    }
    // A sparse file far larger than any budget: refused before a byte is read.
    const QString sparse = folder.filePath(QStringLiteral("sparse.txt"));
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64{1} << 40)) << "the file system takes no sparse file of 1 TiB";
    }
    const QString notRegular =
        QStringLiteral("EFOpenError: Cannot open file \"%1\". It is not a regular file.");
    const struct {
        QString Path;
        QString Outcome;
    } kCases[] = {
        {QStringLiteral("/dev/zero"), notRegular.arg(QStringLiteral("/dev/zero"))},
        {fifo, notRegular.arg(fifo)},
        {folder.path(), notRegular.arg(folder.path())},
        {folder.filePath(QStringLiteral("missing.txt")),
         QStringLiteral("EFOpenError: Cannot open file \"%1\". No such file or directory")
             .arg(folder.filePath(QStringLiteral("missing.txt")))},
        {sparse, QStringLiteral("EOutOfMemory: Out of memory")},
        {empty, QStringLiteral("0")},
        {oneLine, QStringLiteral("1 only line")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Path.toStdString());
        const QString source = QStringLiteral("var L: TStringList;\nbegin L := TStringList.Create;\n"
                                              "  L.LoadFromFile('%1');\n  Output(IntToStr(L.Count));\n"
                                              "  if L.Count > 0 then Output(' ' + L[0]);\nend.")
                                   .arg(c.Path);
        const TIsolatedOutcome outcome = RunIsolated(
            [&source] {
                try {
                    return RunScript(source);
                } catch (const EScriptError& e) {
                    return e.ClassName() + QStringLiteral(": ") + e.Message();
                }
            },
            std::chrono::seconds(20), rlim_t{4} << 30);
        ASSERT_TRUE(outcome.Returned) << (outcome.Hung ? "never returned" : "died");
        EXPECT_EQ(outcome.Result, c.Outcome);
        // A host's list outside a run follows the same rule.
        TScriptStringList list;
        if (c.Outcome.startsWith(QLatin1Char('E'))) {
            EXPECT_THROW(list.LoadFromFile(c.Path), EScriptError);
        } else {
            EXPECT_NO_THROW(list.LoadFromFile(c.Path));
        }
    }
}

// "Out of memory" ends the run: the script's except blocks do not take it (a script that went on
// would only meet it again), its finally blocks still run; whether the budget or the limit of one
// value refused the value.
TEST(ScriptMemory, OutOfMemoryEndsTheRunPastTheScriptsHandlers) {
    const struct {
        const char* Name;
        const char* Step;
    } kCases[] = {
        {"the budget", "L.Text := StringOfChar(#10, 1000000);"},
        {"the limit of a string", "s := StringOfChar('a', MaxInt);"},
        {"the limit of an array", "SetLength(a, MaxInt);"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        const QString source =
            QStringLiteral("var s: string; a: array of Integer; L: TStringList;\nbegin\n"
                           "  L := TStringList.Create;\n  try\n    try\n      %1\n    except\n"
                           "      Output('caught ');\n    end;\n  finally\n    Output('finally');\n  end;\n"
                           "  Output(' after');\nend.")
                .arg(QString::fromUtf8(c.Step));
        TScriptRun run(ScriptCompile(source, MemoryEnvironment()));
        run.SetMemoryBudget(kSmallBudget);
        try {
            run.Execute();
            ADD_FAILURE() << "ran to its end: " << run.Output();
        } catch (const EScriptError& e) {
            EXPECT_EQ(e.ClassName() + QStringLiteral(": ") + e.Message(),
                      QStringLiteral("EOutOfMemory: Out of memory"));
            EXPECT_EQ(e.Pos().Line, 6);
        }
        EXPECT_EQ(run.Output(), QStringLiteral("finally"));
    }
}
