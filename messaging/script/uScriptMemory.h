// The memory budget of one script run. Counting every value a run makes and lets go of would touch
// every place that copies one (strings and arrays share their data until written), so the run
// measures the process instead: what it holds above what it held when the run started. That
// measure is cheap only when taken now and then, so it is taken at the stop check's turns, and
// every step that builds something big first reserves its predicted size: the measure plus what
// was reserved since must stay within the budget, else the step is refused with "Out of memory"
// before it builds anything. So the process never holds more than its memory at the start plus
// the budget, beyond the small values made between two measures.
//
// The measure is the resident set of the process (what the system's out-of-memory killer looks
// at; freed memory that malloc keeps for reuse stays counted, so a run is never under-counted),
// or, in a sanitizer build, the bytes its allocator holds for the program, since AddressSanitizer
// keeps freed memory resident in its quarantine. Other threads' memory counts too: a run is
// measured with whatever the rest of the program allocates meanwhile, which its budget leaves
// room for.
#pragma once

#include <QtGlobal>

// The process's memory in use now, in bytes.
qint64 ScriptProcessMemory();

class TScriptMemoryBudget {
public:
    explicit TScriptMemoryBudget(qint64 aLimit)
        : fLimit(aLimit) {}

    qint64 Limit() const { return fLimit; }
    void SetLimit(qint64 aLimit) { fLimit = aLimit; }
    // Notes what the process holds now as the base. Before, reserving and checking do nothing
    // (the compiler's evaluation of constants runs without a budget).
    void Start();
    bool Started() const { return fBase >= 0; }
    // What the run holds now, measured: the process's memory above the base.
    qint64 InUse();
    // The most the run was measured to hold.
    qint64 Peak() const { return fPeak; }
    // Before something of aBytes is built: raises "Out of memory" (ending the run) when the run
    // would then hold more than its budget.
    void Reserve(qint64 aBytes);
    // Raises "Out of memory" when the run holds more than its budget now.
    void Check();

private:
    // Small reservations are added up and measured once they reach this much.
    static constexpr qint64 kMeasureEvery = qint64{1} << 20;

    qint64 fLimit;
    qint64 fBase = -1;
    qint64 fMeasured = 0;   // in use at the last measure
    qint64 fUnmeasured = 0; // reserved since the last measure
    qint64 fPeak = 0;

    void Measure();
};
