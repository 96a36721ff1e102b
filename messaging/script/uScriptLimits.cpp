/*
 * Ends a run with "Out of memory" only when a string's length exceeds kScriptMaxStringLength.
 */
#include "uScriptLimits.h"

#include "uScriptErrors.h"

void ScriptCheckStringLength(qint64 aLength) {
    if (aLength > kScriptMaxStringLength) {
        ScriptRaiseOutOfMemory();
    }
}
