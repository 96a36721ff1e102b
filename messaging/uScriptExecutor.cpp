#include "uScriptExecutor.h"

#include "uDownload.h"
#include "uScriptFormat.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

#include <QScopeGuard>
#include <algorithm>

namespace {

// A block of a message text; group 1 is its script.
const QString kBlockPattern = QStringLiteral(R"(<\?tolvex\s+(.*?)\s*\?>)");
// A source that holds a main block is compiled as it is. The block stands at the start of the text
// or after white space ("var ...; begin"), and may be empty ("begin end."): a block of a message
// has its leading white space taken off, so "<?tolvex begin ... end. ?>" starts with it.
const QString kMainBlockPattern = QStringLiteral(R"((?:^|\s)begin\s(?:.*\s)?end\.\s*)");

const QString kLineBreak = QStringLiteral("\r\n");

// A compiler position in the prepared source, counted again in the script as written: the wrapper
// adds its "begin " on the first line only.
TScriptPos PositionInScript(TScriptPos aPos, bool aWrapped) {
    if (aWrapped && aPos.IsKnown()) {
        const int shift = int(TScriptExecutor::kWrapStart.size());
        if (aPos.Line == 1) {
            aPos.Column = std::max(1, aPos.Column - shift);
        }
        aPos.Offset = std::max(0, aPos.Offset - shift);
    }
    return aPos;
}

QString CompileErrorText(const EScriptCompileError& aError, bool aWrapped) {
    QStringList lines;
    for (const TScriptMessage& message : aError.Messages()) {
        const TScriptMessage mapped{PositionInScript(message.Pos, aWrapped), message.Text};
        lines << QStringLiteral("  - ") + mapped.ToString();
    }
    return QStringLiteral("Could not compile script.") + kLineBreak + kLineBreak + lines.join(kLineBreak);
}

// The place is the routine (0 for the main block, then the script's routines in declaration order)
// and the line of the failing statement; lines are the same with or without the wrapper.
QString RunErrorText(const EScriptError& aError) {
    return QStringLiteral("Could not execute script.") + kLineBreak + kLineBreak + aError.Message() +
           QStringLiteral(" at ") + QString::number(aError.RoutineIndex()) + QLatin1Char('.') +
           QString::number(aError.Pos().Line);
}

QString TimeLimitText(std::chrono::milliseconds aLimit) {
    return QStringLiteral("Could not execute script.") + kLineBreak + kLineBreak +
           QStringLiteral("The script ran longer than its time limit of %1 seconds and was stopped.")
               .arg(std::chrono::duration_cast<std::chrono::seconds>(aLimit).count());
}

// A new string list that belongs to the script (it frees it; what it leaves is let go at the end).
TVariant ScriptOwnedList(TScriptRun& aRun, const std::shared_ptr<TScriptStringList>& aList) {
    aRun.TrackObject(aList);
    return TVariant::FromObject(aList);
}

} // namespace

// The account of one message's blocks, or of one run outside a message, from its compile until its
// run's values are gone: what the variables kept before counts too, since the blocks may keep them
// growing (and letting go of them gives room back). Within an open one, another joins it.
class TScriptExecutor::TMemory {
public:
    TMemory(const TScriptExecutor& aExecutor)
        : fAccount(aExecutor.fMemoryBudget)
        , fScope(fAccount) {
        if (!fScope.Joined()) {
            fAccount.Charge(aExecutor.VarsBytes());
        }
    }

private:
    TScriptMemoryAccount fAccount;
    const TScriptMemoryScope fScope;
};

TScriptExecutor::TScriptExecutor()
    : TThreadSafeObject(QStringLiteral("TScriptExecutor")) {}

TScriptExecutor::~TScriptExecutor() = default;

void TScriptExecutor::AddListener(std::unique_ptr<TScriptExecutorListener> aListener) {
    if (!aListener) {
        return;
    }
    fListeners.push_back(std::move(aListener));
    fEnvironment.reset();
}

std::vector<TScriptExecutorListener*> TScriptExecutor::Listeners() const {
    std::vector<TScriptExecutorListener*> listeners;
    listeners.reserve(fListeners.size());
    for (const auto& listener : fListeners) {
        listeners.push_back(listener.get());
    }
    return listeners;
}

QString TScriptExecutor::PrepareSource(const QString& aScript, bool* aWrapped) {
    TVRegEx regEx(kMainBlockPattern, preCaseLess | preSingleLine);
    regEx.SetSubject(aScript);
    const bool wrap = !regEx.Match();
    if (aWrapped != nullptr) {
        *aWrapped = wrap;
    }
    return wrap ? kWrapStart + aScript + kWrapEnd : aScript;
}

