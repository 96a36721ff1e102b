// Fuzz harness of the script interpreter: every input is compiled as a script and, when it compiles,
// run the way the program runs scripts: with the functions every script gets (those without
// network, mail or files), a "Posts" list whose lines carry name=value lists, a memory budget and a
// stop check that ends the run after its time limit. Any way out other than a result or the
// interpreter's own errors (a compile error with its position, a script error, a stop) is a fault,
// and so is a crash, undefined behaviour (with -fsanitize=undefined), a hang past the limit or
// memory past the cap.
//
// Not part of the normal build; a folder of its own, with clang and libFuzzer (Debian: clang-14,
// libclang-rt-14-dev), with AddressSanitizer and UndefinedBehaviorSanitizer (QV_SANITIZE):
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
//       -DQV_BUILD_FUZZ=ON -DQV_SANITIZE=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_Script
//   python3 tests/fuzz/make_seeds.py build-fuzz/seeds      # the shipped and the test scripts
//   mkdir -p build-fuzz/corpus build-fuzz/artifacts && cd build-fuzz
//   UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
//   tests/fuzz/fuzz_Script -fork=2 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
//       -max_total_time=1200 -timeout=10 -rss_limit_mb=2048 -dict=../tests/fuzz/script.dict \
//       -artifact_prefix=artifacts/ corpus seeds
// (two processes for twenty minutes; what fails is kept in artifacts/ and counted in the log's
// "oom/timeout/crash"; a sanitizer's report ends its process as a crash).
#include "uScriptFormat.h"
#include "uScriptInterpreter.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Each run may take this long before its stop check ends it, and hold this much memory: far below
// the fuzzer's cap, so a run past its budget is a fault of the budget, not an expected "oom".
constexpr auto kTimeLimit = std::chrono::milliseconds(1000);
constexpr qint64 kMemoryBudget = qint64{256} << 20;

using A = const TScriptArgs&;
using R = TScriptRun&;

struct THost {
    std::shared_ptr<TScriptEnvironment> Environment;
    QHash<QString, TVariant> Vars;
};

THost& Host() {
    static THost host = [] {
        THost result;
        auto environment = std::make_shared<TScriptEnvironment>();
        environment->AddTypes(QStringLiteral("TRoundToEXRangeExtended = ShortInt;"));
        environment->AddRoutine(
            QStringLiteral(
                "function RoundTo(const AValue: Extended; const ADigit: TRoundToEXRangeExtended): Extended;"),
            [](R, A a) { return TVariant(ScriptRoundTo(a.Double(0), int(a.Integer(1)))); });
        environment->AddRoutine(
            QStringLiteral("function FormatFloat(const Format: string; Value: Extended): string;"),
            [](R, A a) { return TVariant(ScriptFormatFloat(a.String(0), a.Double(1))); });
        environment->AddRoutine(
            QStringLiteral("function Split(const aDelimiter: Char; const aStr: string): TStrings;"),
            [](R aRun, A a) {
                const auto list = ScriptSplitList(aRun, a.Char(0), a.String(1));
                aRun.TrackObject(list);
                return TVariant::FromObject(list);
            });
        environment->AddRoutine(QStringLiteral("procedure Output(const aText: string);"), [](R aRun, A a) {
            aRun.AppendOutput(a.String(0));
            return TVariant();
        });
        const auto setVar = [](R, A a) {
            if (a[1].Kind() <= TVarKind::String) {
                Host().Vars.insert(a.String(0).toLower(), a[1]);
            }
            return TVariant();
        };
        const auto getVar = [](R, A a) {
            const auto found = Host().Vars.constFind(a.String(0).toLower());
            return found != Host().Vars.constEnd() ? found.value() : TVariant::MakeNull();
        };
        environment->AddRoutine(
            QStringLiteral("procedure SetVar(const aKey: string; const aValue: Variant);"), setVar);
        environment->AddRoutine(QStringLiteral("function GetVar(const aKey: string): Variant;"), getVar);
        environment->AddRoutine(
            QStringLiteral("procedure SetLocalVar(const aKey: string; const aValue: Variant);"), setVar);
        environment->AddRoutine(QStringLiteral("function GetLocalVar(const aKey: string): Variant;"), getVar);
        environment->AddRoutine(QStringLiteral("procedure Sleep(seconds: Cardinal);"), [](R aRun, A a) {
            aRun.Sleep(std::chrono::milliseconds(a.Integer(0)));
            return TVariant();
        });
        environment->AddVariable(QStringLiteral("Posts"), QStringLiteral("TStrings"));
        result.Environment = std::move(environment);
        return result;
    }();
    return host;
}

// The host's posts, as the main window hands them to a script: each line a link with its values.
std::shared_ptr<TScriptStringList> Posts() {
    auto posts = std::make_shared<TScriptStringList>();
    posts->SetHostOwned(true);
    const char* const kPrices[] = {"100", "20", "3", "0", "12.5"};
    int n = 0;
    for (const char* price : kPrices) {
        auto values = std::make_shared<TScriptStringList>();
        values->SetHostOwned(true);
        const QString url = QStringLiteral("http://example.invalid/%1").arg(++n);
        values->SetValues(QStringLiteral("caption"), QStringLiteral("Post %1").arg(n));
        values->SetValues(QStringLiteral("url"), url);
        values->SetValues(QStringLiteral("price"), QString::fromLatin1(price));
        values->SetValues(QStringLiteral("category"), n % 2 == 0 ? QStringLiteral("cars - by owner")
                                                                 : QStringLiteral("cars - by dealer"));
        posts->AddObject(url, values);
    }
    return posts;
}

[[noreturn]] void Fault(const char* aWhat, const QString& aDetail) {
    std::fprintf(stderr, "FAULT: %s: %s\n", aWhat, aDetail.toLocal8Bit().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    THost& host = Host();
    host.Vars.clear();
    std::shared_ptr<const TScriptProgram> program;
    try {
        program = ScriptCompile(source, host.Environment);
    } catch (const EScriptCompileError& e) {
        if (e.Messages().empty()) {
            Fault("compile error without messages", source);
        }
        for (const TScriptMessage& message : e.Messages()) {
            if (!message.Pos.IsKnown() || message.Text.isEmpty()) {
                Fault("compile message without position or text", message.ToString());
            }
            if (message.Text.startsWith(QStringLiteral("Internal error"))) {
                Fault("internal error of the compiler", message.ToString());
            }
        }
        return 0;
    } catch (const std::exception& e) {
        Fault("foreign exception from the compiler", QString::fromLocal8Bit(e.what()));
    }
    try {
        TScriptRun run(program);
        run.SetMemoryBudget(kMemoryBudget);
        run.SetGlobal(QStringLiteral("Posts"), TVariant::FromObject(Posts()));
        const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
        run.SetStopCheck([deadline] { return std::chrono::steady_clock::now() >= deadline; });
        run.Execute();
    } catch (const EScriptError& e) {
        if (e.Message().isEmpty()) {
            Fault("script error without a message", source);
        }
        if (e.Message().startsWith(QStringLiteral("Internal error"))) {
            Fault("internal error of the interpreter", e.Message());
        }
    } catch (const EScriptAborted&) {
    } catch (const std::exception& e) {
        Fault("foreign exception from the run", QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
