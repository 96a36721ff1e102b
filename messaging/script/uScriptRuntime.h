// One run of a compiled script: its global variables, its output, the flag that stops it, its
// memory budget, the clean-ups that run when it ends, and what host routines may ask of it while it
// runs. A run belongs to one thread; only RequestAbort may be called from another.
#pragma once

#include "uScriptErrors.h"
#include "uScriptLimits.h"
#include "uScriptMemory.h"
#include "uScriptStack.h"
#include "uScriptVariant.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <vector>

class TScriptProgram;

class TScriptRun {
public:
    // aProgram may be null only for the compiler's own evaluation of constants.
    explicit TScriptRun(std::shared_ptr<const TScriptProgram> aProgram);
    ~TScriptRun();
    TScriptRun(const TScriptRun&) = delete;
    TScriptRun& operator=(const TScriptRun&) = delete;

    const std::shared_ptr<const TScriptProgram>& Program() const { return fProgram; }

    // Global variables by name (ignoring case): the host's (such as "Posts") and the script's own.
    // An unknown name, or a value of the wrong kind for the variable, raises Exception.
    void SetGlobal(const QString& aName, const TVariant& aValue);
    TVariant Global(const QString& aName) const;

    // Runs the main block once: makes the script's global variables, then runs. Raises
    // EScriptError for an error the script did not handle (with its position), "Out of memory"
    // among them, and EScriptAborted when stopped; either way the clean-ups have run.
    void Execute();

    // What the script wrote (host routines such as Output append to it).
    const QString& Output() const { return fOutput; }
    void AppendOutput(const QString& aText);
    void ClearOutput() { fOutput.clear(); }

    // The most memory the run may hold (kScriptMemoryBudget unless set before Execute), what it
    // holds now and the most it held: counted exactly, see uScriptMemory.h. Execute charges its
    // thread to the run's own account, unless the thread is charged already (the blocks of one
    // message share their executor's): then the run keeps to that account, whose figures these are
    // while it runs.
    void SetMemoryBudget(qint64 aBytes) { fMemory.SetLimit(aBytes); }
    qint64 MemoryBudget() const { return Memory().Limit(); }
    qint64 MemoryInUse() const { return Memory().Held(); }
    qint64 MemoryPeak() const { return Memory().Peak(); }
    // What the run may still take before "Out of memory": the lesser of its account's room and the
    // room left to all runs together. For a host routine that must bound what it builds (a download).
    qint64 MemoryAvailable() const { return Memory().Available(); }
    // Before something of aBytes is built for the script: raises "Out of memory" when the run would
    // pass its budget, and runs the stop check first when building it takes a while.
    void Reserve(qint64 aBytes);
    // The most characters the output may reach (kScriptMaxStringLength unless set less, for the
    // room left in a message); past it, "Out of memory".
    void SetOutputLimit(qint64 aLength) { fOutputLimit = aLength; }

    // Stopping: RequestAbort from any thread; the stop check (and the program's shut-down flag) is
    // polled every few hundred loop turns and while sleeping.
    void RequestAbort() { fAbort.store(true); }
    bool AbortRequested() const { return fAbort.load(); }
    void SetStopCheck(std::function<bool()> aStopCheck) { fStopCheck = std::move(aStopCheck); }
    // Raises EScriptAborted when the run should stop.
    void CheckAbort();
    // For the tests that measure how long a run goes without its stop check: aObserver is called on
    // the run's thread at every stop check (CheckAbort) of every run, until it is set back to null.
    static void SetStopCheckObserver(void (*aObserver)());
    // The stop check and the budget check: what a host routine that works through many items runs
    // every kScriptItemsPerCheck of them.
    void Checkpoint();
    // The budget check alone: a few loads, for a host routine's inner loop.
    void CheckMemory() const {
        if (fAccount != nullptr) {
            fAccount->Check();
        }
    }
    // What a host routine whose work grows with its arguments reports as it goes (characters it
    // scans or builds, items it visits): every kScriptWorkPerCheck units run Checkpoint, so that one
    // long call hears a stop and sees the budget as a loop of the script would.
    void Work(qint64 aUnits) {
        fWork += aUnits;
        if (fWork >= kScriptWorkPerCheck) {
            fWork = 0;
            Checkpoint();
        }
    }
    // Before a string of aLength characters is built: "Out of memory" past the limit of a string
    // (uScriptLimits.h) or the run's budget, and the stop check for a long one.
    void CheckStringLength(qint64 aLength);
    // Sleeps in short slices; raises EScriptAborted when stopped meanwhile.
    void Sleep(std::chrono::milliseconds aDuration);

    // Run when Execute ends, last added first, whatever the outcome (locks the script still holds,
    // files it left open). A clean-up that throws is ignored, so the others still run.
    void AddCleanup(std::function<void()> aCleanup) { fCleanups.push_back(std::move(aCleanup)); }

    // Deepest nesting of script routine calls before "Stack overflow". The stack itself is guarded
    // too (TScriptStackLimit, from where Execute starts): a call through deeply nested expressions
    // takes many times the stack of a plain one.
    void SetMaxCallDepth(int aDepth) { fMaxCallDepth = aDepth; }

    // ---- for the interpreter itself ----
    std::vector<TVariant>& Globals() { return fGlobals; }
    // Called on every loop turn and routine call: the budget is checked every time (a few loads),
    // the stop check now and then.
    void Tick() {
        if (fAbort.load(std::memory_order_relaxed)) {
            throw EScriptAborted();
        }
        CheckMemory();
        if ((++fTicks & 0x3FF) == 0) {
            CheckAbort();
        }
    }
    void EnterCall();
    void LeaveCall() { --fCallDepth; }
    // Raises "Stack overflow" once the stack has grown past its budget; called where the
    // interpreter recurses (statements, operators, calls).
    void CheckStack() const {
        if (fStack.Exceeded()) {
            RaiseStackOverflow();
        }
    }
    // Objects the script made: whatever is left of them when the run ends lets go of what it holds.
    void TrackObject(const std::shared_ptr<class TScriptObject>& aObject);
    // The exception an except block is handling (innermost last), for "raise;" and ExceptionType.
    std::vector<EScriptError>& HandledExceptions() { return fHandled; }
    // Random and Randomize: each run has its own generator.
    std::mt19937_64& RandomGenerator() { return fRandom; }

private:
    std::shared_ptr<const TScriptProgram> fProgram;
    std::vector<TVariant> fGlobals;
    QString fOutput;
    std::atomic<bool> fAbort{false};
    std::function<bool()> fStopCheck;
    quint32 fTicks = 0;
    qint64 fWork = 0;
    int fCallDepth = 0;
    int fMaxCallDepth = 1000;
    TScriptStackLimit fStack;
    qint64 fOutputLimit = kScriptMaxStringLength;
    // The run's own account, and the one its thread is charged to while Execute runs.
    TScriptMemoryAccount fMemory{kScriptMemoryBudget};
    TScriptMemoryAccount* fAccount = nullptr;
    std::vector<std::function<void()>> fCleanups;
    std::vector<std::weak_ptr<class TScriptObject>> fObjects;
    std::vector<EScriptError> fHandled;
    std::mt19937_64 fRandom{std::random_device()()};

    const TScriptMemoryAccount& Memory() const { return fAccount != nullptr ? *fAccount : fMemory; }
    void RunCleanups();
    void ReleaseObjects();
    void MakeGlobals();
    [[noreturn]] static void RaiseStackOverflow();
};
