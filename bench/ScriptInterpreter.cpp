// The script interpreter's cost per operation: a loop of 100,000 turns of integer, float and string
// work run by the interpreter, beside the same work written in C++ in the same run. Both give the
// same text, which is checked; the ratio is the figure (a guide, not a goal).
#include "uScriptCompiler.h"
#include "uScriptEnvironment.h"
#include "uScriptFormat.h"
#include "uScriptRuntime.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

namespace {

// Must match the script's loop bound of 100000, since script_ns_per_turn divides by this value and
// both sides must do the same turns.
constexpr int kTurns = 100000;

const char* const kScript = R"(
var
  i, sum: Integer;
  x: Double;
  s, last: string;
begin
  sum := 0;
  x := 0;
  last := '';
  for i := 1 to 100000 do
  begin
    sum := sum + (i mod 7) * 3 - i div 1000;
    x := x + i / 4;
    s := IntToStr(i);
    if Length(s) > 4 then
      sum := sum + Ord(s[1]) - Ord('0');
    if Pos('9', s) > 0 then
      last := 'n' + Copy(s, 2, 3)
    else
      Inc(sum);
  end;
  Output(IntToStr(sum) + ' ' + FormatFloat('0.00', x) + ' ' + last);
end.
)";

// Mirrors the script step by step: div becomes integer /, i / 4 becomes i / 4.0, Ord(s[1]) reads
// the first character, and Copy(s, 2, 3) becomes mid(1, 3) because Copy counts from 1. For
// example, i = 19 gives last = "n9".
QString PlainWork() {
    int sum = 0;
    double x = 0;
    QString last;
    for (int i = 1; i <= kTurns; ++i) {
        sum = sum + (i % 7) * 3 - i / 1000;
        x = x + i / 4.0;
        const QString s = QString::number(i);
        if (s.size() > 4) {
            // This branch runs only from i = 10000 on, where s has 5 digits, and adds the first
            // digit's value; i = 12345 adds 1.
            sum = sum + s.at(0).unicode() - u'0';
        }
        if (s.indexOf(QLatin1Char('9')) >= 0) {
            last = QStringLiteral("n") + s.mid(1, 3);
        } else {
            ++sum;
        }
    }
    // Using ScriptFormatFloat makes x come out in the same text the script's FormatFloat produces.
    return QString::number(sum) + QLatin1Char(' ') + ScriptFormatFloat(QStringLiteral("0.00"), x) +
           QLatin1Char(' ') + last;
}

// The Output routine appends its text to the run's output, and that output is then compared with
// PlainWork.
std::shared_ptr<TScriptEnvironment> Environment() {
    auto environment = std::make_shared<TScriptEnvironment>();
    environment->AddRoutine(QStringLiteral("procedure Output(const aText: string);"),
                            [](TScriptRun& aRun, const TScriptArgs& aArgs) {
                                aRun.AppendOutput(aArgs.String(0));
                                return TVariant();
                            });
    return environment;
}

void BM_ScriptLoop100k(benchmark::State& aState) {
    const auto environment = Environment();
    TRatioReport report;
    report.Define("script", "(a guide) the same work written in C++, giving the same text");
    double compileMs = 0;
    std::vector<double> scriptMs;
    for (auto _ : aState) {
        TStopwatch watch;
        // Compile time is summed apart from the ratio and reported as an average per iteration.
        const auto program = ScriptCompile(QString::fromUtf8(kScript), environment);
        compileMs += watch.Ms();

        // Assigning a new stopwatch restarts the timing.
        watch = TStopwatch();
        TScriptRun run(program);
        run.Execute();
        const double script = watch.Ms();

        watch = TStopwatch();
        const QString plain = PlainWork();
        report.Add("script", script, watch.Ms());
        scriptMs.push_back(script);
        // The outputs are compared only after both timings, so the check adds nothing to either
        // time.
        if (plain != run.Output()) {
            aState.SkipWithError(("The script and the plain loop disagree: " + run.Output() + " / " + plain)
                                     .toStdString()
                                     .c_str());
            return;
        }
    }
    aState.counters["compile_ms"] = compileMs / double(aState.iterations());
    // Converts the median milliseconds to nanoseconds per turn; 20 ms gives 20 * 1e6 / 100000 =
    // 200 ns.
    aState.counters["script_ns_per_turn"] = TRatioReport::Median(scriptMs) * 1e6 / kTurns;
    report.Report(aState);
}
BENCHMARK(BM_ScriptLoop100k)->Unit(benchmark::kMillisecond)->Iterations(kBenchRepetitions);

} // namespace

BENCHMARK_MAIN();
