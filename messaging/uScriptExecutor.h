// The script host: runs the user's Pascal Script programs, both the blocks written between
// "<?tolvex" and "?>" inside a message text (each replaced by what it outputs) and whole scripts of
// the script collection. Listeners add the functions of their context to every script compiled.
#pragma once

#include "uScriptInterpreter.h"
#include "uScriptLimits.h"
#include "uTextEvaluator.h"
#include "uVCriticalSection.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// The script did not compile: "Could not compile script." and one "  - " line per compiler message,
// its position counted in the script as the user wrote it.
class ECouldNotCompileScript : public Exception {
public:
    using Exception::Exception;
};

// The script failed while it ran: "Could not execute script.", the error and " at " routine.line.
class ECouldNotExecuteScript : public Exception {
public:
    using Exception::Exception;
};

// Called with the output after each successful run.
using TOnScriptExecutedEvent = std::function<void(const QString& aOutput)>;

// Adds functions and variables to the scripts of one executor and binds them for each run.
class TScriptExecutorListener {
public:
    virtual ~TScriptExecutorListener() = default;
    // While a script is being compiled: register routines, types and variables.
    virtual void OnScriptCompile(TScriptEnvironment& aEnvironment) = 0;
    // Before a compiled script runs: set the variables, add clean-ups for the run.
    virtual void OnScriptExecute(TScriptRun& aRun) = 0;
};

class IScriptExecutor : public ITextEvaluator {
public:
    // Appends a listener; the executor owns it from now on.
    virtual void AddListener(std::unique_ptr<TScriptExecutorListener> aListener) = 0;
    virtual QString GetScriptOutput() const = 0;
    virtual void SetOnScriptExecured(TOnScriptExecutedEvent aValue) = 0;
    // True, or ECouldNotCompileScript.
    virtual bool Compile(const QString& aScript) = 0;
    // Compiles and runs; returns the output. ECouldNotCompileScript, ECouldNotExecuteScript (also
    // for a run past its time limit), or EScriptAborted when the program shuts down or
    // RequestAbort was called.
    virtual QString Execute(const QString& aScript) = 0;
    // Compiles every block of the text without running any; the first failure passes out.
    virtual void CompileAllScriptsInText(const QString& aText) = 0;
    // Every block replaced, from left to right, by its output; the blocks share the executor's
    // variables and one memory budget, and the text they make keeps to the length of one string
    // (a block whose output would pass it fails with "Out of memory"). A failing block passes its
    // error out.
    QString EvalText(const QString& aText) override = 0;
    // The script variables ("SetVar"/"GetVar"); keys ignore letter case; an absent key reads Null.
    virtual void SetLocalVar(const QString& aKey, const TVariant& aValue) = 0;
    virtual TVariant GetLocalVar(const QString& aKey) const = 0;

    // Stops the script running now and every later one; callable from any thread.
    virtual void RequestAbort() = 0;
    // The listeners in the order they were added.
    virtual std::vector<TScriptExecutorListener*> Listeners() const = 0;
};
using IScriptExecutorPtr = std::shared_ptr<IScriptExecutor>;

class TScriptExecutor : public TThreadSafeObject, public IScriptExecutor {
public:
    // The text a compiled source is wrapped in when it has no main block of its own.
    static inline const QString kWrapStart = QStringLiteral("begin ");
    static inline const QString kWrapEnd = QStringLiteral(" end.");

    TScriptExecutor();
    ~TScriptExecutor() override;

    void AddListener(std::unique_ptr<TScriptExecutorListener> aListener) override;
    QString GetScriptOutput() const override { return fScriptOutput; }
    void SetOnScriptExecured(TOnScriptExecutedEvent aValue) override {
        fOnScriptExecured = std::move(aValue);
    }
    bool Compile(const QString& aScript) override;
    QString Execute(const QString& aScript) override;
    void CompileAllScriptsInText(const QString& aText) override;
    QString EvalText(const QString& aText) override;
    void SetLocalVar(const QString& aKey, const TVariant& aValue) override;
    TVariant GetLocalVar(const QString& aKey) const override;
    void RequestAbort() override { fAbortRequested.store(true); }
    std::vector<TScriptExecutorListener*> Listeners() const override;

    // How long "Sleep(1)" sleeps; a second unless a test makes it shorter.
    void SetSleepSecond(std::chrono::milliseconds aValue) { fSleepSecond = aValue; }
    // The wall-clock time each run may take (0: no limit, the default). A run that takes longer is
    // stopped and fails with ECouldNotExecuteScript saying so.
    void SetTimeLimit(std::chrono::milliseconds aValue) { fTimeLimit = aValue; }
    // The memory each run, or the blocks of one message together, may hold (kScriptMemoryBudget
    // unless a test sets less), what the variables keep included; past it the run fails with
    // "Out of memory".
    void SetMemoryBudget(qint64 aBytes) { fMemoryBudget = aBytes; }

    // The source as it is compiled: wrapped in a main block unless it has one (at its start or after
    // white space).
    static QString PrepareSource(const QString& aScript, bool* aWrapped = nullptr);
    // The scripts of a text's blocks (the text between "<?tolvex" and "?>", trimmed), in order.
    static QStringList ScriptsInText(const QString& aText);
    // What scripts compile against: the standard library, this executor's routines and its
    // listeners' (made at the first use after the listeners changed).
    const TScriptEnvironmentPtr& Environment();

private:
    class TMemory;

    std::shared_ptr<const TScriptProgram> CompileProgram(const QString& aScript);
    // What the variables hold, as near as their sizes tell.
    qint64 VarsBytes() const;
    void AddExecutorRoutines(TScriptEnvironment& aEnvironment);

    QHash<QString, TVariant> fVars; // under the executor's lock
    std::vector<std::unique_ptr<TScriptExecutorListener>> fListeners;
    QString fScriptOutput;
    TOnScriptExecutedEvent fOnScriptExecured;
    // Made at the first compile after the listeners changed, then shared by every compile.
    TScriptEnvironmentPtr fEnvironment;
    std::atomic<bool> fAbortRequested{false};
    std::chrono::milliseconds fSleepSecond{1000};
    std::chrono::milliseconds fTimeLimit{0};
    qint64 fMemoryBudget = kScriptMemoryBudget;
    // The most characters the output of the next run may have: less while a message is evaluated.
    qint64 fOutputLimit = kScriptMaxStringLength;
};

// Whether aRun may go on: false once it is stopped (an abort request, its time limit, the program's
// end), and from then on. For the waits of host routines (a page being read, say), which may ask it
// from any thread while the run lasts. A routine whose wait was ended so calls aRun.CheckAbort()
// before it returns, so that the run fails as stopped rather than going on with what it got.
// While a run lasts, its thread's DownloadStopRequested() (uDownload.h) answers the same.
bool ScriptRunGoesOn(TScriptRun& aRun);

// Executors for every use: one per reply, test send, script run or compile check.
class TScriptExecutorFactory {
public:
    virtual ~TScriptExecutorFactory() = default;
    // A new executor with no listeners.
    virtual IScriptExecutorPtr GetExecutor() const;
};