QStringList TScriptExecutor::ScriptsInText(const QString& aText) {
    QStringList scripts;
    TVRegEx regEx(kBlockPattern, preCaseLess | preSingleLine);
    regEx.SetSubject(aText);
    for (bool found = regEx.Match(); found; found = regEx.MatchAgain()) {
        scripts << regEx.GetSubExpression(1);
    }
    return scripts;
}

const TScriptEnvironmentPtr& TScriptExecutor::Environment() {
    if (!fEnvironment) {
        auto environment = std::make_shared<TScriptEnvironment>();
        AddExecutorRoutines(*environment);
        for (const auto& listener : fListeners) {
            listener->OnScriptCompile(*environment);
        }
        fEnvironment = std::move(environment);
    }
    return fEnvironment;
}

void TScriptExecutor::AddExecutorRoutines(TScriptEnvironment& aEnvironment) {
    using A = const TScriptArgs&;
    using R = TScriptRun&;
    aEnvironment.AddTypes(QStringLiteral("TRoundToEXRangeExtended = ShortInt;"));
    aEnvironment.AddRoutine(
        QStringLiteral(
            "function RoundTo(const AValue: Extended; const ADigit: TRoundToEXRangeExtended): Extended;"),
        [](R, A a) { return TVariant(ScriptRoundTo(a.Double(0), int(a.Integer(1)))); });
    aEnvironment.AddRoutine(
        QStringLiteral("function FormatFloat(const Format: string; Value: Extended): string;"),
        [](R aRun, A a) { return TVariant(ScriptFormatFloat(a.String(0), a.Double(1), &aRun)); });
    aEnvironment.AddRoutine(
        QStringLiteral("function Split(const aDelimiter: Char; const aStr: string): TStrings;"),
        [](R aRun, A a) {
            // Split inside the run, which counts and stops it field by field.
            return ScriptOwnedList(aRun, ScriptSplitList(aRun, a.Char(0), a.String(1)));
        });
    aEnvironment.AddRoutine(QStringLiteral("procedure Output(const aText: string);"), [](R aRun, A a) {
        aRun.AppendOutput(a.String(0));
        return TVariant();
    });
    // A key is looked up ignoring case: the work grows with its length.
    const auto setVar = [this](R aRun, A a) {
        aRun.Work(a.String(0).size());
        SetLocalVar(a.String(0), a[1]);
        return TVariant();
    };
    const auto getVar = [this](R aRun, A a) {
        aRun.Work(a.String(0).size());
        return GetLocalVar(a.String(0));
    };
    aEnvironment.AddRoutine(QStringLiteral("procedure SetVar(const aKey: string; const aValue: Variant);"),
                            setVar);
    aEnvironment.AddRoutine(QStringLiteral("function GetVar(const aKey: string): Variant;"), getVar);
    aEnvironment.AddRoutine(
        QStringLiteral("procedure SetLocalVar(const aKey: string; const aValue: Variant);"), setVar);
    aEnvironment.AddRoutine(QStringLiteral("function GetLocalVar(const aKey: string): Variant;"), getVar);
    // Campaign-wide and program-wide variables are declared so that scripts using them compile;
    // they keep nothing yet.
    const auto keepNothing = [](R, A) { return TVariant(); };
    aEnvironment.AddRoutine(
        QStringLiteral("procedure SetCampaignVar(const aKey: string; const aValue: Variant);"), keepNothing);
    aEnvironment.AddRoutine(QStringLiteral("function GetCampaignVar(const aKey: string): Variant;"),
                            keepNothing);
    aEnvironment.AddRoutine(
        QStringLiteral("procedure SetGlobalVar(const aKey: string; const aValue: Variant);"), keepNothing);
    aEnvironment.AddRoutine(QStringLiteral("function GetGlobalVar(const aKey: string): Variant;"),
                            keepNothing);
    aEnvironment.AddRoutine(
        QStringLiteral("function LoadStringsFromFile(const aFileName: string): TStrings;"), [](R aRun, A a) {
            auto list = std::make_shared<TScriptStringList>();
            list->LoadFromFile(a.String(0), &aRun);
            return ScriptOwnedList(aRun, list);
        });
    // Sleeps in short slices, so shut-down or an abort request ends it at once.
    aEnvironment.AddRoutine(QStringLiteral("procedure Sleep(seconds: Cardinal);"), [this](R aRun, A a) {
        aRun.Sleep(a.Integer(0) * fSleepSecond);
        return TVariant();
    });
}

std::shared_ptr<const TScriptProgram> TScriptExecutor::CompileProgram(const QString& aScript) {
    bool wrapped = false;
    const QString source = PrepareSource(aScript, &wrapped);
    try {
        return ScriptCompile(source, Environment());
    } catch (const EScriptCompileError& e) {
        throw ECouldNotCompileScript(CompileErrorText(e, wrapped));
    }
}

