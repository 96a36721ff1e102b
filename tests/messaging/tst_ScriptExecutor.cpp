// The script host: blocks in a message text and the wrapping of a source, the variables that blocks
// share, the error texts with positions in the script as written, listeners and factories, the
// functions every script gets, and evaluation of a whole message after its content tags.
#include "tst_ScriptSupport.h"
#include "uContentTags.h"
#include "uDownload.h"
#include "uEmailMessage.h"
#include "uScriptExecutor.h"
#include "uScriptExtensions.h"
#include "uShutdown.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString kCompilePrefix = QStringLiteral("Could not compile script.\r\n\r\n");
const QString kRunPrefix = QStringLiteral("Could not execute script.\r\n\r\n");
constexpr auto kPatience = std::chrono::seconds(20); // only reached when something hangs

std::shared_ptr<TScriptExecutor> NewExecutor() {
    auto executor = std::make_shared<TScriptExecutor>();
    executor->SetSleepSecond(std::chrono::milliseconds(5));
    return executor;
}

// The message of the exception aCall raises, or "no error".
template <class TCall> QString ErrorOf(TCall&& aCall) {
    try {
        aCall();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

// What aCall returns, or the message of the exception it raises.
template <class TCall> QString OutputOrError(TCall&& aCall) {
    try {
        return aCall();
    } catch (const Exception& e) {
        return e.Message();
    }
}

// Records the hooks it gets in a log shared with other listeners and adds "procedure Mark<tag>".
class TRecordingListener : public TScriptExecutorListener {
public:
    TRecordingListener(QString aTag, QStringList& aLog)
        : fTag(std::move(aTag))
        , fLog(aLog) {}
    void OnScriptCompile(TScriptEnvironment& aEnvironment) override {
        fLog << fTag + QStringLiteral(" compile");
        aEnvironment.AddRoutine(QStringLiteral("procedure Mark%1;").arg(fTag),
                                [this](TScriptRun& aRun, const TScriptArgs&) {
                                    aRun.AppendOutput(fTag);
                                    return TVariant();
                                });
    }
    void OnScriptExecute(TScriptRun&) override { fLog << fTag + QStringLiteral(" execute"); }

private:
    QString fTag;
    QStringList& fLog;
};

// Adds "procedure WaitForTheStop;", which waits as a host routine reading a page does: until the
// downloads of its thread are asked to stop (or, should that never come, for a long while), and
// then raises the run's stop.
class TStopWaitListener : public TScriptExecutorListener {
public:
    void OnScriptCompile(TScriptEnvironment& aEnvironment) override {
        aEnvironment.AddRoutine(
            QStringLiteral("procedure WaitForTheStop;"), [this](TScriptRun& aRun, const TScriptArgs&) {
                Waiting = true;
                const auto end = std::chrono::steady_clock::now() + kPatience;
                while (!DownloadStopRequested() && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                Heard = DownloadStopRequested();
                aRun.CheckAbort();
                return TVariant();
            });
    }
    void OnScriptExecute(TScriptRun&) override {}

    std::atomic<bool> Waiting{false};
    std::atomic<bool> Heard{false};
};

} // namespace

TEST(ScriptExecutor, BlocksInATextAreReplacedByWhatTheyOutput) {
    const struct {
        const char* text;
        const char* expected;
    } kCases[] = {
        {"Hello <?tolvex Output('world') ?>!", "Hello world!"},
        {"[<?tolvex Output('') ?>]", "[]"},                               // no output: the empty text
        {"<?TOLVEX Output('a') ?>-<?ToLvEx\r\nOutput('b')\r\n?>", "a-b"}, // any letter case, line breaks
        {"<?tolvex Output('x'); Output('y') ?><?tolvex Output('z') ?>", "xyz"}, // no separator
        {"<?tolvex var s: string;\nbegin\n  s := 'own';\n  Output(s);\nend.\n?>",
         "own"}, // a main block of its own
        {"No blocks: 100% off <?php ?> <?tolvex?>", "No blocks: 100% off <?php ?> <?tolvex?>"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(NewExecutor()->EvalText(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << c.text;
    }
    // A text without blocks comes back as it was, code units the regular expressions would replace included.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_EQ(NewExecutor()->EvalText(lone), lone);
}

TEST(ScriptExecutor, BlocksShareVariablesButNotOutput) {
    auto executor = NewExecutor();
    executor->SetLocalVar(QStringLiteral("price"), TVariant(1500.0));
    const QString text =
        QStringLiteral("Dear <?tolvex SetVar('Cancel', True); SetVar('Name', 'Ann'); Output('you') ?>, "
                       "<?tolvex Output(GetVar('NAME') + ' ' + VarToStr(GetLocalVar('cancel')) + ' ' + "
                       "FloatToStr(GetVar('price') / 2)) ?>");
    EXPECT_EQ(executor->EvalText(text), QStringLiteral("Dear you, Ann True 750"));
    EXPECT_EQ(executor->GetScriptOutput(), QStringLiteral("Ann True 750")); // the last block's only
    EXPECT_TRUE(executor->GetLocalVar(QStringLiteral("CANCEL")).ToBoolean());
    EXPECT_TRUE(executor->GetLocalVar(QStringLiteral("missing")).IsNull());
    EXPECT_EQ(
        executor->EvalText(QStringLiteral("<?tolvex if VarIsNull(GetVar('missing')) then Output('null') ?>")),
        QStringLiteral("null"));
    // Campaign and program variables compile but keep nothing.
    EXPECT_EQ(
        executor->EvalText(QStringLiteral("<?tolvex SetCampaignVar('a', 1); SetGlobalVar('a', 2); "
                                          "if VarIsEmpty(GetCampaignVar('a')) and "
                                          "VarIsEmpty(GetGlobalVar('a')) then Output('kept nothing') ?>")),
        QStringLiteral("kept nothing"));
    EXPECT_THROW(executor->SetLocalVar(QStringLiteral("list"), TVariant::Nil()), Exception);
}

// A source with a main block of its own is compiled as it stands, wherever the block begins (the
// very start included, which is where a message's block puts it); any other is wrapped in one. Each
// source runs both as a message's block and as a whole script (the script window, the run over the
// results).
TEST(ScriptExecutor, SourcesWithoutAMainBlockAreWrapped) {
    const struct {
        const char* name;
        const char* source;
        bool wrapped;
        const char* output;
    } kCases[] = {
        {"plain statement", "Output('x')", true, "x"},
        {"plain statements", "Output('a'); Output('b');", true, "ab"},
        {"begin after declarations", "var i: Integer;\nbegin\n  i := 1;\n  Output(IntToStr(i));\nend.", false,
         "1"},
        {"begin after a routine, capitals", "procedure P; begin Output('p'); end;\nBEGIN P; END.", false,
         "p"},
        {"begin at the start", "begin Output('7'); end.", false, "7"},
        {"begin at the start, lines", "BEGIN\nOutput('8');\nEND.", false, "8"},
        {"begin end.", "begin end.", false, ""},
        {"leading blank lines", "\n\n  begin Output('9'); end.\n", false, "9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        bool wrapped = !c.wrapped;
        const QString source = QString::fromUtf8(c.source);
        const QString prepared = TScriptExecutor::PrepareSource(source, &wrapped);
        EXPECT_EQ(wrapped, c.wrapped);
        EXPECT_EQ(prepared, c.wrapped ? QStringLiteral("begin ") + source + QStringLiteral(" end.") : source);
        EXPECT_EQ(OutputOrError([&] { return NewExecutor()->Execute(source); }), QString::fromUtf8(c.output));
        const QString text = QStringLiteral("[<?tolvex ") + source + QStringLiteral(" ?>]");
        EXPECT_EQ(OutputOrError([&] { return NewExecutor()->EvalText(text); }),
                  QLatin1Char('[') + QString::fromUtf8(c.output) + QLatin1Char(']'));
    }
    // "?>" inside a string literal ends the block there.
    EXPECT_TRUE(ErrorOf([] {
                    NewExecutor()->EvalText(QStringLiteral("<?tolvex Output('a?>b') ?>"));
                }).startsWith(kCompilePrefix));
}

TEST(ScriptExecutor, CompileErrorsListEveryMessageAtItsPlaceInTheScript) {
    const struct {
        const char* script;
        const char* expected;
    } kCases[] = {
        // Wrapped: columns of the first line are counted without the wrapper's "begin ".
        {"Output(x)", "  - [Error] (1:8): Undeclared identifier: 'x'"},
        {"Output('a');\nOutput(y); Output(z)",
         "  - [Error] (2:8): Undeclared identifier: 'y'\r\n  - [Error] (2:19): Undeclared identifier: 'z'"},
        // Not wrapped: positions as they stand.
        {"var s: string;\nbegin\n  s := q;\nend.", "  - [Error] (3:8): Undeclared identifier: 'q'"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ErrorOf([&] { NewExecutor()->Compile(QString::fromUtf8(c.script)); }),
                  kCompilePrefix + QString::fromUtf8(c.expected))
            << c.script;
    }
    const QString syntax = ErrorOf([] { NewExecutor()->Execute(QStringLiteral("Output('a'")); });
    EXPECT_TRUE(syntax.startsWith(kCompilePrefix + QStringLiteral("  - [Error] (1:"))) << syntax;
    EXPECT_EQ(syntax.count(QStringLiteral("  - ")), 1) << syntax; // a syntax error stops at the first
    EXPECT_THROW(NewExecutor()->Compile(QStringLiteral("Output(x)")), ECouldNotCompileScript);
    EXPECT_TRUE(NewExecutor()->Compile(QStringLiteral("Output('fine')")));
}

// A typed constant whose value does not fit its type is reported, and what is read from it later
// (folded while compiling) must not meet a value of another kind: the user reads the compiler's
// message, as the script window's compile check shows it.
TEST(ScriptExecutor, ATypedConstantThatDoesNotFitItsTypeIsTheCompilersMessage) {
    const struct {
        const char* script;
        const char* expected;
    } kCases[] = {
        {"const P: array[0..3] of Integer = (5); var i: integer; begin i := P[0]; end.",
         "  - [Error] (1:36): Incompatible types: 'array[0..3] of Integer' and 'Integer'"},
        {"const P: array[0..0] of Integer = 5; Q = P[0] + 1; begin Output(IntToStr(Q)); end.",
         "  - [Error] (1:35): Incompatible types: 'array[0..0] of Integer' and 'Integer'"},
        {"type R = record a: Integer; end; const C: R = 5; begin Output(IntToStr(C.a)); end.",
         "  - [Error] (1:47): Incompatible types: 'R' and 'Integer'"},
        {"const S: string = (1, 2); begin Output(S[1]); end.",
         "  - [Error] (1:19): Array constant for a type that is not a static array"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ErrorOf([&] { NewExecutor()->Compile(QString::fromUtf8(c.script)); }),
                  kCompilePrefix + QString::fromUtf8(c.expected))
            << c.script;
    }
}

TEST(ScriptExecutor, CompilingAllBlocksRunsNoneAndStopsAtTheFirstFailure) {
    auto executor = NewExecutor();
    executor->CompileAllScriptsInText(
        QStringLiteral("a <?tolvex SetVar('ran', 1) ?> b <?tolvex Output('2') ?>"));
    EXPECT_TRUE(executor->GetLocalVar(QStringLiteral("ran")).IsNull());
    EXPECT_EQ(ErrorOf([&] {
                  executor->CompileAllScriptsInText(QStringLiteral(
                      "<?tolvex Output('ok') ?><?tolvex Output(bad) ?><?tolvex Output(worse) ?>"));
              }),
              kCompilePrefix + QStringLiteral("  - [Error] (1:8): Undeclared identifier: 'bad'"));
    executor->CompileAllScriptsInText(QStringLiteral("no blocks"));
}

TEST(ScriptExecutor, RunTimeErrorsNameTheRoutineAndLine) {
    const struct {
        const char* script;
        const char* expected;
    } kCases[] = {
        {"Output(IntToStr(1 div StrToInt('0')))", "Division by zero at 0.1"},
        {"procedure Check(const s: string);\nbegin\n  if s = '' then\n    raise "
         "Exception.Create('empty');\nend;\n"
         "begin\n  Check('a');\n  Check('');\nend.",
         "empty at 1.4"},
        {"var v: Variant;\nbegin\n  v := Null;\n  Output(IntToStr(v));\nend.", nullptr},
        {"var L: TStringList;\nbegin\n  L := TStringList.Create;\n  Output(L[3]);\nend.", nullptr},
        {"var L: TStringList;\nbegin\n  Output(L.Text);\nend.", nullptr}, // nil
        {"Output(FloatToStr(StrToFloat('abc')))", "'abc' is not a valid floating point value at 0.1"},
    };
    const QRegularExpression place(QStringLiteral(R"(^Could not execute script\.\r\n\r\n.+ at \d+\.\d+$)"),
                                   QRegularExpression::DotMatchesEverythingOption);
    for (const auto& c : kCases) {
        auto executor = NewExecutor();
        QString error;
        try {
            executor->Execute(QString::fromUtf8(c.script));
        } catch (const ECouldNotExecuteScript& e) {
            error = e.Message();
        }
        EXPECT_TRUE(place.match(error).hasMatch()) << c.script << " gave " << error;
        if (c.expected != nullptr) {
            EXPECT_EQ(error, kRunPrefix + QString::fromUtf8(c.expected));
        }
    }
    // An error in a block stops the text's evaluation.
    EXPECT_TRUE(ErrorOf([] {
                    NewExecutor()->EvalText(
                        QStringLiteral("a<?tolvex Output('x'); raise Exception.Create('no') ?>"));
                }).startsWith(kRunPrefix + QStringLiteral("no at 0.")));
}

TEST(ScriptExecutor, ListenersAndTheExecutedEvent) {
    QStringList log;
    auto executor = NewExecutor();
    executor->AddListener(std::make_unique<TRecordingListener>(QStringLiteral("A"), log));
    executor->AddListener(std::make_unique<TRecordingListener>(QStringLiteral("B"), log));
    QStringList outputs;
    executor->SetOnScriptExecured([&outputs](const QString& aOutput) { outputs << aOutput; });
    EXPECT_EQ(executor->Execute(QStringLiteral("MarkB; MarkA; Output('!')")), QStringLiteral("BA!"));
    EXPECT_EQ(log, QStringList({QStringLiteral("A compile"), QStringLiteral("B compile"),
                                QStringLiteral("A execute"), QStringLiteral("B execute")}));
    EXPECT_THROW(executor->Execute(QStringLiteral("MarkA; Output(IntToStr(1 div StrToInt('0')))")),
                 ECouldNotExecuteScript);
    EXPECT_EQ(executor->GetScriptOutput(), QStringLiteral("A"));
    EXPECT_EQ(outputs, QStringList({QStringLiteral("BA!")})); // only after successful runs
    EXPECT_EQ(executor->Listeners().size(), 2u);
}

// Whatever stops a run (an abort request from another thread, its time limit, the program's end)
// reaches a host routine that waits while the run lasts, as a page download or the hidden browser
// does; the run then fails as stopped and writes nothing more. The stop belongs to that run only: the
// thread's later downloads are not stopped by it.
TEST(ScriptExecutor, HostRoutinesThatWaitHearTheStopOfTheirRun) {
    enum TStop { Abort, TimeLimit, ProgramEnd };
    struct TCase {
        const char* Name;
        TStop Stop;
        QString Error;
    };
    const std::vector<TCase> cases = {
        {"an abort request", Abort, QStringLiteral("The script was stopped.")},
        {"the time limit", TimeLimit,
         kRunPrefix +
             QStringLiteral("The script ran longer than its time limit of 1 seconds and was stopped.")},
        {"the program's end", ProgramEnd, QStringLiteral("The script was stopped.")},
    };
    const auto restore = qScopeGuard([] { SetApplicationTerminating(false); });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto executor = NewExecutor();
        auto listener = std::make_unique<TStopWaitListener>();
        TStopWaitListener& waiter = *listener;
        executor->AddListener(std::move(listener));
        if (c.Stop == TimeLimit) {
            executor->SetTimeLimit(std::chrono::seconds(1));
        }
        // Another thread stops the run once its routine waits.
        auto stopper = std::async(std::launch::async, [&waiter, &executor, stop = c.Stop] {
            const auto end = std::chrono::steady_clock::now() + kPatience;
            while (!waiter.Waiting.load() && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (stop == Abort) {
                executor->RequestAbort();
            } else if (stop == ProgramEnd) {
                SetApplicationTerminating(true);
            }
        });
        EXPECT_EQ(ErrorOf([&] {
                      executor->Execute(QStringLiteral("Output('before'); WaitForTheStop; Output('after')"));
                  }),
                  c.Error);
        stopper.get();
        SetApplicationTerminating(false);
        EXPECT_TRUE(waiter.Heard.load());
        EXPECT_EQ(executor->GetScriptOutput(), QStringLiteral("before"));
        EXPECT_FALSE(DownloadStopRequested());
    }
}

TEST(ScriptExecutor, FactoriesGiveExecutorsWithAndWithoutTheProgramsFunctions) {
    const QString usesPosts =
        QStringLiteral("Output(IntToStr(Posts.Count) + GetEmailAddress('mail me@x.org now'))");
    const IScriptExecutorPtr plain = TScriptExecutorFactory().GetExecutor();
    EXPECT_TRUE(plain->Listeners().empty());
    EXPECT_EQ(ExtensionsListenerOf(*plain), nullptr);
    EXPECT_EQ(ErrorOf([&] { plain->Compile(usesPosts); }),
              kCompilePrefix +
                  QStringLiteral("  - [Error] (1:17): Undeclared identifier: 'Posts'\r\n"
                                 "  - [Error] (1:32): Undeclared identifier: 'GetEmailAddress'"));

    const TQuorvaneScriptExtensionsExecutorFactory factory(std::make_shared<TScriptServices>());
    const IScriptExecutorPtr extended = factory.GetExecutor();
    ASSERT_NE(ExtensionsListenerOf(*extended), nullptr);
    EXPECT_EQ(extended->Execute(usesPosts), QStringLiteral("0me@x.org")); // message blocks get no posts
    EXPECT_NE(factory.GetExecutor(), extended);
}

TEST(ScriptExecutor, FunctionsEveryScriptGets) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lines.txt"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("\xEF\xBB\xBFone\r\ntw\xC3\xB6\nthree\n");
    }
    const struct {
        QString script;
        const char* expected;
    } kCases[] = {
        {QStringLiteral("Output(FloatToStr(RoundTo(1.245, -2)) + ' ' + FloatToStr(RoundTo(1250, 2)))"),
         "1.24 1200"},
        {QStringLiteral("Output(FormatFloat(',0.00', 1234567.891) + ' ' + FormatFloat('#.#', 0.05))"),
         "1,234,567.89 .1"},
        {QStringLiteral(
             "var L: TStrings; begin L := Split(',', 'a,\"b,c\",,d'); try Output(IntToStr(L.Count) + "
             "L[1] + L[3]); finally L.Free; end; end."),
         "4b,cd"},
        {QStringLiteral(
             "var L: TStrings; begin L := LoadStringsFromFile('%1'); Output(IntToStr(L.Count) + L[1]); "
             "L.Free; end.")
             .arg(file),
         "3tw\xC3\xB6"},
        {QStringLiteral("Sleep(2); Output('slept')"), "slept"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(NewExecutor()->Execute(c.script), QString::fromUtf8(c.expected)) << c.script;
    }
    EXPECT_TRUE(
        ErrorOf([&] {
            NewExecutor()->Execute(
                QStringLiteral("LoadStringsFromFile('%1')").arg(dir.filePath(QStringLiteral("none"))));
        }).startsWith(kRunPrefix + QStringLiteral("Cannot open file")));
}

// The host's own routines that make many items or a long text count them against the run's
// budget as they go: under a small one each ends with "Out of memory", and the next run of the same
// executor works again.
TEST(ScriptExecutor, TheHostsListAndTextBuildersKeepToTheRunsBudget) {
    QTemporaryDir dir;
    const QString lines = dir.filePath(QStringLiteral("lines.txt"));
    {
        QFile out(lines);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(4 << 20, '\n'));
    }
    const QString cases[] = {
        QStringLiteral("var L: TStrings; begin L := Split(',', StringOfChar(',', 1000000)); end."),
        QStringLiteral("var L: TStrings; begin L := LoadStringsFromFile('%1'); end.").arg(lines),
        QStringLiteral("Output(FormatFloat(StringOfChar('0', 6000000), 1))"),
    };
    const auto executor = NewExecutor();
    executor->SetMemoryBudget(qint64{16} << 20);
    for (const QString& script : cases) {
        const QString error = ErrorOf([&] { executor->Execute(script); });
        EXPECT_TRUE(error.startsWith(kRunPrefix) && error.contains(QStringLiteral("Out of memory")))
            << script << " gave " << error;
        EXPECT_EQ(executor->Execute(QStringLiteral("Output('again')")), QStringLiteral("again"));
    }
}

// The blocks of one message share one budget: what SetVar keeps across them counts, so blocks that
// keep 3 MiB each fit three times in 16 MiB but not six; the next message of the executor starts
// with what the variables still keep, and letting one go gives its room back.
TEST(ScriptExecutor, TheBlocksOfAMessageKeepToOneBudget) {
    const QString keep = QStringLiteral("<?tolvex SetVar('v%1', StringOfChar('a', 1572864)) ?>");
    const auto message = [&keep](int aBlocks) {
        QString text;
        for (int i = 1; i <= aBlocks; ++i) {
            text += keep.arg(i);
        }
        return text + QStringLiteral("end");
    };
    const auto executor = NewExecutor();
    executor->SetMemoryBudget(qint64{16} << 20);
    EXPECT_EQ(OutputOrError([&] { return executor->EvalText(message(3)); }), QStringLiteral("end"));
    const QString error = OutputOrError([&] { return executor->EvalText(message(6)); });
    EXPECT_EQ(error, kRunPrefix + QStringLiteral("Out of memory at 0.1"));
    // The blocks before the one that failed kept theirs.
    EXPECT_TRUE(executor->GetLocalVar(QStringLiteral("v4")).IsString());
    EXPECT_TRUE(executor->GetLocalVar(QStringLiteral("v6")).IsNull());

    const QString more = QStringLiteral("<?tolvex SetVar('w', StringOfChar('a', 1572864)) ?>");
    EXPECT_EQ(OutputOrError([&] { return executor->EvalText(more); }),
              kRunPrefix + QStringLiteral("Out of memory at 0.1"));
    EXPECT_EQ(OutputOrError(
                  [&] { return executor->EvalText(QStringLiteral("<?tolvex SetVar('v1', '') ?>") + more); }),
              QString());
}

// The text a message's blocks make keeps to the length of one string: two outputs that make it
// exactly that long are fine, one character more (from an output or from the text around the
// blocks) fails the block that would pass it.
TEST(ScriptExecutor, TheTextOfAMessageKeepsToTheLengthOfAString) {
    const qint64 half = kScriptMaxStringLength / 2;
    const QString blocks =
        QStringLiteral("<?tolvex Output(StringOfChar('a', %1)) ?><?tolvex Output(StringOfChar('b', %2)) ?>");
    const QString outOfMemory = kRunPrefix + QStringLiteral("Out of memory at 0.1");
    const struct {
        const char* Name;
        QString Text;
        QString Outcome;
    } kCases[] = {
        {"at the limit", blocks.arg(half).arg(half), QString::number(kScriptMaxStringLength)},
        {"an output past it", blocks.arg(half).arg(half + 1), outOfMemory},
        {"the text around past it", QStringLiteral("x") + blocks.arg(half).arg(half), outOfMemory},
        {"one block past it alone", blocks.arg(kScriptMaxStringLength + 1).arg(0),
         kRunPrefix + QStringLiteral("Out of memory at 0.1")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        const QString text = c.Text;
        // A child of its own: each case builds texts of 256 MiB.
        const TIsolatedOutcome outcome = RunIsolated(
            [&text] {
                return OutputOrError(
                    [&text] { return QString::number(NewExecutor()->EvalText(text).size()); });
            },
            std::chrono::seconds(300), rlim_t{8} << 30);
        ASSERT_TRUE(outcome.Returned) << (outcome.Hung ? "never returned" : "died");
        EXPECT_EQ(outcome.Result, c.Outcome);
    }
}

TEST(ScriptExecutor, AMessageIsEvaluatedByItsContentTagsThenItsScripts) {
    TContentTags tags([](int) { return 0; });
    auto greeting = TContentTagFactory::CreateTag();
    greeting->SetName(QStringLiteral("greet"));
    greeting->SetValues({QStringLiteral("Hi <?tolvex Output(GetVar('caption')) ?> seller")});
    tags.Add(greeting);
    auto executor = NewExecutor();
    executor->SetLocalVar(QStringLiteral("caption"), TVariant(QStringLiteral("Boat")));
    TEmailMessage message;
    message.SetIncludeAdTitleInSubject(false);
    message.SetSubject(QStringLiteral("About %greet% <?tolvex SetVar('n', 2) ?>"));
    message.SetBody(QStringLiteral("Offer: <?tolvex Output(IntToStr(GetVar('n') * 21)) ?>"));
    const TTextEvaluators evaluators{&tags, executor.get()};
    message.EvalSubject(evaluators);
    message.EvalBody(evaluators);
    EXPECT_EQ(message.GetSubjectToSend(), QStringLiteral("About Hi Boat seller"));
    EXPECT_EQ(message.GetBodyToSend(), QStringLiteral("Offer: 42"));
}
