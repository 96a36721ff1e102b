// Scripts come from other people's campaign files, so the compiler and the interpreter must answer
// any text with a result or their own errors: compile errors that name their line and column,
// script errors, or a stop. Mutations of small valid scripts, bounded in count and in time, with a
// fixed seed so that a failure repeats.
#include "tst_ScriptSupport.h"

#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <random>

namespace {

// Loops are bounded and no string is added to itself, so no mutation can make a run that doubles
// its memory faster than the stop check notices.
const char* const kSeeds[] = {
    "var i, n: Integer; s: string;\nbegin\n  n := 0;\n  for i := 1 to 10 do n := n + i * 2 - 1;\n"
    "  s := 'n=' + IntToStr(n);\n  if Odd(n) and (n > 3) then Output(s) else Output('even');\nend.",
    "type TColor = (Red, Green, Blue);\nvar c: TColor; k: set of TColor; b: Boolean;\nbegin\n"
    "  k := [Red, Blue];\n  for c := Red to Blue do if c in k then Output(IntToStr(Ord(c)));\n"
    "  b := 'a' = 'b';\n  if [Red] <= k then Output('sub');\nend.",
    "function Twice(const a: Integer): Integer;\nbegin\n  Result := a * 2;\nend;\n"
    "procedure Say(const t: string);\nbegin\n  Output(t);\nend;\n"
    "var x: Integer;\nbegin\n  x := Twice(Twice(3)) div 2 mod 5;\n  Say(IntToStr(x));\nend.",
    "var L: TStringList; i: Integer;\nbegin\n  L := TStringList.Create;\n  try\n"
    "    L.Add('b'); L.Add('a');\n    L.Sort;\n    for i := 0 to L.Count - 1 do Output(L[i]);\n"
    "  finally\n    L.Free;\n  end;\nend.",
    "var a: array of Integer; r: Double; i: Integer;\nbegin\n  SetLength(a, 3);\n"
    "  a[0] := 1; a[1] := 2; a[2] := a[0] + a[1];\n  r := a[2] / 2;\n  try\n"
    "    i := a[2] div (a[0] - 1);\n  except\n    on E: Exception do Output(E.Message);\n  end;\n"
    "  Output(FloatToStr(r) + Copy('abcdef', 2, 3) + UpperCase('x'));\nend.",
    "var i: Integer; s: string;\nbegin\n  i := 0;\n  repeat\n    Inc(i);\n"
    "    case i of 1: s := 'one'; 2, 3: s := 'few'; else s := 'many'; end;\n  until i >= 5;\n"
    "  while i > 0 do begin Dec(i); if i = 2 then Continue; if i = 1 then Break; end;\n"
    "  Output(s + Format('%d-%s', [i, s]));\nend.",
    "begin if 'a' = [] then ; end.",
    "var s: string; begin s := [x] + ' '; end.",
    "begin if Odd(i) then ; end.",
};

// What a mutation puts in: punctuation, keywords, literals at the edges of their ranges, and names
// the seeds do not declare.
const char* const kPieces[] = {
    "begin",       "end",        ";",
    ":=",          "(",          ")",
    "[",           "]",          "+",
    "-",           "*",          "/",
    "div",         "mod",        "and",
    "or",          "xor",        "not",
    "shl",         "shr",        "=",
    "<>",          "<",          ">=",
    "in",          "is",         "as",
    "..",          ",",          ".",
    ":",           "'a'",        "''",
    "0",           "1",          "-1",
    "255",         "2147483647", "9223372036854775807",
    "1.5e308",     "nil",        "if",
    "then",        "else",       "while",
    "do",          "for",        "to",
    "downto",      "repeat",     "until",
    "case",        "of",         "try",
    "except",      "finally",    "raise",
    "var",         "const",      "type",
    "array",       "set",        "record",
    "function",    "procedure",  "string",
    "Integer",     "Boolean",    "Char",
    "Double",      "Variant",    "True",
    "zz",          "Odd",        "Ord",
    "Chr",         "Length",     "Copy",
    "High",        "Low",        "Exit",
    "Break",       "Result",     "Self",
    "TStringList", "Exception",
};

// The pattern has quoted strings with doubled quotes, identifiers, numbers with an optional
// fraction, the two-character operators, whitespace runs, and any other single character.
// Whitespace is kept as tokens of its own, so joining the tokens back with nothing between gives
// the seed text again. An unclosed quote fails the string branch and is taken as a single
// character.
QStringList Tokens(const QString& aSource) {
    // It is static, so the pattern is compiled once for every call.
    static const QRegularExpression token(
        QStringLiteral(R"('(?:[^']|'')*'|[A-Za-z_][A-Za-z_0-9]*|\d+(?:\.\d+)?|:=|\.\.|<>|<=|>=|\s+|.)"));
    QStringList tokens;
    for (auto match = token.globalMatch(aSource); match.hasNext();) {
        tokens << match.next().captured();
    }
    return tokens;
}

// Each call mutates the given source once and does not build on earlier mutations. pick(aCount)
// draws uniformly from 0 to aCount - 1, so it must never get zero. The loop's isEmpty test ensures
// that for the token list.
QString Mutate(const QString& aSource, std::mt19937& aRandom) {
    QStringList tokens = Tokens(aSource);
    const auto pick = [&](size_t aCount) {
        return std::uniform_int_distribution<size_t>(0, aCount - 1)(aRandom);
    };
    // pick(3) gives 0 to 2, so between one and three edits are made.
    const size_t edits = 1 + pick(3);
    // The loop stops early if removals have emptied the list, since no position can be drawn then.
    for (size_t n = 0; n < edits && !tokens.isEmpty(); ++n) {
        const auto at = static_cast<qsizetype>(pick(static_cast<size_t>(tokens.size())));
        // A piece is drawn on every edit, even when the chosen edit does not use it.
        const QString piece = QString::fromLatin1(kPieces[pick(std::size(kPieces))]);
        switch (pick(4)) {
        case 0:
            tokens.removeAt(at);
            break;
        case 1:
            // Inserting a copy of the token at the same position doubles that token, for example
            // "begin" becomes "beginbegin" when no whitespace token lies between.
            tokens.insert(at, tokens.at(at));
            break;
        case 2:
            tokens[at] = piece;
            break;
        default:
            // The spaces keep an inserted word from fusing with its neighbours. Without them,
            // "div" next to "n" would become the one identifier "ndiv".
            tokens.insert(at, QLatin1Char(' ') + piece + QLatin1Char(' '));
            break;
        }
    }
    return tokens.join(QString());
}

} // namespace

