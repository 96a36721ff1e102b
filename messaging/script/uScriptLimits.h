// How big a script's values may grow, and how much memory one run may hold. One string or array past
// these would take memory a long time to fill, and a single host routine or operator that builds it
// gives the run's stop check no turn in between; far beyond what a script needs, they end such a
// script with "Out of memory" instead. The budget bounds a run as a whole (uScriptMemory.h).
#pragma once

#include <QtGlobal>

// Memory one run may hold, counted block by block as its thread allocates and frees: its strings,
// lists, arrays, records, objects, globals and the locals of every call. The blocks of one message
// share one such budget, and so do all runs of the program at once (uScriptMemory.h).
// TScriptRun::SetMemoryBudget changes it for one run.
constexpr qint64 kScriptMemoryBudget = qint64{1} << 30;
// Characters of one string (SetLength, joining, output, the library's string builders).
constexpr qint64 kScriptMaxStringLength = qint64{128} << 20;
// Values in one dynamic array (SetLength), its elements' parts counted.
constexpr qint64 kScriptMaxArrayLength = qint64{16} << 20;
// Lines of one string list: its indexes are Integers.
constexpr qint64 kScriptMaxListCount = qint64{1} << 30;
// Items of one static array dimension (the compiler's "at most a million items").
constexpr qint64 kScriptMaxStaticArrayItems = 1000000;
// Values in one value of a static array or record type (its elements and fields, nested): every
// variable of the type makes all of them at once, when its routine or the run starts.
constexpr qint64 kScriptMaxValueParts = qint64{1} << 20;
// Characters from which building a string also runs the stop check: it takes time no loop turn counts.
constexpr qint64 kScriptLongString = qint64{1} << 20;
// Bytes from which building anything also runs the stop check, for the same reason.
constexpr qint64 kScriptLongBuild = qint64{1} << 20;
// Items a host routine works through (lines it splits, adds, loads or sorts) between two turns of
// the run's stop check and budget check.
constexpr qint64 kScriptItemsPerCheck = 4096;
// Units of work (characters scanned or built, items visited) a host routine reports through
// TScriptRun::Work between two turns of the stop check and budget check: well under a millisecond.
constexpr qint64 kScriptWorkPerCheck = qint64{1} << 16;

// Raises EOutOfMemory "Out of memory" when a string of aLength characters would pass the limit.
void ScriptCheckStringLength(qint64 aLength);
// The bytes a string of aLength characters takes.
constexpr qint64 ScriptStringBytes(qint64 aLength) {
    return 2 * aLength + 32;
}