bool TScriptExecutor::Compile(const QString& aScript) {
    CompileProgram(aScript);
    return true;
}

QString TScriptExecutor::Execute(const QString& aScript) {
    fScriptOutput.clear();
    const TMemory memory(*this);
    const auto program = CompileProgram(aScript);
    TScriptRun run(program);
    run.SetMemoryBudget(fMemoryBudget);
    run.SetOutputLimit(fOutputLimit);
    // The stop check is asked inside run.Execute, mostly on this thread, but also by the waits of host
    // routines, which may ask it from a thread of their own.
    const std::chrono::milliseconds limit = fTimeLimit;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::atomic<bool> timedOut{false};
    run.SetStopCheck([this, limit, deadline, &timedOut] {
        if (fAbortRequested.load()) {
            return true;
        }
        if (limit.count() > 0 && std::chrono::steady_clock::now() >= deadline) {
            timedOut.store(true);
        }
        return timedOut.load();
    });
    run.CheckAbort();
    for (const auto& listener : fListeners) {
        listener->OnScriptExecute(run);
    }
    // A host routine that reads a page ends as soon as the run is stopped, rather than holding a
    // cancel, the time limit or the program's end until its transfer is over.
    const TDownloadStopScope downloads([&run] { return ScriptRunGoesOn(run); });
    try {
        run.Execute();
    } catch (const EScriptError& e) {
        fScriptOutput = run.Output();
        throw ECouldNotExecuteScript(RunErrorText(e));
    } catch (const EScriptAborted&) {
        fScriptOutput = run.Output();
        // A script that ran out of time failed (its reply is not sent); a stop request is not an
        // error of the script.
        if (timedOut && !fAbortRequested.load()) {
            throw ECouldNotExecuteScript(TimeLimitText(limit));
        }
        throw;
    }
    fScriptOutput = run.Output();
    if (fOnScriptExecured) {
        fOnScriptExecured(fScriptOutput);
    }
    return fScriptOutput;
}

void TScriptExecutor::CompileAllScriptsInText(const QString& aText) {
    for (const QString& script : ScriptsInText(aText)) {
        Compile(script);
    }
}

QString TScriptExecutor::EvalText(const QString& aText) {
    const TMemory memory(*this);
    TVRegEx regEx(kBlockPattern, preCaseLess | preSingleLine);
    regEx.SetSubject(aText);
    // The length the text would have if the blocks not yet run gave nothing: what the next block
    // may output is what the limit of one string leaves of it.
    qint64 length = aText.size();
    regEx.SetOnReplace([this, &length](TVRegEx& aSender, QString& aReplaceWith) {
        length -= aSender.MatchedExpressionLength();
        fOutputLimit = std::max<qint64>(0, kScriptMaxStringLength - length);
        const auto restore = qScopeGuard([this] { fOutputLimit = kScriptMaxStringLength; });
        aReplaceWith = Execute(aSender.GetSubExpression(1));
        length += aReplaceWith.size();
    });
    // A text without blocks comes back exactly as it was given.
    return regEx.ReplaceAll() ? regEx.Subject() : aText;
}

void TScriptExecutor::SetLocalVar(const QString& aKey, const TVariant& aValue) {
    if (aValue.Kind() > TVarKind::String) {
        throw Exception(QStringLiteral("The script variable %1 can only hold a simple value.").arg(aKey));
    }
    const TVLock lock(CriticalSection());
    fVars.insert(aKey.toLower(), aValue);
}

TVariant TScriptExecutor::GetLocalVar(const QString& aKey) const {
    const TVLock lock(CriticalSection());
    const auto found = fVars.constFind(aKey.toLower());
    return found != fVars.constEnd() ? found.value() : TVariant::MakeNull();
}

qint64 TScriptExecutor::VarsBytes() const {
    // A hash node and its key beside each value.
    constexpr qint64 kEntryBytes = 64;
    const TVLock lock(CriticalSection());
    qint64 bytes = 0;
    for (auto it = fVars.constBegin(); it != fVars.constEnd(); ++it) {
        bytes += kEntryBytes + ScriptStringBytes(it.key().size());
        if (it.value().IsString()) {
            bytes += ScriptStringBytes(it.value().RawString().size());
        }
    }
    return bytes;
}

bool ScriptRunGoesOn(TScriptRun& aRun) {
    try {
        aRun.CheckAbort();
        return true;
    } catch (const EScriptAborted&) {
        return false;
    }
}

IScriptExecutorPtr TScriptExecutorFactory::GetExecutor() const {
    return std::make_shared<TScriptExecutor>();
}
