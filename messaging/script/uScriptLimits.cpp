#include "uScriptLimits.h"

#include "uScriptErrors.h"

void ScriptCheckStringLength(qint64 aLength) {
    if (aLength > kScriptMaxStringLength) {
        ScriptRaise(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
    }
}