// Up to 4000 cases run, or as many as fit in 40 seconds. The seeds take turns, and more than one
// case in fifty must compile, so 4000 cases need over 80 compiled. Hitting the time budget ends
// the loop early but is no failure.
TEST(ScriptFuzz, AnyTextEndsInAResultOrTheInterpretersOwnErrors) {
    constexpr int kMaxCases = 4000;
    const auto budget = std::chrono::seconds(40);
    const auto started = std::chrono::steady_clock::now();
    std::mt19937 random(20261215);
    const auto environment = OutputEnvironment();
    int cases = 0;
    int compiled = 0;
    for (; cases < kMaxCases && std::chrono::steady_clock::now() - started < budget; ++cases) {
        const QString seed = QString::fromLatin1(kSeeds[cases % std::size(kSeeds)]);
        // The first pass runs every seed unchanged, so they too must end in a result or an allowed
        // error. Every later case is a fresh mutation of one seed.
        const QString source = cases < static_cast<int>(std::size(kSeeds)) ? seed : Mutate(seed, random);
        try {
            // Only programs that get past ScriptCompile are counted as compiled, whether or not
            // their run then fails.
            TScriptRun run(ScriptCompile(source, environment));
            ++compiled;
            // Each run gets its own 200 ms deadline. The stop check reports true once it has
            // passed, and a run that loops that long is expected to end in the EScriptAborted
            // branch.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            run.SetStopCheck([deadline] { return std::chrono::steady_clock::now() > deadline; });
            run.Execute();
        } catch (const EScriptCompileError& e) {
            // A compile error must carry at least one message. Each must have a known position and
            // text, so that a script's author can find the fault.
            ASSERT_FALSE(e.Messages().empty()) << source;
            for (const TScriptMessage& message : e.Messages()) {
                EXPECT_TRUE(message.Pos.IsKnown()) << message.ToString() << "\n" << source;
                EXPECT_FALSE(message.Text.isEmpty()) << source;
            }
        } catch (const EScriptError& e) {
            EXPECT_FALSE(e.Message().isEmpty()) << source;
        } catch (const EScriptAborted&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not an error of the interpreter: " << e.what() << "\n" << source;
        }
        // The loop stops at the first failure, so the log holds one offending source and not
        // thousands.
        if (HasFailure()) {
            break;
        }
    }
    // Mutations that still compile (and so run) must be among them.
    EXPECT_GT(compiled, cases / 50);
}
